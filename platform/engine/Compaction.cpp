// Compaction of closed card files: a compacted copy, checked, and put in
// the file's place.
#include "platform/engine/DamageChecks.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileCopies.h"
#include "platform/engine/HeldCopy.h"
#include "platform/engine/ReadAhead.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>
#include <optional>
#include <thread>

namespace dao {

using namespace maintenance;

namespace {

std::function<void(const QString &)> &compactionCopyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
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
    // VACUUM INTO makes virtual tables after the others: the names count,
    // not their order.
    QStringList copied = allTables(c), wanted = tables;
    copied.sort();
    wanted.sort();
    if (copied != wanted)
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

bool DBEngine::CompactDatabaseInPlace(const QString &path, const QString &wanted, const std::function<bool(const QString &copy)> &afterCopy)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(path));
    // The file stays open to the other copies of the program; none of them
    // repairs it meanwhile.
    const std::shared_ptr<Presence> presence = takeForUse(path, true);
    // A change another copy tries meanwhile fails after its wait as held
    // by a copy of the program, not by another program.
    presence->workingOnTheFile(true);
    const auto workDone = qScopeGuard([&presence] { presence->workingOnTheFile(false); });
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
    // owner, so that it is never readable by more people than the original,
    // under a name no other copy of the program is writing; it is held
    // until it is removed, after every connection to it has closed.
    const HeldCopy held(wanted, path);
    const QString &copy = held.path();
    quint32 counter = 0;
    try {
        // The copy shows the file as it was while the change counter stayed
        // the same: no other copy stored a change in between.
        counter = readingTheFile(f);
        vacuumInto(f, path, copy);
        QStringList tables;
        std::vector<qint64> counts;
        bool findCurrent = false;
        const quint32 after = readingTheFile(f, [&] {
            tables = allTables(f);
            counts = rowCounts(f, tables);
            findCurrent = f.findIndexesCurrent();
        });
        if (after != counter)
            throw EngineError(EngineError::Locked, changedMeanwhile(path));
        checkCompactedCopy(path, copy, tables, counts);
        // The indexes of text stay up to date through the write-back: the
        // file's counter goes one up as it is written.
        if (findCurrent) {
            const std::shared_ptr<DatabaseImpl> c = openConnection(copy, SQLITE_OPEN_READWRITE);
            c->exec(std::string("UPDATE ") + jet::quoteIdent(QLatin1String(FindStampTable)) + " SET stamp = " + std::to_string(quint32(counter + 1)));
            c->closeAll();
        }
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    if (afterCopy && !afterCopy(copy)) {
        hold->closeAll();
        f.closeAll();
        QFile::remove(copy);
        return false;
    }
    hold->closeAll();

    // The copy is written into the card file itself, through SQLite, under
    // the file's lock and journal: the file keeps its name, owner
    // and permissions, the other copies read the new content through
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
    return true;
}

}  // namespace dao
