// The card-file engine: a small data-access layer over SQLite.
//
// A card file is one SQLite database with the extension ".ddb". This layer
// offers the objects and operations the program is written against
// (engine, workspace, database, table and query definitions, recordsets)
// and speaks the program's SQL dialect (bracketed names, Like with "*",
// "?", "#" and "[...]", TRUE/FALSE, "Delete * from", "= ANY (...)"),
// translating it to SQLite's in JetSql.cpp alone.
//
// Every failure is thrown as dao::EngineError, whose description can be
// shown to the user as it is.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace dao {

// Column type codes as the card-file format names them.
enum DataType {
    dbBoolean = 1,
    dbLong = 4,
    dbCurrency = 5,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbMemo = 12,
};

// Recordset kinds accepted by OpenRecordset. Every recordset of this layer
// is updatable where its source allows it; the kind is kept for callers.
enum RecordsetType { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4, dbOpenForwardOnly = 8 };

// Size of a Text column created without a size.
constexpr int DefaultTextSize = 255;

// The page cache each connection to a card file keeps, in KiB.
constexpr int PageCacheKiB = 16000;
// How long a statement waits for another copy's lock on the file before it fails (Locked).
constexpr int BusyWaitMs = 2000;

// The locale string card files are created with.
inline const char *const dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

class EngineError : public std::runtime_error
{
public:
    enum Code {
        General = 1,
        NotFound,          // file, table, query, field or index that does not exist
        AlreadyExists,     // file, table, field, index or query of that name exists
        NotACardFile,      // the file is not a card file (or not a database at all)
        Damaged,           // the file is damaged
        Syntax,            // an SQL text that cannot be understood
        Conversion,        // a value that does not fit its column's type
        TooLong,           // text longer than the column's size
        ZeroLength,        // zero-length string in a column that refuses it
        Overflow,          // number outside the column's range
        NoCurrentRecord,   // the recordset has no current row
        NotUpdatable,      // the recordset cannot be changed
        Closed,            // object used after Close
        Io,                // the file could not be read or written
        Locked,            // another program holds the file locked
        ReadOnly,          // the file cannot be written to
        FileReplaced,      // the file was replaced on disk since it was opened
        DesignChanged,     // another copy changed the columns of rows while they were open
        Required,          // no value in a column that needs one (a card's number)
    };
    EngineError(Code code, const QString &description);
    Code code() const { return m_code; }
    const QString &description() const { return m_description; }
    // The card file itself failed: another program holds it, it is
    // damaged or was replaced on disk, or it could not be read or written.
    bool isFileFault() const { return m_code == Locked || m_code == Damaged || m_code == Io || m_code == FileReplaced; }

private:
    Code m_code;
    QString m_description;
};

struct DatabaseImpl;
struct RecordsetImpl;
struct TableDefData;
class Database;

// A column definition: made by TableDef::CreateField (or read from a table)
// and taking effect when appended.
struct Field
{
    QString Name;
    int Type = dbText;
    int Size = 0;                  // characters for Text; 0 means the default size
    bool AllowZeroLength = false;  // whether the zero-length string may be stored
};

// An index definition: ascending on its fields.
struct Index
{
    QString Name;
    QStringList Fields;
    bool Primary = false;
    bool Unique = false;
    Field CreateField(const QString &name) const { Field f; f.Name = name; return f; }
};

struct Property
{
    QString Name;
    int Type = dbText;
    QVariant Value;
};

// The collections of a table share its definition: one obtained from a
// temporary TableDef stays valid for as long as it is used, and so does a
// loop over it (for (const Field &f : db.TableDefs()[name].Fields())).
// Items are handed out as copies.

// Collection of a table's columns; appending to a table that is already
// in the file adds the column there, deleting drops it.
class FieldCollection
{
public:
    int Count() const;
    Field operator[](int i) const;
    Field operator[](const QString &name) const;
    bool contains(const QString &name) const;
    void Append(const Field &f);
    void Delete(const QString &name);
    QVector<Field>::const_iterator begin() const;
    QVector<Field>::const_iterator end() const;

private:
    friend class TableDef;
    explicit FieldCollection(std::shared_ptr<TableDefData> owner) : m_owner(std::move(owner)) {}
    std::shared_ptr<TableDefData> m_owner;
};

class IndexCollection
{
public:
    int Count() const;
    Index operator[](int i) const;
    Index operator[](const QString &name) const;
    bool contains(const QString &name) const;
    void Append(const Index &ix);
    void Delete(const QString &name);

private:
    friend class TableDef;
    explicit IndexCollection(std::shared_ptr<TableDefData> owner) : m_owner(std::move(owner)) {}
    std::shared_ptr<TableDefData> m_owner;
};

class PropertyCollection
{
public:
    int Count() const;
    Property operator[](int i) const;
    bool contains(const QString &name) const;
    QVariant value(const QString &name) const;
    void Append(const Property &p);
    void Delete(const QString &name);

private:
    friend class TableDef;
    explicit PropertyCollection(std::shared_ptr<TableDefData> owner) : m_owner(std::move(owner)) {}
    std::shared_ptr<TableDefData> m_owner;
};

// A table definition. A new one (Database::CreateTableDef) lives in memory
// until appended to TableDefs; then the whole table, with its columns and
// indexes, is created in one step, so a table is either absent or complete.
// One read from TableDefs is attached to its table: changes to its
// collections change the file at once.
class TableDef
{
public:
    TableDef();
    QString Name() const;
    bool isAttached() const;
    Field CreateField(const QString &name, int type, int size = 0) const;
    Index CreateIndex(const QString &name) const;
    Property CreateProperty(const QString &name, int type, const QVariant &value) const;
    FieldCollection Fields() const;
    IndexCollection Indexes() const;
    PropertyCollection Properties() const;

private:
    friend class TableDefCollection;
    friend class Database;
    friend struct DatabaseImpl;
    explicit TableDef(std::shared_ptr<TableDefData> d) : d(std::move(d)) {}
    std::shared_ptr<TableDefData> d;
};

// The collections of a database share it like a Database object does, so
// one obtained from a temporary Database stays usable.
class TableDefCollection
{
public:
    int Count() const;
    TableDef operator[](int i) const;
    TableDef operator[](const QString &name) const;   // throws NotFound
    bool contains(const QString &name) const;         // name compared without regard to case
    QStringList names() const;                        // in creation order
    void Append(const TableDef &td);
    void Delete(const QString &name);
    void Refresh();

private:
    friend class Database;
    friend struct DatabaseImpl;
    explicit TableDefCollection(std::shared_ptr<DatabaseImpl> db) : m_db(std::move(db)) {}
    std::shared_ptr<DatabaseImpl> m_db;
};

struct QueryDef
{
    QString Name;
    QString SQL;   // as the engine keeps it: lines ended by CR LF, the last ending in ";"
};

class QueryDefCollection
{
public:
    int Count() const;
    QueryDef operator[](int i) const;
    QueryDef operator[](const QString &name) const;   // throws NotFound
    bool contains(const QString &name) const;
    void Append(const QueryDef &q);
    void Delete(const QString &name);
    void Refresh() {}

private:
    friend class Database;
    friend struct DatabaseImpl;
    explicit QueryDefCollection(std::shared_ptr<DatabaseImpl> db) : m_db(std::move(db)) {}
    std::shared_ptr<DatabaseImpl> m_db;
};

// A result set. Rows are read from the file as the recordset moves, never
// loaded all at once. Copies share one underlying recordset.
class Recordset
{
public:
    Recordset();
    bool isOpen() const;
    bool Eof() const;        // past the last row (also true for an empty result)
    bool Bof() const;
    bool NoMatch() const { return Eof(); }
    // Rows visited so far: 0 right after opening only for an empty result,
    // the full count after MoveLast.
    int RecordCount() const;
    bool Updatable() const;
    QString Name() const;

    int FieldCount() const;
    QString fieldName(int i) const;
    int fieldType(int i) const;
    int fieldSize(int i) const;
    int fieldIndex(const QString &name) const;   // -1 when there is no such column

    // Value of a column of the current row; an empty column reads as Null
    // (an invalid QVariant). Long reads as int, Double and Currency as
    // double, Boolean as bool (never Null), Date as QDate (QDateTime when it
    // holds a time of day), Text and Memo as QString. Throws NoCurrentRecord
    // at BOF/EOF.
    QVariant Fields(int i) const;
    QVariant Fields(const QString &name) const;
    QVariant value(int i) const { return Fields(i); }
    QVariant value(const QString &name) const { return Fields(name); }
    // Set a column of the row being edited or added (after Edit or AddNew).
    void setValue(int i, const QVariant &v);
    void setValue(const QString &name, const QVariant &v);

    void MoveFirst();
    void MoveNext();
    void MoveLast();
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    void Close();

private:
    friend class Database;
    explicit Recordset(std::shared_ptr<RecordsetImpl> d) : d(std::move(d)) {}
    std::shared_ptr<RecordsetImpl> d;
};

// A row's place in a RowList: its value of the list's order column and
// the row it is in its table.
struct Bookmark
{
    QVariant key;     // Null when the list has no order column or the row holds none
    qint64 row = 0;
};

struct ListRow
{
    QVector<QVariant> values;   // read like Recordset::Fields
    Bookmark bookmark;
};

struct RowListImpl;

// Chosen columns of every row of one table, in the order of one of its
// columns (ascending, Null first, text compared the way card files compare
// it) and, among rows equal on it or without an order column, in stored
// order, so that every row has one place. Read by position or from a
// bookmark on, a few rows at a time, and searched in that order; nothing
// is held between calls, so a list of a million rows costs what is read.
//
// The rows a list shows by position are fixed as they are first read: the
// ids of its rows, in its order, are read a chunk at a time, each chunk by
// a statement run to its end (8 bytes a row), on from the last row read;
// each read then fetches its rows by id. Reading anywhere among the rows
// known costs one screen, and other copies of the program can change the
// file between two reads. A row deleted since shows empty in its place;
// rows added before the rows read so far are not in the list. The first
// rows are known after a first small chunk, read with a count of the
// list's rows: one pass over them, in steps that each note where the
// 4096th row on stands, so the list's length is known from its first
// screen. The caller reads on (ReadOn) to learn the rest; a read just past
// the rows known reads on as far as it needs, and a read far past them
// reads its rows by their place from the nearest row whose place is noted.
//
// A list may also show the rows of a query (Database::OpenQueryList); it
// is then read by position only. A query ordered by columns of its one
// table learns its rows on from the last row's values of them, as a
// table's list does, read from an index on those columns (the engine keeps
// one where the table has none); rows equal on all of them come in stored
// order, or in its reverse where the first one descends.
class RowList
{
public:
    RowList();
    bool isOpen() const;
    int FieldCount() const;
    QString fieldName(int i) const;

    // Rows in the list: every id is read on to the end first.
    qint64 Count() const;
    // Rows whose place is known so far, and whether that is every row.
    qint64 Known() const;
    bool Complete() const;
    // The rows the list holds as far as is known without reading them all:
    // the rows known until the list is counted, then its count (or the
    // rows known, where more are), and the rows known once every one is.
    qint64 Expected() const;
    // Whether the list, its first rows read, is still being counted (or
    // the places for far reads noted); MeasureOn does a step of that of
    // about ms, and returns whether more is left.
    bool Measuring() const;
    bool MeasureOn(int ms) const;
    // Reads the ids of up to `rows` more rows (a chunk of its own size when
    // rows <= 0), by one statement run to its end, or for about ms where ms
    // > 0 (the next read goes on after the rows read); false once every row
    // is known.
    bool ReadOn(qint64 rows = 0, int ms = 0) const;
    // Whether the list has no row (reads the ids of its first screen when
    // none is known).
    bool IsEmpty() const;
    // Up to n rows from position first (0-based) on.
    QVector<ListRow> Read(qint64 first, int n) const;

    // Another copy's commits while the list learns its rows. A list that is
    // not complete tells whether the file changed since it began learning
    // (SQLite's data version: no read of rows); Restart then drops what it
    // learnt (ids, count, places) and learns the list again from its first
    // rows, on the file as it is now, so that no two of its rows come from
    // two states of the file. PositionOf gives the place of b's row, or of
    // where it stood, in the list now: the rows before it (-1 where the
    // list's order has no keys to count by).
    bool FileChanged() const;
    void Restart() const;
    qint64 PositionOf(const Bookmark &b) const;
    // Whether the list's length is known (counted, or every row known).
    bool LengthKnown() const;
    // The same rows as other in another order (a sort of them): its length
    // is taken over where other counted it and the file has not changed
    // since, so that the list stands for all its rows from the start.
    void SameRowsAs(const RowList &other) const;

    // While it lives, the list's reads never wait for another copy's lock
    // on the file: a read that meets one fails at once (Locked). For the
    // steps the user did not ask for.
    class NoWaiting
    {
    public:
        explicit NoWaiting(const RowList &list);
        ~NoWaiting();
        NoWaiting(const NoWaiting &) = delete;
        NoWaiting &operator=(const NoWaiting &) = delete;

    private:
        std::shared_ptr<RowListImpl> d;
    };
    // The position of b's row in the list; -1 when it is not there.
    qint64 IndexOf(const Bookmark &b) const;
    // Up to n rows after b (b's row too when inclusive), in order.
    QVector<ListRow> ReadAfter(const Bookmark &b, int n, bool inclusive = false) const;
    // Up to n rows before b, nearest first.
    QVector<ListRow> ReadBefore(const Bookmark &b, int n) const;
    // Rows from `from` on (from the top when from is null) that come before `to`.
    qint64 CountBetween(const Bookmark *from, const Bookmark &to) const;
    // The nearest row, from `from` on (its row included; from the top, or
    // the bottom going backward, when from is null), whose column holds
    // text, letter case ignored as card files ignore it.
    std::optional<ListRow> FindText(int column, const QString &text, const Bookmark *from, bool forward) const;

    void Close();

private:
    friend class Database;
    explicit RowList(std::shared_ptr<RowListImpl> d) : d(std::move(d)) {}
    std::shared_ptr<RowListImpl> d;
};

class Database
{
public:
    Database();
    bool isOpen() const;
    QString Name() const;   // the file's full path

    TableDefCollection TableDefs() const;
    QueryDefCollection QueryDefs() const;
    TableDef CreateTableDef(const QString &name) const;
    // Stores a query under name at once (like its namesake); an empty name
    // gives a query that only lives in memory.
    QueryDef CreateQueryDef(const QString &name, const QString &sql);

    // source: a table name, a stored query's name or an SQL text. "?"
    // outside literals marks a bound parameter, filled from params in order.
    Recordset OpenRecordset(const QString &source, RecordsetType type = dbOpenDynaset,
                            const QVariantList &params = {});
    Recordset OpenRecordset(const QString &source, const QVariantList &params)
    {
        return OpenRecordset(source, dbOpenDynaset, params);
    }
    // The columns of table, named without regard to case, as a RowList
    // ordered by the column orderBy (stored order when empty). Throws
    // NotFound for a table or column that is not there.
    RowList OpenRowList(const QString &table, const QStringList &columns, const QString &orderBy = QString());
    // The rows of source (as OpenRecordset takes it) as a RowList in the
    // source's own order, with every column it selects. Rows of one table
    // are read by id; the rows of any other query are all read at the
    // first count. Errors of the source are thrown here, as OpenRecordset
    // throws them.
    RowList OpenQueryList(const QString &source, const QVariantList &params = {});
    // Runs one statement; returns the number of rows it changed.
    int Execute(const QString &sql, const QVariantList &params = {});
    int RecordsAffected() const;

    // Keeps an index of the engine's own on table(field) so that lookups of
    // one value are seeks. Such an index is not one of the table's Indexes
    // and changes no result; a missing table or field is passed over.
    void EnsureLookupIndex(const QString &table, const QString &field);
    // Keeps an index of the text found anywhere in table(field), so that
    // "field Like '*text*'" finds its rows without reading every row when
    // the text holds three characters running; the answers are the same.
    // Made where it is missing, and again where another program changed
    // the file since; a file opened read-only, one another program is
    // writing, or a transaction under way is left as it is. A missing
    // table or field is passed over.
    void EnsureFindIndex(const QString &table, const QString &field);

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool inTransaction() const;

    void Close();

    // The SQLite statement text a Jet SQL text runs as (for tests and tools).
    QString translate(const QString &jetSql) const;
    // The same for the text with the values of its "?" given: the SQLite
    // text it runs as then (an index may serve it) and what each of its
    // "?" is bound to, in order.
    QString translate(const QString &jetSql, const QVariantList &params, QVariantList &binds) const;
    // The SQLite handle, for the model/view layer and benchmarks.
    ::sqlite3 *handle() const;

private:
    friend class Workspace;
    friend class DBEngine;
    explicit Database(std::shared_ptr<DatabaseImpl> d);
    std::shared_ptr<DatabaseImpl> d;
};

// Runs change inside one transaction of db: all of it is stored, or, when
// change throws, none of it (the error goes on to the caller).
template <typename Fn>
void inOneTransaction(Database &db, Fn &&change)
{
    db.BeginTrans();
    try {
        change();
        db.CommitTrans();
    } catch (...) {
        try {
            if (db.inTransaction())
                db.Rollback();
        } catch (...) {
        }
        throw;
    }
}

// What RepairDatabase did.
struct RepairReport
{
    // Rows of one table in a rebuilt file.
    struct TableRows
    {
        QString table;
        qint64 saved = 0;        // rows kept
        qint64 lost = 0;         // rows that could not be read or kept
        bool tailLost = false;   // the rows after the last readable one could not be reached
        bool tableLost = false;  // the table could not be made again
        bool remade = false;     // its definition was lost; made again from the file's format,
                                 // with the rows found in the file's loose pages (saved)
        bool entryDamaged = false;   // its entry in the table list was damaged (its definition, or
                                     // a root page that holds another table's rows)
        bool lostUnknown = false;    // how many rows were lost cannot be told (lost counts those known)
        qint64 foundLoose = 0;       // rows of saved that were found in the file's loose pages
        qint64 idsSetAgain = 0;      // rows of saved whose row id was damaged and was given again
    };
    bool wasSound = false;       // the file passed the integrity check as it was
    bool isSound = false;        // the file passes it now and nothing was lost
    bool rowsLost = false;       // some rows or tables could not be saved
    bool uniqueIndexLost = false;   // a unique index could not be made again
    bool madeAgain = false;      // something kept was made again rather than read as it was written
                                 // (a row id, the header, part of the design): never sound
    QStringList done;            // what was rebuilt
    QStringList lost;            // what could not be saved, apart from rows
    std::vector<TableRows> tables;  // per table, when the file was rebuilt
    QString backupPath;          // the damaged original, kept whenever the file was changed
};

class Database;
class TableDef;
// The tables a file of a known format holds, as far as they can be told
// from what was saved of it (a repair makes lost ones again).
using FormatGuide = std::function<QVector<TableDef>(Database &rebuilt)>;

class Workspace
{
public:
    // Creates a new card file; fails when the file exists.
    Database CreateDatabase(const QString &path, const QString &locale = QString::fromLatin1(dbLangGeneral));
    // Opens an existing card file for reading and writing; never creates one.
    Database OpenDatabase(const QString &path, bool exclusive = false, bool readOnly = false);
    void BeginTrans() {}
};

class DBEngine
{
public:
    static Workspace &Workspaces(int i = 0);
    static Database OpenDatabase(const QString &path, bool exclusive = false, bool readOnly = false)
    {
        return Workspaces(0).OpenDatabase(path, exclusive, readOnly);
    }
    // Writes a compacted copy of src to dst (which must not exist), with
    // src's permission bits and, where the process may set them, its owner.
    // The copy is flushed to disk and checked (every page well formed, every
    // table with all its rows) before this returns; on any failure dst is
    // removed and the error thrown. src is held from before the copy is
    // made until whileHeld has run (it puts the copy in src's place): a
    // change another program makes meanwhile waits, or fails as locked,
    // and never lands in src. What whileHeld throws passes on, leaving dst.
    static void CompactDatabase(const QString &src, const QString &dst, const std::function<void()> &whileHeld = {});
    // Compacts the card file at path where it lies, while other copies of
    // the program may have it open. A compacted copy is written beside it
    // under the name wanted or, while another copy of the program writes
    // one there, wanted numbered 2, 3, ... before its extension (a file
    // under such a name that no running copy holds, left by one that died,
    // is removed and its name used), and checked; afterCopy runs then with
    // the copy's name (what it throws passes on and leaves the copy; false
    // removes the copy and leaves the file as it was: false is returned).
    // The copy is then written back into the file through SQLite, under
    // the file's own lock and journal, so that the file keeps its name,
    // owner and permissions and the other copies go on with the
    // compacted content; the copy is removed. Refused (EngineError, the
    // file as it was, no copy left) when this process may not write the
    // file, when another program keeps it in WAL mode, and when another
    // copy stores a change before the file is locked for the write-back.
    // True when the file was compacted.
    static bool CompactDatabaseInPlace(const QString &path, const QString &wanted,
                                       const std::function<bool(const QString &copy)> &afterCopy = {});
    // Checks a closed card file and rebuilds what can be rebuilt: damaged
    // indexes from their tables, else a new file from every row that can
    // still be read; tables whose definition was lost are made again from
    // guide. A file that needs rebuilding is rebuilt only by a process that
    // may write it and while no other copy of the program has it open
    // (EngineError Locked, Presence::openElsewhereMessage(), otherwise).
    // The rebuilt content is written into the file itself, which keeps its
    // owner and permissions. The original is kept as
    // "<file>.damaged" (numbered "<file>.damaged2", ... when earlier ones
    // are there, which are never touched) whenever the file is changed; a
    // failed repair leaves the file as it was.
    static RepairReport RepairDatabase(const QString &path, const FormatGuide &guide = {});
};

namespace testing {
// Called with the compacted copy's path once it is written, before it is
// checked (a test damages the copy here).
void setCompactionCopyHook(std::function<void(const QString &copy)> hook);
// Called as a repair writes the rebuilt content over the card file, with
// the bytes written so far (a test ends the process here).
void setRepairWriteHook(std::function<void(qint64 written)> hook);
// Makes the engine's reads of the statements whose SQL fault picks fail
// with the SQLite result code it returns (0: read as usual).
void setReadFault(std::function<int(const QString &sql)> fault);
// Makes flushing a file or folder fail with the error number fault returns
// for its path (0: flushed as usual).
void setFlushFault(std::function<int(const QString &path)> fault);
// Steps on files that setFileStepFault can make fail.
enum class FileStep {
    SetMode,    // giving a new copy of a file the original's permission bits
    HardLink,   // keeping a file under a second name without copying it
};
// Makes a step on a file fail with the error number fault returns for the
// step and path (0: done as usual).
void setFileStepFault(std::function<int(FileStep step, const QString &path)> fault);
}  // namespace testing

// Work on a card file that runs over every row and cannot be made shorter
// (an index made where the file has none): told as it begins (with the
// number of rows it reads), every few thousand steps while it goes on
// (with the part done, 0 to 1) and as it ends, so that the program can
// show it. While it goes on the observer must not use the card file.
enum class LongWork { Begins, GoesOn, Ends };
using LongWorkObserver = std::function<void(LongWork step, double done, qint64 rows)>;
void setLongWorkObserver(LongWorkObserver observer);

// Quotes text so that a Like pattern matches it literally ("*", "?", "#"
// and "[" lose their meaning).
QString LikeEscape(const QString &text);

// The UTF-8 bytes a text reaches the card file as. Half a character (a
// lone UTF-16 surrogate, which a paste can bring) becomes U+FFFD, the
// replacement character, never a "?" that a Like pattern reads as a
// wildcard, so a text keeps its meaning on the way.
QByteArray utf8(QStringView text);

// Dates as the layer stores and reads them.
QVariant toDateValue(const QVariant &v);   // QDate/QDateTime/text → QDateTime, else invalid

}  // namespace dao
