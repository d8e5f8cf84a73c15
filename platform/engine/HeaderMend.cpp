// The header of a damaged file made again from what its pages show, and
// the names of the tables its table list names.
#include "platform/engine/LoosePages.h"
#include "platform/engine/PageFile.h"

#include <QFile>

#include <algorithm>

namespace dao {

using namespace pages;

namespace {

constexpr char kMagic[] = "SQLite format 3";   // with its NUL, 16 bytes

// The number of bytes the cell at b[at] of a page of the given type takes,
// or 0 when it runs past the page's used bytes (all of b).
qint64 cellLength(const QByteArray &b, qint64 at, quint8 type)
{
    const quint32 usable = quint32(b.size());
    quint64 v = 0;
    qint64 pos = at;
    if (type == kInteriorTable) {
        const int len = varintAt(b, pos + 4, usable, v);
        return len ? 4 + len : 0;
    }
    if (type == kInteriorIndex)
        pos += 4;
    quint64 size = 0;
    int len = varintAt(b, pos, usable, size);
    if (!len)
        return 0;
    pos += len;
    if (type == kLeafTable) {
        if (!(len = varintAt(b, pos, usable, v)))
            return 0;
        pos += len;
    }
    const std::optional<Payload> p = payloadAt(b, pos, size, type != kLeafTable, 0x7fffffff);
    if (!p)
        return 0;
    return pos + p->local + (p->local < p->size ? 4 : 0) - at;
}

// Whether page, read as a page of size bytes of which usable are used,
// is a b-tree page as SQLite writes them: its cells and free blocks lie
// between its cell pointers and the end of the used bytes and reach that
// end, which they do only on a page of the right size.
bool plausiblePage(const QByteArray &whole, qint64 header, quint32 usable)
{
    if (whole.size() < qint64(usable) || header + 8 > usable)
        return false;
    const QByteArray page = whole.left(usable);
    const quint8 type = byteAt(page, header);
    const bool interior = type == kInteriorIndex || type == kInteriorTable;
    if (!interior && type != kLeafIndex && type != kLeafTable)
        return false;
    const qint64 count = u16At(page, header + 3);
    const qint64 arrayEnd = header + (interior ? 12 : 8) + 2 * count;
    const qint64 content = u16At(page, header + 5) == 0 ? 65536 : u16At(page, header + 5);
    if (arrayEnd > usable || content > usable || content < arrayEnd || byteAt(page, header + 7) > 60)
        return false;
    qint64 end = count == 0 ? content : 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = u16At(page, header + (interior ? 12 : 8) + 2 * i);
        if (at < content || at >= usable)
            return false;
        const qint64 len = cellLength(page, at, type);
        if (len == 0 || at + len > usable)
            return false;
        end = std::max(end, at + len);
    }
    qint64 free = u16At(page, header + 1);
    for (int steps = 0; free != 0 && steps < 1000; ++steps) {
        if (free < content || free + 4 > usable)
            return false;
        end = std::max(end, free + qint64(u16At(page, free + 2)));
        free = u16At(page, free);
    }
    return end == usable;
}

// The header h with its fields set as SQLite writes them for a file of
// pages pages of pageSize bytes; the text encoding is left as it was.
QByteArray soundHeader(const QByteArray &h, quint32 pageSize, quint32 pages)
{
    QByteArray m = h;
    auto put32 = [&m](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            m[at + i] = char(v >> (24 - 8 * i));
    };
    m.replace(0, 16, QByteArray(kMagic, 16));
    m[16] = char(pageSize == 65536 ? 0 : pageSize >> 8);
    m[17] = char(pageSize == 65536 ? 1 : pageSize & 0xff);
    if (byteAt(m, 18) != 1 && byteAt(m, 18) != 2)
        m[18] = 1;
    if (byteAt(m, 19) != 1 && byteAt(m, 19) != 2)
        m[19] = 1;
    if (pageSize - byteAt(m, 20) < 480)
        m[20] = 0;
    m[21] = 64;
    m[22] = 32;
    m[23] = 32;
    if (u32At(m, 32) > pages) {
        put32(32, 0);
        put32(36, 0);
    }
    if (u32At(m, 44) < 1 || u32At(m, 44) > 4)
        put32(44, 4);
    if (u32At(m, 52) > pages) {
        put32(52, 0);
        put32(64, 0);
    }
    return m;
}

}  // namespace

HeaderMend mendHeader(const QString &path)
{
    HeaderMend mend;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return mend;
    const QByteArray h = file.read(100);
    const qint64 size = file.size();
    if (h.size() < 100)
        return mend;
    const bool magicOk = h.startsWith(QByteArray(kMagic, 16));
    // How well each page size fits the pages: page 1 must fit (when any
    // does), then the most pages among the first ones.
    auto score = [&](quint32 pageSize, bool &firstFits) {
        const quint32 reserved = magicOk && pageSize - byteAt(h, 20) >= 480 ? byteAt(h, 20) : 0;
        int fit = 0;
        firstFits = false;
        for (quint32 n = 1; n <= 32 && qint64(n) * pageSize <= size; ++n) {
            if (!file.seek(qint64(n - 1) * pageSize))
                break;
            const bool ok = plausiblePage(file.read(pageSize), n == 1 ? 100 : 0, pageSize - reserved);
            fit += ok;
            if (n == 1)
                firstFits = ok;
        }
        return fit;
    };
    quint32 best = 0;
    int bestFit = 0;
    bool bestFirst = false;
    for (quint32 s = 512; s <= 65536; s *= 2) {
        bool first = false;
        const int fit = score(s, first);
        if (fit > 0 && (std::pair(first, fit) > std::pair(bestFirst, bestFit))) {
            best = s;
            bestFit = fit;
            bestFirst = first;
        }
    }
    const quint32 field = u16At(h, 16) == 1 ? 65536 : u16At(h, 16);
    const bool fieldValid = field >= 512 && field <= 65536 && (field & (field - 1)) == 0;
    quint32 pageSize = field;
    if (best != 0 && (!fieldValid || field != best)) {
        bool first = false;
        const int fit = fieldValid ? score(field, first) : 0;
        if (!fieldValid || std::pair(first, fit) < std::pair(bestFirst, bestFit))
            pageSize = best;
    }
    if (!fieldValid && best == 0)
        return mend;   // no pages of a database
    if (!magicOk && best == 0)
        return mend;
    QByteArray m = soundHeader(h, pageSize, quint32(std::min<qint64>(size / pageSize, 0x7fffffff)));
    mend.encoding = u32At(m, 56) != 1;
    m[56] = m[57] = m[58] = 0;   // UTF-8, as every card file's text is
    m[59] = 1;
    mend.header = m;
    mend.mended = m.left(56) != h.left(56) || m.mid(60) != h.mid(60);
    return mend;
}

QStringList tableNamesOf(const QString &path)
{
    QStringList names;
    const HeaderMend mend = mendHeader(path);
    if (mend.header.isEmpty())
        return names;
    PageFile file(path, mend.header);
    walkTree(file, 1, [](const std::vector<LooseValue> &v) { return v.size() == 5 && v[0].kind == LooseValue::Text; },
             [&names](TreeRow &row) {
                 if (row.values.size() == 5 && row.values[0].bytes == "table" && row.values[1].kind == LooseValue::Text)
                     names << QString::fromUtf8(row.values[1].bytes);
                 return true;
             });
    return names;
}

}  // namespace dao
