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
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace {

// The mark fills the first 512 bytes, the smallest page SQLite writes, so
// that it never reaches past the first page of any file: its first 16
// bytes stand where SQLite's own header string stands, then the kept
// original's size (8 bytes, big-endian), the length of its name (2 bytes)
// and the name in UTF-8.
constexpr qint64 kMarkSize = 512;
constexpr char kMarkMagic[16] = {'T', 'e', 'l', 'v', 'o', 'r', 'a', ' ', 'r', 'e', 'p', 'a', 'i', 'r', '\n', '\0'};

QByteArray markFor(const QString &kept)
{
    QByteArray mark(kMarkSize, '\0');
    std::memcpy(mark.data(), kMarkMagic, sizeof kMarkMagic);
    const QByteArray name = QFileInfo(kept).fileName().toUtf8().left(int(kMarkSize) - 26);
    qToBigEndian(qint64(QFileInfo(kept).size()), mark.data() + 16);
    qToBigEndian(quint16(name.size()), mark.data() + 24);
    std::memcpy(mark.data() + 26, name.constData(), size_t(name.size()));
    return mark;
}

// Where the bytes of a file go: write(bytes, count, offset), the file cut
// to a size, and flushed.
struct Sink
{
    std::function<bool(const char *, qint64, qint64)> write;
    std::function<bool(qint64)> truncate;
    std::function<bool()> sync;
};

// Writes the bytes of the file at from over a card file through out, so
// that the card file holds mark from before the first of them is written
// until the last is: the mark is written and flushed, then every byte past
// it, the file cut to its size and flushed, then the first bytes, which
// clear the mark, flushed again. A counter given goes into the header as
// the file's change counter. rebuilt tells the test hook about each write.
bool writeUnderMark(const QString &from, std::optional<quint32> counter, const QByteArray &mark, const Sink &out, bool rebuilt)
{
    if (!out.write(mark.constData(), mark.size(), 0) || !out.sync())
        return false;
    QByteArray head;
    const qint64 size = writeBytesOf(from, counter, [&](const char *bytes, qint64 n, qint64 at) {
        if (at < kMarkSize) {
            const qint64 inHead = std::min(n, kMarkSize - at);
            head.append(bytes, inHead);
            bytes += inHead;
            n -= inHead;
            at += inHead;
        }
        if (n == 0)
            return true;
        const bool ok = out.write(bytes, n, at);
        if (ok && rebuilt && writeHook())
            writeHook()(at + n);
        return ok;
    });
    if (size < 0 || head.size() != std::min(size, kMarkSize))
        return false;
    if (!out.truncate(std::max(size, kMarkSize)) || !out.sync())
        return false;
    if (!out.write(head.constData(), head.size(), 0) || (size < kMarkSize && !out.truncate(size)))
        return false;
    return out.sync();
}

// Writes through a descriptor of the card file that stays open.
Sink descriptorSink(int fd)
{
    return Sink{
        [fd](const char *bytes, qint64 n, qint64 at) {
            while (n > 0) {
                const ssize_t w = ::pwrite(fd, bytes, size_t(n), off_t(at));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                bytes += w;
                n -= w;
                at += w;
            }
            return true;
        },
        [fd](qint64 size) { return ::ftruncate(fd, off_t(size)) == 0; },
        [fd] {
            int rc;
            do
                rc = ::fsync(fd);
            while (rc != 0 && errno == EINTR);
            return rc == 0;
        },
    };
}

// Writes through SQLite's own handle of the file, under its lock.
Sink sqliteSink(sqlite3_file *f)
{
    return Sink{
        [f](const char *bytes, qint64 n, qint64 at) { return f->pMethods->xWrite(f, bytes, int(n), at) == SQLITE_OK; },
        [f](qint64 size) { return f->pMethods->xTruncate(f, size) == SQLITE_OK; },
        [f] { return f->pMethods->xSync(f, SQLITE_SYNC_NORMAL) == SQLITE_OK; },
    };
}

QString keepingName(const QString &path)
{
    return path + QStringLiteral(".damaged~");
}

}  // namespace

QString keepOriginal(const QString &path, int fd)
{
    const QString keeping = keepingName(path);
    // Left by a repair that died: it was never whole.
    QFile::remove(keeping);
    copyFileLike(fd, path, keeping);
    return keeping;
}

QString keepCopyFor(const QString &path, const QString &keeping)
{
    syncFile(keeping);
    const QByteArray from = QFile::encodeName(keeping);
    const QString base = path + QStringLiteral(".damaged");
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        const QByteArray to = QFile::encodeName(name);
        // A second name that is never put over an earlier copy: the copy
        // appears under it whole or not at all.
        const int err = fileStep(testing::FileStep::HardLink, name, [&] { return ::link(from.constData(), to.constData()) == 0 ? 0 : errno; });
        if (err == EEXIST)
            continue;
        if (err == 0) {
            ::unlink(from.constData());
        } else {
            // A file system without hard links: the copy is renamed, under
            // the presence of the repair, to a name that is free.
            if (QFileInfo::exists(name))
                continue;
            if (::rename(from.constData(), to.constData()) != 0)
                throw EngineError(EngineError::Io, QStringLiteral("The damaged card file could not be kept as '%1'.").arg(name));
        }
        syncFolderOf(name);
        return name;
    }
    throw EngineError(EngineError::Io, QStringLiteral("The damaged card file could not be kept beside '%1'.").arg(path));
}

std::optional<WriteMark> writeMarkIn(int fd)
{
    if (fd < 0)
        return std::nullopt;
    char bytes[kMarkSize];
    ssize_t n;
    do
        n = ::pread(fd, bytes, sizeof bytes, 0);
    while (n < 0 && errno == EINTR);
    if (n < 26 || std::memcmp(bytes, kMarkMagic, sizeof kMarkMagic) != 0)
        return std::nullopt;
    WriteMark mark;
    mark.keptSize = qFromBigEndian<qint64>(bytes + 16);
    const int length = std::min<int>(qFromBigEndian<quint16>(bytes + 24), int(n) - 26);
    mark.kept = QString::fromUtf8(bytes + 26, length);
    return mark;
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
// journal, under the mark that names the kept original. The change counter
// goes on from the file's, so that a program that read the file before
// reads it anew. A file whose header SQLite cannot read any more gets the
// rebuilt bytes written over it through the presence's descriptor, its
// journal moved beside the kept copy so that it is never played into the
// rebuilt content.
void putInPlace(const QString &path, int fd, const QString &rebuilt, const RepairReport &report, bool &written)
{
    const QString notWritten = QStringLiteral("The repaired card file could not be written into '%1'.").arg(path);
    const QByteArray mark = markFor(report.backupPath);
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
            const bool whole = writeUnderMark(rebuilt, counter ? std::optional<quint32>(*counter + 1) : std::nullopt, mark, sqliteSink(f), true);
            // Nothing went through SQLite's pages: the transaction has nothing to write.
            sqlite3_exec(file->db, "ROLLBACK", nullptr, nullptr, nullptr);
            file->closeAll();
            if (!whole)
                throw EngineError(EngineError::Io, notWritten);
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
    if (fd < 0 || !writeUnderMark(rebuilt, std::nullopt, mark, descriptorSink(fd), true))
        throw EngineError(EngineError::Io, notWritten);
}

bool putBack(const QString &kept, int fd)
{
    return fd >= 0 && writeUnderMark(kept, std::nullopt, markFor(kept), descriptorSink(fd), false);
}

QString halfWrittenMessage(const QString &path, const WriteMark &mark)
{
    return QStringLiteral("The card file '%1' was left half-written by a repair that did not end; the original it kept is '%2'.")
        .arg(path, mark.kept);
}

void finishInterruptedRepair(const QString &path, const Presence &sole)
{
    const int fd = sole.descriptor();
    const std::optional<WriteMark> mark = writeMarkIn(fd);
    if (!mark)
        return;
    // The kept original lies beside the file, under one of the names
    // keepCopyFor gives.
    const QString base = QFileInfo(path).fileName() + QStringLiteral(".damaged");
    bool named = mark->kept.startsWith(base);
    for (const QChar c : QStringView(mark->kept).mid(base.size()))
        named = named && c.isDigit();
    const QString kept = QFileInfo(path).absoluteDir().filePath(mark->kept);
    const QFileInfo keptFile(kept);
    if (!named || !keptFile.isFile() || keptFile.size() != mark->keptSize)
        throw EngineError(EngineError::Damaged,
                          halfWrittenMessage(path, *mark)
                              + QStringLiteral(" It is not there whole, so the card file is not opened: put '%1' back beside it, then open "
                                               "the card file again.")
                                    .arg(mark->kept));
    if (!sole.writable() || !putBack(kept, fd))
        throw EngineError(EngineError::Io, halfWrittenMessage(path, *mark) + QStringLiteral(" It could not be put back."));
}

void removeRepairLeftovers(const QString &path)
{
    QFile::remove(path + QStringLiteral(".repair~"));
    QFile::remove(keepingName(path));
}

}  // namespace maintenance
}  // namespace dao
