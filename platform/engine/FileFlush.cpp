// Flushing a file, or the entries of its folder, to the disk.
#include "platform/engine/EngineInternal.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <functional>

namespace dao {

namespace {

std::function<int(const QString &)> &flushFault()
{
    static std::function<int(const QString &)> fault;
    return fault;
}

// Flushes path; returns 0 or the error number.
int flushPath(const QString &path, int flags)
{
    if (flushFault())
        if (const int err = flushFault()(path))
            return err;
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int rc;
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

void syncFile(const QString &path)
{
    // A file that did not reach the disk must not take another's place.
    if (const int err = flushPath(path, O_RDONLY))
        throw EngineError(EngineError::Io,
                          QStringLiteral("The file '%1' could not be written to the disk: %2.").arg(path, errorText(err)));
}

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

}  // namespace dao
