// The card-file engine beside plain SQLite on a file of 100,000 cards with
// 20 fields (--cards=N for another number): adding cards, reading one
// card, changing one, a Like search over card names, a sort by name and a
// full scan. Each pair runs the same statement, once through the engine and
// once through the SQLite C API on a connection with the card files' own
// collation and Like.
#include "platform/engine/Dao.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

int kCards = 100000;
constexpr int kAdded = 50000;

// How the engine is handed a new card's values: by position, by field name
// in the order of the columns, or by field name in another order and
// another case than the design's (as a form sets them, page by page, with
// the names its controls carry).
enum class SetBy { Position, Name, NameAnyOrder };

// Adds cards first to last to MainData through the engine, with the values
// the direct side writes.
void addThroughEngine(dao::Database &db, int first, int last, SetBy by)
{
    const tv::CardFileDesign d = bench::twentyFields();
    QStringList names{QStringLiteral("Index@"), d.mainField};
    for (const tv::DesignField &f : d.fields)
        names << f.name;
    names << QStringLiteral("Remarks");
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    if (by == SetBy::NameAnyOrder) {
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
        for (int i = 0; i < names.size(); ++i)
            names[i] = i % 2 ? names[i].toUpper() : names[i].toLower();
    }
    const auto value = [&](int n, int col) -> QVariant {
        if (col == 0)
            return n;
        if (col == 1)
            return bench::cardName(n);
        const int i = col - 2;
        if (i >= d.fields.size())
            return QStringLiteral(" ");
        switch (d.fields[i].type) {
        case tv::FieldText: return bench::textValue(n, i);
        case tv::FieldNumber: return bench::numberValue(n, i);
        case tv::FieldYesNo: return bench::yesNoValue(n, i);
        default: return bench::dateValue(n);
        }
    };
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    for (int n = first; n <= last; ++n) {
        rs.AddNew();
        for (const int col : order) {
            if (by == SetBy::Position)
                rs.setValue(col, value(n, col));
            else
                rs.setValue(names.at(col), value(n, col));
        }
        rs.Update();
    }
    rs.Close();
}

const QString &sharedFile()
{
    static const QString path = [] {
        const QString p = bench::folder().filePath(QStringLiteral("shared.ddb"));
        tv::WriteCardFile(p, bench::twentyFields());
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        addThroughEngine(db, 1, kCards, SetBy::Name);
        db.CommitTrans();
        db.Close();
        return p;
    }();
    return path;
}

// The same cards with the index of text found anywhere in a card's name
// that the program keeps (made as it opens the file).
const QString &indexedFile()
{
    static const QString path = [] {
        const QString p = bench::folder().filePath(QStringLiteral("indexed.ddb"));
        QFile::copy(sharedFile(), p);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        db.Close();
        return p;
    }();
    return path;
}

// What a column reads as for the engine's callers, by its declared type.
enum class ReadAs { Text, Whole, Number, YesNo, Date, Stored };

ReadAs readAs(const char *decl)
{
    const auto starts = [decl](const char *p) { return std::strncmp(decl, p, std::strlen(p)) == 0; };
    if (!decl)
        return ReadAs::Stored;
    if (starts("BOOLEAN"))
        return ReadAs::YesNo;
    if (starts("LONG"))
        return ReadAs::Whole;
    if (starts("DOUBLE") || starts("CURRENCY"))
        return ReadAs::Number;
    if (starts("DATETIME"))
        return ReadAs::Date;
    return ReadAs::Text;
}

int twoOrFour(const unsigned char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Column i of the current row as the value a caller of the engine gets:
// text as QString, whole numbers as int, numbers as double, Yes/No as bool,
// dates ("yyyy-MM-dd") as QDate.
QVariant valueOf(sqlite3_stmt *st, int i, ReadAs as)
{
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL)
        return as == ReadAs::YesNo ? QVariant(false) : QVariant();
    switch (as) {
    case ReadAs::YesNo: return QVariant(sqlite3_column_double(st, i) != 0);
    case ReadAs::Whole: return QVariant(sqlite3_column_int(st, i));
    case ReadAs::Number: return QVariant(sqlite3_column_double(st, i));
    case ReadAs::Date: {
        const unsigned char *p = sqlite3_column_text(st, i);
        if (sqlite3_column_bytes(st, i) == 10)
            return QDate(twoOrFour(p, 4), twoOrFour(p + 5, 2), twoOrFour(p + 8, 2));
        return QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_column_bytes(st, i));
    }
    case ReadAs::Stored:
        if (storage == SQLITE_INTEGER)
            return QVariant(sqlite3_column_int64(st, i));
        if (storage == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(st, i));
        break;
    case ReadAs::Text: break;
    }
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
}

// Steps a statement to its end, reading column col of each row (or every
// column when col is -1) as the values the engine's callers get.
int64_t drain(sqlite3_stmt *st, int col)
{
    int64_t bytes = 0;
    const int n = sqlite3_column_count(st);
    std::vector<ReadAs> as(size_t(n), ReadAs::Stored);
    for (int i = 0; i < n; ++i)
        as[size_t(i)] = readAs(sqlite3_column_decltype(st, i));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int from = col < 0 ? 0 : col, to = col < 0 ? n : col + 1;
        for (int i = from; i < to; ++i) {
            const QVariant v = valueOf(st, i, as[size_t(i)]);
            bytes += v.typeId() == QMetaType::QString ? v.toString().size() : 1;
        }
    }
    return bytes;
}

int64_t drain(dao::Recordset rs, int col)
{
    int64_t bytes = 0;
    const int n = rs.FieldCount();
    while (!rs.Eof()) {
        const int from = col < 0 ? 0 : col, to = col < 0 ? n : col + 1;
        for (int i = from; i < to; ++i) {
            const QVariant v = rs.Fields(i);
            bytes += v.typeId() == QMetaType::QString ? v.toString().size() : 1;
        }
        rs.MoveNext();
    }
    return bytes;
}

// (a) Adding 50,000 cards in one transaction to the file (taken back
// afterwards): through the engine by field name in column order, by field
// name in another order and case, and by position, beside one prepared INSERT on a connection with the
// engine's page cache and checks.
void addCards(benchmark::State &state, SetBy by, const QString &file)
{
    dao::Database db = dao::DBEngine::OpenDatabase(file);
    for (auto _ : state) {
        db.BeginTrans();
        addThroughEngine(db, kCards + 1, kCards + kAdded, by);
        state.PauseTiming();
        db.Rollback();
        state.ResumeTiming();
    }
    state.counters["cards added"] = kAdded;
}

void BM_AddCards_Engine(benchmark::State &state) { addCards(state, SetBy::Name, sharedFile()); }
void BM_AddCards_EngineAnyOrder(benchmark::State &state) { addCards(state, SetBy::NameAnyOrder, sharedFile()); }
void BM_AddCards_EngineByPosition(benchmark::State &state) { addCards(state, SetBy::Position, sharedFile()); }
void BM_AddCards_EngineIndexed(benchmark::State &state) { addCards(state, SetBy::Name, indexedFile()); }

void addCardsDirect(benchmark::State &state, const QString &file, bool indexed)
{
    sqlite3 *db = bench::openDirect(file, SQLITE_OPEN_READWRITE);
    sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    const tv::CardFileDesign d = bench::twentyFields();
    // The index of text takes each card's name as the engine gives it.
    sqlite3_stmt *upkeep = nullptr;
    if (indexed)
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO \"~find.MainData.Company\" (rowid, x) SELECT rowid, \"Company\" FROM \"MainData\" "
                           "WHERE rowid = ?1 AND \"Company\" IS NOT NULL",
                           -1, &upkeep, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        bench::insertCards(db, d, kCards + 1, kCards + kAdded, upkeep);
        state.PauseTiming();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(upkeep);
    sqlite3_close(db);
    state.counters["cards added"] = kAdded;
}

void BM_AddCards_Direct(benchmark::State &state) { addCardsDirect(state, sharedFile(), false); }
void BM_AddCards_DirectIndexed(benchmark::State &state) { addCardsDirect(state, indexedFile(), true); }

// (b) Reading one card by number.
void BM_ReadCard_Engine(benchmark::State &state)
{
    dao::Database db = dao::DBEngine::OpenDatabase(sharedFile());
    std::mt19937 rng(1);
    for (auto _ : state) {
        const int n = int(rng() % kCards) + 1;
        benchmark::DoNotOptimize(drain(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = %1").arg(n)), -1));
    }
}

void BM_ReadCard_Direct(benchmark::State &state)
{
    sqlite3 *db = bench::openDirect(sharedFile());
    std::mt19937 rng(1);
    for (auto _ : state) {
        const int n = int(rng() % kCards) + 1;
        const std::string sql = "SELECT * FROM MainData WHERE \"Index@\" = " + std::to_string(n);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        benchmark::DoNotOptimize(drain(st, -1));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// (c) Like '*word*' over the card names.
void BM_LikeName_Engine(benchmark::State &state)
{
    dao::Database db = dao::DBEngine::OpenDatabase(sharedFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] Like '*network*'")), 1));
}

void BM_LikeName_Direct(benchmark::State &state)
{
    // The statement the engine runs, with the same Like function.
    std::string sql;
    {
        dao::Database engine = dao::DBEngine::OpenDatabase(sharedFile());
        sql = engine.translate(QStringLiteral("Select * from MainData where [Company] Like '*network*'")).toStdString();
        engine.Close();
    }
    sqlite3 *db = bench::openDirect(sharedFile());
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        benchmark::DoNotOptimize(drain(st, 1));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// (d) A full scan of MainData: the card name of every row, and every column.
void BM_Scan_Engine(benchmark::State &state)
{
    dao::Database db = dao::DBEngine::OpenDatabase(sharedFile());
    const int col = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(db.OpenRecordset(QStringLiteral("Select * from MainData")), col));
}

void BM_Scan_Direct(benchmark::State &state)
{
    sqlite3 *db = bench::openDirect(sharedFile());
    const int col = int(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM MainData", -1, &st, nullptr);
        benchmark::DoNotOptimize(drain(st, col));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// (e) Every card by name: the card files' text order over the whole file.
const QString kByName = QStringLiteral("Select [Index@], [Company] from MainData Order By [Company]");

void BM_SortByName_Engine(benchmark::State &state)
{
    dao::Database db = dao::DBEngine::OpenDatabase(sharedFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(db.OpenRecordset(kByName), -1));
}

void BM_SortByName_Direct(benchmark::State &state)
{
    std::string sql;
    {
        dao::Database engine = dao::DBEngine::OpenDatabase(sharedFile());
        sql = engine.translate(kByName).toStdString();
        engine.Close();
    }
    sqlite3 *db = bench::openDirect(sharedFile());
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        benchmark::DoNotOptimize(drain(st, -1));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

}  // namespace

// One card's text field changed by a statement, many times in one
// transaction: the statement path with its column checks.
void BM_UpdateCard_Engine(benchmark::State &state)
{
    dao::Database db = dao::DBEngine::OpenDatabase(sharedFile());
    std::mt19937 rng(2);
    db.BeginTrans();
    for (auto _ : state) {
        const int n = int(rng() % kCards) + 1;
        benchmark::DoNotOptimize(db.Execute(QStringLiteral("Update MainData SET [Field 1] = ? WHERE [Index@] = ?"),
                                            {QStringLiteral("Changed %1").arg(n), n}));
    }
    db.Rollback();
}
void BM_UpdateCard_Direct(benchmark::State &state)
{
    sqlite3 *db = bench::openDirect(sharedFile(), SQLITE_OPEN_READWRITE);
    std::mt19937 rng(2);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE \"MainData\" SET \"Field 1\" = ? WHERE \"Index@\" = ?", -1, &st, nullptr);
    for (auto _ : state) {
        const int n = int(rng() % kCards) + 1;
        const QByteArray value = QStringLiteral("Changed %1").arg(n).toUtf8();
        sqlite3_bind_text(st, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, n);
        sqlite3_step(st);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sqlite3_changes(db));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

BENCHMARK(BM_AddCards_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddCards_EngineAnyOrder)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddCards_EngineByPosition)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddCards_Direct)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddCards_EngineIndexed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddCards_DirectIndexed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadCard_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCard_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCard_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCard_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LikeName_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeName_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Engine)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Direct)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName_Direct)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    kCards = bench::takeCards(argc, argv, kCards);
    QCoreApplication app(argc, argv);
    sharedFile();
    return bench::run(argc, argv);
}
