/*
 * Drives the main window (Main) through Qt Test against temporary card files and settings that
 * initTestCase isolates. The areas covered are start-up, menus and tool bars, the number box and
 * card moves, contacts, card deletion, keyboard walks across MDI child windows, closing child
 * windows, and the end sequence that stores settings and compacts the file. Hooks swaps the global
 * form hooks for counters, Form is a child window whose close can be refused or can close others,
 * and EndingWindow prepares a window over an open file, ready to exit. init and cleanup close the
 * card file and blank the Load and recent-file settings, so each test starts with no file open.
 * Many tests replace endProcess and endHooks so the end sequence can be counted, or made to fail,
 * without quitting the test process.
 */
#include "CardFixture.h"
#include "TestSupport.h"
#include "shell/CardLookup.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "shell/MainWindowPlace.h"
#include "shell/Pictures.h"
#include "platform/ShortDate.h"
#include "store/Global.h"
#include "store/Settings.h"
#include "store/Utilities.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QtTest>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <sys/stat.h>

using tv::Main;
using namespace tvtest;

// Registers tv::EndStep with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(tv::EndStep)

namespace {

// Counts what the main window asked of the windows it opens.
struct Hooks
{
    // One counter per hook, each raised only by its own lambda below.
    int cardForm = 0, newCard = 0, welcome = 0, quickSearch = 0, fieldEditor = 0;
    // Every index handed to the card form's show-index hook, in call order.
    QList<qint32> showIndex;
    // Because this is read when the hook fires, the start-up tests can tell which card the form
    // opened on; for example, the "not a number" row expects 0.
    QList<qint32> cardFormOn;   // CurrentCardIndex when the card form was asked for

    // The lambdas capture a raw this into the one global hook set, so a Hooks object must outlive
    // every call into Main that can fire them. Only one Hooks should be alive at a time.
    Hooks()
    {
        // The hook set is global, so a second Hooks would overwrite these lambdas.
        auto &h = tv::formHooks();
        h.showCardForm = [this] { ++cardForm; cardFormOn.append(tv::CurrentCardIndex); };
        h.cardFormShowIndex = [this](qint32 ind) { showIndex.append(ind); };
        h.showNewCardForm = [this] { ++newCard; };
        h.showWelcome = [this] { ++welcome; };
        h.showQuickSearchCards = [this] { ++quickSearch; };
        h.showFieldEditor = [this] { ++fieldEditor; };
    }
    // Resets the hooks to an empty set, so later tests without a Hooks object never call into a
    // destroyed one.
    ~Hooks() { tv::formHooks() = {}; }
};

// A child window that may refuse to close or close others when it does.
class Form : public QWidget
{
public:
    // The object name is all the tests vary to make Main treat a form as a card form
    // ("ShowTable"), quick search ("fQSearch") and so on.
    explicit Form(const QString &name) { setObjectName(name); }
    // When set, every close request is ignored and the window stays open.
    bool refuse = false;
    // Runs on each close request before refuse is read, so it may close or delete other windows,
    // or set refuse for this very close.
    std::function<void()> onClose;
    // Counts close requests, including refused ones.
    int closeAsked = 0;

protected:
    // The order of steps matters: count, run onClose, then read refuse. In
    // exitButtonStopsOnUnsavedCard, onClose sets refuse during the first request, and that same
    // request is refused.
    void closeEvent(QCloseEvent *e) override
    {
        ++closeAsked;
        if (onClose)
            onClose();
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Returns a QPointer so a test can tell a sub-window that was deleted (the pointer becomes null)
// from one that was only hidden.
QPointer<QMdiSubWindow> addForm(Main &w, Form *f)
{
    QMdiSubWindow *sub = w.AddChild(f);
    sub->show();
    return sub;
}

// A closed but still listed sub-window is hidden and counts as closed; a deleted one has already
// left the list.
int openForms(Main &w)
{
    int n = 0;
    for (QMdiSubWindow *s : w.mdiArea()->subWindowList())
        n += s->isHidden() ? 0 : 1;
    return n;
}

// sendEvent delivers the activation synchronously, so the window's activation handling runs at
// once, with no window manager. Tests call it twice to check effects meant to happen once.
void activate(Main &w)
{
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &e);
}

// Blanks the Load group and recent-file slots File0 to File3, and puts the wallpaper back to
// "(default)" with the background on. Every test then starts with no remembered file.
void clearLoadSettings()
{
    // "Window" is blanked too, so a window place stored by one test never reaches the next.
    for (const char *k : {"Path", "Name", "Index", "Window"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    for (int i = 0; i < 4; ++i)
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i), QString());
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("WallPap"), QStringLiteral("(default)"));
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("UseBackground"), QStringLiteral("1"));
}

// Stores a file as the one to reopen at start. The name is the text after the last '/':
// "/nowhere/gone.ddb" gives "gone.ddb". For an empty path, lastIndexOf gives -1 and mid(0) gives
// an empty name.
void rememberFile(const QString &path, const QString &index)
{
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), path);
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), path.mid(path.lastIndexOf(u'/') + 1));
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), index);
}

// Reads one key of the Load group, as the end sequence stores it.
QString load(const char *key)
{
    return tv::GetSetting(QStringLiteral("Load"), QString::fromLatin1(key));
}

// A card file of 2000 cards, all but 5 deleted and not yet compacted,
// open as the program's card file.
QString openSparseFile(const QString &path)
{
    // Cards 1 to 5 are written first, so they are the ones that survive the delete below.
    makeCardFile(path, {1, 2, 3, 4, 5});
    QList<qint32> more;
    // Adds 1995 more cards, 6 to 2000, in one transaction, so the file grows to hold them.
    for (int i = 6; i <= 2000; ++i)
        more << i;
    {
        // The scope closes this handle before openAsCurrent opens the file as the program's card
        // file.
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        db.BeginTrans();
        addCards(db, more);
        db.CommitTrans();
        // Removes cards 6 to 2000 without compacting. The file keeps its size and free pages, so a
        // later compaction can be seen shrinking it.
        db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] > ?"), {5});
        db.Close();
    }
    // Card 1 becomes the current card.
    openAsCurrent(path, 1);
    return path;
}

// The main window over the current card file keep.ddb (cards 1 to 3, card
// 2 current), ready to run its end sequence; ended counts its end.
struct EndingWindow
{
    // Declared first, so the folder exists before path's initializer below uses it. Reordering
    // these members would break that.
    TempFolder dir;
    // The lambda runs during member initialization. The file is current, with card 2, before w is
    // constructed, so the window starts over an open file.
    QString path = [this] {
        const QString p = makeCardFile(dir.path(QStringLiteral("keep.ddb")), {1, 2, 3});
        openAsCurrent(p, 2);
        return p;
    }();
    // Constructed after path, so Main sees keep.ddb already open.
    Main w;
    int ended = 0;
    // Replaces the real process end, so exit_Click returns to the test and ended counts how many
    // times the end was reached.
    EndingWindow() { w.endProcess = [this] { ++ended; }; }
};

}  // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests, so no test reads or writes the user's real settings.
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        // Each test begins with no card file open, whatever the previous test left.
        tvtest::closeCardFile();
        // Drops any remembered file, recent files or window place.
        clearLoadSettings();
    }
    // Closes any file a test opened, so its temporary folder can go.
    void cleanup() { tvtest::closeCardFile(); }

    // The clock wakes the program when what it shows changes: at the next
    // minute for the time of day, every second while the stopwatch runs.
    void clockWakesOnlyForAChange()
    {
        Main w;
        // The timer is found by its object name "clock".
        const QTimer *clock = w.findChild<QTimer *>(QStringLiteral("clock"));
        QVERIFY(clock);
        QVERIFY(clock->isActive());
        // Milliseconds to the next whole minute. At 10:15:42.300, msecsSinceStartOfDay() % 60000
        // is 42300, giving 17700.
        const int toNextMinute = 60000 - QTime::currentTime().msecsSinceStartOfDay() % 60000;
        // Allows 200 ms for the time between the window arming the timer and this check.
        QVERIFY2(qAbs(clock->remainingTime() - toNextMinute) < 200,
                 qPrintable(QStringLiteral("%1 ms left, %2 to the next minute").arg(clock->remainingTime()).arg(toNextMinute)));
        // The first click starts the stopwatch, so the timer must then fire within about a second.
        w.TimeLab_Click();   // the stopwatch
        QVERIFY(clock->isActive());
        QVERIFY(clock->remainingTime() <= 1010);
        // After 1.1 s the stopwatch must have ticked exactly once.
        QTest::qWait(1100);
        QCOMPARE(w.TimeLab->text(), QStringLiteral("00:00:01"));
        // The second click stops the stopwatch, so the timer goes back to waiting for the minute.
        // If the minute is under 2.5 s away, the two waits cannot be told apart.
        w.TimeLab_Click();
        QVERIFY(clock->remainingTime() > 1010 || toNextMinute < 2500);
    }

    // Blanking the strip (a new card, a save) leaves the clock showing the
    // time, in the desktop's short form: hours and minutes, no seconds.
    void clockShowsTheTimeAfterTheStripIsBlanked()
    {
        Main w;
        // A name on the strip that ClearpMainPic must remove.
        w.ClientLab->setText(QStringLiteral("Copperfield"));
        w.ClearpMainPic();
        QVERIFY(w.ClientLab->text().isEmpty());
        // Read before the label, so the label must match this minute or the current one when a
        // minute boundary passes between the reads.
        const QTime before = QTime::currentTime();
        const QString shown = w.TimeLab->text();
        QVERIFY2(!shown.isEmpty(), "the clock is blank");
        QVERIFY2(shown == tv::formatShortTime(before) || shown == tv::formatShortTime(QTime::currentTime()),
                 qPrintable(shown));
    }

    void shortTimeHasNoSeconds_data()
    {
        // Each row formats 17:41:56 in one locale; no row may show the seconds.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("17:41");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("17:41");
        QTest::newRow("French") << QStringLiteral("fr_FR") << QStringLiteral("17:41");
        QTest::newRow("US") << QStringLiteral("en_US") << QStringLiteral("5:41\u202FPM");
        // This locale separates hours and minutes with a period.
        QTest::newRow("Finnish") << QStringLiteral("fi_FI") << QStringLiteral("17.41");
    }
    void shortTimeHasNoSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QString shown = tv::formatShortTime(QTime(17, 41, 56), QLocale(locale));
        shown.replace(u' ', QChar(0x202F));   // the blank before PM differs between data versions
        QCOMPARE(shown, text);
    }

    // ---- Start-up ------------------------------------------------------

    void startupWithoutUsableFile_data()
    {
        // Each row leaves the remembered path unusable in another way.
        QTest::addColumn<QString>("kind");
        // Nothing is written, so the path names no file.
        QTest::newRow("missing file") << "missing";
        QTest::newRow("empty path") << "empty";
        QTest::newRow("damaged file") << "damaged";
        QTest::newRow("text file") << "text";
        QTest::newRow("foreign database") << "foreign";
    }
    void startupWithoutUsableFile()
    {
        QFETCH(QString, kind);
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("last.ddb"));
        // A valid card file whose first 100 bytes are then overwritten with filler.
        if (kind == QLatin1String("damaged")) {
            makeCardFile(path, {1, 2});
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(0);
            f.write(QByteArray(100, '\x5a'));   // the header is gone
        } else if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a card file\n");
        } else if (kind == QLatin1String("foreign")) {
            sqlite3 *h = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
            sqlite3_exec(h, "CREATE TABLE other(a INTEGER); INSERT INTO other VALUES(1);", nullptr, nullptr, nullptr);
            sqlite3_close(h);
        }
        // The "empty" row stores an empty Path; the others store the prepared path with card 4 as
        // the index.
        rememberFile(kind == QLatin1String("empty") ? QString() : path, QStringLiteral("4"));
        // Compared after exit, to show the end sequence never wrote to a file it could not open.
        const QByteArray before = fileBytes(path);

        Hooks hooks;
        MsgRecorder rec;
        Main w;
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        // Start-up must give up on the file quietly: no database, the plain title, no form and no
        // message box.
        w.Form_Load();
        QVERIFY(tv::NoDatabase);
        QVERIFY(!tv::Db.isOpen());
        QCOMPARE(w.windowTitle(), QStringLiteral("Telvora"));
        QCOMPARE(hooks.cardForm, 0);
        QCOMPARE(hooks.newCard, 0);
        QVERIFY(rec.shown().isEmpty());

        // Two activations must show the welcome window only once.
        activate(w);
        activate(w);
        QCOMPARE(hooks.welcome, 1);

        // The end sequence leaves a file it never opened alone.
        w.exit_Click();
        QCOMPARE(ended, 1);
        QCOMPARE(fileBytes(path), before);
        // No compaction copy may be left in the folder.
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("temp~.ddb"))));
    }

    void refusedOpenKeepsOpenFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged file") << "damaged";
        // Plain text, like the start-up "text" row.
        QTest::newRow("text file") << "text";
        // Nothing is written, so bad.ddb does not exist.
        QTest::newRow("missing file") << "missing";
    }
    void refusedOpenKeepsOpenFile()
    {
        QFETCH(QString, kind);
        TempFolder dir;
        const QString good = makeCardFile(dir.path(QStringLiteral("good.ddb")), {1, 2});
        const QString bad = dir.path(QStringLiteral("bad.ddb"));
        if (kind == QLatin1String("damaged")) {
            makeCardFile(bad, {1});
            QFile f(bad);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The file was just opened at position 0, so the header bytes are overwritten without
            // a seek.
            f.write(QByteArray(100, '\x5a'));
        } else if (kind == QLatin1String("text")) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("plain text\n");
        }
        // Kept to show that the refused file is left untouched, even at exit.
        const QByteArray badBefore = fileBytes(bad);
        Main w;
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        // good.ddb opens first; the refused open must leave it open, with its path, title and
        // cards.
        QVERIFY(w.OpenCardFile(good));
        QVERIFY(!w.OpenCardFile(bad));
        QVERIFY(!tv::NoDatabase);
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(tv::CurrentDbPath, good);
        QCOMPARE(tv::CurrentDbTitle, QStringLiteral("good.ddb"));
        QCOMPARE(w.windowTitle(), good);
        QCOMPARE(cardNumbers(tv::Db), (QList<qint32>{1, 2}));
        // The end sequence stores and compacts the file that is open.
        w.exit_Click();
        QCOMPARE(ended, 1);
        QCOMPARE(load("Path"), good);
        QCOMPARE(cardNumbersOf(good), (QList<qint32>{1, 2}));
        QCOMPARE(fileBytes(bad), badBefore);
    }

    void startupReopensLastCard_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("current");
        // A valid number is reused as the current card.
        QTest::newRow("stored card") << "7" << 7;
        // An empty index, a non-number or a value past 32 bits each give card 0.
        QTest::newRow("empty index") << "" << 0;
        QTest::newRow("not a number") << "seven" << 0;
        QTest::newRow("beyond 32 bits") << "99999999999" << 0;
    }
    void startupReopensLastCard()
    {
        QFETCH(QString, index);
        QFETCH(int, current);
        TempFolder dir;
        const QString path = makeCardFile(dir.path(QStringLiteral("shop.ddb")), {3, 7, 9});
        rememberFile(path, index);
        Hooks hooks;
        Main w;
        w.Form_Load();
        QVERIFY(!tv::NoDatabase);
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(tv::CurrentDbPath, path);
        QCOMPARE(tv::CurrentDbTitle, QStringLiteral("shop.ddb"));
        QCOMPARE(w.windowTitle(), path);
        // The card form is asked for once, with the row's card current.
        QCOMPARE(hooks.cardFormOn, QList<qint32>{current});
        QCOMPARE(hooks.newCard, 0);
        // With a file open, activation shows no welcome window.
        activate(w);
        QCOMPARE(hooks.welcome, 0);
    }

    void startupWithEmptyCardFile()
    {
        TempFolder dir;
        // A card file with no cards, remembered with card 5, which it does not hold.
        const QString path = makeCardFile(dir.path(QStringLiteral("empty.ddb")), {});
        rememberFile(path, QStringLiteral("5"));
        Hooks hooks;
        Main w;
        // A leftover number that Form_Load must clear.
        w.NumberLab->setText(QStringLiteral("x"));
        w.Form_Load();
        QVERIFY(!tv::NoDatabase);
        QCOMPARE(tv::CurrentCardIndex, 0);
        QCOMPARE(hooks.cardForm, 0);
        // With no card to show, the new-card form opens instead of the card form.
        QCOMPARE(hooks.newCard, 1);
        QCOMPARE(w.NumberLab->text(), QString());
        QCOMPARE(w.ClientLab->text(), QString());
    }

    void menuBar_data()
    {
        // One row per menu item, looked up by object name through menuItem.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("open") << "open_new" << "Open" << "Ctrl+O" << true << true;
        QTest::newRow("new") << "file_new" << "New" << "Ctrl+N" << true << true;
        // Print is hidden but enabled.
        QTest::newRow("print") << "mPrint" << "Print" << "" << true << false;
        QTest::newRow("replica") << "mnuMakeReplica" << "Make Replica..." << "Ctrl+R" << false << true;
        QTest::newRow("import") << "mnuImportFile" << "Import Data from file..." << "Ctrl+I" << false << true;
        QTest::newRow("repair") << "Repair" << "Repair File" << "" << true << true;
        QTest::newRow("delete card") << "DelCard" << "Delete Card" << "Ctrl+D" << true << true;
        QTest::newRow("quit") << "exit" << "Quit" << "Ctrl+Q" << true << true;
        QTest::newRow("recent separator") << "hSep" << "" << "" << true << false;
        // The first recent-file slot is hidden while no recent file is stored.
        QTest::newRow("recent item") << "hShortName(0)" << "" << "" << true << false;
        QTest::newRow("undo") << "hCancel" << "Undo" << "" << true << true;
        QTest::newRow("clear") << "hDel" << "Delete" << "Del" << true << true;
        QTest::newRow("copy contact") << "hCopyAgent" << "Copy Contact" << "" << false << true;
        QTest::newRow("excel") << "ImportExcel" << "Import Data from EXCEL" << "" << false << true;
        QTest::newRow("import help") << "hHelpExport" << "Help on Import Data" << "" << true << true;
        QTest::newRow("options") << "mnuOptions" << "Options" << "" << true << true;
        QTest::newRow("help") << "HelpM" << "Help Topics" << "F1" << true << true;
        QTest::newRow("samples") << "mnuSamples" << "&Samples" << "" << true << true;
        QTest::newRow("about") << "About" << "About Telvora" << "" << true << true;
    }
    void menuBar()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        Main w;
        // The test fails here if no action of that name exists.
        QAction *a = w.menuItem(name);
        QVERIFY(a);
        // Separators carry no caption, so their text is not compared.
        if (!a->isSeparator())
            QCOMPARE(a->text(), caption);
        // An empty string means the action has no shortcut.
        QCOMPARE(a->shortcut().toString(), shortcut);
        QCOMPARE(a->isVisible(), visible);
        if (visible)   // a hidden action also reads as disabled
            QCOMPARE(a->isEnabled(), enabled);
    }

    void menuTitlesInOrder()
    {
        Main w;
        QStringList titles;
        // Only the top-level menu titles, in menu-bar order, with their mnemonics.
        for (QAction *a : w.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Tools", "&Options", "&Help"}));
    }

    void recentFilesShown()
    {
        // File1 stays blank from init, so the slots are filled, empty, filled.
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File0"), QStringLiteral("/a/one.ddb"));
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File2"), QStringLiteral("/a/three.ddb"));
        Main w;
        w.Form_Load();
        // The separator appears once any recent file is stored.
        QVERIFY(w.hSep->isVisible());
        QVERIFY(w.hShortName[0]->isVisible());
        QCOMPARE(w.hShortName[0]->text(), QStringLiteral("/a/one.ddb"));
        // An empty slot stays hidden, while slot 2 still shows its path.
        QVERIFY(!w.hShortName[1]->isVisible());
        QCOMPARE(w.hShortName[2]->text(), QStringLiteral("/a/three.ddb"));
    }

    // The program has an icon of its own; the main window and its child
    // windows wear it (not the toolkit's logo); the tool-bar buttons are
    // named for the keyboard and screen readers by their tool tips.
    void windowsWearTheProgramIcon()
    {
        Main w;
        w.Form_Load();
        QVERIFY(!w.windowIcon().isNull());
        // Equal cache keys mean the window wears the same icon as ProgramIcon, not merely a
        // similar one.
        QCOMPARE(w.windowIcon().cacheKey(), tv::ProgramIcon().cacheKey());
        QPointer<QMdiSubWindow> sub = addForm(w, new Form(QStringLiteral("fQSearch")));
        // A child window added through AddChild takes the same icon.
        QCOMPARE(sub->windowIcon().cacheKey(), tv::ProgramIcon().cacheKey());
        QCOMPARE(w.ltTool->button(0)->accessibleName(), w.ltTool->button(0)->toolTip());
        // Tab focus lets the keyboard reach the buttons; mouse clicks alone do not take focus.
        QCOMPARE(w.ltTool->button(0)->focusPolicy(), Qt::TabFocus);
    }

    void toolBarsBuilt()
    {
        Main w;
        w.Form_Load();
        // 25 small buttons and 13 large ones once Form_Load has built the bars.
        QCOMPARE(w.ltTool->count(), 25);
        QCOMPARE(w.tool->count(), 13);
        // Small buttons are 26 by 26, large ones 52 by 52.
        QCOMPARE(w.ltTool->button(0)->size(), QSize(26, 26));
        QCOMPARE(w.tool->button(12)->size(), QSize(52, 52));
        QCOMPARE(w.ltTool->button(0)->toolTip(), QStringLiteral("Quick Search: Cards/Contacts/Telephone"));
        // Buttons 10 to 12 share one tool tip.
        for (int i : {10, 11, 12})
            QCOMPARE(w.ltTool->button(i)->toolTip(), QStringLiteral("Transfer to the Program of Your Choice - See Options"));
        QCOMPARE(w.ltTool->button(23)->toolTip(), QStringLiteral("Exit"));
        // The last button of each bar has no tool tip.
        QCOMPARE(w.ltTool->button(24)->toolTip(), QString());
        QCOMPARE(w.tool->button(11)->toolTip(), QStringLiteral("Call Waiting List"));
        QCOMPARE(w.tool->button(12)->toolTip(), QString());
        // Every small button must show a picture.
        for (int i = 0; i < 25; ++i)
            QVERIFY(!w.ltTool->button(i)->pixmap().isNull());
    }

    void background_data()
    {
        // Each row gives the UseBackground text, the WallPap setting and whether a picture should
        // show.
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("wallPap");
        QTest::addColumn<bool>("picture");
        // With the background off, even an existing picture is not shown.
        QTest::newRow("off with a picture") << "0" << "picture" << false;
        QTest::newRow("none") << "1" << "(none)" << false;
        QTest::newRow("default") << "1" << "(default)" << true;
        // A UseBackground that is not a number still counts as on.
        QTest::newRow("use not a number") << "yes" << "(default)" << true;
        QTest::newRow("own picture") << "1" << "picture" << true;
        // ResLoaderMain runs first with the defaults, so a picture is already loaded; a missing
        // file must leave it in place.
        QTest::newRow("missing picture keeps the old") << "1" << "/nonexistent/x.jpg" << true;
    }
    void background()
    {
        QFETCH(QString, use);
        QFETCH(QString, wallPap);
        QFETCH(bool, picture);
        TempFolder dir;
        // The "picture" placeholder becomes a real 40 by 30 PNG in the temporary folder.
        if (wallPap == QLatin1String("picture")) {
            wallPap = dir.path(QStringLiteral("wall.png"));
            QPixmap pm(40, 30);
            pm.fill(Qt::red);
            QVERIFY(pm.save(wallPap));
        }
        Main w;
        w.ResLoaderMain();   // the default picture first
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("UseBackground"), use);
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("WallPap"), wallPap);
        // The second load reads the row's settings.
        w.ResLoaderMain();
        QCOMPARE(!w.pMainPic->picture().isNull(), picture);
    }

    void activationSizesNormalWindow()
    {
        Main w;
        w.Form_Load();
        // A small size that activation must replace.
        w.resize(300, 200);
        activate(w);
        // An ordinary window is resized to 640 by 490 on activation.
        QCOMPARE(w.size(), QSize(640, 490));
        w.setWindowState(Qt::WindowMaximized);
        // A maximized window is left maximized.
        activate(w);
        QVERIFY(w.windowState() & Qt::WindowMaximized);
    }

    // A size the user chose stays through activation, and comes back with
    // the window's place at the next start.
    void activationKeepsUserSize()
    {
        const QSize chosen(720, 560);
        const QPoint place(40, 30);
        {
            Main w;
            // Both end hooks do nothing, so exit_Click runs the end sequence without quitting the
            // test.
            w.endProcess = [] {};
            w.endHooks.afterStep = [](tv::EndStep) {};
            w.Form_Load();
            w.show();
            activate(w);
            // The first activation gives the program's chosen size.
            QCOMPARE(w.size(), tv::mainWindowSpecifiedSize());
            // The size keeper is a child of the window; it must not yet count the size as the
            // user's.
            auto *keeper = w.findChild<tv::MainSizeKeeper *>();
            QVERIFY(keeper && !keeper->userSized());
            w.setGeometry(QRect(place, chosen));   // as a user's drag does
            // Geometry changes may land after the call, so the check waits for them.
            QTRY_COMPARE(w.size(), chosen);
            // Activation must now keep the chosen size.
            activate(w);
            QCOMPARE(w.size(), chosen);
            QVERIFY(keeper->userSized());
            // The end sequence stores the window's place, which the next window reads at
            // Form_Load.
            w.exit_Click();
        }
        // A fresh window with the same settings must come back at the same size and place.
        Main again;
        again.endProcess = [] {};
        again.Form_Load();
        again.show();
        activate(again);
        QCOMPARE(again.size(), chosen);
        QCOMPARE(again.geometry().topLeft(), place);

        // Maximized, the window keeps that state and its normal size.
        again.setWindowState(Qt::WindowMaximized);
        // Lets the state change land before the window is activated.
        QCoreApplication::processEvents();
        activate(again);
        QVERIFY(again.windowState() & Qt::WindowMaximized);
        // Blanks the stored window place now, not only at the next init.
        clearLoadSettings();
    }

    // ---- Number box and moves ------------------------------------------

    void seekNumber_data()
    {
        // The text typed into the number box.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("card");   // 0: the box is cleared
        // Plain decimal numbers with an optional minus are taken as they are.
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("negative") << "-3" << -3;
        // Exponent form is accepted when the result is a whole number inside 32 bits: "1e3" gives
        // 1000.
        QTest::newRow("exponent") << "1e3" << 1000;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("zero") << "0" << 0;
        // A leading zero, a blank, a plus sign, a decimal point or letters each reject the text.
        QTest::newRow("leading zero") << "05" << 0;
        QTest::newRow("leading blank") << " 5" << 0;
        QTest::newRow("trailing letter") << "5a" << 0;
        QTest::newRow("plus sign") << "+5" << 0;
        QTest::newRow("decimal") << "1.5" << 0;
        QTest::newRow("letters") << "abc" << 0;
        // One past the largest 32-bit value is already rejected, as is "1e300".
        QTest::newRow("just past 32 bits") << "2147483648" << 0;
        QTest::newRow("far past 32 bits") << "99999999999" << 0;
        QTest::newRow("huge exponent") << "1e300" << 0;
    }
    void seekNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, card);
        const std::optional<qint32> n = Main::SeekNumber(text);
        // value_or(0) turns a rejected text into 0, so the "zero" row cannot tell an accepted 0
        // from a rejected one.
        QCOMPARE(n.value_or(0), card);
    }

    void typingMoves_data()
    {
        // The cards in the file, the starting card, and the keys typed one by one.
        QTest::addColumn<QList<qint32>>("cards");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("keys");
        // After each key the box holds everything typed so far.
        QTest::addColumn<QList<qint32>>("visits");   // current card after each key
        const QList<qint32> c379{3, 7, 9};
        // 8 is no card; from 7 the row expects 9.
        QTest::newRow("8 from 7: nearest above") << c379 << 7 << "8" << QList<qint32>{9};
        // Box "1" lands on 3 and box "10" on 9; neither number is a card.
        QTest::newRow("10 from 7: 3, then 9") << c379 << 7 << "10" << QList<qint32>{3, 9};
        QTest::newRow("5 from 9: nearest below") << c379 << 9 << "5" << QList<qint32>{3};
        QTest::newRow("2 from 3: nothing below") << c379 << 3 << "2" << QList<qint32>{3};
        // Each prefix is itself a card, so every key moves exactly.
        QTest::newRow("1, 12, 123") << QList<qint32>{1, 12, 123} << 123 << "123" << QList<qint32>{1, 12, 123};
        // The 0 leaves card 7; the next key acts as a box holding 5 alone and lands on 3.
        QTest::newRow("0 then 5") << c379 << 7 << "05" << QList<qint32>{7, 3};
    }
    void typingMoves()
    {
        QFETCH(QList<qint32>, cards);
        QFETCH(int, current);
        QFETCH(QString, keys);
        QFETCH(QList<qint32>, visits);
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), cards), current);
        Main w;
        MsgRecorder rec;
        QList<qint32> seen;
        for (QChar k : keys) {
            // Each key goes to the box as a real keystroke, so the box's own text handling runs.
            QTest::keyClick(w.txtSeek, k.toLatin1());
            seen.append(tv::CurrentCardIndex);
        }
        QCOMPARE(seen, visits);
        // No move may raise a message box.
        QVERIFY(rec.shown().isEmpty());
        // The strip shows the last card's number and name.
        QCOMPARE(w.NumberLab->text(), tv::FormatCardNumber(visits.last()));
        QCOMPARE(w.ClientLab->text(), cardName(visits.last()));
    }

    void boxText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("current");
        QTest::newRow("whole number stays") << "9" << "9" << 9;
        // A leading zero or a value past 32 bits empties the box and leaves card 3 current.
        QTest::newRow("leading zero clears") << "07" << "" << 3;
        QTest::newRow("beyond 32 bits clears") << "99999999999" << "" << 3;
        // 2147483647 is no card, and the move lands on 9, the highest card.
        QTest::newRow("largest number moves") << "2147483647" << "2147483647" << 9;
        // Blanks stay in the box and cause no move.
        QTest::newRow("blanks are left") << "   " << "   " << 3;
    }
    void boxText()
    {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QFETCH(int, current);
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        Main w;
        MsgRecorder rec;
        // Setting the text alone, with no key, must act as typing does.
        w.txtSeek->setText(text);
        QCOMPARE(w.txtSeek->text(), box);
        QCOMPARE(tv::CurrentCardIndex, current);
        QVERIFY(rec.shown().isEmpty());
    }

    void nextPrevious_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("expected");
        QTest::newRow("up from 7") << 7 << true << 9;
        QTest::newRow("down from 7") << 7 << false << 3;
        QTest::newRow("up from the highest stays") << 9 << true << 9;
        QTest::newRow("down from the lowest stays") << 3 << false << 3;
        // 5 is no card; Up from it goes to 7.
        QTest::newRow("up from a deleted number") << 5 << true << 7;
        // Up from the largest 32-bit number must not overflow and stays put.
        QTest::newRow("up at the 32-bit end") << 2147483647 << true << 2147483647;
    }
    void nextPrevious()
    {
        QFETCH(int, current);
        QFETCH(bool, up);
        QFETCH(int, expected);
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), current);
        Main w;
        MsgRecorder rec;
        w.txtSeek->setText(QStringLiteral("x"));   // cleared (not a number)
        up ? w.cmdUp_Click() : w.cmdDown_Click();
        QCOMPARE(tv::CurrentCardIndex, expected);
        QVERIFY(rec.shown().isEmpty());
    }

    void lookupsAreIndexSeeks_data()
    {
        QTest::addColumn<QString>("sql");
        // Each row is one of the lookup statements that moves use.
        QTest::newRow("exact") << QString::fromLatin1(tv::ExactCardSql);
        QTest::newRow("nearest above") << QString::fromLatin1(tv::NearestAboveSql);
        QTest::newRow("nearest below") << QString::fromLatin1(tv::NearestBelowSql);
    }
    void lookupsAreIndexSeeks()
    {
        QFETCH(QString, sql);
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        // The statement is passed through Db.translate before SQLite is asked for its plan.
        const QByteArray plan = "EXPLAIN QUERY PLAN " + tv::Db.translate(sql).toUtf8();
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(tv::Db.handle(), plan.constData(), -1, &st, nullptr), SQLITE_OK);
        // Fills the statement's first parameter with 5.
        sqlite3_bind_int(st, 1, 5);
        QStringList steps;
        while (sqlite3_step(st) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        // Exactly one step, and it must be a SEARCH through an index rather than a table scan.
        QCOMPARE(steps.size(), 1);
        QVERIFY2(steps.first().startsWith(QLatin1String("SEARCH")) && steps.first().contains(QLatin1String("INDEX")),
                 qPrintable(steps.join(u'|')));
    }

    void noCardFileSaysCardMissing()
    {
        Main w;
        MsgRecorder rec;
        // With no card file, any number typed is called missing.
        w.txtSeek->setText(QStringLiteral("5"));
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The card does not exist"));
        rec.clear();
        // Up with no card file gives the same message and leaves card 0 current.
        w.cmdUp_Click();
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The card does not exist"));
        QCOMPARE(tv::CurrentCardIndex, 0);
    }

    void exactCurrentMissing()
    {
        TempFolder dir;
        // Card 5 is current but is not in the file.
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 5);
        Main w;
        MsgRecorder rec;
        // The strip already shows 5 and must keep it after the failed lookup.
        w.NumberLab->setText(QStringLiteral("5"));
        w.GoToCard(5);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The card does not exist"));
        QCOMPARE(tv::CurrentCardIndex, 5);
        QCOMPARE(w.NumberLab->text(), QStringLiteral("5"));
    }

    // A lookup that cannot read the file says so; the card is not called missing.
    void lookupThatCannotReadSaysSo()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        Main w;
        MsgRecorder rec;
        // The scope guard clears the read fault however the test ends, so no later test runs with
        // it.
        const auto noFault = qScopeGuard([] { dao::testing::setReadFault({}); });
        // Any statement that mentions Index@ fails as busy; other statements run as normal.
        dao::testing::setReadFault([](const QString &sql) { return sql.contains(QLatin1String("Index@")) ? SQLITE_BUSY : 0; });
        w.GoToCard(7);
        // Exactly one message, about the lock; nothing calls the card missing.
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(rec.lastPrompt()));
        // The move is not made.
        QCOMPARE(tv::CurrentCardIndex, 3);
    }

    // The strip of a card file another program holds says so and keeps
    // showing the card; it is never emptied as if the card were gone.
    void stripOfAHeldFileKeepsTheCard()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        Main w;
        // The first call fills the strip while the file is free.
        w.ShowStripCard();
        const QString number = w.NumberLab->text(), name = w.ClientLab->text();
        QVERIFY(!number.isEmpty());
        // A second process opens the same file through the helper.
        OtherCopy other(QStringLiteral("sqlite"), tv::Db.Name());
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        // The helper starts an exclusive transaction, after which this process's reads of the file
        // are expected to fail as locked.
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        MsgRecorder rec;
        // Called again while the file is held, the strip must report the lock and keep its text.
        w.ShowStripCard();
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(rec.lastPrompt()));
        QCOMPARE(w.NumberLab->text(), number);
        QCOMPARE(w.ClientLab->text(), name);
    }

    void activeWindowKinds_data()
    {
        QTest::addColumn<QString>("name");
        // The number GetActive is expected to return for that window name.
        QTest::addColumn<int>("kind");
        QTest::newRow("card form") << "ShowTable" << 2;
        QTest::newRow("quick search") << "fQSearch" << 8;
        QTest::newRow("browse lists") << "Search" << 9;
        // The new-card form returns 0, the same as no child window.
        QTest::newRow("new-card form") << "EditTable" << 0;
    }
    void activeWindowKinds()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        Main w;
        w.show();
        // With no child window open, GetActive returns 0.
        QCOMPARE(w.GetActive(), 0);
        auto sub = addForm(w, new Form(name));
        w.mdiArea()->setActiveSubWindow(sub);
        QCOMPARE(w.GetActive(), kind);
    }

    void cardFormMovesItself()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 7);
        Hooks hooks;
        Main w;
        w.show();
        auto sub = addForm(w, new Form(QStringLiteral("ShowTable")));
        w.mdiArea()->setActiveSubWindow(sub);
        // With the card form active, typing 9 hands 9 to the form.
        w.txtSeek->setText(QStringLiteral("9"));
        // Down then hands the form 6, while the strip's current card stays 7.
        w.cmdDown_Click();
        QCOMPARE(hooks.showIndex, (QList<qint32>{9, 6}));
        QVERIFY(sub && !sub->isHidden());   // the card form stays open
        QCOMPARE(tv::CurrentCardIndex, 7);  // the card form moves the current card, not the strip
    }

    void searchWindowsStayOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stays");
        QTest::newRow("quick search") << "fQSearch" << true;
        QTest::newRow("browse lists") << "Search" << true;
        // A window of any other name is closed by the move.
        QTest::newRow("other window") << "QueryN" << false;
    }
    void searchWindowsStayOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, stays);
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        Main w;
        w.show();
        auto sub = addForm(w, new Form(name));
        w.mdiArea()->setActiveSubWindow(sub);
        w.txtSeek->setText(QStringLiteral("9"));
        // The strip moves to 9 in every row.
        QCOMPARE(tv::CurrentCardIndex, 9);
        QCOMPARE(!sub.isNull() && !sub->isHidden(), stays);
    }

    void unsavedCardBlocksMove()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9}), 3);
        Main w;
        w.show();
        auto sub = addForm(w, new Form(QStringLiteral("fQSearch")));
        w.mdiArea()->setActiveSubWindow(sub);
        // An unsaved card marked in the global flag.
        tv::CardDirty = true;
        MsgRecorder rec;
        w.txtSeek->setText(QStringLiteral("9"));
        // The move is refused without a message, and card 3 stays current.
        QCOMPARE(tv::CurrentCardIndex, 3);
        QVERIFY(rec.shown().isEmpty());
    }

    // ---- Contacts ----------------------------------------------------------

    void contactsAndTelephones()
    {
        TempFolder dir;
        // Cards 3 and 7, with contacts added before the file becomes current.
        const QString path = makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7});
        {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            addContact(db, {7, "Ann", "Lee", "Manager", "111", "", "333", false});
            // Bob has only a blank phone and 222, and is the row marked true.
            addContact(db, {7, "Bob", "", "Clerk", " ", "222", "", true});
            addContact(db, {7, "Ann Marie", "Kay", "Boss", "999", "", "", false});
            // A contact of card 3, which must not show on card 7.
            addContact(db, {3, "Zed", "Other", "Card", "555", "", "", true});
            db.Close();
        }
        openAsCurrent(path, 3);
        Main w;
        w.GoToCard(7);
        QCOMPARE(tv::CurrentCardIndex, 7);
        QStringList items;
        for (int i = 0; i < w.AgentLab->count(); ++i)
            items << w.AgentLab->itemText(i);
        // Name parts are joined by three spaces, so an empty second part leaves six: "Bob" + "   "
        // + "" + "   " + "Clerk".
        QCOMPARE(items, (QStringList{"Ann   Lee   Manager", "Bob      Clerk", "Ann Marie   Kay   Boss"}));
        // Index 1 is Bob, the contact marked true.
        QCOMPARE(w.AgentLab->currentIndex(), 1);
        // Bob's blank phone and his whitespace-only phone are left out, so only 222 shows.
        QCOMPARE(w.TelephonList->count(), 1);
        QCOMPARE(w.TelephonList->currentText(), QStringLiteral("222"));

        // "Ann Marie" begins with the word of "Ann": the first Ann's numbers.
        w.AgentLab->setCurrentIndex(2);
        w.AgentLab_Click();
        QCOMPARE(w.TelephonList->count(), 2);
        // The first Ann's 111 and 333 show in stored order, with the first selected.
        QCOMPARE(w.TelephonList->itemText(0), QStringLiteral("111"));
        QCOMPARE(w.TelephonList->itemText(1), QStringLiteral("333"));
        QCOMPARE(w.TelephonList->currentText(), QStringLiteral("111"));

        // No contact of that word: the phones stay.
        w.AgentLab->setEditText(QStringLiteral("Nobody"));
        w.AgentLab_Click();
        QCOMPARE(w.TelephonList->count(), 2);
    }

    void cardWithoutActiveContact()
    {
        TempFolder dir;
        const QString path = makeCardFile(dir.path(QStringLiteral("c.ddb")), {1});
        {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            addContact(db, {1, "Ann", "Lee", "", "111", "", "", false});
            db.Close();
        }
        openAsCurrent(path, 1);
        Main w;
        // An entry that LoadCardAgents must remove.
        w.TelephonList->addItem(QStringLiteral("old"));
        w.LoadCardAgents();
        // The one contact is listed, but since it is not marked active none is selected, and the
        // phone list is emptied.
        QCOMPARE(w.AgentLab->count(), 1);
        QCOMPARE(w.AgentLab->currentIndex(), -1);
        QCOMPARE(w.TelephonList->count(), 0);
    }

    // ---- Delete Card ---------------------------------------------------------

    void deleteCardTakesItsRows()
    {
        TempFolder dir;
        const QString path = makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7, 9});
        openAsCurrent(path, 7);
        // Each of cards 3 and 7 gets one contact.
        addContact(tv::Db, {7, "Ann", "Lee", "", "1", "", "", true});
        addContact(tv::Db, {3, "Bob", "Roe", "", "2", "", "", true});
        for (qint32 card : {3, 7}) {
            // Each of cards 3 and 7 gets one row in each of these three tables, so card 3's rows
            // show what must survive.
            addRow(QStringLiteral("Telefon"), {{QStringLiteral("Index"), card}});
            addRow(QStringLiteral("PriceList"), {{QStringLiteral("Index"), card}});
            addRow(QStringLiteral("TableDatesRemainder"),
                   {{QStringLiteral("Index"), card}, {QStringLiteral("Visit"), QDateTime(QDate(2027, 1, 5), QTime(0, 0))},
                    {QStringLiteral("VisitAgents"), QStringLiteral("Ann")}});
        }
        Main w;
        w.GoToCard(7);
        MsgRecorder rec;
        // The confirmation is answered by the recorder's default, which lets the delete go ahead.
        w.DelCard_Click();
        QCOMPARE(rec.shown().size(), 1);
        // The prompt names the card and breaks the line with \r\n.
        QCOMPARE(rec.shown().first().prompt, QStringLiteral("Are you sure you want to delete this card?\r\nCard Name :Card 7"));
        // An OK/Cancel question with no title.
        QCOMPARE(rec.shown().first().style, int(tv::vbOKCancel));
        QCOMPARE(rec.shown().first().title, QString());

        // Card 7 is gone and cards 3 and 9 remain.
        QCOMPARE(cardNumbers(tv::Db), (QList<qint32>{3, 9}));
        // Card 7's rows are gone from all four tables, while card 3 keeps one row in each.
        for (const char *table : {"Agent", "Telefon", "PriceList", "TableDatesRemainder"}) {
            const QString t = QString::fromLatin1(table);
            QCOMPARE(countRows(tv::Db, QStringLiteral("Select * from %1 WHERE [Index] = ?").arg(t), {7}), 0);
            QCOMPARE(countRows(tv::Db, QStringLiteral("Select * from %1 WHERE [Index] = ?").arg(t), {3}), 1);
        }
        // A new card given the freed number starts without the old reminder.
        addCards(tv::Db, {7});
        QCOMPARE(countRows(tv::Db, QStringLiteral("Select * from TableDatesRemainder WHERE [Index] = 7")), 0);
        // The strip moved on to the next card.
        QCOMPARE(tv::CurrentCardIndex, 9);
        QCOMPARE(w.ClientLab->text(), cardName(9));
        // The number box is cleared after the delete.
        QCOMPARE(w.txtSeek->text(), QString());
    }

    // A delete that fails part-way (here the telephone rows cannot go) takes
    // nothing: the card and its contacts stay, the card stays shown, and
    // the user is told.
    void deleteCardIsAllOrNothing()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7}), 7);
        addContact(tv::Db, {7, "Ann", "Lee", "", "1", "", "", true});
        addRow(QStringLiteral("Telefon"), {{QStringLiteral("Index"), 7}});
        // A temporary trigger aborts every delete on Telefon, so the card delete fails after some
        // of its steps may have run.
        QCOMPARE(sqlite3_exec(tv::Db.handle(),
                              "CREATE TEMP TRIGGER keepPhones BEFORE DELETE ON main.Telefon "
                              "BEGIN SELECT RAISE(ABORT, 'telephones are kept'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        Main w;
        w.GoToCard(7);
        MsgRecorder rec;
        w.DelCard_Click();
        // Card 7 and its contact are still there, so any earlier steps were rolled back.
        QCOMPARE(cardNumbers(tv::Db), (QList<qint32>{3, 7}));
        QCOMPARE(countRows(tv::Db, QStringLiteral("Select * from Agent WHERE [Index] = 7")), 1);
        QCOMPARE(tv::CurrentCardIndex, 7);
        QCOMPARE(w.ClientLab->text(), cardName(7));
        // Two messages: the confirmation and the report, which carries the trigger's text.
        QCOMPARE(rec.shown().size(), 2);
        QVERIFY(rec.shown().last().prompt.contains(QStringLiteral("telephones are kept")));
        // No transaction is left open after the failure.
        QVERIFY(!tv::Db.inTransaction());
    }

    void deleteCardCancelled()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7}), 7);
        Main w;
        MsgRecorder rec;
        // The confirmation is answered Cancel, so nothing is deleted and card 7 stays current.
        rec.answer(tv::vbCancel);
        w.DelCard_Click();
        QCOMPARE(cardNumbers(tv::Db), (QList<qint32>{3, 7}));
        QCOMPARE(tv::CurrentCardIndex, 7);
    }

    void deleteLastCard()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {5}), 5);
        Hooks hooks;
        Main w;
        w.show();
        w.GoToCard(5);
        // Two child windows are open when the last card goes.
        addForm(w, new Form(QStringLiteral("ShowTable")));
        addForm(w, new Form(QStringLiteral("fQSearch")));
        MsgRecorder rec;
        w.DelCard_Click();
        // The file now holds no cards.
        QCOMPARE(cardNumbers(tv::Db), QList<qint32>{});
        QCOMPARE(tv::CurrentCardIndex, 0);
        QCOMPARE(w.NumberLab->text(), QString());
        QCOMPARE(w.ClientLab->text(), QString());
        QCOMPARE(w.AgentLab->count(), 0);
        // Both child windows are closed, the strip is blank, and no new-card form opens.
        QCOMPARE(openForms(w), 0);
        QCOMPARE(hooks.newCard, 0);
    }

    void engineErrorsEndCommandsQuietly()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {3, 7}), 3);
        // Dropping the Agent and Telefon tables makes every contact and phone query fail.
        tv::Db.TableDefs().Delete(QStringLiteral("Agent"));
        tv::Db.TableDefs().Delete(QStringLiteral("Telefon"));
        Main w;
        MsgRecorder rec;
        w.GoToCard(7);   // the contacts cannot be read: the move itself stands
        QCOMPARE(tv::CurrentCardIndex, 7);
        QCOMPARE(w.ClientLab->text(), cardName(7));
        QCOMPARE(w.AgentLab->count(), 0);
        // "abc" clears the number box, so the delete acts on the current card, 7.
        w.txtSeek->setText(QStringLiteral("abc"));
        w.DelCard_Click();   // ends at the missing table, taking nothing
        QCOMPARE(cardNumbers(tv::Db), (QList<qint32>{3, 7}));
        // Exactly two messages are shown across the move and the delete.
        QCOMPARE(rec.shown().size(), 2);
        QCOMPARE(tv::CurrentCardIndex, 7);
    }

    void deleteWithoutCardFile()
    {
        Main w;
        MsgRecorder rec;
        // The confirmation is still asked, but with no file nothing else follows.
        w.DelCard_Click();
        QCOMPARE(rec.shown().size(), 1);   // the question only
        QVERIFY(tv::NoDatabase);
    }

    // ---- The keyboard ----------------------------------------------------

    // With child windows open the keyboard still reaches everything:
    // Ctrl+F6 / Ctrl+Tab to the next child window (with Shift back), F6 and
    // Shift+F6 through the parts of the window (the active child window,
    // the small tool bar, the large tool bar, the card strip), Ctrl+F4
    // closes the active child window, F10 opens the menu bar.
    void keyboardWalksBetweenAndOutOfChildWindows()
    {
        Hooks hooks;
        clearLoadSettings();
        Main w;
        w.Form_Load();
        w.show();
        // The window must be active before focus can move inside it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Builds a child window holding a line edit named after it plus "Box", so focus can be
        // read by name.
        auto childWithBox = [&w](const QString &name) {
            auto *form = new Form(name);
            auto *box = new QLineEdit(form);
            box->setObjectName(name + QStringLiteral("Box"));
            addForm(w, form);
            return box;
        };
        QLineEdit *a = childWithBox(QStringLiteral("A"));
        QLineEdit *b = childWithBox(QStringLiteral("B"));
        // The line edit's parent is the Form, and the Form's parent is its sub-window.
        w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()->parentWidget()));
        a->setFocus();
        QTRY_VERIFY(a->hasFocus());
        // Sends the key to whatever has focus, as a real keystroke arrives.
        auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, key, modifiers);
        };
        auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

        // With two child windows, next and previous each swap between A and B.
        press(Qt::Key_F6, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("BBox"));
        press(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("ABox"));
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("BBox"));
        press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(focusName(), QStringLiteral("ABox"));

        // Plain F6 from a child window goes to the first small tool-bar button.
        press(Qt::Key_F6);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ltTool->button(0)));
        press(Qt::Key_Right);   // the bar's own walk
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ltTool->button(1)));
        // The next F6 skips the rest of the small bar and goes to the large bar.
        press(Qt::Key_F6);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.tool->button(0)));
        press(Qt::Key_F6);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtSeek));
        // From the number box, F6 wraps back to the active child window.
        press(Qt::Key_F6);
        QTRY_COMPARE(focusName(), QStringLiteral("ABox"));
        // Shift+F6 walks the parts backwards.
        press(Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtSeek));
        press(Qt::Key_F6, Qt::ControlModifier);   // from outside: back into the active child window
        QTRY_COMPARE(focusName(), QStringLiteral("ABox"));

        // Closing A leaves B open and focused; closing B as well sends focus to the small tool
        // bar.
        press(Qt::Key_F4, Qt::ControlModifier);
        QTRY_COMPARE(openForms(w), 1);
        QTRY_COMPARE(focusName(), QStringLiteral("BBox"));
        press(Qt::Key_F4, Qt::ControlModifier);
        QTRY_COMPARE(openForms(w), 0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ltTool->button(0)));

        // F10 activates the first menu, the one named "file".
        press(Qt::Key_F10);
        QTRY_VERIFY(w.menuBar()->activeAction() != nullptr);
        QCOMPARE(w.menuBar()->activeAction()->objectName(), QStringLiteral("file"));
        // Closes any open menu so it cannot hold keyboard input in later tests.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    // A child window that keeps its unsaved card stays open on Ctrl+F4.
    void closingKeyRespectsARefusal()
    {
        Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *form = new Form(QStringLiteral("ShowTable"));
        form->refuse = true;
        auto *box = new QLineEdit(form);
        addForm(w, form);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // Ctrl+F4 asks the form once; the refusal keeps it open and focus stays in the box.
        QTest::keyClick(box, Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(form->closeAsked, 1);
        QCOMPARE(openForms(w), 1);
        QVERIFY(box->hasFocus());
    }

    // ---- Closing child windows -------------------------------------------

    void closingSurvivesWindowsClosingOthers()
    {
        Main w;
        w.show();
        auto *a = new Form(QStringLiteral("A"));
        auto *b = new Form(QStringLiteral("B"));
        auto *c = new Form(QStringLiteral("C"));
        addForm(w, a);
        addForm(w, b);
        QPointer<QMdiSubWindow> subC = addForm(w, c);
        // A closes C, B deletes C's window outright.
        a->onClose = [subC] { if (subC) subC->close(); };
        // subC is a QPointer, so after this delete it reads null and the close in A's lambda is
        // skipped.
        b->onClose = [subC] { delete subC.data(); };
        w.UnloadChildForms();
        // Every window ends closed or gone.
        QCOMPARE(openForms(w), 0);
    }

    void refusingWindowBlocksTheRest()
    {
        Main w;
        w.show();
        auto *a = new Form(QStringLiteral("A"));
        auto *b = new Form(QStringLiteral("B"));
        auto *c = new Form(QStringLiteral("C"));
        auto subA = addForm(w, a);
        auto subB = addForm(w, b);
        auto subC = addForm(w, c);
        // Only B refuses.
        b->refuse = true;
        w.UnloadChildForms();
        // A closes; B stays; C is never asked, so closing stops at the first refusal.
        QVERIFY(!subA || subA->isHidden());
        QVERIFY(subB && !subB->isHidden());
        QVERIFY(subC && !subC->isHidden());
        QCOMPARE(b->closeAsked, 2);   // asked again on the next pass
        // C comes after B and is never asked, on either pass.
        QCOMPARE(c->closeAsked, 0);
    }

    void showCardClosesOthers()
    {
        TempFolder dir;
        openAsCurrent(makeCardFile(dir.path(QStringLiteral("c.ddb")), {2}), 2);
        Hooks hooks;
        Main w;
        w.show();
        addForm(w, new Form(QStringLiteral("fQSearch")));
        // ShowCard must also empty the box.
        w.txtSeek->setText(QStringLiteral("abc"));
        // Closes the quick search window and asks for the card form with card 2 current.
        w.ShowCard();
        QCOMPARE(openForms(w), 0);
        QCOMPARE(hooks.cardFormOn, QList<qint32>{2});
        QCOMPARE(w.txtSeek->text(), QString());
    }

    void showCardWithoutFile()
    {
        Hooks hooks;
        Main w;
        // With no file open, none of the three calls may open a form.
        w.ShowCard();
        w.NewCard();
        w.WhatWasCmdEditFieldsClick();
        QCOMPARE(hooks.cardForm + hooks.newCard + hooks.fieldEditor, 0);
    }

    // ---- End sequence ------------------------------------------------------

    void endSequenceFailingAfterEachStep_data()
    {
        // The step after which afterStep throws.
        QTest::addColumn<int>("failAfter");   // 0: no failure
        QTest::newRow("after taking the folder") << int(tv::EndStep::TakeFolder);
        QTest::newRow("after storing Load") << int(tv::EndStep::StoreLoad);
        QTest::newRow("after closing the file") << int(tv::EndStep::CloseFile);
        QTest::newRow("after compacting") << int(tv::EndStep::Compact);
        QTest::newRow("after putting in place") << int(tv::EndStep::PutInPlace);
        QTest::newRow("after storing recent files") << int(tv::EndStep::StoreRecent);
        // 0 matches no step, so the sequence runs to the end; this relies on no step having the
        // value 0.
        QTest::newRow("no failure") << 0;
    }
    void endSequenceFailingAfterEachStep()
    {
        QFETCH(int, failAfter);
        EndingWindow ending;
        Main &w = ending.w;
        const QString &path = ending.path;
        QList<int> steps;
        // Records each finished step and throws after the chosen one, as if that part of the
        // sequence failed.
        w.endHooks.afterStep = [&steps, failAfter](tv::EndStep s) {
            steps.append(int(s));
            if (int(s) == failAfter)
                throw std::runtime_error("stopped here");
        };
        w.exit_Click();

        // The process end is reached however the sequence stopped.
        QCOMPARE(ending.ended, 1);
        // The throw ends the sequence at that step; without one, the last step is StoreRecent.
        QCOMPARE(steps.last(), failAfter ? failAfter : int(tv::EndStep::StoreRecent));
        // Whatever happened, the card file is whole.
        QCOMPARE(cardNumbersOf(path), (QList<qint32>{1, 2, 3}));
        // Load is stored only when the failure comes at or after StoreLoad; the comparison relies
        // on the step values rising in sequence order.
        if (failAfter == 0 || failAfter >= int(tv::EndStep::StoreLoad)) {
            QCOMPARE(load("Path"), path);
            QCOMPARE(load("Name"), QStringLiteral("keep.ddb"));
            // Card 2 was current, so Index is stored as "2".
            QCOMPARE(load("Index"), QStringLiteral("2"));
        } else {
            QCOMPARE(load("Path"), QString());
        }
        const bool recentStored = failAfter == 0 || failAfter >= int(tv::EndStep::StoreRecent);
        QCOMPARE(tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File0")), recentStored ? path : QString());
        // temp~.ddb is left only when the sequence stops right after compacting, before the copy
        // is put in place.
        QCOMPARE(QFile::exists(ending.dir.path(QStringLiteral("temp~.ddb"))), failAfter == int(tv::EndStep::Compact));
    }

    void endSequenceReportsSettingsNotSaved_data()
    {
        // The step whose settings write must fail.
        QTest::addColumn<int>("failingStep");
        QTest::newRow("storing Load") << int(tv::EndStep::StoreLoad);
        QTest::newRow("storing the recent files") << int(tv::EndStep::StoreRecent);
    }
    void endSequenceReportsSettingsNotSaved()
    {
        QFETCH(int, failingStep);
        EndingWindow ending;
        Main &w = ending.w;
        const QString &path = ending.path;
        std::optional<tvtest::SettingsCannotBeSaved> unwritable;
        QList<int> steps;
        w.endHooks.afterStep = [&](tv::EndStep s) {
            steps.append(int(s));
            // Once the step before finishes, the settings become unwritable, so the failing step's
            // write fails.
            if (int(s) == failingStep - 1)
                unwritable.emplace();
        };
        MsgRecorder rec;
        w.exit_Click();
        // Read while the settings are still unwritable, then made writable again by the reset.
        const QString location = tv::SettingsLocation();
        unwritable.reset();

        QCOMPARE(ending.ended, 1);
        // The failing step never reports itself finished.
        QCOMPARE(steps.last(), failingStep - 1);
        // One message, naming where the settings live; the card file is whole.
        QCOMPARE(rec.shown().size(), 1);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The settings could not be saved in '%1'.").arg(location));
        QCOMPARE(cardNumbersOf(path), (QList<qint32>{1, 2, 3}));
    }

    // A "temp~.ddb" that no running copy holds was left by a copy that died
    // while it compacted: it goes, and the exit compacts the file and stores
    // the recent files as ever.
    void leftoverCopyIsRemovedAtExit_data()
    {
        // Whether temp~.ddb was left by a killed helper process or simply written as a plain file.
        QTest::addColumn<bool>("byKilledCopy");
        QTest::newRow("a file of that name") << false;
        QTest::newRow("left by a copy killed while compacting") << true;
    }
    void leftoverCopyIsRemovedAtExit()
    {
        QFETCH(bool, byKilledCopy);
        TempFolder dir;
        const QString leftover = dir.path(QStringLiteral("temp~.ddb"));
        if (byKilledCopy) {
            const QString other = makeCardFile(dir.path(QStringLiteral("other.ddb")), {1, 2});
            // The helper compacts other.ddb into temp~.ddb in this folder and names that path in
            // its first line.
            OtherCopy dying(QStringLiteral("compact-die"), other);
            QCOMPARE(dying.firstLine(), QStringLiteral("copy ") + leftover);
            // The helper dies without finishing, leaving its copy behind.
            dying.finish();
        } else {
            QFile f(leftover);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left from an earlier run");
        }
        QVERIFY(QFile::exists(leftover));
        // A file with free pages, so the compaction can be seen to shrink it.
        const QString path = openSparseFile(dir.path(QStringLiteral("keep.ddb")));
        const qint64 before = QFileInfo(path).size();
        Main w;
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        MsgRecorder rec;
        w.exit_Click();
        // Logs the sizes and File0 to help read a failure.
        qInfo("file %lld bytes before, %lld after; File0 \"%s\"", before, QFileInfo(path).size(),
              qPrintable(tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File0"))));
        QCOMPARE(ended, 1);
        // The leftover copy is removed without any message.
        QVERIFY(rec.shown().isEmpty());
        QVERIFY(QFileInfo(path).size() < before);
        QCOMPARE(cardNumbersOf(path), (QList<qint32>{1, 2, 3, 4, 5}));
        QCOMPARE(load("Path"), path);
        QCOMPARE(tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File0")), path);
        // The leftover is gone once the exit is done.
        QVERIFY(!QFile::exists(leftover));
    }

    // Two copies of the program, one a process of its own, close card files
    // of one folder at the same moment: each compacts its file through a
    // copy of its own, and this one stores its recent files.
    void twoCopiesCompactOneFolderAtOnce_data()
    {
        // Whether the other process writes its compacted copy before this one or after.
        QTest::addColumn<bool>("otherFirst");
        QTest::newRow("the other copy's compacted copy written first") << true;
        QTest::newRow("this copy's compacted copy written first") << false;
    }
    void twoCopiesCompactOneFolderAtOnce()
    {
        QFETCH(bool, otherFirst);
        TempFolder dir;
        // The other process's file, in the same folder.
        const QString other = makeCardFile(dir.path(QStringLiteral("other.ddb")), {1, 2});
        const QString path = openSparseFile(dir.path(QStringLiteral("keep.ddb")));
        const qint64 before = QFileInfo(path).size();
        std::optional<OtherCopy> theirs;
        if (otherFirst) {
            // The other process writes its copy as temp~.ddb and waits holding it, so this one
            // must pick another name.
            theirs.emplace(QStringLiteral("compact-hold"), other);
            QCOMPARE(theirs->firstLine(), QStringLiteral("copy ") + dir.path(QStringLiteral("temp~.ddb")));
        }
        Main w;
        w.endProcess = [] {};
        QString ours, theirAnswer;
        // Receives the path of this copy's compacted file; the file being replaced is ignored, and
        // the hook reports success.
        w.endHooks.replaceFile = [&](const QString &copy, const QString &) {
            ours = copy;
            // The other copy compacts its file while this one's copy is
            // written and held.
            if (!otherFirst) {
                // The other process compacts its own file while this copy's temp~.ddb exists, and
                // reports "compacted".
                OtherCopy now(QStringLiteral("compact"), other);
                theirAnswer = now.firstLine();
            }
            return true;
        };
        MsgRecorder rec;
        w.exit_Click();
        if (otherFirst) {
            // Lets the waiting process finish once this exit is done.
            theirs->process().write("go\n");
            theirAnswer = theirs->nextLine();
        }
        // This copy used temp~2.ddb when temp~.ddb was taken, and temp~.ddb otherwise.
        QCOMPARE(ours, dir.path(otherFirst ? QStringLiteral("temp~2.ddb") : QStringLiteral("temp~.ddb")));
        QCOMPARE(theirAnswer, QStringLiteral("compacted"));
        QVERIFY(rec.shown().isEmpty());
        QVERIFY(QFileInfo(path).size() < before);
        QCOMPARE(cardNumbersOf(path), (QList<qint32>{1, 2, 3, 4, 5}));
        // The other process's file keeps its cards.
        QCOMPARE(cardNumbersOf(other), (QList<qint32>{1, 2}));
        QCOMPARE(tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File0")), path);
        // No temp~ file of either process remains.
        QCOMPARE(QDir(dir.root()).entryList({QStringLiteral("temp~*")}, QDir::Files), QStringList());
    }

    // A compaction that fails in a way the engine does not name: the recent
    // files are stored all the same, and the user is told.
    void compactionFaultIsToldAfterTheRecentFiles()
    {
        EndingWindow ending;
        Main &w = ending.w;
        const QByteArray before = fileBytes(ending.path);
        // Putting the copy in place throws a plain runtime_error with its own text.
        w.endHooks.replaceFile = [](const QString &, const QString &) -> bool { throw std::runtime_error("no room"); };
        MsgRecorder rec;
        w.exit_Click();
        QCOMPARE(ending.ended, 1);
        // The card file is unchanged, byte for byte.
        QCOMPARE(fileBytes(ending.path), before);
        // The recent files are stored even though compaction failed.
        QCOMPARE(tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File0")), ending.path);
        // The message names the file and carries the exception's text.
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The card file %1 could not be compacted: no room").arg(ending.path));
    }

    void failedRenameKeepsFile()
    {
        TempFolder dir;
        const QString path = makeCardFile(dir.path(QStringLiteral("keep.ddb")), {1, 2});
        openAsCurrent(path, 1);
        const QByteArray before = fileBytes(path);
        Main w;
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        // Putting the copy in place reports failure without throwing.
        w.endHooks.replaceFile = [](const QString &, const QString &) { return false; };
        w.exit_Click();
        QCOMPARE(ended, 1);
        // The card file is unchanged, and no copy is left behind.
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("temp~.ddb"))));
    }

    void compactionShrinksFile()
    {
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("big.ddb"));
        QList<qint32> cards;
        // 2000 cards, all but 5 deleted below, so the file has plenty of free space.
        for (int i = 1; i <= 2000; ++i)
            cards << i;
        makeCardFile(path, cards);
        openAsCurrent(path, 1);
        tv::Db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] > ?"), {5});
        // Reopened, so the size read next is the file on disk after the delete.
        tv::Db.Close();
        tv::Db = dao::DBEngine::OpenDatabase(path);
        const qint64 before = QFileInfo(path).size();
        Main w;
        w.endProcess = [] {};
        w.exit_Click();
        // The file must shrink and keep its five cards.
        QVERIFY(QFileInfo(path).size() < before);
        QCOMPARE(cardNumbersOf(path), (QList<qint32>{1, 2, 3, 4, 5}));
    }

    // The compacted file stays the file the user had: a link keeps pointing
    // at the one shared file, which keeps its permission bits.
    void compactionKeepsFileIdentity_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("mode");
        // Mode bits for the card file; the last row reaches it through a symbolic link.
        QTest::newRow("private file") << false << 0600;
        QTest::newRow("group-readable file") << false << 0640;
        QTest::newRow("private file through a link") << true << 0600;
    }
    void compactionKeepsFileIdentity()
    {
        QFETCH(bool, throughLink);
        QFETCH(int, mode);
        TempFolder dir;
        QVERIFY(QDir(dir.root()).mkdir(QStringLiteral("shared")));
        const QString target = makeCardFile(dir.path(QStringLiteral("shared/cards.ddb")), {1, 2, 3});
        // Sets the row's permission bits on the shared file.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
        const QString link = dir.path(QStringLiteral("mine.ddb"));
        // mine.ddb becomes a symbolic link to the shared file.
        if (throughLink)
            QVERIFY(QFile::link(target, link));
        const QString opened = throughLink ? link : target;
        openAsCurrent(opened, 1);
        // Deleting card 3 gives the compaction something to free.
        tv::Db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] = ?"), {3});
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(target).constData(), &before) == 0);

        Main w;
        w.endProcess = [] {};
        w.exit_Click();

        // Load keeps the path the user opened, the link itself when there is one.
        QCOMPARE(load("Path"), opened);
        QCOMPARE(QFileInfo(link).isSymLink(), throughLink);
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(target).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);   // the compacted copy was written into the file itself
        // Permission bits, owner and group all survive the compaction.
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        // Both the opened path and the target show cards 1 and 2.
        QCOMPARE(cardNumbersOf(opened), (QList<qint32>{1, 2}));
        QCOMPARE(cardNumbersOf(target), (QList<qint32>{1, 2}));
        // No copy is left beside the link or beside the target.
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("temp~.ddb"))));
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("shared/temp~.ddb"))));
    }

    void quitWithoutFileStoresLoadAsRead()
    {
        // A remembered file that does not exist, with card 12.
        rememberFile(QStringLiteral("/nowhere/gone.ddb"), QStringLiteral("12"));
        Main w;
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        w.Form_Load();
        QVERIFY(tv::NoDatabase);
        // Blanks Path after Form_Load has read it; exit must write back the values read at start.
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), QString());
        w.exit_Click();
        QCOMPARE(ended, 1);
        QCOMPARE(load("Path"), QStringLiteral("/nowhere/gone.ddb"));
        QCOMPARE(load("Name"), QStringLiteral("gone.ddb"));
        QCOMPARE(load("Index"), QStringLiteral("12"));
    }

    void closingAsksChildWindows()
    {
        Main w;
        w.show();
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        auto *card = new Form(QStringLiteral("ShowTable"));
        card->refuse = true;
        addForm(w, card);
        // close() returns false while the child refuses, and the end sequence does not start.
        QVERIFY(!w.close());
        QCOMPARE(ended, 0);
        QVERIFY(!w.isEnding());
        card->refuse = false;
        // Once the child agrees, close() succeeds and the process end is reached once.
        QVERIFY(w.close());
        QCOMPARE(ended, 1);
    }

    void exitButtonStopsOnUnsavedCard()
    {
        Main w;
        w.show();
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        auto *card = new Form(QStringLiteral("ShowTable"));
        // On the first request the form refuses and marks its card unsaved.
        card->onClose = [card] { card->refuse = true; tv::CardDirty = true; };   // "keep my changes"
        addForm(w, card);
        // Button 23 is the small bar's Exit button; the unsaved card stops the exit.
        w.ltTool_ButtonClick(23);
        QCOMPARE(ended, 0);
        // With the card saved and no refusal, the same button ends the program.
        tv::CardDirty = false;
        card->onClose = {};
        card->refuse = false;
        w.ltTool_ButtonClick(23);
        QCOMPARE(ended, 1);
    }

    void quitDropsUnsavedCard()
    {
        Main w;
        w.show();
        int ended = 0;
        w.endProcess = [&ended] { ++ended; };
        auto *card = new Form(QStringLiteral("ShowTable"));
        addForm(w, card);
        // The card is unsaved, but the Quit menu item ends anyway.
        tv::CardDirty = true;
        w.exit_Click();
        QCOMPARE(ended, 1);
        // The child window is never asked to close.
        QCOMPARE(card->closeAsked, 0);   // not asked
    }
};

// Builds the application object and runs every test slot; the moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
