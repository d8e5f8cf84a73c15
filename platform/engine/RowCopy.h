// Rows copied into the rebuilt file: read through SQLite in order, or from
// the table's pages, each text kept as far as it is sound.
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/LoosePages.h"

#include <sqlite3.h>

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dao::maintenance {

// What a walk over a table's rows through SQLite found.
struct RowWalk
{
    qint64 read = 0;        // rows read
    bool trouble = false;   // a row could not be read, or came out of order: the walk stopped there
    std::optional<qint64> last, previous;   // the row ids of the last two rows read
};

// Reads the rows of table in row-id order as long as they can be read and
// come in order: row ids only grow along a sound b-tree, and one that does
// not tells that the pages hold something else than they say. take gets
// each row (column 0 the row id) and returns false when it refuses the row.
RowWalk walkRows(DatabaseImpl &db, const QString &table, const std::function<bool(sqlite3_stmt *)> &take, qint64 &refused);

// An insert of a row id and the first count of the (bracketed) columns.
std::string insertWithRowid(const QString &table, const std::vector<std::string> &columns, size_t count);

// Whether a value stored as storage (an SQLite storage class) fits a
// column of type t as the engine writes it: text and dates as text,
// numbers and yes/no as numbers; Null anywhere.
bool storedFits(int storage, const ColumnType &t);
int storageOf(const LooseValue &v);

// How many of the first n bytes of a UTF-8 text are sound: whole
// characters, none of them NUL (which no card text holds).
qint64 soundTextLength(const char *p, qint64 n);

// A value of a saved row that could not be read whole.
struct CutValue
{
    size_t line;      // the table's line in report.tables
    qint64 rowid;
    QString column;
    qint64 kept, size;   // bytes
};

// Binds v to position at of ins; a text is bound only as far as it is
// sound (unless checked tells it was cut so already), and kept tells how
// much of it that was. Texts and blobs are bound where v holds them, not
// copied: v outlives the statement's next step, and the caller binds every
// position again before the next or clears the bindings before it goes.
void bindLoose(sqlite3_stmt *ins, int at, const LooseValue &v, int textEncoding, qint64 &kept, bool checked = false);

bool rowExists(DatabaseImpl &dst, const QString &table, qint64 rowid);

// Writes rows read from the pages of the file into a table of the rebuilt
// file, under the row ids they bring; each text is kept as far as it is
// sound, and what was cut short is noted.
class RowWriter
{
public:
    RowWriter(DatabaseImpl &dst, const QString &table, size_t line, std::vector<CutValue> &cut);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    const std::vector<ColumnType> &types() const { return types_; }

    // Whether values fit the table: no more of them than it has columns,
    // each of a column's type.
    bool fits(const std::vector<LooseValue> &values) const;

    // Writes a row under rowid, or under the next free row id when rowid
    // is none; sizes and cut (when given) tell which values were not read
    // whole. False when it could not be written.
    bool write(std::optional<qint64> rowid, const BrokenRow &row, int textEncoding = SQLITE_UTF8);

private:
    DatabaseImpl &dst_;
    QString table_;
    size_t line_;
    std::vector<CutValue> &cut_;
    std::vector<std::string> columns_;
    std::vector<QString> names_;
    std::vector<ColumnType> types_;
    std::map<size_t, sqlite3_stmt *> inserts_;   // one statement per number of values met
    std::vector<size_t> cutAt_;                  // of the row being written: the values not kept whole
    std::vector<qint64> keptOf_;                 // and the bytes kept of each
};

// Reads the rows of the table at root in the file at source from its pages
// into the rebuilt file, and tells on its line what was kept and lost.
TreeWalk rowsFromPages(DatabaseImpl &dst, const QString &source, qint64 root, size_t lineAt, std::optional<qint64> keptThrough,
                       std::vector<CutValue> &cut, RepairReport::TableRows &line);

// Writes the values of broken rows (rows whose overflow pages do not hold
// together) as far as they are sound, over the whole values read from the
// same pages; a row that could not be read at all is added.
void keepSoundParts(DatabaseImpl &dst, const QString &path, qint64 root, size_t lineAt, std::vector<CutValue> &cut, RepairReport &report);

}  // namespace dao::maintenance
