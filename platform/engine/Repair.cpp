// Repair of a closed card file: the checks that tell what is damaged, the
// rebuild, the original kept, and the new content put in its place.
#include "platform/engine/DamageChecks.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileCopies.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/RepairInPlace.h"
#include "platform/engine/Salvage.h"
#include "platform/engine/ReadAhead.h"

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

// Rebuilds the indexes alone, in a copy of the file at path written to
// rebuilt; whether that mended the file.
bool indexesRebuilt(const QString &path, const QString &rebuilt, bool mark)
{
    copyFileLike(path, rebuilt);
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
void rebuild(const QString &path, const QString &rebuilt, const Damage &damage, const FormatGuide &guide, const Wrap &wrap, RepairReport &report)
{
    // Rebuilding the indexes mends no table, and a file whose design
    // holds damaged text needs more.
    if (!damage.design && !damage.table && indexesRebuilt(path, rebuilt, damage.mark)) {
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
// content in its place.
void rebuildInPlace(const QString &path, const Damage &damage, const FormatGuide &guide, const Wrap &wrap, RepairReport &report)
{
    const QString rebuilt = path + QStringLiteral(".repair~");
    QFile::remove(rebuilt);
    bool written = false, marked = false;
    // The original is kept while its content is rebuilt: both only read
    // the file. Whatever way the repair goes on, the copy is waited for.
    QString keptAs;
    std::exception_ptr keepFailed;
    std::jthread keeper([&path, &keptAs, &keepFailed] {
        try {
            keptAs = keepOriginal(path);
        } catch (...) {
            keepFailed = std::current_exception();
        }
    });
    try {
        rebuild(path, rebuilt, damage, guide, wrap, report);
        keeper.join();
        if (keepFailed)
            std::rethrow_exception(keepFailed);
        // Flushed only now, so that the flush holds up no write of the
        // rebuilt file.
        flushKeptCopy(keptAs);
        report.backupPath = keptAs;
        // The rebuilt content goes over the file without a journal: a note
        // beside it tells the next open to put the kept original back if
        // this process dies before the file is whole.
        markWriteUnderway(path, keptAs);
        marked = true;
        putInPlace(path, rebuilt, report, written);
        clearWriteMark(path);
        QFile::remove(rebuilt);
    } catch (...) {
        if (keeper.joinable())
            keeper.join();
        QFile::remove(rebuilt);
        // A write that failed half way leaves the file as it was.
        if (written && putBack(keptAs, path))
            written = false;
        if (marked && !written)
            clearWriteMark(path);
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

}  // namespace

RepairReport DBEngine::RepairDatabase(const QString &givenPath, const FormatGuide &guide)
{
    RepairReport report;
    if (!QFileInfo(givenPath).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(givenPath));
    // A file reached through a symbolic link is repaired where it lies.
    const QFileInfo given(givenPath);
    const QString path = given.isSymLink() && !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath() : givenPath;

    // What a repair that died while it wrote left is put back first.
    maintenance::finishInterruptedRepair(path);
    const Damage damage = checkBeforeRepair(path);
    if (!damage.any) {
        report.wasSound = report.isSound = true;
        return report;
    }
    // Only a copy that may write the file rebuilds it, and only while no
    // other copy of the program has it open: their changes would be lost,
    // or land in content that is about to be replaced.
    const std::shared_ptr<Presence> presence = Presence::take(path, Presence::Sole);
    rebuildInPlace(path, damage, guide, [](std::shared_ptr<DatabaseImpl> d) { return Database(std::move(d)); }, report);
    for (const RepairReport::TableRows &t : report.tables) {
        if (t.lost || t.tailLost || t.tableLost || t.remade || t.entryDamaged || t.lostUnknown)
            report.rowsLost = true;
        if (t.idsSetAgain)
            report.madeAgain = true;
    }
    report.isSound = !report.rowsLost && !report.uniqueIndexLost && report.lost.isEmpty() && !report.madeAgain;
    return report;
}

}  // namespace dao
