// The pages of an SQLite file read with plain file reads, never outside a
// page: b-tree pages and their cells, payloads and their overflow chains,
// and records decoded into values. What makes no sense is refused, never
// read past.
#pragma once

#include "platform/engine/KeptDescriptors.h"
#include "platform/engine/LoosePages.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

namespace dao::pages {

// Page types of the b-trees.
constexpr quint8 kInteriorIndex = 0x02, kInteriorTable = 0x05, kLeafIndex = 0x0A, kLeafTable = 0x0D;
// SQLite never writes a longer value or more columns; anything beyond is damage.
constexpr quint64 kMaxPayload = 1000000000;
constexpr size_t kMaxColumns = 32767;

inline quint8 byteAt(const QByteArray &b, qint64 at)
{
    return quint8(b.at(at));
}

inline quint16 u16At(const QByteArray &b, qint64 at)
{
    return quint16(byteAt(b, at) << 8 | byteAt(b, at + 1));
}

inline quint32 u32At(const QByteArray &b, qint64 at)
{
    return quint32(byteAt(b, at)) << 24 | quint32(byteAt(b, at + 1)) << 16 | quint32(byteAt(b, at + 2)) << 8 | byteAt(b, at + 3);
}

// The variable-length integer at b[at]; its length in bytes, or 0 when it
// runs past end.
inline int varintAt(const QByteArray &b, qint64 at, qint64 end, quint64 &v)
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
    // The file is read through its kept descriptor (files::keptDescriptor),
    // never closed while SQLite may hold a lock on it.
    explicit PageFile(const QString &path, const QByteArray &header = {}) : fd_(files::keptDescriptor(path))
    {
        const qint64 fileSize = files::sizeOf(path);
        if (fd_ < 0 || fileSize < 0)
            return;
        const QByteArray h = header.size() == 100 ? header : files::readAt(path, 0, 100);
        if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
            return;
        const quint32 size = u16At(h, 16) == 1 ? 65536 : u16At(h, 16);
        if (size < 512 || size > 65536 || (size & (size - 1)) != 0 || size - byteAt(h, 20) < 480)
            return;
        pageSize_ = size;
        usable_ = size - byteAt(h, 20);
        pages_ = quint32(std::min<qint64>(fileSize / size, 0x7fffffff));
        freeTrunk_ = u32At(h, 32);
        // A file shorter than whole pages, or than the page count its
        // header gives (when that count is current), was cut short.
        cut_ = fileSize % size != 0 || (u32At(h, 92) == u32At(h, 24) && u32At(h, 28) > pages_);
        const quint32 encoding = u32At(h, 56);
        encoding_ = encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
    }

    quint32 pages() const { return pages_; }
    quint32 usable() const { return usable_; }
    quint32 freeTrunk() const { return freeTrunk_; }
    int encoding() const { return encoding_; }
    bool has(quint32 n) const { return n >= 1 && n <= pages_; }
    bool cut() const { return cut_; }

    bool read(quint32 n, QByteArray &page)
    {
        if (!has(n))
            return false;
        // The buffer of the page read before is read into again.
        page.resize(pageSize_);
        qint64 got = 0;
        while (got < qint64(pageSize_)) {
            const ssize_t r = ::pread(fd_, page.data() + got, size_t(pageSize_ - got), off_t(qint64(n - 1) * pageSize_ + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += r;
        }
        page.truncate(usable_);
        return true;
    }

    // Takes overflow page n for the chain being read; false when a chain
    // read before took it already: one page never holds two values.
    bool takeOverflow(quint32 n)
    {
        if (taken_.empty())
            taken_.resize(size_t(pages_) + 1, false);
        if (!has(n) || taken_[n])
            return false;
        taken_[n] = true;
        return true;
    }

private:
    int fd_ = -1;
    std::vector<bool> taken_;
    quint32 pageSize_ = 0, usable_ = 0, pages_ = 0, freeTrunk_ = 0;
    int encoding_ = 1;
    bool cut_ = false;
};

// Where a cell's payload lies: its first bytes on the page, the rest on a
// chain of overflow pages.
struct Payload
{
    quint64 size = 0;
    qint64 at = 0;
    quint32 local = 0;
    quint32 overflow = 0;   // the first overflow page, when local < size
};

std::optional<Payload> payloadAt(const QByteArray &page, qint64 at, quint64 size, bool index, quint32 pages);

// The payload of the table-leaf cell at offset at of page, and its row id;
// nothing when the cell's head cannot be read.
std::optional<Payload> leafCellAt(const QByteArray &page, qint64 at, quint32 pages, quint64 &rowid);

// The whole payload, or nothing when its overflow chain breaks or loops.
std::optional<QByteArray> readPayload(PageFile &file, const QByteArray &page, const Payload &p);

// The cell pointers of a b-tree page: header offset, type, and the offsets
// of its cells; nothing when the page is no b-tree page.
struct Cells
{
    qint64 header = 0;
    quint8 type = 0;
    std::vector<qint64> offsets;
    qint64 bad = 0;   // cell pointers that point outside the cell content area: cells lost
};

std::optional<Cells> cellsOf(quint32 n, const QByteArray &page);

// The values of a record of size bytes of which r holds the first ones
// (all of them for a whole record), or nothing when its header is not in
// r or not well formed. A value r does not hold whole is marked cut: it
// keeps the part r holds of a text or blob, and is Null otherwise. Texts
// and blobs borrowed are not copied: they stand for bytes of r, which must
// outlive them.
std::optional<BrokenRow> decodeRecord(const QByteArray &r, quint64 size, bool borrowed = false);

// Reads a payload whose overflow chain is followed only while each page
// leads where a sound chain would: on to a page the file has, never back
// into the chain or into one read before through the same file, for as
// many pages as the cell's size needs (the last page's link is not read:
// the size tells where the value ends). record gets the payload as far
// as it can be trusted; returns whether it was read whole. A payload the
// page holds whole is borrowed from it when borrowed says so.
bool readChain(PageFile &file, const QByteArray &page, const Payload &p, QByteArray &record, bool borrowed = false);

// Walks the table b-tree at root of file as walkTree does.
TreeWalk walkTree(PageFile &file, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough = std::nullopt);

}  // namespace dao::pages
