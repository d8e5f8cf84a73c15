// Showing a card whose comment is one long line: the card form fills every
// control and lays out the comments box (the part of it on screen), for a
// comment of 100 KB and of 1 MB, beside reading the same card's row
// straight through SQLite. The time must grow in proportion to the
// comment's length: the figure of 1 MB is printed as a ratio to the figure
// of 100 KB (near 10, not near 100).
//
// The comment is the hardest kind of line to break: letters and digits
// without a blank. "--words" shows a line of words instead.
#include "BenchCardForm.h"
#include "BenchSupport.h"

#include "cards/CardForms.h"
#include "cards/ShowTable.h"
#include "platform/MsgBox.h"
#include "platform/TextBoxes.h"
#include "shell/Main.h"

#include <QApplication>

using namespace tv;

namespace {

constexpr int SmallKiB = 100;
constexpr int LargeKiB = 1024;
bool g_words = false;
QString g_path;
Main *g_main = nullptr;

// The card that holds a comment of kib KiB.
qint32 cardOf(int kib)
{
    return kib == SmallKiB ? 1 : 2;
}

QString comment(int kib)
{
    const QString piece = g_words ? QStringLiteral("lorem ipsum dolor sit amet ") : QStringLiteral("Comment0123456789abcdefghijKLMNOP");
    QString s;
    s.reserve(kib * 1024 + piece.size());
    while (s.size() < kib * 1024)
        s += piece;
    s.truncate(kib * 1024);
    return s;
}

// Two cards with their comments, and a third with a short one to move to
// in between.
void fillCards()
{
    for (const auto &[n, text] : {std::pair{1, comment(SmallKiB)}, std::pair{2, comment(LargeKiB)}, std::pair{3, QStringLiteral("short")}}) {
        Db.Execute(QStringLiteral("Insert Into MainData ([Index@], [Company], [City], [Remarks]) Values (?, ?, ?, ?)"),
                   {n, QStringLiteral("Company %1").arg(n), QStringLiteral("Paris"), text});
    }
}

ShowTable *cardForm()
{
    return bench::cardForm(g_main, 3);
}

// Shows the card and paints its comments box, which lays out the lines on
// screen (a line of one block is laid out whole).
void BM_ShowComment_Window(benchmark::State &state)
{
    ShowTable *f = cardForm();
    auto *box = f ? f->findChild<CommentBox *>(QStringLiteral("DescrText")) : nullptr;
    if (!box) {
        state.SkipWithError("no card form");
        return;
    }
    const qint32 card = cardOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f->ShowIndex(3);
        box->viewport()->repaint();
        state.ResumeTiming();
        if (f->ShowIndex(card) != 1)
            state.SkipWithError("card not shown");
        box->viewport()->repaint();
    }
    if (box->comment().size() != state.range(0) * 1024)
        state.SkipWithError("the comment is not shown whole");
}
BENCHMARK(BM_ShowComment_Window)->Arg(SmallKiB)->Arg(LargeKiB)->Unit(benchmark::kMillisecond);

// The same card's row, every column read as text.
void BM_ShowComment_Sqlite(benchmark::State &state)
{
    sqlite3 *db = bench::openDirect(g_path);
    sqlite3_stmt *row = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM MainData WHERE \"Index@\" = ?1", -1, &row, nullptr);
    const qint32 card = cardOf(int(state.range(0)));
    for (auto _ : state) {
        sqlite3_reset(row);
        sqlite3_bind_int(row, 1, card);
        if (sqlite3_step(row) != SQLITE_ROW) {
            state.SkipWithError("card not read");
            break;
        }
        for (int i = 0; i < sqlite3_column_count(row); ++i) {
            benchmark::DoNotOptimize(sqlite3_column_text(row, i));
            benchmark::DoNotOptimize(sqlite3_column_bytes(row, i));
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
}
BENCHMARK(BM_ShowComment_Sqlite)->Arg(SmallKiB)->Arg(LargeKiB)->Unit(benchmark::kMillisecond);

// The ratios to SQLite, then how the window's time grows with the comment.
class CommentReporter : public bench::RatioReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                const double t = r.GetAdjustedCPUTime();
                auto [it, added] = m_window.emplace(r.benchmark_name(), t);
                if (!added)
                    it->second = std::min(it->second, t);
            }
        }
        bench::RatioReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        bench::RatioReporter::Finalize();
        const std::string base = "BM_ShowComment_Window/";
        const auto small = m_window.find(base + std::to_string(SmallKiB));
        const auto large = m_window.find(base + std::to_string(LargeKiB));
        if (small != m_window.end() && large != m_window.end() && small->second > 0) {
            char line[256];
            std::snprintf(line, sizeof line, "\nShowing a card, 1 MB comment / 100 KB comment (CPU time): %.2fx (in proportion: about 10x)\n",
                          large->second / small->second);
            GetOutputStream() << line;
        }
    }

private:
    std::map<std::string, double> m_window;
};

}  // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--words") == 0)
            g_words = true;
        else
            args.push_back(argv[i]);
    }
    argc = int(args.size());
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, args.data());
    testing::setMsgAnswerer([](const ShownMessage &) { return int(vbNo); });
    g_path = bench::pathIn(QStringLiteral("comments.ddb"));
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.fields = {{1, QStringLiteral("City"), FieldText}};
    WriteCardFile(g_path, d);
    AdoptNewCardFile(g_path);
    fillCards();

    Main main;
    g_main = &main;
    main.show();
    registerCardForms();

    int count = argc;
    benchmark::Initialize(&count, args.data());
    CommentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    main.UnloadChildForms();
    g_main = nullptr;
    Db.Close();
    return 0;
}
