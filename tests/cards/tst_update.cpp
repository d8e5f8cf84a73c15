// The date spinner: day, month and year steps by the calendar's rules, the
// click on the date, the Value property and the focus that the buttons
// pass on.
#include "TestSupport.h"
#include "cards/UpDate.h"
#include "platform/Placement.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QDialog>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace tv;

// Tests the date spinner UpDate through its buttons, its keys and its Value property.
class TestUpDate : public QObject
{
    Q_OBJECT

    static QToolButton *button(UpDate &spin, const QString &name)
    {
        return spin.findChild<QToolButton *>(name);
    }
    // Forwards to button.
    static QToolButton *UpDate_button(UpDate &spin, const QString &name) { return button(spin, name); }

private slots:
    void initTestCase()
    {
        tvtest::isolateSettings();
        // The program's look is applied once, before any widget below is built.
        setProgramLook(*qApp);
    }

    void startsOnToday()
    {
        UpDate spin;
        QCOMPARE(spin.Value(), QDate::currentDate());
        // 2505 by 1425 twips; the day column stands left of the month unless IsAmer is set.
        QCOMPARE(spin.size(), QSize(twipsToPx(2505), twipsToPx(1425)));
        QVERIFY(!spin.IsAmer());
        QCOMPARE(spin.DayM->text(), formatShortDate(QDate::currentDate()));
    }

    // The date shows whole on its button, for the widest dates too.
    void dateShowsWhole_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("today") << QDate::currentDate();
        QTest::newRow("wide") << QDate(2028, 12, 28);
        // The last date of the calendar, also used as the upper end in steps.
        QTest::newRow("last") << QDate(9999, 12, 31);
    }
    void dateShowsWhole()
    {
        QFETCH(QDate, date);
        UpDate spin;
        // The spinner is shown and events processed so DayM has its laid-out width before it is
        // compared with the width its text needs.
        spin.show();
        spin.setValue(date);
        QCoreApplication::processEvents();
        QVERIFY2(spin.DayM->sizeHint().width() <= spin.DayM->width(),
                 qPrintable(QStringLiteral("%1 needs %2, has %3")
                                .arg(spin.DayM->text())
                                .arg(spin.DayM->sizeHint().width())
                                .arg(spin.DayM->width())));
    }

    // Month and year steps clamp the day to the target month's length (2001-03-31 month down gives
    // 2001-02-28), and a step past either end of the calendar leaves the date unchanged.
    void steps_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QDate>("to");
        QTest::newRow("day up over the year") << QDate(1999, 12, 31) << "cmdDayUp" << QDate(2000, 1, 1);
        QTest::newRow("day down into leap day") << QDate(2000, 3, 1) << "cmdDayDown" << QDate(2000, 2, 29);
        QTest::newRow("month up to leap February") << QDate(2000, 1, 31) << "cmdMonthUp" << QDate(2000, 2, 29);
        QTest::newRow("month up to short February") << QDate(2001, 1, 31) << "cmdMonthUp" << QDate(2001, 2, 28);
        QTest::newRow("month up from February end") << QDate(2000, 2, 29) << "cmdMonthUp" << QDate(2000, 3, 29);
        QTest::newRow("month down to February") << QDate(2001, 3, 31) << "cmdMonthDown" << QDate(2001, 2, 28);
        QTest::newRow("month down over the year") << QDate(2000, 1, 15) << "cmdMonthDown" << QDate(1999, 12, 15);
        QTest::newRow("year up from leap day") << QDate(2000, 2, 29) << "cmdYearUp" << QDate(2001, 2, 28);
        QTest::newRow("year down keeps the 28th") << QDate(2001, 2, 28) << "cmdYearDown" << QDate(2000, 2, 28);
        QTest::newRow("last day of the calendar") << QDate(9999, 12, 31) << "cmdDayUp" << QDate(9999, 12, 31);
        QTest::newRow("first day of the calendar") << QDate(100, 1, 1) << "cmdYearDown" << QDate(100, 1, 1);
    }

    void steps()
    {
        QFETCH(QDate, from);
        QFETCH(QString, buttonName);
        QFETCH(QDate, to);
        UpDate spin;
        QVERIFY(spin.setValue(from));
        // The spy starts after setValue, so only the click is counted.
        QSignalSpy changed(&spin, &UpDate::Change);
        QToolButton *b = button(spin, buttonName);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(spin.Value(), to);
        QCOMPARE(spin.DayM->text(), formatShortDate(to));
        QCOMPARE(spin.DayWeek->text(), UpDate::weekdayName(to));
        // Every row expects exactly one Change, including the two at the calendar's ends where the
        // date does not move.
        QCOMPARE(changed.count(), 1);
    }

    // The clamped day is not remembered: Jan 31 goes to Feb 28 and then to Mar 28, not Mar 31.
    void twoMonthsFromJanuaryEnd()
    {
        UpDate spin;
        spin.setValue(QDate(2001, 1, 31));
        QTest::mouseClick(spin.cmdMonthUp, Qt::LeftButton);
        QTest::mouseClick(spin.cmdMonthUp, Qt::LeftButton);
        QCOMPARE(spin.Value(), QDate(2001, 3, 28));
    }

    void weekday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        // 2000-01-01 is a Saturday; the same date is used in the German run below.
        QTest::newRow("Saturday") << QDate(2000, 1, 1) << "Sat";
        QTest::newRow("Sunday") << QDate(2024, 3, 10) << "Sun";
        QTest::newRow("Monday") << QDate(2024, 3, 11) << "Mon";
    }

    void weekday()
    {
        QFETCH(QDate, date);
        QFETCH(QString, name);
        UpDate spin;
        spin.setValue(date);
        QCOMPARE(spin.DayWeek->text(), name);
    }

    void clickOnTheDateSetsToday()
    {
        UpDate spin;
        spin.setValue(QDate(1990, 5, 5));
        QSignalSpy changed(&spin, &UpDate::Change);
        // A click on the date text sets today and emits Change once.
        QTest::mouseClick(spin.DayM, Qt::LeftButton);
        QCOMPARE(spin.Value(), QDate::currentDate());
        QCOMPARE(changed.count(), 1);
    }

    // A QDate is taken, a QDateTime gives its date with the time dropped, and text in the short
    // date form is parsed; other text, empty text and a number are refused and leave 2010-06-15 in
    // place.
    void setValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QDate>("expected");
        const QDate start(2010, 6, 15);
        QTest::newRow("date") << QVariant(QDate(2020, 2, 29)) << true << QDate(2020, 2, 29);
        QTest::newRow("time of day dropped") << QVariant(QDateTime(QDate(2021, 7, 4), QTime(13, 45, 10)))
                                             << true << QDate(2021, 7, 4);
        QTest::newRow("short date text") << QVariant(formatShortDate(QDate(1999, 12, 31))) << true
                                         << QDate(1999, 12, 31);
        QTest::newRow("not a date") << QVariant(QStringLiteral("tomorrow-ish")) << false << start;
        QTest::newRow("empty text") << QVariant(QString()) << false << start;
        QTest::newRow("number") << QVariant(42) << false << start;
    }

    void setValue()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, taken);
        QFETCH(QDate, expected);
        UpDate spin;
        spin.setValue(QDate(2010, 6, 15));
        QSignalSpy changed(&spin, &UpDate::Change);
        QCOMPARE(spin.setValue(value), taken);
        QCOMPARE(spin.Value(), expected);
        QCOMPARE(spin.DayM->text(), formatShortDate(expected));
        // setValue emits no Change, whether the value is taken or refused.
        QCOMPARE(changed.count(), 0);
    }

    void isAmerSwapsDayAndMonth()
    {
        UpDate spin;
        // The day column starts at x 840 twips and the month at 1310; setIsAmer(true) swaps the
        // two columns and false swaps them back.
        QCOMPARE(spin.cmdDayUp->x(), twipsToPx(840));
        QCOMPARE(spin.cmdMonthDown->x(), twipsToPx(1310));
        spin.setIsAmer(true);
        QVERIFY(spin.IsAmer());
        QCOMPARE(spin.cmdDayUp->x(), twipsToPx(1310));
        QCOMPARE(spin.cmdDayDown->x(), twipsToPx(1310));
        QCOMPARE(spin.cmdMonthUp->x(), twipsToPx(840));
        QCOMPARE(spin.cmdMonthDown->x(), twipsToPx(840));
        spin.setIsAmer(false);
        QCOMPARE(spin.cmdDayUp->x(), twipsToPx(840));
        QCOMPARE(spin.cmdMonthUp->x(), twipsToPx(1310));
    }

    // Every button takes the focus; Up and Down step the column the focus
    // stands in (the day on the date), Page Up and Page Down a month,
    // Ctrl+Page Up and Ctrl+Page Down a year; Enter is the window's.
    void keysStepTheDateWhereTheFocusIs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QDate>("expected");
        // The 31st of January in a leap year, so month steps clamp to Feb 29 and year steps keep
        // the 31st.
        const QDate start(2024, 1, 31);
        QTest::newRow("date Up") << "DayM" << int(Qt::Key_Up) << 0 << start.addDays(1);
        QTest::newRow("date Down") << "DayM" << int(Qt::Key_Down) << 0 << start.addDays(-1);
        // The key sets the direction, not the button: Down on the day's up arrow steps the day
        // down.
        QTest::newRow("day arrow Down") << "cmdDayUp" << int(Qt::Key_Down) << 0 << start.addDays(-1);
        QTest::newRow("month arrow Up") << "cmdMonthDown" << int(Qt::Key_Up) << 0 << QDate(2024, 2, 29);
        QTest::newRow("year arrow Down") << "cmdYearUp" << int(Qt::Key_Down) << 0 << QDate(2023, 1, 31);
        QTest::newRow("Page Up") << "DayM" << int(Qt::Key_PageUp) << 0 << QDate(2024, 2, 29);
        QTest::newRow("Page Down") << "cmdYearDown" << int(Qt::Key_PageDown) << 0 << QDate(2023, 12, 31);
        QTest::newRow("Ctrl+Page Up") << "cmdDayDown" << int(Qt::Key_PageUp) << int(Qt::ControlModifier)
                                      << QDate(2025, 1, 31);
        QTest::newRow("Space presses") << "cmdMonthUp" << int(Qt::Key_Space) << 0 << QDate(2024, 2, 29);
        QTest::newRow("Enter is the window's") << "DayM" << int(Qt::Key_Return) << 0 << start;
    }
    void keysStepTheDateWhereTheFocusIs()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QDate, expected);
        // A dialog with a default button, so Return has somewhere to go that can be counted.
        QDialog host;
        auto *spin = new UpDate(&host);
        auto *ok = new QPushButton(QStringLiteral("OK"), &host);
        ok->move(0, spin->height());
        ok->setDefault(true);
        int pressed = 0;
        connect(ok, &QPushButton::clicked, &host, [&pressed] { ++pressed; });
        spin->setValue(QDate(2024, 1, 31));
        host.show();
        host.activateWindow();
        // Focus and key events need the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QToolButton *b = UpDate_button(*spin, button);
        QVERIFY(b);
        b->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), b);
        QSignalSpy changed(spin, &UpDate::Change);
        QTest::keyClick(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spin->Value(), expected);
        // Change is expected once whenever the date moved, and not at all for Return.
        QCOMPARE(changed.count(), expected == QDate(2024, 1, 31) ? 0 : 1);
        QCOMPARE(pressed, key == Qt::Key_Return ? 1 : 0);
        // The focus stays on the button after the key.
        QCOMPARE(QApplication::focusWidget(), b);
    }

    // Under a German desktop the weekday is the desktop's own short name
    // (the desktop's language is read once per process: a run of its own).
    void weekdayInTheDesktopsLanguage()
    {
        // Without the variable this run starts the test binary again with only this test, a German
        // locale and the variable set, so the child takes the branch below.
        if (qEnvironmentVariableIsEmpty("TELVORA_GERMAN_RUN")) {
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
            env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
            env.insert(QStringLiteral("TELVORA_GERMAN_RUN"), QStringLiteral("1"));
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("weekdayInTheDesktopsLanguage")});
            QVERIFY(run.waitForFinished(60000));
            // On failure the child's merged output is shown as the message.
            QVERIFY2(run.exitCode() == 0, run.readAll().constData());
            return;
        }
        // Checks that the locale really reached the child before the name is judged.
        QCOMPARE(QLocale::system().language(), QLocale::German);
        UpDate spin;
        spin.setValue(QDate(2000, 1, 1));
        QCOMPARE(spin.DayWeek->text(), QStringLiteral("Sa."));
    }
};

// Builds the application and runs every slot of TestUpDate.
QTEST_MAIN(TestUpDate)
#include "tst_update.moc"
