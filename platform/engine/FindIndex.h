// Inside the engine: indexes of text found anywhere in a column, which
// find the rows a "column Like '*text*'" may match without reading every
// row. Each is an FTS5 table of the column's three-letter pieces, exactly
// as stored (letter case kept); a search asks for every way of writing its
// pieces that folds alike, and the rows found are compared again by Like
// itself, so its answers are Like's own. The engine keeps each index in
// the transaction of every change it makes to the column's table; a file
// another program changed meanwhile (its change counter is not the one
// the engine noted at its last change) has its indexes made again.
#pragma once

#include <QString>

#include <string>

namespace dao {

// The name of the index of table.column.
QString findIndexName(const QString &table, const QString &column);

// The engine's table that holds the change counter the file will have
// after the last change the engine made with its indexes kept.
inline const char *const FindStampTable = "~find";
inline const char *const FindStampColumns = "(stamp INTEGER)";

// Whether a table of the file named name, made by sql, is one the engine
// makes for these indexes (the index itself, the tables SQLite keeps for
// it, or the stamp table).
bool isFindObject(const QString &name, const QString &sql);

// Whether name is one of those tables (by its name only).
inline bool hasFindName(const QString &name)
{
    return name.startsWith(QLatin1String("~find"));
}

}  // namespace dao
