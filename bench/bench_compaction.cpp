// The end sequence's compaction of a card file of 20 fields, and Repair File
// of the same file with a damaged card-number index, beside work done
// directly through SQLite:
//   BM_Compact_Engine   the end sequence's compaction: VACUUM INTO
//                       "temp~.ddb", checked, written back into the card
//                       file with the backup API
//   BM_Compact_Direct   the same: VACUUM INTO, backup into the file
//   BM_VacuumInto_Direct VACUUM INTO a copy and flush it (and its folder)
//   BM_Vacuum_Direct    SQLite's own VACUUM of the file in place
//   BM_Repair_Engine    Repair File of the file whose card-number index
//                       lost its root page (which REINDEX cannot clear, so
//                       the file is rebuilt from its rows): the original
//                       kept beside it, the rebuilt file written back into
//                       the card file; set beside BM_VacuumInto_Direct
// One card in ten is deleted from the file first, so that compaction has
// work to do. Runs at 100,000 cards; "--cards=N" (for example
// --cards=1000000) runs at another size. The wall-time column is the one
// that counts: most of the work is the disk's.
#include "platform/engine/Dao.h"
#include "shell/EndSequence.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

int cardCount = 100000;

// The card file, its cards written straight through SQLite (the set-up is
// not what is measured).
const QString &masterFile()
{
    static const QString path = [] {
        const QString p = bench::pathIn(QStringLiteral("master.ddb"));
        const tv::CardFileDesign d = bench::twentyFields();
        tv::WriteCardFile(p, d);
        sqlite3 *db = bench::openDirect(p, SQLITE_OPEN_READWRITE);
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        bench::insertCardsDirect(db, d, cardCount);
        sqlite3_exec(db, "DELETE FROM MainData WHERE rowid % 10 = 0", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void flush(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool vacuumInto(sqlite3 *db, const QString &copy)
{
    char *sql = sqlite3_mprintf("VACUUM INTO %Q", QFile::encodeName(copy).constData());
    const bool ok = run(db, sql);
    sqlite3_free(sql);
    return ok;
}

// Writes the file at from into the open database to, as the engine does.
bool backupInto(sqlite3 *to, const QString &from)
{
    sqlite3 *src = bench::openDirect(from);
    sqlite3_backup *b = sqlite3_backup_init(to, "main", src, "main");
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b)
        sqlite3_backup_finish(b);
    sqlite3_close(src);
    return rc == SQLITE_DONE;
}

// A fresh copy of the master file with its card-number index damaged.
QString damagedCopy(const QString &name)
{
    const QString p = bench::freshCopy(masterFile(), name);
    sqlite3 *db = bench::openDirect(p);
    sqlite3_stmt *st = nullptr;
    qint64 root = 0;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData.Index'", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(p);
    if (root > 1 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * 4096))
        f.write(QByteArray(4096, '\0'));
    return p;
}

void removeKeptCopies()
{
    const QDir dir(bench::folder().path());
    for (const QString &name : dir.entryList({QStringLiteral("*.damaged*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

void BM_Compact_Engine(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("engine.ddb"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!tv::CompactCardFileInPlace(p)) {
            state.SkipWithError("compaction failed");
            break;
        }
        state.SetIterationTime(since(t0));
    }
    state.counters["cards"] = cardCount;
}

// The same work through the SQLite C API: VACUUM INTO a copy, the copy
// written back into the file with the backup API, the copy removed.
void BM_Compact_Direct(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("direct.ddb"));
        const QString copy = bench::pathIn(QStringLiteral("temp~.ddb"));
        QFile::remove(copy);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3 *db = bench::openDirect(p, SQLITE_OPEN_READWRITE);
        const bool ok = vacuumInto(db, copy) && backupInto(db, copy);
        sqlite3_close(db);
        QFile::remove(copy);
        if (!ok) {
            state.SkipWithError("compaction failed");
            break;
        }
        state.SetIterationTime(since(t0));
    }
    state.counters["cards"] = cardCount;
}

// A compacted copy alone: VACUUM INTO, flush the copy and its folder.
void BM_VacuumInto_Direct(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("direct.ddb"));
        const QString copy = bench::pathIn(QStringLiteral("temp~.ddb"));
        QFile::remove(copy);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3 *db = bench::openDirect(p);
        const bool ok = vacuumInto(db, copy);
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("VACUUM INTO failed");
            break;
        }
        flush(copy);
        flush(bench::folder().path());
        state.SetIterationTime(since(t0));
        QFile::remove(copy);
    }
    state.counters["cards"] = cardCount;
}

// SQLite's own compaction of the file in place.
void BM_Vacuum_Direct(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("direct.ddb"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3 *db = bench::openDirect(p, SQLITE_OPEN_READWRITE);
        const bool ok = run(db, "VACUUM");
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("VACUUM failed");
            break;
        }
        state.SetIterationTime(since(t0));
    }
    state.counters["cards"] = cardCount;
}

void BM_Repair_Engine(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeKeptCopies();
        const QString p = damagedCopy(QStringLiteral("engine.ddb"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        try {
            if (dao::DBEngine::RepairDatabase(p, tv::CardFileTables).wasSound) {
                state.SkipWithError("the file was not damaged");
                break;
            }
        } catch (const dao::EngineError &) {
            state.SkipWithError("repair failed");
            break;
        }
        state.SetIterationTime(since(t0));
    }
    removeKeptCopies();
    state.counters["cards"] = cardCount;
}

BENCHMARK(BM_Compact_Engine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Compact_Direct)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_VacuumInto_Direct)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Vacuum_Direct)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Repair_Engine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    cardCount = bench::takeCards(argc, argv, cardCount);
    QCoreApplication app(argc, argv);
    masterFile();
    return bench::run(argc, argv);
}
