// Speed of the main window on a card file of 100,000 cards: start-up to the
// first card, next/previous, a typed card number, Delete Card, and the end
// sequence's compaction beside a plain VACUUM INTO of the same file.
#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "shell/EndSequence.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {

constexpr int CardCount = 100000;

// Cards 2, 4, ..., 200000: every odd number asks for a nearest card.
const QString &masterFile()
{
    static const QString path = [] {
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
    }();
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

void BM_StartupToFirstCard(benchmark::State &state)
{
    const QString p = bench::freshCopy(masterFile(), QStringLiteral("startup.ddb"));
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), p);
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QString::number(CardCount + 1));   // odd: nearest card
    for (auto _ : state) {
        closeCurrent();
        tv::Main w;
        w.endProcess = [] {};
        // The card form's part of start-up: show the card it opens on.
        tv::formHooks().showCardForm = [&w] {
            const qint32 n = tv::CurrentCardIndex;
            tv::CurrentCardIndex = 0;   // arriving from below: the card or the nearest above
            w.GoToCard(n);
        };
        w.Form_Load();
        benchmark::DoNotOptimize(tv::CurrentCardIndex);
        tv::formHooks() = {};
    }
    closeCurrent();
}
BENCHMARK(BM_StartupToFirstCard)->Unit(benchmark::kMillisecond);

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

void BM_EndSequenceCompaction(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("compact.ddb"));
        state.ResumeTiming();
        if (!tv::CompactCardFileInPlace(p)) {
            state.SkipWithError("compaction failed");
            break;
        }
    }
}
BENCHMARK(BM_EndSequenceCompaction)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VacuumInto(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = bench::freshCopy(masterFile(), QStringLiteral("vacuum.ddb"));
        const QString dst = bench::pathIn(QStringLiteral("vacuum-copy.ddb"));
        QFile::remove(dst);
        state.ResumeTiming();
        // Through the engine's own connection, which knows the file's collations.
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        char *sql = sqlite3_mprintf("VACUUM INTO %Q", QFile::encodeName(dst).constData());
        const int rc = sqlite3_exec(db.handle(), sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
        db.Close();
        if (rc != SQLITE_OK) {
            state.SkipWithError("VACUUM INTO failed");
            break;
        }
    }
}
BENCHMARK(BM_VacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, bench::folder().path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, bench::folder().path());
    // No message box may wait for a person: every question is answered OK.
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    masterFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
