#include "platform/ShortDate.h"

#include <QLocale>
#include <QRegularExpression>

namespace tv {

QString shortDateFormat()
{
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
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
QString widenTwoDigitYear(const QString &text)
{
    // A pattern for the system's short format: its day and month sections
    // as digits (or, for named months and days, any text), its year as
    // exactly two digits, its other characters as they are.
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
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

}  // namespace

QDate parseShortDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    const QLocale locale = QLocale::system();
    QDate d = locale.toDate(t, shortDateFormat());
    if (!d.isValid()) {
        if (const QString wide = widenTwoDigitYear(t); !wide.isEmpty())
            d = locale.toDate(wide, shortDateFormat());
    }
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

}  // namespace tv
