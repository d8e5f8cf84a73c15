// The browse lists on a card file of 100,000 cards (--cards=N for another
// size) and twice as many contacts: each list to its first screen of rows
// and each sort, through the window, beside the same statements stepped
// through the SQLite C API on a connection of its own with the card file's
// text rules; then finds: a hit far down a sorted list and a text no row
// holds, beside the statements the find runs (the search in list order,
// the count that places the hit, the rows shown from it). The memory of a
// find far down is taken in a process of its own.
#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "search/Search.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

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

// Names in an order of their own, so that sorting by name moves rows.
QString cardName(int n)
{
    return QStringLiteral("Company %1 %2").arg((n * 7919) % kCards, 6, 10, QLatin1Char('0')).arg(n % 3 ? QStringLiteral("Trading") : QStringLiteral("Ltd"));
}

const QString &cardFile()
{
    static const QString path = bench::sharedCardFile([] {
        return bench::cachedCardFile(QStringLiteral("browse%1.ddb").arg(kCards), [](const QString &p) {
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
        });
    });
    return path;
}

tv::Search &window()
{
    static std::unique_ptr<tv::Search> w;
    if (!w) {
        bench::openAsCurrent(cardFile());
        tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
        w = std::make_unique<tv::Search>();
        w->show();
    }
    return *w;
}

// A plain SQLite connection on the same file.
sqlite3 *raw()
{
    static sqlite3 *db = bench::openDirect(cardFile());
    return db;
}

// Steps SQLite SQL on the plain connection with the values given: the
// first `rows` rows (all when rows < 0), reading every column. The first
// row's columns go to first when asked.
int stepSql(const char *sql, const QVariantList &binds, int rows, QVariantList *first = nullptr)
{
    bench::openAsCurrent(cardFile());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw(), sql, -1, &st, nullptr);
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        if (v.typeId() == QMetaType::QString) {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        }
    }
    int n = 0;
    const int cols = sqlite3_column_count(st);
    while ((rows < 0 || n < rows) && sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        if (first && n == 0) {
            for (int c = 0; c < cols; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                    *first << qint64(sqlite3_column_int64(st, c));
                else
                    *first << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
        }
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// What a list runs, in the engine's words: the columns, the order column
// and the row, from the table, in order.
struct ListSql
{
    std::string table, columns, key;
    std::string select() const { return "SELECT " + columns + (key.empty() ? "" : ", " + key) + ", rowid FROM " + table; }
    std::string order() const { return " ORDER BY " + (key.empty() ? std::string() : key + ", ") + "rowid"; }
    std::string count() const { return "SELECT count(*) FROM " + table; }
    std::string screen() const { return select() + order() + " LIMIT ?"; }
    // The first row whose column holds the text.
    std::string find(const std::string &column) const { return select() + " WHERE " + column + " LIKE ?" + order() + " LIMIT 1"; }
    // The rows above a row, and the rows after it.
    std::string above() const { return "SELECT count(*) FROM " + table + " WHERE (" + key + " IS NULL OR (" + key + ", rowid) < (?, ?))"; }
    std::string after() const { return select() + " WHERE (" + key + ", rowid) > (?, ?)" + order() + " LIMIT ?"; }
};

const std::string kCardColumns = "\"Index@\", \"Company\"";
const std::string kContactColumns = "\"Index\", \"Name\", \"1\"";

ListSql cardList(int button = -1)
{
    return {"\"MainData\"", kCardColumns, button < 0 ? "" : button == 0 ? "\"Index@\"" : "\"Company\""};
}

ListSql contactList(int button = -1)
{
    static const char *const keys[] = {"\"Index\"", "\"Name\"", "\"1\""};
    return {"\"Agent\"", kContactColumns, button < 0 ? "" : keys[button]};
}

// A list to its first screen: its rows counted, the first screen read.
int stepList(const ListSql &l)
{
    stepSql(l.count().c_str(), {}, 1);
    return stepSql(l.screen().c_str(), {kScreen}, -1);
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
        // Up to the scroll bar standing for the whole list, as the count beside.
        bench::untilCounted(g, contacts ? kContacts : kCards);
    }
    state.counters["rows shown"] = g->model()->fetchedRows();
}
void BM_Load_Sqlite(benchmark::State &state, bool contacts)
{
    int n = 0;
    for (auto _ : state)
        n = stepList(contacts ? contactList() : cardList());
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
        bench::untilCounted(g, contacts ? kContacts : kCards);
    }
    state.counters["rows shown"] = g->model()->fetchedRows();
}
void BM_Sort_Sqlite(benchmark::State &state, bool contacts, int button)
{
    int n = 0;
    for (auto _ : state)
        n = stepList(contacts ? contactList(button) : cardList(button));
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

// ---- A jump of the scroll bar ------------------------------------------------------
// The list loaded, sorted and counted (its rows not learnt: the program
// does not wait for that); each jump lands on a screen of its own, spread
// over the list, and draws the rows shown there. The direct side reads the
// same screen by its position in the same order.

// Loads the cards' or contacts' list and sorts it by the head button.
void sortList(tv::Search &w, bool contacts, int button)
{
    if (contacts) {
        w.cmdGetDataAgent_Click();
        w.cmdAgent_Click(button, true);
    } else {
        w.cmdGetDataCard_Click();
        w.cmdCard_Click(button, true);
    }
}
void BM_Jump_Window(benchmark::State &state, bool contacts, int button)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    sortList(w, contacts, button);
    const qint64 rows = contacts ? kContacts : kCards;
    while (g->model()->rowCount() < rows && g->model()->canFetchMore())
        g->model()->fetchMore();
    qint64 k = 0;
    for (auto _ : state)
        bench::jumpTo(g, bench::jumpTarget(++k, rows));
    state.counters["rows"] = double(rows);
}
void BM_Jump_Sqlite(benchmark::State &state, bool contacts, int button)
{
    const ListSql l = contacts ? contactList(button) : cardList(button);
    const std::string sql = l.select() + l.order() + " LIMIT ? OFFSET ?";
    const qint64 rows = contacts ? kContacts : kCards;
    qint64 k = 0;
    for (auto _ : state)
        stepSql(sql.c_str(), {bench::kShownRows, bench::jumpTarget(++k, rows)}, -1);
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_Jump_Window, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Sqlite, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Window, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Sqlite, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Window, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump_Sqlite, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);

// ---- Right after a sort ------------------------------------------------------------
// The list loaded and sorted (the time to do so left out): a jump of the
// scroll bar near its end at once, before the list has learnt its rows,
// beside the same screens read by their place; and the rest of the list
// learnt through the event loop as while the program is idle (the window
// shown), the longest pass of the loop beside the whole, beside one
// statement reading the sorted ids (the key and the row) to the end.

int farTarget(qint64 k, qint64 rows)
{
    return int(rows - bench::kShownRows - 1 - (k % 97) * 13);
}

void BM_FarJumpAfterSort_Window(benchmark::State &state, bool contacts, int button)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    const qint64 rows = contacts ? kContacts : kCards;
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sortList(w, contacts, button);
        state.ResumeTiming();
        bench::jumpTo(g, farTarget(++k, rows));
    }
}
void BM_FarJumpAfterSort_Sqlite(benchmark::State &state, bool contacts, int button)
{
    const ListSql l = contacts ? contactList(button) : cardList(button);
    const std::string sql = l.select() + l.order() + " LIMIT ? OFFSET ?";
    const qint64 rows = contacts ? kContacts : kCards;
    qint64 k = 0;
    for (auto _ : state)
        stepSql(sql.c_str(), {bench::kShownRows, farTarget(++k, rows)}, -1);
}
void BM_LearnAfterSort_Window(benchmark::State &state, bool contacts, int button)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    double longest = 0;
    for (auto _ : state) {
        sortList(w, contacts, button);
        longest = bench::longestPass(g, longest);
    }
    state.counters["longest pass ms"] = longest;
    state.counters["rows"] = g->model()->rowCount();
}
void BM_LearnAfterSort_Sqlite(benchmark::State &state, bool contacts, int button)
{
    const ListSql l = contacts ? contactList(button) : cardList(button);
    const std::string sql = "SELECT " + l.key + ", rowid FROM " + l.table + l.order();
    for (auto _ : state)
        stepSql(sql.c_str(), {}, -1);
}
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Window, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Sqlite, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Window, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Sqlite, cards_by_number, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnAfterSort_Window, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnAfterSort_Sqlite, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Window, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FarJumpAfterSort_Sqlite, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnAfterSort_Window, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnAfterSort_Sqlite, contacts_by_last_name, true, 2)->Unit(benchmark::kMillisecond);

// ---- The longest pass of the event loop while a list learns -------------------------
// The window shown, the list loaded (and sorted, with a head given), then
// learnt through the event loop as while the program is idle: the longest
// pass of the loop is the longest a keystroke waits meanwhile ("longest
// pass ms"; the aim is 30 ms at every size). The direct side counts the
// rows and reads the list's ids in order, one statement each: the work
// the passes share out.

void BM_LongestPass_Window(benchmark::State &state, bool contacts, int button)
{
    tv::Search &w = window();
    tv::FlexGrid *g = contacts ? w.flxAgent : w.flxCard;
    double longest = 0;
    for (auto _ : state) {
        if (contacts)
            w.cmdGetDataAgent_Click();
        else
            w.cmdGetDataCard_Click();
        if (button >= 0)
            sortList(w, contacts, button);
        longest = bench::longestPass(g, longest);
    }
    state.counters["longest pass ms"] = longest;
    state.counters["rows"] = g->model()->rowCount();
}
void BM_LongestPass_Sqlite(benchmark::State &state, bool contacts, int button)
{
    const ListSql l = contacts ? contactList(button) : cardList(button);
    const std::string ids = "SELECT " + (l.key.empty() ? std::string() : l.key + ", ") + "rowid FROM " + l.table + l.order();
    for (auto _ : state) {
        stepSql(l.count().c_str(), {}, 1);
        stepSql(ids.c_str(), {}, -1);
    }
}
BENCHMARK_CAPTURE(BM_LongestPass_Window, cards, false, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongestPass_Sqlite, cards, false, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongestPass_Window, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongestPass_Sqlite, cards_by_name, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongestPass_Window, contacts, true, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongestPass_Sqlite, contacts, true, -1)->Unit(benchmark::kMillisecond);

// ---- Finding ------------------------------------------------------------------------
// A first find on a list just sorted ("Data", a sort, then ">>"), each
// time afresh: of a text first held by a row far down the sorted list (the
// card named by number 90% of the card count, about 90% down by name; the
// contacts whose last name holds "young99", about 80% down by last name),
// and of a text no row holds. The direct side runs the sort's and the
// find's statements: the count and the first screen of the sorted list,
// the search in list order, the count of the rows above the hit and the
// screen of rows from the hit on.

QString farCardText()
{
    return QStringLiteral("any %1").arg(kCards * 9 / 10, 6, 10, QLatin1Char('0'));
}

const QString kFarContactText = QStringLiteral("young99");

// The list loaded and sorted by name (cards) or last name (contacts).
void sortedForFind(tv::Search &w, bool contacts)
{
    if (contacts) {
        w.cmdGetDataAgent_Click();
        w.cmdAgent->setPressed(2, true);
        w.cmdAgent_Click(2, true);
        w.txtAgent->setText(kFarContactText);
    } else {
        w.cmdGetDataCard_Click();
        w.cmdCard->setPressed(1, true);
        w.cmdCard_Click(1, true);
        w.txtName->setText(farCardText());
    }
}

// A new find in the window; the grid row of its hit (0: none).
int findInWindow(tv::Search &w, bool contacts)
{
    if (contacts) {
        w.agentFind.reset();
        w.cmdFindFirst_Click();
        return w.agentFind.row;
    }
    w.cardFind.reset();
    w.cmdSearch_Click();
    return w.cardFind.row;
}

// The same through SQLite; the row of the hit (0: none).
qint64 findDirect(bool contacts, const QString &text)
{
    const ListSql l = contacts ? contactList(2) : cardList(1);
    const std::string column = contacts ? "\"1\"" : "\"Company\"";
    QVariantList hit;
    const QString pattern = u'*' + dao::LikeEscape(text) + u'*';
    if (stepSql(l.find(column).c_str(), {pattern}, 1, &hit) == 0)
        return 0;
    const int keyAt = contacts ? 3 : 2;
    const QVariantList mark{hit.at(keyAt), hit.at(keyAt + 1)};
    QVariantList above;
    stepSql(l.above().c_str(), mark, 1, &above);
    stepSql(l.after().c_str(), mark + QVariantList{kScreen - 1}, -1);
    return above.value(0).toLongLong() + 1;
}

void BM_FindFarDown_Window(benchmark::State &state, bool contacts)
{
    tv::Search &w = window();
    int row = 0;
    for (auto _ : state) {
        sortedForFind(w, contacts);
        row = findInWindow(w, contacts);
    }
    state.counters["hit row"] = row;
    state.counters["rows held"] = (contacts ? w.flxAgent : w.flxCard)->model()->fetchedRows();
}
void BM_FindFarDown_Sqlite(benchmark::State &state, bool contacts)
{
    qint64 row = 0;
    for (auto _ : state) {
        stepList(contacts ? contactList(2) : cardList(1));
        row = findDirect(contacts, contacts ? kFarContactText : farCardText());
    }
    state.counters["hit row"] = double(row);
}
BENCHMARK_CAPTURE(BM_FindFarDown_Window, cards_by_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindFarDown_Sqlite, cards_by_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindFarDown_Window, contacts_by_last_name, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindFarDown_Sqlite, contacts_by_last_name, true)->Unit(benchmark::kMillisecond);

// A text no row holds: the search runs through the whole list.
const QString kNothing = QStringLiteral("no such name");

void BM_FindNothing_Window(benchmark::State &state, bool contacts)
{
    tv::Search &w = window();
    int row = 0;
    for (auto _ : state) {
        sortedForFind(w, contacts);
        (contacts ? w.txtAgent : w.txtName)->setText(kNothing);
        row = findInWindow(w, contacts);
    }
    state.counters["hit row"] = row;
    state.counters["rows held"] = (contacts ? w.flxAgent : w.flxCard)->model()->fetchedRows();
}
void BM_FindNothing_Sqlite(benchmark::State &state, bool contacts)
{
    qint64 row = 0;
    for (auto _ : state) {
        stepList(contacts ? contactList(2) : cardList(1));
        row = findDirect(contacts, kNothing);
    }
    state.counters["hit row"] = double(row);
}
BENCHMARK_CAPTURE(BM_FindNothing_Window, cards_by_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Sqlite, cards_by_name, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Window, contacts_by_last_name, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNothing_Sqlite, contacts_by_last_name, true)->Unit(benchmark::kMillisecond);

// ---- Memory of a find far down ------------------------------------------------------
// Each figure in a fresh run of this program: the card list sorted by name
// and the find of the card far down, beside the find's statements stepped
// directly.

bench::Figures findFarWindow()
{
    tv::Search &w = window();
    const long before = bench::statusKb("VmRSS:");
    sortedForFind(w, false);
    const long sorted = bench::statusKb("VmRSS:");
    const int row = findInWindow(w, false);
    const long found = bench::statusKb("VmRSS:");
    return {{"hit row", double(row)}, {"rows held", double(w.flxCard->model()->fetchedRows())},
            {"KiB sorted", double(sorted - before)}, {"KiB after the find", double(found - before)}};
}

bench::Figures findFarSqlite()
{
    bench::openAsCurrent(cardFile());
    raw();
    const long before = bench::statusKb("VmRSS:");
    stepList(cardList(1));
    const qint64 row = findDirect(false, farCardText());
    return {{"hit row", double(row)}, {"KiB after the find", double(bench::statusKb("VmRSS:") - before)}};
}

const bool registered = [] {
    bench::measurements()["find_far_window"] = findFarWindow;
    bench::measurements()["find_far_sqlite"] = findFarSqlite;
    return true;
}();

void BM_FindFar_Memory(benchmark::State &state, const char *measurement)
{
    cardFile();
    bench::countersApart(state, measurement, {"--cards=" + std::to_string(kCards)});
}
BENCHMARK_CAPTURE(BM_FindFar_Memory, window, "find_far_window")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindFar_Memory, sqlite, "find_far_sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kCards = bench::takeCards(argc, argv, 100000);
    kContacts = 2 * kCards;
    QApplication app(argc, argv);
    if (const int rc = bench::runApart(argc, argv); rc >= 0)
        return rc;
    return bench::run(argc, argv);
}
