// The card form and the new-card form by keyboard alone: the key that
// opens a field's pick list or Date Setting, changing the date there, and
// where the focus goes after a save was refused.
#include "CardFormFixture.h"
#include "TestSupport.h"
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "cards/frmReminder.h"
#include "platform/Placement.h"
#include "platform/ShortDate.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace tv;

namespace {

enum FormKind { CardForm, NewCardForm };

// Runs once the next modal window is open and active: gives it to act,
// which closes it. Gives up after two seconds, or when the returned guard
// ends (act and seen may live on the caller's stack).
[[nodiscard]] std::shared_ptr<void> whenModalOpens(std::function<void(QWidget *)> act, QString *seen)
{
    auto *timer = new QTimer(qApp);
    QPointer<QTimer> alive(timer);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, seen, tries] {
        QWidget *modal = QApplication::activeModalWidget();
        const bool ready = modal && QApplication::activeWindow() == modal;
        if (ready || ++*tries >= 200) {
            timer->stop();
            timer->deleteLater();
        }
        if (!ready)
            return;
        *seen = modal->objectName();
        act(modal);
    });
    timer->start();
    return std::shared_ptr<void>(nullptr, [alive](void *) { delete alive.data(); });
}

}  // namespace

class TestCardKeys : public QObject
{
    Q_OBJECT

    Main *main = nullptr;
    tvtest::TempFolder *folder = nullptr;

    CardEditor *open(FormKind kind)
    {
        if (kind == CardForm) {
            CurrentCardIndex = 1;
            main->ShowCard();
            return ShowTable::instance();
        }
        main->NewCard();
        EditTable *f = EditTable::instance();
        if (f)
            f->NameRecord->setText(QStringLiteral("New one"));
        return f;
    }

private slots:
    void initTestCase()
    {
        tvtest::isolateSettings();
        setProgramLook(*qApp);
    }

    void init()
    {
        folder = new tvtest::TempFolder;
        const QString path = folder->path(QStringLiteral("cards.ddb"));
        WriteCardFile(path, tvtest::cardFormDesign());
        AdoptNewCardFile(path);
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), 1);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Card 1"));
        rs.setValue(QStringLiteral("City"), QStringLiteral("Paris"));
        rs.setValue(QStringLiteral("Visit"), QDate(2024, 3, 9));
        rs.Update();
        rs.Close();
        registerCardForms();
        main = new Main;
        main->show();
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main))
            qWarning("main window not active");
    }

    void cleanup()
    {
        tvtest::tearDownCardTest(main, folder);
    }

    // F4 and Alt+Down open a text field's pick list and a date field's
    // Date Setting, on both forms; other keys open nothing.
    void openListKey_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opens");
        for (int form : {CardForm, NewCardForm}) {
            const char *f = form == CardForm ? "card form" : "new card";
            const QString pickList = form == CardForm ? QStringLiteral("EnterShow") : QStringLiteral("EnterItem");
            QTest::addRow("%s text F4", f) << form << 0 << int(Qt::Key_F4) << int(Qt::NoModifier) << pickList;
            QTest::addRow("%s text Alt+Down", f) << form << 0 << int(Qt::Key_Down) << int(Qt::AltModifier) << pickList;
            QTest::addRow("%s date F4", f) << form << 3 << int(Qt::Key_F4) << int(Qt::NoModifier)
                                           << QStringLiteral("frmReminder");
            QTest::addRow("%s date Alt+Down", f) << form << 3 << int(Qt::Key_Down) << int(Qt::AltModifier)
                                                 << QStringLiteral("frmReminder");
            QTest::addRow("%s number F4", f) << form << 1 << int(Qt::Key_F4) << int(Qt::NoModifier) << QString();
            QTest::addRow("%s text Down", f) << form << 0 << int(Qt::Key_Down) << int(Qt::NoModifier) << QString();
        }
    }
    void openListKey()
    {
        QFETCH(int, form);
        QFETCH(int, field);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, opens);
        CardEditor *f = open(FormKind(form));
        QVERIFY(f);
        QWidget *input = f->fieldInputs().at(field);
        input->setFocus();
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target == input || input->isAncestorOf(target));
        QString seen;
        bool done = false;
        std::shared_ptr<void> watch;
        if (!opens.isEmpty())
            watch = whenModalOpens([&done](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); done = true; }, &seen);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(seen, opens);
        if (!opens.isEmpty())
            QVERIFY(done);
        QCOMPARE(CurFieldIndex, opens.startsWith(QLatin1String("Enter")) ? field : CurFieldIndex);
    }

    // In Date Setting the keys change the date where the focus is: Down a
    // day back, Page Up a month on; Enter is OK.
    void dateSettingByKeys_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("card form") << int(CardForm);
        QTest::newRow("new card") << int(NewCardForm);
    }
    void dateSettingByKeys()
    {
        QFETCH(int, form);
        CardEditor *f = open(FormKind(form));
        QVERIFY(f);
        DateCtrl *visit = f->NameDate(3);
        const QDate start = form == CardForm ? QDate(2024, 3, 9) : QDate::currentDate();
        visit->setFocus();
        QString seen;
        // The name only: the dialog and its controls are gone once it closes.
        QString focusInDialog;
        const auto watch = whenModalOpens(
            [&focusInDialog](QWidget *w) {
                QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : w;
                if (QApplication::focusWidget())
                    focusInDialog = QApplication::focusWidget()->objectName();
                QTest::keyClick(at, Qt::Key_Down);
                QTest::keyClick(at, Qt::Key_PageUp);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                if (QApplication::activeModalWidget() == w)
                    w->close();   // Enter did not close it: stop waiting
            },
            &seen);
        QTest::keyClick(visit->DateVal(), Qt::Key_F4);
        QCOMPARE(seen, QStringLiteral("frmReminder"));
        QCOMPARE(focusInDialog, QStringLiteral("DayM"));
        QCOMPARE(parseShortDate(visit->Text()), start.addDays(-1).addMonths(1));
        QVERIFY(f->blnChanged);
    }

    // After a refused save the focus stands in the field the message named,
    // on its page, in view even when the comments box covered it.
    void focusAfterRefusedSave_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expanded");
        for (int form : {CardForm, NewCardForm}) {
            const char *f = form == CardForm ? "card form" : "new card";
            QTest::addRow("%s date not a date", f) << form << 3 << QStringLiteral("soon") << false;
            QTest::addRow("%s text on page 2", f) << form << 4 << QString(201, u'y') << false;
            QTest::addRow("%s text under comments", f) << form << 0 << QString(201, u'y') << true;
        }
    }
    void focusAfterRefusedSave()
    {
        QFETCH(int, form);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, expanded);
        CardEditor *f = open(FormKind(form));
        QVERIFY(f);
        QWidget *input = f->fieldInputs().at(field);
        QLineEdit *box = field == 3 ? f->NameDate(3)->DateVal() : f->NameText(field);
        box->setText(text);
        if (expanded)
            QTest::mouseClick(f->cmdEdUp, Qt::LeftButton);
        f->EditData->setFocus();
        tvtest::MsgRecorder msgs;
        QTest::keyClick(f->EditData, Qt::Key_Return);
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY(input->isVisible());
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(!f->blnExpanded || !expanded);
    }

    // Tab from the name goes through every field of the page in order,
    // the date field included, then to the page buttons.
    void tabReachesEveryField_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("card form") << int(CardForm);
        QTest::newRow("new card") << int(NewCardForm);
        QTest::newRow("card form the program starts on") << -1;
    }
    void tabReachesEveryField()
    {
        QFETCH(int, form);
        CardEditor *f = nullptr;
        if (form < 0) {
            // The program starts on the card file and shows its card form.
            delete main;
            SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), CurrentDbPath);
            SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("cards.ddb"));
            SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QStringLiteral("1"));
            tvtest::closeCardFile();
            main = new Main;
            main->endProcess = [] {};
            main->Form_Load();
            main->show();
            QVERIFY(QTest::qWaitForWindowActive(main));
            QTest::qWait(50);
            f = ShowTable::instance();
        } else {
            f = open(FormKind(form));
        }
        QVERIFY(f);
        f->NameRecord->setFocus(Qt::TabFocusReason);
        tvtest::MsgRecorder msgs;
        QList<QWidget *> expected;
        for (QWidget *input : f->fieldInputs())
            if (input->isVisible())
                expected << (input->focusProxy() ? input->focusProxy() : input);
        expected << f->Tab(0);
        QList<QWidget *> walked;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked, expected);
    }

    // With the comments box drawn over the fields, Tab goes round the
    // window without stopping in a field the box covers.
    void coveredFieldsTakeNoTab_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("card form") << int(CardForm);
        QTest::newRow("new card") << int(NewCardForm);
    }
    void coveredFieldsTakeNoTab()
    {
        QFETCH(int, form);
        CardEditor *f = open(FormKind(form));
        QVERIFY(f);
        QTest::mouseClick(f->cmdEdUp, Qt::LeftButton);
        QVERIFY(f->blnExpanded);
        const QRect box(f->DescrText->mapTo(f, QPoint(0, 0)), f->DescrText->size());
        f->NameRecord->setFocus(Qt::TabFocusReason);
        tvtest::MsgRecorder msgs;
        QSet<QWidget *> visited;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            QVERIFY(at);
            visited << at;
            for (QWidget *input : f->fieldInputs()) {
                const QRect r(input->mapTo(f, QPoint(0, 0)), input->size());
                QVERIFY2(!(at == input || input->isAncestorOf(at)) || !box.intersects(r),
                         qPrintable(at->objectName()));
            }
        }
        QVERIFY(visited.contains(f->DescrText));
        QVERIFY(visited.contains(f->EditData));
        // Drawn back, the box gives the fields their Tab stops again.
        QTest::mouseClick(f->cmdEdDwn, Qt::LeftButton);
        QCOMPARE(f->fieldInputs().at(1)->focusPolicy(), Qt::StrongFocus);
    }
};

QTEST_MAIN(TestCardKeys)
#include "tst_cardkeys.moc"
