// Time and duration spinners: step a time of day or a duration by minutes, quarter hours and hours.
// The time spinners: a face of eight buttons that steps a value by
// minutes, quarter hours and hours; an hour button held down repeats its
// step every 150 ms. TimeTn holds a time of day (a date-time whose time
// is shown), TCount a duration kept as "hh:mm" text that does not step
// below "00:00" by single minutes or hours.
#pragma once

#include <QDateTime>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace tv {

class SpinFace : public QWidget
{
    Q_OBJECT
public:
    QToolButton *cmdNull;
    QToolButton *cmdHoUp;
    QToolButton *cmdQuUp;
    QToolButton *cmdMinUp;
    QToolButton *Minutes;
    QToolButton *cmdHoDown;
    QToolButton *cmdQuDown;
    QToolButton *cmdMinDown;
    QToolButton *cmdTemp;   // takes the focus the other buttons are given
    QTimer *Timer1;         // the hour repeat

    // The minute a quarter step leaves: up to the next quarter, down to
    // the previous one, always within the hour.
    static int quarterUp(int minute);
    static int quarterDown(int minute);

    // One tick of the hour repeat.
    void Timer1_Timer();

protected:
    struct Layout
    {
        int nullHeight, quWidth, minLeft, minWidth, minutesWidth, minutesHeight, downTop, designHeight;
    };
    SpinFace(const QString &name, const Layout &layout, QWidget *parent);

    // The steps; hourStep also serves the repeat.
    virtual void minuteStep(int minutes) = 0;
    virtual void quarterStep(bool up) = 0;
    virtual bool hourStep(bool up) = 0;   // false: nothing was done
    virtual void nullClick() = 0;
    virtual void minutesClick() {}
    virtual void Redraw() = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hourClick(bool up);

    bool m_direction = true;
    bool m_repeated = false;
};

class TimeTn : public SpinFace
{
    Q_OBJECT
public:
    explicit TimeTn(QWidget *parent = nullptr);

    QDateTime Value() const { return m_value; }
    // A date-time, a date, a time (on the zero date 30 December 1899) or a
    // text read as one of them. Something that is none is refused: the
    // value stays and false is returned. The display shows "hh:mm".
    bool setValue(const QVariant &value);

    bool longForm() const { return m_long; }

    // The zero date that a time without a date stands on.
    static QDate zeroDate() { return QDate(1899, 12, 30); }

protected:
    void minuteStep(int minutes) override;
    void quarterStep(bool up) override;
    bool hourStep(bool up) override;
    void nullClick() override;
    void minutesClick() override;
    void Redraw() override;

private:
    QDateTime m_value;
    bool m_long = false;
};

class TCount : public SpinFace
{
    Q_OBJECT
public:
    explicit TCount(QWidget *parent = nullptr);

    QString Value() const { return m_value; }
    // Stored as given; shown as "hh:mm" when it reads as a time.
    void setValue(const QVariant &value);

protected:
    void minuteStep(int minutes) override;
    void quarterStep(bool up) override;
    bool hourStep(bool up) override;
    void nullClick() override;
    void Redraw() override;

private:
    // The stored text as minutes of the day (0 when it is no time).
    int minutesOfDay() const;
    void store(int minutesOfDay);

    QString m_value = QStringLiteral("00:00");
};

// A text read as a time of day: "h:m", "h:m:s" and the same with AM/PM.
QTime parseTimeText(const QString &text);

}  // namespace tv
