// Opening and closing a connection to a file: SQLite's settings, the
// checks of a file that is opened, and the Database object that holds it.
#include "platform/engine/EngineInternal.h"
#include "platform/engine/RepairInPlace.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace dao {

namespace {

// Runs once on each new connection before any other statement. It turns on defensive mode, stops
// trusting schema functions, turns off triggers, views and extension loading, and refuses
// double-quoted strings in DML and DDL. The minus sign before PageCacheKiB makes SQLite read
// cache_size as KiB rather than as a page count.
void applyConnectionSettings(sqlite3 *db, const int *textOrder)
{
    // Receives each option's resulting value; nothing reads it.
    int dummy = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &dummy);
    // A quoted name is always a name, never a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &dummy);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &dummy);
    // Extended codes let describe tell SQLITE_READONLY_DBMOVED and SQLITE_CONSTRAINT_UNIQUE apart
    // from the rest of their classes.
    sqlite3_extended_result_codes(db, 1);
    // A statement that meets another program's lock retries for up to BusyTimeoutMs before
    // SQLITE_BUSY comes back, and describe turns that into Locked.
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Given the address of the connection's textOrder field, which settleTextOrder sets once the
    // file's recorded order has been read.
    text::registerOn(db, textOrder);
    const std::string pragmas =
        "PRAGMA cell_size_check=ON; PRAGMA foreign_keys=OFF; PRAGMA cache_size=-" + std::to_string(PageCacheKiB) + ";";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

// The connection closes when the last shared pointer to it goes.
DatabaseImpl::~DatabaseImpl()
{
    closeAll();
}

void DatabaseImpl::check() const
{
    if (!db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
}

// The checks run in this order, so a closed file reports Closed even when it was read-only.
void DatabaseImpl::checkWritable() const
{
    check();
    if (readOnly)
        throw EngineError(EngineError::ReadOnly, readOnlyMessage(path));
    if (olderOrderKept)
        throw EngineError(EngineError::ReadOnly, olderOrderMessage());
}

// Recordsets' statements are finalized and the cache emptied before sqlite3_close_v2, so the
// connection is not kept waiting on them, and an open BeginTrans transaction is rolled back first.
// A second call finds db null and only resets the presence again.
void DatabaseImpl::closeAll()
{
    // Each entry is weak, so recordsets that are already gone are skipped.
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
        // Zeroed so the pair no longer names the closed file.
        fileDev = fileIno = 0;
    }
    // Other copies learn that the file is no longer open here only once
    // the connection has let go of it.
    presence.reset();
}

// readOnly first follows the flags, and once the file is open SQLite's own answer replaces it. On
// failure SQLite may still have returned a handle: describe reads its message from that handle
// before it is closed, and db is left null.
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
    // Handed the connection's fileDev and fileIno, the same pair closeAll later passes to
    // noteConnectionClosed.
    noteConnectionOpened(path, impl->fileDev, impl->fileIno);
    applyConnectionSettings(impl->db, &impl->textOrder);
    // The authorizer gets a raw pointer to impl; the destructor calls closeAll, which closes the
    // connection, so the pointer lives as long as the connection is open.
    sqlite3_set_authorizer(impl->db, authorize, impl.get());
    // A file the process may not write to is opened for reading only.
    impl->readOnly = sqlite3_db_readonly(impl->db, "main") == 1;
    return impl;
}

// Reads the journal mode and does nothing unless it is wal. A Locked failure of the switch is
// swallowed so that now stays empty, and the empty result then raises the Locked error below with
// a message that tells the user what to do.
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

// Bytes 24 to 27 of an SQLite header hold the file change counter, big-endian. They are read
// through the connection's own file object rather than through a second open of the path. Example:
// bytes 00 00 01 02 give 258.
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

// A prepare that fails with General, meaning SQLite cannot read the file as a database, is
// reported as not a card file; other codes such as Locked pass through. An id that differs from
// the format's, or a missing design table when the format names one, refuses the file.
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

// SQLite takes the empty file made here as a new database. Any failure after the file exists
// removes it again, so a half-made card file is not left behind.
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

// exclusive has no effect. The order matters: an interrupted repair is finished and the presence
// is taken before SQLite reads the file, and the journal mode is settled before the schema and
// text order are read or rebuilt.
Database Workspace::OpenDatabase(const QString &path, bool exclusive, bool readOnly)
{
    Q_UNUSED(exclusive);
    const QFileInfo fi(path);
    if (path.trimmed().isEmpty() || !fi.exists())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(path));
    if (!fi.isFile())
        throw EngineError(EngineError::NotACardFile, QStringLiteral("'%1' is not a card file.").arg(path));
    // A file a repair was writing over when it died is put back as it was.
    maintenance::finishInterruptedRepair(path);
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

Database::Database() = default;
Database::Database(std::shared_ptr<DatabaseImpl> d) : d(std::move(d)) {}

bool Database::isOpen() const { return d && d->db; }
QString Database::Name() const { return d ? d->path : QString(); }

// Returns the implementation only while its connection is open; callers use it to fail early with
// Closed.
DatabaseImpl &live(const std::shared_ptr<DatabaseImpl> &d)
{
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    return *d;
}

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

// The new definition is detached: nothing is written until TableDefs().Append attaches it to this
// file.
TableDef Database::CreateTableDef(const QString &name) const
{
    TableDef td;
    td.d->name = name;
    return td;
}

// Returns 0 when there is no implementation, and otherwise the count Execute stored last.
int Database::RecordsAffected() const { return d ? d->lastChanges : 0; }

void Database::Close()
{
    if (d)
        d->closeAll();
}

// Shows the SQLite text a Jet statement becomes, using the connection's translation cache; throws
// Closed when the file is closed.
QString Database::translate(const QString &jetSql) const
{
    return QString::fromStdString(live(d).translate(jetSql).sql);
}

sqlite3 *Database::handle() const { return d ? d->db : nullptr; }

}  // namespace dao
