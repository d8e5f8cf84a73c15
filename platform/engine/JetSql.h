// Translation of the program's SQL dialect into SQLite's.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dao::jet {

// A "?" of the SQLite text: a value of the caller's (userIndex >= 0) or a
// number the translation took out of the program's text, so that texts that
// differ only in their numbers share one prepared statement.
struct Slot
{
    int userIndex = -1;
    QVariant value;
};

// A "column Like pattern" condition of a SELECT's WHERE that an index of
// text found anywhere in the column may serve: its column, the table that
// column is of, where its text stands in Translation::sql and the pattern
// (a bound value or a literal).
struct LikeSite
{
    QString table;          // the table's spelling in the file
    QString column;         // the column's spelling in the file
    std::string rowidOf;    // the SQLite text that names the row's table ("a", "MainData")
    size_t start = 0;       // bytes of sql the condition covers, from start to end
    size_t end = 0;
    int patternSlot = -1;   // the pattern's "?" among binds, or -1 for a literal
    QString literal;        // the literal pattern
    size_t slotsBefore = 0; // binds before end
};

struct Translation
{
    std::string sql;          // SQLite statement, UTF-8
    bool isSelect = false;
    // A SELECT over one table whose rows can be changed: the translation
    // then carries that table's rowid as its last column.
    bool updatable = false;
    QString baseTable;
    int parameters = 0;       // number of the caller's "?" markers
    std::vector<Slot> binds;  // what each "?" of sql is bound to, in order
    // Conditions whose answers are the same if a condition that finds
    // candidate rows is added to them (they stand alone in the WHERE or
    // beside others by AND and OR, never under NOT).
    std::vector<LikeSite> likeSites;
};

// Looks up a stored query by name; returns its SQL text when name is a
// stored query and not a table.
using QueryResolver = std::function<std::optional<QString>(const QString &name)>;

// The spelling a table or column name has in the file, found without
// regard to letter case; a name that is none comes back as it is.
using NameSpeller = std::function<QString(const QString &name)>;

// Name of the hidden rowid column of updatable SELECTs.
inline const char *const RowidColumn = "~rowid";

// Translates one statement. Throws dao::EngineError(Syntax) on text it
// cannot read and on text after the statement's end.
Translation translate(const QString &jetSql, const QueryResolver &resolveQuery = {}, const NameSpeller &spellName = {});

// The text a stored query keeps: blank runs outside literals folded, one
// clause a line, lines ended by CR LF, the last one ending in ";".
QString storedForm(const QString &sql);

// "name" with embedded quotes doubled.
std::string quoteIdent(const QString &name);

}  // namespace dao::jet
