// Shared by the list benchmarks: a jump of a grid's scroll bar as the
// user makes it, the rows of the screen it lands on read as the view reads
// them to draw them.
#pragma once

#include "platform/RecordsetModel.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace bench {

// Rows a screen of a list shows.
constexpr int kShownRows = 20;

// The k-th jump's target row, spread over a list of rows so that no two
// jumps in a run land on the same screen.
inline int jumpTarget(qint64 k, qint64 rows)
{
    const qint64 room = std::max<qint64>(1, rows - kShownRows);
    return int((k * 7919 * 257) % room);
}

// Drags the scroll bar to row and reads the screen shown there (drawn,
// where the grid is on screen). A list whose scroll bar does not reach the
// row yet (not counted) reads on up to it first, as dragging the thumb to
// its end again and again would.
inline void jumpTo(tv::FlexGrid *grid, int row)
{
    tv::RecordsetModel *m = grid->model();
    while (m->rowCount() < row + kShownRows && m->canFetchMore())
        m->fetchMore();
    grid->verticalScrollBar()->setValue(row);
    if (grid->isVisible())
        grid->viewport()->repaint();
    const int cols = m->columnCount();
    for (int r = row; r < row + kShownRows && r < m->rowCount(); ++r)
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(m->data(m->index(r, c)));
}

// Runs the event loop, the grid's window shown, until the list has learnt
// all its rows (the program's idle steps, the views' work after each);
// returns the longest pass of the loop in ms, or longest where that is
// longer: the longest a keystroke waits meanwhile.
inline double longestPass(tv::FlexGrid *grid, double longest = 0)
{
    QWidget *top = grid->window();
    if (!top->isVisible())
        top->show();
    tv::RecordsetModel *m = grid->model();
    for (int quiet = 0; quiet < 3;) {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        quiet = m->canFetchMore() ? 0 : quiet + 1;
    }
    return longest;
}

// Runs the event loop, the grid's window shown, until the grid's scroll
// bar stands for rows rows (the list counted), or the list is learnt.
inline void untilCounted(tv::FlexGrid *grid, qint64 rows)
{
    QWidget *top = grid->window();
    if (!top->isVisible())
        top->show();
    tv::RecordsetModel *m = grid->model();
    QCoreApplication::processEvents();
    while (m->rowCount() < rows && m->canFetchMore())
        QCoreApplication::processEvents();
}

// A card file of the benchmarks kept between runs (one of 1,000,000 cards
// takes minutes to build): built once by build(path) in the cache folder
// (TELVORA_BENCH_CACHE, or ~/.cache/telvora-bench) as name, and copied into
// the run's folder for each run, so that what a run writes into it (the
// indexes a sort adds) never reaches the kept file. A new name goes with
// any change of what build writes.
inline QString cachedCardFile(const QString &name, const std::function<void(const QString &)> &build)
{
    QString dir = qEnvironmentVariable("TELVORA_BENCH_CACHE");
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.cache/telvora-bench");
    QDir().mkpath(dir);
    const QString kept = dir + u'/' + name;
    if (!QFile::exists(kept)) {
        const QString part = kept + QStringLiteral(".part");
        QFile::remove(part);
        build(part);
        QFile::rename(part, kept);
    }
    return freshCopy(kept, name);
}

}  // namespace bench
