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
    // Read through the file's kept descriptor: SQLite may hold a lock on it.
    const qint64 size = files::sizeOf(path);
    if (size < 0)
        return mend;
    const QByteArray h = files::readAt(path, 0, 100);
    if (h.size() < 100)
        return mend;
    const bool magicOk = h.startsWith(QByteArray(kMagic, 16));
    // How well a page size and a reserved space at the end of each page
    // fit the pages: page 1 must fit (when any does), then the most pages
    // among the first ones. Cells reach the end of the used bytes of a
    // page, so only the right reserved space fits.
    struct Fit
    {
        bool first = false;
        int pages = 0;
        auto operator<=>(const Fit &) const = default;
    };
    auto score = [&](quint32 pageSize, quint32 reserved) {
        Fit fit;
        if (pageSize - reserved < 480)
            return fit;
        for (quint32 n = 1; n <= 32 && qint64(n) * pageSize <= size; ++n) {
            const bool ok = plausiblePage(files::readAt(path, qint64(n - 1) * pageSize, pageSize), n == 1 ? 100 : 0, pageSize - reserved);
            fit.pages += ok;
            if (n == 1)
                fit.first = ok;
        }
        return fit;
    };
    const quint32 fieldReserved = magicOk ? byteAt(h, 20) : 0;
    quint32 best = 0, bestReserved = 0;
    Fit bestFit;
    for (quint32 s = 512; s <= 65536; s *= 2)
        for (const quint32 r : {fieldReserved, 0u}) {
            const Fit fit = score(s, r);
            if (fit.pages > 0 && fit > bestFit) {
                best = s;
                bestReserved = r;
                bestFit = fit;
            }
            if (r == 0)
                break;
        }
    const quint32 field = u16At(h, 16) == 1 ? 65536 : u16At(h, 16);
    const bool fieldValid = field >= 512 && field <= 65536 && (field & (field - 1)) == 0;
    // The header's own fields stand unless the pages fit others better.
    quint32 pageSize = field, reserved = fieldReserved;
    if (best != 0 && (!fieldValid || field != best || fieldReserved != bestReserved)) {
        if (!fieldValid || score(field, fieldReserved) < bestFit) {
            pageSize = best;
            reserved = bestReserved;
        }
    }
    if (!fieldValid && best == 0)
        return mend;   // no pages of a database
    if (!magicOk && best == 0)
        return mend;
    QByteArray m = soundHeader(h, pageSize, quint32(std::min<qint64>(size / pageSize, 0x7fffffff)));
    m[20] = char(pageSize - reserved < 480 ? 0 : reserved);
    mend.encoding = u32At(m, 56) != 1;
    m[56] = m[57] = m[58] = 0;   // UTF-8, as every card file's text is
    m[59] = 1;
    mend.header = m;
    mend.mended = m.left(56) != h.left(56) || m.mid(60) != h.mid(60);
    return mend;
}

namespace {

// Whether values are a row of a table list: type, name, table, root page
// and the text that made it (none for SQLite's own indexes).
bool schemaRow(const std::vector<LooseValue> &v)
{
    static const QByteArrayList types{"table", "index", "view", "trigger"};
    return v.size() == 5 && v[0].kind == LooseValue::Text && types.contains(v[0].bytes) && v[1].kind == LooseValue::Text
           && v[2].kind == LooseValue::Text && v[3].kind == LooseValue::Integer && (v[4].kind == LooseValue::Text || v[4].kind == LooseValue::Null);
}

}  // namespace

TreeWalk schemaFromPages(const QString &path, const std::function<bool(TreeRow &)> &take)
{
    TreeWalk walk;
    const HeaderMend mend = mendHeader(path);
    if (mend.header.isEmpty()) {
        walk.lostUnknown = true;
        return walk;
    }
    PageFile file(path, mend.header);
    qint64 rows = 0;
    walk = walkTree(file, 1, schemaRow, [&take, &rows](TreeRow &row) {
        if (!schemaRow(row.values))
            return false;
        ++rows;
        return take(row);
    });
    if (rows > 0)
        return walk;
    // Page 1 is lost: the list's leaves that lie on other pages still
    // hold the rest of it. A leaf whose first row is no row of a table
    // list is another table's.
    walk = TreeWalk{};
    walk.lostUnknown = true;
    QByteArray page;
    for (quint32 n = 2; n <= file.pages(); ++n) {
        if (!file.read(n, page))
            continue;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (!cells || cells->type != kLeafTable || cells->offsets.empty())
            continue;
        std::vector<TreeRow> found;
        qint64 other = 0;
        for (const qint64 at : cells->offsets) {
            quint64 rowid = 0;
            const std::optional<Payload> p = leafCellAt(page, at, file.pages(), rowid);
            QByteArray record;
            std::optional<BrokenRow> decoded;
            if (p && readChain(file, page, *p, record))
                decoded = decodeRecord(record, p->size);
            if (!decoded || !schemaRow(decoded->values)) {
                if (found.empty())
                    break;
                ++other;
                continue;
            }
            TreeRow row;
            static_cast<BrokenRow &>(row) = std::move(*decoded);
            row.rowid = qint64(rowid);
            found.push_back(std::move(row));
        }
        if (qint64(found.size()) <= other)
            continue;
        walk.pages.push_back(n);
        walk.unreadable += other;
        for (TreeRow &row : found)
            walk.read += take(row);
    }
    return walk;
}

QStringList tableNamesOf(const QString &path)
{
    QStringList names;
    schemaFromPages(path, [&names](TreeRow &row) {
        if (row.values[0].bytes == "table")
            names << QString::fromUtf8(row.values[1].bytes);
        return true;
    });
    return names;
}

}  // namespace dao
