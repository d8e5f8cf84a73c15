// The result lists by keyboard: Tab and Shift+Tab leave every list's grid
// (the arrows move inside it) and Enter opens the card of its current row,
// as a double click does.
#include "TestSupport.h"
#include "platform/RecordsetModel.h"
#include "platform/engine/Dao.h"
#include "search/ResultQuery.h"
#include "search/Search.h"
#include "search/SearchForms.h"
#include "search/fQSearch.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

using tv::FlexGrid;

namespace {

using tvtest::addRow;

// Three cards, each with a contact whose telephone holds "555".
void openFixture(const QString &path)
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.fields = {{1, QStringLiteral("Phone"), tv::FieldText}};
    tv::WriteCardFile(path, d);
    tv::AdoptNewCardFile(path);
    const QList<std::tuple<int, QString, QString>> cards = {
        {4, QStringLiteral("Acme"), QStringLiteral("Jo")},
        {9, QStringLiteral("Beta"), QStringLiteral("Ann")},
        {12, QStringLiteral("Gamma"), QStringLiteral("Bob")},
    };
    for (const auto &[n, name, contact] : cards) {
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), n}, {QStringLiteral("Company"), name},
                                            {QStringLiteral("Phone"), QStringLiteral("555-%1").arg(n)},
                                            {QStringLiteral("Remarks"), QStringLiteral(" ")}});
        addRow(QStringLiteral("Agent"), {{QStringLiteral("Index"), n}, {QStringLiteral("Name"), contact},
                                         {QStringLiteral("1"), QStringLiteral("Smith")},
                                         {QStringLiteral("7"), QStringLiteral("555-0%1").arg(n)}});
    }
    addRow(QStringLiteral("tOptions"), {{QStringLiteral("txtKey"), QStringLiteral("FieldDial")},
                                        {QStringLiteral("tVal"), QStringLiteral("Phone")}});
    tv::Db.CreateQueryDef(QStringLiteral("All firms&"),
                          QStringLiteral("SELECT [Index@],[Company],[Phone] FROM  MainData WHERE ([Index@] > 0)"));
}

}  // namespace

class TestListKeys : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    int m_file = 0;
    std::unique_ptr<tv::Main> m_main;
    std::unique_ptr<tvtest::MsgRecorder> m_msgs;
    QList<qint32> m_cardFormOn;

    // Opens the list window named by list, fills its grid and returns it
    // with its second row current.
    FlexGrid *openList(const QString &list)
    {
        FlexGrid *grid = nullptr;
        if (list.startsWith(QLatin1String("quick"))) {
            tv::fQSearch *form = tv::fQSearch::Load();
            if (!form)
                return nullptr;
            form->parentWidget()->show();
            if (list == QLatin1String("quick cards")) {
                form->SSTab1->setCurrentIndex(tv::fQSearch::TabCards);
                form->txtName->setText(QStringLiteral("a"));
                form->cmdSearch_Click();
                grid = form->flxCard;
            } else if (list == QLatin1String("quick contacts")) {
                form->SSTab1->setCurrentIndex(tv::fQSearch::TabContacts);
                form->txtSname->setText(QStringLiteral("Smith"));
                form->cmdFindSName_Click();
                grid = form->flxAgent;
            } else {
                form->SSTab1->setCurrentIndex(tv::fQSearch::TabTelephone);
                form->txtTeleph->setText(QStringLiteral("555-"));
                form->cmdFindNumber_Click();
                grid = list == QLatin1String("quick telephone contacts") ? form->gridNumber : form->gridFTel;
            }
        } else if (list.startsWith(QLatin1String("browse"))) {
            tv::Search *form = tv::ShowBrowseLists();
            if (!form)
                return nullptr;
            if (list == QLatin1String("browse cards")) {
                form->SSTab1->setCurrentIndex(tv::Search::TabCards);
                form->cmdGetDataCard->click();
                grid = form->flxCard;
            } else {
                form->SSTab1->setCurrentIndex(tv::Search::TabContacts);
                form->cmdGetDataAgent->click();
                grid = form->flxAgent;
            }
        } else {
            tv::ResultQuery *form = tv::ShowQueryResult(QStringLiteral("All firms&"));
            grid = form ? form->MyFlex : nullptr;
        }
        if (!grid)
            return nullptr;
        grid->model()->fetchAll();
        grid->setRow(2);
        grid->activateWindow();
        if (!QTest::qWaitForWindowActive(grid->window()))
            return nullptr;
        grid->setFocus(Qt::OtherFocusReason);
        return grid;
    }

    static qint32 cardOfRow(FlexGrid *grid, int row) { return grid->TextMatrix(row, 0).toInt(); }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        tvtest::closeCardFile();
        openFixture(m_folder.path(QStringLiteral("lists%1.ddb").arg(++m_file)));
        m_msgs = std::make_unique<tvtest::MsgRecorder>();
        m_main = std::make_unique<tv::Main>();
        m_main->show();
        m_cardFormOn.clear();
        tv::formHooks().showCardForm = [this] { m_cardFormOn.append(tv::CurrentCardIndex); };
        tv::CurrentCardIndex = 1;   // no card of the lists
    }
    void cleanup()
    {
        delete tv::ResultQuery::instance();
        m_main.reset();
        QVERIFY2(m_msgs->shown().isEmpty(), qPrintable(m_msgs->lastPrompt()));
        m_msgs.reset();
        tv::formHooks() = {};
        tvtest::closeCardFile();
    }

    void keys_data()
    {
        QTest::addColumn<QString>("list");
        for (const char *list : {"quick cards", "quick contacts", "quick telephone contacts", "quick telephone cards",
                                 "browse cards", "browse contacts", "query results"})
            QTest::newRow(list) << QString::fromLatin1(list);
    }

    // Tab and Shift+Tab go on to the window's other controls; the arrows
    // stay in the list.
    void keys()
    {
        QFETCH(QString, list);
        FlexGrid *grid = openList(list);
        QVERIFY(grid);
        QVERIFY(grid->Rows() >= 3);
        QCOMPARE(QApplication::focusWidget(), grid);

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->Row(), 3);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->Row(), 2);

        QTest::keyClick(grid, Qt::Key_Tab);
        QWidget *after = QApplication::focusWidget();
        QVERIFY(after);
        QVERIFY2(after != grid && !grid->isAncestorOf(after), qPrintable(after->objectName()));
        QCOMPARE(grid->Row(), 2);

        grid->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *before = QApplication::focusWidget();
        QVERIFY(before);
        QVERIFY2(before != grid && !grid->isAncestorOf(before), qPrintable(before->objectName()));
        QVERIFY(before != after);
    }

    void enterOpensTheCard_data() { keys_data(); }
    // Enter opens the card of the current row; so does a double click.
    void enterOpensTheCard()
    {
        QFETCH(QString, list);
        for (const bool enter : {true, false}) {
            FlexGrid *grid = openList(list);
            QVERIFY(grid);
            QTest::keyClick(grid, Qt::Key_Down);
            const qint32 card = cardOfRow(grid, grid->Row());
            QVERIFY(card != tv::CurrentCardIndex);
            m_cardFormOn.clear();
            if (enter) {
                QTest::keyClick(grid, Qt::Key_Return);
            } else {
                const QRect cell = grid->visualRect(grid->currentIndex());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(tv::CurrentCardIndex, card);
            QCOMPARE(m_cardFormOn, QList<qint32>{card});
            tv::CurrentCardIndex = 1;
        }
    }
};

QTEST_MAIN(TestListKeys)
#include "tst_listkeys.moc"
