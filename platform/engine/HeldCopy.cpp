// A working file beside a card file, under a name no running copy of the
// program is writing.
#include "platform/engine/HeldCopy.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileCopies.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dao::maintenance {

namespace {

// SQLite locks the 512 bytes from 1 GiB on; the held byte lies past them,
// where the card file's presence lock lies in a card file.
constexpr off_t kHeldByte = 0x40000000 + 0x400;

// 0, or the error number of a lock refused (EAGAIN or EACCES: another
// holder is in the way).
int lockHeldByte(int fd, short type)
{
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHeldByte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
#else
    Q_UNUSED(fd);
    Q_UNUSED(type);
    return ENOSYS;
#endif
}

bool heldElsewhere(int err)
{
    return err == EAGAIN || err == EACCES;
}

// Whether name still names the file open as fd.
bool stillNamed(int fd, const QByteArray &name)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

QString numbered(const QString &wanted, int n)
{
    if (n == 1)
        return wanted;
    const QFileInfo fi(wanted);
    const QString suffix = fi.suffix();
    const QString stem = suffix.isEmpty() ? wanted : wanted.left(wanted.size() - suffix.size() - 1);
    return stem + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

}  // namespace

HeldCopy::HeldCopy(const QString &wanted, const QString &model)
{
    constexpr int kNames = 100, kTries = 8;
    for (int n = 1; n <= kNames; ++n) {
        const QString name = numbered(wanted, n);
        const QByteArray native = QFile::encodeName(name);
        for (int attempt = 0; attempt < kTries; ++attempt) {
            int fd = -1;
            try {
                fd = createEmptyLikeOpen(name, model);
            } catch (const EngineError &e) {
                if (e.code() != EngineError::AlreadyExists)
                    throw;
            }
            if (fd >= 0) {
                // Ours once it is held under its name: a copy that found
                // it before it was held took it for a dead copy's and
                // removed it.
                const int err = lockHeldByte(fd, F_WRLCK);
                if (err == 0 && !stillNamed(fd, native)) {
                    ::close(fd);
                    continue;
                }
                if (err != 0 && heldElsewhere(err)) {
                    ::close(fd);   // being removed by a copy that took it for a dead one's
                    continue;
                }
                // Held, or where nothing can be held, made by this copy.
                m_path = name;
                m_fd = fd;
                return;
            }
            // Someone's file: a running copy's while it is held.
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;   // gone meanwhile: the name is free again
                break;          // cannot be read, so cannot be known: the next name
            }
            const int err = lockHeldByte(fd, F_RDLCK);
            if (err != 0 || !stillNamed(fd, native)) {
                ::close(fd);
                if (err == 0)
                    continue;
                break;   // held by a running copy, or nothing can be known
            }
            // Nobody holds it: a copy that died left it. It is removed
            // while this copy holds it, so that no running copy's file is.
            const bool removed = ::unlink(native.constData()) == 0 || errno == ENOENT;
            ::close(fd);
            if (!removed)
                break;
        }
    }
    throw EngineError(EngineError::Locked,
                      QStringLiteral("No name for the working copy '%1' is free: other copies of the program are writing them, "
                                     "or files left there cannot be removed.")
                          .arg(wanted));
}

HeldCopy::~HeldCopy()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace dao::maintenance
