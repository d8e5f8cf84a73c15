// The end sequence's compaction of a card file of 20 fields beside the same
// work done directly: VACUUM INTO a copy, flush the copy, rename it over the
// file. Runs at 100,000 cards; "--cards=N" (for example --cards=1000000)
// runs at another size. Prints engine/direct ratios after the run (the
// wall-time column is the one that counts: most of the work is the disk's).
#include "platform/engine/Dao.h"
#include "shell/EndSequence.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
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

// The same work through the SQLite C API: VACUUM INTO, flush the copy and
// its folder, rename the copy over the file.
void BM_Compact_Direct(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("direct.ddb"));
        const QString copy = bench::pathIn(QStringLiteral("temp~.ddb"));
        QFile::remove(copy);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3 *db = bench::openDirect(p);
        char *sql = sqlite3_mprintf("VACUUM INTO %Q", QFile::encodeName(copy).constData());
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            state.SkipWithError("VACUUM INTO failed");
            break;
        }
        flush(copy);
        flush(bench::folder().path());
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(p).constData());
        flush(bench::folder().path());
        state.SetIterationTime(since(t0));
    }
    state.counters["cards"] = cardCount;
}

BENCHMARK(BM_Compact_Engine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Compact_Direct)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    cardCount = bench::takeCards(argc, argv, cardCount);
    QCoreApplication app(argc, argv);
    masterFile();
    return bench::run(argc, argv);
}
