// Compaction and repair of closed card files.
#include "platform/engine/EngineInternal.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/ReadAhead.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>
#include <QSet>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

namespace dao {

// ---------------------------------------------------------------- compact and repair

namespace {

qint64 countRows(DatabaseImpl &db, const QString &table)
{
    CachedStatement st = db.prepare("SELECT count(*) FROM " + jet::quoteIdent(table));
    const int rc = sqlite3_step(st.stmt);
    const qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(st.stmt, 0) : -1;
    db.release(st);
    if (rc != SQLITE_ROW)
        db.fail(rc);
    return n;
}

QStringList allTables(DatabaseImpl &db)
{
    CachedStatement st = db.prepare("SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    QStringList names;
    while (db.nextRow(st))
        names << columnText(st.stmt, 0);
    db.release(st);
    return names;
}

// The lines of a check pragma that are not "ok".
QStringList checkProblems(DatabaseImpl &db, const char *pragma)
{
    QStringList problems;
    CachedStatement st;
    try {
        st = db.prepare(pragma);
    } catch (const EngineError &e) {
        // A schema that cannot be read is a problem like any other.
        return {e.description()};
    }
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        const QString line = columnText(st.stmt, 0);
        if (line != QLatin1String("ok"))
            problems << line;
    }
    db.release(st);
    if (rc != SQLITE_DONE)
        problems << QString::fromUtf8(sqlite3_errstr(rc));
    return problems;
}

QStringList integrityProblems(DatabaseImpl &db)
{
    return checkProblems(db, "PRAGMA integrity_check(20)");
}

std::function<void(const QString &)> &compactionCopyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<int(testing::FileStep, const QString &)> &fileStepFault()
{
    static std::function<int(testing::FileStep, const QString &)> fault;
    return fault;
}

// Runs a step on the file at path (run returns 0 or the error number of
// its failure); 0 when it was done.
int fileStep(testing::FileStep step, const QString &path, const std::function<int()> &run)
{
    if (fileStepFault())
        if (const int err = fileStepFault()(step, path))
            return err;
    return run();
}

// Creates path as an empty file, failing when it exists, with the permission
// bits of model and, where the process may set them, its owner and group.
void createEmptyLike(const QString &path, const QString &model)
{
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(model).constData(), &st) == 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw EngineError(EngineError::AlreadyExists, QStringLiteral("The file '%1' already exists.").arg(path));
        throw EngineError(EngineError::Io, QStringLiteral("The file '%1' could not be created: %2.")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (known) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), st.st_gid);   // the group alone, where the owner cannot change
        // A copy that cannot have the original's permissions never takes
        // its place.
        if (const int err = fileStep(testing::FileStep::SetMode, path, [&] { return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno; })) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            throw EngineError(EngineError::Io, QStringLiteral("The permissions of '%1' could not be set: %2.")
                                                   .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        }
    }
    ::close(fd);
}

// Keeps other programs from changing the file at path while the returned
// connection lives: their changes wait for it, and fail as locked when it
// lives longer than they wait. The file is held from before a copy of it
// is taken until the copy has replaced it, so that no change lands in the
// file that is about to be replaced. A file that cannot be written is held
// by reading it, which keeps others from storing their changes as well.
std::shared_ptr<DatabaseImpl> holdFile(const QString &path)
{
    auto hold = openConnection(path, SQLITE_OPEN_READWRITE);
    hold->exec(hold->readOnly ? "BEGIN; SELECT count(*) FROM sqlite_schema;" : "BEGIN IMMEDIATE");
    hold->inTransaction = true;
    return hold;
}

}  // namespace

namespace testing {
void setCompactionCopyHook(std::function<void(const QString &copy)> hook)
{
    compactionCopyHook() = std::move(hook);
}
void setFileStepFault(std::function<int(FileStep step, const QString &path)> fault)
{
    fileStepFault() = std::move(fault);
}
}  // namespace testing

namespace {

// Checks that the compacted copy at dst is whole before anyone uses it:
// every page readable and well formed, and every table of src with all its
// rows. counts are the rows of src's tables (in the order of tables), read
// when the copy was made.
void checkCompactedCopy(const QString &src, const QString &dst, const QStringList &tables, const std::vector<qint64> &counts)
{
    // It holds the source's own tables, which opening the source has
    // checked, so a plain connection is enough to check it was written
    // whole. Nobody else knows of the copy yet, so it is read ahead.
    const std::shared_ptr<DatabaseImpl> copy = openConnection(dst, SQLITE_OPEN_READONLY, readAheadFiles());
    DatabaseImpl &c = *copy;
    const QStringList problems = checkProblems(c, "PRAGMA quick_check(20)");
    if (!problems.isEmpty())
        throw EngineError(EngineError::Damaged, QStringLiteral("The compacted copy of '%1' failed its check: %2").arg(src, problems.join(u' ')));
    if (allTables(c) != tables)
        throw EngineError(EngineError::Damaged, QStringLiteral("The compacted copy of '%1' lost tables.").arg(src));
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (countRows(c, tables[i]) != counts[size_t(i)])
            throw EngineError(EngineError::Io, QStringLiteral("The compacted copy of '%1' lost rows of table '%2'.").arg(src, tables[i]));
    c.closeAll();
}

std::vector<qint64> rowCounts(DatabaseImpl &db, const QStringList &tables)
{
    std::vector<qint64> counts;
    for (const QString &table : tables)
        counts.push_back(countRows(db, table));
    return counts;
}

// Writes dst, a compacted copy, with db's connection (which must not be in
// a transaction).
void vacuumInto(DatabaseImpl &db, const QString &src, const QString &dst)
{
    CachedStatement st = db.prepare("VACUUM INTO ?1");
    bindValue(st.stmt, 1, dst);
    const int rc = sqlite3_step(st.stmt);
    sqlite3_finalize(st.stmt);
    if (rc != SQLITE_DONE)
        db.fail(rc, QStringLiteral("Compacting '%1'").arg(src));
    if (compactionCopyHook())
        compactionCopyHook()(dst);
}

QString changedMeanwhile(const QString &path)
{
    return QStringLiteral("The card file '%1' was changed by another copy of the program while it was compacted; "
                          "it was left as it was.")
        .arg(path);
}

// Runs work in a read transaction on db: the file's change counter stays as
// it is meanwhile; returns it.
quint32 readingTheFile(DatabaseImpl &db, const std::function<void()> &work = {})
{
    db.exec("BEGIN");
    try {
        // The first read takes the file's shared lock.
        countRows(db, QStringLiteral("sqlite_schema"));
        const std::optional<quint32> counter = fileChangeCounter(db.db);
        if (!counter)
            throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be read.").arg(db.path));
        if (work)
            work();
        db.exec("COMMIT");
        return *counter;
    } catch (...) {
        sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

void DBEngine::CompactDatabase(const QString &src, const QString &dst, const std::function<void()> &whileHeld)
{
    Database source = Workspaces(0).OpenDatabase(src, false, true);
    const std::shared_ptr<DatabaseImpl> hold = holdFile(src);
    DatabaseImpl &s = *source.d;
    // The copy is made empty first, with the original's permission bits and
    // owner, so that it is never readable by more people than the original.
    createEmptyLike(dst, src);
    try {
        vacuumInto(s, src, dst);

        // Flushing the copy is the disk's work and checking it is ours: the
        // check reads what the copy holds, the same before the flush and
        // after, so the two run side by side. The flush is waited for (the
        // thread joins) on every way out of this block.
        std::exception_ptr flushError;
        std::jthread flusher([&dst, &flushError] {
            try {
                syncFile(dst);
                syncFolderOf(dst);
            } catch (...) {
                flushError = std::current_exception();
            }
        });
        const QStringList tables = allTables(s);
        checkCompactedCopy(src, dst, tables, rowCounts(s, tables));
        source.Close();
        flusher.join();
        if (flushError)
            std::rethrow_exception(flushError);
    } catch (...) {
        source.Close();
        QFile::remove(dst);
        throw;
    }
    if (whileHeld)
        whileHeld();
    hold->closeAll();
}

void DBEngine::CompactDatabaseInPlace(const QString &path, const QString &copy, const std::function<void()> &afterCopy)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(path));
    // The file stays open to the other copies of the program; none of them
    // repairs it meanwhile.
    const std::shared_ptr<Presence> presence = Presence::take(path, Presence::Shared);
    const std::shared_ptr<DatabaseImpl> file = openConnection(path, SQLITE_OPEN_READWRITE);
    DatabaseImpl &f = *file;
    // A copy that may not write the file never compacts it.
    if (f.readOnly)
        throw EngineError(EngineError::ReadOnly, readOnlyMessage(path));
    checkCardFile(f);
    useRollbackJournal(f);
    // Other copies' changes wait (or fail as locked) while the copy is
    // made and checked; they may read the file meanwhile.
    const std::shared_ptr<DatabaseImpl> hold = holdFile(path);

    // The copy is made empty first, with the original's permission bits and
    // owner, so that it is never readable by more people than the original.
    createEmptyLike(copy, path);
    quint32 counter = 0;
    try {
        // The copy shows the file as it was while the change counter stayed
        // the same: no other copy stored a change in between.
        counter = readingTheFile(f);
        vacuumInto(f, path, copy);
        QStringList tables;
        std::vector<qint64> counts;
        const quint32 after = readingTheFile(f, [&] {
            tables = allTables(f);
            counts = rowCounts(f, tables);
        });
        if (after != counter)
            throw EngineError(EngineError::Locked, changedMeanwhile(path));
        checkCompactedCopy(path, copy, tables, counts);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    if (afterCopy)
        afterCopy();
    hold->closeAll();

    // The copy is written into the card file itself, through SQLite, under
    // the file's lock and journal: the file keeps its name, owner,
    // permissions and links, the other copies read the new content through
    // their own connections, and a copy that dies meanwhile leaves a journal
    // that belongs to this very file. Once the file is locked, nothing may
    // have changed it since the copy was made.
    try {
        const std::shared_ptr<DatabaseImpl> from = openConnection(copy, SQLITE_OPEN_READONLY);
        sqlite3_backup *backup = sqlite3_backup_init(f.db, "main", from->db, "main");
        if (!backup)
            f.fail(sqlite3_extended_errcode(f.db), QStringLiteral("Compacting '%1'").arg(path));
        int rc = sqlite3_backup_step(backup, 0);
        bool changed = false;
        if (rc == SQLITE_OK) {
            const std::optional<quint32> now = fileChangeCounter(f.db);
            changed = !now || *now != counter;
            if (!changed)
                rc = sqlite3_backup_step(backup, -1);
        }
        const int finished = sqlite3_backup_finish(backup);
        if (changed)
            throw EngineError(EngineError::Locked, changedMeanwhile(path));
        if (rc != SQLITE_DONE)
            f.fail(rc == SQLITE_OK ? finished : rc, QStringLiteral("Compacting '%1'").arg(path));
        from->closeAll();
    } catch (...) {
        f.closeAll();
        QFile::remove(copy);
        throw;
    }
    f.closeAll();
    QFile::remove(copy);
}

namespace {

// Copies the bytes of src into dst, an empty file; false when they could
// not all be copied.
bool copyBytes(const QString &src, const QString &dst)
{
    QFile in(src), out(dst);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush();
}

// Copies a whole file into dst, which is made like the original.
void copyFileLike(const QString &src, const QString &dst)
{
    createEmptyLike(dst, src);
    if (!copyBytes(src, dst)) {
        QFile::remove(dst);
        throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(src));
    }
}


// Whether a result code of a read tells of damage to the file.
bool isDamage(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
        return true;
    default:
        return rc == SQLITE_IOERR_SHORT_READ;
    }
}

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
RowWalk walkRows(DatabaseImpl &db, const QString &table, const std::function<bool(sqlite3_stmt *)> &take, qint64 &refused)
{
    RowWalk walk;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.db, ("SELECT rowid, * FROM " + jet::quoteIdent(table) + " ORDER BY rowid").c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        walk.trouble = true;
        return walk;
    }
    std::optional<qint64> after;
    for (;;) {
        const int rc = stepStatement(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW && !isDamage(rc)) {
            // The file could not be read at all (another program holds it,
            // or the disk failed): that is no damage to work around.
            sqlite3_finalize(st);
            db.fail(rc);
        }
        if (rc != SQLITE_ROW || (after && sqlite3_column_int64(st, 0) <= *after)) {
            walk.trouble = true;
            break;
        }
        after = sqlite3_column_int64(st, 0);
        walk.previous = walk.last;
        walk.last = after;
        if (!take(st))
            ++refused;
        ++walk.read;
    }
    sqlite3_finalize(st);
    return walk;
}

struct SchemaEntry
{
    QString type, name, table, sql;
    qint64 root = 0;   // its b-tree's root page; 0 when none can be read
};

QString looseText(const LooseValue &v)
{
    return v.kind == LooseValue::Text ? QString::fromUtf8(v.bytes) : QString();
}

// Every entry of the stored schema that can still be read, in the order
// the objects were made; internalRoots gets the root pages of the b-trees
// SQLite made for itself. A list that cannot be read through SQLite is
// read from its pages in source.
std::vector<SchemaEntry> readableSchema(DatabaseImpl &db, const QString &source, bool &complete, std::vector<qint64> &internalRoots)
{
    std::vector<SchemaEntry> entries;
    qint64 refused = 0;
    const RowWalk walk = walkRows(db, QStringLiteral("sqlite_schema"), [&entries, &internalRoots](sqlite3_stmt *st) {
        const qint64 root = sqlite3_column_type(st, 4) == SQLITE_INTEGER ? sqlite3_column_int64(st, 4) : 0;
        if (sqlite3_column_type(st, 5) == SQLITE_NULL) {
            internalRoots.push_back(root);   // made by SQLite itself
            return true;
        }
        entries.push_back({columnText(st, 1), columnText(st, 2), columnText(st, 3), columnText(st, 5), root});
        return true;
    }, refused);
    complete = !walk.trouble;
    if (complete)
        return entries;
    entries.clear();
    internalRoots.clear();
    const TreeWalk pages = walkTree(source, 1, [](const std::vector<LooseValue> &v) {
        return v.size() == 5 && v[0].kind == LooseValue::Text && v[3].kind == LooseValue::Integer;
    }, [&entries, &internalRoots](TreeRow &row) {
        if (row.values.size() != 5)
            return false;
        const qint64 root = row.values[3].kind == LooseValue::Integer ? row.values[3].integer : 0;
        if (row.values[4].kind == LooseValue::Null)
            internalRoots.push_back(root);
        else
            entries.push_back({looseText(row.values[0]), looseText(row.values[1]), looseText(row.values[2]), looseText(row.values[4]), root});
        return true;
    });
    complete = pages.unreadable == 0 && pages.lostUpTo == 0 && !pages.lostUnknown && pages.foreignPages == 0;
    return entries;
}

bool isUniqueIndex(const QString &sql)
{
    return sql.simplified().startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
}

// Keeps a copy of the card file at path beside it, under the first free
// name of "<file>.damaged", "<file>.damaged2", ...: an earlier one is the
// only copy of what an earlier repair could not read. Returns its name;
// the caller flushes it (see flushKeptCopy).
QString keepOriginal(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged");
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        try {
            createEmptyLike(name, path);
        } catch (const EngineError &e) {
            if (e.code() == EngineError::AlreadyExists && n < 10000)
                continue;
            throw;
        }
        try {
            if (!copyBytes(path, name))
                throw EngineError(EngineError::Io, QStringLiteral("The damaged card file could not be kept as '%1'.").arg(name));
        } catch (...) {
            QFile::remove(name);
            throw;
        }
        return name;
    }
}

// Puts the copy kept of the damaged card file on the disk: nothing is
// written over the card file before it is there.
void flushKeptCopy(const QString &kept)
{
    syncFile(kept);
    syncFolderOf(kept);
}

// Moves a file that belongs beside the damaged card file (its journal) to
// the kept copy, so that it is never played into the rebuilt content.
void moveBesideKeptCopy(const QString &path, const QString &suffix, const QString &kept)
{
    const QString from = path + suffix;
    if (!QFileInfo::exists(from))
        return;
    const QString to = kept + suffix;
    QFile::remove(to);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EngineError(EngineError::Io, QStringLiteral("The journal of the damaged card file '%1' could not be kept.").arg(path));
}

// Writes the bytes of the file at from, in order, through write (bytes,
// count, offset) in pieces of 64 KiB, which SQLite's file layer writes
// whole; the size written, or -1 when from could not be read whole or
// write failed. A counter given goes into the header as the file's change
// counter.
qint64 writeBytesOf(const QString &from, std::optional<quint32> counter, const std::function<bool(const char *, qint64, qint64)> &write)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 at = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return -1;
        if (n == 0)
            return at;
        if (at == 0 && counter && n >= 100)
            for (const int field : {24, 92})   // the change counter, and the number it is valid for
                qToBigEndian(*counter, chunk.data() + field);
        if (!write(chunk.constData(), n, at))
            return -1;
        at += n;
    }
}

// Writes the rebuilt file into the card file at path, which keeps its
// owner, permissions and links. Nothing but the repair has the file open
// (no copy of the program has it, and SQLite's lock keeps other programs
// out while the bytes are written through SQLite's own handle of the
// file), and the damaged original is on the disk already as
// report.backupPath: the rebuilt bytes go over the file's own without a
// journal and are flushed once. The change counter goes on from the
// file's, so that a program that read the file before reads it anew. A
// file whose header SQLite cannot read any more gets the rebuilt bytes
// written over it with plain file writes, its journal moved beside the
// kept copy so that it is never played into the rebuilt content.
// written tells whether the rebuilt content went into the file, which it
// may have even when this fails.
void putInPlace(const QString &path, const QString &rebuilt, const RepairReport &report, bool &written)
{
    const QString notWritten = QStringLiteral("The repaired card file could not be written into '%1'.").arg(path);
    {
        const std::shared_ptr<DatabaseImpl> file = openConnection(path, SQLITE_OPEN_READWRITE);
        if (file->readOnly)
            throw EngineError(EngineError::ReadOnly, readOnlyMessage(path));
        try {
            useRollbackJournal(*file);
        } catch (const EngineError &e) {
            if (e.code() == EngineError::Locked)
                throw;
        }
        const int rc = sqlite3_exec(file->db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_file *f = nullptr;
        if (rc == SQLITE_OK && sqlite3_file_control(file->db, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f && f->pMethods) {
            const std::optional<quint32> counter = fileChangeCounter(file->db);
            written = true;
            const qint64 size = writeBytesOf(rebuilt, counter ? std::optional<quint32>(*counter + 1) : std::nullopt,
                                             [f](const char *bytes, qint64 n, qint64 at) { return f->pMethods->xWrite(f, bytes, int(n), at) == SQLITE_OK; });
            const bool whole = size >= 0 && f->pMethods->xTruncate(f, size) == SQLITE_OK;
            // Nothing went through SQLite's pages: the transaction has nothing to write.
            sqlite3_exec(file->db, "ROLLBACK", nullptr, nullptr, nullptr);
            file->closeAll();
            if (!whole)
                throw EngineError(EngineError::Io, notWritten);
            syncFile(path);
            return;
        }
        if ((rc & 0xFF) != SQLITE_NOTADB && (rc & 0xFF) != SQLITE_CORRUPT)
            file->fail(rc == SQLITE_OK ? SQLITE_IOERR : rc, QStringLiteral("Repairing '%1'").arg(path));
        file->closeAll();
    }
    // No copy of the program has the file open (the repair has it to
    // itself) and the engine holds no lock on it now.
    moveBesideKeptCopy(path, QStringLiteral("-journal"), report.backupPath);
    moveBesideKeptCopy(path, QStringLiteral("-wal"), report.backupPath);
    QFile::remove(path + QStringLiteral("-shm"));
    written = true;
    QFile out(path);
    const qint64 size = !out.open(QIODevice::ReadWrite) ? -1 : writeBytesOf(rebuilt, std::nullopt, [&out](const char *bytes, qint64 n, qint64 at) {
        return out.seek(at) && out.write(bytes, n) == n;
    });
    if (size < 0 || !out.resize(size) || !out.flush())
        throw EngineError(EngineError::Io, notWritten);
    out.close();
    syncFile(path);
}

// Makes the tables of the format that the rebuilt file lacks, and the
// indexes its tables lack; tried keeps what was tried before. A table
// whose entry was found damaged gets its line back; returns the lines of
// the tables made.
std::vector<size_t> remakeFromFormat(DatabaseImpl &dst, Database &rebuiltDb, const QVector<TableDef> &expected, QSet<QString> &tried,
                                     RepairReport &report)
{
    std::vector<size_t> made;
    for (const TableDef &want : expected) {
        if (!dst.tableExists(want.Name())) {
            if (tried.contains(want.Name()))
                continue;
            tried.insert(want.Name());
            const size_t line = size_t(std::find_if(report.tables.cbegin(), report.tables.cend(), [&want](const RepairReport::TableRows &t) {
                                           return t.tableLost && t.table.compare(want.Name(), Qt::CaseInsensitive) == 0;
                                       }) - report.tables.cbegin());
            const bool known = line < report.tables.size();
            try {
                rebuiltDb.TableDefs().Append(want);
                if (!known) {
                    RepairReport::TableRows rows;
                    rows.table = want.Name();
                    report.tables.push_back(rows);
                }
                const size_t at = known ? line : report.tables.size() - 1;
                report.tables[at].tableLost = false;
                report.tables[at].remade = report.tables[at].lostUnknown = true;
                made.push_back(at);
            } catch (const EngineError &) {
                if (!known)
                    report.lost << QStringLiteral("The table %1 could not be made again.").arg(want.Name());
            }
            continue;
        }
        TableDef have = rebuiltDb.TableDefs()[want.Name()];
        for (int i = 0; i < want.Indexes().Count(); ++i) {
            const Index ix = want.Indexes()[i];
            const QString key = want.Name() + QLatin1Char('\n') + ix.Name;
            if (have.Indexes().contains(ix.Name) || tried.contains(key))
                continue;
            tried.insert(key);
            try {
                have.Indexes().Append(ix);
                report.done << QStringLiteral("The index %1 of table %2 was made again.").arg(ix.Name, want.Name());
            } catch (const EngineError &) {
                report.lost << QStringLiteral("The index %1 of table %2 could not be made again (duplicate values).").arg(ix.Name, want.Name());
                if (ix.Unique)
                    report.uniqueIndexLost = true;
            }
        }
    }
    return made;
}

// An insert of a row id and the first count of the (bracketed) columns.
std::string insertWithRowid(const QString &table, const std::vector<std::string> &columns, size_t count)
{
    std::string sql = "INSERT INTO " + jet::quoteIdent(table) + " (rowid";
    for (size_t i = 0; i < count; ++i)
        sql += ", " + columns[i];
    sql += ") VALUES (?";
    for (size_t i = 0; i < count; ++i)
        sql += ",?";
    return sql + ")";
}

void makeIndexAgain(DatabaseImpl &dst, const SchemaEntry &e, RepairReport &report)
{
    if (sqlite3_exec(dst.db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        report.lost << QStringLiteral("The index %1 could not be made again (duplicate values).").arg(e.name);
        if (isUniqueIndex(e.sql))
            report.uniqueIndexLost = true;
    }
}

bool indexExists(DatabaseImpl &dst, const QString &name)
{
    CachedStatement st = dst.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE");
    bindValue(st.stmt, 1, name);
    const bool found = dst.nextRow(st);
    dst.release(st);
    return found;
}

// Whether a value stored as storage (an SQLite storage class) fits a
// column of type t as the engine writes it: text and dates as text,
// numbers and yes/no as numbers; Null anywhere.
bool storedFits(int storage, const ColumnType &t)
{
    if (storage == SQLITE_NULL)
        return true;
    switch (t.type) {
    case dbText:
    case dbMemo:
    case dbDate: return storage == SQLITE_TEXT;
    case dbLong:
    case dbBoolean:
    case dbDouble:
    case dbCurrency: return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    default: return true;
    }
}

int storageOf(const LooseValue &v)
{
    switch (v.kind) {
    case LooseValue::Null: return SQLITE_NULL;
    case LooseValue::Integer: return SQLITE_INTEGER;
    case LooseValue::Real: return SQLITE_FLOAT;
    case LooseValue::Text: return SQLITE_TEXT;
    case LooseValue::Blob: break;
    }
    return SQLITE_BLOB;
}

// How many of the first n bytes of a UTF-8 text are sound: whole
// characters, none of them NUL (which no card text holds).
qint64 soundTextLength(const char *p, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        // Eight characters at a time while they are plain ASCII, none NUL.
        constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if ((w & highs) != 0 || ((w - ones) & ~w & highs) != 0)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0)
            break;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > n)
            break;
        char32_t code = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len && ok; ++k) {
            const auto d = static_cast<unsigned char>(p[i + k]);
            ok = (d & 0xC0) == 0x80;
            code = code << 6 | (d & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        i += len;
    }
    return i;
}

// A value of a saved row that could not be read whole.
struct CutValue
{
    size_t line;      // the table's line in report.tables
    qint64 rowid;
    QString column;
    qint64 kept, size;   // bytes
};

// Binds v to position at of ins; a text is bound only as far as it is
// sound, and kept tells how much of it that was. Texts and blobs are bound
// where v holds them, not copied: v outlives the statement's next step, and
// the caller clears the bindings before it goes.
void bindLoose(sqlite3_stmt *ins, int at, const LooseValue &v, int textEncoding, qint64 &kept)
{
    kept = v.bytes.size();
    switch (v.kind) {
    case LooseValue::Null: sqlite3_bind_null(ins, at); break;
    case LooseValue::Integer: sqlite3_bind_int64(ins, at, v.integer); break;
    case LooseValue::Real: sqlite3_bind_double(ins, at, v.real); break;
    case LooseValue::Text:
        if (textEncoding == SQLITE_UTF8)
            kept = soundTextLength(v.bytes.constData(), v.bytes.size());
        sqlite3_bind_text64(ins, at, v.bytes.constData(), sqlite3_uint64(kept), SQLITE_STATIC, static_cast<unsigned char>(textEncoding));
        break;
    case LooseValue::Blob:
        sqlite3_bind_blob64(ins, at, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_STATIC);
        break;
    }
}

bool rowExists(DatabaseImpl &dst, const QString &table, qint64 rowid)
{
    CachedStatement st = dst.prepare("SELECT 1 FROM " + jet::quoteIdent(table) + " WHERE rowid = ?1");
    sqlite3_bind_int64(st.stmt, 1, rowid);
    const bool found = dst.nextRow(st);
    dst.release(st);
    return found;
}

// Writes rows read from the pages of the file into a table of the rebuilt
// file, under the row ids they bring; each text is kept as far as it is
// sound, and what was cut short is noted.
class RowWriter
{
public:
    RowWriter(DatabaseImpl &dst, const QString &table, size_t line, std::vector<CutValue> &cut) : dst_(dst), table_(table), line_(line), cut_(cut)
    {
        for (const auto &[name, type] : dst.columnsOf(table)) {
            columns_.push_back(jet::quoteIdent(name));
            names_.push_back(name);
            types_.push_back(type);
        }
    }
    ~RowWriter()
    {
        for (auto &[count, ins] : inserts_)
            sqlite3_finalize(ins);
    }
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    const std::vector<ColumnType> &types() const { return types_; }

    // Whether values fit the table: no more of them than it has columns,
    // each of a column's type.
    bool fits(const std::vector<LooseValue> &values) const
    {
        if (values.size() > columns_.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!storedFits(storageOf(values[i]), types_[i]))
                return false;
        return true;
    }

    // Writes a row under rowid, or under the next free row id when rowid
    // is none; sizes and cut (when given) tell which values were not read
    // whole. False when it could not be written.
    bool write(std::optional<qint64> rowid, const BrokenRow &row, int textEncoding = SQLITE_UTF8)
    {
        const std::vector<LooseValue> &values = row.values;
        if (values.empty() || values.size() > columns_.size())
            return false;
        sqlite3_stmt *&ins = inserts_[values.size()];
        if (!ins && sqlite3_prepare_v2(dst_.db, insertWithRowid(table_, columns_, values.size()).c_str(), -1, &ins, nullptr) != SQLITE_OK) {
            sqlite3_finalize(ins);
            ins = nullptr;
            return false;
        }
        if (rowid)
            sqlite3_bind_int64(ins, 1, *rowid);
        else
            sqlite3_bind_null(ins, 1);
        std::vector<size_t> &cutAt = cutAt_;
        std::vector<qint64> &keptOf = keptOf_;
        cutAt.clear();
        keptOf.assign(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            bindLoose(ins, int(i) + 2, values[i], textEncoding, keptOf[i]);
            const bool readCut = i < row.cut.size() && row.cut[i];
            if (readCut || keptOf[i] < values[i].bytes.size())
                cutAt.push_back(i);
        }
        const bool ok = sqlite3_step(ins) == SQLITE_DONE;
        sqlite3_reset(ins);
        sqlite3_clear_bindings(ins);
        if (ok) {
            const qint64 id = sqlite3_last_insert_rowid(dst_.db);
            for (const size_t i : cutAt)
                cut_.push_back({line_, id, names_[i], keptOf[i], i < row.sizes.size() && row.cut[i] ? row.sizes[i] : values[i].bytes.size()});
        }
        return ok;
    }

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
                       std::vector<CutValue> &cut, RepairReport::TableRows &line)
{
    RowWriter writer(dst, line.table, lineAt, cut);
    qint64 refused = 0;
    const TreeWalk walk = walkTree(source, root, [&writer](const std::vector<LooseValue> &v) { return writer.fits(v); },
                                   [&](TreeRow &row) {
        // A row read in order before is kept as it was read.
        if (keptThrough && row.rowid <= *keptThrough && !row.moved && !row.stray)
            return true;
        bool ok = writer.write(row.rowid, row);
        // A row whose row id was damaged and is taken goes last.
        if (!ok && row.stray)
            ok = writer.write(std::nullopt, row);
        if (ok) {
            ++line.saved;
            line.idsSetAgain += row.moved || row.stray;
        } else {
            ++refused;
        }
        return ok;
    }, keptThrough);
    line.lost = walk.lostUpTo + walk.unreadable + refused;
    line.tailLost = line.lostUnknown = walk.lostUnknown;
    return walk;
}

// By line of report.tables, the row ids (from, to] of pages of the table
// that could not be read.
using LostRanges = std::map<size_t, std::vector<std::pair<qint64, qint64>>>;

// The rows of the file's loose pages, read when first needed, and which of
// them a table has taken.
struct LooseRowsFound
{
    bool read = false;
    LooseRows loose;
    std::vector<bool> taken;
};

// Gives the tables of report.tables at fill the rows that their damaged
// b-trees left in the file's loose pages: rows a table does not hold yet.
// A row goes to the one table sought with as many columns as the row has
// values, whose columns' types its values fit; a row with fewer values
// (written before columns were added) to the one such table with more
// columns, its missing values the columns' defaults. sought are all the
// tables whose rows are sought (fill among them); others the numbers of
// columns of lost tables that are not made again: rows that may be
// theirs go to no table. roots are the b-trees that hold no loose rows.
void takeBackLooseRows(DatabaseImpl &dst, const QString &path, const std::vector<qint64> &roots, const std::vector<qint64> &tablePages,
                       const std::vector<size_t> &fill, const std::vector<size_t> &sought, const std::vector<size_t> &others,
                       const LostRanges &lostRanges, LooseRowsFound &found, std::vector<CutValue> &cut, RepairReport &report)
{
    struct Target
    {
        size_t report;                    // its line in report.tables; none for the others
        std::vector<std::string> columns;
        std::vector<QString> names;
        std::vector<ColumnType> types;    // none for the others: any value fits them
        bool fill = false;
        std::vector<size_t> rows;         // positions in found.loose.rows
    };
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::vector<Target> targets;
    for (const size_t columns : others)
        targets.push_back({none, std::vector<std::string>(columns), {}, {}, false, {}});
    for (const size_t i : sought) {
        if (report.tables[i].tableLost)
            continue;
        Target t{i, {}, {}, {}, std::find(fill.cbegin(), fill.cend(), i) != fill.cend(), {}};
        for (const auto &[name, type] : dst.columnsOf(report.tables[i].table)) {
            t.columns.push_back(jet::quoteIdent(name));
            t.names.push_back(name);
            t.types.push_back(type);
        }
        if (!t.columns.empty())
            targets.push_back(std::move(t));
    }
    if (std::none_of(targets.cbegin(), targets.cend(), [](const Target &t) { return t.fill; }))
        return;

    if (!found.read) {
        found.read = true;
        found.loose = readLooseRows(path, roots, tablePages);
        found.taken.assign(found.loose.rows.size(), false);
        if (found.loose.unreadable)
            report.lost << QStringLiteral("%1 rows in loose pages of the file could not be read.").arg(found.loose.unreadable);
    }
    const std::vector<LooseRow> &loose = found.loose.rows;
    auto fits = [](const LooseRow &row, const Target &t) {
        for (size_t i = 0; i < t.types.size() && i < row.values.size(); ++i)
            if (!storedFits(storageOf(row.values[i]), t.types[i]))
                return false;
        return true;
    };
    for (size_t r = 0; r < loose.size(); ++r) {
        if (found.taken[r])
            continue;
        const size_t values = loose[r].values.size();
        Target *exact = nullptr, *wider = nullptr;
        int exacts = 0, widers = 0;
        for (Target &t : targets) {
            if (t.columns.size() < values || !fits(loose[r], t))
                continue;
            if (t.columns.size() == values)
                ++exacts, exact = &t;
            else
                ++widers, wider = &t;
        }
        Target *to = exacts == 1 ? exact : exacts == 0 && widers == 1 ? wider : nullptr;
        if (to && to->fill) {
            to->rows.push_back(r);
            found.taken[r] = true;
        }
    }

    dst.exec("BEGIN");
    for (Target &t : targets) {
        if (t.rows.empty() || !t.fill)
            continue;
        RepairReport::TableRows &line = report.tables[t.report];
        std::stable_sort(t.rows.begin(), t.rows.end(), [&loose](size_t a, size_t b) { return loose[a].rowid < loose[b].rowid; });
        RowWriter writer(dst, line.table, t.report, cut);
        const auto rangesIt = lostRanges.find(t.report);
        std::optional<qint64> last;
        qint64 gained = 0, known = 0;
        for (const size_t r : t.rows) {
            const LooseRow &row = loose[r];
            if (last == row.rowid) {
                ++line.lost;   // a row id met twice keeps the row met first
                continue;
            }
            last = row.rowid;
            // A row read from the table's b-tree is kept as it was read.
            if (rowExists(dst, line.table, row.rowid))
                continue;
            BrokenRow whole;
            whole.values = row.values;
            if (writer.write(row.rowid, whole, found.loose.textEncoding)) {
                ++line.saved;
                ++gained;
                // Only a row where rows are known to be missing makes up
                // for one of them; any other tells that the count of those
                // lost was not whole.
                if (rangesIt != lostRanges.cend()
                    && std::any_of(rangesIt->second.cbegin(), rangesIt->second.cend(),
                                   [&row](const auto &range) { return row.rowid > range.first && row.rowid <= range.second; }))
                    ++known;
            } else {
                ++line.lost;
            }
        }
        line.foundLoose += gained;
        line.lost -= std::min(line.lost, known);
        if (gained > known)
            line.lostUnknown = true;
        if (gained)
            report.done << QStringLiteral("%1 rows of table %2 were found again in loose pages.").arg(gained).arg(line.table);
    }
    dst.exec("COMMIT");
}

// Writes the values of broken rows (rows whose overflow pages do not hold
// together) as far as they are sound, over the whole values read from the
// same pages; a row that could not be read at all is added.
void keepSoundParts(DatabaseImpl &dst, const QString &path, qint64 root, size_t lineAt, std::vector<CutValue> &cut, RepairReport &report)
{
    const std::vector<BrokenRow> broken = brokenRows(path, root);
    if (broken.empty())
        return;
    RepairReport::TableRows &line = report.tables[lineAt];
    std::vector<QString> names;
    std::vector<std::string> columns;
    for (const auto &[name, type] : dst.columnsOf(line.table)) {
        names.push_back(name);
        columns.push_back(jet::quoteIdent(name));
    }
    dst.exec("BEGIN");
    for (const BrokenRow &row : broken) {
        if (row.values.size() > columns.size())
            continue;
        const bool present = rowExists(dst, line.table, row.rowid);
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (!row.cut[i] && present)
                continue;
            LooseValue v = row.values[i];
            if (v.kind == LooseValue::Text)
                v.bytes.truncate(qsizetype(soundTextLength(v.bytes.constData(), v.bytes.size())));
            if (row.cut[i])
                cut.push_back({lineAt, row.rowid, names[i], v.bytes.size(), row.sizes[i]});
            if (!present)
                continue;
            CachedStatement st = dst.prepare("UPDATE " + jet::quoteIdent(line.table) + " SET " + columns[i] + " = ?1 WHERE rowid = ?2");
            qint64 kept = 0;
            bindLoose(st.stmt, 1, v, SQLITE_UTF8, kept);
            sqlite3_bind_int64(st.stmt, 2, row.rowid);
            sqlite3_step(st.stmt);
            dst.release(st);
        }
        if (present)
            continue;
        sqlite3_stmt *ins = nullptr;
        if (sqlite3_prepare_v2(dst.db, insertWithRowid(line.table, columns, row.values.size()).c_str(), -1, &ins, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(ins, 1, row.rowid);
            std::vector<LooseValue> values = row.values;
            for (size_t i = 0; i < values.size(); ++i) {
                LooseValue &v = values[i];
                if (v.kind == LooseValue::Text)
                    v.bytes.truncate(qsizetype(soundTextLength(v.bytes.constData(), v.bytes.size())));
                qint64 kept = 0;
                bindLoose(ins, int(i) + 2, v, SQLITE_UTF8, kept);
            }
            if (sqlite3_step(ins) == SQLITE_DONE) {
                ++line.saved;
                if (line.lost)
                    --line.lost;
            }
        }
        sqlite3_finalize(ins);
    }
    dst.exec("COMMIT");
}

// Deletes the design rows whose field name could not be read whole: they
// name no field, and the field is made again from the cards table's
// columns. Returns how many were deleted.
qint64 dropDamagedDesignRows(DatabaseImpl &dst, std::vector<CutValue> &cut, RepairReport &report)
{
    qint64 dropped = 0;
    for (auto it = cut.begin(); it != cut.end();) {
        if (report.tables[it->line].table.compare(QLatin1String("Location"), Qt::CaseInsensitive) != 0
            || it->column.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0) {
            ++it;
            continue;
        }
        CachedStatement st = dst.prepare("DELETE FROM \"Location\" WHERE rowid = ?1 AND \"Type\" <> 1");
        sqlite3_bind_int64(st.stmt, 1, it->rowid);
        const int rc = sqlite3_step(st.stmt);
        dst.release(st);
        if (rc == SQLITE_DONE && sqlite3_changes(dst.db) > 0) {
            ++dropped;
            --report.tables[it->line].saved;
            it = cut.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

// The design of a card file whose design rows lost the main field, or
// lost fields (dropped rows deleted as damaged), made again from the
// columns of its cards table: the first text column after the card number
// is the main field, every other column of a field's type that no design
// row names a field on page 1. Fields whose rows survived keep them.
// Returns whether it wrote a design row.
bool remakeDesign(DatabaseImpl &dst, qint64 dropped, RepairReport &report)
{
    const QString design = QStringLiteral("Location"), cards = QStringLiteral("MainData");
    if (!dst.tableExists(design) || !dst.tableExists(cards))
        return false;
    QSet<QString> have;
    bool mainField = false, pageOne = false;
    {
        CachedStatement st = dst.prepare("SELECT \"Name\", \"Tab\", \"Type\" FROM \"Location\"");
        while (dst.nextRow(st)) {
            const int type = sqlite3_column_int(st.stmt, 2);
            mainField = mainField || type == 0;
            pageOne = pageOne || (type == 1 && sqlite3_column_int(st.stmt, 1) == 1);
            if (type == 0 || (type >= 2 && type <= 5))
                have.insert(columnText(st.stmt, 0).toLower());
        }
        dst.release(st);
    }
    if (mainField && dropped == 0)
        return false;
    const auto columns = dst.columnsOf(cards);
    auto main = columns.cend();
    if (!mainField) {
        main = std::find_if(columns.cbegin(), columns.cend(), [](const auto &c) {
            return c.second.type == dbText && c.first.compare(QLatin1String("Index@"), Qt::CaseInsensitive) != 0;
        });
        if (main == columns.cend())
            return false;
    }
    auto add = [&dst](const QVariant &name, int tab, int type) {
        CachedStatement st = dst.prepare("INSERT INTO \"Location\" (\"Name\", \"Tab\", \"Type\") VALUES (?1, ?2, ?3)");
        bindValue(st.stmt, 1, name);
        sqlite3_bind_int(st.stmt, 2, tab);
        sqlite3_bind_int(st.stmt, 3, type);
        const int rc = sqlite3_step(st.stmt);
        dst.release(st);
        if (rc != SQLITE_DONE)
            dst.fail(rc);
    };
    dst.exec("BEGIN");
    if (!mainField)
        add(main->first, 0, 0);
    if (!pageOne)
        add(QVariant(), 1, 1);
    qint64 added = 0;
    for (auto c = columns.cbegin(); c != columns.cend(); ++c) {
        const QString &name = c->first;
        const int type = c->second.type == dbText                                   ? 2
                         : c->second.type == dbDouble || c->second.type == dbLong ? 3
                         : c->second.type == dbBoolean                              ? 4
                         : c->second.type == dbDate                                 ? 5
                                                                                    : 0;
        // A text field needs its list of values.
        if (c == main || type == 0 || name.compare(QLatin1String("Index@"), Qt::CaseInsensitive) == 0
            || name.startsWith(QLatin1String("s_")) || have.contains(name.toLower()) || (type == 2 && !dst.tableExists(name + u'T')))
            continue;
        add(name, 1, type);
        ++added;
    }
    dst.exec("COMMIT");
    if (!mainField)
        report.done << QStringLiteral("The design was lost; it was made again from the columns of the cards table, with every field on page 1.");
    else if (added)
        report.done << (added == 1 ? QStringLiteral("The design was damaged; 1 of its fields was made again from the columns of the cards table, on page 1.")
                                   : QStringLiteral("The design was damaged; %1 of its fields were made again from the columns of the cards table, on page 1.").arg(added));
    if (dropped)
        report.madeAgain = true;
    return !mainField || added;
}

// Whether the pages of the file at path show a card file: its header
// names the program, or its table list the cards and the design tables.
bool showsCardFile(const QString &path)
{
    const HeaderMend mend = mendHeader(path);
    if (mend.header.size() < 72)
        return false;
    const QByteArray &h = mend.header;
    const quint32 id = quint32(quint8(h[68])) << 24 | quint32(quint8(h[69])) << 16 | quint32(quint8(h[70])) << 8 | quint8(h[71]);
    if (id == quint32(kApplicationId))
        return true;
    const QStringList names = tableNamesOf(path);
    return names.contains(QStringLiteral("MainData"), Qt::CaseInsensitive) && names.contains(QStringLiteral("Location"), Qt::CaseInsensitive);
}

// Whether the problems an integrity check found show a table's b-tree
// damaged, which rebuilding the indexes cannot mend: they name it ("Tree N
// ..." with N a table's root page), or the pages of a table cannot all be
// counted.
bool namesDamagedTable(DatabaseImpl &db, const QStringList &problems)
{
    if (problems.isEmpty())
        return false;
    static const QRegularExpression tree(QStringLiteral("^Tree (\\d+) "));
    QSet<qint64> roots;
    for (const QString &line : problems)
        if (const QRegularExpressionMatch m = tree.match(line); m.hasMatch())
            roots.insert(m.captured(1).toLongLong());
    std::vector<std::pair<qint64, QString>> tables;
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.db, "SELECT rootpage, name FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.emplace_back(sqlite3_column_int64(st, 0), columnText(st, 1));
        sqlite3_finalize(st);
    }
    for (const auto &[root, name] : tables) {
        if (roots.contains(root))
            return true;
        sqlite3_stmt *st = nullptr;
        // Counted through the table's own b-tree: an index would count
        // rows without reading the table's pages.
        const bool counted = sqlite3_prepare_v2(db.db, ("SELECT count(*) FROM " + jet::quoteIdent(name) + " NOT INDEXED").c_str(), -1, &st, nullptr) == SQLITE_OK
                             && sqlite3_step(st) == SQLITE_ROW;
        const int rc = sqlite3_errcode(db.db);
        sqlite3_finalize(st);
        if (!counted && isDamage(rc))
            return true;
    }
    return false;
}

// Whether the design table holds a name that is no sound text, which the
// program never writes.
bool designTextDamaged(DatabaseImpl &db)
{
    if (!db.tableExists(QStringLiteral("Location")))
        return false;
    CachedStatement st = db.prepare("SELECT \"Name\" FROM \"Location\"");
    bool damaged = false;
    while (!damaged && db.nextRow(st))
        if (sqlite3_column_type(st.stmt, 0) == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 0));
            damaged = soundTextLength(text, sqlite3_column_bytes(st.stmt, 0)) < sqlite3_column_bytes(st.stmt, 0);
        }
    db.release(st);
    return damaged;
}

// Rebuilds the file at path into rebuilt from every row that can be read.
void salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
             const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report)
{
    // A header whose fields no longer tell how to read the pages is made
    // again in a copy of the file, which is read in its place.
    const HeaderMend mend = mendHeader(path);
    QString source = path;
    const QString mended = rebuilt + QStringLiteral(".header");
    const auto dropMended = qScopeGuard([&] {
        if (source != path)
            QFile::remove(mended);
    });
    if (!mend.header.isEmpty() && (mend.mended || mend.encoding)) {
        QFile::remove(mended);
        copyFileLike(path, mended);
        source = mended;
        QFile f(mended);
        if (!f.open(QIODevice::ReadWrite) || f.write(mend.header) != mend.header.size())
            throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(path));
        f.close();
        report.madeAgain = true;
        if (mend.encoding)
            report.done << QStringLiteral("The text encoding the file named was damaged; its text was read as UTF-8, as every card file's is.");
        if (mend.mended)
            report.done << QStringLiteral("The header of the file was damaged; it was made again from what its pages show.");
    }
    auto src = openConnection(source, SQLITE_OPEN_READONLY);
    // Read what is left of a damaged schema rather than refuse the file,
    // and a file cut short as far as it goes. The connection only reads,
    // so the defensive mode, which would keep the schema from being read
    // this way, is left off on it.
    int was = 0;
    sqlite3_db_config(src->db, SQLITE_DBCONFIG_DEFENSIVE, 0, &was);
    sqlite3_exec(src->db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    bool schemaComplete = false;
    // The b-trees read whole: their pages hold no loose rows.
    std::vector<qint64> trusted;
    const std::vector<SchemaEntry> schema = readableSchema(*src, source, schemaComplete, trusted);
    if (!schemaComplete)
        report.lost << QStringLiteral("Part of the list of tables could not be read.");
    for (const SchemaEntry &e : schema)
        if (e.type == QLatin1String("index"))
            trusted.push_back(e.root);

    createEmptyLike(rebuilt, path);
    auto dst = openConnection(rebuilt, SQLITE_OPEN_READWRITE);
    // Nobody else knows of the new file until it is flushed and put in the
    // original's place, and a failed repair removes it: it is written
    // without flushes, its journal kept in memory.
    dst->exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;");
    // The copy keeps the file's record of its text order, so it builds its
    // indexes in that order.
    try {
        settleTextOrder(*src, false);
    } catch (const EngineError &) {
    }
    dst->textOrder = src->textOrder;
    dst->exec("PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version="
              + std::to_string(kFormatVersion) + "; BEGIN;");
    std::vector<size_t> sought;                  // lines of the tables whose rows are sought in loose pages
    std::vector<qint64> tablePages;              // leaf pages read as a table's from its pages
    LostRanges lostRanges;
    std::vector<std::pair<size_t, qint64>> read;   // lines of the tables read through their b-trees, and their roots
    std::vector<CutValue> cut;
    QSet<qint64> claimed;                        // root pages of the tables read
    for (const SchemaEntry &e : schema) {
        if (e.type != QLatin1String("table") || e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        RepairReport::TableRows rows;
        rows.table = e.name;
        const size_t lineAt = report.tables.size();
        if (sqlite3_exec(dst->db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // A definition that cannot be read: the format may make the
            // table again, and its rows are sought in loose pages.
            rows.tableLost = rows.entryDamaged = rows.lostUnknown = true;
            report.tables.push_back(rows);
            sought.push_back(lineAt);
            continue;
        }
        std::vector<std::string> columns;
        std::vector<QString> names;
        std::vector<ColumnType> types;
        for (const auto &[name, type] : dst->columnsOf(e.name)) {
            columns.push_back(jet::quoteIdent(name));
            names.push_back(name);
            types.push_back(type);
        }
        const int n = int(columns.size());
        sqlite3_stmt *probe = nullptr;
        const bool readable = sqlite3_prepare_v2(src->db, ("SELECT * FROM " + jet::quoteIdent(e.name) + " LIMIT 0").c_str(), -1, &probe, nullptr) == SQLITE_OK
                              && sqlite3_column_count(probe) == n;
        sqlite3_finalize(probe);
        sqlite3_stmt *write = nullptr;
        if (!readable || sqlite3_prepare_v2(dst->db, insertWithRowid(e.name, columns, columns.size()).c_str(), -1, &write, nullptr) != SQLITE_OK) {
            sqlite3_finalize(write);
            rows.tailLost = rows.lostUnknown = true;
            report.tables.push_back(rows);
            sought.push_back(lineAt);
            continue;
        }
        // A root page another table's entry names, or rows that do not fit
        // the table's columns, tell that the entry is damaged.
        bool damaged = e.root <= 0 || claimed.contains(e.root);
        if (!damaged) {
            qint64 refused = 0, misfits = 0;
            const RowWalk walk = walkRows(*src, e.name, [&](sqlite3_stmt *r) {
                bool fits = true;
                std::vector<CutValue> cutHere;
                for (int i = 0; i <= n; ++i) {
                    // Each value is bound where the row holds it: the
                    // binding lives until r steps on, and write is stepped
                    // before that and its bindings cleared after.
                    const int storage = sqlite3_column_type(r, i);
                    if (i > 0 && !storedFits(storage, types[size_t(i - 1)]))
                        fits = false;
                    if (storage == SQLITE_TEXT) {
                        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(r, i));
                        const qint64 size = sqlite3_column_bytes(r, i);
                        const qint64 kept = i > 0 ? soundTextLength(text, size) : size;
                        sqlite3_bind_text64(write, i + 1, text, sqlite3_uint64(kept), SQLITE_STATIC, SQLITE_UTF8);
                        if (kept < size)
                            cutHere.push_back({lineAt, sqlite3_column_int64(r, 0), names[size_t(i - 1)], kept, size});
                    } else if (storage == SQLITE_BLOB) {
                        const void *blob = sqlite3_column_blob(r, i);
                        sqlite3_bind_blob64(write, i + 1, blob, sqlite3_uint64(sqlite3_column_bytes(r, i)), SQLITE_STATIC);
                    } else {
                        sqlite3_bind_value(write, i + 1, sqlite3_column_value(r, i));
                    }
                }
                misfits += !fits;
                const bool ok = sqlite3_step(write) == SQLITE_DONE;
                sqlite3_reset(write);
                sqlite3_clear_bindings(write);
                if (ok) {
                    ++rows.saved;
                    cut.insert(cut.end(), cutHere.cbegin(), cutHere.cend());
                }
                return ok;
            }, refused);
            sqlite3_finalize(write);
            const bool foreign = !walk.trouble && walk.read > 0 && misfits * 2 > walk.read;
            // The rows read in order up to a damaged stretch stand but for
            // the last, which may be one whose row id was damaged. Rows of
            // another table among them leave none standing.
            std::optional<qint64> keptThrough = walk.previous;
            if (foreign || misfits || (walk.trouble && walk.last)) {
                const bool all = foreign || misfits || !keptThrough;
                CachedStatement del = dst->prepare("DELETE FROM " + jet::quoteIdent(e.name) + (all ? " WHERE ?1 IS NOT NULL" : " WHERE rowid > ?1"));
                sqlite3_bind_int64(del.stmt, 1, all ? 0 : *keptThrough);
                const int rc = sqlite3_step(del.stmt);
                dst->release(del);
                if (rc != SQLITE_DONE)
                    dst->fail(rc);
                rows.saved -= sqlite3_changes64(dst->db);
                if (all)
                    keptThrough.reset();
                cut.erase(std::remove_if(cut.begin(), cut.end(), [lineAt, &keptThrough](const CutValue &c) {
                              return c.line == lineAt && (!keptThrough || c.rowid > *keptThrough);
                          }), cut.end());
            }
            if (foreign) {
                damaged = true;
            } else if (walk.trouble || misfits) {
                // Rows that cannot be read in order, or rows of another
                // table among them: the table's own pages tell which rows
                // it holds, each where its neighbours place it.
                const TreeWalk pages = rowsFromPages(*dst, source, e.root, lineAt, keptThrough, cut, rows);
                trusted.insert(trusted.end(), pages.skipped.cbegin(), pages.skipped.cend());
                if (pages.read == 0 && pages.foreignPages > 0) {
                    damaged = true;
                    rows.lost = 0;
                    rows.tailLost = false;
                } else {
                    claimed.insert(e.root);
                    tablePages.insert(tablePages.end(), pages.pages.cbegin(), pages.pages.cend());
                    lostRanges[lineAt] = pages.lostRanges;
                    // A b-tree read in part may have left rows in pages it
                    // no longer reaches.
                    if (rows.lost || rows.lostUnknown)
                        sought.push_back(lineAt);
                }
            } else {
                claimed.insert(e.root);
                read.emplace_back(lineAt, e.root);
                rows.lost = refused;
                trusted.push_back(e.root);
            }
        } else {
            sqlite3_finalize(write);
        }
        if (damaged) {
            rows.entryDamaged = rows.lostUnknown = true;
            sought.push_back(lineAt);
        }
        report.tables.push_back(rows);
    }
    std::vector<SchemaEntry> orphanIndexes;
    for (const SchemaEntry &e : schema) {
        if (e.type != QLatin1String("index"))
            continue;
        // The index of a table whose entry was lost waits for the table to
        // be made again.
        if (!dst->tableExists(e.table)) {
            orphanIndexes.push_back(e);
            continue;
        }
        makeIndexAgain(*dst, e, report);
    }
    dst->exec("COMMIT");
    // Values whose overflow pages do not hold together are kept as far as
    // they are sound.
    {
        sqlite3_stmt *st = nullptr;
        const bool utf8 = sqlite3_prepare_v2(src->db, "PRAGMA encoding", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
                          && columnText(st, 0) == QLatin1String("UTF-8");
        sqlite3_finalize(st);
        if (utf8)
            for (const auto &[lineAt, root] : read)
                keepSoundParts(*dst, source, root, lineAt, cut, report);
    }
    src->closeAll();

    // With part of the table list lost, the engine's own tables may
    // have lost their entries too and left rows behind.
    std::vector<size_t> others;
    if (!schemaComplete)
        for (const auto &[table, columns] : {std::pair{QueriesTable, QueriesColumns}, std::pair{PropsTable, PropsColumns}})
            if (!dst->tableExists(QLatin1String(table)))
                others.push_back(size_t(std::count(columns, columns + std::strlen(columns), ',')) + 1);
    LooseRowsFound loose;
    // Tables that wait for the rows of the file's loose pages. They get them
    // together with the tables the format makes again, so that a row that
    // would fit a table made later is not given to another.
    std::vector<size_t> fill = sought;

    // Tables whose definition was lost are made again from the format the
    // file has, with the rows their pages left behind. Rows found again
    // can tell the format more (the design rows tell the cards table), and
    // so can a design made again, so it is asked again while it names
    // more tables.
    const qint64 designDropped = dropDamagedDesignRows(*dst, cut, report);
    if (guide) {
        Database rebuiltDb = wrap(dst);
        QSet<QString> tried;
        bool designTried = false;
        for (int round = 0; round < 16; ++round) {
            for (const size_t line : remakeFromFormat(*dst, rebuiltDb, guide(rebuiltDb), tried, report)) {
                if (std::find(sought.cbegin(), sought.cend(), line) == sought.cend())
                    sought.push_back(line);
                if (std::find(fill.cbegin(), fill.cend(), line) == fill.cend())
                    fill.push_back(line);
            }
            if (fill.empty()) {
                // A design lost for good is made again from the cards
                // table, once; the format then names the tables it needs.
                if (designTried || !remakeDesign(*dst, designDropped, report))
                    break;
                designTried = true;
                continue;
            }
            takeBackLooseRows(*dst, source, trusted, tablePages, fill, sought, others, lostRanges, loose, cut, report);
            fill.clear();
        }
    }
    if (!fill.empty())
        takeBackLooseRows(*dst, source, trusted, tablePages, fill, sought, others, lostRanges, loose, cut, report);
    // The indexes of tables made again that the format did not make with them.
    for (const SchemaEntry &e : orphanIndexes) {
        if (!dst->tableExists(e.table))
            report.lost << QStringLiteral("The index %1 was lost with its table %2.").arg(e.name, e.table);
        else if (!indexExists(*dst, e.name))
            makeIndexAgain(*dst, e, report);
    }
    // Each value that could not be read whole, by card where it is a card's;
    // where one was cut twice, the later (closer) reading tells.
    std::set<std::tuple<size_t, qint64, QString>> told;
    QStringList cutLines;
    for (auto it = cut.crbegin(); it != cut.crend(); ++it) {
        const CutValue &c = *it;
        if (!told.insert({c.line, c.rowid, c.column}).second)
            continue;
        const QString &table = report.tables[c.line].table;
        std::optional<qint64> card;
        if (table.compare(QLatin1String("MainData"), Qt::CaseInsensitive) == 0 && c.column.compare(QLatin1String("Index@"), Qt::CaseInsensitive) != 0) {
            CachedStatement st = dst->prepare("SELECT \"Index@\" FROM \"MainData\" WHERE rowid = ?1");
            sqlite3_bind_int64(st.stmt, 1, c.rowid);
            if (sqlite3_step(st.stmt) == SQLITE_ROW && sqlite3_column_type(st.stmt, 0) == SQLITE_INTEGER)
                card = sqlite3_column_int64(st.stmt, 0);
            dst->release(st);
        }
        const QString what = card ? QStringLiteral("Card %1: the field %2").arg(*card).arg(c.column)
                                  : QStringLiteral("Row %1 of table %2: the column %3").arg(c.rowid).arg(table, c.column);
        cutLines.prepend(QStringLiteral("%1 could not be read whole; %2 of its %3 bytes were kept.").arg(what).arg(c.kept).arg(c.size));
    }
    report.lost << cutLines;
    // The rebuilt file was written by SQLite itself in one transaction,
    // every row through an insert and every index made from its table: a
    // check of its pages would read it all again to find nothing SQLite
    // did not see to as it wrote them.
    // The rebuilt file must open as a card file, or the report says why not.
    if (guide) {
        try {
            checkCardFile(*dst);
            dst->checkSchema();
        } catch (const EngineError &) {
            report.lost << QStringLiteral("The design of the file was lost and could not be made again: the file cannot be opened as a card file.");
        }
    }
    dst->closeAll();
    if (std::none_of(report.tables.cbegin(), report.tables.cend(), [](const RepairReport::TableRows &t) { return t.saved > 0; }))
        throw EngineError(EngineError::Damaged, QStringLiteral("The card file '%1' is damaged beyond repair: none of its rows can be read.").arg(path));
}

}  // namespace

RepairReport DBEngine::RepairDatabase(const QString &givenPath, const FormatGuide &guide)
{
    RepairReport report;
    bool designDamaged = false, tableDamaged = false;
    if (!QFileInfo(givenPath).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(givenPath));
    // A file reached through a symbolic link is repaired where it lies.
    const QFileInfo given(givenPath);
    const QString path = given.isSymLink() && !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath() : givenPath;

    {
        auto impl = openConnection(path, SQLITE_OPEN_READONLY);
        // A file that is no SQLite database at all cannot be rebuilt, but
        // one whose pages show a card file's tables can.
        try {
            checkCardFile(*impl);
        } catch (const EngineError &e) {
            if (e.code() != EngineError::Damaged && (e.code() != EngineError::NotACardFile || !showsCardFile(path)))
                throw;
        }
        try {
            settleTextOrder(*impl, false);
        } catch (const EngineError &) {
        }
        // A design that holds text no card file holds is damaged, even in
        // a file whose pages are sound.
        try {
            designDamaged = designTextDamaged(*impl);
        } catch (const EngineError &) {
        }
        // The cheaper check finds damage to the pages of any b-tree, and
        // what it finds the full one finds first too; only a file whose
        // pages are sound has its indexes checked against their tables.
        QStringList problems = checkProblems(*impl, "PRAGMA quick_check(20)");
        if (problems.isEmpty())
            problems = integrityProblems(*impl);
        tableDamaged = namesDamagedTable(*impl, problems);
        if (problems.isEmpty()) {
            // A sound file that is no card file is not one Repair can mend.
            try {
                impl->checkSchema();
            } catch (const EngineError &e) {
                if (e.code() != EngineError::NotACardFile || !designDamaged)
                    throw;
            }
            if (!designDamaged) {
                report.wasSound = report.isSound = true;
                return report;
            }
        }
    }

    // Only a copy that may write the file rebuilds it, and only while no
    // other copy of the program has it open: their changes would be lost,
    // or land in content that is about to be replaced.
    const std::shared_ptr<Presence> presence = Presence::take(path, Presence::Sole);
    const QString rebuilt = path + QStringLiteral(".repair~");
    QFile::remove(rebuilt);
    bool written = false;
    // The original is kept while its content is rebuilt: both only read
    // the file. Whatever way the repair goes on, the copy is waited for.
    QString keptAs;
    std::exception_ptr keepFailed;
    std::jthread keeper([&path, &keptAs, &keepFailed] {
        try {
            keptAs = keepOriginal(path);
        } catch (...) {
            keepFailed = std::current_exception();
        }
    });
    try {
        // Damaged indexes alone are rebuilt from their tables, in a copy.
        bool indexesOnly = false;
        // Rebuilding the indexes mends no table, and a file whose design
        // holds damaged text needs more.
        if (!designDamaged && !tableDamaged) {
            copyFileLike(path, rebuilt);
            auto copy = openConnection(rebuilt, SQLITE_OPEN_READWRITE);
            // Indexes are rebuilt in the text order the file records.
            try {
                settleTextOrder(*copy, false);
            } catch (const EngineError &) {
            }
            indexesOnly = sqlite3_exec(copy->db, "REINDEX", nullptr, nullptr, nullptr) == SQLITE_OK && integrityProblems(*copy).isEmpty();
            copy->closeAll();
        }
        if (indexesOnly) {
            report.done << QStringLiteral("The indexes were rebuilt.");
        } else {
            QFile::remove(rebuilt);
            salvage(path, rebuilt, guide, [](std::shared_ptr<DatabaseImpl> d) { return Database(std::move(d)); }, report);
            report.done << QStringLiteral("The card file was rebuilt from the rows that could be read.");
        }
        keeper.join();
        if (keepFailed)
            std::rethrow_exception(keepFailed);
        // Flushed only now, so that the flush holds up no write of the
        // rebuilt file.
        flushKeptCopy(keptAs);
        report.backupPath = keptAs;
        putInPlace(path, rebuilt, report, written);
        QFile::remove(rebuilt);
    } catch (...) {
        if (keeper.joinable())
            keeper.join();
        QFile::remove(rebuilt);
        if (!written && !keptAs.isEmpty()) {
            // The file is as it was: the copy kept of it goes. Once the
            // rebuilt content went into it, the copy is all that is left
            // of the original.
            QFile::remove(keptAs);
            report.backupPath.clear();
        }
        throw;
    }
    for (const RepairReport::TableRows &t : report.tables) {
        if (t.lost || t.tailLost || t.tableLost || t.remade || t.entryDamaged || t.lostUnknown)
            report.rowsLost = true;
        if (t.idsSetAgain)
            report.madeAgain = true;
    }
    report.isSound = !report.rowsLost && !report.uniqueIndexLost && report.lost.isEmpty() && !report.madeAgain;
    return report;
}

}  // namespace dao
