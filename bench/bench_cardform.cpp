// The card form on the largest design (100 fields on ten pages) and a card
// file of 100,000 cards (--cards=N for another number): showing a card, the
// next and previous commands, a typed card number, OK in the card form and
// a card added through the new-card form, beside the bare SQL of the same
// reads and writes run straight through SQLite.
//
// Cards carry even numbers only (2, 4, ... 200,000), so an odd typed
// number takes the nearest-card lookup.
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "platform/MsgBox.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Reminders.h"

#include "BenchCardForm.h"
#include "BenchSupport.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

using namespace tv;

namespace {
// Number of cards written by fillCards; main replaces it from --cards before the file is built.
// Card c gets index 2*c, so the last card is 2*CardCount.
int CardCount = 100000;
constexpr int FieldsPerPage = 10;
QString g_path;
Main *g_main = nullptr;

QString customerName(qint32 card)
{
    return QStringLiteral("Customer %1 Trading").arg(card);
}

QString fieldName(int page, int i)
{
    return QStringLiteral("F%1_%2").arg(page).arg(i);
}

// Gives the type of each page field from its page and position; fillCards binds values by it and
// Raw finds the date columns by it. A change here changes both the design and the values written.
int fieldType(int page, int i)
{
    return (page + i) % 4;   // the four types in turn
}

// Ten pages of FieldsPerPage fields each, with Company as the main field; main writes this design
// to the card file before any card is filled.
CardFileDesign bigDesign()
{
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    for (int p = 1; p <= 10; ++p) {
        d.pageNames[size_t(p - 1)] = QStringLiteral("Page %1").arg(p);
        for (int i = 0; i < FieldsPerPage; ++i)
            d.fields.append({p, fieldName(p, i), fieldType(p, i)});
    }
    return d;
}

// Fills MainData through one prepared statement, every field with a value,
// and gives every tenth card a reminder on its first date field.
void fillCards()
{
    // The column list and the "?" list grow together, three fixed columns and then the page fields
    // in the same page and field order as the binding loop below. The bind positions depend on
    // that order.
    QStringList cols{QStringLiteral("[Index@]"), QStringLiteral("[Company]"), QStringLiteral("[Remarks]")};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    for (int p = 1; p <= 10; ++p) {
        for (int i = 0; i < FieldsPerPage; ++i) {
            cols << QStringLiteral("[%1]").arg(fieldName(p, i));
            marks << QStringLiteral("?");
        }
    }
    const QString jet = QStringLiteral("Insert Into MainData (%1) Values (%2)").arg(cols.join(u','), marks.join(u','));
    sqlite3 *h = Db.handle();
    const QByteArray sql = Db.translate(jet).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("insert: %s", sqlite3_errmsg(h));
    // All CardCount inserts and the reminders go into one transaction, committed at the end.
    Db.BeginTrans();
    const QDate base(2024, 1, 1);
    for (int c = 1; c <= CardCount; ++c) {
        // Resets the one prepared statement so each card reuses it; pos restarts at 1 for every
        // card.
        sqlite3_reset(st);
        int pos = 1;
        // Card 1 gets index 2 and card 100,000 gets index 200,000. The company name carries the
        // same even number.
        sqlite3_bind_int(st, pos++, c * 2);
        const QByteArray name = customerName(c * 2).toUtf8();
        sqlite3_bind_text(st, pos++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, pos++, "Remarks of this card", -1, SQLITE_STATIC);
        for (int p = 1; p <= 10; ++p) {
            for (int i = 0; i < FieldsPerPage; ++i) {
                switch (fieldType(p, i)) {
                case FieldText: sqlite3_bind_text(st, pos++, "Some text value", -1, SQLITE_STATIC); break;
                // The number field differs on every card, for example 123456789013 on card 1.
                case FieldNumber: sqlite3_bind_double(st, pos++, 123456789012.0 + c); break;
                case FieldYesNo: sqlite3_bind_int(st, pos++, c % 2); break;
                default: {
                    // Dates cycle through one year from 2024-01-01 as ISO text: card 1 gets
                    // 2024-01-02, and card 365 gets 2024-01-01 again.
                    const QByteArray d = base.addDays(c % 365).toString(Qt::ISODate).toUtf8();
                    sqlite3_bind_text(st, pos++, d.constData(), int(d.size()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
        }
        // Any insert that does not finish stops the run at once, so the benchmarks never run on a
        // partly filled file.
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(h));
    }
    sqlite3_finalize(st);
    // The first date field is field 3 of page 1 ((1 + 3) % 4 == 3).
    for (int c = 10; c <= CardCount; c += 10)
        SaveReminderDate(fieldName(1, 2), c * 2, QStringLiteral("2024-02-01"), QStringLiteral("Ann,Bob"));
    Db.CommitTrans();
}

ShowTable *cardForm()
{
    // Every window benchmark fetches the card form through this call, so they all share the same
    // g_main.
    return bench::cardForm(g_main, 2);
}

void BM_ShowCard_Window(benchmark::State &state)
{
    ShowTable *f = cardForm();
    qint32 card = 2000;
    for (auto _ : state) {
        // Alternates between two cards so that no show finds the card already on screen.
        card = card == 2000 ? 2020 : 2000;   // 2020 has a reminder
        // The loop treats any return value other than 1 as a failure.
        if (f->ShowIndex(card) != 1)
            state.SkipWithError("card not shown");
    }
}
BENCHMARK(BM_ShowCard_Window)->Unit(benchmark::kMicrosecond);

// The next card; drawn: the main window with the card form then drawn
// whole, as a picture of the screen.
void nextCard(benchmark::State &state, bool drawn)
{
    ShowTable *f = cardForm();
    f->ShowIndex(2);
    for (auto _ : state) {
        // CurrentCardIndex is the shown card. On reaching the last card the form goes back to card
        // 2, with the timer paused, so the loop never steps past the end.
        if (CurrentCardIndex >= 2 * CardCount) {
            state.PauseTiming();
            f->ShowIndex(2);
            state.ResumeTiming();
        }
        g_main->cmdUp_Click();   // asks for the odd number above: the nearest card
        if (drawn)
            benchmark::DoNotOptimize(g_main->grab());
    }
}
void BM_NextCard_Window(benchmark::State &state) { nextCard(state, false); }
void BM_NextCard_WindowDrawn(benchmark::State &state) { nextCard(state, true); }
BENCHMARK(BM_NextCard_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextCard_WindowDrawn)->Unit(benchmark::kMicrosecond);

void BM_PreviousCard_Window(benchmark::State &state)
{
    ShowTable *f = cardForm();
    // Starts on the last card and steps down. The check below rewinds to the last card, untimed,
    // once card 2 is reached.
    f->ShowIndex(2 * CardCount);
    for (auto _ : state) {
        if (CurrentCardIndex <= 2) {
            state.PauseTiming();
            f->ShowIndex(2 * CardCount);
            state.ResumeTiming();
        }
        g_main->cmdDown_Click();
    }
}
BENCHMARK(BM_PreviousCard_Window)->Unit(benchmark::kMicrosecond);

void BM_TypedNumber_Window(benchmark::State &state)
{
    ShowTable *f = cardForm();
    // Fixed seed 7, the same as the SQLite version, so both run the same sequence of numbers.
    std::mt19937 rng(7);
    // The range runs up to 10 past the last index, so some numbers fall above every card, and odd
    // numbers match no card. Both cases take the nearest-card lookup.
    std::uniform_int_distribution<qint32> pick(1, 2 * CardCount + 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(f->ShowIndex(pick(rng)));
}
BENCHMARK(BM_TypedNumber_Window)->Unit(benchmark::kMicrosecond);

// OK in the card form on a card in the middle of the file whose name was
// changed: the name checked against every other card's, the stored card
// compared with the one shown, the row written, committed and shown again.
void BM_SaveCard_Window(benchmark::State &state)
{
    ShowTable *f = cardForm();
    // A middle card: 2*(100000/2) = 100,000 for the default count.
    const qint32 card = 2 * (CardCount / 2);
    f->ShowIndex(card);
    int round = 0;
    for (auto _ : state) {
        // Odd rounds add " Renamed" and even rounds remove it, so every OK stores a name that
        // differs from the stored one.
        f->NameRecord->setText(customerName(card) + (++round % 2 ? QStringLiteral(" Renamed") : QString()));
        if (f->EditData_Click() != SaveOutcome::Saved) {
            state.SkipWithError("card not saved");
            break;
        }
    }
    // Puts back the original name so later benchmarks find the file as fillCards left it.
    f->NameRecord->setText(customerName(card));
    f->EditData_Click();
}
BENCHMARK(BM_SaveCard_Window)->Unit(benchmark::kMillisecond);

// A card added through the new-card form: the form opened, a name typed,
// OK (the name checked, the row added and committed) and the card shown in
// the card form. The cards added are taken back afterwards.
void BM_NewCard_Window(benchmark::State &state)
{
    // Called only for its side effect, which makes the card form exist before new cards are added.
    cardForm();
    int added = 0;
    for (auto _ : state) {
        g_main->NewCard();
        // NewCard is expected to leave the new-card form open. A missing instance ends the loop
        // instead of dereferencing null.
        EditTable *f = EditTable::instance();
        if (!f) {
            state.SkipWithError("no new-card form");
            break;
        }
        f->NameRecord->setText(QStringLiteral("New customer %1").arg(++added));
        if (f->EditData_Click() != SaveOutcome::Saved) {
            state.SkipWithError("card not added");
            break;
        }
    }
    // Cards added here take indexes above 2*CardCount, so this delete removes exactly those. Card
    // 2 is then shown so later benchmarks start from a known card.
    Db.Execute(QStringLiteral("Delete from MainData where [Index@] > ?"), {2 * CardCount});
    cardForm()->ShowIndex(2);
}
BENCHMARK(BM_NewCard_Window)->Unit(benchmark::kMillisecond);

// ---- The same reads on a bare SQLite connection ----------------------------

struct Raw
{
    // Connection of its own to g_path, separate from Db, so these reads skip the engine layer.
    sqlite3 *db = nullptr;
    sqlite3_stmt *row = nullptr;
    sqlite3_stmt *above = nullptr;
    sqlite3_stmt *below = nullptr;
    sqlite3_stmt *reminder = nullptr;
    // Column positions, in a row of MainData, of the fields whose type is FieldDate. readCard uses
    // them to decide whether to read the reminder.
    QList<int> dateColumns;

    // Sends the Jet-style text through Db.translate, the same way the engine would, so both sides
    // run the same SQL. A statement that fails to prepare ends the run.
    sqlite3_stmt *prepare(const QString &jet)
    {
        const QByteArray sql = Db.translate(jet).toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("prepare %s: %s", sql.constData(), sqlite3_errmsg(db));
        return st;
    }

    // Read-only by default; the write benchmarks pass SQLITE_OPEN_READWRITE and then call
    // prepareWrites.
    explicit Raw(int flags = SQLITE_OPEN_READONLY)
    {
        db = bench::openDirect(g_path, flags);
        row = prepare(QStringLiteral("Select * from MainData WHERE [Index@] = ?"));
        above = prepare(QStringLiteral("Select [Index@] from MainData WHERE [Index@] > ? ORDER BY [Index@]"));
        below = prepare(QStringLiteral("Select [Index@] from MainData WHERE [Index@] < ? ORDER BY [Index@] DESC"));
        reminder = prepare(QStringLiteral("Select * from TableDatesRemainder Where [Index] = ?"));
        // Counting starts at column 2 and takes the page fields in bigDesign order.
        for (int p = 1, col = 2; p <= 10; ++p)
            for (int i = 0; i < FieldsPerPage; ++i, ++col)
                if (fieldType(p, i) == FieldDate)
                    dateColumns << col;
    }
    // The writes of OK and of the new-card form (on a connection opened
    // for writing): the name looked up, the card read, its row written.
    sqlite3_stmt *byName = nullptr;
    sqlite3_stmt *rename = nullptr;
    sqlite3_stmt *highest = nullptr;
    sqlite3_stmt *insert = nullptr;

    void prepareWrites()
    {
        byName = prepare(QStringLiteral("Select [Index@] from MainData where [Company] = ?"));
        rename = prepare(QStringLiteral("Update MainData Set [Company] = ? Where [Index@] = ?"));
        highest = prepare(QStringLiteral("Select Max([Index@]) from MainData"));
        insert = prepare(QStringLiteral("Insert Into MainData ([Index@], [Company]) Values (?, ?)"));
    }

    // Walks every row carrying the name. It reports a clash only when one of those rows has an
    // index other than except, so a card keeping its own name is not a clash.
    bool nameTaken(const QByteArray &name, qint32 except)
    {
        sqlite3_reset(byName);
        sqlite3_bind_text(byName, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        while (sqlite3_step(byName) == SQLITE_ROW)
            if (sqlite3_column_int(byName, 0) != except)
                return true;
        return false;
    }

    void saveCard(qint32 card, const QByteArray &name)
    {
        // BEGIN IMMEDIATE takes the write lock before the name check, so the check and the update
        // happen under one lock.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (!nameTaken(name, card)) {
            // Reads the stored card before the update and again after it, as the form compares the
            // stored card and then shows it again.
            readCard(card);
            sqlite3_reset(rename);
            sqlite3_bind_text(rename, 1, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_int(rename, 2, card);
            sqlite3_step(rename);
            readCard(card);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    void addCard(const QByteArray &name)
    {
        // Max+1 is read outside the transaction, with the statement reset at once. After 200,000
        // the first new card is 200,001, and every later one stays above 2*CardCount, so the undo
        // in BM_NewCard_Sqlite catches them all.
        sqlite3_reset(highest);
        sqlite3_step(highest);
        const qint32 card = sqlite3_column_int(highest, 0) + 1;
        sqlite3_reset(highest);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Passing 0 as the exception means any card with this name counts as a clash.
        if (!nameTaken(name, 0)) {
            sqlite3_reset(insert);
            sqlite3_bind_int(insert, 1, card);
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_step(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        readCard(card);
    }

    ~Raw()
    {
        // Write statements never prepared are still null, and sqlite3_finalize on null does
        // nothing.
        for (sqlite3_stmt *st : {byName, rename, highest, insert})
            sqlite3_finalize(st);
        for (sqlite3_stmt *st : {row, above, below, reminder})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Runs a one-parameter statement from the start and reports whether it gave a row. It writes
    // column 0 into out when asked. The statement is left on its row, so readCard can read the
    // reminder's columns after calling it.
    static bool first(sqlite3_stmt *st, qint32 n, qint32 *out = nullptr)
    {
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, n);
        if (sqlite3_step(st) != SQLITE_ROW)
            return false;
        if (out)
            *out = sqlite3_column_int(st, 0);
        return true;
    }

    // The card's row, every column read, and its reminder row when a date
    // field holds a date (as the form reads them).
    void readCard(qint32 n)
    {
        sqlite3_reset(row);
        sqlite3_bind_int(row, 1, n);
        // A missing card returns quietly with no columns read.
        if (sqlite3_step(row) != SQLITE_ROW)
            return;
        const int cols = sqlite3_column_count(row);
        for (int i = 0; i < cols; ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(row, i));
        bool anyDate = false;
        for (int c : dateColumns)
            anyDate = anyDate || sqlite3_column_type(row, c) != SQLITE_NULL;
        if (anyDate && first(reminder, n)) {
            const int rc = sqlite3_column_count(reminder);
            for (int i = 0; i < rc; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(reminder, i));
        }
    }

    // Exact card first. Otherwise it searches in the direction of travel and falls back the other
    // way, and returns 0 when the file is empty. With current 2 and n 3: no card 3, and the next
    // card above is 4. With n 200,005: nothing lies above, so the result is 200,000 from below.
    qint32 nearest(qint32 n, qint32 current)
    {
        qint32 found = 0;
        if (first(row, n, &found))
            return found;
        if (n > current)
            return first(above, n, &found) || first(below, n, &found) ? found : 0;
        return first(below, n, &found) || first(above, n, &found) ? found : 0;
    }
};

void BM_ShowCard_Sqlite(benchmark::State &state)
{
    Raw raw;
    qint32 card = 2000;
    for (auto _ : state) {
        card = card == 2000 ? 2020 : 2000;
        raw.readCard(card);
    }
}
BENCHMARK(BM_ShowCard_Sqlite)->Unit(benchmark::kMicrosecond);

void BM_NextCard_Sqlite(benchmark::State &state)
{
    Raw raw;
    qint32 current = 2;
    for (auto _ : state) {
        // Wraps back to card 2 after the last card, without pausing the timer, unlike the window
        // version.
        if (current >= 2 * CardCount)
            current = 2;
        // current + 1 is odd, so the exact lookup always misses and the "above" query finds the
        // next even card.
        current = raw.nearest(current + 1, current);
        raw.readCard(current);
    }
}
BENCHMARK(BM_NextCard_Sqlite)->Unit(benchmark::kMicrosecond);

void BM_PreviousCard_Sqlite(benchmark::State &state)
{
    Raw raw;
    qint32 current = 2 * CardCount;
    for (auto _ : state) {
        if (current <= 2)
            current = 2 * CardCount;
        current = raw.nearest(current - 1, current);
        raw.readCard(current);
    }
}
BENCHMARK(BM_PreviousCard_Sqlite)->Unit(benchmark::kMicrosecond);

void BM_TypedNumber_Sqlite(benchmark::State &state)
{
    Raw raw;
    std::mt19937 rng(7);
    std::uniform_int_distribution<qint32> pick(1, 2 * CardCount + 10);
    qint32 current = 2;
    for (auto _ : state) {
        // Like the window version, the direction of the fallback depends on the card shown before.
        current = raw.nearest(pick(rng), current);
        raw.readCard(current);
    }
}
BENCHMARK(BM_TypedNumber_Sqlite)->Unit(benchmark::kMicrosecond);

void BM_SaveCard_Sqlite(benchmark::State &state)
{
    Raw raw(SQLITE_OPEN_READWRITE);
    raw.prepareWrites();
    // Same middle card and the same alternating name as BM_SaveCard_Window.
    const qint32 card = 2 * (CardCount / 2);
    int round = 0;
    for (auto _ : state)
        raw.saveCard(card, (customerName(card) + (++round % 2 ? QStringLiteral(" Renamed") : QString())).toUtf8());
    // Puts back the original name once the timed loop ends.
    raw.saveCard(card, customerName(card).toUtf8());
}
BENCHMARK(BM_SaveCard_Sqlite)->Unit(benchmark::kMillisecond);

void BM_NewCard_Sqlite(benchmark::State &state)
{
    Raw raw(SQLITE_OPEN_READWRITE);
    raw.prepareWrites();
    int added = 0;
    for (auto _ : state)
        raw.addCard(QStringLiteral("New customer %1").arg(++added).toUtf8());
    // Raw SQLite text with the identifier in double quotes, since this statement does not go
    // through translate. It removes every card above 2*CardCount.
    const std::string undo = "DELETE FROM MainData WHERE \"Index@\" > " + std::to_string(2 * CardCount);
    sqlite3_exec(raw.db, undo.c_str(), nullptr, nullptr, nullptr);
}
BENCHMARK(BM_NewCard_Sqlite)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv)
{
    // bench::takeCards sets the card count from --cards before anything is built.
    CardCount = bench::takeCards(argc, argv, CardCount);
    // Falls back to the offscreen platform when none is set. It must be set before QApplication is
    // made.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Every message box during the run is answered vbNo without being shown.
    tv::testing::setMsgAnswerer([](const tv::ShownMessage &) { return int(tv::vbNo); });
    g_path = bench::pathIn(QStringLiteral("big.ddb"));
    // The file must be written, made current and filled before Main is made, because the form
    // reads it from the start.
    WriteCardFile(g_path, bigDesign());
    AdoptNewCardFile(g_path);
    fillCards();

    Main main;
    g_main = &main;
    main.show();
    registerCardForms();

    const int rc = bench::run(argc, argv);

    // Child forms are unloaded while Main still exists, and g_main is cleared before Db is closed.
    main.UnloadChildForms();
    g_main = nullptr;
    Db.Close();
    return rc;
}
