// The browse lists on a card file of 100,000 cards and 200,000 contacts:
// each list to its first screen of rows and each sort, through the window,
// beside the same SQL stepped through the SQLite C API on a connection of
// its own; then a find that reads a whole list, beside stepping every row.
#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "search/Search.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kCards = 100000;
constexpr int kContacts = 200000;
constexpr int kScreen = tv::RecordsetModel::DefaultBatchSize;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Names in an order of their own, so that sorting by name moves rows.
QString cardName(int n)
{
    return QStringLiteral("Company %1 %2").arg((n * 7919) % kCards, 6, 10, QLatin1Char('0')).arg(n % 3 ? QStringLiteral("Trading") : QStringLiteral("Ltd"));
}

const QString &cardFile()
{
    static const QString path = bench::sharedCardFile([] {
        const QString p = folder().filePath(QStringLiteral("browse.ddb"));
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.fields = {{1, QStringLiteral("Phone"), tv::FieldText}, {1, QStringLiteral("City"), tv::FieldText}};
        tv::WriteCardFile(p, d);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
        for (int n = 1; n <= kCards; ++n) {
            rs.AddNew();
            rs.setValue(0, n);
            rs.setValue(1, cardName(n));
            rs.setValue(2, QStringLiteral("555-%1").arg(n, 7, 10, QLatin1Char('0')));
            rs.setValue(3, QStringLiteral("City %1").arg(n % 500));
            rs.setValue(4, QStringLiteral(" "));
            rs.Update();
        }
        rs.Close();
        static const char *const first[] = {"John", "Jane", "Anna", "Peter", "Maria", "David", "Laura", "Tom"};
        static const char *const last[] = {"Smith", "Doe", "Brown", "Miller", "Adams", "Zorn", "Young", "Clark"};
        dao::Recordset ag = db.OpenRecordset(QStringLiteral("Agent"));
        for (int i = 0; i < kContacts; ++i) {
            ag.AddNew();
            ag.setValue(QStringLiteral("Index"), 1 + (i * 31) % kCards);
            ag.setValue(QStringLiteral("Name"), QStringLiteral("%1%2").arg(QLatin1String(first[i % 8])).arg(i));
            ag.setValue(QStringLiteral("1"), QStringLiteral("%1%2").arg(QLatin1String(last[(i / 8) % 8])).arg(i % 1000));
            ag.setValue(QStringLiteral("Activ"), false);
            ag.Update();
        }
        ag.Close();
        db.CommitTrans();
        db.Close();
        return p;
    });
    return path;
}

void openCardFile()
{
    if (!tv::Db.isOpen()) {
        tv::Db = dao::DBEngine::OpenDatabase(cardFile());
        tv::NoDatabase = false;
    }
}

tv::Search &window()
{
    static std::unique_ptr<tv::Search> w;
    if (!w) {
        openCardFile();
        tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
        w = std::make_unique<tv::Search>();
    }
    return *w;
}

// A plain SQLite connection on the same file, with the card file's text rules.
sqlite3 *raw()
{
    static sqlite3 *db = [] {
        sqlite3 *h = nullptr;
        sqlite3_open_v2(cardFile().toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        dao::text::registerOn(h);
        return h;
    }();
    return db;
}

// Steps the engine's translation of sql on the plain connection: the first
// `rows` rows (all when rows < 0), reading every column as text.
int stepRaw(const QString &jetSql, int rows)
{
    openCardFile();
    const QByteArray sql = tv::Db.translate(jetSql).toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw(), sql.constData(), int(sql.size()), &st, nullptr);
    int n = 0;
    const int cols = sqlite3_column_count(st);
    while ((rows < 0 || n < rows) && sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

const QString kCardList = QStringLiteral("Select [Index@],[Company] from MainData");
const QString kContactList = QStringLiteral("Select [Index],[Name],[1] from Agent");

QString cardSort(int button)
{
    return QStringLiteral("select [Index@],[Company] from MainData ORDER BY [%1] ASC")
        .arg(button == 0 ? QStringLiteral("Index@") : QStringLiteral("Company"));
}

QString contactSort(int button)
{
    static const char *const keys[] = {"Index", "Name", "1"};
    return QStringLiteral("select [Index],[Name],[1] from Agent ORDER BY [%1] ASC").arg(QLatin1String(keys[button]));
}

// ---- Loading a list ("Data") --------------------------------------------------

void BM_Load_Window(benchmark::State &state, bool contacts)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    for (auto _ : state) {
        if (contacts)
            w.cmdGetDataAgent_Click();
        else
            w.cmdGetDataCard_Click();
        benchmark::DoNotOptimize(g->Rows());
    }
    state.counters["rows shown"] = g->model()->fetchedRows();
}
void BM_Load_Sqlite(benchmark::State &state, bool contacts)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(contacts ? kContactList : kCardList, kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_Load_Window, cards, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load_Sqlite, cards, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load_Window, contacts, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load_Sqlite, contacts, true)->Unit(benchmark::kMillisecond);

// ---- Sorting by a head ----------------------------------------------------------

void BM_Sort_Window(benchmark::State &state, bool contacts, int button)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    if (contacts)
        w.cmdGetDataAgent_Click();
    else
        w.cmdGetDataCard_Click();
    for (auto _ : state) {
        if (contacts)
            w.cmdAgent_Click(button, true);
        else
            w.cmdCard_Click(button, true);
        benchmark::DoNotOptimize(g->Rows());
    }
    state.counters["rows shown"] = g->model()->fetchedRows();
}
void BM_Sort_Sqlite(benchmark::State &state, bool contacts, int button)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(contacts ? contactSort(button) : cardSort(button), kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_Sort_Window, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Sqlite, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Window, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Sqlite, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Window, contacts_by_number, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Sqlite, contacts_by_number, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Window, contacts_by_first_name, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Sqlite, contacts_by_first_name, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Window, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort_Sqlite, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);

// ---- A find that reads the whole list ---------------------------------------------
// The list is loaded afresh each time, so the find reads every row from
// the engine before it reports that the text is not there.

void BM_FindNothing_Window(benchmark::State &state, bool contacts)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    QLineEdit *box = contacts ? w.txtAgent : w.txtName;
    box->setText(QStringLiteral("no such name"));
    for (auto _ : state) {
        if (contacts) {
            w.cmdGetDataAgent_Click();
            w.agentFind.reset();
            w.cmdFindFirst_Click();
        } else {
            w.cmdGetDataCard_Click();
            w.cardFind.reset();
            w.cmdSearch_Click();
        }
        benchmark::DoNotOptimize(g->Rows());
    }
    state.counters["rows read"] = g->model()->fetchedRows();
}
void BM_FindNothing_Sqlite(benchmark::State &state, bool contacts)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(contacts ? kContactList : kCardList, -1);
    state.counters["rows read"] = n;
}
BENCHMARK_CAPTURE(BM_FindNothing_Window, cards, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Sqlite, cards, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Window, contacts, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Sqlite, contacts, true)->Unit(benchmark::kMillisecond);

// ---- Memory of a list of every contact ----------------------------------------------
// Each figure is taken in a fresh run of this program (nothing an earlier
// benchmark read is held there); the direct side steps the same statement
// to its end.

bench::Figures everyContactWindow()
{
    tv::Search &w = window();
    const long before = bench::statusKb("VmRSS:");
    w.cmdGetDataAgent_Click();
    const long opened = bench::statusKb("VmRSS:");
    const int shown = w.flxAgent->model()->fetchedRows();
    w.flxAgent->model()->fetchAll();
    const long scrolled = bench::statusKb("VmRSS:");
    return {{"rows on opening", double(shown)}, {"KiB on opening", double(opened - before)},
            {"KiB after reading all", double(scrolled - before)}};
}

bench::Figures everyContactSqlite()
{
    openCardFile();
    raw();
    const long before = bench::statusKb("VmRSS:");
    const int n = stepRaw(kContactList, -1);
    return {{"rows read", double(n)}, {"KiB after reading all", double(bench::statusKb("VmRSS:") - before)}};
}

const bool registered = [] {
    bench::measurements()["every_contact_window"] = everyContactWindow;
    bench::measurements()["every_contact_sqlite"] = everyContactSqlite;
    return true;
}();

void BM_EveryContact_Memory(benchmark::State &state, const char *measurement)
{
    cardFile();
    bench::countersApart(state, measurement);
}
BENCHMARK_CAPTURE(BM_EveryContact_Memory, window, "every_contact_window")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryContact_Memory, sqlite, "every_contact_sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int rc = bench::runApart(argc, argv); rc >= 0)
        return rc;
    return bench::run(argc, argv);
}
