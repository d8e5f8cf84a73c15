// The query result window on a card file of 100,000 cards (--cards=N for
// another number): showing a saved query of every card and one of a card
// in ten, beside the same statement stepped through the
// SQLite C API to its first screen of rows plus one count(*) of it. The
// window's figure includes drawing it; "WindowUndrawn" is the same opening
// with the drawing left out, and the cost of a drawing alone is shown
// beside them (it has no direct counterpart).
#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "platform/engine/JetSql.h"
#include "search/ResultQuery.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include "BenchLists.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

int kCards = 100000;
constexpr int kScreen = tv::RecordsetModel::DefaultBatchSize;

const QString &cardFile()
{
    static const QString path = [] {
        const QString p = bench::folder().filePath(QStringLiteral("result.ddb"));
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText}, {1, QStringLiteral("Staff"), tv::FieldNumber},
                    {1, QStringLiteral("Active"), tv::FieldYesNo}};
        tv::WriteCardFile(p, d);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
        for (int n = 1; n <= kCards; ++n) {
            rs.AddNew();
            rs.setValue(0, n);
            rs.setValue(1, QStringLiteral("Company %1").arg(n, 7, 10, QLatin1Char('0')));
            rs.setValue(2, QStringLiteral("City %1").arg(n % 10));
            rs.setValue(3, double(n % 300));
            rs.setValue(4, n % 2 == 0);
            rs.setValue(5, QStringLiteral(" "));
            rs.Update();
        }
        rs.Close();
        db.CreateQueryDef(QStringLiteral("Every card&"), QStringLiteral("SELECT [Index@],[Company],[City],[Staff],[Active] FROM MainData"));
        db.CreateQueryDef(QStringLiteral("City 7&"),
                          QStringLiteral("SELECT [Index@],[Company],[City],[Staff] FROM MainData WHERE ([City] Like '*7*')"));
        db.CommitTrans();
        db.Close();
        return p;
    }();
    return path;
}

sqlite3 *raw()
{
    static sqlite3 *db = bench::openDirect(cardFile());
    return db;
}

QString queryOf(const char *stored)
{
    return QStringLiteral("Select * from [%1]").arg(QLatin1String(stored));
}

// ---- Opening the window ---------------------------------------------------------

// The window itself is made once, on the card file, showing stored (a
// result is shown in the open one): what is timed is showing results again.
tv::ResultQuery *openWindow(const char *stored)
{
    bench::openAsCurrent(cardFile());
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    tv::ResultQuery *w = tv::ShowQueryResult(QString::fromLatin1(stored));
    QCoreApplication::processEvents();
    return w;
}

// A new window each time, as the user gets it from the saved-query list,
// drawn, up to its Total shown: its list counted.
void BM_ResultOpen_Window(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    // "City 7&" holds a card in ten.
    const qint64 rows = QByteArray(stored).startsWith("Every") ? kCards : kCards / 10;
    double total = 0;
    for (auto _ : state) {
        tv::ResultQuery *w = tv::ShowQueryResult(QString::fromLatin1(stored));
        bench::untilCounted(w->MyFlex, rows);
        state.PauseTiming();
        total = w->lblNumber->text().trimmed().toDouble();
        w->close();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = total;
}

// The same, the window's drawing left out: what opening reads, counts and
// sets up in the grid, measured up to the point where the window is ready
// to be drawn.
void BM_ResultOpen_WindowUndrawn(benchmark::State &state, const char *stored)
{
    tv::ResultQuery *w = openWindow(stored);
    for (auto _ : state) {
        tv::ShowQueryResult(QString::fromLatin1(stored));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    w->close();
    delete w;
}

// Painting the window with its first screen of rows, without reading them
// again: the fixed cost of a window on screen, whatever the query.
void BM_ResultPaint_Window(benchmark::State &state, const char *stored)
{
    tv::ResultQuery *w = openWindow(stored);
    for (auto _ : state) {
        w->repaint();
        QCoreApplication::processEvents();
    }
    w->close();
    delete w;
}

// The first opening of the window, cold: a new window each time, as the
// user gets it from the saved-query list, drawn with its first screen.
void BM_ResultOpen_WindowCold(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    double rows = 0;
    for (auto _ : state) {
        tv::ResultQuery *w = tv::ShowQueryResult(QString::fromLatin1(stored));
        QCoreApplication::processEvents();
        state.PauseTiming();
        rows = w->lblNumber->text().trimmed().toDouble();
        w->close();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// A jump of the scroll bar in the window's list sorted by City, descending
// (each jump on a screen of its own); the direct side reads the same screen
// by its position in the same order.
const QString kByCity = QStringLiteral(" ORDER BY [City]  DESC , [Index@] ");

void BM_ResultJump_Window(benchmark::State &state, const char *stored)
{
    tv::ResultQuery *w = openWindow(stored);
    w->lstOrder[0]->setCurrentIndex(w->lstOrder[0]->findText(QStringLiteral("City")));
    w->lstOrder[1]->setCurrentIndex(1);
    w->optZ->setChecked(true);
    w->cmdMakeOrder_Click();
    // Jumps over the whole list (the Total may not be shown yet).
    const qint64 rows = kCards;
    qint64 k = 0;
    for (auto _ : state)
        bench::jumpTo(w->MyFlex, bench::jumpTarget(++k, rows));
    state.counters["rows held"] = w->MyFlex->model()->fetchedRows();
    w->close();
    delete w;
}
void BM_ResultJump_Sqlite(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    const QByteArray text = tv::Db.translate(queryOf(stored) + kByCity).toUtf8() + " LIMIT ? OFFSET ?";
    qint64 k = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw(), text.constData(), int(text.size()), &st, nullptr);
        sqlite3_bind_int(st, 1, bench::kShownRows);
        sqlite3_bind_int(st, 2, bench::jumpTarget(++k, kCards));
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
    }
}

// The window's list sorted by City, descending, as the user asks for it:
// the time to show the sorted list and learn its rows to the end, the
// longest single idle step of that, the Total shown with the first screen,
// and a far jump made at once after sorting (before the rows are learnt).
void sortByCity(tv::ResultQuery *w)
{
    w->lstOrder[0]->setCurrentIndex(w->lstOrder[0]->findText(QStringLiteral("City")));
    w->lstOrder[1]->setCurrentIndex(1);
    w->optZ->setChecked(true);
    w->cmdMakeOrder_Click();
}

void BM_ResultLearnSorted_Window(benchmark::State &state, const char *stored)
{
    tv::ResultQuery *w = openWindow(stored);
    double longest = 0, total = 0;
    for (auto _ : state) {
        sortByCity(w);
        total = w->lblNumber->text().trimmed().toDouble();
        longest = bench::longestPass(w->MyFlex, longest);
    }
    state.counters["longest pass ms"] = longest;
    state.counters["Total on first screen"] = total;
    state.counters["rows"] = w->MyFlex->model()->rowCount();
    w->close();
    delete w;
}

void BM_ResultFarJumpSorted_Window(benchmark::State &state, const char *stored)
{
    tv::ResultQuery *w = openWindow(stored);
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sortByCity(w);
        state.ResumeTiming();
        bench::jumpTo(w->MyFlex, int(kCards - bench::kShownRows - 1 - (++k % 97) * 13));
    }
    w->close();
    delete w;
}

// The direct side of the two above: the sorted rows read in order by one statement.
void BM_ResultLearnSorted_Sqlite(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    const QByteArray text = tv::Db.translate(queryOf(stored) + kByCity).toUtf8();
    qint64 n = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw(), text.constData(), int(text.size()), &st, nullptr);
        n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            ++n;
        }
        sqlite3_finalize(st);
    }
    state.counters["rows"] = double(n);
}

void BM_ResultOpen_Sqlite(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    const QByteArray rows = tv::Db.translate(queryOf(stored)).toUtf8();
    const QByteArray count = tv::Db.translate(QStringLiteral("Select count(*) from [%1]").arg(QLatin1String(stored))).toUtf8();
    qint64 total = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw(), rows.constData(), int(rows.size()), &st, nullptr);
        const int cols = sqlite3_column_count(st);
        for (int n = 0; n < kScreen && sqlite3_step(st) == SQLITE_ROW; ++n)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(raw(), count.constData(), int(count.size()), &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            total = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    state.counters["rows"] = double(total);
}

// The window of every card opened and its list learnt through the event
// loop, the window shown: the longest pass of the loop meanwhile, beside
// the count and the ids read by one statement each.
void BM_ResultLongestPass_Window(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbOK); });
    double longest = 0;
    for (auto _ : state) {
        tv::ResultQuery *w = tv::ShowQueryResult(QString::fromLatin1(stored));
        longest = bench::longestPass(w->MyFlex, longest);
        state.PauseTiming();
        w->close();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest pass ms"] = longest;
}
void BM_ResultLongestPass_Sqlite(benchmark::State &state, const char *stored)
{
    bench::openAsCurrent(cardFile());
    const QByteArray rows = tv::Db.translate(queryOf(stored)).toUtf8();
    const QByteArray ids = "SELECT \"" + QByteArray(dao::jet::RowidColumn) + "\" FROM (" + rows + ")";
    const QByteArray count = "SELECT count(*) FROM (" + rows + ")";
    for (auto _ : state) {
        for (const QByteArray &text : {count, ids}) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw(), text.constData(), int(text.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        }
    }
}

BENCHMARK_CAPTURE(BM_ResultOpen_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultOpen_Sqlite, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultOpen_WindowUndrawn, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultPaint_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultOpen_WindowCold, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultJump_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultJump_Sqlite, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultLearnSorted_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultLearnSorted_Sqlite, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultFarJumpSorted_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultLongestPass_Window, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultLongestPass_Sqlite, every_card, "Every card&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultOpen_Window, city_7, "City 7&")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResultOpen_Sqlite, city_7, "City 7&")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    kCards = bench::takeCards(argc, argv, kCards);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cardFile();
    return bench::run(argc, argv);
}
