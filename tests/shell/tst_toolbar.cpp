#include "TestSupport.h"
#include "shell/ToolBarCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

using tv::ImageList;
using tv::MyToolBarCtrl;

namespace {

// Pictures told apart by their colour: rest, hover and pressed.
ImageList pictures(int count, QColor colour, int edge = 26)
{
    ImageList list;
    for (int i = 0; i < count; ++i) {
        QPixmap pm(edge, edge);
        pm.fill(QColor(colour.red(), colour.green(), i));
        list.append(pm);
    }
    return list;
}

enum Look { None, Rest, Hover, Pressed };

Look lookOf(const QLabel *b)
{
    const QPixmap pm = b->pixmap();
    if (pm.isNull())
        return None;
    const QColor c = pm.toImage().pixelColor(0, 0);
    if (c.red() == 200)
        return Rest;
    if (c.red() == 100)
        return Hover;
    if (c.red() == 50)
        return Pressed;
    return None;
}

// Mouse events delivered straight to a widget.
void send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void moveTo(QWidget *w, QPoint at) { send(w, QEvent::MouseMove, at); }
void press(QWidget *w, QPoint at) { send(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void release(QWidget *w, QPoint at) { send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton); }

// Counts the timer events any object of the program receives while it
// lives.
struct TimerCounter : QObject
{
    int count = 0;
    TimerCounter() { qApp->installEventFilter(this); }
    ~TimerCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

struct Bar
{
    MyToolBarCtrl bar;
    QPoint cursor{-100, -100};   // in the bar's coordinates

    explicit Bar(int count = 5)
    {
        bar.setCursorSource([this] { return bar.mapToGlobal(cursor); });
        bar.mIcoWidth = 26;
        bar.setImageList(pictures(count, QColor(100, 0, 0)));
        bar.setImagesNorm(pictures(count, QColor(200, 0, 0)));
        bar.setImagesDown(pictures(count, QColor(50, 0, 0)));
        bar.setCount(count);
    }
    // The cursor over button i, and the bar told so.
    void moveOver(int i)
    {
        QLabel *b = bar.button(i);
        cursor = b->geometry().center();
        moveTo(b, b->rect().center());
    }
    // The cursor at a point of the bar (or beyond it), and the bar told so
    // as the desktop tells it: a move over what lies there, or a leave.
    void moveCursorTo(QPoint at)
    {
        cursor = at;
        if (!QRect(0, 0, bar.width() + 1, bar.height() + 1).contains(at)) {
            leave();
            return;
        }
        QWidget *under = bar.childAt(at);
        if (!under)
            under = &bar;
        ::moveTo(under, under->mapFrom(&bar, at));
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&bar, &e);
    }
};

}  // namespace

Q_DECLARE_METATYPE(Look)

class TestToolBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void layoutSideBySide_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("no gap") << 0 << 5 * 26 << 26;
        QTest::newRow("gap 4") << 4 << 5 * 26 + 5 * 4 << 30;
    }
    void layoutSideBySide()
    {
        QFETCH(int, gap);
        QFETCH(int, width);
        QFETCH(int, height);
        MyToolBarCtrl bar;
        bar.mX = short(gap);
        bar.mIcoWidth = 26;
        bar.setImagesNorm(pictures(5, QColor(200, 0, 0)));
        bar.setCount(5);
        QCOMPARE(bar.width(), width);
        QCOMPARE(bar.height(), height);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(bar.button(i)->geometry(), QRect(i * (26 + gap), 0, 26, 26));
            QCOMPARE(lookOf(bar.button(i)), Rest);
        }
    }

    void countBeforePicturesShowsNone()
    {
        MyToolBarCtrl bar;
        bar.mIcoWidth = 26;
        bar.setCount(3);
        bar.setImagesNorm(pictures(3, QColor(200, 0, 0)));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lookOf(bar.button(i)), None);
        bar.setCount(3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lookOf(bar.button(i)), Rest);
    }

    void loweringCountShrinksBar()
    {
        Bar b(5);
        const QRect lastButton = b.bar.button(4)->geometry();
        b.bar.setCount(2);
        QCOMPARE(b.bar.width(), 52);
        QCOMPARE(b.bar.button(4)->geometry(), lastButton);   // left in place, outside the bar
    }

    void toolTipsInOrder()
    {
        Bar b(4);
        b.bar.SetToolTipText({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(b.bar.button(0)->toolTip(), QStringLiteral("a"));
        QCOMPARE(b.bar.button(2)->toolTip(), QStringLiteral("c"));
        QCOMPARE(b.bar.button(3)->toolTip(), QString());
        b.bar.SetToolTipText({"1", "2", "3", "4", "5", "6"});   // extra texts are ignored
        QCOMPARE(b.bar.button(3)->toolTip(), QStringLiteral("4"));
        QCOMPARE(b.bar.buttonCount(), 4);
    }

    void hotIndexStartsAtZero()
    {
        Bar b;
        QCOMPARE(b.bar.hotIndex(), 0);
        b.moveOver(0);
        QCOMPARE(lookOf(b.bar.button(0)), Rest);   // already "hot": no hover look
        b.moveCursorTo(QPoint(-10, -10));
        QCOMPARE(b.bar.hotIndex(), -1);
        b.moveOver(0);
        QCOMPARE(lookOf(b.bar.button(0)), Hover);
        QCOMPARE(b.bar.hotIndex(), 0);
    }

    void hoverMovesBetweenButtons()
    {
        Bar b;
        b.leave();   // cursor starts outside
        b.moveOver(1);
        QCOMPARE(lookOf(b.bar.button(1)), Hover);
        b.moveOver(3);
        QCOMPARE(lookOf(b.bar.button(1)), Rest);
        QCOMPARE(lookOf(b.bar.button(3)), Hover);
        QVERIFY(!b.bar.hoverFlag(1));
        QVERIFY(b.bar.hoverFlag(3));
        // Over the bar beside the buttons: back to rest at once.
        b.bar.resize(b.bar.width() + 20, b.bar.height());
        moveTo(&b.bar, QPoint(b.bar.width() - 5, 10));
        QCOMPARE(lookOf(b.bar.button(3)), Rest);
        QCOMPARE(b.bar.hotIndex(), -1);
    }

    void pressReleaseClick()
    {
        Bar b;
        b.leave();
        b.moveOver(2);
        QSignalSpy clicks(&b.bar, &MyToolBarCtrl::ButtonClick);
        QLabel *button = b.bar.button(2);
        press(button, button->rect().center());
        QCOMPARE(lookOf(button), Pressed);
        QCOMPARE(clicks.count(), 0);
        release(button, button->rect().center());
        QCOMPARE(lookOf(button), Hover);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().first().value<short>(), short(2));
    }

    void releaseAfterDraggingOut()
    {
        Bar b;
        b.leave();
        b.moveOver(1);
        QLabel *button = b.bar.button(1);
        QSignalSpy clicks(&b.bar, &MyToolBarCtrl::ButtonClick);
        press(button, button->rect().center());
        b.cursor = QPoint(-20, 40);
        release(button, QPoint(-20, 40));
        QCOMPARE(lookOf(button), Rest);     // rest picture at once
        QCOMPARE(b.bar.hotIndex(), 1);      // hot index cleared by the leave after the release
        QCOMPARE(clicks.count(), 0);
        b.leave();
        QCOMPARE(b.bar.hotIndex(), -1);
    }

    void edgeCountsAsOutside_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("outside");
        QTest::newRow("left 2 px") << QPoint(2, 10) << true;
        QTest::newRow("top 2 px") << QPoint(10, 2) << true;
        QTest::newRow("at 3,3") << QPoint(3, 3) << false;
        QTest::newRow("right edge") << QPoint(130, 10) << false;
        QTest::newRow("past right") << QPoint(131, 10) << true;
        QTest::newRow("past bottom") << QPoint(10, 27) << true;
    }
    void edgeCountsAsOutside()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, outside);
        Bar b(5);
        b.leave();
        b.moveOver(0);
        QCOMPARE(b.bar.hotIndex(), 0);
        b.moveCursorTo(at);
        if (!outside)
            b.moveOver(0);
        QCOMPARE(b.bar.hotIndex() == -1, outside);
    }

    void buttonBeyondHundredHasNoHover()
    {
        Bar b(102);
        b.leave();
        b.moveOver(5);
        QCOMPARE(lookOf(b.bar.button(5)), Hover);
        b.moveOver(100);
        QCOMPARE(lookOf(b.bar.button(100)), Rest);
        QCOMPARE(lookOf(b.bar.button(5)), Rest);   // the previous one still goes back
    }

    // The hover look follows the cursor's enter and leave alone: with the
    // cursor resting over a button nothing wakes the program, and leaving
    // the bar takes the look away at once.
    void noWakeUpsWhileTheCursorRests()
    {
        Bar b;
        b.bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.bar));
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(b.bar.mapToGlobal(QPoint(10, 10))));
        QApplication::sendEvent(&b.bar, &enter);
        b.leave();
        b.moveOver(2);
        QCOMPARE(lookOf(b.bar.button(2)), Hover);
        TimerCounter timers;
        QTest::qWait(300);
        QCOMPARE(timers.count, 0);
        QCOMPARE(lookOf(b.bar.button(2)), Hover);
        b.moveCursorTo(QPoint(-20, 40));
        QCOMPARE(lookOf(b.bar.button(2)), Rest);
        QCOMPARE(b.bar.hotIndex(), -1);
    }

    // The buttons are reached with the keyboard: Tab (not a click), arrows
    // between them, Space or Enter presses; the tool tip names each one.
    void keyboardReachesAndPressesButtons()
    {
        Bar b(4);
        b.bar.SetToolTipText({QStringLiteral("Quick Search"), QStringLiteral("New Card"),
                              QStringLiteral("Queries"), QStringLiteral("List of Queries")});
        b.bar.show();
        b.bar.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.bar));
        QCOMPARE(b.bar.button(1)->focusPolicy(), Qt::TabFocus);
        QCOMPARE(b.bar.button(2)->accessibleName(), QStringLiteral("Queries"));

        b.bar.button(0)->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), b.bar.button(0));
        QCOMPARE(lookOf(b.bar.button(0)), Hover);
        QTest::keyClick(b.bar.button(0), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), b.bar.button(1));
        QCOMPARE(lookOf(b.bar.button(0)), Rest);
        QTest::keyClick(b.bar.button(1), Qt::Key_Left);
        QTest::keyClick(b.bar.button(0), Qt::Key_Left);   // wraps to the last
        QCOMPARE(QApplication::focusWidget(), b.bar.button(3));

        QSignalSpy clicks(&b.bar, &MyToolBarCtrl::ButtonClick);
        QTest::keyClick(b.bar.button(3), Qt::Key_Space);
        QTest::keyClick(b.bar.button(3), Qt::Key_Return);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).first().value<short>(), short(3));
    }

    // Tab walks a bar's buttons in order before it reaches the next bar,
    // also when the buttons are made after both bars.
    void tabWalksEachBarInOrder()
    {
        QWidget window;
        MyToolBarCtrl first(&window), second(&window);
        second.move(0, 30);
        for (MyToolBarCtrl *bar : {&first, &second}) {
            bar->mIcoWidth = 26;
            bar->setImagesNorm(pictures(3, QColor(200, 0, 0)));
            bar->setCount(3);
        }
        window.resize(200, 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first.button(0)->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked{QApplication::focusWidget()};
        for (int k = 0; k < 5; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        const QList<QWidget *> expected{first.button(0), first.button(1), first.button(2),
                                        second.button(0), second.button(1), second.button(2)};
        QCOMPARE(walked, expected);
    }

    // The focused button wears a frame of a dark and a light tone, seen on
    // any picture.
    void focusFrameShowsOnAnyPicture()
    {
        QWidget window;
        MyToolBarCtrl bar(&window);
        bar.mIcoWidth = 26;
        ImageList mid;
        for (int i = 0; i < 2; ++i) {
            QPixmap pm(26, 26);
            pm.fill(QColor(128, 128, 128));
            mid << pm;
        }
        bar.setImageList(mid);
        bar.setImagesNorm(mid);
        bar.setCount(2);
        window.resize(100, 40);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bar.button(0)->setFocus(Qt::TabFocusReason);
        const QImage shot = bar.button(0)->grab().toImage();
        int dark = 0, light = 0;
        for (int x = 0; x < shot.width(); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                const int l = shot.pixelColor(x, y).lightness();
                dark += l < 60;
                light += l > 200;
            }
        }
        QVERIFY2(dark > 10 && light > 10, qPrintable(QStringLiteral("dark %1, light %2").arg(dark).arg(light)));
    }

    // A row wider than the room its parent leaves shows the buttons that
    // fit whole and puts the rest behind the overflow button, whose menu
    // the keyboard reaches and whose items click those buttons; given the
    // room, the whole row shows again.
    void overflowKeepsEveryButtonInReach()
    {
        QWidget parent;
        parent.resize(5 + 5 * 26 - 10, 40);
        Bar b(5);
        b.bar.setParent(&parent);
        b.bar.move(5, 2);
        // The last button has no tip: its item is named by its accessible name.
        b.bar.SetToolTipText({QStringLiteral("Quick Search"), QStringLiteral("New Card"), QStringLiteral("Queries"),
                              QStringLiteral("List of Queries"), QString()});
        b.bar.button(4)->setAccessibleName(QStringLiteral("Exit"));
        parent.show();
        parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&parent));

        QToolButton *more = b.bar.overflowButton();
        QVERIFY(more->isVisible());
        const QList<int> behind = b.bar.overflowIndexes();
        QVERIFY(!behind.isEmpty());
        QCOMPARE(behind.last(), 4);
        const int shown = behind.first();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(b.bar.button(i)->isVisible(), i < shown);
            QCOMPARE(b.bar.button(i)->geometry(), QRect(i * 26, 0, 26, 26));   // in place, as laid out
        }
        QVERIFY(b.bar.x() + b.bar.width() <= parent.width());
        QCOMPARE(more->x(), shown * 26);
        QVERIFY(more->geometry().right() < b.bar.width());

        // Right from the last button shown, then Enter.
        b.bar.button(shown - 1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b.bar.button(shown - 1), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), more);
        QSignalSpy clicks(&b.bar, &MyToolBarCtrl::ButtonClick);
        QTimer::singleShot(0, [&] {
            QMenu *menu = b.bar.overflowMenu();
            QVERIFY(menu->isVisible());
            QStringList items;
            for (QAction *a : menu->actions())
                items << a->text();
            QCOMPARE(items.size(), behind.size());
            QCOMPARE(items.last(), QStringLiteral("Exit"));
            menu->actions().last()->trigger();
            menu->close();
        });
        QTest::keyClick(more, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).first().value<short>(), short(4));

        parent.resize(5 + 5 * 26, 40);
        QVERIFY(!more->isVisible());
        QVERIFY(b.bar.overflowIndexes().isEmpty());
        for (int i = 0; i < 5; ++i)
            QVERIFY(b.bar.button(i)->isVisible());
        QCOMPARE(b.bar.width(), 5 * 26);
    }
};

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
