// Speed of the main window on a card file of 100,000 cards (--cards=N for
// another number): a start of the program up to its first card, beside
// opening the file and reading that card directly, each in a process of
// its own; next/previous, a typed card number and Delete Card.
#include "app/Wiring.h"
#include "cards/ShowTable.h"
#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "platform/engine/Dao.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>

namespace {

int CardCount = 100000;

// When this run of the program started, for the figures of a start.
std::chrono::steady_clock::time_point g_started;

// Cards 2, 4, ..., 200000: every odd number asks for a nearest card.
const QString &masterFile()
{
    static const QString path = bench::sharedCardFile([] {
        const QString p = bench::pathIn(QStringLiteral("master.ddb"));
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText}, {1, QStringLiteral("Visit"), tv::FieldDate}};
        tv::WriteCardFile(p, d);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        for (int i = 1; i <= CardCount; ++i) {
            db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City], [Remarks]) VALUES (?, ?, ?, ?)"),
                       {2 * i, QStringLiteral("Company %1").arg(i), QStringLiteral("City %1").arg(i % 97), QStringLiteral(" ")});
            if (i % 10 == 0)
                db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1], [7], [Activ]) VALUES (?, ?, ?, ?, ?)"),
                           {2 * i, QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("555-0100"), true});
        }
        db.CommitTrans();
        db.Close();
        return p;
    });
    return path;
}

void closeCurrent()
{
    if (tv::Db.isOpen())
        tv::Db.Close();
    tv::Db = dao::Database();
    tv::NoDatabase = true;
    tv::CardDirty = false;
}

// A main window on an open copy of the card file, the strip on card 2.
struct OpenWindow
{
    tv::Main w;
    explicit OpenWindow(const QString &name)
    {
        closeCurrent();
        const QString p = bench::freshCopy(masterFile(), name);
        tv::Db = dao::DBEngine::OpenDatabase(p);
        tv::NoDatabase = false;
        tv::CurrentDbPath = p;
        tv::CurrentCardIndex = 2;
        w.endProcess = [] {};
        w.GoToCard(2);
    }
    ~OpenWindow() { closeCurrent(); }
};

// ---- A start, each in a process of its own ------------------------------------
// The program's start: the main window as the program builds it, the card
// file and card of the settings reopened, up to the card form shown on
// that card. Directly: the file opened and that card read. Each figure runs
// from the start of the process's main(); the loading of the program before
// it is the same on both sides. The wall-time ratio is the one that counts
// (the CPU column is this process's, which only waits).

const char *const kSettingsVar = "TELVORA_BENCH_SETTINGS";
const char *const kStartFileVar = "TELVORA_BENCH_START";

double secondsSinceStart()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
}

bench::Figures startWindow()
{
    const QString settings = qEnvironmentVariable(kSettingsVar);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    static int argc = 1;
    static char name[] = "telvora";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process, as the program keeps them.
    auto *app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvora"));
    QApplication::setOrganizationName(QStringLiteral("Telvora"));
    tv::setProgramLook(*app);
    QApplication::setQuitOnLastWindowClosed(false);
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    auto *main = new tv::Main;
    main->endProcess = [] {};
    tv::wireWindows();
    main->Form_Load();
    main->show();
    QElapsedTimer waited;
    waited.start();
    while (!(tv::ShowTable::instance() && tv::ShowTable::instance()->isVisible()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    const double seconds = secondsSinceStart();
    if (!tv::ShowTable::instance())
        return {};
    return {{"seconds", seconds}, {"card", double(tv::CurrentCardIndex)}};
}

bench::Figures startSqlite()
{
    sqlite3 *db = bench::openDirect(qEnvironmentVariable(kStartFileVar));
    // The card of the settings.
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"MainData\" WHERE \"Index@\" = ?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, CardCount);
    sqlite3_step(st);
    const int cols = sqlite3_column_count(st);
    for (int i = 0; i < cols; ++i)
        benchmark::DoNotOptimize(sqlite3_column_text(st, i));
    const double card = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    const double seconds = secondsSinceStart();
    sqlite3_close(db);
    return {{"seconds", seconds}, {"card", card}};
}

const bool registered = [] {
    bench::measurements()["start_window"] = startWindow;
    bench::measurements()["start_sqlite"] = startSqlite;
    return true;
}();

void startApart(benchmark::State &state, const char *measurement)
{
    const QString p = bench::freshCopy(masterFile(), QStringLiteral("startup.ddb"));
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), p);
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QString::number(CardCount));   // the middle card
    qputenv(kSettingsVar, QFile::encodeName(bench::folder().path()));
    qputenv(kStartFileVar, QFile::encodeName(p));
    bench::Figures f;
    for (auto _ : state) {
        f = bench::apart(measurement, {"--cards=" + std::to_string(CardCount)});
        if (!f.count("seconds")) {
            state.SkipWithError("the measuring process failed");
            break;
        }
        state.SetIterationTime(f["seconds"]);
    }
    state.counters["card"] = f["card"];
}

void BM_StartupToFirstCard_Window(benchmark::State &state) { startApart(state, "start_window"); }
void BM_StartupToFirstCard_Sqlite(benchmark::State &state) { startApart(state, "start_sqlite"); }
BENCHMARK(BM_StartupToFirstCard_Window)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartupToFirstCard_Sqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---- The open window -------------------------------------------------------------

void BM_NextPrevious(benchmark::State &state)
{
    OpenWindow o(QStringLiteral("nav.ddb"));
    o.w.GoToCard(CardCount);   // the middle of the file
    bool up = true;
    for (auto _ : state) {
        up ? o.w.cmdUp_Click() : o.w.cmdDown_Click();
        up = !up;
    }
}
BENCHMARK(BM_NextPrevious)->Unit(benchmark::kMicrosecond);

void BM_TypedCardNumber(benchmark::State &state)
{
    OpenWindow o(QStringLiteral("typed.ddb"));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, 2 * CardCount);
    for (auto _ : state) {
        o.w.txtSeek->setText(QString::number(pick(rng)));
        benchmark::DoNotOptimize(tv::CurrentCardIndex);
    }
}
BENCHMARK(BM_TypedCardNumber)->Unit(benchmark::kMicrosecond);

void BM_DeleteCard(benchmark::State &state)
{
    OpenWindow o(QStringLiteral("delete.ddb"));
    o.w.GoToCard(CardCount);
    for (auto _ : state)
        o.w.DelCard_Click();
}
BENCHMARK(BM_DeleteCard)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char **argv)
{
    g_started = std::chrono::steady_clock::now();
    CardCount = bench::takeCards(argc, argv, CardCount);
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (const int rc = bench::runApart(argc, argv); rc >= 0)
        return rc;
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, bench::folder().path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, bench::folder().path());
    // No message box may wait for a person: every question is answered OK.
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    masterFile();
    return bench::run(argc, argv);
}
