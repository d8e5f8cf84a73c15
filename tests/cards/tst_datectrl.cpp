// The date field control: reminder indicator layout, events and state.
#include "cards/DateCtrl.h"
#include "platform/ControlArray.h"
#include "platform/OleColor.h"
#include "platform/Placement.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

using tv::DateCtrl;
using tv::pxToTwips;
using tv::twipsToPx;

namespace {
// Snapshot of the date box's left edge and width, both in twips, plus whether the indicator
// picture shows. The layout tests compare these against twip numbers rather than pixels.
struct Geometry
{
    int dateLeft, dateWidth;
    bool picture;
};
// Converts the box's pixel x and width back to twips. isVisibleTo(&c) judges visibility relative
// to the control itself, so the flag is right even when the control is never shown on screen.
Geometry geometryOf(const DateCtrl &c)
{
    return {pxToTwips(c.DateVal()->x()), pxToTwips(c.DateVal()->width()), c.Picture1()->isVisibleTo(&c)};
}
}  // namespace

class TestDateCtrl : public QObject
{
    Q_OBJECT

private slots:
    // A control fresh from construction is expected to have its reminder off and empty agent text
    // and collection. It should be 1920 twips wide with a 285-twip box, white back colour, red
    // text and a hidden 32x16 indicator pixmap.
    void startsWithoutReminder()
    {
        DateCtrl c;
        QVERIFY(!c.IsActive());
        QVERIFY(c.strAgents.isEmpty());
        QVERIFY(c.colAgents.isEmpty());
        QCOMPARE(pxToTwips(c.width()), 1920);
        QCOMPARE(pxToTwips(c.DateVal()->height()), 285);
        QCOMPARE(c.BackColor(), tv::ColorWhite);
        QCOMPARE(c.DateVal()->palette().color(QPalette::Text), QColor(Qt::red));
        QVERIFY(!c.Picture1()->isVisibleTo(&c));
        QCOMPARE(c.Picture1()->pixmap().size(), QSize(32, 16));
    }

    // The reminder state is set through a QVariant. Only true and -1 count as on. The number 1 and
    // a null variant both count as off, so the rule is not simply "nonzero".
    void isActiveMovesTheDateBox_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("active");
        QTest::newRow("True") << QVariant(true) << true;
        QTest::newRow("-1 is True") << QVariant(-1) << true;
        QTest::newRow("False") << QVariant(false) << false;
        QTest::newRow("the number 1") << QVariant(1) << false;
        QTest::newRow("Null") << QVariant() << false;
    }
    void isActiveMovesTheDateBox()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, active);
        DateCtrl c;
        // The width is fixed at 1920 twips so the expected numbers work out in twips: active, the
        // box starts at 510 and is 1920 - 510 = 1410 wide.
        c.resize(twipsToPx(1920), c.height());
        // The reminder is switched on first, so rows that expect false prove the value switches it
        // off rather than leaving the starting state untouched.
        c.setIsActive(true);
        c.setIsActive(value);
        QCOMPARE(c.IsActive(), active);
        const Geometry g = geometryOf(c);
        // Active: the indicator sits at x 0 and the box starts 510 twips in, losing the same 510
        // from its width.
        if (active) {
            QCOMPARE(g.dateLeft, 510);
            QCOMPARE(g.dateWidth, 1410);
            QVERIFY(g.picture);
            QCOMPARE(c.Picture1()->x(), 0);
        } else {
            QCOMPARE(g.dateLeft, 0);
            QCOMPARE(g.dateWidth, 1920);
            QVERIFY(!g.picture);
        }
    }

    void resizingKeepsTheIndicatorGap()
    {
        DateCtrl c;
        // Shown so resize events reach the control and its layout runs again.
        c.show();
        c.setIsActive(true);
        // At 1815 twips wide and active, the box is 1815 - 510 = 1305 twips wide, and its height
        // stays 285.
        c.resize(twipsToPx(1815), c.height());
        QCOMPARE(geometryOf(c).dateLeft, 510);
        QCOMPARE(geometryOf(c).dateWidth, 1815 - 510);
        QCOMPARE(pxToTwips(c.DateVal()->height()), 285);
        // Switching the reminder off hands the whole width back to the box.
        c.setIsActive(false);
        QCOMPARE(geometryOf(c).dateWidth, 1815);
    }

    // Change fires only when the text really differs. Setting the same date again leaves the count
    // at 1. A null variant clears the text to empty and counts as a second change.
    void textChangesRaiseChange()
    {
        DateCtrl c;
        QSignalSpy change(&c, &DateCtrl::Change);
        c.setText(QStringLiteral("1/2/2024"));
        QCOMPARE(change.count(), 1);
        c.setText(QStringLiteral("1/2/2024"));
        QCOMPARE(change.count(), 1);
        c.setText(QVariant());
        QCOMPARE(c.Text(), QString());
        QCOMPARE(change.count(), 2);
    }

    // setText takes a QDate or a QDateTime. The shown text carries a four-digit year, and a
    // QDateTime's time of day is dropped, so only the date reads back.
    void datesShowFourDigitYears()
    {
        DateCtrl c;
        const QDate d(2031, 12, 4);
        c.setText(d);
        QVERIFY(c.Text().contains(QStringLiteral("2031")));
        QCOMPARE(tv::parseShortDate(c.Text()), d);
        c.setText(QDateTime(QDate(1999, 1, 2), QTime(13, 5)));
        QCOMPARE(tv::parseShortDate(c.Text()), QDate(1999, 1, 2));
    }

    // A date typed in the short form with a two-digit year: 00-29 are years
    // of the 2000s, 30-99 of the 1900s; shown again, the year has four digits.
    void twoDigitYears_data()
    {
        QTest::addColumn<QDate>("typed");   // the date whose two-digit form is typed
        // The date the parser must produce from the two-digit text.
        QTest::addColumn<QDate>("read");
        // The 1924 date typed as "24" reads as 2024, because 00-29 fall in the 2000s.
        QTest::newRow("24") << QDate(1924, 3, 9) << QDate(2024, 3, 9);
        QTest::newRow("00, a leap day") << QDate(2000, 2, 29) << QDate(2000, 2, 29);
        QTest::newRow("29") << QDate(1929, 12, 31) << QDate(2029, 12, 31);
        // 30 is the first two-digit year read as 19xx, so the 2030 date comes back as 1930.
        QTest::newRow("30") << QDate(2030, 1, 1) << QDate(1930, 1, 1);
        QTest::newRow("99") << QDate(1999, 7, 4) << QDate(1999, 7, 4);
    }
    void twoDigitYears()
    {
        QFETCH(QDate, typed);
        QFETCH(QDate, read);
        // The two-digit form is built by replacing yyyy with yy in the locale's short format.
        QString twoDigits = tv::shortDateFormat();
        twoDigits.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        const QString text = QLocale::system().toString(typed, twoDigits);
        // Guards the test itself: if the format held no yyyy, the text would keep four digits and
        // the row would prove nothing.
        QVERIFY2(!text.contains(QString::number(typed.year())), qPrintable(text));
        QCOMPARE(tv::parseShortDate(text), read);
        // Blanks before and after the text are ignored by the parser.
        QCOMPARE(tv::parseShortDate(QStringLiteral("  ") + text + QStringLiteral(" ")), read);
        QVERIFY(tv::formatShortDate(read).contains(QString::number(read.year())));
        // Four digits keep their century.
        QCOMPARE(tv::parseShortDate(tv::formatShortDate(typed)), typed);
    }

    // Dates typed in the desktop's own short forms: day, month and year as
    // numbers in the locale's order, four- or two-digit year, as well as
    // the shown form.
    void localeDateForms_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("read");   // invalid: refused
        // One date shared by the rows, so each row differs only in locale and text.
        const QDate feb28(2027, 2, 28);
        QTest::newRow("C, shown form") << "C" << "28 Feb 2027" << feb28;
        // The C locale reads a month name with a two-digit year as well as with four digits.
        QTest::newRow("C, two-digit year") << "C" << "28 Feb 27" << feb28;
        QTest::newRow("C, numbers") << "C" << "28/02/2027" << feb28;
        QTest::newRow("en_GB, four digits") << "en_GB" << "28/02/2027" << feb28;
        QTest::newRow("en_GB, short") << "en_GB" << "28/2/27" << feb28;
        QTest::newRow("en_GB, dashes") << "en_GB" << "28-2-2027" << feb28;
        // Blanks work as separators, and a two-digit 30 lands in 1930.
        QTest::newRow("en_GB, blanks") << "en_GB" << " 1 3 30 " << QDate(1930, 3, 1);
        // Year-month-day with dashes is accepted whatever order the locale uses.
        QTest::newRow("en_GB, ISO") << "en_GB" << "2027-02-28" << feb28;
        // An impossible day is refused rather than rolled into March.
        QTest::newRow("en_GB, no 31 February") << "en_GB" << "31/2/2027" << QDate();
        // A three-digit year is neither a short nor a full year and is refused.
        QTest::newRow("en_GB, three-digit year") << "en_GB" << "28/2/027" << QDate();
        // The order follows the locale: en_GB reads day first, so 28 as a month is refused.
        QTest::newRow("en_GB, month first") << "en_GB" << "2/28/27" << QDate();
        QTest::newRow("de_DE") << "de_DE" << "28.2.27" << feb28;
        QTest::newRow("de_DE, four digits") << "de_DE" << "28.02.2027" << feb28;
        QTest::newRow("en_US") << "en_US" << "2/28/27" << feb28;
        QTest::newRow("en_US, four digits") << "en_US" << "02/28/2027" << feb28;
        QTest::newRow("en_US, day first") << "en_US" << "28/2/27" << QDate();
        // ja_JP puts the year first, so 27/2/28 is 28 February 2027.
        QTest::newRow("ja_JP, year first") << "ja_JP" << "27/2/28" << feb28;
        QTest::newRow("letters") << "en_GB" << "next week" << QDate();
    }
    void localeDateForms()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, read);
        // The locale is passed explicitly, so the result does not depend on the desktop the test
        // runs on.
        QCOMPARE(tv::parseShortDate(text, QLocale(locale)), read);
        // The shown form of every locale reads back.
        QCOMPARE(tv::parseShortDate(QLocale(locale).toString(QDate(2027, 2, 28), tv::shortDateFormat(QLocale(locale))),
                                    QLocale(locale)),
                 QDate(2027, 2, 28));
    }

    void keyPressLetsTheHostChangeTheKey_data()
    {
        QTest::addColumn<int>("replacement");   // -1: leave the key alone
        QTest::addColumn<QString>("expected");
        // With no replacement, the 'a' typed at the end of "12" goes in as it is.
        QTest::newRow("unchanged") << -1 << QStringLiteral("12a");
        // Setting the key to 0 in the handler cancels it, so nothing is typed.
        QTest::newRow("cancelled") << 0 << QStringLiteral("12");
        // The handler's replacement character is typed instead of the pressed key.
        QTest::newRow("replaced") << int('/') << QStringLiteral("12/");
    }
    void keyPressLetsTheHostChangeTheKey()
    {
        QFETCH(int, replacement);
        QFETCH(QString, expected);
        DateCtrl c;
        c.setText(QStringLiteral("12"));
        QList<int> seen;
        // The key arrives by reference, so a value written back by the handler decides what the
        // box receives. The handler records the key before changing it, so seen keeps the original
        // 'a'.
        connect(&c, &DateCtrl::KeyPress, &c, [&](qint16 &key) {
            seen.append(key);
            if (key == 'a' && replacement >= 0)
                key = qint16(replacement);
        });
        // Cursor at the end so the typed character appends.
        c.DateVal()->setCursorPosition(2);
        QTest::keyClick(c.DateVal(), Qt::Key_A, Qt::NoModifier);
        QCOMPARE(c.Text(), expected);
        // Return also passes through KeyPress, as code 13.
        QTest::keyClick(c.DateVal(), Qt::Key_Return);
        QCOMPARE(seen, (QList<int>{'a', 13}));
    }

    void clicksAndDoubleClicks()
    {
        // Hosted in a parent that is shown, so the box and the indicator are laid out and take
        // mouse events.
        QWidget host;
        DateCtrl c(&host);
        // Switched on so the indicator is visible and can be clicked.
        c.setIsActive(true);
        host.show();
        QSignalSpy click(&c, &DateCtrl::Click);
        QSignalSpy dbl(&c, &DateCtrl::DblClick);
        // The centre of the box in the box's own coordinates, as the QTest mouse calls expect.
        const QPoint inBox = c.DateVal()->rect().center();

        QTest::mousePress(c.DateVal(), Qt::LeftButton, {}, inBox);
        QCOMPARE(click.count(), 0);   // Click comes with the release
        QTest::mouseRelease(c.DateVal(), Qt::LeftButton, {}, inBox);
        QCOMPARE(click.count(), 1);

        // A right-button click raises no Click.
        QTest::mouseClick(c.DateVal(), Qt::RightButton, {}, inBox);
        QCOMPARE(click.count(), 1);

        // Clicks and double clicks on the indicator picture must raise neither Click nor DblClick.
        QTest::mouseClick(c.Picture1(), Qt::LeftButton, {}, c.Picture1()->rect().center());
        QTest::mouseDClick(c.Picture1(), Qt::LeftButton, {}, c.Picture1()->rect().center());
        QCOMPARE(click.count(), 1);   // the indicator raises nothing
        QCOMPARE(dbl.count(), 0);

        // Cleared so only the events of the double click are counted. Up to one Click is allowed
        // alongside the DblClick.
        click.clear();
        QTest::mouseDClick(c.DateVal(), Qt::LeftButton, {}, inBox);
        QCOMPARE(dbl.count(), 1);
        QVERIFY(click.count() <= 1);
    }

    void backColor_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint32>("expected");
        // A plain number is taken as the colour value. Numeric text is read too: 16711680 is
        // 0xFF0000. Non-numeric text and Null fall back to white.
        QTest::newRow("red") << QVariant(255) << qint32(255);
        QTest::newRow("blue as text") << QVariant(QStringLiteral("16711680")) << qint32(0xFF0000);
        QTest::newRow("not a number") << QVariant(QStringLiteral("teal")) << tv::ColorWhite;
        QTest::newRow("Null") << QVariant() << tv::ColorWhite;
    }
    void backColor()
    {
        QFETCH(QVariant, value);
        QFETCH(qint32, expected);
        DateCtrl c;
        c.setBackColor(value);
        QCOMPARE(c.BackColor(), expected);
        // The stored colour and the box's Base palette colour must agree through tv::oleColor.
        QCOMPARE(c.DateVal()->palette().color(QPalette::Base), tv::oleColor(expected));
    }

    void hostColoursAndLock()
    {
        DateCtrl c;
        // SetBackGround switches to the system button-face colour, which must match the
        // application palette's Button colour. SetForeColor then turns the text black.
        c.SetBackGround();
        QCOMPARE(c.BackColor(), tv::SysColorButtonFace);
        QCOMPARE(c.DateVal()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
        c.SetForeColor();
        QCOMPARE(c.DateVal()->palette().color(QPalette::Text), QColor(Qt::black));
        // Locking the control makes its inner box read-only.
        c.setLocked(true);
        QVERIFY(c.Locked());
        QVERIFY(c.DateVal()->isReadOnly());
    }

    void strAgentsIsKeptAsAssigned()
    {
        DateCtrl c;
        // strAgents is a plain field: neither switching the reminder off nor setting text rewrites
        // it, so its blanks and empty items stay as assigned.
        c.strAgents = QStringLiteral(" Ann,,Bob ,");
        c.setIsActive(false);
        c.setText(QStringLiteral("x"));
        QCOMPARE(c.strAgents, QStringLiteral(" Ann,,Bob ,"));
    }

    void loadedElementsStartFromTheDefaults()
    {
        QWidget host;
        auto *designed = new DateCtrl(&host);
        // The array takes the designed control as its template under the name NameDate.
        tv::ControlArray<DateCtrl> NameDate(QStringLiteral("NameDate"), designed);
        // Everything changed after the array is built (geometry, reminder, agents, text) tests
        // what a loaded element copies.
        designed->setGeometry(30, 40, twipsToPx(1815), designed->height());
        designed->setIsActive(true);
        designed->strAgents = QStringLiteral("Ann");
        designed->setText(QStringLiteral("3/4/2020"));
        host.show();
        // Index 2 is loaded from the template. It is expected hidden until shown and to share the
        // designed geometry. Its reminder, agents and text start at their defaults, so its box
        // keeps the whole 1815-twip width.
        DateCtrl *loaded = NameDate.Load(2);
        QVERIFY(!loaded->isVisible());
        loaded->show();
        QCOMPARE(loaded->geometry(), designed->geometry());
        QVERIFY(!loaded->IsActive());
        QVERIFY(loaded->strAgents.isEmpty());
        QVERIFY(loaded->Text().isEmpty());
        QCOMPARE(geometryOf(*loaded).dateWidth, 1815);
    }

    // A window's Tab order puts the control where the window says, even when
    // it was made after the controls that follow it; Tab lands in its box.
    void takesItsPlaceInTheTabOrder()
    {
        QWidget host;
        auto *before = new QLineEdit(&host);
        auto *after = new QLineEdit(&host);
        // Made last, so creation order alone would put it after the second edit; chainTabOrder
        // must put it between them.
        auto *date = new DateCtrl(&host);   // made last
        // Distinct positions so no control overlaps another.
        after->move(0, 40);
        date->move(0, 80);
        tv::chainTabOrder({before, date, after});
        host.show();
        host.activateWindow();
        // Keyboard focus and Tab handling need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        // Tab must land on the inner box returned by DateVal, not on the wrapping control.
        QCOMPARE(QApplication::focusWidget(), date->DateVal());
        QTest::keyClick(date->DateVal(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
    }

    // F4 and Alt+Down in the box ask the host to open Date Setting; the key
    // types nothing.
    void openListKeyAsksForDateSetting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("requests");
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << 1;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << 1;
        // Alt+Up asks for Date Setting just as Alt+Down does.
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 1;
        // Without Alt, Down is an ordinary key and asks for nothing; F4 with Ctrl asks for nothing
        // either.
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 0;
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier) << 0;
    }
    void openListKeyAsksForDateSetting()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, requests);
        DateCtrl d;
        // A known text, so the final check can show that the key typed nothing.
        d.setText(QStringLiteral("x"));
        QSignalSpy open(&d, &DateCtrl::OpenRequested);
        QTest::keyClick(d.DateVal(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(open.count(), requests);
        QCOMPARE(d.Text(), QStringLiteral("x"));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TestDateCtrl)
#include "tst_datectrl.moc"
