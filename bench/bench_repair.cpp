// Repair File on a card file of 20 fields with one card page zeroed, beside
// VACUUM INTO of the same file before the damage, done directly through
// SQLite. Each figure is taken in a process of its own: the time of the
// work, its peak memory (VmHWM) and the cards kept. Runs at 100,000 cards;
// "--cards=N" (for example --cards=1000000) runs at another size.
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>

namespace {

int cardCount = 100000;
constexpr int kPage = 4096;

// The sound card file, its cards written straight through SQLite (the
// set-up is not what is measured).
QString soundFile()
{
    return bench::sharedCardFile([] {
        const QString p = bench::pathIn(QStringLiteral("sound.ddb"));
        const tv::CardFileDesign d = bench::twentyFields();
        tv::WriteCardFile(p, d);
        sqlite3 *db = bench::openDirect(p, SQLITE_OPEN_READWRITE);
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        bench::insertCardsDirect(db, d, cardCount);
        sqlite3_close(db);
        return p;
    });
}

// A copy of the sound file with one leaf page of the cards, halfway along
// the table, zeroed.
QString damagedFile()
{
    const QString p = soundFile() + QStringLiteral(".one-bad-page");
    if (QFile::exists(p))
        return p;
    QFile::copy(soundFile(), p);
    sqlite3 *db = bench::openDirect(p);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'MainData' AND pagetype = 'leaf' ORDER BY path", -1, &st, nullptr);
    std::vector<int> leaves;
    while (sqlite3_step(st) == SQLITE_ROW)
        leaves.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(p);
    if (!leaves.empty() && f.open(QIODevice::ReadWrite) && f.seek(qint64(leaves[leaves.size() / 2] - 1) * kPage))
        f.write(QByteArray(kPage, '\0'));
    return p;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int cardsIn(const QString &path)
{
    sqlite3 *db = bench::openDirect(path);
    sqlite3_stmt *st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM MainData", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

bench::Figures repairOneBadPage()
{
    const QString p = bench::freshCopy(damagedFile(), QStringLiteral("repair.ddb"));
    QFile::remove(p + QStringLiteral(".damaged"));
    const auto t0 = std::chrono::steady_clock::now();
    try {
        dao::DBEngine::RepairDatabase(p, tv::CardFileTables);
    } catch (const dao::EngineError &) {
        return {};
    }
    const double seconds = since(t0);
    return {{"seconds", seconds}, {"VmHWM KiB", double(bench::statusKb("VmHWM:"))}, {"cards kept", double(cardsIn(p))}};
}

bench::Figures vacuumSound()
{
    const QString p = bench::freshCopy(soundFile(), QStringLiteral("vacuum.ddb"));
    const QString copy = bench::pathIn(QStringLiteral("vacuum-copy.ddb"));
    QFile::remove(copy);
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3 *db = bench::openDirect(p);
    char *sql = sqlite3_mprintf("VACUUM INTO %Q", QFile::encodeName(copy).constData());
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        return {};
    const double seconds = since(t0);
    return {{"seconds", seconds}, {"VmHWM KiB", double(bench::statusKb("VmHWM:"))}, {"cards kept", double(cardsIn(copy))}};
}

const bool registered = [] {
    bench::measurements()["repair_one_bad_page"] = repairOneBadPage;
    bench::measurements()["vacuum_into_sound"] = vacuumSound;
    return true;
}();

void BM_Repair(benchmark::State &state, const char *measurement)
{
    damagedFile();
    bench::countersApart(state, measurement, {"--cards=" + std::to_string(cardCount)});
    state.counters["cards"] = cardCount;
}
BENCHMARK_CAPTURE(BM_Repair, engine_one_bad_page, "repair_one_bad_page")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Repair, sqlite_vacuum_into_sound, "vacuum_into_sound")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    cardCount = bench::takeCards(argc, argv, cardCount);
    QCoreApplication app(argc, argv);
    if (const int rc = bench::runApart(argc, argv); rc >= 0)
        return rc;
    soundFile();
    return bench::run(argc, argv);
}
