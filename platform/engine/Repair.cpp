// Repair of a closed card file: the checks that tell what is damaged, the
// rebuild, the original kept, and the new content put in its place.
#include "platform/engine/DamageChecks.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileCopies.h"
#include "platform/engine/FileFlush.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/RepairInPlace.h"
#include "platform/engine/Salvage.h"
#include "platform/engine/ReadAhead.h"
#include "platform/engine/WalFile.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <thread>

namespace dao {

using namespace maintenance;

namespace {

// What the checks before a repair found.
struct Damage
{
    bool design = false;   // the design holds text no card file holds
    bool table = false;    // a table's b-tree is damaged
    bool any = false;      // anything at all: the file needs a repair
    bool header = false;   // a field of its header that tells how to read its pages was damaged
    bool mark = false;     // the header's mark of the format is damaged, the pages show the format
    bool indexes = false;  // the checks found an index damaged
    bool pageTwice = false;   // an overflow page is reached twice: SQLite would read it for each way to it
};

// Checks the file at path through SQLite; throws for a file Repair cannot
// mend (no database, or a sound one that is no card file).
Damage checkBeforeRepair(const QString &path)
{
    Damage damage;
    // Header fields that SQLite's recovery does without (the format
    // numbers, the page size, the reserved space, page 1 itself) never
    // stop a repair: where the pages of a card file show them damaged,
    // the file is rebuilt from a copy whose header they mend, before any
    // check that would refuse the file or misread its pages.
    const HeaderMend mend = mendHeader(path);
    if (mend.mended && showsTheFormat(path)) {
        damage.header = damage.table = damage.any = true;
        return damage;
    }
    // Read ahead: each statement reads the file as it is while it runs (the
    // block read ahead is forgotten with the lock).
    auto impl = openConnection(path, SQLITE_OPEN_READONLY, readAheadFiles());
    // A file that is no SQLite database at all cannot be rebuilt, but
    // one whose pages show a card file's tables can.
    try {
        checkCardFile(*impl);
    } catch (const EngineError &e) {
        if (e.code() != EngineError::Damaged && (e.code() != EngineError::NotACardFile || !showsTheFormat(path)))
            throw;
        damage.mark = e.code() == EngineError::NotACardFile && markDamaged(*impl);
    }
    try {
        settleTextOrder(*impl, false);
    } catch (const EngineError &) {
    }
    // A design that holds text no card file holds is damaged, even in
    // a file whose pages are sound.
    try {
        damage.design = designTextDamaged(*impl);
    } catch (const EngineError &) {
    }
    // The cheaper check finds damage to the pages of any b-tree, and
    // what it finds the full one finds first too; only a file whose
    // pages are sound has its indexes checked against their tables.
    readsOnceThrough(*impl);
    QStringList problems = checkProblems(*impl, "PRAGMA quick_check(20)");
    if (problems.isEmpty()) {
        // The full check looks up the rows of each index in their table.
        sqlite3_exec(impl->db, ("PRAGMA cache_size=-" + std::to_string(PageCacheKiB)).c_str(), nullptr, nullptr, nullptr);
        problems = integrityProblems(*impl);
    }
    damage.table = namesDamagedTable(*impl, problems);
    damage.indexes = !problems.isEmpty();
    damage.pageTwice = overflowPageTwice(*impl, path, problems);
    damage.table = damage.table || damage.pageTwice;
    damage.any = !problems.isEmpty() || damage.design || damage.mark;
    if (problems.isEmpty()) {
        // A sound file that is no card file is not one Repair can mend.
        try {
            impl->checkSchema();
        } catch (const EngineError &e) {
            if (e.code() != EngineError::NotACardFile || !(damage.design || damage.mark))
                throw;
        }
    }
    return damage;
}

// Rebuilds the indexes alone, in a copy of the file at path (read through
// fd, its presence's descriptor) written to rebuilt, with the format's mark
// written again where mark says it was damaged; whether that mended the file.
bool indexesRebuilt(const QString &path, int fd, const QString &rebuilt, bool mark)
{
    copyFileLike(fd, path, rebuilt);
    auto copy = openConnection(rebuilt, SQLITE_OPEN_READWRITE);
    // Indexes are rebuilt in the text order the file records.
    try {
        settleTextOrder(*copy, false);
    } catch (const EngineError &) {
    }
    // A damaged mark of the format is written again as a new file gets it.
    const std::string marks = "PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(kFormatVersion) + ";";
    const bool mended = (!mark || sqlite3_exec(copy->db, marks.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
                        && sqlite3_exec(copy->db, "REINDEX", nullptr, nullptr, nullptr) == SQLITE_OK && integrityProblems(*copy).isEmpty();
    copy->closeAll();
    return mended;
}

// Makes the connection of a rebuilt file a Database for a format guide.
using Wrap = std::function<Database(std::shared_ptr<DatabaseImpl>)>;

// Writes the new content of the file at path into rebuilt: its indexes
// rebuilt where they alone are damaged, else every row that can be read.
void rebuild(const QString &path, int fd, const QString &rebuilt, const Damage &damage, const FormatGuide &guide, const Wrap &wrap,
             RepairReport &report)
{
    // Rebuilding the indexes mends no table, and a file whose design
    // holds damaged text needs more.
    if (!damage.design && !damage.table && indexesRebuilt(path, fd, rebuilt, damage.mark)) {
        if (damage.indexes)
            report.done << QStringLiteral("The indexes were rebuilt.");
    } else {
        QFile::remove(rebuilt);
        salvage(path, rebuilt, guide, wrap, report, damage.pageTwice);
        report.done << QStringLiteral("The card file was rebuilt from the rows that could be read.");
    }
    // The rebuilt file carries the format's mark as a new one does.
    if (damage.mark) {
        report.madeAgain = true;
        report.done << QStringLiteral("The mark in the file's header that tells it is a card file was damaged; it was made again.");
    }
}

// Rebuilds the file at path, keeps its original beside it and puts the new
// content in its place. The file is read, kept and written through the
// descriptor of the repair's presence (besides SQLite's own), which stays
// open until the repair ends: closing a descriptor of the file would drop
// the locks SQLite holds on it meanwhile.
void rebuildInPlace(const QString &path, const Presence &presence, const Damage &damage, const FormatGuide &guide, const Wrap &wrap,
                    RepairReport &report)
{
    const int fd = presence.descriptor();
    const QString rebuilt = path + QStringLiteral(".repair~");
    QFile::remove(rebuilt);
    bool written = false;
    // The original is kept while its content is rebuilt: both only read
    // the file. Whatever way the repair goes on, the copy is waited for.
    QString keeping, keptAs;
    std::exception_ptr keepFailed;
    std::jthread keeper([&path, fd, &keeping, &keepFailed] {
        try {
            keeping = keepOriginal(path, fd);
        } catch (...) {
            keepFailed = std::current_exception();
        }
    });
    try {
        rebuild(path, fd, rebuilt, damage, guide, wrap, report);
        keeper.join();
        if (keepFailed)
            std::rethrow_exception(keepFailed);
        // Flushed and named only now, so that the flush holds up no write
        // of the rebuilt file.
        keptAs = keepCopyFor(path, keeping);
        keeping.clear();
        report.backupPath = keptAs;
        // The rebuilt content goes over the file without a journal, under a
        // mark in the file itself that names the kept original: whatever
        // name the file is opened by next, the original is put back if this
        // process dies before the file is whole.
        putInPlace(path, fd, rebuilt, report, written);
        QFile::remove(rebuilt);
    } catch (...) {
        if (keeper.joinable())
            keeper.join();
        QFile::remove(rebuilt);
        if (!keeping.isEmpty())
            QFile::remove(keeping);
        // A write that failed half way leaves the file as it was.
        if (written && putBack(keptAs, fd))
            written = false;
        if (!written && !keptAs.isEmpty()) {
            // The file is as it was: the copy kept of it goes. Once the
            // rebuilt content went into it, the copy is all that is left
            // of the original.
            QFile::remove(keptAs);
            report.backupPath.clear();
        }
        throw;
    }
}

// Keeps a copy of the "-wal" file of the card file at path beside it,
// under the first free name of "<file>-wal.damaged", "<file>-wal.damaged2",
// ..., flushed to the disk; returns its name.
QString keepDamagedWal(const QString &path)
{
    const QString wal = path + QStringLiteral("-wal");
    const QString base = wal + QStringLiteral(".damaged");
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
            if (!copyBytes(wal, name))
                throw EngineError(EngineError::Io, QStringLiteral("The WAL journal of '%1' could not be kept as '%2'.").arg(path, name));
            syncFile(name);
            syncFolderOf(name);
        } catch (...) {
            QFile::remove(name);
            throw;
        }
        return name;
    }
}

// A card file another SQLite tool left in WAL mode keeps committed changes
// in its "-wal" file that its own pages do not hold, and the repair reads
// and keeps the file's pages: the "-wal" is applied and the file switched
// back to its rollback journal first, as opening it does. A "-wal" that
// holds more than SQLite can apply is kept beside the file, as it was,
// before anything is applied. Nothing happens for a copy that may not
// write the file, or while another copy has it open: the checks read the
// "-wal" with the file, and a file that needs rebuilding is refused then.
// Returns the presence taken for the file, if any.
std::shared_ptr<Presence> applyWal(const QString &path, RepairReport &report)
{
    const WalContent wal = readWal(path + QStringLiteral("-wal"));
    if (!wal.exists)
        return nullptr;
    std::shared_ptr<Presence> presence;
    try {
        presence = Presence::take(path, Presence::Sole);
    } catch (const EngineError &e) {
        if (e.code() == EngineError::ReadOnly || e.code() == EngineError::Locked)
            return nullptr;
        throw;
    }
    // SQLite deletes the "-wal" of an empty file unread.
    if (wal.damaged || (wal.size > 0 && QFileInfo(path).size() == 0))
        report.lost << QStringLiteral("The file's WAL journal was damaged: what was stored after its damaged part could not be read. "
                                      "The journal was kept as %1.")
                           .arg(keepDamagedWal(path));
    const std::shared_ptr<DatabaseImpl> file = openConnection(path, SQLITE_OPEN_READWRITE);
    try {
        useRollbackJournal(*file);
    } catch (const EngineError &e) {
        // A file whose header SQLite cannot read keeps its "-wal", which
        // goes beside the kept original when the file is written.
        if (e.code() == EngineError::Locked)
            throw;
    }
    file->closeAll();
    return presence;
}

}  // namespace

RepairReport DBEngine::RepairDatabase(const QString &givenPath, const FormatGuide &guide)
{
    RepairReport report;
    if (!QFileInfo(givenPath).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(givenPath));
    // A file reached through a symbolic link is repaired where it lies.
    const QString canonical = QFileInfo(givenPath).canonicalFilePath();
    const QString path = canonical.isEmpty() ? givenPath : canonical;

    // What a repair that died while it wrote left is put back first, and
    // what it left beside the file goes. A copy that has the file open has
    // done both already.
    {
        std::shared_ptr<Presence> sole;
        try {
            sole = Presence::take(path, Presence::Sole);
        } catch (const EngineError &e) {
            // Open in another copy (which has put it back), or not this
            // copy's to write: the checks tell what the file is.
            if (e.code() != EngineError::Locked && e.code() != EngineError::ReadOnly)
                throw;
        }
        if (sole) {
            refuseOtherNames(path, *sole);
            finishInterruptedRepair(path, *sole);
            removeRepairLeftovers(path);
        }
    }
    // A WAL journal another tool left is applied first, as opening does.
    std::shared_ptr<Presence> presence = applyWal(path, report);
    const Damage damage = checkBeforeRepair(path);
    if (!damage.any) {
        // What a damaged WAL journal held past its damage is lost even when
        // the file is sound.
        report.wasSound = report.isSound = report.lost.isEmpty();
        return report;
    }
    // Only a copy that may write the file rebuilds it, and only while no
    // other copy of the program has it open: their changes would be lost,
    // or land in content that is about to be replaced.
    if (!presence)
        presence = Presence::take(path, Presence::Sole);
    // Looked at again under the presence the repair is made with.
    refuseOtherNames(path, *presence);
    finishInterruptedRepair(path, *presence);
    rebuildInPlace(path, *presence, damage, guide, [](std::shared_ptr<DatabaseImpl> d) { return Database(std::move(d)); }, report);
    // A table whose entry was damaged or made again lost rows only where
    // their count is not known (the rebuild says so when not every page of
    // the file could be read) or rows were counted lost.
    for (const RepairReport::TableRows &t : report.tables) {
        if (t.lost || t.tailLost || t.tableLost || t.lostUnknown)
            report.rowsLost = true;
        if (t.idsSetAgain || t.remade || t.entryDamaged)
            report.madeAgain = true;
    }
    report.isSound = !report.rowsLost && !report.uniqueIndexLost && report.lost.isEmpty() && !report.madeAgain;
    return report;
}

}  // namespace dao
