#include "platform/engine/Presence.h"

#include "platform/engine/Dao.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace dao {

namespace {

// SQLite locks the bytes from 1 GiB on (512 of them); the page that holds
// them is never written. The presence byte lies in that page, past them.
constexpr off_t kSqliteLocks = 0x40000000;
constexpr off_t kSqliteLockBytes = 512;
constexpr off_t kPresenceByte = kSqliteLocks + 0x400;
// Held for reading by a copy while it holds the file's write lock for long.
constexpr off_t kWorkByte = kPresenceByte + 1;

struct Entry
{
    unsigned long long dev = 0, ino = 0;
    int fd = -1;
    bool writable = false;
    int shared = 0;        // Presence objects of kind Shared
    bool sole = false;
    int connections = 0;   // SQLite connections of the engine on the file
};

// Both live as long as the process: a card file held by a global object is
// closed after the statics of this file would have been destroyed.
std::mutex &registryMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::vector<Entry> &registry()
{
    static auto *entries = new std::vector<Entry>;
    return *entries;
}

Entry *find(unsigned long long dev, unsigned long long ino)
{
    for (Entry &e : registry())
        if (e.dev == dev && e.ino == ino)
            return &e;
    return nullptr;
}

#ifdef F_OFD_SETLK
// 0, or the error number: EAGAIN when another holder is in the way.
int setLock(int fd, short type, off_t byte = kPresenceByte)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Whether another open file description (another copy) holds byte.
bool heldElsewhere(int fd, off_t byte)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Whether this process may hold one of SQLite's locks on the file: closing
// a descriptor of it would then drop that lock.
bool processMayHoldSqliteLocks(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kSqliteLocks;
    fl.l_len = kSqliteLockBytes;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return true;
    return fl.l_type != F_UNLCK && fl.l_pid == ::getpid();
}
#else
int setLock(int, short, off_t = 0)
{
    return ENOSYS;
}
bool heldElsewhere(int, off_t)
{
    return false;
}
bool processMayHoldSqliteLocks(int)
{
    return true;
}
#endif

// Whether the file system keeps no presence locks: nothing can be known.
bool unsupported(int err)
{
    return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EBADF;
}

// Closes the descriptors nobody needs, where no lock of the process can be
// lost by it.
void sweep()
{
    auto &entries = registry();
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->shared == 0 && !it->sole && it->connections == 0 && (it->fd < 0 || !processMayHoldSqliteLocks(it->fd))) {
            if (it->fd >= 0)
                ::close(it->fd);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

QString busyMessage(const QString &path)
{
    return QStringLiteral("The card file '%1' is being repaired by another copy of the program; try again when the repair has ended.")
        .arg(path);
}

}  // namespace

QString Presence::openElsewhereMessage()
{
    return QStringLiteral("The card file is open in another copy of the program; close it there first.");
}

std::shared_ptr<Presence> Presence::take(const QString &path, Kind kind)
{
    const QByteArray native = QFile::encodeName(path);
    std::unique_lock lock(registryMutex());
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(path));
    Entry *e = find(st.st_dev, st.st_ino);
    if (!e) {
        Entry fresh;
        fresh.dev = st.st_dev;
        fresh.ino = st.st_ino;
        registry().push_back(fresh);
        e = &registry().back();
    }
    if (e->fd < 0) {
        e->fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        e->writable = e->fd >= 0;
        if (e->fd < 0)
            e->fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        struct stat opened {};
        if (e->fd >= 0 && (::fstat(e->fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
            // Another file took the name meanwhile: this one is not it.
            ::close(e->fd);
            e->fd = -1;
        }
    }
    const unsigned long long dev = e->dev, ino = e->ino;
    if (kind == Sole) {
        if (e->fd >= 0 && !e->writable) {
            sweep();
            throw EngineError(EngineError::ReadOnly, QStringLiteral("The card file '%1' is read-only; changes cannot be saved.").arg(path));
        }
        if (e->shared > 0 || e->sole) {
            sweep();
            throw EngineError(EngineError::Locked, openElsewhereMessage());
        }
        const int err = e->fd >= 0 ? setLock(e->fd, F_WRLCK) : ENOSYS;
        if (err != 0 && !unsupported(err)) {
            sweep();
            throw EngineError(EngineError::Locked, openElsewhereMessage());
        }
        e->sole = true;
        return std::shared_ptr<Presence>(new Presence(dev, ino, kind));
    }
    if (e->sole) {
        sweep();
        throw EngineError(EngineError::Locked, busyMessage(path));
    }
    if (e->shared == 0 && e->fd >= 0) {
        // A repair by another copy holds the file for a while; the file is
        // waited for as SQLite waits for a lock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int err;
        while ((err = setLock(e->fd, F_RDLCK)) == EAGAIN && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lock.lock();
            e = find(dev, ino);
            if (!e)
                throw EngineError(EngineError::Locked, busyMessage(path));
            if (e->shared > 0)
                break;
        }
        if (err == EAGAIN && e->shared == 0) {
            sweep();
            throw EngineError(EngineError::Locked, busyMessage(path));
        }
    }
    ++e->shared;
    return std::shared_ptr<Presence>(new Presence(dev, ino, kind));
}

int Presence::descriptor() const
{
    std::lock_guard lock(registryMutex());
    const Entry *e = find(m_dev, m_ino);
    return e ? e->fd : -1;
}

bool Presence::writable() const
{
    std::lock_guard lock(registryMutex());
    const Entry *e = find(m_dev, m_ino);
    return e && e->fd >= 0 && e->writable;
}

void Presence::workingOnTheFile(bool on)
{
    std::lock_guard lock(registryMutex());
    if (const Entry *e = find(m_dev, m_ino); e && e->fd >= 0)
        setLock(e->fd, on ? F_RDLCK : F_UNLCK, kWorkByte);
}

bool Presence::anotherCopyIsWorking(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    std::lock_guard lock(registryMutex());
    const Entry *e = find(st.st_dev, st.st_ino);
    return e && e->fd >= 0 && heldElsewhere(e->fd, kWorkByte);
}

Presence::~Presence()
{
    std::lock_guard lock(registryMutex());
    if (Entry *e = find(m_dev, m_ino)) {
        if (m_kind == Sole)
            e->sole = false;
        else if (e->shared > 0)
            --e->shared;
        if (e->shared == 0 && !e->sole && e->fd >= 0) {
            setLock(e->fd, F_UNLCK);
            setLock(e->fd, F_UNLCK, kWorkByte);
        }
    }
    sweep();
}

void noteConnectionOpened(const QString &path, unsigned long long &dev, unsigned long long &ino)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        dev = ino = 0;
        return;
    }
    dev = st.st_dev;
    ino = st.st_ino;
    std::lock_guard lock(registryMutex());
    Entry *e = find(dev, ino);
    if (!e) {
        Entry fresh;
        fresh.dev = dev;
        fresh.ino = ino;
        registry().push_back(fresh);
        e = &registry().back();
    }
    ++e->connections;
}

void noteConnectionClosed(unsigned long long dev, unsigned long long ino)
{
    if (!dev && !ino)
        return;
    std::lock_guard lock(registryMutex());
    if (Entry *e = find(dev, ino))
        if (e->connections > 0)
            --e->connections;
    sweep();
}

}  // namespace dao
