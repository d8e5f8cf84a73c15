// The time and duration spinners and the two date dialogs that carry the
// spinners.
#include "TestSupport.h"
#include "cards/DateDialogs.h"
#include "cards/TimeSpin.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QtTest>

using namespace tv;

namespace {

// Returns the child tool button with this object name, so the data rows can name the button to
// click as text.
QToolButton *faceButton(SpinFace &face, const QString &name)
{
    return face.findChild<QToolButton *>(name);
}

}  // namespace

// Each private slot runs as one test; a slot ending in _data supplies the rows for the slot of the
// same name, read back with QFETCH.
class TestTimeSpin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    // The rows pin the quarter steps: up goes to the next multiple of 15 strictly above the minute
    // and wraps 45 to 59 to 0; down goes to the multiple strictly below, so 1 to 15 land on 0 and
    // 0 wraps to 45.
    void quarterTable_data()
    {
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("0") << 0 << 15 << 45;
        QTest::newRow("1") << 1 << 15 << 0;
        QTest::newRow("15") << 15 << 30 << 0;
        QTest::newRow("16") << 16 << 30 << 15;
        QTest::newRow("30") << 30 << 45 << 15;
        QTest::newRow("31") << 31 << 45 << 30;
        QTest::newRow("45") << 45 << 0 << 30;
        QTest::newRow("46") << 46 << 0 << 45;
        QTest::newRow("59") << 59 << 0 << 45;
    }

    void quarterTable()
    {
        QFETCH(int, minute);
        QFETCH(int, up);
        QFETCH(int, down);
        // Both steps are static and take a bare minute, so they are checked here without building
        // a spinner.
        QCOMPARE(SpinFace::quarterUp(minute), up);
        QCOMPARE(SpinFace::quarterDown(minute), down);
    }

    // Hour and minute steps carry into the date over midnight (2024-03-01 00:00 minute down gives
    // the leap day 2024-02-29 23:59), while a quarter step stays inside its hour: 9:50 up gives
    // 9:00, not 10:00.
    void timeSteps_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QDateTime>("to");
        // The rows whose date does not matter all start on the spinner's zero date.
        const QDate z = TimeTn::zeroDate();
        QTest::newRow("hour up over midnight") << QDateTime(z, QTime(23, 30)) << "cmdHoUp"
                                               << QDateTime(z.addDays(1), QTime(0, 30));
        QTest::newRow("hour down") << QDateTime(z, QTime(9, 5)) << "cmdHoDown" << QDateTime(z, QTime(8, 5));
        QTest::newRow("minute down over midnight") << QDateTime(QDate(2024, 3, 1), QTime(0, 0)) << "cmdMinDown"
                                                   << QDateTime(QDate(2024, 2, 29), QTime(23, 59));
        QTest::newRow("minute up keeps seconds") << QDateTime(z, QTime(10, 0, 42)) << "cmdMinUp"
                                                 << QDateTime(z, QTime(10, 1, 42));
        QTest::newRow("quarter up wraps in the hour") << QDateTime(z, QTime(9, 50)) << "cmdQuUp"
                                                      << QDateTime(z, QTime(9, 0));
        QTest::newRow("quarter down at 0") << QDateTime(z, QTime(9, 0)) << "cmdQuDown" << QDateTime(z, QTime(9, 45));
        QTest::newRow("quarter down at 31") << QDateTime(z, QTime(9, 31)) << "cmdQuDown"
                                            << QDateTime(z, QTime(9, 30));
    }

    void timeSteps()
    {
        QFETCH(QDateTime, from);
        QFETCH(QString, buttonName);
        QFETCH(QDateTime, to);
        TimeTn spin;
        // setValue must accept a QDateTime and report true, or the step would start from the wrong
        // value.
        QVERIFY(spin.setValue(from));
        QTest::mouseClick(faceButton(spin, buttonName), Qt::LeftButton);
        QCOMPARE(spin.Value(), to);
        // A fresh spinner is not in the long form, so after a step the label holds the 24-hour
        // hh:mm text.
        QCOMPARE(spin.Minutes->text(), to.toString(QStringLiteral("hh:mm")));
    }

    void timeStartsOnTheMinuteAndShowsTheLongForm()
    {
        TimeTn spin;
        QCOMPARE(spin.Value().time().second(), 0);
        // The size is set in twips, here 1935 by 1230, and converted to pixels.
        QCOMPARE(spin.size(), QSize(twipsToPx(1935), twipsToPx(1230)));
        spin.setValue(QTime(13, 5));
        QCOMPARE(spin.Minutes->text(), QStringLiteral("13:05"));
        // A click on the time text switches the label to the 12-hour form with AM or PM.
        QTest::mouseClick(spin.Minutes, Qt::LeftButton);
        QVERIFY(spin.longForm());
        QCOMPARE(spin.Minutes->text(), QStringLiteral("01:05 PM"));
        // Writing the value shows the short form; the next step the long one.
        spin.setValue(QTime(14, 0));
        QCOMPARE(spin.Minutes->text(), QStringLiteral("14:00"));
        QTest::mouseClick(spin.cmdMinUp, Qt::LeftButton);
        QCOMPARE(spin.Minutes->text(), QStringLiteral("02:01 PM"));
        // Text that is not a time is refused with false and leaves the value at 14:01.
        QVERIFY(!spin.setValue(QStringLiteral("soon")));
        QCOMPARE(spin.Value().time(), QTime(14, 1));
        QTest::mouseClick(spin.cmdNull, Qt::LeftButton);
        // cmdNull sets the current time; the 5-second margin allows for the clock moving between
        // click and read.
        QVERIFY(qAbs(spin.Value().time().secsTo(QTime::currentTime())) < 5);
    }

    // TCount keeps a duration as text. Hour down wraps from 00:30 to 23:30, but from exactly
    // "00:00" minute and hour down stay put, while "0:00" steps down to 23:59; text that is no
    // time counts from zero, and cmdNull gives 00:00.
    void countSteps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("to");
        QTest::newRow("hour down wraps") << "00:30" << "cmdHoDown" << "23:30";
        QTest::newRow("minute down stops at 00:00") << "00:00" << "cmdMinDown" << "00:00";
        QTest::newRow("hour down stops at 00:00") << "00:00" << "cmdHoDown" << "00:00";
        QTest::newRow("quarter down from 00:00") << "00:00" << "cmdQuDown" << "00:45";
        QTest::newRow("quarter up from 00:00") << "00:00" << "cmdQuUp" << "00:15";
        QTest::newRow("minute up normalises") << "7:5" << "cmdMinUp" << "07:06";
        QTest::newRow("unwritten form of zero steps down") << "0:00" << "cmdMinDown" << "23:59";
        QTest::newRow("not a time counts from zero") << "abc" << "cmdMinUp" << "00:01";
        QTest::newRow("null") << "12:34" << "cmdNull" << "00:00";
    }

    void countSteps()
    {
        QFETCH(QString, from);
        QFETCH(QString, buttonName);
        QFETCH(QString, to);
        TCount spin;
        // The result is not checked because some rows set text that is not a time.
        spin.setValue(from);
        QTest::mouseClick(faceButton(spin, buttonName), Qt::LeftButton);
        QCOMPARE(spin.Value(), to);
        // After a step the value and the label hold the same normalised text, so "7:5" becomes
        // "07:06".
        QCOMPARE(spin.Minutes->text(), to);
    }

    void countShowsWhatItKeeps()
    {
        TCount spin;
        QCOMPARE(spin.Value(), QStringLiteral("00:00"));
        // 1935 by 1335 twips, taller than the time spinner.
        QCOMPARE(spin.size(), QSize(twipsToPx(1935), twipsToPx(1335)));
        spin.setValue(QStringLiteral("7:5"));
        QCOMPARE(spin.Minutes->text(), QStringLiteral("07:05"));
        QCOMPARE(spin.Value(), QStringLiteral("7:5"));
        spin.setValue(QStringLiteral("later"));
        QCOMPARE(spin.Minutes->text(), QStringLiteral("later"));
    }

    // A held hour button steps once per tick; the click that ends the hold
    // adds nothing. Released away from the button, the next click only ends
    // the hold.
    void heldHourButtonRepeats()
    {
        TCount spin;
        spin.setValue(QStringLiteral("01:00"));
        QTest::mousePress(spin.cmdHoUp, Qt::LeftButton);
        // Pressing starts the repeat timer with a 150 ms interval.
        QVERIFY(spin.Timer1->isActive());
        QCOMPARE(spin.Timer1->interval(), 150);
        // The tick slot is called directly, so each call adds exactly one hour without waiting for
        // the timer: 01:00 becomes 03:00.
        spin.Timer1_Timer();
        spin.Timer1_Timer();
        QTest::mouseRelease(spin.cmdHoUp, Qt::LeftButton);
        QVERIFY(!spin.Timer1->isActive());
        QCOMPARE(spin.Value(), QStringLiteral("03:00"));

        // Once the hold has ended, a plain click steps again, 03:00 to 04:00.
        QTest::mouseClick(spin.cmdHoUp, Qt::LeftButton);
        QCOMPARE(spin.Value(), QStringLiteral("04:00"));

        QTest::mousePress(spin.cmdHoDown, Qt::LeftButton);
        spin.Timer1_Timer();
        // The point (-20, -20) lies outside the button, so this release gives no click; the timer
        // still stops after one tick, 04:00 to 03:00.
        QTest::mouseRelease(spin.cmdHoDown, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!spin.Timer1->isActive());
        QCOMPARE(spin.Value(), QStringLiteral("03:00"));
        QTest::mouseClick(spin.cmdHoDown, Qt::LeftButton);   // ends the hold only
        QCOMPARE(spin.Value(), QStringLiteral("03:00"));
        QTest::mouseClick(spin.cmdHoDown, Qt::LeftButton);
        QCOMPARE(spin.Value(), QStringLiteral("02:00"));
    }

    // ---- The date dialogs --------------------------------------------------------

    void setDateButtonsClose_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("result");
        // Each button closes the dialog with its own result code from the FSetDate enum.
        QTest::newRow("OK") << "cmdOK" << int(FSetDate::Chosen);
        QTest::newRow("Cancel") << "cmdCancel" << int(FSetDate::Cancelled);
        QTest::newRow("Delete") << "cmdClear" << int(FSetDate::Cleared);
    }

    void setDateButtonsClose()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, result);
        FSetDate dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set date"));
        QCOMPARE(dialog.lblChoose->text(), QStringLiteral(":Choose date of birth"));
        // The dialog is shown first, so the check that it is hidden proves the click closed it.
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(buttonName), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }

    // frmChangeDate reads its starting date and time from the children named DateLab and TimeLab
    // of the widget it is given; Command1 accepts and writes them back, Command2 leaves the date
    // as it was.
    void changeDateEditsTheLabels()
    {
        QWidget target;
        auto *dateLab = new QLabel(formatShortDate(QDate(2024, 2, 28)), &target);
        dateLab->setObjectName(QStringLiteral("DateLab"));
        auto *timeLab = new QLabel(QStringLiteral("23:30"), &target);
        timeLab->setObjectName(QStringLiteral("TimeLab"));

        {
            // Each dialog lives in its own block and is destroyed before the labels are checked;
            // each new one starts from what the labels then hold.
            frmChangeDate dialog(&target);
            QCOMPARE(dialog.ctlUpdate->Value(), QDate(2024, 2, 28));
            QCOMPARE(dialog.TimeTn1->Value().time(), QTime(23, 30));
            dialog.show();
            QTest::mouseClick(dialog.Command1, Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(dateLab->text(), formatShortDate(QDate(2024, 2, 28)));
        // The written time text may differ in form from "23:30", so it is compared after parsing.
        QCOMPARE(parseTimeText(timeLab->text()), QTime(23, 30));

        {
            frmChangeDate dialog(&target);
            QTest::mouseClick(dialog.ctlUpdate->cmdDayUp, Qt::LeftButton);
            QTest::mouseClick(dialog.TimeTn1->cmdMinUp, Qt::LeftButton);
            QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        }
        // After Command2 the label still holds the 28th, so the next dialog starts there again.
        QCOMPARE(dateLab->text(), formatShortDate(QDate(2024, 2, 28)));

        {
            frmChangeDate dialog(&target);
            QTest::mouseClick(dialog.ctlUpdate->cmdDayUp, Qt::LeftButton);
            QTest::mouseClick(dialog.TimeTn1->cmdQuUp, Qt::LeftButton);
            QTest::mouseClick(dialog.Command1, Qt::LeftButton);
        }
        // Day up from 2024-02-28 gives the leap day; quarter up from 23:30 gives 23:45 on the same
        // date.
        QCOMPARE(dateLab->text(), formatShortDate(QDate(2024, 2, 29)));
        QCOMPARE(parseTimeText(timeLab->text()), QTime(23, 45));
    }

    // Without a target, and with a DateLab whose text is no date, the dialog starts on today;
    // Command1 still accepts.
    void changeDateWithoutTargetTouchesNothing()
    {
        QWidget target;
        auto *dateLab = new QLabel(QStringLiteral("not a date"), &target);
        dateLab->setObjectName(QStringLiteral("DateLab"));
        frmChangeDate noLabels(nullptr);
        QCOMPARE(noLabels.ctlUpdate->Value(), QDate::currentDate());
        QTest::mouseClick(noLabels.Command1, Qt::LeftButton);
        QCOMPARE(noLabels.result(), int(QDialog::Accepted));

        frmChangeDate unreadable(&target);
        QCOMPARE(unreadable.ctlUpdate->Value(), QDate::currentDate());
    }
};

QTEST_MAIN(TestTimeSpin)
#include "tst_timespin.moc"
