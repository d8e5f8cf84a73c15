#include "store/UtilLib.h"

#include <QFileInfo>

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
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    bool anyDigit = false;
    bool outOfRange = false;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
        anyDigit = true;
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
    for (qsizetype i = r.end; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return std::nullopt;
    }
    return r.value;
}

}  // namespace tv
