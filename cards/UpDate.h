// The date spinner: shows one date with its weekday and steps it by a day,
// a month or a year with six arrow buttons; a click on the date sets
// today. It has no text entry: hosts read and set the date through Value.
#pragma once

#include <QDate>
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
    QToolButton *cmdTemp;   // takes the focus the other buttons are given

    QDate Value() const { return m_date; }
    // A date, a date and time (its date is kept) or a text read as a date
    // in the short date form. Something that is no date is refused: the
    // date stays and false is returned.
    bool setValue(const QVariant &value);

    bool IsAmer() const { return m_isAmer; }
    // True puts the month column before the day column.
    void setIsAmer(bool amer);

    // Weekday abbreviation, Sunday first: "Sun" .. "Sat".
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

    QDate m_date;
    bool m_isAmer = false;
};

}  // namespace tv
