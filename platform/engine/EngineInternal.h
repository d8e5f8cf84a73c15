// Inside the engine: shared by its source files. The connection to a
// file (DatabaseImpl) and a recordset's state are declared here; each
// concern's own declarations are in the headers included below.
#pragma once

#include "platform/engine/ColumnTypes.h"
#include "platform/engine/Connection.h"
#include "platform/engine/Dao.h"
#include "platform/engine/ErrorTexts.h"
#include "platform/engine/Execute.h"
#include "platform/engine/FileDescription.h"
#include "platform/engine/FileFlush.h"
#include "platform/engine/FindIndex.h"
#include "platform/engine/JetSql.h"
#include "platform/engine/Presence.h"
#include "platform/engine/Properties.h"
#include "platform/engine/StatementCache.h"
#include "platform/engine/StoredQueries.h"
#include "platform/engine/TableDefs.h"
#include "platform/engine/TextOrderRebuild.h"
#include "platform/engine/TextRules.h"

#include <sqlite3.h>

#include <QHash>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace dao {

// Names the engine keeps for itself (its own tables and lookup indexes) or
// that belong to SQLite; the program's SQL never reaches them.
inline bool isHiddenName(const QString &name)
{
    return name.startsWith(u'~') || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// Runs work (one statement or a few that read every row of a table of
// rows rows) on db's connection with the long-work observer told of it.
void asLongWork(DatabaseImpl &db, qint64 rows, const std::function<void()> &work);

// Checks a value as stored in column i of a row st returns (after the
// column's affinity) against the rules of type t: the same refusals, with
// the same codes and texts, as a value set through a recordset. Returns
// the value a recordset would have stored instead (a yes/no column's No
// for Null, a whole number for a fraction), or an invalid QVariant when
// the value stands as written.
QVariant checkStoredValue(sqlite3_stmt *st, int i, const ColumnType &t, const QString &field);
// The key column of table named column (every row must have one), by the
// description of the files; null when it is none.
inline const KeyColumn *keyColumnOf(const QString &table, const QString &column)
{
    return fileDescription().keyColumn(table, column);
}
// The error of a row left without its key (field: the column as named).
EngineError noKey(const KeyColumn &key, const QString &field);

struct DatabaseImpl : std::enable_shared_from_this<DatabaseImpl>
{
    ~DatabaseImpl();

    sqlite3 *db = nullptr;
    QString path;
    bool readOnly = false;
    bool inTransaction = false;
    int lastChanges = 0;
    // The order the file's text indexes are built in (a text::TextOrder);
    // the connection's collation follows it.
    int textOrder = text::CurrentOrder;
    // The file (device and inode) the connection has open, and the lock that
    // tells other copies of the program so (set where the program opens
    // the file, not for the engine's own connections).
    unsigned long long fileDev = 0, fileIno = 0;
    std::shared_ptr<Presence> presence;
    // The file could not be brought into the current text order when it
    // was opened (another program held it): it is read, never written.
    bool olderOrderKept = false;
    QString olderOrderMessage() const;

    // Open recordsets, closed with the database.
    std::vector<std::weak_ptr<RecordsetImpl>> recordsets;
    // Prepared statements kept for reuse, by SQLite text.
    std::multimap<std::string, CachedStatement> statementCache;
    // Translations kept for reuse, by program SQL text (cleared whenever
    // stored queries or tables change).
    QHash<QString, jet::Translation> translationCache;
    // Write plans of the program's SQL, by SQLite text (cleared with the
    // translations).
    std::map<std::string, std::shared_ptr<const WritePlan>> writePlans;

    // While a statement of the program's SQL is prepared: the engine's own
    // tables are out of its reach, and what it writes is noted.
    bool preparingDialect = false;
    QString refusedName;
    QString writeTable;
    bool writesAllColumns = false;
    std::vector<QString> writeColumns;
    // Case-folded table and column names → their spelling in the file
    // (read when a name with letters beyond ASCII needs it; cleared with
    // the caches).
    QHash<QString, QString> tableSpellings, nameSpellings;
    bool spellingsRead = false;
    void readSpellings();

    void check() const;   // throws Closed when the file is closed
    void checkWritable() const;   // and ReadOnly when it cannot be written
    [[noreturn]] void fail(int rc, const QString &context = QString()) const;
    // The same for a failed step of a statement that compiled before: one
    // that no longer compiles fails as a change of the design.
    [[noreturn]] void failStep(sqlite3_stmt *st, int rc) const;
    void exec(const std::string &sql);   // runs SQLite SQL of our own making
    void run(const char *sql);           // the same for a short statement run often (kept prepared)
    CachedStatement prepare(const std::string &sql);
    // Prepares a statement of the program's SQL: it may read and change
    // the card file's tables, never the engine's own.
    CachedStatement prepareDialect(const std::string &sql);
    std::shared_ptr<const WritePlan> writePlan(const std::string &sql);
    void release(CachedStatement st);
    // After a step of st: whether SQLite compiled it again since its layout
    // was read (the file's design changed) and its columns differ now;
    // st.meta then holds the new layout, and the caches are dropped.
    bool layoutChanged(CachedStatement &st);
    // Steps st: true for a row, false when there are no more; an error
    // (the file locked or damaged) is thrown, st released first.
    bool nextRow(CachedStatement &st);
    void clearCaches();
    void schemaChanged();
    void closeAll();

    jet::Translation translate(const QString &jetSql);
    // The statement a source of OpenRecordset runs: a table's rows (the
    // engine's own statement, tableByName) or the program's SQL, given or
    // stored under a name. Throws NotFound for a name that is neither.
    jet::Translation translateSource(const QString &source, bool &tableByName, const QVariantList *params = nullptr);

    // Indexes of text found anywhere in a column (FindIndex.h), read from
    // the file's design when first needed (cleared with the caches).
    struct FindIndexes
    {
        bool read = false;
        bool stampTable = false;                 // the file has the stamp table
        QHash<QString, QStringList> byTable;     // case-folded table → its columns with an index
        qint64 schemaVersion = -1;               // the design's version they were read from
    };
    FindIndexes finds;
    // Whether the change being written began with the indexes up to date,
    // and the counter the file will have after it.
    bool findStampFresh = false;
    quint32 findStampNext = 0;
    const FindIndexes &findIndexes();
    // Reads them again when the design changed since (another copy made one).
    void refreshFindIndexes();
    QStringList findColumns(const QString &table) { return findIndexes().byTable.value(table.toCaseFolded()); }
    // Whether the indexes hold what the tables hold (no other program
    // changed the file since the engine's last change).
    bool findIndexesCurrent();
    // Brings the indexes of table up to date with its row rowid (added:
    // a new row, which none of them holds yet).
    void findUpkeep(const QString &table, qint64 rowid, bool added = false);
    // The column of table that is its row id, if one is.
    std::optional<QString> rowidAlias(const QString &table);
    // Notes, as a change of the file begins, whether the indexes are up to
    // date; stamps them so before it is committed.
    void findStampBegin();
    void findStampEnd();
    // Adds to tr's Like conditions the look-up of the rows that may match
    // them, where an index serves the column and the pattern (params: the
    // values of tr's "?").
    void applyFindIndexes(jet::Translation &tr, const QVariantList &params);
    // Makes the index of table.column, and every other one again when they
    // are not up to date; progress is told as work goes on.
    void buildFindIndexes(const QString &table, const QString &column);
    // Drops the index of table.column (every column of table when column
    // is empty), within the caller's change of the design.
    void dropFindIndexes(const QString &table, const QString &column = QString());
    std::optional<QString> storedQuerySql(const QString &name);
    // The file's spelling of a table name, found without regard to the
    // case of any letter; nothing when there is no such table.
    std::optional<QString> actualTableName(const QString &name);
    // The columns of a table as the file spells them, with their types, in
    // the table's order.
    std::vector<std::pair<QString, ColumnType>> columnsOf(const QString &table);
    // The file's spelling of a table or column name (the name itself when
    // there is none).
    QString spellName(const QString &name);
    bool tableExists(const QString &name) { return actualTableName(name).has_value(); }
    bool queriesTableExists();
    std::shared_ptr<TableDefData> loadTable(const QString &name);
    // Refuses a file that lacks what the program relies on or whose tables
    // carry expressions or constraints of their own.
    void checkSchema();

    // Every change of the file runs in one of these. Within a transaction
    // it is a savepoint named name; otherwise a transaction of its own that
    // takes the file for writing as it begins, so that a hold of another
    // program is waited for (a transaction that reads first and then writes
    // is refused at once, without waiting). Returns whether it began a
    // transaction. Throws when the caller's transaction is gone (SQLite
    // undid it after a failure of the file), so that nothing is stored on
    // its own as if the transaction were still there.
    bool beginWrite(const char *name);
    // Ends it: releases the savepoint or commits.
    void endWrite(const char *name, bool began);
    // Undoes it after a failure, and with it the whole transaction when it
    // began one, so that a failed commit leaves no transaction open.
    void undoWrite(const char *name, bool began);
    // Runs fn as one change of the file (beginWrite ... endWrite): all of it
    // takes effect or none.
    template <typename Fn>
    void writing(const char *name, Fn &&fn);
    // The same for changes of the design: what was kept of the old
    // schema goes when it fails.
    template <typename Fn>
    void atomically(Fn &&fn);
    // The caller's transaction was undone by SQLite itself (a failure of
    // the file): it is no longer there to add to or commit.
    bool transactionLost() const;
};

template <typename Fn>
void DatabaseImpl::writing(const char *name, Fn &&fn)
{
    const bool began = beginWrite(name);
    try {
        fn();
        endWrite(name, began);
    } catch (...) {
        undoWrite(name, began);
        throw;
    }
}

template <typename Fn>
void DatabaseImpl::atomically(Fn &&fn)
{
    try {
        writing("dao_step", std::forward<Fn>(fn));
    } catch (...) {
        schemaChanged();
        throw;
    }
}

struct RecordsetImpl
{
    ~RecordsetImpl();

    std::shared_ptr<DatabaseImpl> db;
    CachedStatement st;
    QString name;
    bool updatable = false;
    QString baseTable;
    int rowidColumn = -1;

    int position = -1;   // 0-based row of the cursor; -1 before the first
    int visited = 0;
    bool eof = true;
    bool bof = true;
    bool deleted = false;   // the current row was deleted
    // Handed to its caller, who may hold column positions of it from now on.
    bool handedOut = false;
    // Its columns changed under it (another copy changed the design): every
    // use but Close fails.
    bool layoutLost = false;

    enum Mode { Browse, Editing, Adding } mode = Browse;
    std::vector<QVariant> editValues;
    std::vector<bool> editSet;
    int lastField = -1;   // the column a name last stood for
    std::vector<QVariant> overlay;   // values of the current row after an Update
    std::vector<bool> overlayWritten;   // columns of overlay set by the Update
    bool hasOverlay = false;

    // INSERT and UPDATE statements kept prepared, one per set of columns
    // written, and the text bound to them by the last Update.
    struct WriteStatement
    {
        bool adding = false;
        std::vector<bool> columns;
        sqlite3_stmt *stmt = nullptr;
    };
    std::vector<WriteStatement> writes;
    std::vector<QByteArray> held;

    void checkOpen() const;
    void checkUpdatable() const;   // throws ReadOnly or NotUpdatable
    void restart();   // back before the first row, then onto it
    bool step();
    void finalizeStatement();
    void dropWrites();
    sqlite3_stmt *writeStatement();   // for the columns set since AddNew or Edit
    QVariant column(int i) const;
    QVariant storedValue(int i, const QVariant &v) const;   // converts and checks a value for column i
};

// Column i of the row st stands on as text, read whole by its length (a
// NUL inside it included).
inline QString columnText(sqlite3_stmt *st, int i)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
}

QVariant readColumn(sqlite3_stmt *st, int i, const ColumnType &t);
// With hold, text is bound without a copy and its bytes kept in *hold.
void bindValue(sqlite3_stmt *st, int pos, const QVariant &v, QByteArray *hold = nullptr);
void bindAll(sqlite3_stmt *st, const std::vector<jet::Slot> &binds, const QVariantList &params);

}  // namespace dao
