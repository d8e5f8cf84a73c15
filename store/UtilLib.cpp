#include "store/UtilLib.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace tv {

qint32 ExistFile(const QString &path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    return (info.exists() && !info.isDir()) ? 1 : 0;
}

namespace {

struct NumberScan
{
    bool valid = false;   // at least one digit and within 32 bits
    qint32 value = 0;
    qsizetype end = 0;    // position after the last digit read
};

// Reads white space, an optional sign and the digits; shared by both
// conversions so that they cannot disagree.
NumberScan scanNumber(const QString &text)
{
    NumberScan r;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // The limit follows the sign: 2147483648 after "-", 2147483647 otherwise, so "-2147483648" is
    // valid and "2147483648" is not.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    bool anyDigit = false;
    bool outOfRange = false;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
        anyDigit = true;
        // Past the limit, digits are still consumed but no longer added, so the magnitude cannot
        // overflow and end still lands after the last digit.
        if (!outOfRange) {
            magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
            if (magnitude > limit)
                outOfRange = true;
        }
        ++i;
    }
    r.end = i;
    if (anyDigit && !outOfRange) {
        r.valid = true;
        r.value = qint32(negative ? -magnitude : magnitude);
    }
    return r;
}

}  // namespace

qint32 AtoLong(const QString &text)
{
    const NumberScan r = scanNumber(text);
    return r.valid ? r.value : 0;
}

std::optional<qint32> ParseCardNumber(const QString &text)
{
    const NumberScan r = scanNumber(text);
    if (!r.valid)
        return std::nullopt;
    // " 42 " gives 42; "42x" gives nullopt.
    for (qsizetype i = r.end; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return std::nullopt;
    }
    return r.value;
}

double LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype len = text.size();
    auto isDigit = [&](qsizetype j) { return j < len && text.at(j) >= u'0' && text.at(j) <= u'9'; };
    // Only blanks and tabs are skipped here, unlike scanNumber, which skips all white space.
    while (i < len && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < len && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    const qsizetype intStart = i;
    while (isDigit(i))
        ++i;
    // A lone sign or "." gives 0, while ".5" and "5." both count as numbers.
    bool any = i > intStart;
    if (i < len && text.at(i) == u'.') {
        const qsizetype fracStart = ++i;
        while (isDigit(i))
            ++i;
        any = any || i > fracStart;
    }
    if (!any)
        return 0;
    qsizetype end = i;
    if (i < len && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < len && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (isDigit(j))
            ++j;
        // The exponent counts only with digits: "2e" reads as 2 and "2e3" as 2000.
        if (j > expStart)
            end = j;
    }
    bool ok = false;
    const double v = text.mid(start, end - start).toDouble(&ok);
    // A value beyond a double, such as "1e999", gives 0.
    return ok && std::isfinite(v) ? v : 0;
}

}  // namespace tv
