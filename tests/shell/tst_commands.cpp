// The main window's tool-bar and menu commands: guards, card-file checks,
// the last query again, and the product-information buttons.
#include "CardFixture.h"
#include "TestSupport.h"

#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

using tv::Main;
using namespace tvtest;

namespace {

// Replaces each form hook with a lambda that logs a name, so a test can see which forms a command
// would open without building any of them.
struct Opened
{
    QStringList log;
    Opened()
    {
        auto &h = tv::formHooks();
        h.showQuickSearchCards = [this] { log << QStringLiteral("quick search"); };
        h.showFieldEditor = [this] { log << QStringLiteral("field editor"); };
        h.showQueryBuilder = [this] { log << QStringLiteral("query builder"); };
        h.showQueryList = [this] { log << QStringLiteral("query list"); };
        // The query text is read from Main when the hook is called, not when the lambda is made.
        h.repeatLastQuery = [this] { log << QStringLiteral("last query ") + Main::instance()->szLastQuery; };
        h.showBrowseLists = [this] { log << QStringLiteral("browse lists"); };
        h.showProductInfo = [this] { log << QStringLiteral("product info"); };
        h.showNewCardForm = [this] { log << QStringLiteral("new card"); };
        h.showCardForm = [this] { log << QStringLiteral("card form"); };
    }
    // Resets every hook to its default, so no lambda that captured this object outlives it.
    ~Opened() { tv::formHooks() = {}; }
};

// A card form that keeps its unsaved changes when asked to close.
class StubbornForm : public QWidget
{
protected:
    // Marks the card as having unsaved changes and refuses to close, acting like a card form that
    // keeps its edits.
    void closeEvent(QCloseEvent *e) override
    {
        tv::CardDirty = true;
        e->ignore();
    }
};

// Closes any open card file and blanks the saved Load entries, so each test starts without a card
// file from the one before.
void reset()
{
    tvtest::closeCardFile();
    for (const char *k : {"Path", "Name", "Index"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
}

}  // namespace

class CommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    // The reset runs both before and after each test, so even a test that fails part-way leaves a
    // clean state behind.
    void init() { reset(); }
    void cleanup() { reset(); }

    void commandsNeedACardFileWithCards_data();
    void commandsNeedACardFileWithCards();
    void guardedButtonStopsOnUnsavedCard();
    void productButtonsLeaveWindowsOpen();
    void lastQueryAgain();
    void webItemNeedsABrowser();
};

// With no card file, or a file without cards, only the field editor opens; with cards, every form
// opens in the order the buttons are pressed.
void CommandsTest::commandsNeedACardFileWithCards_data()
{
    QTest::addColumn<QString>("file");   // none, empty, cards
    QTest::addColumn<QStringList>("opened");
    const QStringList all = {"quick search", "field editor", "query list", "browse lists", "query builder"};
    QTest::newRow("no card file") << "none" << QStringList{"field editor"};
    QTest::newRow("file without cards") << "empty" << QStringList{"field editor"};
    QTest::newRow("file with cards") << "cards" << all;
}

void CommandsTest::commandsNeedACardFileWithCards()
{
    QFETCH(QString, file);
    QFETCH(QStringList, opened);
    TempFolder dir;
    Opened hooks;
    MsgRecorder msgs;
    Main w;
    // A no-op endProcess keeps a command from ending the test process.
    w.endProcess = [] {};
    w.Form_Load();
    if (file != QLatin1String("none"))
        QVERIFY(w.OpenCardFile(makeCardFile(dir.path(QStringLiteral("f.ddb")), file == QLatin1String("cards") ? QList<qint32>{1, 2} : QList<qint32>{})));
    hooks.log.clear();
    for (short i : {0, 5, 16, 19})
        w.ltTool_ButtonClick(i);
    w.tool_ButtonClick(8);
    // "new card" entries are dropped, so the comparison covers only the forms listed in the data
    // rows.
    hooks.log.removeAll(QStringLiteral("new card"));
    QCOMPARE(hooks.log, opened);
}

void CommandsTest::guardedButtonStopsOnUnsavedCard()
{
    TempFolder dir;
    Opened hooks;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    QVERIFY(w.OpenCardFile(makeCardFile(dir.path(QStringLiteral("g.ddb")), {1})));
    // The children are closed in the order they were added: the plain window closes, the stubborn
    // one refuses, and closing stops there, so the last window stays open.
    auto *plain = new QWidget;
    QPointer<QMdiSubWindow> first = w.AddChild(plain);
    first->show();
    QPointer<QMdiSubWindow> stubborn = w.AddChild(new StubbornForm);
    stubborn->show();
    QPointer<QMdiSubWindow> last = w.AddChild(new QWidget);
    last->show();
    hooks.log.clear();

    w.ltTool_ButtonClick(0);
    QVERIFY(hooks.log.isEmpty());   // the command stopped
    QVERIFY(tv::CardDirty);
    // QTRY_VERIFY waits, since the closed window is only deleted once its deferred delete has run.
    QTRY_VERIFY(!first);            // the window before the card form closed
    QVERIFY(stubborn && !stubborn->isHidden());
    QVERIFY(last && !last->isHidden());
    // CardDirty is global, so it is cleared here to keep it from leaking into later tests.
    tv::CardDirty = false;
}

void CommandsTest::productButtonsLeaveWindowsOpen()
{
    TempFolder dir;
    Opened hooks;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    QVERIFY(w.OpenCardFile(makeCardFile(dir.path(QStringLiteral("p.ddb")), {1})));
    QPointer<QMdiSubWindow> open = w.AddChild(new QWidget);
    open->show();
    hooks.log.clear();
    w.tool_ButtonClick(9);
    w.tool_ButtonClick(10);
    QVERIFY(open && !open->isHidden());
    QCOMPARE(hooks.log, (QStringList{"product info", "product info"}));
    w.ltTool_ButtonClick(2);   // not guarded either
    QVERIFY(open && !open->isHidden());
    w.tool_ButtonClick(1);     // guarded: the child windows close first
    QTRY_VERIFY(!open);
    // Left button 2 and main button 1 each add one log entry, on top of the two from buttons 9 and
    // 10.
    QCOMPARE(hooks.log.size(), 4);
}

void CommandsTest::lastQueryAgain()
{
    // The query windows decide what the last query shows; without a card
    // file they are not asked.
    TempFolder dir;
    Opened hooks;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    // The query is set before any card file is open, so the first click shows that the command
    // does nothing without one.
    w.szLastQuery = QStringLiteral("Paris&");
    w.ltTool_ButtonClick(17);
    QVERIFY(hooks.log.isEmpty());
    QVERIFY(w.OpenCardFile(makeCardFile(dir.path(QStringLiteral("q.ddb")), {1, 2})));
    hooks.log.clear();
    w.ltTool_ButtonClick(17);
    QCOMPARE(hooks.log, QStringList{"last query Paris&"});
}

void CommandsTest::webItemNeedsABrowser()
{
    MsgRecorder msgs;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    QCOMPARE(w.menuItem(QStringLiteral("mInternet"))->text(), Main::WebAddress());
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("Browser"), QStringLiteral("   "));
    // A browser setting of only spaces counts as no browser and brings up the prompt.
    w.mInternet_Click();
    QVERIFY(msgs.lastPrompt().startsWith(QStringLiteral("Please  make  sure  your web  browser")));
    // A browser that cannot be started fails quietly.
    msgs.clear();
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("Browser"), QStringLiteral("/nonexistent/browser; touch /tmp/x"));
    w.mInternet_Click();
    QVERIFY(msgs.shown().isEmpty());
    // Restores the empty browser setting for any test that follows.
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("Browser"), QString());
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
