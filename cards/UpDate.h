// Date spinner: steps a date by a day, a month or a year.
// The date spinner: shows one date with its weekday and steps it by a day,
// a month or a year with six arrow buttons; a click on the date sets
// today. It has no text entry: hosts read and set the date through Value.
// By keyboard: Tab reaches every button (Space presses it); Up and Down
// step the column the focus stands in (the day on the date itself), Page
// Up and Page Down a month, Ctrl+Page Up and Ctrl+Page Down a year.
#pragma once

#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace tv {

class UpDate : public QWidget
{
    Q_OBJECT
public:
    explicit UpDate(QWidget *parent = nullptr);

    QLabel *DayWeek;
    QToolButton *cmdDayUp;
    QToolButton *cmdMonthUp;
    QToolButton *cmdYearUp;
    QToolButton *DayM;
    QToolButton *cmdDayDown;
    QToolButton *cmdMonthDown;
    QToolButton *cmdYearDown;
    QToolButton *cmdTemp;   // hidden; takes no focus

    QDate Value() const { return m_date; }
    // A date, a date and time (its date is kept) or a text read as a date
    // in the short date form. Something that is no date is refused: the
    // date stays and false is returned.
    bool setValue(const QVariant &value);

    bool IsAmer() const { return m_isAmer; }
    // True puts the month column before the day column.
    void setIsAmer(bool amer);

    // The desktop's short weekday name ("Sat" in English, "Sa." in German).
    static QString weekdayName(const QDate &date);

    QSize sizeHint() const override;

signals:
    // After every step and every click on the date.
    void Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshDateDisplay();
    void step(const QDate &next);
    // Up/Down/Page Up/Page Down on a button of column; false: not such a key.
    bool keyStep(QObject *column, const QKeyEvent *key);

    QDate m_date;
    bool m_isAmer = false;
};

}  // namespace tv
