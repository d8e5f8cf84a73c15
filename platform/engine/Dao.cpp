/*
 * Implements an object model of databases, tables, fields, indexes, properties and stored queries
 * on top of one SQLite connection per open file. DatabaseImpl owns the connection and several
 * caches: prepared statements keyed by their SQL text, Jet translations, write plans and name
 * spellings. Statements are handed out through prepare or prepareDialect and come back through
 * release. The table, field, index and property collections keep an in-memory copy of a design;
 * when the copy is attached, they change the file in an atomic step and then call schemaChanged so
 * stale statements go. Program SQL is prepared under an authorizer that keeps it to the card
 * file's tables and records what it writes, which Execute uses to add RETURNING and correct stored
 * values. Opening runs openConnection, checkCardFile, useRollbackJournal, checkSchema and
 * settleTextOrder in that order, and closing runs through closeAll.
 */
#include "platform/engine/EngineInternal.h"
#include "platform/engine/TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace dao {

namespace {

// Pointers to the hidden tables' names, wrapped in QLatin1String wherever SQL is built from them.
const char *const kQueriesTable = QueriesTable;
const char *const kPropsTable = PropsTable;

// Names of tables, columns and indexes: what the file can hold and the
// program's SQL can address.
void checkObjectName(const QString &name, const char *what)
{
    // Refused anywhere in a name: the characters listed here and any control character below 32. A
    // name may also not be empty, be all spaces, start with a space or exceed 64 characters. The
    // order of the || tests keeps front() from running on an empty name. Example: " Notes" fails
    // for its leading space, and "Notes]" fails for the bracket.
    static const QString forbidden = QStringLiteral(".![]`");
    bool bad = name.trimmed().isEmpty() || name.size() > 64 || name.front().isSpace();
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            bad = true;
    if (bad)
        throw EngineError(EngineError::General, QStringLiteral("'%1' is not a valid %2 name.").arg(name, QLatin1String(what)));
    // A name that passes the character rules can still be one the engine keeps for its own tables,
    // and that case gets its own message.
    if (isHiddenName(name))
        throw EngineError(EngineError::General,
                          QStringLiteral("'%1' is a name the card file keeps for itself; choose another %2 name.")
                              .arg(name, QLatin1String(what)));
}

// Index names are stored as table, dot, index, so two tables may each have an index with the same
// name; loadTable strips the prefix again. Example: index ByName of table Cards is stored as
// Cards.ByName.
std::string indexName(const QString &table, const QString &index)
{
    return jet::quoteIdent(table + u'.' + index);
}

// Settings every connection gets before use: defensive mode, an untrusted schema, no triggers,
// views or extensions, and no double-quoted strings. It also turns on extended result codes, sets
// a 2000 ms busy wait, binds the text collation to the address of textOrder and sizes the page
// cache in KiB.
void applyConnectionSettings(sqlite3 *db, const int *textOrder)
{
    int dummy = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &dummy);
    // A quoted name is always a name, never a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &dummy);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    text::registerOn(db, textOrder);
    const std::string pragmas =
        "PRAGMA cell_size_check=ON; PRAGMA foreign_keys=OFF; PRAGMA cache_size=-" + std::to_string(PageCacheKiB) + ";";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
}


// Turns a result code into an engine code and a message. The switch uses the low byte, which is
// the primary code, and extended codes are tested whole inside a case: SQLITE_READONLY_DBMOVED
// lands in the READONLY case and is told apart there. Only the I/O, constraint and default cases
// show SQLite's own text, taken from the connection when there is one and otherwise from the code.
QString describe(int rc, sqlite3 *db, const QString &path, EngineError::Code &code)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
        code = EngineError::Damaged;
        return QStringLiteral("The card file '%1' is damaged.").arg(path);
    case SQLITE_NOTADB:
        code = EngineError::NotACardFile;
        return QStringLiteral("'%1' is not a card file.").arg(path);
    case SQLITE_READONLY:
        if (rc == SQLITE_READONLY_DBMOVED) {
            // Another program put a new file in its place (a copy of this
            // program compacting the file when it ends).
            code = EngineError::FileReplaced;
            return QStringLiteral("The card file '%1' was changed on disk by another program since it was opened; "
                                  "the change was not saved. Open the card file again to go on.")
                .arg(path);
        }
        code = EngineError::ReadOnly;
        return readOnlyMessage(path);
    case SQLITE_FULL:
        code = EngineError::Io;
        return QStringLiteral("The disk is full; the change to '%1' was not saved.").arg(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        code = EngineError::Locked;
        return QStringLiteral("The card file '%1' is locked by another program; try again in a moment.").arg(path);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        code = EngineError::Io;
        return QStringLiteral("The card file '%1' could not be read or written (%2).").arg(path, msg);
    case SQLITE_CONSTRAINT:
        code = EngineError::General;
        if (rc == SQLITE_CONSTRAINT_UNIQUE)
            return QStringLiteral("The change was not saved because it would create a duplicate value in a unique index.");
        return QStringLiteral("The change was not saved: %1").arg(msg);
    default:
        code = EngineError::General;
        return msg;
    }
}

}  // namespace

// Keeps the description twice: as what() for standard handlers and as a QString for description().
EngineError::EngineError(Code code, const QString &description)
    : std::runtime_error(description.toStdString()), m_code(code), m_description(description)
{
}

// ---------------------------------------------------------------- types

std::string columnDdl(const Field &f)
{
    // Builds one column clause for CREATE TABLE or ADD COLUMN; declType throws first for a type
    // the file cannot hold. Example: a text field Name of size 50 gives the quoted Name, TEXT(50),
    // and COLLATE with text::CollationName, so the text compares in the engine's order.
    std::string s = jet::quoteIdent(f.Name) + " " + declType(f);
    if (f.Type == dbBoolean)
        s += " DEFAULT 0";   // rows written before the column existed read False
    if (f.Type == dbText || f.Type == dbMemo)
        s += std::string(" COLLATE ") + text::CollationName;
    return s;
}

// Reads back what declType writes, and makes a best match for columns made by other tools. The
// prefix tests run first, so "LONG INTEGER" becomes Long and "BOOLEAN INTEGER" becomes Boolean
// before the INT test can claim them. Example: "TEXT(50,1)" gives Text with size 50 and zero
// length allowed; "VARCHAR(20)" falls to the CHAR test and gets DefaultTextSize; "NUMERIC" gets
// type 0.
ColumnType parseDeclType(const char *decl)
{
    ColumnType t;
    if (!decl || !*decl) {
        t.type = 0;   // an expression: read by what is stored
        return t;
    }
    const QByteArray d = QByteArray(decl).toUpper();
    // Reads the first two numbers between the parentheses into a and b. A missing or non-numeric
    // part leaves 0, and with no parenthesis both stay 0.
    auto args = [&](int &a, int &b) {
        const int open = d.indexOf('(');
        if (open < 0)
            return;
        const QList<QByteArray> parts = d.mid(open + 1, d.indexOf(')') - open - 1).split(',');
        a = parts.value(0).trimmed().toInt();
        b = parts.value(1).trimmed().toInt();
    };
    int a = 0, b = 0;
    if (d.startsWith("BOOLEAN")) t.type = dbBoolean;
    else if (d.startsWith("LONG")) t.type = dbLong;
    else if (d.startsWith("CURRENCY")) t.type = dbCurrency;
    else if (d.startsWith("DOUBLE")) t.type = dbDouble;
    else if (d.startsWith("DATETIME")) t.type = dbDate;
    else if (d.startsWith("MEMO")) {
        t.type = dbMemo;
        args(a, b);
        // Memo keeps no size; only the second number, the zero-length flag, counts, so "MEMO
        // TEXT(0,1)" allows zero length.
        t.allowZeroLength = b != 0;
    } else if (d.startsWith("TEXT")) {
        t.type = dbText;
        args(a, b);
        // TEXT and TEXT(0) both get the default size.
        t.size = a > 0 ? a : DefaultTextSize;
        t.allowZeroLength = b != 0;
    } else if (d.contains("INT")) t.type = dbLong;
    else if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB")) t.type = dbDouble;
    else if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT")) {
        t.type = dbText;
        t.size = DefaultTextSize;
    } else t.type = 0;
    return t;
}

// Each declaration pairs the engine's type with a word that sets SQLite's column affinity: INT
// gives integer, REAL and DOUB give real, and TEXT gives text. Stored values are converted for the
// type, and parseDeclType reads the first word back. Example: a size of 0 becomes DefaultTextSize,
// a size above that throws, and a size of 80 with zero length allowed gives TEXT(80,1).
std::string declType(const Field &f)
{
    switch (f.Type) {
    case dbBoolean: return "BOOLEAN INTEGER";
    case dbLong: return "LONG INTEGER";
    case dbCurrency: return "CURRENCY REAL";
    case dbDouble: return "DOUBLE";
    case dbDate: return "DATETIME TEXT";
    case dbMemo: return f.AllowZeroLength ? "MEMO TEXT(0,1)" : "MEMO TEXT";
    case dbText: {
        const int size = f.Size > 0 ? f.Size : DefaultTextSize;
        if (size > DefaultTextSize)
            throw EngineError(EngineError::General,
                              QStringLiteral("The size of text field '%1' must be from 1 to 255.").arg(f.Name));
        return "TEXT(" + std::to_string(size) + (f.AllowZeroLength ? ",1)" : ")");
    }
    default:
        throw EngineError(EngineError::General, QStringLiteral("Field '%1' has a type the card file cannot hold.").arg(f.Name));
    }
}

// ---------------------------------------------------------------- DatabaseImpl

DatabaseImpl::~DatabaseImpl()
{
    closeAll();
}

void DatabaseImpl::check() const
{
    if (!db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
}

void DatabaseImpl::checkWritable() const
{
    check();
    if (readOnly)
        throw EngineError(EngineError::ReadOnly, readOnlyMessage(path));
    if (olderOrderKept)
        throw EngineError(EngineError::ReadOnly, olderOrderMessage());
}

// Used wherever a write is refused because the text order could not be brought up to date.
QString DatabaseImpl::olderOrderMessage() const
{
    return QStringLiteral("The card file '%1' was made by an older version of the program and could not be brought up to date "
                          "when it was opened, because another program was using it; changes cannot be saved. "
                          "Open the card file again to save changes.")
        .arg(path);
}

// Always throws. A ReadOnly code on a connection kept in the older order gets this connection's
// own message instead of the plain read-only one, and a context is added only in front of General
// errors. Example: context "Saving" with SQLITE_ERROR gives "Saving: " followed by SQLite's
// message.
void DatabaseImpl::fail(int rc, const QString &context) const
{
    EngineError::Code code;
    QString msg = describe(rc, db, path, code);
    if (code == EngineError::ReadOnly && olderOrderKept)
        msg = olderOrderMessage();
    if (!context.isEmpty() && code == EngineError::General)
        msg = context + QStringLiteral(": ") + msg;
    throw EngineError(code, msg);
}

// Runs one or more statements that return no results. SQLite's own error text is freed here, and
// fail builds the message from the connection instead.
void DatabaseImpl::exec(const std::string &sql)
{
    check();
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        fail(rc);
}

namespace {

// What the program's SQL may not reach: the engine's own tables and
// indexes, SQLite's, and the views of the file's inner layout.
bool isEngineObject(const char *name)
{
    if (!name)
        return false;
    const QString n = QString::fromUtf8(name);
    return isHiddenName(n) || n.compare(QLatin1String("dbstat"), Qt::CaseInsensitive) == 0
           || n.startsWith(QLatin1String("pragma_"), Qt::CaseInsensitive);
}

// Called by SQLite while it prepares a statement. Statements of the
// program's SQL read and change the card file's tables and nothing else;
// the engine's own statements are not limited.
int authorize(void *data, int action, const char *a1, const char *a2, const char *, const char *)
{
    // Active only while prepareStatement has set preparingDialect. The first refused name is kept
    // for the NotFound message, because a denial makes the prepare fail with SQLITE_AUTH. INSERT
    // and UPDATE record what they write for writePlan: an INSERT writes every column, and SQLite
    // reports an UPDATE once per column it sets. Example: UPDATE Cards SET Name=?1, Tel=?2 leaves
    // writeTable as Cards and writeColumns as Name and Tel.
    auto *db = static_cast<DatabaseImpl *>(data);
    if (!db->preparingDialect)
        return SQLITE_OK;
    auto refuse = [db](const char *name) {
        if (db->refusedName.isEmpty())
            db->refusedName = QString::fromUtf8(name ? name : "");
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_DELETE:
        return isEngineObject(a1) ? refuse(a1) : SQLITE_OK;
    case SQLITE_INSERT:
        if (isEngineObject(a1))
            return refuse(a1);
        db->writeTable = QString::fromUtf8(a1);
        db->writesAllColumns = true;
        return SQLITE_OK;
    case SQLITE_UPDATE:
        if (isEngineObject(a1))
            return refuse(a1);
        db->writeTable = QString::fromUtf8(a1);
        db->writeColumns.push_back(QString::fromUtf8(a2));
        return SQLITE_OK;
    default:
        // Pragmas, schema changes, transactions, attached files.
        return refuse(a1);
    }
}

// Takes a cached statement with the same SQL and kind out of the cache, so two users never share
// one; release puts it back. Program and engine statements are kept apart, because a statement
// prepared without the authorizer's limits must not serve the program's SQL. Passing reuse as
// false forces a fresh prepare, which is the only way the authorizer runs again.
CachedStatement prepareStatement(DatabaseImpl &impl, const std::string &sql, bool dialect, bool reuse = true)
{
    impl.check();
    for (auto [it, end] = impl.statementCache.equal_range(sql); reuse && it != end; ++it) {
        if (it->second.dialect == dialect) {
            CachedStatement st = it->second;
            impl.statementCache.erase(it);
            return st;
        }
    }
    CachedStatement st;
    st.dialect = dialect;
    const char *tail = nullptr;
    if (dialect) {
        impl.preparingDialect = true;
        impl.refusedName.clear();
        impl.writeTable.clear();
        impl.writeColumns.clear();
        impl.writesAllColumns = false;
    }
    // Prepared as persistent because statements stay in the cache for a long time. Only the first
    // statement in sql is compiled, and the tail is not read. preparingDialect is cleared whatever
    // the result.
    const int rc = sqlite3_prepare_v3(impl.db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st.stmt, &tail);
    impl.preparingDialect = false;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st.stmt);
        if ((rc & 0xFF) == SQLITE_AUTH)
            throw EngineError(EngineError::NotFound,
                              QStringLiteral("Cannot find the input table or query '%1'.").arg(impl.refusedName));
        impl.fail(rc);
    }
    // Empty SQL, or SQL that holds only comments and spaces, succeeds but yields no statement.
    if (!st.stmt)
        throw EngineError(EngineError::Syntax, QStringLiteral("Invalid SQL statement: the statement is empty."));
    readLayout(st);
    return st;
}

}  // namespace

// Caches a statement's column names and types, and how many columns a caller sees: visible is one
// past the last column not named RowidColumn. Example: Name, Tel and then the rowid column give
// visible = 2. recompiled records SQLite's reprepare count at this moment, for layoutChanged.
void readLayout(CachedStatement &st)
{
    auto meta = std::make_shared<ColumnMeta>();
    const int n = sqlite3_column_count(st.stmt);
    meta->names.reserve(size_t(n));
    meta->types.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.stmt, i));
        meta->names.push_back(name);
        meta->types.push_back(parseDeclType(sqlite3_column_decltype(st.stmt, i)));
        if (name != QLatin1String(jet::RowidColumn))
            meta->visible = i + 1;
    }
    meta->indexNames();
    st.meta = std::move(meta);
    st.recompiled = sqlite3_stmt_status(st.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

// SQLite prepares a statement again on its own when the schema changes, and counts each time; an
// unchanged count means the layout still stands. clearCaches finalizes only statements that sit in
// the cache, and prepareStatement took st out of it, so st survives. The layout counts as changed
// when the names, types, sizes, zero-length flags or column count differ.
bool DatabaseImpl::layoutChanged(CachedStatement &st)
{
    if (sqlite3_stmt_status(st.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) == st.recompiled)
        return false;
    // SQLite compiled the statement again for a new schema of the file
    // (another copy of the program changed it): its columns may stand
    // elsewhere now, or be others, and what was kept of the old schema goes.
    clearCaches();
    const std::shared_ptr<const ColumnMeta> before = st.meta;
    readLayout(st);
    return before->names != st.meta->names || !std::equal(before->types.begin(), before->types.end(), st.meta->types.begin(),
                                                          st.meta->types.end(), [](const ColumnType &a, const ColumnType &b) {
                                                              return a.type == b.type && a.size == b.size
                                                                     && a.allowZeroLength == b.allowZeroLength;
                                                          });
}

EngineError designChanged()
{
    return EngineError(EngineError::DesignChanged,
                       QStringLiteral("The design of the card file was changed by someone else while these rows were "
                                      "open; open them again to go on."));
}

// Every error gets its usual message, except a plain SQLITE_ERROR from a statement whose SQL no
// longer prepares, which becomes DesignChanged. The test prepare runs without the authorizer's
// limits and is finalized at once.
void DatabaseImpl::failStep(sqlite3_stmt *st, int rc) const
{
    EngineError::Code code;
    QString msg = describe(rc, db, path, code);
    if (code == EngineError::ReadOnly && olderOrderKept)
        msg = olderOrderMessage();
    if ((rc & 0xFF) == SQLITE_ERROR) {
        // A statement that ran before and no longer compiles lost a table
        // or column it names to another copy's change of the design.
        sqlite3_stmt *again = nullptr;
        const int prepared = sqlite3_prepare_v2(db, sqlite3_sql(st), -1, &again, nullptr);
        sqlite3_finalize(again);
        if (prepared != SQLITE_OK)
            throw designChanged();
    }
    throw EngineError(code, msg);
}

// Engine statements: the authorizer lets them reach every table.
CachedStatement DatabaseImpl::prepare(const std::string &sql)
{
    return prepareStatement(*this, sql, false);
}

// Program statements: the authorizer keeps them to the card file's tables.
CachedStatement DatabaseImpl::prepareDialect(const std::string &sql)
{
    return prepareStatement(*this, sql, true);
}

// Built once for each statement text and kept until clearCaches runs or more than 256 plans are
// held. The probe is prepared afresh because a cached statement would not run the authorizer, and
// the fields the authorizer filled are copied before anything else is prepared. Example: on
// Cards(Name TEXT(50), Tel TEXT(20)), "UPDATE Cards SET Name=?1" gives names = Name and SQL ending
// in RETURNING Name, rowid. A DELETE sets no table and gets no RETURNING.
std::shared_ptr<const WritePlan> DatabaseImpl::writePlan(const std::string &sql)
{
    if (auto it = writePlans.find(sql); it != writePlans.end())
        return it->second;
    // Learn, once for each statement, which table and columns it writes.
    CachedStatement probe = prepareStatement(*this, sql, true, false);
    const QString table = writeTable;
    const bool allColumns = writesAllColumns;
    const std::vector<QString> columns = writeColumns;
    release(probe);

    auto plan = std::make_shared<WritePlan>();
    plan->table = table;
    plan->sql = sql;
    if (!table.isEmpty()) {
        // Columns come in table order. A column of type 0 has nothing to check and is left out,
        // and required comes from keyColumnOf.
        for (const auto &[name, t] : columnsOf(table)) {
            const bool written = allColumns || std::any_of(columns.begin(), columns.end(), [&](const QString &c) {
                                     return c.compare(name, Qt::CaseInsensitive) == 0;
                                 });
            if (written && t.type != 0) {
                plan->names.push_back(name);
                plan->types.push_back(t);
                plan->types.back().required = keyColumnOf(table, name);
            }
        }
    }
    if (!plan->names.empty()) {
        plan->sql += " RETURNING ";
        for (size_t i = 0; i < plan->names.size(); ++i)
            plan->sql += jet::quoteIdent(plan->names[i]) + ", ";
        plan->sql += "rowid";   // where a value the column takes otherwise is put right
    }
    if (writePlans.size() > 256)
        writePlans.clear();
    writePlans.emplace(sql, plan);
    return plan;
}

// For statements that return no row: any result other than DONE, a row included, goes to fail.
void DatabaseImpl::run(const char *sql)
{
    CachedStatement st = prepare(sql);
    const int rc = sqlite3_step(st.stmt);
    release(st);
    if (rc != SQLITE_DONE)
        fail(rc);
}

// Keeps at most 48 statements; any beyond that, or any returned after the connection closed, are
// finalized. Resetting and clearing the bindings lets the next user start clean. The copy the
// caller still holds is not cleared here.
void DatabaseImpl::release(CachedStatement st)
{
    if (!st.stmt)
        return;
    if (!db || statementCache.size() >= 48) {
        sqlite3_finalize(st.stmt);
        return;
    }
    sqlite3_reset(st.stmt);
    sqlite3_clear_bindings(st.stmt);
    statementCache.emplace(std::string(sqlite3_sql(st.stmt)), st);
}

namespace {
// Test hook; empty unless setReadFault has set it.
std::function<int(const QString &)> &readFault()
{
    static std::function<int(const QString &)> fault;
    return fault;
}
}  // namespace

namespace testing {
void setReadFault(std::function<int(const QString &sql)> fault)
{
    readFault() = std::move(fault);
}
}  // namespace testing

// When a hook is set, it sees each statement's SQL, and a nonzero code it returns is used instead
// of stepping. Example: a hook that returns SQLITE_CORRUPT for statements naming Cards makes
// nextRow fail with Damaged without touching the file.
int stepStatement(sqlite3_stmt *st)
{
    if (readFault())
        if (const int rc = readFault()(QString::fromUtf8(sqlite3_sql(st))))
            return rc;
    return sqlite3_step(st);
}

// Returns true on a row and false at the end. On an error, the statement goes back to the cache
// and st is emptied before the exception leaves, so the caller's later release(st) does nothing.
bool DatabaseImpl::nextRow(CachedStatement &st)
{
    const int rc = stepStatement(st.stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    try {
        fail(rc);
    } catch (...) {
        release(st);
        st = {};
        throw;
    }
}

// Recordsets drop their prepared writes and every cached statement is finalized. Translations,
// write plans and name spellings are forgotten too, since each may name columns of a design that
// no longer exists.
void DatabaseImpl::clearCaches()
{
    for (auto &w : recordsets)
        if (auto r = w.lock())
            r->dropWrites();
    for (auto &e : statementCache)
        sqlite3_finalize(e.second.stmt);
    statementCache.clear();
    translationCache.clear();
    writePlans.clear();
    spellingsRead = false;
}

void DatabaseImpl::schemaChanged()
{
    // Column layouts of cached statements may have changed.
    clearCaches();
}

// Finalizes the recordsets' statements and the cache before sqlite3_close_v2, rolls back a
// BeginTrans transaction left open, and drops the presence last. A second call finds db null and
// only repeats the cheap steps.
void DatabaseImpl::closeAll()
{
    for (auto &w : recordsets)
        if (auto r = w.lock())
            r->finalizeStatement();
    recordsets.clear();
    clearCaches();
    if (db) {
        if (inTransaction)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction = false;
        sqlite3_close_v2(db);
        db = nullptr;
        noteConnectionClosed(fileDev, fileIno);
        fileDev = fileIno = 0;
    }
    // Other copies learn that the file is no longer open here only once
    // the connection has let go of it.
    presence.reset();
}

// True when the BeginTrans transaction is no longer open in SQLite, meaning SQLite rolled it back
// itself after an error.
bool DatabaseImpl::transactionLost() const
{
    return inTransaction && db && sqlite3_get_autocommit(db);
}

namespace {
EngineError lostTransaction(const QString &path)
{
    return EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be written, and the changes made "
                                                       "since the last save were undone; nothing more was saved.")
                                            .arg(path));
}
}  // namespace

// Outside a transaction, it starts one with BEGIN IMMEDIATE and returns true; this takes the write
// lock at once, so the busy wait happens before any change. Inside a transaction, it opens the
// named savepoint and returns false; endWrite and undoWrite need that result. Example: during
// BeginTrans, beginWrite("dao_write") runs SAVEPOINT dao_write and returns false, and endWrite
// releases the savepoint into the outer transaction.
bool DatabaseImpl::beginWrite(const char *name)
{
    check();
    // A transaction SQLite already undid is reported, rather than letting this write start a fresh
    // transaction of its own.
    if (transactionLost())
        throw lostTransaction(path);
    if (sqlite3_get_autocommit(db)) {
        run("BEGIN IMMEDIATE");
        return true;
    }
    run((std::string("SAVEPOINT ") + name).c_str());
    return false;
}

void DatabaseImpl::endWrite(const char *name, bool began)
{
    run(began ? "COMMIT" : (std::string("RELEASE ") + name).c_str());
}

void DatabaseImpl::undoWrite(const char *name, bool began)
{
    // With the whole transaction undone by SQLite already (a failure of
    // the file), there is nothing left to undo: a ROLLBACK TO would fail.
    if (!db || sqlite3_get_autocommit(db))
        return;
    // For a savepoint, ROLLBACK TO undoes its changes but leaves it open, so a RELEASE follows to
    // remove it.
    const std::string sql = began ? std::string("ROLLBACK") : std::string("ROLLBACK TO ") + name + "; RELEASE " + name + ";";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

namespace {
bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

// Builds case-folded maps from table and column names to their spellings in the file, and keeps
// them until clearCaches. Tables go in first, and a column is added only when its folded form is
// new. So a table's spelling wins over a column's, and the first column with a given folded form
// wins over later ones.
void DatabaseImpl::readSpellings()
{
    if (spellingsRead)
        return;
    tableSpellings.clear();
    nameSpellings.clear();
    QStringList tables;
    CachedStatement st = prepare("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid");
    while (nextRow(st))
        tables << columnText(st.stmt, 0);
    release(st);
    for (const QString &table : tables) {
        tableSpellings.insert(table.toCaseFolded(), table);
        nameSpellings.insert(table.toCaseFolded(), table);
    }
    for (const QString &table : tables) {
        st = prepare("SELECT name FROM pragma_table_info(?1)");
        bindValue(st.stmt, 1, table);
        while (nextRow(st)) {
            const QString column = columnText(st.stmt, 0);
            if (!nameSpellings.contains(column.toCaseFolded()))
                nameSpellings.insert(column.toCaseFolded(), column);
        }
        release(st);
    }
    spellingsRead = true;
}

// Returns the name and parsed declared type of each column in table order; a column with no
// declared type gets type 0.
std::vector<std::pair<QString, ColumnType>> DatabaseImpl::columnsOf(const QString &table)
{
    std::vector<std::pair<QString, ColumnType>> out;
    CachedStatement st = prepare("SELECT name, type FROM pragma_table_info(?1)");
    bindValue(st.stmt, 1, table);
    while (nextRow(st)) {
        const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 1));
        out.emplace_back(columnText(st.stmt, 0), parseDeclType(type));
    }
    release(st);
    return out;
}

// SQLite's NOCASE folds only ASCII letters, so a non-ASCII name that missed is looked up again by
// its case-folded form. Example: asked for ÄRZTE when the table is stored as Ärzte, NOCASE misses
// and the folded map finds Ärzte.
std::optional<QString> DatabaseImpl::actualTableName(const QString &name)
{
    CachedStatement st = prepare("SELECT name FROM sqlite_schema WHERE type='table' AND name = ?1 COLLATE NOCASE");
    bindValue(st.stmt, 1, name);
    std::optional<QString> actual;
    if (nextRow(st))
        actual = columnText(st.stmt, 0);
    release(st);
    if (!actual && !isAscii(name)) {
        // SQLite folds ASCII letters only.
        readSpellings();
        const auto it = tableSpellings.constFind(name.toCaseFolded());
        if (it != tableSpellings.constEnd())
            actual = *it;
    }
    return actual;
}

// ASCII names come back as given. Others get the file's spelling, or stay as given when the file
// has no match.
QString DatabaseImpl::spellName(const QString &name)
{
    if (isAscii(name))
        return name;   // SQLite finds it whatever the case of its letters
    readSpellings();
    return nameSpellings.value(name.toCaseFolded(), name);
}

bool DatabaseImpl::queriesTableExists()
{
    return tableExists(QLatin1String(kQueriesTable));
}

// A table with that name wins over a stored query, and there is no stored query without the
// queries table. The name is compared through JETNOCASE.
std::optional<QString> DatabaseImpl::storedQuerySql(const QString &name)
{
    if (!queriesTableExists() || tableExists(name))
        return std::nullopt;
    CachedStatement st = prepare(std::string("SELECT sql FROM ") + jet::quoteIdent(QLatin1String(kQueriesTable))
                                 + " WHERE name = ?1 COLLATE JETNOCASE");
    bindValue(st.stmt, 1, name);
    std::optional<QString> sql;
    if (nextRow(st))
        sql = columnText(st.stmt, 0);
    release(st);
    return sql;
}

// Cached by the Jet text. The cache is cleared above 256 entries, by clearCaches, and when a query
// is stored or deleted, because a translation can depend on storedQuerySql and spellName, which
// the translator calls back.
jet::Translation DatabaseImpl::translate(const QString &jetSql)
{
    auto it = translationCache.constFind(jetSql);
    if (it != translationCache.constEnd())
        return *it;
    jet::Translation tr = jet::translate(
        jetSql, [this](const QString &name) { return storedQuerySql(name); }, [this](const QString &name) { return spellName(name); });
    if (translationCache.size() > 256)
        translationCache.clear();
    translationCache.insert(jetSql, tr);
    return tr;
}

// Reads a table's design from the file into an attached TableDefData, which reaches the connection
// through a weak pointer. Hidden tables are reported as missing, and a column of no known type is
// shown as text.
std::shared_ptr<TableDefData> DatabaseImpl::loadTable(const QString &name)
{
    check();
    const QString actual = actualTableName(name).value_or(QString());
    if (actual.isEmpty() || isHiddenName(actual))
        throw EngineError(EngineError::NotFound, QStringLiteral("Table '%1' does not exist.").arg(name));

    auto d = std::make_shared<TableDefData>();
    d->name = actual;
    d->attached = true;
    d->db = shared_from_this();

    for (const auto &[name, t] : columnsOf(actual)) {
        Field f;
        f.Name = name;
        f.Type = t.type ? t.type : dbText;
        f.Size = t.type == dbText ? t.size : 0;
        f.AllowZeroLength = t.allowZeroLength;
        d->fieldList.push_back(f);
    }

    // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out those SQLite makes for
    // UNIQUE or PRIMARY KEY constraints.
    CachedStatement st = prepare("SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE origin = 'c' ORDER BY seq DESC");
    bindValue(st.stmt, 1, actual);
    QVector<std::pair<QString, bool>> idx;
    while (nextRow(st))
        idx.push_back({columnText(st.stmt, 0),
                       sqlite3_column_int(st.stmt, 1) != 0});
    release(st);
    for (const auto &[sqlName, unique] : idx) {
        if (sqlName.startsWith(u'~'))
            continue;   // the engine's own lookup index
        Index ix;
        // The table prefix that indexName adds is removed, compared without case: Cards.ByName
        // becomes ByName, and an index named any other way keeps its whole name.
        ix.Name = sqlName.startsWith(actual + u'.', Qt::CaseInsensitive) ? sqlName.mid(actual.size() + 1) : sqlName;
        ix.Unique = unique;
        CachedStatement ist = prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
        bindValue(ist.stmt, 1, sqlName);
        while (nextRow(ist))
            ix.Fields << columnText(ist.stmt, 0);
        release(ist);
        d->indexList.push_back(ix);
    }

    if (tableExists(QLatin1String(kPropsTable))) {
        st = prepare(std::string("SELECT name, type, value FROM ") + jet::quoteIdent(QLatin1String(kPropsTable))
                     + " WHERE object = ?1 COLLATE NOCASE ORDER BY rowid");
        bindValue(st.stmt, 1, actual);
        while (nextRow(st)) {
            Property p;
            p.Name = columnText(st.stmt, 0);
            p.Type = sqlite3_column_int(st.stmt, 1);
            // Type 0 reads the value as it is stored.
            p.Value = readColumn(st.stmt, 2, ColumnType{0, 0, false});
            d->propertyList.push_back(p);
        }
        release(st);
    }
    return d;
}

// ---------------------------------------------------------------- TableDefData and its collections

std::shared_ptr<DatabaseImpl> TableDefData::database() const
{
    // Throws Closed when the connection was destroyed or closed after the definition was read.
    auto d = db.lock();
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file of table '%1' is closed.").arg(name));
    return d;
}

namespace {
// Compares names with Qt's case-insensitive rule, not SQLite's NOCASE.
template <typename Item>
bool hasNamed(const QVector<Item> &list, const QString &name)
{
    for (const Item &item : list)
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}  // namespace

bool TableDefData::hasField(const QString &name) const { return hasNamed(fieldList, name); }
bool TableDefData::hasIndex(const QString &name) const { return hasNamed(indexList, name); }

int FieldCollection::Count() const { return int(m_owner->fieldList.size()); }
// Returns a copy; changing the copy does not change the table.
Field FieldCollection::operator[](int i) const
{
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->fieldList[i];
}
Field FieldCollection::operator[](const QString &name) const
{
    for (const Field &f : m_owner->fieldList)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw EngineError(EngineError::NotFound, QStringLiteral("Field '%1' does not exist in table '%2'.").arg(name, m_owner->name));
}
bool FieldCollection::contains(const QString &name) const { return m_owner->hasField(name); }
QVector<Field>::const_iterator FieldCollection::begin() const { return m_owner->fieldList.cbegin(); }
QVector<Field>::const_iterator FieldCollection::end() const { return m_owner->fieldList.cend(); }

// Every check runs before the file changes: the name, then duplicates, then the type through
// columnDdl. On an attached table the column is added in its own atomic step and cached statements
// are dropped; a detached table only grows its list. A text field of size 0 is kept with
// DefaultTextSize, which is how loadTable would read it back.
void FieldCollection::Append(const Field &f)
{
    checkObjectName(f.Name, "field");
    if (contains(f.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Field '%1' is already in table '%2'.").arg(f.Name, m_owner->name));
    const std::string ddl = columnDdl(f);   // checks the type
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec("ALTER TABLE " + jet::quoteIdent(m_owner->name) + " ADD COLUMN " + ddl); });
        db->schemaChanged();
    }
    Field stored = f;
    if (stored.Type == dbText && stored.Size <= 0)
        stored.Size = DefaultTextSize;
    m_owner->fieldList.push_back(stored);
}

// Refused when an index of the table uses the field. The last field of an attached table cannot be
// removed, while a detached definition may be emptied, which TableDefs().Append then refuses.
void FieldCollection::Delete(const QString &name)
{
    int at = -1;
    for (int i = 0; i < Count(); ++i)
        if (m_owner->fieldList[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Field '%1' does not exist in table '%2'.").arg(name, m_owner->name));
    for (const Index &ix : m_owner->indexList)
        for (const QString &f : ix.Fields)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                throw EngineError(EngineError::General,
                                  QStringLiteral("Field '%1' is part of index '%2'; delete the index first.").arg(name, ix.Name));
    if (m_owner->attached) {
        if (Count() == 1)
            throw EngineError(EngineError::General, QStringLiteral("A table must keep at least one field."));
        auto db = m_owner->database();
        db->atomically([&] {
            // SQLite drops no indexed column: the engine's own lookup
            // indexes on it go first (the table's own ones were refused above).
            CachedStatement st = db->prepare("SELECT DISTINCT l.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i"
                                             " WHERE substr(l.name, 1, 1) = '~' AND i.name = ?2 COLLATE NOCASE");
            bindValue(st.stmt, 1, m_owner->name);
            bindValue(st.stmt, 2, m_owner->fieldList[at].Name);
            QStringList own;
            while (db->nextRow(st))
                own << columnText(st.stmt, 0);
            db->release(st);
            for (const QString &ix : own)
                db->exec("DROP INDEX " + jet::quoteIdent(ix));
            db->exec("ALTER TABLE " + jet::quoteIdent(m_owner->name) + " DROP COLUMN " + jet::quoteIdent(m_owner->fieldList[at].Name));
        });
        db->schemaChanged();
    }
    m_owner->fieldList.removeAt(at);
}

int IndexCollection::Count() const { return int(m_owner->indexList.size()); }
Index IndexCollection::operator[](int i) const
{
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->indexList[i];
}
Index IndexCollection::operator[](const QString &name) const
{
    for (const Index &ix : m_owner->indexList)
        if (ix.Name.compare(name, Qt::CaseInsensitive) == 0)
            return ix;
    throw EngineError(EngineError::NotFound, QStringLiteral("Index '%1' does not exist in table '%2'.").arg(name, m_owner->name));
}
bool IndexCollection::contains(const QString &name) const { return m_owner->hasIndex(name); }

namespace {
// Primary and Unique both give a unique index. Example: a unique index ByName of Cards on Name and
// Tel gives CREATE UNIQUE INDEX, the quoted Cards.ByName, ON, the quoted Cards, then the quoted
// Name and Tel in parentheses.
std::string indexDdl(const QString &table, const Index &ix)
{
    std::string s = ix.Unique || ix.Primary ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    s += indexName(table, ix.Name) + " ON " + jet::quoteIdent(table) + " (";
    for (int i = 0; i < ix.Fields.size(); ++i)
        s += (i ? ", " : "") + jet::quoteIdent(ix.Fields[i]);
    return s + ")";
}

// Checks the name rules, that the table has no index of that name, that there is at least one
// field, and that every field is in the table.
void checkIndex(const TableDefData &t, const Index &ix)
{
    checkObjectName(ix.Name, "index");
    if (t.hasIndex(ix.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Index '%1' is already in table '%2'.").arg(ix.Name, t.name));
    if (ix.Fields.isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("Index '%1' has no field.").arg(ix.Name));
    for (const QString &f : ix.Fields)
        if (!t.hasField(f))
            throw EngineError(EngineError::NotFound, QStringLiteral("Index '%1' names field '%2', which table '%3' does not have.")
                                                         .arg(ix.Name, f, t.name));
}
}  // namespace

// Checked against the in-memory definition, then created in the file when the table is attached.
void IndexCollection::Append(const Index &ix)
{
    checkIndex(*m_owner, ix);
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec(indexDdl(m_owner->name, ix)); });
        db->schemaChanged();
    }
    m_owner->indexList.push_back(ix);
}

// The definition is looked up first, so an unknown name throws NotFound before anything changes;
// binding the returned copy to a const reference keeps it alive for the whole method.
void IndexCollection::Delete(const QString &name)
{
    const Index &ix = (*this)[name];
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec("DROP INDEX " + indexName(m_owner->name, ix.Name)); });
        db->schemaChanged();
    }
    for (int i = 0; i < Count(); ++i)
        if (m_owner->indexList[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_owner->indexList.removeAt(i);
            break;
        }
}

int PropertyCollection::Count() const { return int(m_owner->propertyList.size()); }
Property PropertyCollection::operator[](int i) const
{
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->propertyList[i];
}
bool PropertyCollection::contains(const QString &name) const { return hasNamed(m_owner->propertyList, name); }
QVariant PropertyCollection::value(const QString &name) const
{
    for (const Property &p : m_owner->propertyList)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.Value;
    throw EngineError(EngineError::NotFound, QStringLiteral("Property '%1' not found.").arg(name));
}

namespace {
// IF NOT EXISTS makes repeated calls harmless.
void ensurePropsTable(DatabaseImpl &db)
{
    db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + jet::quoteIdent(QLatin1String(kPropsTable)) + " " + PropsColumns);
}

// Always inserts and never replaces: PropertyCollection::Append checks the name first, and
// storeTextOrder deletes the old row. Readers of database-wide properties match both NULL and ''
// for object.
void storeProperty(DatabaseImpl &db, const QString &object, const Property &p)
{
    ensurePropsTable(db);
    CachedStatement st = db.prepare(std::string("INSERT INTO ") + jet::quoteIdent(QLatin1String(kPropsTable))
                                    + " (object, name, type, value) VALUES (?1, ?2, ?3, ?4)");
    bindValue(st.stmt, 1, object);
    bindValue(st.stmt, 2, p.Name);
    bindValue(st.stmt, 3, p.Type);
    bindValue(st.stmt, 4, p.Value);
    const int rc = sqlite3_step(st.stmt);
    db.release(st);
    if (rc != SQLITE_DONE)
        db.fail(rc);
}
}  // namespace

// The row is written before the list grows, so a failed write leaves the list as it was.
void PropertyCollection::Append(const Property &p)
{
    if (p.Name.trimmed().isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("A property needs a name."));
    if (contains(p.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Property '%1' already exists.").arg(p.Name));
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { storeProperty(*db, m_owner->name, p); });
    }
    m_owner->propertyList.push_back(p);
}

// Deletes every row with that name for the table, then removes the first match from the list.
void PropertyCollection::Delete(const QString &name)
{
    if (!contains(name))
        throw EngineError(EngineError::NotFound, QStringLiteral("Property '%1' not found.").arg(name));
    if (m_owner->attached) {
        auto db = m_owner->database();
        CachedStatement st = db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(kPropsTable))
                                         + " WHERE object = ?1 COLLATE NOCASE AND name = ?2 COLLATE NOCASE");
        bindValue(st.stmt, 1, m_owner->name);
        bindValue(st.stmt, 2, name);
        const int rc = sqlite3_step(st.stmt);
        db->release(st);
        if (rc != SQLITE_DONE)
            db->fail(rc);
    }
    for (int i = 0; i < Count(); ++i)
        if (m_owner->propertyList[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_owner->propertyList.removeAt(i);
            break;
        }
}

// ---------------------------------------------------------------- TableDef

TableDef::TableDef() : d(std::make_shared<TableDefData>()) {}
QString TableDef::Name() const { return d->name; }
bool TableDef::isAttached() const { return d->attached; }
// Only text fields keep a size. Example: ("Tel", dbText, 0) gets DefaultTextSize, and ("N",
// dbLong, 10) gets 0.
Field TableDef::CreateField(const QString &name, int type, int size) const
{
    Field f;
    f.Name = name;
    f.Type = type;
    f.Size = type == dbText ? (size > 0 ? size : DefaultTextSize) : 0;
    return f;
}
Index TableDef::CreateIndex(const QString &name) const
{
    Index ix;
    ix.Name = name;
    return ix;
}
Property TableDef::CreateProperty(const QString &name, int type, const QVariant &value) const
{
    return Property{name, type, value};
}
FieldCollection TableDef::Fields() const { return FieldCollection(d); }
IndexCollection TableDef::Indexes() const { return IndexCollection(d); }
PropertyCollection TableDef::Properties() const { return PropertyCollection(d); }

// ---------------------------------------------------------------- TableDefs

QStringList TableDefCollection::names() const
{
    // Read afresh on each call, in creation order, with hidden tables left out, so Count and each
    // operator[] query the file again.
    m_db->check();
    CachedStatement st = m_db->prepare("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid");
    QStringList names;
    while (m_db->nextRow(st)) {
        const QString n = columnText(st.stmt, 0);
        if (!isHiddenName(n))
            names << n;
    }
    m_db->release(st);
    return names;
}

int TableDefCollection::Count() const { return int(names().size()); }

// Loads a full definition; a table dropped by another program in the meantime gives NotFound from
// loadTable.
TableDef TableDefCollection::operator[](int i) const
{
    const QStringList n = names();
    if (i < 0 || i >= n.size())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return TableDef(m_db->loadTable(n[i]));
}

TableDef TableDefCollection::operator[](const QString &name) const
{
    return TableDef(m_db->loadTable(name));
}

// Hidden names are reported as absent even though they exist in the file.
bool TableDefCollection::contains(const QString &name) const
{
    m_db->check();
    return !isHiddenName(name) && m_db->tableExists(name);
}

// All checks run before the transaction: the definition is not attached, the name is valid and
// unused, there is at least one field, and each column type and each index field is valid. The
// table, its indexes and its properties are then written in one atomic step, so a failure leaves
// none of them; only after that step is the definition attached.
void TableDefCollection::Append(const TableDef &td)
{
    m_db->check();
    TableDefData &t = *td.d;
    if (t.attached)
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Table '%1' is already in a card file.").arg(t.name));
    checkObjectName(t.name, "table");
    if (m_db->tableExists(t.name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Table '%1' already exists.").arg(t.name));
    if (t.fieldList.isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("Table '%1' has no field.").arg(t.name));

    std::string ddl = "CREATE TABLE " + jet::quoteIdent(t.name) + " (";
    for (int i = 0; i < t.fieldList.size(); ++i)
        ddl += (i ? ", " : "") + columnDdl(t.fieldList[i]);
    ddl += ")";
    for (const Index &ix : t.indexList)
        for (const QString &f : ix.Fields)
            if (!t.hasField(f))
                throw EngineError(EngineError::NotFound,
                                  QStringLiteral("Index '%1' names field '%2', which table '%3' does not have.").arg(ix.Name, f, t.name));

    m_db->atomically([&] {
        m_db->exec(ddl);
        for (const Index &ix : t.indexList)
            m_db->exec(indexDdl(t.name, ix));
        for (const Property &p : t.propertyList)
            storeProperty(*m_db, t.name, p);
    });
    m_db->schemaChanged();
    t.attached = true;
    t.db = m_db;
}

// The name is matched the same way loadTable matches it, and hidden tables cannot be dropped.
// Cached statements and plans are finalized before the DROP, and the table's property rows are
// removed in the same atomic step.
void TableDefCollection::Delete(const QString &name)
{
    m_db->check();
    const std::optional<QString> actual = m_db->actualTableName(name);
    if (isHiddenName(name) || !actual)
        throw EngineError(EngineError::NotFound, QStringLiteral("Table '%1' does not exist.").arg(name));
    m_db->clearCaches();
    m_db->atomically([&] {
        m_db->exec("DROP TABLE " + jet::quoteIdent(*actual));
        if (m_db->tableExists(QLatin1String(kPropsTable))) {
            CachedStatement st = m_db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(kPropsTable))
                                               + " WHERE object = ?1 COLLATE NOCASE");
            bindValue(st.stmt, 1, *actual);
            const int rc = sqlite3_step(st.stmt);
            m_db->release(st);
            if (rc != SQLITE_DONE)
                m_db->fail(rc);
        }
    });
    m_db->schemaChanged();
}

// Nothing to do: names() reads the file on every call.
void TableDefCollection::Refresh() {}

// ---------------------------------------------------------------- QueryDefs

namespace {
std::string queriesSelect(const char *what)
{
    return std::string("SELECT ") + what + " FROM " + jet::quoteIdent(QLatin1String(kQueriesTable));
}
}  // namespace

// Returns 0 when the queries table was never created.
int QueryDefCollection::Count() const
{
    m_db->check();
    if (!m_db->queriesTableExists())
        return 0;
    CachedStatement st = m_db->prepare(queriesSelect("count(*)"));
    const int n = m_db->nextRow(st) ? sqlite3_column_int(st.stmt, 0) : 0;
    m_db->release(st);
    return n;
}

// Queries are numbered in name order by JETNOCASE, with rowid breaking ties; an i past the last
// query finds no row and throws. Example: i = 2 gives the third name.
QueryDef QueryDefCollection::operator[](int i) const
{
    m_db->check();
    if (i < 0 || !m_db->queriesTableExists())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    CachedStatement st = m_db->prepare(queriesSelect("name, sql") + " ORDER BY name COLLATE JETNOCASE, rowid LIMIT 1 OFFSET ?1");
    bindValue(st.stmt, 1, i);
    QueryDef q;
    const bool found = m_db->nextRow(st);
    if (found) {
        q.Name = columnText(st.stmt, 0);
        q.SQL = columnText(st.stmt, 1);
    }
    m_db->release(st);
    if (!found)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return q;
}

QueryDef QueryDefCollection::operator[](const QString &name) const
{
    m_db->check();
    QueryDef q;
    bool found = false;
    if (m_db->queriesTableExists()) {
        CachedStatement st = m_db->prepare(queriesSelect("name, sql") + " WHERE name = ?1 COLLATE JETNOCASE");
        bindValue(st.stmt, 1, name);
        found = m_db->nextRow(st);
        if (found) {
            q.Name = columnText(st.stmt, 0);
            q.SQL = columnText(st.stmt, 1);
        }
        m_db->release(st);
    }
    if (!found)
        throw EngineError(EngineError::NotFound, QStringLiteral("Query '%1' does not exist.").arg(name));
    return q;
}

bool QueryDefCollection::contains(const QString &name) const
{
    m_db->check();
    if (!m_db->queriesTableExists())
        return false;
    CachedStatement st = m_db->prepare(queriesSelect("1") + " WHERE name = ?1 COLLATE JETNOCASE");
    bindValue(st.stmt, 1, name);
    const bool found = m_db->nextRow(st);
    m_db->release(st);
    return found;
}

void QueryDefCollection::Append(const QueryDef &q)
{
    m_db->check();
    // The name may not be blank or contain brackets or control characters. The text must translate
    // to a SELECT that prepares under the authorizer's limits, so a query that names a hidden
    // table is refused here. The stored form of the Jet text is kept, not the translation.
    if (q.Name.trimmed().isEmpty() || q.Name.contains(u'[') || q.Name.contains(u']')
        || std::any_of(q.Name.begin(), q.Name.end(), [](QChar c) { return c.unicode() < 32; }))
        throw EngineError(EngineError::General, QStringLiteral("'%1' is not a valid query name.").arg(q.Name));
    // The text must be a SELECT the engine can run.
    const jet::Translation tr = m_db->translate(q.SQL);
    if (!tr.isSelect)
        throw EngineError(EngineError::General,
                          QStringLiteral("Query '%1' cannot be stored: a stored query must be a SELECT statement.").arg(q.Name));
    CachedStatement check = m_db->prepareDialect(tr.sql);
    m_db->release(check);

    // The name is checked in the transaction that stores the query, so
    // that two programs sharing the file never store one name twice.
    m_db->atomically([&] {
        if (contains(q.Name) || m_db->tableExists(q.Name))
            throw EngineError(EngineError::AlreadyExists, QStringLiteral("Object '%1' already exists.").arg(q.Name));
        m_db->exec(std::string("CREATE TABLE IF NOT EXISTS ") + jet::quoteIdent(QLatin1String(kQueriesTable)) + " "
                   + QueriesColumns);
        CachedStatement st = m_db->prepare(std::string("INSERT INTO ") + jet::quoteIdent(QLatin1String(kQueriesTable))
                                           + " (name, sql) VALUES (?1, ?2)");
        bindValue(st.stmt, 1, q.Name);
        bindValue(st.stmt, 2, jet::storedForm(q.SQL));
        const int rc = sqlite3_step(st.stmt);
        m_db->release(st);
        if (rc != SQLITE_DONE)
            m_db->fail(rc);
    });
    // Translations made earlier may have named this query while it did not yet exist.
    m_db->translationCache.clear();
}

void QueryDefCollection::Delete(const QString &name)
{
    // An unknown query throws NotFound before anything is written.
    if (!contains(name))
        throw EngineError(EngineError::NotFound, QStringLiteral("Query '%1' does not exist.").arg(name));
    m_db->writing("dao_step", [&] {
        CachedStatement st = m_db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(kQueriesTable))
                                           + " WHERE name = ?1 COLLATE JETNOCASE");
        bindValue(st.stmt, 1, name);
        const int rc = sqlite3_step(st.stmt);
        m_db->release(st);
        if (rc != SQLITE_DONE)
            m_db->fail(rc);
    });
    m_db->translationCache.clear();
}

// ---------------------------------------------------------------- Database

Database::Database() = default;
Database::Database(std::shared_ptr<DatabaseImpl> d) : d(std::move(d)) {}

bool Database::isOpen() const { return d && d->db; }
QString Database::Name() const { return d ? d->path : QString(); }

namespace {
DatabaseImpl &live(const std::shared_ptr<DatabaseImpl> &d)
{
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    return *d;
}
}  // namespace

TableDefCollection Database::TableDefs() const
{
    live(d);
    return TableDefCollection(d);
}
QueryDefCollection Database::QueryDefs() const
{
    live(d);
    return QueryDefCollection(d);
}

TableDef Database::CreateTableDef(const QString &name) const
{
    TableDef td;
    td.d->name = name;
    return td;
}

// With no name, the query is only held in memory; with a name, it is stored, and the returned SQL
// becomes the stored form.
QueryDef Database::CreateQueryDef(const QString &name, const QString &sql)
{
    QueryDef q{name, sql};
    if (!name.isEmpty()) {
        QueryDefs().Append(q);
        q.SQL = jet::storedForm(sql);
    }
    return q;
}

// Runs one non-SELECT statement with exactly as many values as it has parameters, and returns the
// number of rows it changed. The plan's SQL, with its RETURNING clause, is prepared under the
// authorizer's limits; on any failure the statement goes back to the cache.
int Database::Execute(const QString &sql, const QVariantList &params)
{
    DatabaseImpl &db = live(d);
    const jet::Translation tr = db.translate(sql);
    if (tr.isSelect)
        throw EngineError(EngineError::General, QStringLiteral("Execute cannot run a SELECT; open a recordset instead."));
    if (tr.parameters != params.size())
        throw EngineError(EngineError::General, QStringLiteral("Expected %1 parameter values, got %2.").arg(tr.parameters).arg(params.size()));
    const std::shared_ptr<const WritePlan> plan = db.writePlan(tr.sql);
    CachedStatement st = db.prepareDialect(plan->sql);
    bindAll(st.stmt, tr.binds, params);

    // The statement returns what it wrote: a value the column refuses
    // undoes the whole statement, and one the column takes otherwise (as
    // a recordset would store it) is put right in the same step.
    struct Correction
    {
        qint64 row;
        size_t column;
        QVariant value;
    };
    int changes = 0;
    try {
        db.writing("dao_write", [&] {
            std::vector<Correction> corrections;
            // The rowid is the last column returned, after one column for each name in the plan.
            // Example: names Name and Tel put the rowid at index 2.
            const int rowidAt = int(plan->names.size());
            int rc;
            while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
                for (int i = 0; i < rowidAt; ++i) {
                    // An invalid result means the stored value is kept; a valid one is the value
                    // the column should hold instead.
                    QVariant instead = checkStoredValue(st.stmt, i, plan->types[size_t(i)], plan->names[size_t(i)]);
                    if (instead.isValid())
                        corrections.push_back({sqlite3_column_int64(st.stmt, rowidAt), size_t(i), std::move(instead)});
                }
            }
            // Read before the corrections run, since each UPDATE below would replace SQLite's
            // count; corrections do not add to the result.
            changes = sqlite3_changes(db.db);
            db.release(st);
            // Emptied so the catch below does not release the statement a second time.
            st = {};
            if (rc != SQLITE_DONE)
                db.fail(rc);
            // Corrections are written after the statement has finished, each one by rowid, inside
            // the same writing call as the statement.
            for (const Correction &c : corrections) {
                CachedStatement put = db.prepare("UPDATE " + jet::quoteIdent(plan->table) + " SET "
                                                 + jet::quoteIdent(plan->names[c.column]) + " = ?1 WHERE rowid = ?2");
                bindValue(put.stmt, 1, c.value);
                sqlite3_bind_int64(put.stmt, 2, c.row);
                const int done = sqlite3_step(put.stmt);
                db.release(put);
                if (done != SQLITE_DONE)
                    db.fail(done);
            }
        });
    } catch (...) {
        db.release(st);
        throw;
    }
    db.lastChanges = changes;
    return db.lastChanges;
}

void Database::EnsureLookupIndex(const QString &table, const QString &field)
{
    DatabaseImpl &db = live(d);
    const std::optional<QString> actual = db.readOnly ? std::nullopt : db.actualTableName(table);
    if (!actual)
        return;
    CachedStatement st = db.prepare("SELECT name FROM pragma_table_info(?1)");
    bindValue(st.stmt, 1, *actual);
    QString column;
    while (column.isEmpty() && db.nextRow(st))
        if (columnText(st.stmt, 0).compare(field, Qt::CaseInsensitive) == 0)
            column = columnText(st.stmt, 0);
    db.release(st);
    if (column.isEmpty())
        return;
    // Any index led by the column in the column's own collation serves the
    // lookup already (one of the table's, or ours under an older name of
    // the column); looking costs far less than building one.
    const QByteArray tableUtf8 = actual->toUtf8();
    const QByteArray columnUtf8 = column.toUtf8();
    const char *collation = nullptr;
    if (sqlite3_table_column_metadata(db.db, nullptr, tableUtf8.constData(), columnUtf8.constData(), nullptr, &collation,
                                      nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return;
    // A column with no declared collation compares as BINARY. Example: for Name in JETNOCASE, a
    // non-partial JETNOCASE index on (Name, Tel) serves the lookup; one on (Tel, Name) does not.
    const QString columnCollation = QString::fromUtf8(collation ? collation : "BINARY");
    st = db.prepare("SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_xinfo(l.name) AS x"
                    " WHERE l.partial = 0 AND x.seqno = 0 AND x.name = ?2 COLLATE NOCASE AND x.coll = ?3 COLLATE NOCASE");
    bindValue(st.stmt, 1, *actual);
    bindValue(st.stmt, 2, column);
    bindValue(st.stmt, 3, columnCollation);
    const bool served = db.nextRow(st);
    db.release(st);
    if (served)
        return;
    db.atomically([&] {
        // The index is named from the caller's spelling of table and field; a later call with
        // another spelling still finds it through the check above, since that check looks at the
        // leading column, not the name.
        db.exec("CREATE INDEX IF NOT EXISTS " + jet::quoteIdent(u'~' + table + u'.' + field) + " ON " + jet::quoteIdent(*actual)
                + " (" + jet::quoteIdent(column) + ")");
    });
    db.schemaChanged();
}

int Database::RecordsAffected() const { return d ? d->lastChanges : 0; }

// Refuses nesting and a file that may not be written. BEGIN IMMEDIATE takes the write lock now, so
// a busy file fails here rather than at the first change.
void Database::BeginTrans()
{
    DatabaseImpl &db = live(d);
    if (db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("A transaction is already under way."));
    db.checkWritable();
    db.exec("BEGIN IMMEDIATE");
    db.inTransaction = true;
}

// A transaction SQLite already undid is reported as lost. A failed COMMIT leaves SQLite's
// transaction open, so it is rolled back. In each failed case, cached statements are dropped
// because design changes made inside the transaction may be gone.
void Database::CommitTrans()
{
    DatabaseImpl &db = live(d);
    if (!db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("No transaction is under way."));
    if (db.transactionLost()) {
        db.inTransaction = false;
        db.schemaChanged();
        throw lostTransaction(db.path);
    }
    const int rc = sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        db.inTransaction = false;
        return;
    }
    try {
        db.fail(rc);
    } catch (...) {
        // A commit that failed (another program reading the file) leaves
        // the transaction open; nothing of it is stored, so it is undone
        // and the connection is clean again.
        if (!sqlite3_get_autocommit(db.db))
            sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
        db.inTransaction = false;
        db.schemaChanged();
        throw;
    }
}

void Database::Rollback()
{
    DatabaseImpl &db = live(d);
    if (!db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("No transaction is under way."));
    // Open recordsets keep reading; their statements are reset by SQLite.
    // A transaction SQLite undid itself is undone already.
    const int rc = db.transactionLost() ? SQLITE_OK : sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
    db.inTransaction = false;
    db.schemaChanged();
    if (rc != SQLITE_OK)
        db.fail(rc);
}

bool Database::inTransaction() const { return d && d->inTransaction; }

void Database::Close()
{
    if (d)
        d->closeAll();
}

QString Database::translate(const QString &jetSql) const
{
    return QString::fromStdString(live(d).translate(jetSql).sql);
}

sqlite3 *Database::handle() const { return d ? d->db : nullptr; }

// ---------------------------------------------------------------- Workspace

QString readOnlyMessage(const QString &path)
{
    return QStringLiteral("The card file '%1' is read-only; changes cannot be saved.").arg(path);
}

// Opens the file with the engine's settings. readOnly ends up as SQLite reports it, and a failed
// open throws after closing the handle.
std::shared_ptr<DatabaseImpl> openConnection(const QString &path, int flags, const char *files)
{
    auto impl = std::make_shared<DatabaseImpl>();
    impl->path = path;
    impl->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    // A connection is used by one thread only: no locking inside SQLite.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &impl->db,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, files);
    if (rc != SQLITE_OK) {
        EngineError::Code code;
        const QString msg = describe(rc, impl->db, path, code);
        sqlite3_close_v2(impl->db);
        impl->db = nullptr;
        throw EngineError(code, msg);
    }
    noteConnectionOpened(path, impl->fileDev, impl->fileIno);
    applyConnectionSettings(impl->db, &impl->textOrder);
    sqlite3_set_authorizer(impl->db, authorize, impl.get());
    // A file the process may not write to is opened for reading only.
    impl->readOnly = sqlite3_db_readonly(impl->db, "main") == 1;
    return impl;
}

// Only a file in wal mode is changed. A switch refused as Locked leaves now empty, which then
// raises the Locked message naming the file.
void useRollbackJournal(DatabaseImpl &db)
{
    const auto mode = [&db](const char *sql) {
        CachedStatement st = db.prepare(sql);
        const QString m = db.nextRow(st) ? columnText(st.stmt, 0).toLower() : QString();
        db.release(st);
        return m;
    };
    if (mode("PRAGMA journal_mode") != QLatin1String("wal"))
        return;
    QString now;
    try {
        now = mode("PRAGMA journal_mode=DELETE");
    } catch (const EngineError &e) {
        if (e.code() != EngineError::Locked)
            throw;
    }
    if (now != QLatin1String("delete"))
        throw EngineError(EngineError::Locked,
                          QStringLiteral("The card file '%1' is open in another program that keeps it in WAL journal mode; "
                                         "close it there, then open the card file again.")
                              .arg(db.path));
}

// Reads the change counter, the four big-endian header bytes at offset 24, through the
// connection's own file object. Example: bytes 00 00 01 02 give 258.
std::optional<quint32> fileChangeCounter(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    unsigned char b[4] = {};
    if (file->pMethods->xRead(file, b, 4, 24) != SQLITE_OK)
        return std::nullopt;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// A General failure to prepare means the file is not a database; after that, the header's id and
// the design table decide.
void checkCardFile(DatabaseImpl &db)
{
    CachedStatement st;
    try {
        st = db.prepare("PRAGMA application_id");
    } catch (const EngineError &e) {
        if (e.code() == EngineError::General)
            throw EngineError(EngineError::NotACardFile, QStringLiteral("'%1' is not a card file.").arg(db.path));
        throw;
    }
    const int rc = sqlite3_step(st.stmt);
    const int appId = rc == SQLITE_ROW ? sqlite3_column_int(st.stmt, 0) : 0;
    db.release(st);
    if (rc != SQLITE_ROW)
        db.fail(rc);
    // The design table comes first in every file of the format (a new
    // file may be opened before its other tables are written).
    const FileDescription &format = fileDescription();
    if (appId != format.applicationId || (!format.designTable.isEmpty() && !db.tableExists(format.designTable)))
        throw EngineError(EngineError::NotACardFile, QStringLiteral("'%1' is not a card file.").arg(db.path));
}

namespace {

// Test hook for flushPath; empty unless setFlushFault has set it.
std::function<int(const QString &)> &flushFault()
{
    static std::function<int(const QString &)> fault;
    return fault;
}

// Flushes path; returns 0 or the error number.
int flushPath(const QString &path, int flags)
{
    // A hook's nonzero result is returned as the error without touching the disk. Example: a hook
    // that returns EIO makes syncFile throw Io.
    if (flushFault())
        if (const int err = flushFault()(path))
            return err;
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int rc;
    // fsync is retried while a signal interrupts it, and errno is read before close can change it.
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

namespace testing {
void setFlushFault(std::function<int(const QString &path)> fault)
{
    flushFault() = std::move(fault);
}
}  // namespace testing

namespace {
// strerror_r comes in two forms: the GNU one returns the text (which may
// or may not be in buf), the POSIX one fills buf and returns 0.
[[maybe_unused]] const char *errorTextOf(const char *text, const char *) { return text; }
[[maybe_unused]] const char *errorTextOf(int, const char *buf) { return buf; }
}  // namespace

QString errorText(int err)
{
    // strerror's text may live in one buffer for every thread.
    char buf[256] = {};
    // The return type of strerror_r picks the overload at compile time, so either form yields the
    // text.
    return QString::fromLocal8Bit(errorTextOf(strerror_r(err, buf, sizeof buf), buf));
}

// Flushes the file's data to the disk, and throws Io with the system's error text on failure.
void syncFile(const QString &path)
{
    // A file that did not reach the disk must not take another's place.
    if (const int err = flushPath(path, O_RDONLY))
        throw EngineError(EngineError::Io,
                          QStringLiteral("The file '%1' could not be written to the disk: %2.").arg(path, errorText(err)));
}

// Flushes the folder that holds path so its entries reach the disk; EINVAL and ENOTSUP count as
// done.
void syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Some file systems cannot flush a folder's entries on their own; they
    // keep them with the files.
    const int err = flushPath(folder, O_RDONLY | O_DIRECTORY);
    if (err != 0 && err != EINVAL && err != ENOTSUP)
        throw EngineError(EngineError::Io,
                          QStringLiteral("The folder '%1' could not be written to the disk: %2.").arg(folder, errorText(err)));
}

namespace {

const char *const kTextOrderProperty = "TextOrder";

// The order the file's text indexes were built in, as the file records
// it; files from before every script was folded record none.
int storedTextOrder(DatabaseImpl &db)
{
    // No properties table, or no TextOrder row, means the Latin order.
    if (!db.tableExists(QLatin1String(kPropsTable)))
        return text::LatinOrder;
    CachedStatement st = db.prepare(std::string("SELECT value FROM ") + jet::quoteIdent(QLatin1String(kPropsTable))
                                    + " WHERE (object IS NULL OR object = '') AND name = ?1");
    bindValue(st.stmt, 1, QLatin1String(kTextOrderProperty));
    const int order = db.nextRow(st) ? sqlite3_column_int(st.stmt, 0) : int(text::LatinOrder);
    db.release(st);
    return order;
}

// Deletes any database-wide TextOrder row, then writes CurrentOrder, leaving exactly one such row.
void storeTextOrder(DatabaseImpl &db)
{
    ensurePropsTable(db);
    CachedStatement st = db.prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(kPropsTable))
                                    + " WHERE (object IS NULL OR object = '') AND name = ?1");
    bindValue(st.stmt, 1, QLatin1String(kTextOrderProperty));
    const int rc = sqlite3_step(st.stmt);
    db.release(st);
    if (rc != SQLITE_DONE)
        db.fail(rc);
    storeProperty(db, QString(), Property{QLatin1String(kTextOrderProperty), dbLong, int(text::CurrentOrder)});
}

// Whether an index on text holds a text that sorts differently in the
// current order than in the order the file was built in: from the Latin
// order, one with a character beyond Latin Extended-A; from either older
// order, one with one of the three Latin letters folded unlike Unicode.
bool textIndexesNeedRebuild(DatabaseImpl &db, int builtIn)
{
    // Finds every table column that is a key of an index in JETNOCASE; each is then scanned for a
    // value that would sort differently.
    CachedStatement st = db.prepare(
        "SELECT DISTINCT s.name, x.name FROM sqlite_schema AS s, pragma_index_list(s.name) AS l, pragma_index_xinfo(l.name) AS x "
        "WHERE s.type = 'table' AND x.key AND x.name IS NOT NULL AND x.coll = 'JETNOCASE'");
    std::vector<std::pair<QString, QString>> columns;
    while (db.nextRow(st))
        columns.emplace_back(columnText(st.stmt, 0), columnText(st.stmt, 1));
    db.release(st);
    const QString refolded = QStringLiteral("*[") + QChar(0xB5) + QChar(0x130) + QChar(0x17F) + QStringLiteral("]*");
    // From the Latin order, the first pattern matches a text with any character outside U+0001 to
    // U+017F. From the script order, both patterns are the three-character class. Example: from
    // the Latin order, a value holding U+03A9 matches, so the indexes are rebuilt.
    const QString beyondLatin = builtIn == text::LatinOrder
                                    ? QStringLiteral("*[^") + QChar(1) + u'-' + QChar(0x17F) + QStringLiteral("]*")
                                    : refolded;
    for (const auto &[table, column] : columns) {
        // LIMIT 1 because one matching value is enough to require a rebuild.
        CachedStatement scan = db.prepare("SELECT 1 FROM " + jet::quoteIdent(table) + " WHERE " + jet::quoteIdent(column)
                                          + " GLOB ?1 OR " + jet::quoteIdent(column) + " GLOB ?2 LIMIT 1");
        bindValue(scan.stmt, 1, beyondLatin);
        bindValue(scan.stmt, 2, refolded);
        const bool found = db.nextRow(scan);
        db.release(scan);
        if (found)
            return true;
    }
    return false;
}

}  // namespace

// Brings the file's text indexes into the current order when it may be
// written. A file that cannot be changed (read-only, or whose unique
// indexes would find duplicates in the current order) keeps being read
// in the order its indexes were built in.
void settleTextOrder(DatabaseImpl &db, bool mayRebuild)
{
    const int stored = storedTextOrder(db);
    // A recorded order at or above the current one counts as current, the script order counts as
    // itself, and anything else counts as Latin. Example: a file with no TextOrder row reads as
    // Latin.
    const int builtIn = stored >= text::CurrentOrder ? text::CurrentOrder : stored == text::ScriptOrder ? text::ScriptOrder : text::LatinOrder;
    // Set before the rebuild so that the collation reads the file in the order its indexes were
    // built in.
    db.textOrder = builtIn;
    if (db.textOrder == text::CurrentOrder || !mayRebuild)
        return;
    try {
        db.atomically([&] {
            // Inside the transaction the collation switches to the current order, so REINDEX
            // rebuilds in it; the REINDEX is skipped when no value would move.
            db.textOrder = text::CurrentOrder;
            if (textIndexesNeedRebuild(db, builtIn))
                db.exec("REINDEX JETNOCASE");
            storeTextOrder(db);
        });
    } catch (const EngineError &e) {
        // On any failure the connection goes back to the built-in order. Only a Locked failure
        // also makes it read-only; other failures leave it writable in the older order.
        db.textOrder = builtIn;
        if (e.code() == EngineError::Locked) {
            // Another program kept the file from being brought into the
            // current order; another copy may do it later, and then this
            // connection's writes would put index entries in the wrong
            // order. It reads the file and saves nothing.
            db.olderOrderKept = true;
            sqlite3_exec(db.db, "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
        }
    }
    // REINDEX and the properties table change the schema, so cached statements are dropped.
    db.schemaChanged();
}

// Creates the file with O_EXCL so an existing file is never opened. It then writes the header's id
// and version and the Locale and TextOrder properties; on any failure after creation, the file is
// removed again.
Database Workspace::CreateDatabase(const QString &path, const QString &locale)
{
    if (path.trimmed().isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("No file name was given for the new card file."));
    const QByteArray native = QFile::encodeName(path);
    // Create the file only if it is not there; never open an existing one.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            throw EngineError(EngineError::AlreadyExists, QStringLiteral("The file '%1' already exists.").arg(path));
        throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be created: %2.")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    try {
        std::shared_ptr<Presence> presence = Presence::take(path, Presence::Shared);
        auto impl = openConnection(path, SQLITE_OPEN_READWRITE);
        impl->presence = std::move(presence);
        impl->exec("PRAGMA application_id=" + std::to_string(fileDescription().applicationId) + "; PRAGMA user_version="
                   + std::to_string(fileDescription().formatVersion) + ";");
        impl->atomically([&] {
            storeProperty(*impl, QString(), Property{QStringLiteral("Locale"), dbText, locale});
            storeTextOrder(*impl);
        });
        return Database(impl);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

// exclusive has no effect. The presence is taken before SQLite opens the file. Then the file is
// checked, its journal mode settled, its schema checked and its text order settled, which writes
// only when the file is writable.
Database Workspace::OpenDatabase(const QString &path, bool exclusive, bool readOnly)
{
    Q_UNUSED(exclusive);
    const QFileInfo fi(path);
    if (path.trimmed().isEmpty() || !fi.exists())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(path));
    if (!fi.isFile())
        throw EngineError(EngineError::NotACardFile, QStringLiteral("'%1' is not a card file.").arg(path));
    // Other copies of the program learn that the file is open here before
    // anything of it is read, so that none of them repairs it meanwhile.
    std::shared_ptr<Presence> presence = Presence::take(path, Presence::Shared);
    auto impl = openConnection(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    impl->presence = std::move(presence);
    checkCardFile(*impl);
    if (!impl->readOnly)
        useRollbackJournal(*impl);
    impl->checkSchema();
    settleTextOrder(*impl, !impl->readOnly);
    return Database(impl);
}

// Only index 0 exists; the one Workspace is created on first use.
Workspace &DBEngine::Workspaces(int i)
{
    if (i != 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    static Workspace ws;
    return ws;
}

// ---------------------------------------------------------------- helpers

QString LikeEscape(const QString &text)
{
    // Puts each of the Jet LIKE wildcards *, ?, # and [ inside brackets so it matches itself.
    // Example: "50*" becomes "50[*]" and "[a]" becomes "[[]a]"; a closing bracket is left alone.
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[')
            out += u'[' + QString(c) + u']';
        else
            out += c;
    }
    return out;
}

// Encodes as UTF-8 with each lone surrogate replaced by U+FFFD. Text with no lone surrogate is
// encoded directly; otherwise it is copied once and fixed from the first lone one on. lone reads
// the original view, so an earlier replacement never changes whether a later half is paired.
// Example: a, U+D800, b gives a, U+FFFD, b.
QByteArray utf8(QStringView text)
{
    const auto lone = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate() || !lone(i))
            continue;
        QString whole = text.toString();
        for (qsizetype k = i; k < whole.size(); ++k)
            if (whole[k].isSurrogate() && lone(k))
                whole[k] = QChar::ReplacementCharacter;
        return whole.toUtf8();
    }
    return text.toUtf8();
}

// Turns a value into a date-time, or into a null QVariant. A date gets midnight. A string is
// trimmed and tried against four formats, and the first match wins. An invalid date, or any other
// type, gives null.
QVariant toDateValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : QVariant();
    case QMetaType::QDate: return v.toDate().isValid() ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : QVariant();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        static const char *const formats[] = {"yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm"};
        for (const char *f : formats) {
            const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
        return QVariant();
    }
    default: return QVariant();
    }
}

}  // namespace dao
