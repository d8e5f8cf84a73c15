// The card-file engine beside plain SQLite on a file of 100,000 cards with
// 20 fields (--cards=N for another number): building the file, reading one
// card, a Like search over card names, a full scan and compaction. Each pair
// runs the same statement, once through the engine and once through the
// SQLite C API on a connection with the card files' own collation and Like.
#include "platform/engine/Dao.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <random>
#include <vector>

namespace {

int kCards = 100000;

// Fills MainData through the engine, in one transaction, with the values
// the direct side writes.
void fillThroughEngine(dao::Database &db)
{
    const tv::CardFileDesign d = bench::twentyFields();
    db.BeginTrans();
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    for (int n = 1; n <= kCards; ++n) {
        rs.AddNew();
        rs.setValue(0, n);
        rs.setValue(1, bench::cardName(n));
        for (int i = 0; i < d.fields.size(); ++i) {
            switch (d.fields[i].type) {
            case tv::FieldText: rs.setValue(2 + i, bench::textValue(n, i)); break;
            case tv::FieldNumber: rs.setValue(2 + i, bench::numberValue(n, i)); break;
            case tv::FieldYesNo: rs.setValue(2 + i, bench::yesNoValue(n, i)); break;
            default: rs.setValue(2 + i, bench::dateValue(n)); break;
            }
        }
        rs.setValue(2 + int(d.fields.size()), QStringLiteral(" "));
        rs.Update();
    }
    rs.Close();
    db.CommitTrans();
}

const QString &sharedFile()
{
    static const QString path = [] {
        const QString p = bench::folder().filePath(QStringLiteral("shared.ddb"));
        tv::WriteCardFile(p, bench::twentyFields());
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        fillThroughEngine(db);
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

// (a) Building the file and adding the cards.
void BM_Build_Engine(benchmark::State &state)
{
    int k = 0;
    for (auto _ : state) {
        const QString p = bench::folder().filePath(QStringLiteral("build%1.ddb").arg(k++));
        tv::WriteCardFile(p, bench::twentyFields());
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        fillThroughEngine(db);
        db.Close();
        state.PauseTiming();
        QFile::remove(p);
        state.ResumeTiming();
    }
}

void BM_Build_Direct(benchmark::State &state)
{
    // The same schema, created and filled through the C API.
    sqlite3 *src = bench::openDirect(sharedFile());
    std::vector<std::string> ddl;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(src, "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        ddl.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(src);
    const tv::CardFileDesign d = bench::twentyFields();
    int k = 0;
    for (auto _ : state) {
        const QString p = bench::folder().filePath(QStringLiteral("direct%1.ddb").arg(k++));
        sqlite3 *db = bench::openDirect(p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        for (const std::string &stmt : ddl)
            sqlite3_exec(db, stmt.c_str(), nullptr, nullptr, nullptr);
        bench::insertCardsDirect(db, d, kCards);
        sqlite3_close(db);
        state.PauseTiming();
        QFile::remove(p);
        state.ResumeTiming();
    }
}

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

// (e) Compaction: the engine's checked copy beside a plain VACUUM INTO.
void BM_Compact_Engine(benchmark::State &state)
{
    int k = 0;
    for (auto _ : state) {
        const QString p = bench::folder().filePath(QStringLiteral("c%1.ddb").arg(k++));
        dao::DBEngine::CompactDatabase(sharedFile(), p);
        state.PauseTiming();
        QFile::remove(p);
        state.ResumeTiming();
    }
}

void BM_Compact_Direct(benchmark::State &state)
{
    int k = 0;
    for (auto _ : state) {
        const QString p = bench::folder().filePath(QStringLiteral("v%1.ddb").arg(k++));
        sqlite3 *db = bench::openDirect(sharedFile());
        const std::string sql = "VACUUM INTO '" + p.toStdString() + "'";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        state.PauseTiming();
        QFile::remove(p);
        state.ResumeTiming();
    }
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

BENCHMARK(BM_Build_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Build_Direct)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadCard_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCard_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCard_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCard_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LikeName_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeName_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Engine)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Direct)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compact_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compact_Direct)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    kCards = bench::takeCards(argc, argv, kCards);
    QCoreApplication app(argc, argv);
    sharedFile();
    return bench::run(argc, argv);
}
