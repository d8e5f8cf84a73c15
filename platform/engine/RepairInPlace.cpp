// The damaged original kept beside the card file, and the rebuilt content
// put in the file's place.
#include "platform/engine/RepairInPlace.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileCopies.h"
#include "platform/engine/FileFlush.h"
#include "platform/engine/Presence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace dao {

namespace {
std::function<void(qint64)> &writeHook()
{
    static std::function<void(qint64)> hook;
    return hook;
}
}  // namespace

void testing::setRepairWriteHook(std::function<void(qint64 written)> hook)
{
    writeHook() = std::move(hook);
}

namespace maintenance {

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

namespace {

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

}  // namespace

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
                                             [f](const char *bytes, qint64 n, qint64 at) {
                                                 const bool ok = f->pMethods->xWrite(f, bytes, int(n), at) == SQLITE_OK;
                                                 if (ok && writeHook())
                                                     writeHook()(at + n);
                                                 return ok;
                                             });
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
        const bool ok = out.seek(at) && out.write(bytes, n) == n;
        if (ok && writeHook())
            writeHook()(at + n);
        return ok;
    });
    if (size < 0 || !out.resize(size) || !out.flush())
        throw EngineError(EngineError::Io, notWritten);
    out.close();
    syncFile(path);
}

namespace {

QString writeMarkOf(const QString &path)
{
    return path + QStringLiteral(".repairing");
}

// The kept original a note names: a file beside the card file, under one
// of the names keepOriginal gives; empty for any other name.
QString keptCopyNamed(const QString &path, const QString &name)
{
    const QString base = QFileInfo(path).fileName() + QStringLiteral(".damaged");
    if (!name.startsWith(base))
        return QString();
    for (const QChar c : QStringView(name).mid(base.size()))
        if (!c.isDigit())
            return QString();
    return QFileInfo(path).absoluteDir().filePath(name);
}

}  // namespace

void markWriteUnderway(const QString &path, const QString &kept)
{
    const QString mark = writeMarkOf(path);
    QFile f(mark);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QFileInfo(kept).fileName().toUtf8()) < 0 || !f.flush())
        throw EngineError(EngineError::Io, QStringLiteral("The repaired card file could not be written into '%1': the note '%2' could not be written.").arg(path, mark));
    f.close();
    syncFile(mark);
    syncFolderOf(mark);
}

void clearWriteMark(const QString &path)
{
    const QString mark = writeMarkOf(path);
    if (!QFile::remove(mark) && QFileInfo::exists(mark))
        return;
    try {
        syncFolderOf(mark);
    } catch (const EngineError &) {
        // The file is whole; a note that comes back after a power cut only
        // puts the kept original back, which the user still has.
    }
}

bool putBack(const QString &kept, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = writeBytesOf(kept, std::nullopt, [&out](const char *bytes, qint64 n, qint64 at) {
        return out.seek(at) && out.write(bytes, n) == n;
    });
    if (size < 0 || !out.resize(size) || !out.flush())
        return false;
    out.close();
    try {
        syncFile(path);
    } catch (const EngineError &) {
        return false;
    }
    return true;
}

void finishInterruptedRepair(const QString &path)
{
    const QString mark = writeMarkOf(path);
    if (!QFileInfo::exists(mark))
        return;
    std::shared_ptr<Presence> sole;
    try {
        sole = Presence::take(path, Presence::Sole);
    } catch (const EngineError &) {
        // A repair at work on it, or a copy of the program that has it
        // open or may not write it: nothing is put back from here.
        return;
    }
    QFile f(mark);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString kept = keptCopyNamed(path, QString::fromUtf8(f.read(4096)).trimmed());
    f.close();
    if (kept.isEmpty() || !QFileInfo(kept).isFile())
        return;
    if (putBack(kept, path))
        clearWriteMark(path);
}

}  // namespace maintenance
}  // namespace dao
