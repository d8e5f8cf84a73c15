// Inside the engine: prepared statements, kept for reuse, and their
// column layouts.
#pragma once

#include "platform/engine/ColumnTypes.h"

#include <sqlite3.h>

#include <QString>
#include <QStringView>

#include <memory>
#include <string>
#include <vector>

namespace dao {

// sqlite3_step, or the fault a test set for the statement's SQL.
int stepStatement(sqlite3_stmt *st);

// Column layout of a prepared statement.
struct ColumnMeta
{
    std::vector<QString> names;
    std::vector<ColumnType> types;
    int visible = 0;              // columns without the hidden rowid

    // Fills the lookup of columns by name from names.
    void indexNames();
    // The position of the first column called name, without regard to
    // case; -1 when there is none. The column after last, then last, are
    // tried first: callers tend to name the columns in turn, or the same
    // one row after row.
    int indexOf(QStringView name, int last) const;

private:
    std::vector<int> m_first;      // for each column, the first column of its name
    std::vector<int> m_slots;      // columns by the hash of their folded name; -1 empty
    std::vector<size_t> m_hashes;  // for each column, the hash of its folded name
};

struct CachedStatement
{
    sqlite3_stmt *stmt = nullptr;
    std::shared_ptr<const ColumnMeta> meta;
    bool dialect = false;   // prepared from the program's SQL, under its limits
    int recompiled = 0;     // times SQLite had compiled it again when meta was read
};

// Reads the column layout of st's statement as it is compiled now.
void readLayout(CachedStatement &st);

// A statement of SQL prepared on impl's connection, or one kept from
// before when reuse; dialect: the program's SQL, which the authorizer
// keeps off the engine's own tables.
CachedStatement prepareStatement(DatabaseImpl &impl, const std::string &sql, bool dialect, bool reuse = true);
// The authorizer of every connection (data: its DatabaseImpl).
int authorize(void *data, int action, const char *a1, const char *a2, const char *, const char *);

}  // namespace dao
