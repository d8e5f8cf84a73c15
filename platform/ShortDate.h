// Dates in the system's short date form, always with a four-digit year, and
// times in its short time form.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace tv {

// The system's short date format with its year widened to four digits.
QString shortDateFormat();
QString shortDateFormat(const QLocale &locale);

QString formatShortDate(const QDate &date);

// The date a text denotes (surrounding blanks ignored); an invalid QDate
// when the text is no date. Read are: the short date form as shown, the
// system's own short form, the day, month and year as numbers in the
// order of the system's short form, apart by "/", ".", "-" or blanks
// (28/02/2027, 28.2.27 where the day comes first), and the ISO form
// yyyy-MM-dd. A two-digit year is read with a century window: 00-29 are
// 2000-2029, 30-99 are 1930-1999.
QDate parseShortDate(const QString &text);
QDate parseShortDate(const QString &text, const QLocale &locale);

// The system's (or locale's) short time form with hours and minutes only:
// no seconds, whatever the form holds.
QString shortTimeFormat(const QLocale &locale);
QString formatShortTime(const QTime &time);
QString formatShortTime(const QTime &time, const QLocale &locale);

}  // namespace tv
