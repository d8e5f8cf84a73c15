// Shared by the benchmark programs: each figure of the program printed as a
// ratio to its direct SQLite counterpart, the number of cards as an
// argument, and figures taken in a process of their own.
//
// Pairs are named alike: "BM_X_Engine" beside "BM_X_Direct", "BM_X_Window"
// beside "BM_X_Sqlite" (arguments after the name must match too). A variant
// of the program's side, "BM_X_WindowY", is set beside the same "BM_X_Sqlite".
//
//     int main(int argc, char **argv)
//     {
//         const int cards = bench::takeCards(argc, argv, 100000);   // --cards=N
//         if (const int rc = bench::runApart(argc, argv); rc >= 0)
//             return rc;                                             // a child
//         ...
//         return bench::run(argc, argv);
//     }
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "store/CardFileBuilder.h"
#include "store/CardFileFormat.h"
#include "store/Global.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

// The benchmarks know card files as the program does: the engine is told
// their format as the program starts, before any benchmark runs.
inline const bool cardFilesDescribed = (tv::DescribeCardFiles(), true);

// Reads and removes "--cards=N" from the arguments.
inline int takeCards(int &argc, char **argv, int fallback)
{
    int cards = fallback;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cards=", 8) == 0)
            cards = std::atoi(argv[i] + 8);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return cards > 0 ? cards : fallback;
}

// The console table, then each pair's ratio (CPU time, which other work on
// the machine disturbs least; wall time beside it). With repetitions
// (--benchmark_repetitions=N) each side counts with its fastest run, the
// one other work on the machine disturbed least.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::pair<double, double> t{r.GetAdjustedCPUTime(), r.GetAdjustedRealTime()};
            const auto [it, added] = m_times.emplace(r.benchmark_name(), t);
            if (!added)
                it->second = {std::min(it->second.first, t.first), std::min(it->second.second, t.second)};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream &out = GetOutputStream();
        bool header = false;
        for (const auto &[name, t] : m_times) {
            std::string direct = name;
            for (const auto &[ours, theirs] : {std::pair<const char *, const char *>{"_Engine", "_Direct"}, {"_Window", "_Sqlite"}}) {
                const size_t at = name.find(ours);
                if (at != std::string::npos) {
                    direct.replace(at, std::strlen(ours), theirs);
                    break;
                }
            }
            auto other = m_times.find(direct);
            if (other == m_times.end() && direct != name) {
                // A variant: its name goes on after the marker.
                const std::string theirs = direct.find("_Direct") != std::string::npos ? "_Direct" : "_Sqlite";
                const size_t end = direct.find(theirs) + theirs.size();
                other = m_times.find(direct.substr(0, end) + direct.substr(std::min(direct.find('/', end), direct.size())));
            }
            if (direct == name || other == m_times.end() || other->second.first <= 0 || other->second.second <= 0)
                continue;
            if (!header) {
                out << "\nRatio to direct SQLite (CPU time, wall time)\n";
                header = true;
            }
            char line[512];
            std::snprintf(line, sizeof line, "%-60s %6.2fx  %6.2fx\n", name.c_str(), t.first / other->second.first,
                          t.second / other->second.second);
            out << line;
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

inline int run(int &argc, char **argv)
{
    // The headless platform says so each time a window is raised; a desktop
    // does not, so that writing is no part of what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    });
    // Repeated runs of the two sides of a pair are interleaved, in random
    // order, so that neither side always meets a machine the other has
    // just loaded (the disk's write-back, the page cache) or left idle.
    std::vector<char *> args(argv, argv + argc);
    const auto given = [&args](const char *flag) {
        return std::any_of(args.begin(), args.end(), [flag](const char *a) { return std::strstr(a, flag) != nullptr; });
    };
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (given("--benchmark_repetitions=") && !given("random_interleaving"))
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// ---- Figures taken in a process of their own -------------------------------
// A measurement registered under a name runs in a fresh run of this same
// program (so that nothing an earlier benchmark read is still in the
// process) and hands back its figures.

using Figures = std::map<std::string, double>;

inline std::map<std::string, std::function<Figures()>> &measurements()
{
    static std::map<std::string, std::function<Figures()>> m;
    return m;
}

inline std::vector<std::string> &programArguments()
{
    static std::vector<std::string> args;
    return args;
}

// In a child started by apart(): runs its measurement, prints the figures
// and returns 0. Otherwise remembers the arguments and returns -1.
inline int runApart(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--apart=", 8) == 0) {
            const auto it = measurements().find(argv[i] + 8);
            if (it == measurements().end())
                return 2;
            for (const auto &[key, value] : it->second())
                std::printf("%s=%.17g\n", key.c_str(), value);
            std::fflush(stdout);
            return 0;
        }
    }
    programArguments().assign(argv, argv + argc);
    return -1;
}

// Runs the measurement name in a child process; empty on failure.
inline Figures apart(const std::string &name, const std::vector<std::string> &extra = {})
{
    QProcess child;
    QStringList args{QStringLiteral("--apart=") + QString::fromStdString(name)};
    for (const std::string &a : extra)
        args << QString::fromStdString(a);
    child.start(QCoreApplication::applicationFilePath(), args);
    Figures out;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return out;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            out[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
    }
    return out;
}

// A benchmark's body: the figures of measurement name, taken apart (with
// the extra arguments, such as "--cards=N"), as its counters.
inline void countersApart(benchmark::State &state, const std::string &name, const std::vector<std::string> &extra = {})
{
    Figures f;
    for (auto _ : state)
        f = apart(name, extra);
    if (f.empty())
        state.SkipWithError("the measuring process failed");
    for (const auto &[key, value] : f)
        state.counters[key] = value;
}

// The card file of a run, built by the parent and read by its children.
inline QString sharedCardFile(const std::function<QString()> &build)
{
    static const char *const var = "TELVORA_BENCH_FILE";
    if (qEnvironmentVariableIsSet(var))
        return qEnvironmentVariable(var);
    const QString path = build();
    qputenv(var, QFile::encodeName(path));
    return path;
}

// ---- Card files and direct connections ------------------------------------

// The folder of a run's card files, removed at the end.
inline QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The path of name in the run's folder.
inline QString pathIn(const QString &name)
{
    return folder().filePath(name);
}

// A new copy of master called name in the run's folder. Its pages are in
// the page cache, as those of a file just closed would be, and on the disk:
// the writing back of the copy is no part of what is measured after it.
inline QString freshCopy(const QString &master, const QString &name)
{
    const QString p = pathIn(name);
    QFile::remove(p);
    QFile::copy(master, p);
    QFile written(p);
    if (written.open(QIODevice::ReadOnly))
        ::fsync(written.handle());
    return p;
}

// Makes path the program's open card file, unless one is open already.
inline void openAsCurrent(const QString &path)
{
    if (!tv::Db.isOpen()) {
        tv::Db = dao::DBEngine::OpenDatabase(path);
        tv::NoDatabase = false;
    }
}

// A plain SQLite connection on a card file with the card files' text rules
// (the collation their text columns name, and Like), used from one thread
// and with the page cache the engine gives its own connections, so that
// neither side reads from a larger cache than the other.
inline sqlite3 *openDirect(const QString &path, int flags = SQLITE_OPEN_READONLY)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    dao::text::registerOn(db);
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(dao::PageCacheKiB);
    sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// A card file of 20 fields: text, number, Yes/No and date, the first eight
// text.
inline tv::CardFileDesign twentyFields()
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

// The name of card n: one card in a hundred is a "Network" company.
inline QString cardName(int n)
{
    return QStringLiteral("Company %1 %2").arg(n, 6, 10, QLatin1Char('0')).arg(n % 100 == 7 ? QStringLiteral("Network") : QStringLiteral("Trading"));
}

// The values of card n's fields, by field type.
inline QString textValue(int n, int field) { return QStringLiteral("Value %1-%2").arg(n).arg(field); }
inline double numberValue(int n, int field) { return double(n * 3 + field); }
inline bool yesNoValue(int n, int field) { return (n + field) % 2 == 0; }
inline QDate dateValue(int n) { return QDate(2020, 1, 1).addDays(n % 2000); }

// Adds cards first to last of design d to MainData through the C API with
// one prepared INSERT, in the transaction the caller holds.
inline void insertCards(sqlite3 *db, const tv::CardFileDesign &d, int first, int last, sqlite3_stmt *upkeep = nullptr)
{
    std::string ins = "INSERT INTO MainData VALUES (?,?";
    for (int i = 0; i < d.fields.size() + 1; ++i)
        ins += ",?";
    ins += ")";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr);
    for (int n = first; n <= last; ++n) {
        sqlite3_bind_int(st, 1, n);
        const QByteArray name = cardName(n).toUtf8();
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        for (int i = 0; i < d.fields.size(); ++i) {
            switch (d.fields[i].type) {
            case tv::FieldText: {
                const QByteArray v = textValue(n, i).toUtf8();
                sqlite3_bind_text(st, 3 + i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                break;
            }
            case tv::FieldNumber: sqlite3_bind_double(st, 3 + i, numberValue(n, i)); break;
            case tv::FieldYesNo: sqlite3_bind_int(st, 3 + i, yesNoValue(n, i)); break;
            default: {
                const QByteArray v = dateValue(n).toString(Qt::ISODate).toUtf8();
                sqlite3_bind_text(st, 3 + i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        sqlite3_bind_text(st, 3 + int(d.fields.size()), " ", 1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
        if (upkeep) {   // a statement that keeps an index of the new row
            sqlite3_bind_int64(upkeep, 1, sqlite3_last_insert_rowid(db));
            sqlite3_step(upkeep);
            sqlite3_reset(upkeep);
        }
    }
    sqlite3_finalize(st);
}

// Adds cards 1 to cards of design d to MainData through the C API, in one
// transaction, with one prepared INSERT.
inline void insertCardsDirect(sqlite3 *db, const tv::CardFileDesign &d, int cards)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    insertCards(db, d, 1, cards);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Kibibytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
inline long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace bench
