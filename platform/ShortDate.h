// Dates in the system's short date form, always with a four-digit year.
#pragma once

#include <QDate>
#include <QString>

namespace tv {

// The system's short date format with its year widened to four digits.
QString shortDateFormat();

QString formatShortDate(const QDate &date);

// The date a text denotes in the short date form (surrounding blanks
// ignored; the ISO form yyyy-MM-dd is read as well); an invalid QDate
// when the text is no date. A two-digit year, as in the system's own
// short form, is read with a century window: 00-29 are 2000-2029, 30-99
// are 1930-1999.
QDate parseShortDate(const QString &text);

}  // namespace tv
