/*
 * Wraps SQLite's default file layer so the main database file is read in aligned 128 KiB blocks,
 * and later reads inside the held block are answered from memory. readAheadFiles registers the
 * layer once, not as the default, and returns its name for connections to open with. layerOpen
 * opens each file through the layer below and keeps it in File::real. Every method passes on to
 * that file; writes, truncations, locks, unlocks and shared-memory calls first drop the held
 * block, so bytes read before a possible change are not served after it.
 */
#include "platform/engine/ReadAhead.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dao {

namespace {

constexpr int kBlock = 128 * 1024;

sqlite3_vfs *below = nullptr;   // the default file layer
sqlite3_vfs layer;

// base must stay the first member: SQLite hands the layer a sqlite3_file pointer into a buffer of
// szOsFile = sizeof(File) bytes, and self casts it back.
struct File
{
    sqlite3_file base;
    sqlite3_file *real;        // the file as the layer below opened it
    unsigned char *block;      // null for files that are not read ahead
    sqlite3_int64 blockAt;
    int blockLen;              // 0 when nothing is held
};

File *self(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
sqlite3_file *real(sqlite3_file *f) { return self(f)->real; }

int fileClose(sqlite3_file *f)
{
    File *p = self(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    std::free(p->block);
    sqlite3_free(p->real);
    return rc;
}

int fileRead(sqlite3_file *f, void *out, int n, sqlite3_int64 at)
{
    File *p = self(f);
    if (p->block) {
        // This is a hit only when the whole range lies inside the held bytes; a read that reaches
        // past blockLen goes on to refill.
        if (p->blockLen > 0 && at >= p->blockAt && at + n <= p->blockAt + p->blockLen) {
            std::memcpy(out, p->block + (at - p->blockAt), size_t(n));
            return SQLITE_OK;
        }
        // Example: a 300000-byte file and a read of 4096 at 200000 give start 131072; 204096 is
        // within the block and the file, so len is 131072 and the copy begins 68928 bytes into the
        // block.
        const sqlite3_int64 start = at / kBlock * kBlock;
        sqlite3_int64 size = 0;
        if (at + n <= start + kBlock && p->real->pMethods->xFileSize(p->real, &size) == SQLITE_OK && at + n <= size) {
            const int len = int(size - start < kBlock ? size - start : kBlock);
            // Zeroed before the read so a failed or partial read never leaves a block counted as
            // held.
            p->blockLen = 0;
            if (p->real->pMethods->xRead(p->real, p->block, len, start) == SQLITE_OK) {
                p->blockAt = start;
                p->blockLen = len;
                std::memcpy(out, p->block + (at - start), size_t(n));
                return SQLITE_OK;
            }
        }
        // Past the end, across two blocks, or a read that failed: the file
        // answers for itself, with its own errors and short reads.
    }
    return p->real->pMethods->xRead(p->real, out, n, at);
}

void forget(sqlite3_file *f) { self(f)->blockLen = 0; }

int fileWrite(sqlite3_file *f, const void *data, int n, sqlite3_int64 at)
{
    forget(f);
    return real(f)->pMethods->xWrite(real(f), data, n, at);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    forget(f);
    return real(f)->pMethods->xTruncate(real(f), size);
}
// Syncing and size queries change no content, so the held block stays valid.
int fileSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file *f, int level)
{
    // Taking a lock begins a read of what may have changed since.
    forget(f);
    return real(f)->pMethods->xLock(real(f), level);
}
int fileUnlock(sqlite3_file *f, int level)
{
    forget(f);
    return real(f)->pMethods->xUnlock(real(f), level);
}
int fileReservedLock(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fileSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **pp)
{
    forget(f);
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, pp);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    forget(f);
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }

// Version 2: shared memory is passed on, memory-mapped reads are not offered.
const sqlite3_io_methods methods = {
    2, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
    fileReservedLock, fileControl, fileSectorSize, fileCharacteristics,
    fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap, nullptr, nullptr};
// Version 1 leaves every shared-memory entry null, for files whose layer below does not offer
// them.
const sqlite3_io_methods methodsNoShm = {
    1, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
    fileReservedLock, fileControl, fileSectorSize, fileCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int layerOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *p = self(f);
    // Zeroing leaves block null and blockLen 0 for files that are not read ahead, and
    // base.pMethods null until the open succeeds.
    std::memset(p, 0, sizeof *p);
    p->real = static_cast<sqlite3_file *>(sqlite3_malloc(below->szOsFile));
    if (!p->real)
        return SQLITE_NOMEM;
    std::memset(p->real, 0, size_t(below->szOsFile));
    const int rc = below->xOpen(below, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The layer below may leave methods set on failure; SQLite then
        // calls xClose on this file, which passes it on.
        if (!p->real->pMethods) {
            sqlite3_free(p->real);
            p->real = nullptr;
            return rc;
        }
        p->base.pMethods = &methodsNoShm;
        return rc;
    }
    // Only the main database gets a buffer; journals and other files are read straight through.
    if (flags & SQLITE_OPEN_MAIN_DB) {
        p->block = static_cast<unsigned char *>(std::malloc(kBlock));
        if (!p->block) {
            p->real->pMethods->xClose(p->real);
            sqlite3_free(p->real);
            p->real = nullptr;
            return SQLITE_NOMEM;
        }
    }
    // The version follows the file below, so shared-memory calls are offered only where that file
    // supports them.
    p->base.pMethods = p->real->pMethods->iVersion >= 2 ? &methods : &methodsNoShm;
    return SQLITE_OK;
}

}  // namespace

const char *readAheadFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        below = sqlite3_vfs_find(nullptr);
        // The layer copies every field of the default layer and then replaces only the size, name,
        // list link and open; registering it with 0 keeps the default layer as it was.
        layer = *below;
        layer.szOsFile = int(sizeof(File));
        layer.zName = "telvora-read-ahead";
        layer.pNext = nullptr;
        layer.xOpen = layerOpen;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

}  // namespace dao
