// Descriptors of files that the engine reads beside SQLite, kept open.
#include "platform/engine/KeptDescriptors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dao::files {

namespace {

// The kept descriptors, by the file they lead to (device and inode), so
// that every name of one file shares one descriptor.
using FileKey = std::pair<dev_t, ino_t>;
std::mutex keptLock;
std::map<FileKey, int> &kept()
{
    static std::map<FileKey, int> descriptors;
    return descriptors;
}
// Descriptors opened when another one of the same file was kept meanwhile:
// closing them would drop the locks too, so they stay open as well.
std::vector<int> &spare()
{
    static std::vector<int> descriptors;
    return descriptors;
}

}  // namespace

int keptDescriptor(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0)
        return -1;
    const std::lock_guard<std::mutex> guard(keptLock);
    const auto found = kept().find({st.st_dev, st.st_ino});
    if (found != kept().end())
        return found->second;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Keyed by what was opened, should the name have moved meanwhile.
    struct stat opened{};
    if (::fstat(fd, &opened) != 0) {
        spare().push_back(fd);
        return -1;
    }
    const auto [it, added] = kept().emplace(FileKey{opened.st_dev, opened.st_ino}, fd);
    if (!added)
        spare().push_back(fd);
    return it->second;
}

void forget(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> guard(keptLock);
    const auto found = kept().find({st.st_dev, st.st_ino});
    if (found == kept().end())
        return;
    ::close(found->second);
    kept().erase(found);
}

QByteArray readAt(const QString &path, qint64 offset, qint64 size)
{
    const int fd = keptDescriptor(path);
    if (fd < 0 || size <= 0 || offset < 0)
        return {};
    QByteArray out(qsizetype(size), '\0');
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    out.truncate(qsizetype(got));
    return out;
}

qint64 sizeOf(const QString &path)
{
    const int fd = keptDescriptor(path);
    struct stat st{};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

}  // namespace dao::files
