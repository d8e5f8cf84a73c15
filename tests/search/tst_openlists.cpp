// The lists of quick search and of the result window while another copy of
// the program (a process of its own) works on the same card file: a list
// longer than one batch of rows, shown and left alone, keeps nothing of the
// file, so the other copy's save lands at once; the list still shows its
// rows, far down too.
#include "TestSupport.h"
#include "platform/engine/Dao.h"
#include "search/ResultQuery.h"
#include "search/fQSearch.h"
#include "shell/CardFixture.h"
#include "store/Global.h"

#include <QPointer>
#include <QtTest>

using tv::FlexGrid;

namespace {

constexpr int kCards = 300;

}  // namespace

class TestOpenLists : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    QString m_path;
    int m_saved = 0;

    // The idle steps that count a list just shown, until its whole length
    // shows (those after learn its rows).
    static void measure(FlexGrid *grid)
    {
        tv::RecordsetModel *m = grid->model();
        const int first = m->rowCount();
        while (m->rowCount() == first && m->canFetchMore())
            m->fetchMore();
    }

private slots:
    void initTestCase()
    {
        tvtest::isolateSettings();
        QList<qint32> cards;
        for (int n = 1; n <= kCards; ++n)
            cards << n;
        m_path = tvtest::makeCardFile(m_folder.path(QStringLiteral("lists.ddb")), cards);
        dao::Database db = dao::DBEngine::OpenDatabase(m_path);
        for (int n = 1; n <= kCards; ++n)
            tvtest::addContact(db, {n, QStringLiteral("First %1").arg(n), QStringLiteral("Last %1").arg(kCards - n),
                                    QString(), QStringLiteral("555-%1").arg(n, 4, 10, QLatin1Char('0'))});
        db.Execute(QStringLiteral("INSERT INTO tOptions (txtKey, tVal) VALUES ('FieldDial', 'City')"));
        db.Execute(QStringLiteral("UPDATE MainData SET [City] = '555-' & [Index@]"));
        db.CreateQueryDef(QStringLiteral("Every card&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM MainData"));
        db.Close();
        tvtest::openAsCurrent(m_path, 1);
    }
    void cleanupTestCase() { tvtest::closeCardFile(); }

    void anotherCopySavesWhileAListIsShown_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("cards") << QStringLiteral("cards");
        QTest::newRow("cards by name") << QStringLiteral("cards by name");
        QTest::newRow("contacts") << QStringLiteral("contacts");
        QTest::newRow("contacts by last name") << QStringLiteral("contacts by last name");
        QTest::newRow("telephone cards") << QStringLiteral("telephone cards");
        QTest::newRow("result window") << QStringLiteral("result window");
        QTest::newRow("result window sorted") << QStringLiteral("result window sorted");
    }
    void anotherCopySavesWhileAListIsShown()
    {
        QFETCH(QString, list);
        // The result window lists every card, those saved by the copies before too.
        const int rows = kCards + (list.startsWith(QLatin1String("result")) ? m_saved : 0);
        tvtest::MsgRecorder msgs;
        QPointer<QWidget> window;
        FlexGrid *grid = nullptr;
        if (list.startsWith(QLatin1String("result"))) {
            tv::ResultQuery *r = tv::ShowQueryResult(QStringLiteral("Every card&"));
            // The Total of the whole list once it is counted, after its
            // first screen and before the rest of it is learnt.
            measure(r->MyFlex);
            QCOMPARE(r->lblNumber->text().trimmed().toInt(), rows);
            if (list.endsWith(QLatin1String("sorted"))) {
                r->lstOrder[0]->setCurrentIndex(r->lstOrder[0]->findText(QStringLiteral("City")));
                r->optZ->setChecked(true);
                r->cmdMakeOrder_Click();
                // The same rows sorted: their Total at once, counted already.
                QCOMPARE(r->lblNumber->text().trimmed().toInt(), rows);
                QVERIFY(r->MyFlex->model()->canFetchMore());
            }
            window = r;
            grid = r->MyFlex;
        } else {
            auto *q = new tv::fQSearch;
            q->setAttribute(Qt::WA_DeleteOnClose);
            window = q;
            if (list.startsWith(QLatin1String("cards"))) {
                q->txtName->setText(QStringLiteral("card"));
                q->cmdSearch_Click();
                if (list.endsWith(QLatin1String("name")))
                    q->cmdCard_Click(1, true);
                grid = q->flxCard;
            } else if (list.startsWith(QLatin1String("contacts"))) {
                if (list.endsWith(QLatin1String("name"))) {
                    q->txtSname->setText(QStringLiteral("last"));
                    q->cmdFindSName_Click();
                } else {
                    q->txtAgent->setText(QStringLiteral("first"));
                    q->cmdFindFirst_Click();
                }
                grid = q->flxAgent;
            } else {
                q->txtTeleph->setText(QStringLiteral("555-"));
                q->cmdFindNumber_Click();
                grid = q->gridFTel;
            }
            q->show();
        }
        const auto closeWindow = qScopeGuard([&] {
            if (window)
                window->close();
        });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        QCOMPARE(msgs.shown().size(), 0);

        tvtest::OtherCopy other(QStringLiteral("open"), m_path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        ++m_saved;
        QCOMPARE(other.ask(QStringLiteral("exec INSERT INTO MainData ([Index@], [Company]) VALUES (%1, 'Saved elsewhere')")
                               .arg(1000 + m_saved)),
                 QStringLiteral("ok 1"));

        // The scroll bar stands for the whole list from the start, and the
        // list shows its last rows as well as its first.
        QCOMPARE(grid->model()->rowCount(), rows);
        const int last = grid->model()->rowCount();
        QVERIFY(!grid->TextMatrix(last, 0).isEmpty());
        QVERIFY(!grid->TextMatrix(1, 0).isEmpty());
        QCOMPARE(msgs.shown().size(), 0);
    }

    // A long list shows its first screen at once and learns the rest while
    // the program is idle, a chunk at a time: between two chunks it keeps
    // nothing of the file, so another copy saves at once; the list shows
    // its whole length from the start, and the row saved at its end too
    // once learnt.
    void aListStillReadLetsAnotherCopySave_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("query");
        QTest::newRow("stored order") << QString() << QString();
        QTest::newRow("by name") << QStringLiteral("Company") << QString();
        QTest::newRow("query by number") << QString()
                                         << QStringLiteral("SELECT [Index@],[Company] FROM MainData ORDER BY [Index@]");
        QTest::newRow("query in stored order") << QString()
                                               << QStringLiteral("SELECT [Index@],[Company] FROM MainData WHERE [Index@] > 0");
    }
    void aListStillReadLetsAnotherCopySave()
    {
        QFETCH(QString, order);
        QFETCH(QString, query);
        dao::Database db = dao::DBEngine::OpenDatabase(m_path);
        const qint64 rows = db.OpenQueryList(QStringLiteral("SELECT [Index@] FROM MainData")).Count();
        QVERIFY(rows > tv::RecordsetModel::DefaultBatchSize);
        FlexGrid grid;
        grid.model()->setRowList(query.isEmpty()
                                     ? db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Company")}, order)
                                     : db.OpenQueryList(query));
        // The rows of its first screen, then the whole list once counted.
        QCOMPARE(grid.model()->rowCount(), tv::RecordsetModel::DefaultBatchSize);
        measure(&grid);
        QCOMPARE(grid.model()->rowCount(), int(rows));
        QCOMPARE(grid.model()->fetchedRows(), tv::RecordsetModel::DefaultBatchSize);
        QVERIFY(grid.model()->canFetchMore());

        tvtest::OtherCopy other(QStringLiteral("open"), m_path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        ++m_saved;
        QCOMPARE(other.ask(QStringLiteral("exec INSERT INTO MainData ([Index@], [Company]) VALUES (%1, 'Zz saved')")
                               .arg(1000 + m_saved)),
                 QStringLiteral("ok 1"));

        // The list learns again after the other copy's save: its count
        // comes before its last rows.
        QTRY_COMPARE(grid.model()->rowCount(), int(rows + 1));
        QTRY_VERIFY(!grid.model()->canFetchMore());
        QCOMPARE(grid.TextMatrix(int(rows + 1), 1), QStringLiteral("Zz saved"));
        db.Close();
    }

    // Rows another copy deletes after a list was counted and before it
    // learnt them: once learnt, the list ends at its last row.
    void rowsDeletedMeanwhileShortenTheList()
    {
        dao::Database db = dao::DBEngine::OpenDatabase(m_path);
        const qint64 rows = db.OpenQueryList(QStringLiteral("SELECT [Index@] FROM MainData")).Count();
        tvtest::OtherCopy other(QStringLiteral("open"), m_path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        QCOMPARE(other.ask(QStringLiteral("exec INSERT INTO MainData ([Index@], [Company]) VALUES (2001, 'Zz gone')")),
                 QStringLiteral("ok 1"));
        FlexGrid grid;
        grid.model()->setRowList(db.OpenQueryList(QStringLiteral("SELECT [Index@],[Company] FROM MainData ORDER BY [Company]")));
        measure(&grid);
        QCOMPARE(grid.model()->rowCount(), int(rows + 1));
        QCOMPARE(other.ask(QStringLiteral("exec DELETE FROM MainData WHERE [Index@] = 2001")), QStringLiteral("ok 1"));
        QTRY_VERIFY(!grid.model()->canFetchMore());
        QCOMPARE(grid.model()->rowCount(), int(rows));
        QVERIFY(!grid.TextMatrix(int(rows), 1).isEmpty());
        db.Close();
    }
};

QTEST_MAIN(TestOpenLists)
#include "tst_openlists.moc"
