// Rows found again in the loose pages of a damaged file, given back to the
// tables whose b-trees lost them.
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/RowCopy.h"

#include <future>
#include <map>
#include <utility>
#include <vector>

namespace dao::maintenance {

// By line of report.tables, the row ids (from, to] of pages of the table
// that could not be read.
using LostRanges = std::map<size_t, std::vector<std::pair<qint64, qint64>>>;

// The rows of the file's loose pages, read when first needed (or ahead,
// while other work goes on), and which of them a table has taken.
struct LooseRowsFound
{
    bool read = false;
    std::future<LooseRows> ahead;   // the reading started ahead, when it was
    LooseRows loose;
    std::vector<bool> taken;
};

// Gives the tables of report.tables at fill the rows that their damaged
// b-trees left in the file's loose pages: rows a table does not hold yet.
// sought are all the tables whose rows are sought (fill among them);
// others the numbers of columns of lost tables that are not made again:
// rows that may be theirs go to no table. roots are the b-trees that hold
// no loose rows.
void takeBackLooseRows(DatabaseImpl &dst, const QString &path, const std::vector<qint64> &roots, const std::vector<qint64> &tablePages,
                       const std::vector<size_t> &fill, const std::vector<size_t> &sought, const std::vector<size_t> &others,
                       const LostRanges &lostRanges, LooseRowsFound &found, std::vector<CutValue> &cut, RepairReport &report);

}  // namespace dao::maintenance
