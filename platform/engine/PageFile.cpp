// The pages of an SQLite file read with plain file reads.
#include "platform/engine/PageFile.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

namespace dao::pages {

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
        else
            ++c.bad;
    }
    return c;
}

// The values of a record of size bytes of which r holds the first ones
// (all of them for a whole record), or nothing when its header is not in
// r or not well formed. A value r does not hold whole is marked cut: it
// keeps the part r holds of a text or blob, and is Null otherwise. Texts
// and blobs borrowed are not copied: they stand for bytes of r, which must
// outlive them.
std::optional<BrokenRow> decodeRecord(const QByteArray &r, quint64 size, bool borrowed)
{
    auto bytesOf = [&r, borrowed](quint64 from, quint64 count) {
        return borrowed ? QByteArray::fromRawData(r.constData() + from, qsizetype(count)) : r.mid(qsizetype(from), qsizetype(count));
    };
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
            {
                const quint64 from = std::min<quint64>(body, quint64(r.size()));
                v.bytes = bytesOf(from, quint64(r.size()) - from);
            }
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
            v.bytes = bytesOf(body, n);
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
// into the chain or into one read before through the same file, for as
// many pages as the cell's size needs (the last page's link is not read:
// the size tells where the value ends). record gets the payload as far
// as it can be trusted; returns whether it was read whole. A payload the
// page holds whole is borrowed from it when borrowed says so.
bool readChain(PageFile &file, const QByteArray &page, const Payload &p, QByteArray &record, bool borrowed)
{
    if (p.local == p.size) {
        record = borrowed ? QByteArray::fromRawData(page.constData() + p.at, p.local) : page.mid(p.at, p.local);
        return true;
    }
    record = page.mid(p.at, p.local);
    const quint64 perPage = quint64(file.usable()) - 4;
    const quint64 needed = (p.size - p.local + perPage - 1) / perPage;
    std::unordered_set<quint32> chain;
    QByteArray next;
    quint32 o = p.overflow;
    for (quint64 k = 0; k < needed; ++k) {
        if (!file.has(o) || o == 1 || !chain.insert(o).second || !file.takeOverflow(o) || !file.read(o, next))
            return false;
        // The last page's link is not followed: the size the cell declares
        // tells where the value ends, as SQLite reads it.
        const quint32 after = u32At(next, 0);
        const bool last = k + 1 == needed;
        if (!last && (!file.has(after) || after == 1 || chain.count(after)))
            return false;
        record.append(next.constData() + 4, qsizetype(std::min<quint64>(p.size - quint64(record.size()), perPage)));
        o = after;
    }
    return true;
}

}  // namespace dao::pages
