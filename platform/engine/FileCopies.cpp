// New files made like the card file beside them, and copies of a file's bytes.
#include "platform/engine/FileCopies.h"

#include "platform/engine/EngineInternal.h"

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dao {

namespace {

std::function<int(testing::FileStep, const QString &)> &fileStepFault()
{
    static std::function<int(testing::FileStep, const QString &)> fault;
    return fault;
}

}  // namespace

namespace testing {
void setFileStepFault(std::function<int(FileStep step, const QString &path)> fault)
{
    fileStepFault() = std::move(fault);
}
}  // namespace testing

namespace maintenance {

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
    ::close(createEmptyLikeOpen(path, model));
}

int createEmptyLikeOpen(const QString &path, const QString &model)
{
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(model).constData(), &st) == 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    return fd;
}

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

bool copyBytes(int srcFd, const QString &dst)
{
    if (srcFd < 0)
        return false;
    QFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(srcFd, chunk.data(), size_t(chunk.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return false;
        at += n;
    }
    return out.flush();
}

void copyFileLike(int srcFd, const QString &src, const QString &dst)
{
    createEmptyLike(dst, src);
    if (!copyBytes(srcFd, dst)) {
        QFile::remove(dst);
        throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(src));
    }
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

}  // namespace maintenance
}  // namespace dao
