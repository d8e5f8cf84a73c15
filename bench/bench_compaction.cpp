// The end sequence's compaction of a card file of 20 fields beside the same
// work done directly: VACUUM INTO a copy, flush the copy, rename it over the
// file. Runs at 100,000 cards; "--cards=N" (for example --cards=1000000)
// runs at another size. Prints engine/direct ratios after the run.
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "shell/EndSequence.h"
#include "store/CardFileBuilder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

int cardCount = 100000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString pathIn(const QString &name)
{
    return workDir().path() + u'/' + name;
}

tv::CardFileDesign design()
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    for (int i = 0; i < 20; ++i) {
        tv::DesignField f;
        f.page = 1 + i / 7;
        f.type = i < 8 ? tv::FieldText : i % 4 == 0 ? tv::FieldNumber : i % 4 == 1 ? tv::FieldYesNo : i % 4 == 2 ? tv::FieldDate : tv::FieldText;
        f.name = QStringLiteral("Field %1").arg(i + 1);
        d.fields << f;
    }
    return d;
}

// The card file, its cards written straight through SQLite (the set-up is
// not what is measured).
const QString &masterFile()
{
    static const QString path = [] {
        const QString p = pathIn(QStringLiteral("master.ddb"));
        const tv::CardFileDesign d = design();
        tv::WriteCardFile(p, d);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
        std::string sql = "INSERT INTO MainData VALUES (?";
        for (int i = 0; i < d.fields.size() + 2; ++i)
            sql += ",?";
        sql += ")";
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        for (int n = 1; n <= cardCount; ++n) {
            sqlite3_bind_int(st, 1, n);
            const QByteArray name = QStringLiteral("Company %1").arg(n, 7, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            for (int i = 0; i < d.fields.size(); ++i) {
                const int pos = 3 + i;
                switch (d.fields[i].type) {
                case tv::FieldText: {
                    const QByteArray v = QStringLiteral("Value %1-%2").arg(n).arg(i).toUtf8();
                    sqlite3_bind_text(st, pos, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                    break;
                }
                case tv::FieldNumber: sqlite3_bind_double(st, pos, double(n * 3 + i)); break;
                case tv::FieldYesNo: sqlite3_bind_int(st, pos, (n + i) % 2); break;
                default: sqlite3_bind_text(st, pos, "2021-03-04 00:00:00", -1, SQLITE_STATIC); break;
                }
            }
            sqlite3_bind_text(st, 3 + int(d.fields.size()), " ", 1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

QString freshCopy(const QString &name)
{
    const QString p = pathIn(name);
    QFile::remove(p);
    QFile::copy(masterFile(), p);
    // The copy's pages are in the page cache, as a file just closed would be.
    return p;
}

void flush(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::map<std::string, double> &seconds()
{
    static std::map<std::string, double> s;
    return s;
}

void record(benchmark::State &state, const char *what, double total)
{
    seconds()[what] = total / double(state.iterations());
    state.counters["cards"] = cardCount;
}

void BM_Compact_Engine(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = freshCopy(QStringLiteral("engine.ddb"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!tv::CompactCardFileInPlace(p)) {
            state.SkipWithError("compaction failed");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    record(state, "engine", total);
}

// The same work through the SQLite C API: VACUUM INTO, flush the copy and
// its folder, rename the copy over the file.
void BM_Compact_Direct(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = freshCopy(QStringLiteral("direct.ddb"));
        const QString copy = pathIn(QStringLiteral("temp~.ddb"));
        QFile::remove(copy);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(p).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // The card files' text order, which their text columns name.
        sqlite3_create_collation(db, dao::text::CollationName, SQLITE_UTF8, nullptr,
                                 [](void *, int a, const void *x, int b, const void *y) {
                                     return dao::text::compare(static_cast<const char *>(x), size_t(a), static_cast<const char *>(y), size_t(b));
                                 });
        char *sql = sqlite3_mprintf("VACUUM INTO %Q", QFile::encodeName(copy).constData());
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            state.SkipWithError("VACUUM INTO failed");
            break;
        }
        flush(copy);
        flush(workDir().path());
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(p).constData());
        flush(workDir().path());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    record(state, "direct", total);
}

BENCHMARK(BM_Compact_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Compact_Direct)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Our own argument, taken out before the benchmark library sees the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cards=", 8) == 0)
            cardCount = std::atoi(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    masterFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &s = seconds();
    if (s.count("engine") && s.count("direct") && s.at("direct") > 0)
        std::printf("Compaction at %d cards: engine %.1f ms, direct %.1f ms, ratio %.2fx\n", cardCount,
                    s.at("engine") * 1e3, s.at("direct") * 1e3, s.at("engine") / s.at("direct"));
    return 0;
}
