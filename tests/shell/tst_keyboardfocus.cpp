// The focus a keyboard user can see and where it starts: the page buttons
// of the card forms and the wizard and the buttons of Options show the
// focus clearly on a light and a dark palette; the Welcome window has no
// Tab stop that shows nothing; Quick Search opens in its search box.
#include "CardFixture.h"
#include "TestSupport.h"

#include "cards/CardForms.h"
#include "cards/PickLists.h"
#include "cards/ShowTable.h"
#include "design/CreatTable.h"
#include "design/DesignForms.h"
#include "platform/KeyLabel.h"
#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "search/QueryCriteria.h"
#include "search/SearchForms.h"
#include "search/fQSearch.h"
#include "shell/FormHooks.h"
#include "shell/ToolBarCtrl.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"
#include "shell/frmOptions.h"
#include "shell/frmTut.h"
#include "store/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using tv::Main;
using namespace tvtest;

namespace {

// Turns an RGB colour into relative luminance: each channel is scaled to 0..1, taken through the
// sRGB curve to linear light and weighted, green most. White gives 1.0 and black gives 0.
double luminance(QRgb c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
}

// The ratio is the lighter luminance plus 0.05 over the darker plus 0.05, so argument order does
// not matter. It runs from 1 for equal colours to 21 for white against black (1.05 / 0.05).
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of the button change clearly (a contrast of 2 or more)
// when it takes the focus, against its edge length: a frame two pixels
// wide around it changes about twice its edge length.
double focusMark(QWidget *button)
{
    // The button's window is activated and nothing in it keeps the focus, so the first grab shows
    // the button unfocused.
    button->window()->activateWindow();
    button->clearFocus();
    // The window itself holds the focus: its activation gives it to no control.
    button->window()->setFocus(Qt::OtherFocusReason);
    // Pending paint events run before each grab so the image matches the current focus state.
    QCoreApplication::processEvents();
    const QImage before = button->grab().toImage();
    // TabFocusReason is used because a style may draw a focus frame only when the focus comes from
    // the keyboard.
    button->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage after = button->grab().toImage();
    // Both grabs come from the same widget, so they have the same size and pixels are compared at
    // the same coordinates.
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (contrast(before.pixel(x, y), after.pixel(x, y)) >= 2.0)
                ++changed;
    // The edge length is the button's perimeter. For an 80x24 button it is 208, so a 2-pixel frame
    // (about 416 pixels) gives 2.0.
    const double edge = 2.0 * (button->width() + button->height());
    return changed / edge;
}

// Presses Tab (or Shift+Tab) from the focused control until target has the
// focus; false when it never comes.
bool tabTo(QWidget *target, bool back = false)
{
    // At most 20 key presses are made. Each loop first checks whether target already has the
    // focus, so a target that starts focused needs none.
    for (int i = 0; i < 20; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget *from = QApplication::focusWidget();
        // With no focused widget there is nothing to send the key to, so the search stops.
        if (!from)
            return false;
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return QApplication::focusWidget() == target;
}

// Only the window, base, button, text and highlight roles are overwritten on the copy. Every other
// role keeps the value it had in the palette passed in.
QPalette darkPalette(QPalette p)
{
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x50, 0x80));
    return p;
}

}  // namespace

// Each test builds its own Main on a card file in the temporary folder that init makes for it.
class KeyboardFocusTest : public QObject
{
    Q_OBJECT

    TempFolder *folder = nullptr;

    // The Load settings are written first so that Form_Load opens this file. QVERIFY inside this
    // helper returns only from the helper: the failure is recorded but the calling test goes on.
    void startOnFile(Main &w)
    {
        const QString file = makeCardFile(folder->path(QStringLiteral("Shops.ddb")), {1, 2});
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Window"), QString());
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), file);
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("Shops.ddb"));
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QStringLiteral("1"));
        // endProcess is set to an empty callable before Form_Load runs.
        w.endProcess = [] {};
        w.Form_Load();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private slots:
    // Runs once before all tests.
    void initTestCase()
    {
        isolateSettings();
        setUpLikeTheProgram();
    }
    // A fresh folder for every test function and every data row, so files never carry over between
    // runs.
    void init() { folder = new TempFolder; }
    void cleanup()
    {
        // The card file is closed before the folder holding it is deleted.
        tv::testing::setFileAnswerer({});
        tvtest::closeCardFile();
        delete folder;
        folder = nullptr;
    }

    // Four windows times two palettes give eight rows.
    void buttonsShowTheFocusClearly_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            const char *look = dark ? "dark" : "light";
            for (const char *w : {"card form page", "wizard page", "Options Apply", "Options OK"})
                QTest::addRow("%s, %s", w, look) << QString::fromLatin1(w) << dark;
        }
    }
    void buttonsShowTheFocusClearly()
    {
        QFETCH(QString, window);
        QFETCH(bool, dark);
        // The light palette is saved before any change. The scope guard puts it back even when a
        // QVERIFY leaves the test early, so a dark row cannot leak into later rows.
        const QPalette light = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkPalette(light));
        const auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });
        MsgRecorder rec;
        // Any file dialog opened during the test is answered with New.ddb in the temporary folder
        // instead of waiting for a user.
        tv::testing::setFileAnswerer([this](const tv::FileDialogRequest &) {
            return folder->path(QStringLiteral("New.ddb"));
        });
        Main w;
        startOnFile(w);
        double mark = 0;
        if (window == QLatin1String("card form page")) {
            // Opens the card form from the first tool-bar button. The short wait lets it show
            // before its page button is grabbed.
            w.tool_ButtonClick(0);
            QTest::qWait(20);
            tv::ShowTable *form = tv::ShowTable::instance();
            QVERIFY(form);
            mark = focusMark(form->Tab(0));
        } else if (window == QLatin1String("wizard page")) {
            w.file_new_Click();
            QTest::qWait(20);
            // The wizard's page button is looked up by object name in the active MDI subwindow.
            auto *wizard = w.mdiArea()->activeSubWindow()->widget()->findChild<QPushButton *>(QStringLiteral("cmdPage"));
            QVERIFY(wizard);
            mark = focusMark(wizard);
        } else {
            tv::frmOptions options(&w);
            options.show();
            QVERIFY(QTest::qWaitForWindowActive(&options));
            // The OK rows measure EditData and the Apply rows measure cmdApply.
            mark = focusMark(window.endsWith(QLatin1String("OK")) ? options.EditData : options.cmdApply);
        }
        // A mark of 1.5 needs roughly a frame 1.5 pixels wide around the whole button. A one-pixel
        // outline changes about 1.0 of the edge and fails.
        QVERIFY2(mark >= 1.5, qPrintable(QStringLiteral("changes %1 of its edge length").arg(mark)));
        // Child forms are unloaded while w still exists.
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }

    // Boxes and lists that had no focus a user could see: the wizard's
    // name boxes, the operator list of Choice of Numerical Data and an
    // empty pick list.
    void boxesShowTheFocusClearly_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            const char *look = dark ? "dark" : "light";
            // Eight rows, four controls on each palette.
            for (const char *b : {"wizard page name", "wizard main name", "operator list", "empty pick list"})
                QTest::addRow("%s, %s", b, look) << QString::fromLatin1(b) << dark;
        }
    }
    void boxesShowTheFocusClearly()
    {
        QFETCH(QString, box);
        QFETCH(bool, dark);
        const QPalette light = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkPalette(light));
        const auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });
        MsgRecorder rec;
        tv::testing::setFileAnswerer([this](const tv::FileDialogRequest &) {
            return folder->path(QStringLiteral("New.ddb"));
        });
        Main w;
        startOnFile(w);
        double mark = 0;
        if (box.startsWith(QLatin1String("wizard"))) {
            w.file_new_Click();
            QTest::qWait(20);
            auto *wizard = qobject_cast<tv::CreatTable *>(w.mdiArea()->activeSubWindow()->widget());
            QVERIFY(wizard);
            // The main name row measures MainName and the page name rows measure the first page's
            // name box.
            mark = focusMark(box.endsWith(QLatin1String("main name")) ? wizard->MainName : wizard->txtNamePage(0));
        } else if (box == QLatin1String("operator list")) {
            tv::frmSelNum numbers(&w);
            numbers.show();
            QVERIFY(QTest::qWaitForWindowActive(&numbers));
            mark = focusMark(numbers.cmbEx);
        } else {
            w.tool_ButtonClick(0);
            QTest::qWait(20);
            tv::ShowTable *form = tv::ShowTable::instance();
            QVERIFY(form);
            // The field index is set before the pick list is built from the form.
            tv::CurFieldIndex = 0;
            tv::EnterShow pick(*form, &w);
            // The row only counts if the list really is empty, the case with no item to show a
            // focus on.
            QCOMPARE(pick.ListItem->count(), 0);
            pick.show();
            QVERIFY(QTest::qWaitForWindowActive(&pick));
            mark = focusMark(pick.ListItem);
        }
        QVERIFY2(mark >= 1.5, qPrintable(QStringLiteral("changes %1 of its edge length").arg(mark)));
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }

    // The strip's arrows, its card name and its stopwatch are reached with
    // Tab, tell their name as they take the focus, and Space or Enter
    // presses them.
    void stripByKeyboard_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("key");
        // Each strip part is paired with one of the two keys that should press it.
        QTest::newRow("next card, Space") << "cmdUp" << int(Qt::Key_Space);
        QTest::newRow("previous card, Enter") << "cmdDown" << int(Qt::Key_Return);
        QTest::newRow("card name, Enter") << "ClientLab" << int(Qt::Key_Return);
        QTest::newRow("stopwatch, Space") << "TimeLab" << int(Qt::Key_Space);
    }
    void stripByKeyboard()
    {
        QFETCH(QString, part);
        QFETCH(int, key);
        MsgRecorder rec;
        Main w;
        startOnFile(w);
        // The hooks are copied and restored on exit, so the counting hook below does not outlive
        // this test.
        const auto hooks = tv::formHooks();
        const auto restore = qScopeGuard([hooks] { tv::formHooks() = hooks; });
        int quickSearches = 0;
        tv::formHooks().showQuickSearchCards = [&quickSearches] { ++quickSearches; };
        // For the previous-card row the test first steps up one card, so a step back has a card to
        // return to.
        if (part == QLatin1String("cmdDown"))
            w.cmdUp_Click();
        const qint32 card = tv::CurrentCardIndex;
        auto *target = w.findChild<QLabel *>(part);
        QVERIFY(target);
        QVERIFY(!target->toolTip().isEmpty());
        w.txtSeek->setFocus(Qt::TabFocusReason);
        // cmdUp is reached with Shift+Tab from the search box and the other parts with Tab.
        QVERIFY(tabTo(target, part == QLatin1String("cmdUp")));
        // The name tag shown on focus must carry the same text as the part's tool tip.
        QVERIFY(tv::shownNameTag());
        QCOMPARE(tv::shownNameTag()->text(), target->toolTip());
        QTest::keyClick(target, Qt::Key(key));
        // Each part has its own visible effect. The stopwatch row only checks that intStoper is
        // set.
        if (part == QLatin1String("cmdUp"))
            QCOMPARE(tv::CurrentCardIndex, card + 1);
        else if (part == QLatin1String("cmdDown"))
            QCOMPARE(tv::CurrentCardIndex, card - 1);
        else if (part == QLatin1String("ClientLab"))
            QCOMPARE(quickSearches, 1);
        else
            QVERIFY(w.intStoper);
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }

    // A tool-bar button reached with F6 shows its name.
    void toolBarButtonTellsItsName()
    {
        MsgRecorder rec;
        Main w;
        startOnFile(w);
        // Moves the focus into the tool bars, the step F6 takes.
        w.focusNextPart(1);
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QVERIFY(w.ltTool->isAncestorOf(first) || w.tool->isAncestorOf(first));
        QVERIFY(!first->toolTip().isEmpty());
        QVERIFY(tv::shownNameTag());
        QCOMPARE(tv::shownNameTag()->text(), first->toolTip());
        // The Right arrow moves within the tool bar, and the name tag must follow to the new
        // button.
        QTest::keyClick(first, Qt::Key_Right);
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next != first);
        QVERIFY(tv::shownNameTag());
        QCOMPARE(tv::shownNameTag()->text(), next->toolTip());
        // It goes with the focus.
        w.txtSeek->setFocus(Qt::TabFocusReason);
        // Once the focus leaves the tool bar, no name tag is shown.
        QVERIFY(!tv::shownNameTag());
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }

    // Tab in the Welcome window goes from button to button: no stop where
    // nothing shows the focus.
    void welcomeTabStopsAreButtons()
    {
        tv::frmTut welcome;
        welcome.show();
        QVERIFY(QTest::qWaitForWindowActive(&welcome));
        // The window must open with the focus on EditData.
        QCOMPARE(QApplication::focusWidget(), welcome.EditData);
        QStringList stops;
        // Three Tabs are pressed from EditData. Sorting the names makes the order irrelevant, and
        // any stop that is not one of the three buttons would replace one of them and fail the
        // compare.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        stops.sort();
        QCOMPARE(stops, (QStringList{QStringLiteral("CancelData"), QStringLiteral("EditData"),
                                     QStringLiteral("cmdSamples")}));
    }

    // Quick Search from the tool bar starts in the box typing goes to.
    void quickSearchStartsInItsSearchBox()
    {
        MsgRecorder rec;
        Main w;
        startOnFile(w);
        w.ltTool_ButtonClick(0);
        QTest::qWait(20);
        tv::fQSearch *search = tv::fQSearch::instance();
        QVERIFY(search);
        // QTRY_COMPARE keeps polling because the focus can arrive only after further events are
        // processed.
        QTRY_COMPARE(QApplication::focusWidget(), search->txtName);
        // Keys go to whatever holds the focus, so the text reaching txtName proves typing lands
        // there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Card"));
        QCOMPARE(search->txtName->text(), QStringLiteral("Card"));
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
};

// QTEST_MAIN builds main to run every private slot. The moc include is needed because the Q_OBJECT
// class lives in this .cpp.
QTEST_MAIN(KeyboardFocusTest)
#include "tst_keyboardfocus.moc"
