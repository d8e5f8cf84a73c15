// Quick search on a card file of 100,000 cards and 200,000 contacts
// (--cards=N for N cards and twice as many contacts): each
// search to its first screen of rows and each sort, through the window,
// beside the same SQL stepped through the SQLite C API on a connection of
// its own. The memory counters show what a list of every card holds.
#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "search/fQSearch.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/NameChecks.h"

#include "BenchLists.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace {

int kCards = 100000;
int kContacts = 200000;
constexpr int kScreen = tv::RecordsetModel::DefaultBatchSize;

// One card in a hundred is a "Network" company.
QString cardName(int n)
{
    return QStringLiteral("Company %1 %2").arg(n, 6, 10, QLatin1Char('0')).arg(n % 100 == 7 ? QStringLiteral("Network") : QStringLiteral("Trading"));
}

QString phone(int n)
{
    return QStringLiteral("555-%1").arg((n * 7919) % 10000000, 7, 10, QLatin1Char('0'));
}

const QString &cardFile()
{
    static const QString path = bench::sharedCardFile([] {
        const QString p = bench::folder().filePath(QStringLiteral("quick.ddb"));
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
            rs.setValue(2, phone(n));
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
            ag.setValue(QStringLiteral("Index"), 1 + i % (kCards + 500));   // some name no card
            ag.setValue(QStringLiteral("Name"), QStringLiteral("%1%2").arg(QLatin1String(first[i % 8])).arg(i));
            ag.setValue(QStringLiteral("1"), QStringLiteral("%1%2").arg(QLatin1String(last[(i / 8) % 8])).arg(i % 1000));
            ag.setValue(QStringLiteral("7"), phone(i + 17));
            ag.setValue(QStringLiteral("9"), phone(i + 31));
            ag.setValue(QStringLiteral("Activ"), false);
            ag.Update();
        }
        ag.Close();
        dao::Recordset opt = db.OpenRecordset(QStringLiteral("tOptions"));
        opt.AddNew();
        opt.setValue(QStringLiteral("txtKey"), QStringLiteral("FieldDial"));
        opt.setValue(QStringLiteral("tVal"), QStringLiteral("Phone"));
        opt.Update();
        opt.Close();
        db.CommitTrans();
        // The indexes of text the program makes as it opens the file.
        for (const char *field : {"Company", "Phone"})
            db.EnsureFindIndex(QStringLiteral("MainData"), QString::fromLatin1(field));
        for (const char *field : {"Name", "1", "7", "8", "9", "10"})
            db.EnsureFindIndex(QStringLiteral("Agent"), QString::fromLatin1(field));
        db.Close();
        return p;
    });
    return path;
}

tv::fQSearch &window()
{
    static std::unique_ptr<tv::fQSearch> w;
    if (!w) {
        bench::openAsCurrent(cardFile());
        tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
        w = std::make_unique<tv::fQSearch>();
    }
    return *w;
}

// A plain SQLite connection on the same file, with the card file's text rules.
sqlite3 *raw()
{
    static sqlite3 *db = bench::openDirect(cardFile());
    return db;
}

// Steps the engine's translation of sql on the plain connection: the first
// `rows` rows (all when rows < 0), reading every column.
int stepRaw(const QString &jetSql, const QStringList &params, int rows)
{
    bench::openAsCurrent(cardFile());
    // The statement the engine runs for these values: through the index of
    // text where one serves the search, as the window's search is.
    QVariantList values, binds;
    for (const QString &p : params)
        values << p;
    const QByteArray sql = tv::Db.translate(jetSql, values, binds).toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw(), sql.constData(), int(sql.size()), &st, nullptr);
    for (int i = 0; i < binds.size(); ++i) {
        if (binds.at(i).typeId() == QMetaType::QString) {
            const QByteArray v = binds.at(i).toString().toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, i + 1, binds.at(i).toLongLong());
        }
    }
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

const QString kCardSearch = QStringLiteral("Select [Index@],[Company] from MainData where [Company] LIKE ?");
const QString kCardSortName = QStringLiteral("Select * from MainData where [Company] LIKE ? ORDER BY [Company]");
const QString kCardSortNumber = QStringLiteral("Select * from MainData where [Company] LIKE ? ORDER BY [Index@]");
const QString kFirstName = QStringLiteral("Select [Index],[Name],[1] from Agent WHERE [Name] LIKE ?");
const QString kLastName = QStringLiteral("Select [Index],[Name],[1] from Agent WHERE [1] LIKE ? ORDER BY [1]");
const QString kTelContacts = QStringLiteral(
    "Select a.[Index], c.[Company], a.[Name], a.[1], a.[7], a.[8], a.[9], a.[10] From Agent AS a "
    "LEFT JOIN MainData AS c ON c.[Index@] = a.[Index] "
    "WHERE a.[8] Like ? OR a.[9] Like ? OR a.[10] Like ? OR a.[7] Like ?");
const QString kTelCards = QStringLiteral("Select [Index@],[Company],[Phone] from MainData Where [Phone] Like ?");

QString any(const QString &t)
{
    return u'*' + t + u'*';
}

// ---- Leaving the name box of a new card: is the name taken, is a similar one there?

void BM_LeaveNameBox_Window(benchmark::State &state, const char *name)
{
    window();   // the file open as the program has it, messages answered
    const QString n = QString::fromUtf8(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tv::NameTaken(n, QStringLiteral("Company")));
        benchmark::DoNotOptimize(tv::HasSimilarNameNew(n, QStringLiteral("Company")));
    }
}
void BM_LeaveNameBox_Sqlite(benchmark::State &state, const char *name)
{
    const QString n = QString::fromUtf8(name);
    const QString firstWord = n.left(n.indexOf(u' '));
    int rows = 0;
    for (auto _ : state) {
        rows = stepRaw(QStringLiteral("Select [Index@] from MainData where [Company] = ?"), {n}, 1);
        rows += stepRaw(QStringLiteral("Select [Index@] from MainData where [Company] Like ?"), {any(firstWord)}, 1);
    }
    state.counters["rows"] = rows;
}
BENCHMARK_CAPTURE(BM_LeaveNameBox_Window, new_word, "Quokka Holdings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeaveNameBox_Sqlite, new_word, "Quokka Holdings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeaveNameBox_Window, common_word, "Company 999999 Trading")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeaveNameBox_Sqlite, common_word, "Company 999999 Trading")->Unit(benchmark::kMillisecond);

// ---- Card search ------------------------------------------------------------

void BM_CardSearch_Window(benchmark::State &state, const char *text)
{
    tv::fQSearch &w = window();
    for (auto _ : state) {
        w.txtName->setText(QString::fromLatin1(text));
        w.cmdSearch_Click();
        benchmark::DoNotOptimize(w.flxCard->Rows());
    }
    state.counters["rows shown"] = w.flxCard->model()->fetchedRows();
}
void BM_CardSearch_Sqlite(benchmark::State &state, const char *text)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(kCardSearch, {any(QString::fromLatin1(text))}, kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_CardSearch_Window, network, "network")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, network, "network")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Window, every_card, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, every_card, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Window, no_hit, "zzzz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, no_hit, "zzzz")->Unit(benchmark::kMillisecond);
// The first digits of a card's number: a prefix of one card's number part.
BENCHMARK_CAPTURE(BM_CardSearch_Window, prefix, "Company 0045")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, prefix, "Company 0045")->Unit(benchmark::kMillisecond);
// A word one card holds, and a new word no card holds.
BENCHMARK_CAPTURE(BM_CardSearch_Window, rare_word, "004567")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, rare_word, "004567")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Window, new_word, "Quokka")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, new_word, "Quokka")->Unit(benchmark::kMillisecond);
// Two letters: no index serves them, the names are read.
BENCHMARK_CAPTURE(BM_CardSearch_Window, two_letters, "qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSearch_Sqlite, two_letters, "qz")->Unit(benchmark::kMillisecond);

// ---- Card sorts -------------------------------------------------------------

void BM_CardSort_Window(benchmark::State &state, const char *text, int button)
{
    tv::fQSearch &w = window();
    w.txtName->setText(QString::fromLatin1(text));
    for (auto _ : state) {
        w.cmdCard_Click(button, true);
        benchmark::DoNotOptimize(w.flxCard->Rows());
    }
    state.counters["rows shown"] = w.flxCard->model()->fetchedRows();
}
void BM_CardSort_Sqlite(benchmark::State &state, const char *text, int button)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(button == 0 ? kCardSortNumber : kCardSortName, {any(QString::fromLatin1(text))}, kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_CardSort_Window, all_by_name, "Company", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSort_Sqlite, all_by_name, "Company", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSort_Window, all_by_number, "Company", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSort_Sqlite, all_by_number, "Company", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSort_Window, network_by_name, "network", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardSort_Sqlite, network_by_name, "network", 1)->Unit(benchmark::kMillisecond);

// ---- A jump of the scroll bar in the list of every card ----------------------------
// Each jump lands on a screen of its own, spread over the list (a list that
// knows only the rows read so far reads on to it), in the card search's
// order and sorted by name. The direct side reads the same screen by its
// position.

void BM_Jump_Window(benchmark::State &state, int button)
{
    tv::fQSearch &w = window();
    w.txtName->clear();
    w.cmdSearch_Click();
    if (button >= 0) {
        w.txtName->setText(QStringLiteral("Company"));
        w.cmdCard_Click(button, true);
    }
    // Counted (its rows not learnt: the program does not wait for that).
    while (w.flxCard->model()->rowCount() < kCards && w.flxCard->model()->canFetchMore())
        w.flxCard->model()->fetchMore();
    qint64 k = 0;
    for (auto _ : state)
        bench::jumpTo(w.flxCard, bench::jumpTarget(++k, kCards));
    state.counters["rows held"] = w.flxCard->model()->fetchedRows();
}
void BM_Jump_Sqlite(benchmark::State &state, int button)
{
    bench::openAsCurrent(cardFile());
    const QString sql = (button < 0 ? kCardSearch : button == 0 ? kCardSortNumber : kCardSortName);
    const QByteArray text = tv::Db.translate(sql).toUtf8() + " LIMIT ? OFFSET ?";
    qint64 k = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw(), text.constData(), int(text.size()), &st, nullptr);
        const QByteArray pattern = any(button < 0 ? QString() : QStringLiteral("Company")).toUtf8();
        sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, bench::kShownRows);
        sqlite3_bind_int(st, 3, bench::jumpTarget(++k, kCards));
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
    }
}
BENCHMARK_CAPTURE(BM_Jump_Window, every_card, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Sqlite, every_card, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Window, every_card_by_name, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Sqlite, every_card_by_name, 1)->Unit(benchmark::kMillisecond);

// ---- A far jump right after opening ----------------------------------------------
// The list opened (the time to open it left out), the user drags the scroll
// bar at once near its end, before the list has learnt its rows: the time
// until that screen is read. The direct side is BM_Jump_Sqlite, the same
// screen read by its position.

void BM_FarJump_Window(benchmark::State &state, int button)
{
    tv::fQSearch &w = window();
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.txtName->clear();
        w.cmdSearch_Click();
        if (button >= 0) {
            w.txtName->setText(QStringLiteral("Company"));
            w.cmdCard_Click(button, true);
        }
        state.ResumeTiming();
        bench::jumpTo(w.flxCard, int(kCards - bench::kShownRows - 1 - (++k % 97) * 13));
    }
    state.counters["rows shown"] = w.flxCard->model()->rowCount();
}
BENCHMARK_CAPTURE(BM_FarJump_Window, every_card, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJump_Window, every_card_by_number, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJump_Window, every_card_by_name, 1)->Unit(benchmark::kMillisecond);

// ---- The rest of a list, learnt while the program is idle --------------------
// The list opened, its rows are learnt through the event loop with the
// window shown: the whole read, and the longest pass of the loop (the
// longest a keystroke waits meanwhile). The direct side reads every row in
// order with one statement.

void BM_LearnWhole_Window(benchmark::State &state, int button)
{
    tv::fQSearch &w = window();
    double longest = 0;
    for (auto _ : state) {
        w.txtName->clear();
        w.cmdSearch_Click();
        if (button >= 0) {
            w.txtName->setText(QStringLiteral("Company"));
            w.cmdCard_Click(button, true);
        }
        longest = bench::longestPass(w.flxCard, longest);
    }
    state.counters["longest pass ms"] = longest;
    state.counters["rows"] = w.flxCard->model()->rowCount();
}
void BM_LearnWhole_Sqlite(benchmark::State &state, int button)
{
    const QString sql = (button < 0 ? kCardSearch : button == 0 ? kCardSortNumber : kCardSortName);
    const QByteArray text = tv::Db.translate(sql).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw(), text.constData(), int(text.size()), &st, nullptr);
        const QByteArray pattern = any(button < 0 ? QString() : QStringLiteral("Company")).toUtf8();
        sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
}
BENCHMARK_CAPTURE(BM_LearnWhole_Window, every_card, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnWhole_Sqlite, every_card, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnWhole_Window, every_card_by_number, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnWhole_Sqlite, every_card_by_number, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnWhole_Window, every_card_by_name, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnWhole_Sqlite, every_card_by_name, 1)->Unit(benchmark::kMillisecond);



// ---- Contacts -----------------------------------------------------------------

void BM_ContactSearch_Window(benchmark::State &state, bool lastName)
{
    tv::fQSearch &w = window();
    for (auto _ : state) {
        tv::fQSearch::strAgentOrder.clear();
        if (lastName) {
            w.txtSname->setText(QStringLiteral("Zorn99"));
            w.cmdFindSName_Click();
        } else {
            w.txtAgent->setText(QStringLiteral("Anna1"));
            w.cmdFindFirst_Click();
        }
        benchmark::DoNotOptimize(w.flxAgent->Rows());
    }
    state.counters["rows shown"] = w.flxAgent->model()->fetchedRows();
}
void BM_ContactSearch_Sqlite(benchmark::State &state, bool lastName)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(lastName ? kLastName : kFirstName, {any(lastName ? QStringLiteral("Zorn99") : QStringLiteral("Anna1"))}, kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_ContactSearch_Window, first_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContactSearch_Sqlite, first_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContactSearch_Window, last_name, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContactSearch_Sqlite, last_name, true)->Unit(benchmark::kMillisecond);

void BM_ContactSort_Window(benchmark::State &state, const char *name)
{
    tv::fQSearch &w = window();
    tv::fQSearch::strAgentOrder.clear();
    w.txtAgent->setText(QString::fromLatin1(name));
    w.cmdFindFirst_Click();
    for (auto _ : state) {
        w.cmdAgent_Click(2, true);
        benchmark::DoNotOptimize(w.flxAgent->Rows());
    }
    state.counters["rows shown"] = w.flxAgent->model()->fetchedRows();
}
void BM_ContactSort_Sqlite(benchmark::State &state, const char *name)
{
    int n = 0;
    for (auto _ : state)
        n = stepRaw(kFirstName + QStringLiteral(" ORDER BY [1]"), {any(QString::fromLatin1(name))}, kScreen);
    state.counters["rows shown"] = n;
}
BENCHMARK_CAPTURE(BM_ContactSort_Window, many, "Anna1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContactSort_Sqlite, many, "Anna1")->Unit(benchmark::kMillisecond);
// A first name few contacts have: the order's index is read through to
// find them.
BENCHMARK_CAPTURE(BM_ContactSort_Window, few, "Anna12345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContactSort_Sqlite, few, "Anna12345")->Unit(benchmark::kMillisecond);

// ---- Telephone numbers: every contact hit is listed, then the card hits' first screen.

void BM_Telephone_Window(benchmark::State &state, const char *text)
{
    tv::fQSearch &w = window();
    for (auto _ : state) {
        w.txtTeleph->setText(QString::fromLatin1(text));
        w.cmdFindNumber_Click();
        benchmark::DoNotOptimize(w.gridNumber->Rows());
    }
    state.counters["contact rows"] = w.gridNumber->Rows() - 1;
    state.counters["card rows shown"] = w.gridFTel->model()->fetchedRows();
}
void BM_Telephone_Sqlite(benchmark::State &state, const char *text)
{
    int n = 0, m = 0;
    const QString p = any(QString::fromLatin1(text));
    for (auto _ : state) {
        n = stepRaw(kTelContacts, {p, p, p, p}, -1);
        m = stepRaw(kTelCards, {p}, kScreen);
    }
    state.counters["contact rows"] = n;
    state.counters["card rows shown"] = m;
}
BENCHMARK_CAPTURE(BM_Telephone_Window, few_hits, "12345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Telephone_Sqlite, few_hits, "12345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Telephone_Window, many_hits, "555-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Telephone_Sqlite, many_hits, "555-1")->Unit(benchmark::kMillisecond);

// ---- Memory of a list of every card ---------------------------------------------
// Each figure is taken in a fresh run of this program (nothing an earlier
// benchmark read is held there); the direct side steps the same statement
// to its end.

bench::Figures everyCardWindow(bool byName)
{
    tv::fQSearch &w = window();
    w.txtName->setText(QStringLiteral("zzzz"));
    w.cmdSearch_Click();   // an empty list first
    const long before = bench::statusKb("VmRSS:");
    w.txtName->clear();
    w.cmdSearch_Click();
    if (byName) {
        w.txtName->setText(QStringLiteral("Company"));
        w.cmdCard_Click(1, true);
    }
    const long opened = bench::statusKb("VmRSS:");
    const int shown = w.flxCard->model()->fetchedRows();
    w.flxCard->model()->fetchAll();
    const long scrolled = bench::statusKb("VmRSS:");
    return {{"rows on opening", double(shown)}, {"KiB on opening", double(opened - before)},
            {"KiB after reading all", double(scrolled - before)}, {"VmHWM KiB", double(bench::statusKb("VmHWM:"))}};
}

bench::Figures everyCardSqlite()
{
    bench::openAsCurrent(cardFile());
    raw();
    const long before = bench::statusKb("VmRSS:");
    const int n = stepRaw(kCardSearch, {any(QString())}, -1);
    return {{"rows read", double(n)}, {"KiB after reading all", double(bench::statusKb("VmRSS:") - before)},
            {"VmHWM KiB", double(bench::statusKb("VmHWM:"))}};
}

const bool registered = [] {
    bench::measurements()["every_card_window"] = [] { return everyCardWindow(false); };
    bench::measurements()["every_card_by_name_window"] = [] { return everyCardWindow(true); };
    bench::measurements()["every_card_sqlite"] = everyCardSqlite;
    return true;
}();

void BM_EveryCard_Memory(benchmark::State &state, const char *measurement)
{
    cardFile();
    bench::countersApart(state, measurement, {"--cards=" + std::to_string(kCards)});
}
BENCHMARK_CAPTURE(BM_EveryCard_Memory, window, "every_card_window")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryCard_Memory, window_by_name, "every_card_by_name_window")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryCard_Memory, sqlite, "every_card_sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kCards = bench::takeCards(argc, argv, kCards);
    kContacts = 2 * kCards;
    QApplication app(argc, argv);
    if (const int rc = bench::runApart(argc, argv); rc >= 0)
        return rc;
    return bench::run(argc, argv);
}
