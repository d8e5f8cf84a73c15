// Reading table rows straight from the pages of a damaged card file.
#include "platform/engine/LoosePages.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

namespace dao {

namespace {

// Page types of the b-trees.
constexpr quint8 kInteriorIndex = 0x02, kInteriorTable = 0x05, kLeafIndex = 0x0A, kLeafTable = 0x0D;
// SQLite never writes a longer value or more columns; anything beyond is damage.
constexpr quint64 kMaxPayload = 1000000000;
constexpr size_t kMaxColumns = 32767;

quint8 byteAt(const QByteArray &b, qint64 at)
{
    return quint8(b.at(at));
}

quint16 u16At(const QByteArray &b, qint64 at)
{
    return quint16(byteAt(b, at) << 8 | byteAt(b, at + 1));
}

quint32 u32At(const QByteArray &b, qint64 at)
{
    return quint32(byteAt(b, at)) << 24 | quint32(byteAt(b, at + 1)) << 16 | quint32(byteAt(b, at + 2)) << 8 | byteAt(b, at + 3);
}

// The variable-length integer at b[at]; its length in bytes, or 0 when it
// runs past end.
int varintAt(const QByteArray &b, qint64 at, qint64 end, quint64 &v)
{
    v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= end)
            return 0;
        const quint8 c = byteAt(b, at + i);
        if (i == 8) {
            v = v << 8 | c;
            return 9;
        }
        v = v << 7 | (c & 0x7f);
        if (!(c & 0x80))
            return i + 1;
    }
    return 0;
}

// The pages of the file, each cut to its usable size.
class PageFile
{
public:
    // header, when given, stands for the file's first 100 bytes.
    explicit PageFile(const QString &path, const QByteArray &header = {}) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            return;
        const QByteArray h = header.size() == 100 ? header : file_.read(100);
        if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
            return;
        const quint32 size = u16At(h, 16) == 1 ? 65536 : u16At(h, 16);
        if (size < 512 || size > 65536 || (size & (size - 1)) != 0 || size - byteAt(h, 20) < 480)
            return;
        pageSize_ = size;
        usable_ = size - byteAt(h, 20);
        pages_ = quint32(std::min<qint64>(file_.size() / size, 0x7fffffff));
        freeTrunk_ = u32At(h, 32);
        const quint32 encoding = u32At(h, 56);
        encoding_ = encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
    }

    quint32 pages() const { return pages_; }
    quint32 usable() const { return usable_; }
    quint32 freeTrunk() const { return freeTrunk_; }
    int encoding() const { return encoding_; }
    bool has(quint32 n) const { return n >= 1 && n <= pages_; }

    bool read(quint32 n, QByteArray &page)
    {
        if (!has(n) || !file_.seek(qint64(n - 1) * pageSize_))
            return false;
        // The buffer of the page read before is read into again.
        page.resize(pageSize_);
        if (file_.read(page.data(), pageSize_) != qint64(pageSize_))
            return false;
        page.truncate(usable_);
        return true;
    }

private:
    QFile file_;
    quint32 pageSize_ = 0, usable_ = 0, pages_ = 0, freeTrunk_ = 0;
    int encoding_ = 1;
};

TreeWalk walkTree(PageFile &file, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough = std::nullopt);

// Where a cell's payload lies: its first bytes on the page, the rest on a
// chain of overflow pages.
struct Payload
{
    quint64 size = 0;
    qint64 at = 0;
    quint32 local = 0;
    quint32 overflow = 0;   // the first overflow page, when local < size
};

std::optional<Payload> payloadAt(const QByteArray &page, qint64 at, quint64 size, bool index, quint32 pages)
{
    const quint64 u = quint64(page.size());
    const quint64 x = index ? (u - 12) * 64 / 255 - 23 : u - 35;
    const quint64 m = (u - 12) * 32 / 255 - 23;
    if (size > kMaxPayload)
        return std::nullopt;
    quint64 local = size;
    if (size > x) {
        const quint64 k = m + (size - m) % (u - 4);
        local = k <= x ? k : m;
        // The rest needs more overflow pages than the file has.
        if ((size - local) / (u - 4) >= pages)
            return std::nullopt;
    }
    if (quint64(at) + local + (local < size ? 4 : 0) > u)
        return std::nullopt;
    Payload p{size, at, quint32(local), 0};
    if (local < size)
        p.overflow = u32At(page, at + qint64(local));
    return p;
}

// The payload of the table-leaf cell at offset at of page, and its row id;
// nothing when the cell's head cannot be read.
std::optional<Payload> leafCellAt(const QByteArray &page, qint64 at, quint32 pages, quint64 &rowid)
{
    quint64 size = 0;
    int len = varintAt(page, at, page.size(), size);
    if (len == 0)
        return std::nullopt;
    at += len;
    if ((len = varintAt(page, at, page.size(), rowid)) == 0)
        return std::nullopt;
    return payloadAt(page, at + len, size, false, pages);
}

// The whole payload, or nothing when its overflow chain breaks or loops.
std::optional<QByteArray> readPayload(PageFile &file, const QByteArray &page, const Payload &p)
{
    QByteArray out = page.mid(p.at, p.local);
    std::unordered_set<quint32> seen;
    QByteArray next;
    quint32 n = p.overflow;
    while (quint64(out.size()) < p.size) {
        if (!seen.insert(n).second || !file.read(n, next))
            return std::nullopt;
        const quint64 take = std::min<quint64>(p.size - quint64(out.size()), quint64(next.size()) - 4);
        out.append(next.constData() + 4, qsizetype(take));
        n = u32At(next, 0);
    }
    return out;
}

// Marks an overflow chain as taken, up to a page already taken.
void takeChain(PageFile &file, quint32 n, quint64 remaining, std::vector<bool> &taken)
{
    QByteArray page;
    while (remaining > 0 && file.has(n) && !taken[n]) {
        taken[n] = true;
        if (!file.read(n, page))
            return;
        remaining -= std::min<quint64>(remaining, quint64(page.size()) - 4);
        n = u32At(page, 0);
    }
}

// The cell pointers of a b-tree page: header offset, type, and the offsets
// of its cells; nothing when the page is no b-tree page.
struct Cells
{
    qint64 header = 0;
    quint8 type = 0;
    std::vector<qint64> offsets;
};

std::optional<Cells> cellsOf(quint32 n, const QByteArray &page)
{
    Cells c;
    c.header = n == 1 ? 100 : 0;
    if (c.header >= page.size())
        return std::nullopt;
    c.type = byteAt(page, c.header);
    const bool interior = c.type == kInteriorIndex || c.type == kInteriorTable;
    if (!interior && c.type != kLeafIndex && c.type != kLeafTable)
        return std::nullopt;
    const qint64 array = c.header + (interior ? 12 : 8);
    if (array > page.size())
        return std::nullopt;
    const qint64 count = u16At(page, c.header + 3);
    if (array + 2 * count > page.size())
        return std::nullopt;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = u16At(page, array + 2 * i);
        // A cell lies between the pointer array and the end of the page.
        if (at >= array + 2 * count && at < page.size())
            c.offsets.push_back(at);
    }
    return c;
}

// Marks every page of the b-tree at root, with its overflow pages, as taken.
void takeTree(PageFile &file, quint32 root, std::vector<bool> &taken)
{
    std::vector<quint32> todo{root};
    QByteArray page;
    while (!todo.empty()) {
        const quint32 n = todo.back();
        todo.pop_back();
        if (!file.has(n) || taken[n])
            continue;
        taken[n] = true;
        if (!file.read(n, page))
            continue;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (!cells)
            continue;
        const bool interior = cells->type == kInteriorIndex || cells->type == kInteriorTable;
        if (interior)
            todo.push_back(u32At(page, cells->header + 8));
        for (qint64 at : cells->offsets) {
            if (interior) {
                if (at + 4 > page.size())
                    continue;
                const quint32 child = u32At(page, at);
                if (file.has(child) && !taken[child])
                    todo.push_back(child);
                at += 4;
            }
            if (cells->type == kInteriorTable)
                continue;
            quint64 size = 0, rowid = 0;
            int len = varintAt(page, at, page.size(), size);
            if (len == 0)
                continue;
            at += len;
            if (cells->type == kLeafTable) {
                if ((len = varintAt(page, at, page.size(), rowid)) == 0)
                    continue;
                at += len;
            }
            const std::optional<Payload> p = payloadAt(page, at, size, cells->type != kLeafTable, file.pages());
            if (p && p->local < p->size)
                takeChain(file, p->overflow, p->size - p->local, taken);
        }
    }
}

// Marks the free pages as taken.
void takeFreelist(PageFile &file, std::vector<bool> &taken)
{
    QByteArray page;
    for (quint32 trunk = file.freeTrunk(); file.has(trunk) && !taken[trunk];) {
        taken[trunk] = true;
        if (!file.read(trunk, page))
            return;
        const quint32 count = std::min<quint32>(u32At(page, 4), quint32(page.size() - 8) / 4);
        for (quint32 i = 0; i < count; ++i) {
            const quint32 leaf = u32At(page, 8 + 4 * qint64(i));
            if (file.has(leaf))
                taken[leaf] = true;
        }
        trunk = u32At(page, 0);
    }
}

// The values of a record of size bytes of which r holds the first ones
// (all of them for a whole record), or nothing when its header is not in
// r or not well formed. A value r does not hold whole is marked cut: it
// keeps the part r holds of a text or blob, and is Null otherwise.
std::optional<BrokenRow> decodeRecord(const QByteArray &r, quint64 size)
{
    quint64 headerSize = 0;
    const int len = varintAt(r, 0, r.size(), headerSize);
    if (len == 0 || headerSize < quint64(len) || headerSize > quint64(r.size()) || quint64(r.size()) > size)
        return std::nullopt;
    BrokenRow row;
    // Each value takes at least one byte of the header.
    const size_t most = size_t(std::min<quint64>(headerSize - quint64(len), 64));
    row.values.reserve(most);
    row.sizes.reserve(most);
    row.cut.reserve(most);
    qint64 pos = len;
    quint64 body = headerSize;
    while (pos < qint64(headerSize)) {
        quint64 t = 0;
        const int l = varintAt(r, pos, qint64(headerSize), t);
        if (l == 0 || row.values.size() >= kMaxColumns)
            return std::nullopt;
        pos += l;
        LooseValue v;
        quint64 n = 0;
        if (t >= 1 && t <= 6) {
            static constexpr quint64 widths[] = {1, 2, 3, 4, 6, 8};
            n = widths[t - 1];
            v.kind = LooseValue::Integer;
        } else if (t == 7) {
            n = 8;
            v.kind = LooseValue::Real;
        } else if (t == 8 || t == 9) {
            v.kind = LooseValue::Integer;
            v.integer = t == 9 ? 1 : 0;
        } else if (t >= 12) {
            n = (t - 12) / 2;
            v.kind = t % 2 ? LooseValue::Text : LooseValue::Blob;
        } else if (t != 0) {
            return std::nullopt;   // kept for SQLite's own use
        }
        if (n > size - body)
            return std::nullopt;
        const bool whole = body + n <= quint64(r.size());
        if (!whole) {
            if (v.kind == LooseValue::Text || v.kind == LooseValue::Blob)
                v.bytes = r.mid(qsizetype(std::min<quint64>(body, quint64(r.size()))));
            else
                v = LooseValue{};
        } else if (v.kind == LooseValue::Integer || v.kind == LooseValue::Real) {
            quint64 u = 0;
            for (quint64 i = 0; i < n; ++i)
                u = u << 8 | byteAt(r, qint64(body + i));
            if (v.kind == LooseValue::Real) {
                v.real = std::bit_cast<double>(u);
            } else if (n > 0) {
                if (n < 8 && (byteAt(r, qint64(body)) & 0x80))
                    u |= ~quint64(0) << (8 * n);
                v.integer = qint64(u);
            }
        } else if (v.kind != LooseValue::Null) {
            v.bytes = r.mid(qsizetype(body), qsizetype(n));
        }
        body += n;
        row.values.push_back(std::move(v));
        row.sizes.push_back(qint64(n));
        row.cut.push_back(!whole);
    }
    // A record fills its payload exactly.
    if (body != size)
        return std::nullopt;
    return row;
}

// Reads a payload whose overflow chain is followed only while each page
// leads where a sound chain would: on to a page the file has, never back
// into the chain, and nowhere from the last. record gets the payload as far
// as it can be trusted; returns whether it was read whole.
bool readChain(PageFile &file, const QByteArray &page, const Payload &p, QByteArray &record)
{
    record = page.mid(p.at, p.local);
    if (p.local == p.size)
        return true;
    const quint64 perPage = quint64(file.usable()) - 4;
    const quint64 needed = (p.size - p.local + perPage - 1) / perPage;
    std::unordered_set<quint32> chain;
    QByteArray next;
    quint32 o = p.overflow;
    for (quint64 k = 0; k < needed; ++k) {
        if (!file.has(o) || o == 1 || !chain.insert(o).second || !file.read(o, next))
            return false;
        const quint32 after = u32At(next, 0);
        const bool last = k + 1 == needed;
        if (last ? after != 0 : (!file.has(after) || after == 1 || chain.count(after)))
            return false;
        record.append(next.constData() + 4, qsizetype(std::min<quint64>(p.size - quint64(record.size()), perPage)));
        o = after;
    }
    return true;
}

// A row of the table list itself (type, name, table, root page, SQL), as
// its pages leave behind when the list is damaged: never a row of a table.
bool isSchemaRow(const std::vector<LooseValue> &v, int encoding)
{
    if (v.size() != 5 || v[0].kind != LooseValue::Text || v[3].kind != LooseValue::Integer)
        return false;
    const QString type = encoding == 1 ? QString::fromUtf8(v[0].bytes)
                                       : QStringDecoder(encoding == 2 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)(v[0].bytes);
    return type == QLatin1String("table") || type == QLatin1String("index") || type == QLatin1String("view")
        || type == QLatin1String("trigger");
}

}  // namespace

std::vector<BrokenRow> brokenRows(const QString &path, qint64 root)
{
    std::vector<BrokenRow> found;
    PageFile file(path);
    if (!file.has(quint32(std::clamp<qint64>(root, 0, 0x7fffffff))))
        return found;
    std::vector<bool> seen(size_t(file.pages()) + 1, false);
    std::vector<quint32> todo{quint32(root)};
    QByteArray page;
    while (!todo.empty()) {
        const quint32 n = todo.back();
        todo.pop_back();
        if (!file.has(n) || seen[n] || !file.read(n, page))
            continue;
        seen[n] = true;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (!cells || (cells->type != kInteriorTable && cells->type != kLeafTable))
            continue;
        if (cells->type == kInteriorTable) {
            todo.push_back(u32At(page, cells->header + 8));
            for (const qint64 at : cells->offsets)
                if (at + 4 <= page.size())
                    todo.push_back(u32At(page, at));
            continue;
        }
        for (const qint64 at : cells->offsets) {
            quint64 rowid = 0;
            const std::optional<Payload> p = leafCellAt(page, at, file.pages(), rowid);
            if (!p || p->local == p->size)
                continue;
            QByteArray record;
            if (readChain(file, page, *p, record))
                continue;
            std::optional<BrokenRow> row = decodeRecord(record, p->size);
            if (!row)
                continue;
            row->rowid = qint64(rowid);
            found.push_back(std::move(*row));
        }
    }
    return found;
}

namespace {

// The positions in ids of a longest run of strictly growing row ids, each
// in (lo, hi]: the rows that stand in their place.
std::vector<bool> inPlace(const std::vector<qint64> &ids, qint64 lo, qint64 hi)
{
    std::vector<size_t> tails;                 // tails[k]: position of the smallest last id of a run of k + 1
    std::vector<size_t> before(ids.size(), SIZE_MAX);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] <= lo || ids[i] > hi)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), ids[i], [&ids](size_t t, qint64 v) { return ids[t] < v; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(ids.size(), false);
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i])
        keep[i] = true;
    return keep;
}

}  // namespace

TreeWalk walkTree(const QString &path, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough)
{
    PageFile file(path);
    return walkTree(file, root, fits, take, keptThrough);
}

namespace {

TreeWalk walkTree(PageFile &file, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough)
{
    TreeWalk walk;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
    if (!file.has(quint32(std::clamp<qint64>(root, 0, 0x7fffffff)))) {
        walk.lostUnknown = true;
        return walk;
    }
    struct Todo
    {
        quint32 page;
        qint64 lo, hi;   // the row ids below it lie in (lo, hi]
    };
    std::vector<Todo> todo{{quint32(root), lowest, highest}};
    std::vector<bool> seen(size_t(file.pages()) + 1, false);
    qint64 last = lowest;          // the last row id in its place
    std::vector<TreeRow> waiting;  // rows out of place after last, until the next row in place tells their room
    std::vector<TreeRow> strays;
    auto hand = [&walk, &take](TreeRow &row) {
        if (take(row))
            ++walk.read;
    };
    auto giveUpWaiting = [&] {
        for (TreeRow &row : waiting) {
            row.stray = true;
            strays.push_back(std::move(row));
        }
        waiting.clear();
    };
    auto lose = [&](qint64 lo, qint64 hi) {
        giveUpWaiting();
        if (hi == highest) {
            walk.lostUnknown = true;
            return;
        }
        const qint64 from = std::max({lo, last, qint64(0)});
        // A range wider than any table's rows tells of a damaged key.
        if (hi - from > (qint64(1) << 32)) {
            walk.lostUnknown = true;
            return;
        }
        if (hi > from) {
            walk.lostUpTo += hi - from;
            walk.lostRanges.emplace_back(from, hi);
        }
    };
    QByteArray page;
    while (!todo.empty()) {
        const Todo t = todo.back();
        todo.pop_back();
        if (keptThrough && t.hi <= *keptThrough && t.hi > t.lo && file.has(t.page) && !seen[t.page]) {
            seen[t.page] = true;
            walk.skipped.push_back(t.page);
            giveUpWaiting();
            last = std::max(last, t.hi);
            continue;
        }
        if (!file.has(t.page) || seen[t.page] || !file.read(t.page, page)) {
            if (!file.has(t.page) || !seen[t.page])
                lose(t.lo, t.hi);
            continue;
        }
        seen[t.page] = true;
        const std::optional<Cells> cells = cellsOf(t.page, page);
        if (!cells || (cells->type != kInteriorTable && cells->type != kLeafTable)) {
            lose(t.lo, t.hi);
            continue;
        }
        if (cells->type == kInteriorTable) {
            std::vector<Todo> children;
            qint64 lo = t.lo;
            for (const qint64 at : cells->offsets) {
                quint64 key = 0;
                if (at + 4 > page.size() || varintAt(page, at + 4, page.size(), key) == 0)
                    continue;
                const qint64 hi = std::clamp(qint64(key), lo, t.hi);
                children.push_back({u32At(page, at), lo, hi});
                lo = hi;
            }
            children.push_back({u32At(page, cells->header + 8), lo, t.hi});
            todo.insert(todo.end(), children.rbegin(), children.rend());
            continue;
        }
        std::vector<TreeRow> rows;
        qint64 unreadable = 0, fitting = 0;
        for (qint64 at : cells->offsets) {
            quint64 rowid = 0;
            const std::optional<Payload> p = leafCellAt(page, at, file.pages(), rowid);
            std::optional<BrokenRow> decoded;
            if (p) {
                QByteArray record;
                readChain(file, page, *p, record);
                decoded = decodeRecord(record, p->size);
            }
            if (!decoded) {
                ++unreadable;
                continue;
            }
            TreeRow row;
            static_cast<BrokenRow &>(row) = std::move(*decoded);
            row.rowid = qint64(rowid);
            fitting += fits(row.values);
            rows.push_back(std::move(row));
        }
        if (rows.empty() || fitting * 2 < qint64(rows.size())) {
            walk.foreignPages += !rows.empty();
            lose(t.lo, t.hi);
            continue;
        }
        walk.pages.push_back(t.page);
        walk.unreadable += unreadable;
        std::vector<qint64> ids;
        ids.reserve(rows.size());
        for (const TreeRow &row : rows)
            ids.push_back(row.rowid);
        const std::vector<bool> keep = inPlace(ids, std::max(t.lo, last), t.hi);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!keep[i]) {
                waiting.push_back(std::move(rows[i]));
                continue;
            }
            // Rows out of place between two in place take the row ids
            // between them when those are just enough.
            if (!waiting.empty()) {
                qint64 after = last == lowest ? 0 : last;
                if (rows[i].rowid - after - 1 == qint64(waiting.size())) {
                    for (TreeRow &w : waiting) {
                        w.rowid = ++after;
                        w.moved = true;
                        hand(w);
                    }
                    waiting.clear();
                } else {
                    giveUpWaiting();
                }
            }
            last = rows[i].rowid;
            hand(rows[i]);
        }
    }
    giveUpWaiting();
    for (TreeRow &row : strays)
        hand(row);
    return walk;
}

}  // namespace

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
    const quint32 pages = quint32(std::min<qint64>(size / pageSize, 0x7fffffff));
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
    mend.encoding = u32At(m, 56) != 1;
    put32(56, 1);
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

LooseRows readLooseRows(const QString &path, const std::vector<qint64> &roots, const std::vector<qint64> &pages)
{
    LooseRows found;
    PageFile file(path);
    if (file.pages() == 0)
        return found;
    found.textEncoding = file.encoding();
    std::vector<bool> taken(size_t(file.pages()) + 1, false);
    takeTree(file, 1, taken);
    for (const qint64 root : roots)
        if (root > 0 && root <= qint64(file.pages()))
            takeTree(file, quint32(root), taken);
    for (const qint64 n : pages)
        if (n > 0 && n <= qint64(file.pages()))
            taken[size_t(n)] = true;
    takeFreelist(file, taken);

    QByteArray page;
    for (quint32 n = 1; n <= file.pages(); ++n) {
        if (taken[n] || !file.read(n, page))
            continue;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (!cells || cells->type != kLeafTable)
            continue;
        for (qint64 at : cells->offsets) {
            quint64 rowid = 0;
            const std::optional<Payload> p = leafCellAt(page, at, file.pages(), rowid);
            std::optional<QByteArray> record;
            if (p)
                record = readPayload(file, page, *p);
            std::optional<BrokenRow> decoded;
            if (record)
                decoded = decodeRecord(*record, quint64(record->size()));
            if (!decoded) {
                ++found.unreadable;
                continue;
            }
            if (isSchemaRow(decoded->values, found.textEncoding))
                continue;
            found.rows.push_back({qint64(rowid), std::move(decoded->values)});
        }
    }
    return found;
}

}  // namespace dao
