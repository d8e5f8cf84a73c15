// Card form layout and page switching on the largest design, and the
// card-name checks on a card file of 100,000 cards (--cards=N for another
// number) beside the same SQL run straight through SQLite.
#include "cards/DateCtrl.h"
#include "platform/MsgBox.h"
#include "store/CardLayout.h"
#include "store/Global.h"
#include "store/NameChecks.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace tv;

namespace {
// Set in main before any file is created; createFile puts each database inside this directory.
QTemporaryDir *g_dir = nullptr;
// Benchmarks assign one of these two files to the global Db before calling engine code that uses
// Db.
dao::Database g_layoutDb;
dao::Database g_cardsDb;
int CardCount = 100000;

dao::Database createFile(const QString &name)
{
    // Creates a new database file through workspace 0, named inside the temporary directory.
    return dao::DBEngine::Workspaces(0).CreateDatabase(g_dir->filePath(name));
}

// 100 fields, 10 on each page, the four types in turn.
dao::Database makeLayoutFile()
{
    dao::Database db = createFile(QStringLiteral("layout.ddb"));
    dao::TableDef td = db.CreateTableDef(QStringLiteral("Location"));
    td.Fields().Append(td.CreateField(QStringLiteral("Name"), dao::dbText));
    td.Fields().Append(td.CreateField(QStringLiteral("Tab"), dao::dbLong));
    td.Fields().Append(td.CreateField(QStringLiteral("Type"), dao::dbLong));
    db.TableDefs().Append(td);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("Location"));
    auto add = [&](const QVariant &name, int tab, int type) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Name"), name);
        rs.setValue(QStringLiteral("Tab"), tab);
        rs.setValue(QStringLiteral("Type"), type);
        rs.Update();
    };
    // Type 0 for the main field, type 1 for the ten page rows, and types 2 to 5 for the page
    // fields, set by (p + i) % 4.
    add(QStringLiteral("Company"), 0, 0);
    for (int p = 1; p <= 10; ++p)
        add(QStringLiteral("Page %1").arg(p), p, 1);
    for (int p = 1; p <= 10; ++p) {
        for (int i = 0; i < 10; ++i)
            add(QStringLiteral("Field %1-%2").arg(p).arg(i), p, 2 + (p + i) % 4);
    }
    rs.Close();
    return db;
}

// Unlike bench_cardform, indexes run 1, 2, ... CardCount, with a unique index on Index@, all added
// in one transaction.
dao::Database makeCardsFile()
{
    dao::Database db = createFile(QStringLiteral("cards.ddb"));
    dao::TableDef td = db.CreateTableDef(QStringLiteral("MainData"));
    td.Fields().Append(td.CreateField(QStringLiteral("Index@"), dao::dbLong));
    td.Fields().Append(td.CreateField(QStringLiteral("Company"), dao::dbText, 150));
    td.Fields().Append(td.CreateField(QStringLiteral("Remarks"), dao::dbMemo));
    dao::Index ix = td.CreateIndex(QStringLiteral("Index"));
    ix.Fields = QStringList{QStringLiteral("Index@")};
    ix.Unique = true;
    td.Indexes().Append(ix);
    db.TableDefs().Append(td);
    db.BeginTrans();
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    for (int i = 1; i <= CardCount; ++i) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), i);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Customer %1 Trading").arg(i));
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    }
    rs.Close();
    db.CommitTrans();
    return db;
}

// Every control array starts with one control. CardFieldForm takes the arrays, the name label and
// the seek box, and LoadCardFieldControls adds the controls for each field.
struct Host
{
    QWidget mainWindow;
    QLineEdit *seek = new QLineEdit(&mainWindow);
    QWidget window;
    QLabel *nameCard = new QLabel(&window);
    ControlArray<QLabel> NameLab{QStringLiteral("NameLab"), new QLabel(&window)};
    ControlArray<QLineEdit> NameText{QStringLiteral("NameText"), new QLineEdit(&window)};
    ControlArray<MaskEdBox> NameNumber{QStringLiteral("NameNumber"), new MaskEdBox(&window)};
    ControlArray<QCheckBox> NameCheck{QStringLiteral("NameCheck"), new QCheckBox(&window)};
    ControlArray<DateCtrl> NameDate{QStringLiteral("NameDate"), new DateCtrl(&window)};
    ControlArray<QPushButton> Tab{QStringLiteral("Tab"), new QPushButton(&window)};
    ptrArray captions;
    ptrArray inputs;
    CardFieldForm form{QStringLiteral("ShowTable"), &NameLab, &NameText, &NameNumber, &NameCheck, &NameDate,
                       &Tab, nameCard, seek};
    // Shows the window so the controls the layout shows are really visible.
    Host() { window.show(); }
};

void BM_LayoutCardForm(benchmark::State &state)
{
    Db = g_layoutDb;
    for (auto _ : state) {
        // Building and deleting the Host are kept outside the timing, so only the layout load and
        // the showing of page 1 are measured.
        state.PauseTiming();
        auto *h = new Host;
        state.ResumeTiming();
        LoadCardFieldControls(h->form, h->captions, h->inputs);
        h->captions.HideAll();
        h->inputs.HideAll();
        h->captions.Show(1);
        h->inputs.Show(1);
        state.PauseTiming();
        // 100 means one input for each page field written by makeLayoutFile.
        if (h->inputs.GetCount() != 100)
            state.SkipWithError("layout incomplete");
        delete h;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutCardForm)->Unit(benchmark::kMillisecond);

void BM_SwitchPage(benchmark::State &state)
{
    Db = g_layoutDb;
    Host h;
    LoadCardFieldControls(h.form, h.captions, h.inputs);
    int page = 1;
    for (auto _ : state) {
        // Steps through pages 2, 3, ... 10 and then back to 1, so a different page is shown each
        // time.
        page = page % 10 + 1;
        h.captions.HideAll();
        h.inputs.HideAll();
        h.captions.Show(page);
        h.inputs.Show(page);
        // Runs pending events inside the timing, so the work queued by hiding and showing is
        // counted.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMicrosecond);

// The name checks. Argument 0: a name no card has (the whole file is
// read); 1: the name of the last card.
QString probeName(int hit)
{
    // With the default count, the hit case looks up "Customer 100000 Trading", the last card
    // written.
    return hit ? QStringLiteral("Customer %1 Trading").arg(CardCount) : QStringLiteral("Nobody Trading");
}

void BM_CheckNameUniqueNew_Engine(benchmark::State &state)
{
    Db = g_cardsDb;
    const QString name = probeName(int(state.range(0)));
    for (auto _ : state) {
        // The name is copied on each pass because CheckNameUniqueNew takes a non-const reference.
        QString v = name;
        benchmark::DoNotOptimize(CheckNameUniqueNew(v, QStringLiteral("Company")));
    }
}
BENCHMARK(BM_CheckNameUniqueNew_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HasSimilarNameNew_Engine(benchmark::State &state)
{
    Db = g_cardsDb;
    // "Trading" is in every company name and "Nobody" is in none.
    const QString word = state.range(0) ? QStringLiteral("Trading") : QStringLiteral("Nobody");
    for (auto _ : state)
        benchmark::DoNotOptimize(HasSimilarNameNew(word, QStringLiteral("Company")));
}
BENCHMARK(BM_HasSimilarNameNew_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same statements, translated once, run straight on the SQLite handle.
void runDirect(benchmark::State &state, const QString &jetSql, const QByteArray &param)
{
    sqlite3 *handle = g_cardsDb.handle();
    const QByteArray sql = g_cardsDb.translate(jetSql).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        // A statement that fails to prepare skips this benchmark instead of ending the run.
        state.SkipWithError(sqlite3_errmsg(handle));
        return;
    }
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, param.constData(), int(param.size()), SQLITE_STATIC);
        benchmark::DoNotOptimize(sqlite3_step(st) == SQLITE_ROW);
    }
    sqlite3_finalize(st);
}

void BM_CheckNameUniqueNew_Direct(benchmark::State &state)
{
    runDirect(state, QStringLiteral("Select [Index@] from MainData where [Company] = ?"),
              probeName(int(state.range(0))).toUtf8());
}
BENCHMARK(BM_CheckNameUniqueNew_Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HasSimilarNameNew_Direct(benchmark::State &state)
{
    const QString word = state.range(0) ? QStringLiteral("Trading") : QStringLiteral("Nobody");
    runDirect(state, QStringLiteral("Select [Index@] from MainData where [Company] Like ?"),
              (QStringLiteral("*") + dao::LikeEscape(word) + QStringLiteral("*")).toUtf8());
}
BENCHMARK(BM_HasSimilarNameNew_Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv)
{
    CardCount = bench::takeCards(argc, argv, CardCount);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The temporary directory lives to the end of main and holds both database files, so it must
    // exist before they are made.
    QTemporaryDir dir;
    g_dir = &dir;
    // Every message box during the run is answered vbOK.
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    g_layoutDb = makeLayoutFile();
    g_cardsDb = makeCardsFile();

    const int rc = bench::run(argc, argv);

    // Db still holds whichever file a benchmark assigned last, so it is cleared before both files
    // are closed.
    Db = dao::Database();
    g_layoutDb.Close();
    g_cardsDb.Close();
    return rc;
}
