// Rows found again in the loose pages of a damaged file, given back to the
// tables whose b-trees lost them.
#include "platform/engine/LooseRowsBack.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/RowCopy.h"

#include <algorithm>
#include <limits>

namespace dao::maintenance {

namespace {

// A table loose rows may go to.
struct Target
{
    size_t report;                    // its line in report.tables; none for the others
    std::vector<std::string> columns;
    std::vector<QString> names;
    std::vector<ColumnType> types;    // none for the others: any value fits them
    bool fill = false;
    bool entryLost = false;           // its entry was lost or damaged: its rows are all on loose pages
    std::vector<size_t> rows;         // positions in found.loose.rows
};

// The tables sought that the rebuilt file has, those of fill to be filled,
// and the lost tables of others (by their numbers of columns).
std::vector<Target> targetsOf(DatabaseImpl &dst, const std::vector<size_t> &fill, const std::vector<size_t> &sought,
                              const std::vector<size_t> &others, const RepairReport &report)
{
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::vector<Target> targets;
    for (const size_t columns : others)
        targets.push_back({none, std::vector<std::string>(columns), {}, {}, false, true, {}});
    for (const size_t i : sought) {
        if (report.tables[i].tableLost)
            continue;
        const RepairReport::TableRows &line = report.tables[i];
        Target t{i, {}, {}, {}, std::find(fill.cbegin(), fill.cend(), i) != fill.cend(), line.remade || line.entryDamaged, {}};
        for (const auto &[name, type] : dst.columnsOf(report.tables[i].table)) {
            t.columns.push_back(jet::quoteIdent(name));
            t.names.push_back(name);
            t.types.push_back(type);
        }
        if (!t.columns.empty())
            targets.push_back(std::move(t));
    }
    return targets;
}

// Gives each loose row not taken yet to the one target it can belong to,
// when that one is to be filled. Where it fits several, a table whose entry
// was lost (all of whose rows are on loose pages) is the one, when it is
// the only such.
void assignRows(std::vector<Target> &targets, LooseRowsFound &found)
{
    const std::vector<LooseRow> &loose = found.loose.rows;
    auto fits = [](const LooseRow &row, const Target &t) {
        for (size_t i = 0; i < t.types.size() && i < row.values.size(); ++i)
            if (!storedFits(storageOf(row.values[i]), t.types[i]))
                return false;
        return true;
    };
    for (size_t r = 0; r < loose.size(); ++r) {
        if (found.taken[r])
            continue;
        const size_t values = loose[r].values.size();
        Target *exact = nullptr, *wider = nullptr, *exactLost = nullptr, *widerLost = nullptr;
        int exacts = 0, widers = 0, exactsLost = 0, widersLost = 0;
        for (Target &t : targets) {
            if (t.columns.size() < values || !fits(loose[r], t))
                continue;
            if (t.columns.size() == values) {
                ++exacts, exact = &t;
                if (t.entryLost)
                    ++exactsLost, exactLost = &t;
            } else {
                ++widers, wider = &t;
                if (t.entryLost)
                    ++widersLost, widerLost = &t;
            }
        }
        Target *to = exacts == 1 ? exact
                   : exacts > 1   ? (exactsLost == 1 ? exactLost : nullptr)
                   : widers == 1  ? wider
                                  : widersLost == 1 ? widerLost : nullptr;
        if (to && to->fill) {
            to->rows.push_back(r);
            found.taken[r] = true;
        }
    }
}

// Whether the row the table holds under row's row id has row's values
// (the table's other columns aside).
bool holdsAlike(DatabaseImpl &dst, const Target &t, const QString &table, const LooseRow &row, int textEncoding)
{
    std::string sql = "SELECT 1 FROM " + jet::quoteIdent(table) + " WHERE rowid = ?1";
    for (size_t i = 0; i < row.values.size() && i < t.columns.size(); ++i)
        sql += " AND " + t.columns[i] + " IS ?" + std::to_string(i + 2);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(dst.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_bind_int64(st, 1, row.rowid);
    for (size_t i = 0; i < row.values.size() && i < t.columns.size(); ++i) {
        qint64 kept = 0;
        bindLoose(st, int(i) + 2, row.values[i], textEncoding, kept);
    }
    const bool alike = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return alike;
}

// Writes the rows given to t into its table; rows the table holds already
// (read from its b-tree) are kept as they were read, and a loose row of
// other values under the same row id is counted lost.
void writeRows(DatabaseImpl &dst, Target &t, const LooseRowsFound &found, const LostRanges &lostRanges, std::vector<CutValue> &cut,
               RepairReport &report)
{
    const std::vector<LooseRow> &loose = found.loose.rows;
    RepairReport::TableRows &line = report.tables[t.report];
    std::stable_sort(t.rows.begin(), t.rows.end(), [&loose](size_t a, size_t b) { return loose[a].rowid < loose[b].rowid; });
    RowWriter writer(dst, line.table, t.report, cut);
    const auto rangesIt = lostRanges.find(t.report);
    std::optional<qint64> last;
    qint64 gained = 0, known = 0;
    for (const size_t r : t.rows) {
        const LooseRow &row = loose[r];
        if (last == row.rowid) {
            ++line.lost;   // a row id met twice keeps the row met first
            continue;
        }
        last = row.rowid;
        if (rowExists(dst, line.table, row.rowid)) {
            if (!holdsAlike(dst, t, line.table, row, found.loose.textEncoding))
                ++line.lost;
            continue;
        }
        BrokenRow whole;
        whole.values = row.values;
        if (writer.write(row.rowid, whole, found.loose.textEncoding)) {
            ++line.saved;
            ++gained;
            // Only a row where rows are known to be missing makes up
            // for one of them; any other tells that the count of those
            // lost was not whole.
            if (rangesIt != lostRanges.cend()
                && std::any_of(rangesIt->second.cbegin(), rangesIt->second.cend(),
                               [&row](const auto &range) { return row.rowid > range.first && row.rowid <= range.second; }))
                ++known;
        } else {
            ++line.lost;
        }
    }
    line.foundLoose += gained;
    line.lost -= std::min(line.lost, known);
    if (gained > known)
        line.lostUnknown = true;
    if (gained)
        report.done << QStringLiteral("%1 rows of table %2 were found again in loose pages.").arg(gained).arg(line.table);
}

}  // namespace

// A row goes to the one table sought with as many columns as the row has
// values, whose columns' types its values fit; a row with fewer values
// (written before columns were added) to the one such table with more
// columns, its missing values the columns' defaults.
void takeBackLooseRows(DatabaseImpl &dst, const QString &path, const std::vector<qint64> &roots, const std::vector<qint64> &tablePages,
                       const std::vector<size_t> &fill, const std::vector<size_t> &sought, const std::vector<size_t> &others,
                       const LostRanges &lostRanges, LooseRowsFound &found, std::vector<CutValue> &cut, RepairReport &report)
{
    std::vector<Target> targets = targetsOf(dst, fill, sought, others, report);
    if (std::none_of(targets.cbegin(), targets.cend(), [](const Target &t) { return t.fill; }))
        return;
    if (!found.read) {
        found.read = true;
        found.loose = found.ahead.valid() ? found.ahead.get() : readLooseRows(path, roots, tablePages);
        found.taken.assign(found.loose.rows.size(), false);
        if (found.loose.unreadable)
            report.lost << QStringLiteral("%1 rows in loose pages of the file could not be read.").arg(found.loose.unreadable);
    }
    assignRows(targets, found);
    dst.exec("BEGIN");
    for (Target &t : targets)
        if (!t.rows.empty() && t.fill)
            writeRows(dst, t, found, lostRanges, cut, report);
    dst.exec("COMMIT");
}

}  // namespace dao::maintenance
