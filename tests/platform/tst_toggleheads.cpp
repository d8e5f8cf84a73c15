/*
 * Tests a ToggleHeads row of tool buttons: named like a control array, reached with Tab and
 * pressed with Space, clicked like option buttons that may all be released, and laid over a grid's
 * columns. Each slot builds its own heads, so no state passes between slots; initTestCase runs
 * first. The Click signal is watched with QSignalSpy, and each emission carries the button's index
 * and its new pressed state.
 */
#include "TestSupport.h"
#include "platform/RecordsetModel.h"
#include "platform/ToggleHeads.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using tv::ToggleHeads;

class TestToggleHeads : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first slot, so every slot sees the settings tvtest::isolateSettings
    // leaves.
    void initTestCase() { tvtest::isolateSettings(); }

    void namedLikeAControlArray()
    {
        // Three heads under the name "cmdAgent": each button is a child named "cmdAgent(i)", and
        // findChild must return the same object as button(i).
        ToggleHeads heads(QStringLiteral("cmdAgent"), 3);
        QCOMPARE(heads.count(), 3);
        QCOMPARE(heads.objectName(), QStringLiteral("cmdAgent"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(heads.findChild<QToolButton *>(QStringLiteral("cmdAgent(%1)").arg(i)), heads.button(i));
        // An index one past the last button gives nullptr.
        QCOMPARE(heads.button(3), nullptr);
    }

    // The heads are reached with Tab (never taken by a click) and Space
    // presses the focused one, as a click does.
    void reachedAndPressedByKeyboard()
    {
        QWidget w;
        auto *before = new QLineEdit(&w);
        auto *heads = new ToggleHeads(QStringLiteral("cmdCard"), 2, &w);
        auto *v = new QVBoxLayout(&w);
        v->addWidget(before);
        v->addWidget(heads);
        // Head 0 starts pressed, so the Space on head 1 below also shows the press moving from one
        // head to another.
        heads->setPressed(0, true);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Watches Click from here on; setPressed above reports nothing, so only the Space press
        // can count.
        QSignalSpy clicks(heads, &ToggleHeads::Click);
        // With Qt::TabFocus a button takes the focus by keyboard only, never by a click.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(heads->button(i)->focusPolicy(), Qt::TabFocus);
        before->setFocus(Qt::TabFocusReason);
        // The line edit was made before the heads, so Tab goes from it to head 0, then from head 0
        // to head 1.
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), heads->button(0));
        QTest::keyClick(heads->button(0), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), heads->button(1));
        QTest::keyClick(heads->button(1), Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);
        // Space on head 1 pressed it, so the one Click carries index 1 and state true.
        QCOMPARE(clicks.first(), (QVariantList{1, true}));
        QCOMPARE(heads->pressedIndex(), 1);
    }

    // Each click reports the button and its new state; pressing one
    // releases the others; clicking the pressed one releases it.
    void clicksBehaveLikeOptionButtons_data()
    {
        QTest::addColumn<int>("startPressed");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("reportedState");
        QTest::addColumn<int>("pressedAfter");
        // startPressed -1 means no head is pressed before the click.
        QTest::newRow("press another") << 0 << 2 << true << 2;
        QTest::newRow("press when none is") << -1 << 1 << true << 1;
        // Clicking the pressed head reports false and leaves none pressed, so pressedIndex gives
        // -1.
        QTest::newRow("click the pressed one") << 1 << 1 << false << -1;
    }
    void clicksBehaveLikeOptionButtons()
    {
        QFETCH(int, startPressed);
        QFETCH(int, clicked);
        QFETCH(bool, reportedState);
        QFETCH(int, pressedAfter);
        ToggleHeads heads(QStringLiteral("cmdCard"), 3);
        QSignalSpy spy(&heads, &ToggleHeads::Click);
        if (startPressed >= 0)
            heads.setPressed(startPressed, true);
        QCOMPARE(spy.count(), 0);   // setting a state reports nothing
        QTest::mouseClick(heads.button(clicked), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // The first argument of the Click is the index clicked, the second its new state.
        QCOMPARE(spy.at(0).at(0).toInt(), clicked);
        QCOMPARE(spy.at(0).at(1).toBool(), reportedState);
        QCOMPARE(heads.pressedIndex(), pressedAfter);
        // Exactly the head pressedAfter is pressed, and none at all when it is -1.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(heads.isPressed(i), i == pressedAfter);
    }

    // Heads that follow a grid stand over its columns, each as wide as its
    // column, also after the widths change.
    void followTheGridsColumns()
    {
        QWidget host;
        auto *v = new QVBoxLayout(&host);
        v->setSpacing(0);
        auto *heads = new ToggleHeads(QStringLiteral("cmdCard"), 2, &host);
        auto *grid = new tv::FlexGrid(&host);
        v->addWidget(heads);
        v->addWidget(grid);
        grid->setFormatString(QStringLiteral("No.|Name"));
        // Column widths are given in twips; the heads are compared in pixels, which is why
        // tv::twipsToPx converts 1500 below.
        grid->setColWidth(0, 700);
        grid->setColWidth(1, 3855);
        heads->followColumns(grid);
        host.resize(600, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A column's left edge in host coordinates: the grid's frame width plus the column's
        // position in the viewport, mapped from grid to host.
        auto columnLeft = [&](int c) {
            return grid->mapTo(&host, QPoint(grid->frameWidth() + grid->columnViewportPosition(c), 0)).x();
        };
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(heads->button(c)->width(), grid->columnWidth(c));
            QCOMPARE(heads->button(c)->mapTo(&host, QPoint(0, 0)).x(), columnLeft(c));
        }
        // Widening column 0 after followColumns must resize head 0 and move head 1 along with
        // column 1, with no second call.
        grid->setColWidth(0, 1500);
        QCOMPARE(heads->button(0)->width(), tv::twipsToPx(1500));
        QCOMPARE(heads->button(1)->mapTo(&host, QPoint(0, 0)).x(), columnLeft(1));
    }
};

QTEST_MAIN(TestToggleHeads)
#include "tst_toggleheads.moc"
