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

QDate parseShortDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    QDate d = QLocale::system().toDate(t, shortDateFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

}  // namespace tv
