// The rows of a table b-tree read from its pages, each where its
// neighbours place it, and the rows whose overflow chains break.
#include "platform/engine/LoosePages.h"
#include "platform/engine/PageFile.h"

#include <algorithm>
#include <limits>

namespace dao {

namespace pages {

namespace {

// The positions in ids of a longest run of strictly growing row ids, each
// in (lo, hi]: the rows that stand in their place. Where rows share one
// row id (one of them damaged into its neighbour's), the one kept in place
// is the one that leaves the others room: a row before it needs a free row
// id below, a row after it one above.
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
    std::vector<size_t> kept;
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i])
        kept.push_back(i);
    std::reverse(kept.begin(), kept.end());
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t i = kept[k];
        // The run of rows around i that bear i's row id, between the rows
        // kept before and after it.
        size_t first = i, last = i;
        const size_t from = k > 0 ? kept[k - 1] + 1 : 0, to = k + 1 < kept.size() ? kept[k + 1] : ids.size();
        while (first > from && ids[first - 1] == ids[i])
            --first;
        while (last + 1 < to && ids[last + 1] == ids[i])
            ++last;
        size_t choice = i;
        if (first != last) {
            // Row ids are compared as unsigned distances: no sum overflows.
            const qint64 below = k > 0 ? ids[kept[k - 1]] : lo, above = k + 1 < kept.size() ? ids[kept[k + 1]] : hi;
            const quint64 roomBelow = quint64(ids[i]) - quint64(below) - 1;
            const quint64 roomAbove = above == hi && k + 1 == kept.size() ? quint64(hi) - quint64(ids[i]) : quint64(above) - quint64(ids[i]) - 1;
            auto fitsAt = [&](size_t c) { return quint64(c - first) <= roomBelow && quint64(last - c) <= roomAbove; };
            if (!fitsAt(choice))
                for (size_t c = first; c <= last; ++c)
                    if (fitsAt(c)) {
                        choice = c;
                        break;
                    }
        }
        keep[choice] = true;
    }
    return keep;
}

// A walk over the pages of a table b-tree (see walkTree).
class TreeWalker
{
public:
    using Fits = std::function<bool(const std::vector<LooseValue> &)>;
    using Take = std::function<bool(TreeRow &)>;

    TreeWalker(PageFile &file, const Fits &fits, const Take &take, std::optional<qint64> keptThrough)
        : file_(file), fits_(fits), take_(take), keptThrough_(keptThrough), seen_(size_t(file.pages()) + 1, false)
    {
    }

    TreeWalk run(qint64 root);

private:
    static constexpr qint64 kLowest = std::numeric_limits<qint64>::min(), kHighest = std::numeric_limits<qint64>::max();
    struct Todo
    {
        quint32 page;
        qint64 lo, hi;   // the row ids below it lie in (lo, hi]
    };

    void hand(TreeRow &row)
    {
        if (take_(row))
            ++walk_.read;
    }
    void giveUpWaiting();
    void lose(qint64 lo, qint64 hi);
    bool skipsKept(const Todo &t);
    void interior(const Todo &t, const Cells &cells);
    void leaf(const Todo &t, const Cells &cells);
    void handInPlace(std::vector<TreeRow> &rows, const Todo &t);

    PageFile &file_;
    const Fits &fits_;
    const Take &take_;
    const std::optional<qint64> keptThrough_;
    TreeWalk walk_;
    std::vector<Todo> todo_;
    std::vector<bool> seen_;
    QByteArray page_;
    qint64 last_ = kLowest;          // the last row id in its place
    std::vector<TreeRow> waiting_;   // rows out of place after last_, until the next row in place tells their room
    std::vector<TreeRow> strays_;
};

void TreeWalker::giveUpWaiting()
{
    for (TreeRow &row : waiting_) {
        row.stray = true;
        strays_.push_back(std::move(row));
    }
    waiting_.clear();
}

// The rows (lo, hi] below a page that could not be read are lost.
void TreeWalker::lose(qint64 lo, qint64 hi)
{
    giveUpWaiting();
    if (hi == kHighest) {
        walk_.lostUnknown = true;
        return;
    }
    const qint64 from = std::max({lo, last_, qint64(0)});
    // A range wider than any table's rows tells of a damaged key.
    if (hi - from > (qint64(1) << 32)) {
        walk_.lostUnknown = true;
        return;
    }
    if (hi > from) {
        walk_.lostUpTo += hi - from;
        walk_.lostRanges.emplace_back(from, hi);
    }
}

// A subtree whose rows were all kept already is left unread.
bool TreeWalker::skipsKept(const Todo &t)
{
    if (!keptThrough_ || t.hi > *keptThrough_ || t.hi <= t.lo || !file_.has(t.page) || seen_[t.page])
        return false;
    seen_[t.page] = true;
    walk_.skipped.push_back(t.page);
    giveUpWaiting();
    last_ = std::max(last_, t.hi);
    return true;
}

void TreeWalker::interior(const Todo &t, const Cells &cells)
{
    std::vector<Todo> children;
    qint64 lo = t.lo;
    // A child whose cell cannot be read is lost, and where its rows lay
    // among its neighbours' is not known.
    if (cells.bad)
        walk_.lostUnknown = true;
    for (const qint64 at : cells.offsets) {
        quint64 key = 0;
        if (at + 4 > page_.size() || varintAt(page_, at + 4, page_.size(), key) == 0) {
            walk_.lostUnknown = true;
            continue;
        }
        const qint64 hi = std::clamp(qint64(key), lo, t.hi);
        children.push_back({u32At(page_, at), lo, hi});
        lo = hi;
    }
    children.push_back({u32At(page_, cells.header + 8), lo, t.hi});
    todo_.insert(todo_.end(), children.rbegin(), children.rend());
}

void TreeWalker::leaf(const Todo &t, const Cells &cells)
{
    // The rows of the page borrow their texts from the page and from
    // records, which live until the page's rows are handed on; a row
    // that waits for a later page takes its own copy.
    std::vector<TreeRow> rows;
    std::vector<QByteArray> records;
    qint64 unreadable = 0, fitting = 0;
    for (qint64 at : cells.offsets) {
        quint64 rowid = 0;
        const std::optional<Payload> p = leafCellAt(page_, at, file_.pages(), rowid);
        std::optional<BrokenRow> decoded;
        if (p) {
            QByteArray record;
            readChain(file_, page_, *p, record, true);
            decoded = decodeRecord(record, p->size, true);
            records.push_back(std::move(record));
        }
        if (!decoded) {
            ++unreadable;
            continue;
        }
        TreeRow row;
        static_cast<BrokenRow &>(row) = std::move(*decoded);
        row.rowid = qint64(rowid);
        fitting += fits_(row.values);
        rows.push_back(std::move(row));
    }
    if (rows.empty() || fitting * 2 < qint64(rows.size())) {
        walk_.foreignPages += !rows.empty();
        lose(t.lo, t.hi);
        return;
    }
    walk_.pages.push_back(t.page);
    // A cell whose pointer leads outside the page's cells is a row lost.
    walk_.unreadable += unreadable + cells.bad;
    handInPlace(rows, t);
}

// Hands on the rows of a leaf in their places; rows out of place wait for
// the next row in place to tell whether there is room for them.
void TreeWalker::handInPlace(std::vector<TreeRow> &rows, const Todo &t)
{
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const TreeRow &row : rows)
        ids.push_back(row.rowid);
    const std::vector<bool> keep = inPlace(ids, std::max(t.lo, last_), t.hi);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!keep[i]) {
            for (LooseValue &v : rows[i].values)
                if (v.kind == LooseValue::Text || v.kind == LooseValue::Blob)
                    v.bytes = QByteArray(v.bytes.constData(), v.bytes.size());
            waiting_.push_back(std::move(rows[i]));
            continue;
        }
        // Rows out of place between two in place take the row ids
        // between them when those are just enough.
        if (!waiting_.empty()) {
            qint64 after = last_ == kLowest ? 0 : last_;
            // Counted without a sign: row ids may lie anywhere in 64 bits.
            if (rows[i].rowid > after && quint64(rows[i].rowid) - quint64(after) - 1 == quint64(waiting_.size())) {
                for (TreeRow &w : waiting_) {
                    w.rowid = ++after;
                    w.moved = true;
                    hand(w);
                }
                waiting_.clear();
            } else {
                giveUpWaiting();
            }
        }
        last_ = rows[i].rowid;
        hand(rows[i]);
    }
}

TreeWalk TreeWalker::run(qint64 root)
{
    if (!file_.has(quint32(std::clamp<qint64>(root, 0, 0x7fffffff)))) {
        walk_.lostUnknown = true;
        walk_.missing = 1;
        return walk_;
    }
    todo_.push_back({quint32(root), kLowest, kHighest});
    while (!todo_.empty()) {
        const Todo t = todo_.back();
        todo_.pop_back();
        if (skipsKept(t))
            continue;
        // A page reached twice is read once: the rows the second pointer
        // should lead to are not there, and are sought elsewhere.
        if (!file_.has(t.page) || seen_[t.page] || !file_.read(t.page, page_)) {
            walk_.twice += file_.has(t.page) && seen_[t.page];
            walk_.missing += !file_.has(t.page);
            lose(t.lo, t.hi);
            continue;
        }
        seen_[t.page] = true;
        const std::optional<Cells> cells = cellsOf(t.page, page_);
        if (!cells || (cells->type != kInteriorTable && cells->type != kLeafTable))
            lose(t.lo, t.hi);
        else if (cells->type == kInteriorTable)
            interior(t, *cells);
        else
            leaf(t, *cells);
    }
    giveUpWaiting();
    for (TreeRow &row : strays_)
        hand(row);
    return walk_;
}

}  // namespace

TreeWalk walkTree(PageFile &file, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough)
{
    return TreeWalker(file, fits, take, keptThrough).run(root);
}

}  // namespace pages

using namespace pages;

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

TreeWalk walkTree(const QString &path, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough)
{
    PageFile file(path);
    return walkTree(file, root, fits, take, keptThrough);
}

}  // namespace dao
