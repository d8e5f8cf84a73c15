#include "platform/ShortDate.h"

#include <QLocale>
#include <QRegularExpression>

namespace tv {

QString shortDateFormat()
{
    return shortDateFormat(QLocale::system());
}

QString shortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString formatShortDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QLocale::system().toString(date, shortDateFormat());
}

QString shortTimeFormat(const QLocale &locale)
{
    // The seconds and anything finer go, with the separator before them
    // ("HH:mm:ss" is the C locale's short form); text between quotes stays.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype n = (end < 0 ? format.size() : end + 1) - i;
            out += format.mid(i, n);
            i += n;
            continue;
        }
        if (c == u's' || c == u'z') {
            while (i < format.size() && (format.at(i) == u's' || format.at(i) == u'z' || format.at(i) == u'.'))
                ++i;
            // The separator that stood before the seconds.
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'' && !out.back().isSpace())
                out.chop(1);
            continue;
        }
        out += c;
        ++i;
    }
    return out.trimmed();
}

QString formatShortTime(const QTime &time)
{
    return formatShortTime(time, QLocale::system());
}

QString formatShortTime(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, shortTimeFormat(locale));
}

namespace {

// The year a two-digit year stands for: 00-29 in the 2000s, 30-99 in the
// 1900s.
int centuryWindow(int twoDigits)
{
    return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

// The text of a date in the short date form with a two-digit year (the
// system's own short form, as users type it), its year widened to four
// digits; an empty string when the text is not in that form.
QString widenTwoDigitYear(const QString &text, const QLocale &locale)
{
    // A pattern for the system's short format: its day and month sections
    // as digits (or, for named months and days, any text), its year as
    // exactly two digits, its other characters as they are.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString pattern;
    int group = 0;
    int yearGroup = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype n = 1;
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            n = (end < 0 ? format.size() : end + 1) - i;
            const QString literal = format.mid(i + 1, n - 2);
            pattern += literal.isEmpty() ? QStringLiteral("'") : QRegularExpression::escape(literal);
            i += n;
            continue;
        }
        while (i + n < format.size() && format.at(i + n) == c)
            ++n;
        if (c == u'y') {
            yearGroup = ++group;
            pattern += QStringLiteral("(\\d{2})");
        } else if (c == u'd' || c == u'M') {
            ++group;
            pattern += n <= 2 ? QStringLiteral("(\\d{1,2})") : QStringLiteral("(.+?)");
        } else {
            pattern += QRegularExpression::escape(QString(n, c));
        }
        i += n;
    }
    if (yearGroup == 0)
        return QString();
    const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QString();
    QString wide = text;
    wide.replace(m.capturedStart(yearGroup), m.capturedLength(yearGroup),
                 QString::number(centuryWindow(m.captured(yearGroup).toInt())));
    return wide;
}

// The date of a text made of the day, the month and the year as numbers,
// in the order the locale's short form gives them, apart by "/", ".", "-"
// or blanks; an invalid QDate when the text is not of that form. The day
// and the month have one or two digits, the year two or four.
QDate numericDate(const QString &text, const QLocale &locale)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,4})\\s*[/.\\- ]\\s*(\\d{1,4})\\s*[/.\\- ]\\s*(\\d{1,4})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QDate();
    // The order of day, month and year: where each first appears in the
    // locale's short form (quoted literals do not count).
    QString format = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    format.remove(quoted);
    const qsizetype dayAt = format.indexOf(u'd');
    const qsizetype monthAt = format.indexOf(u'M');
    const qsizetype yearAt = format.indexOf(u'y');
    if (dayAt < 0 || monthAt < 0 || yearAt < 0)
        return QDate();
    auto group = [&](qsizetype at) {
        return 1 + int(at > dayAt) + int(at > monthAt) + int(at > yearAt);
    };
    const QString day = m.captured(group(dayAt));
    const QString month = m.captured(group(monthAt));
    const QString year = m.captured(group(yearAt));
    if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4))
        return QDate();
    const int y = year.size() == 2 ? centuryWindow(year.toInt()) : year.toInt();
    return QDate(y, month.toInt(), day.toInt());
}

}  // namespace

QDate parseShortDate(const QString &text)
{
    return parseShortDate(text, QLocale::system());
}

QDate parseShortDate(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // Numbers in the locale's order first: the shown form would take a
    // two-digit year as a year of the first century.
    QDate d = numericDate(t, locale);
    if (!d.isValid())
        d = locale.toDate(t, shortDateFormat(locale));
    if (!d.isValid()) {
        if (const QString wide = widenTwoDigitYear(t, locale); !wide.isEmpty())
            d = locale.toDate(wide, shortDateFormat(locale));
    }
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

}  // namespace tv
