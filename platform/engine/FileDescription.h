// What the engine knows of the files it serves: a description of one file
// format's tables, handed to the engine once as the program starts
// (describeFiles). The engine itself knows no table of any format; it
// checks, writes and repairs a file by what the description says of it.
// Without a description, any SQLite file the engine can read is served
// whose header names no format.
#pragma once

#include "platform/engine/Dao.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dao {

// A file as the hooks of a description see it: the engine's own
// connection, without the limits of the program's SQL. Values are bound
// and read as SQLite stores them (a whole number as qint64, a fraction as
// double, text as QString, bytes as QByteArray, Null as an invalid QVariant).
class FileAccess
{
public:
    explicit FileAccess(DatabaseImpl &db) : m_db(db) {}

    QString path() const;
    // Refuses the file as not of the format (EngineError NotACardFile).
    [[noreturn]] void refuse() const;

    // Whether the file has a table or a view of the name, letter case ignored.
    bool exists(const QString &name);
    // Whether it has a table of the name (a view is none), letter case ignored.
    bool hasTable(const QString &name);
    // The columns of a table by lower-case name, with their types (DataType;
    // 0 for a type the engine does not know); nothing when the name is no table.
    std::optional<QHash<QString, int>> columnTypes(const QString &table);
    // The columns of a table in the table's order, as the file spells them,
    // with their types as columnTypes gives them.
    std::vector<std::pair<QString, int>> columns(const QString &table);

    // Runs SQLite SQL with values bound to ?1, ?2, ...; each row goes to
    // row, which returns false to stop. Throws on a failure of the file.
    void select(const std::string &sql, const QVariantList &binds, const std::function<bool(const QVariantList &row)> &row);
    // Runs one statement that returns no rows; returns the rows it changed.
    int execute(const std::string &sql, const QVariantList &binds = {});

private:
    struct Object
    {
        QString name;
        bool isTable = false;
    };
    const Object *object(const QString &name);

    DatabaseImpl &m_db;
    std::optional<QHash<QString, Object>> m_objects;   // by lower-case name, read once
};

// A column that every row of its table must hold a whole number in (a
// row's number). It is never left empty, never given a fraction, and its
// unique index is the only one a file may have.
struct KeyColumn
{
    QString table;
    QString column;
    // The error for a row left without one; %1 is the column's name.
    QString emptyText;
    // How a repair names a row by its number: %1 the number, %2 a column.
    QString rowText;
};

struct FileDescription
{
    // The number a file of the format carries in its header (SQLite's
    // application_id; a file with another is not of the format) and the
    // version a new file is marked with.
    qint32 applicationId = 0;
    int formatVersion = 0;
    // A table every file of the format has from its first write (its
    // design); a file without it is not of the format.
    QString designTable;
    // Tables that together show a file of the format whose header was lost.
    QStringList markTables;
    std::vector<KeyColumn> keyColumns;

    // Checks the tables of a file being opened, beyond what the engine
    // checks of every file (plain columns, indexes on columns): calls
    // file.refuse() for one that lacks what the format needs.
    std::function<void(FileAccess &file)> checkTables;
    // The tables of the format, as far as a file's surviving rows tell them
    // (a repair makes lost ones again from these).
    FormatGuide tables;
    // Makes the rows of the design table again from the other tables when
    // the design lost its rows, or some of them (rowsDropped: a repair
    // deleted damaged ones); appends what it did to done. Returns whether
    // it wrote a design row.
    std::function<bool(FileAccess &file, bool rowsDropped, QStringList &done)> remakeDesign;
    // Whether a repair deletes the row rowid of table whose value of column
    // could not be read whole (remakeDesign makes what it held again);
    // deletes it when so.
    std::function<bool(FileAccess &file, const QString &table, const QString &column, qint64 rowid)> dropCutRow;

    // The key column of table named column (either without regard to
    // case), or of table when column is empty; null when there is none.
    const KeyColumn *keyColumn(const QString &table, const QString &column = QString()) const;
};

// Tells the engine the format of the files it serves, once, before any
// file is opened.
void describeFiles(FileDescription description);
// The description the engine works by (an empty one until describeFiles).
const FileDescription &fileDescription();

}  // namespace dao
