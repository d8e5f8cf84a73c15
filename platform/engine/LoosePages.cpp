// Rows read straight from the loose pages of a damaged card file: table
// leaf pages that no b-tree reaches and that are not free.
#include "platform/engine/LoosePages.h"
#include "platform/engine/PageFile.h"

#include <QStringDecoder>

#include <algorithm>

namespace dao {

using namespace pages;

namespace {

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

// Marks the overflow pages of the cells of a b-tree page as taken; todo,
// when given, gets the page's children.
void takeCells(PageFile &file, const QByteArray &page, const Cells &cells, std::vector<bool> &taken, std::vector<quint32> *todo)
{
    const bool interior = cells.type == kInteriorIndex || cells.type == kInteriorTable;
    if (interior && todo)
        todo->push_back(u32At(page, cells.header + 8));
    for (qint64 at : cells.offsets) {
        if (interior) {
            if (at + 4 > page.size())
                continue;
            const quint32 child = u32At(page, at);
            if (todo && file.has(child) && !taken[child])
                todo->push_back(child);
            at += 4;
        }
        if (cells.type == kInteriorTable)
            continue;
        quint64 size = 0, rowid = 0;
        int len = varintAt(page, at, page.size(), size);
        if (len == 0)
            continue;
        at += len;
        if (cells.type == kLeafTable) {
            if ((len = varintAt(page, at, page.size(), rowid)) == 0)
                continue;
            at += len;
        }
        const std::optional<Payload> p = payloadAt(page, at, size, cells.type != kLeafTable, file.pages());
        if (p && p->local < p->size)
            takeChain(file, p->overflow, p->size - p->local, taken);
    }
}

// Marks every page of the b-tree at root, with its overflow pages, as taken;
// returns whether the tree leads to a page past the end of the file.
bool takeTree(PageFile &file, quint32 root, std::vector<bool> &taken)
{
    std::vector<quint32> todo{root};
    QByteArray page;
    bool past = false;
    while (!todo.empty()) {
        const quint32 n = todo.back();
        todo.pop_back();
        past = past || n > file.pages();
        if (!file.has(n) || taken[n])
            continue;
        taken[n] = true;
        if (!file.read(n, page))
            continue;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (cells)
            takeCells(file, page, *cells, taken, &todo);
    }
    return past;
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
            if (takeTree(file, quint32(root), taken))
                found.pastTheEnd.push_back(root);
    for (const qint64 n : pages)
        if (n > 0 && n <= qint64(file.pages()))
            taken[size_t(n)] = true;
    takeFreelist(file, taken);

    found.cut = file.cut();
    // The loose b-tree pages, their overflow pages taken first: a page
    // that is neither is one whose content is not known.
    QByteArray page;
    std::vector<bool> loose(taken.size(), false);
    for (quint32 n = 1; n <= file.pages(); ++n) {
        if (taken[n] || !file.read(n, page))
            continue;
        if (const std::optional<Cells> cells = cellsOf(n, page)) {
            loose[n] = true;
            takeCells(file, page, *cells, taken, nullptr);
        }
    }
    for (quint32 n = 1; n <= file.pages(); ++n)
        found.unaccounted += !taken[n] && !loose[n];
    for (quint32 n = 1; n <= file.pages(); ++n) {
        if (!loose[n] || !file.read(n, page))
            continue;
        const std::optional<Cells> cells = cellsOf(n, page);
        if (!cells || cells->type != kLeafTable)
            continue;
        found.unreadable += cells->bad;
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
