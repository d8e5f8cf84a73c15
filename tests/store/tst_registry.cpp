// The field-control registry and the indexed control sets it files.
#include "platform/ControlArray.h"
#include "store/PtrArray.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

using tv::ControlArray;
using tv::ControlError;
using tv::ptrArray;

namespace {
// A small paged window: one designed text box, elements 1..n made at run time.
struct Host
{
    // The window parents the designed box and every loaded element. Being declared first, it
    // exists before the members below are initialized.
    QWidget window;
    QLineEdit *designed = new QLineEdit(&window);
    // The designed box is element 0 of the set.
    ControlArray<QLineEdit> TextIn{QStringLiteral("TextIn"), designed};

    Host()
    {
        window.resize(400, 300);
        designed->setGeometry(10, 20, 121, 19);
    }
    QLineEdit *load(int n)
    {
        QLineEdit *e = TextIn.Load(n);
        // A loaded element takes element 0's geometry, so each one is moved 20 px further down per
        // index.
        e->move(10, 20 + 20 * n);
        return e;
    }
};

// Walks the pages in colMain order and each page's controls in the order they were added. It
// returns the set indexes of those controls visible within the window.
QList<int> visibleIndexes(const ptrArray &reg, const QWidget &window)
{
    QList<int> result;
    for (const tv::PtrPage *page : reg.colMain()) {
        for (QWidget *w : page->controls()) {
            if (w->isVisibleTo(&window))
                result.append(tv::ControlArrayBase::indexOf(w));
        }
    }
    return result;
}
}  // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // ---- indexed control sets

    void createdElementCopiesElementZeroAndStartsHidden()
    {
        Host h;
        h.designed->setToolTip(QStringLiteral("Field"));
        h.designed->setReadOnly(true);
        QPalette pal = h.designed->palette();
        pal.setColor(QPalette::Base, Qt::yellow);
        h.designed->setPalette(pal);
        h.window.show();

        // Element 4 is loaded with no elements between 0 and 4. It copies element 0's parent,
        // name, geometry, tool tip, read-only flag and palette, but starts hidden while element 0
        // stays shown.
        QLineEdit *e = h.TextIn.Load(4);
        QCOMPARE(e->parentWidget(), &h.window);
        QCOMPARE(e->objectName(), QStringLiteral("TextIn"));
        QCOMPARE(e->geometry(), h.designed->geometry());
        QCOMPARE(e->toolTip(), QStringLiteral("Field"));
        QVERIFY(e->isReadOnly());
        QCOMPARE(e->palette().color(QPalette::Base), QColor(Qt::yellow));
        QVERIFY(!e->isVisible());
        QVERIFY(h.designed->isVisible());
        QCOMPARE(tv::ControlArrayBase::indexOf(e), 4);
        QCOMPARE(h.TextIn(4), e);
        QCOMPARE(h.TextIn.loadedIndexes(), (QList<int>{0, 4}));
    }

    void setupRunsForEveryElementWithItsIndex()
    {
        Host h;
        h.load(1);
        QList<int> seen;
        // Setting the setup runs it at once for elements already loaded (0 and 1), and then for
        // each later Load.
        h.TextIn.setSetup([&](QLineEdit *, int n) { seen.append(n); });
        h.load(2);
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
    }

    void elementZeroCannotBeUnloadedAndLoadedElementsCannotBeLoadedTwice()
    {
        Host h;
        QPointer<QLineEdit> one = h.load(1);
        try {
            // Element 0 cannot be unloaded. Loading an index that is already loaded fails with
            // AlreadyLoaded.
            h.TextIn.Unload(0);
            QFAIL("unloading the designed element must fail");
        } catch (const ControlError &e) {
            QCOMPARE(e.code(), ControlError::DesignElement);
        }
        try {
            h.TextIn.Load(1);
            QFAIL("loading an element twice must fail");
        } catch (const ControlError &e) {
            QCOMPARE(e.code(), ControlError::AlreadyLoaded);
        }
        h.TextIn.Unload(1);
        // Unloading deletes the widget. After that get(0) still works, but calling the set with
        // index 1 throws.
        QVERIFY(one.isNull());
        QVERIFY(h.TextIn.get(0));
        QVERIFY_THROWS_EXCEPTION(ControlError, h.TextIn(1));
    }

    // ---- registry

    void addOutsidePagesStoresNothing_data()
    {
        QTest::addColumn<int>("page");
        // Pages run from 1 to 10, and an Add outside them stores nothing.
        QTest::newRow("page 0") << 0;
        QTest::newRow("page 11") << 11;
        QTest::newRow("negative") << -3;
    }
    void addOutsidePagesStoresNothing()
    {
        QFETCH(int, page);
        Host h;
        ptrArray reg;
        reg.Add(1, h.load(1));
        reg.Add(page, h.load(2));
        QCOMPARE(reg.GetCount(), 1);
        QCOMPARE(reg.GetNum(1), std::optional<qint32>(1));
        // GetNum gives no value for a page outside the range and 0 for an empty page inside it.
        // counter() still counts both Add calls.
        QCOMPARE(reg.GetNum(page), std::optional<qint32>());
        QCOMPARE(reg.GetNum(3), std::optional<qint32>(0));
        QCOMPARE(reg.counter(), 2);
    }

    void duplicateIndexOnOnePageIsRefused()
    {
        Host h;
        ControlArray<QLineEdit> other{QStringLiteral("Other"), new QLineEdit(&h.window)};
        ptrArray reg;
        QLineEdit *first = h.load(3);
        reg.Add(2, first);
        QLineEdit *sameIndex = other.Load(3);
        try {
            // Within a page the key is the control's set index as text ("3"), so two sets cannot
            // both place index 3 on one page.
            reg.Add(2, sameIndex);
            QFAIL("a second control with Index 3 on page 2 must be refused");
        } catch (const ControlError &e) {
            QCOMPARE(e.code(), ControlError::DuplicateKey);
        }
        QCOMPARE(reg.GetNum(2), std::optional<qint32>(1));
        QCOMPARE(reg.colAr2().Item(QStringLiteral("3")), first);
        // Another page accepts the same index.
        reg.Add(5, sameIndex);   // another page takes it
        QCOMPARE(reg.GetCount(), 2);
    }

    void controlOutsideAnIndexedSetIsRefused()
    {
        QWidget window;
        QLineEdit loose(&window);
        ptrArray reg;
        // A widget that belongs to no indexed set is refused and nothing is stored.
        QVERIFY_THROWS_EXCEPTION(ControlError, reg.Add(1, &loose));
        QCOMPARE(reg.GetCount(), 0);
    }

    void showingAPage()
    {
        Host h;
        ptrArray reg;
        reg.Add(1, h.designed);
        reg.Add(1, h.load(1));
        reg.Add(2, h.load(2));
        reg.Add(2, h.load(3));
        reg.Add(10, h.load(4));
        h.window.show();
        reg.Show(1);
        reg.Show(10);

        reg.HideAll();
        reg.Show(2);
        // HideAll followed by Show(2) leaves only page 2 visible. Show outside 1 to 10 changes
        // nothing.
        QCOMPARE(visibleIndexes(reg, h.window), (QList<int>{2, 3}));
        reg.Show(0);
        reg.Show(11);
        QCOMPARE(visibleIndexes(reg, h.window), (QList<int>{2, 3}));
        // Show never hides other pages, so page 2 stays visible alongside page 10.
        reg.Show(10);   // other pages are left as they are
        QCOMPARE(visibleIndexes(reg, h.window), (QList<int>{2, 3, 4}));
    }

    void setNextMovesWithinThePage_data()
    {
        QTest::addColumn<QList<int>>("page");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        const QList<int> three{5, 2, 7};
        // Order is the order of Add (5, 2, 7) and wraps at the end. An index not on the page goes
        // to the first control.
        QTest::newRow("first to second") << three << 5 << 2;
        QTest::newRow("middle to last") << three << 2 << 7;
        QTest::newRow("last wraps to first") << three << 7 << 5;
        QTest::newRow("unknown index goes to first") << three << 99 << 5;
        QTest::newRow("single control keeps the focus") << QList<int>{4} << 4 << 4;
    }
    void setNextMovesWithinThePage()
    {
        QFETCH(QList<int>, page);
        QFETCH(int, from);
        QFETCH(int, expected);
        // Each row runs once with SetNext and once with SetPrev, and expects the same target from
        // both.
        for (const bool prev : {false, true}) {
            Host h;
            ptrArray reg;
            reg.Add(1, h.load(1));   // another page, never focused
            for (int n : page) {
                // An element already loaded is reused, because loading it again throws.
                QLineEdit *e = h.TextIn.get(n) ? h.TextIn(n) : h.load(n);
                reg.Add(3, e);
            }
            h.window.show();
            reg.HideAll();
            reg.Show(3);
            QApplication::setActiveWindow(&h.window);
            QVERIFY(QTest::qWaitForWindowActive(&h.window));
            // For the unknown index, focus starts on the last control of the page.
            h.TextIn(from == 99 ? page.last() : from)->setFocus();
            if (prev)
                reg.SetPrev(qint16(from), 3);
            else
                reg.SetNext(qint16(from), 3);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h.TextIn(expected)));
        }
    }

    void setFirstFocusesTheFirstControlOfThePage()
    {
        Host h;
        ptrArray reg;
        reg.Add(2, h.load(6));
        reg.Add(2, h.load(3));
        h.window.show();
        reg.Show(2);
        QApplication::setActiveWindow(&h.window);
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        h.designed->setFocus();
        // An empty page and page 0 leave the focus where it is. On page 2 the first control added
        // (6) takes it, not the lowest index.
        reg.SetFirst(4);    // empty page: nothing
        reg.SetFirst(0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h.designed));
        reg.SetFirst(2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h.TextIn(6)));
    }

    // ClearAll empties the registry and deletes the run-time elements of every set, whichever page
    // they were on. Element 0 of each set survives and stays visible.
    void clearAllDestroysOnlyRunTimeControls()
    {
        Host h;
        ControlArray<QLineEdit> types{QStringLiteral("TypeIn"), new QLineEdit(&h.window)};
        ptrArray reg;
        reg.Add(1, h.designed);
        QPointer<QLineEdit> one = h.load(1);
        reg.Add(1, one);
        QPointer<QLineEdit> two = h.load(2);
        reg.Add(2, two);
        QPointer<QLineEdit> typeZero = types(0);
        reg.Add(3, typeZero);   // a designed element on another page stays too
        QPointer<QLineEdit> typeOne = types.Load(1);
        reg.Add(3, typeOne);
        h.window.show();
        reg.Show(1);

        reg.ClearAll();
        QCOMPARE(reg.GetCount(), 0);
        QVERIFY(one.isNull());
        QVERIFY(two.isNull());
        QVERIFY(typeOne.isNull());
        QVERIFY(!typeZero.isNull());
        QCOMPARE(h.TextIn.get(0), h.designed);
        QVERIFY(h.designed->isVisible());
        QCOMPARE(h.TextIn.loadedIndexes(), QList<int>{0});
        // The registry can be filled again.
        reg.Add(1, h.load(1));
        QCOMPARE(reg.GetNum(1), std::optional<qint32>(1));
    }

    void removeUnloadsTheLastControlOfAPage()
    {
        Host h;
        ptrArray reg;
        // Removing from an empty page does nothing. Otherwise the control added last to that page
        // is unloaded and the earlier ones stay.
        reg.Remove(4);   // empty page: nothing to unload
        QCOMPARE(reg.GetCount(), 0);
        QPointer<QLineEdit> one = h.load(1);
        QPointer<QLineEdit> two = h.load(2);
        reg.Add(4, one);
        reg.Add(4, two);
        reg.Remove(4);
        QVERIFY(two.isNull());
        QVERIFY(!one.isNull());
        QCOMPARE(reg.GetNum(4), std::optional<qint32>(1));
        QCOMPARE(reg.colAr(4).Item(0), one.data());
    }

    void controlsDestroyedElsewhereAreSkipped()
    {
        Host h;
        ptrArray reg;
        QPointer<QLineEdit> one = h.load(1);
        reg.Add(1, one);
        reg.Add(1, h.load(2));
        // Element 1 is deleted through its set while still registered. HideAll, Show, SetNext and
        // ClearAll must pass over it, and ClearAll still empties the registry.
        h.TextIn.Unload(1);
        reg.HideAll();
        reg.Show(1);
        reg.SetNext(2, 1);
        reg.ClearAll();
        QCOMPARE(reg.GetCount(), 0);
    }
};

QTEST_MAIN(TestRegistry)
#include "tst_registry.moc"
