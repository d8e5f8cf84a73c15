// Shared by the list benchmarks: a jump of a grid's scroll bar as the
// user makes it, the rows of the screen it lands on read as the view reads
// them to draw them.
#pragma once

#include "platform/RecordsetModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>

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

// Lets a list learn all its rows, as it does while the program is idle
// after its first screen, before the user drags its scroll bar.
inline void learnWhole(tv::FlexGrid *grid)
{
    tv::RecordsetModel *m = grid->model();
    while (m->canFetchMore())
        m->fetchMore();
}

// Lets a list learn all its rows a step at a time, as while the program is
// idle; returns the longest step in ms (the longest the window waits on it)
// or longest, whichever is longer.
inline double learnWholeLongestStep(tv::RecordsetModel *m, double longest = 0)
{
    while (m->canFetchMore()) {
        QElapsedTimer t;
        t.start();
        m->fetchMore();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// Drags the scroll bar to row and reads the screen shown there. A list
// that knows only the rows read so far reads on up to that row first, as
// dragging the thumb to its end again and again would.
inline void jumpTo(tv::FlexGrid *grid, int row)
{
    tv::RecordsetModel *m = grid->model();
    while (m->rowCount() < row + kShownRows && m->canFetchMore())
        m->fetchMore();
    grid->verticalScrollBar()->setValue(row);
    const int cols = m->columnCount();
    for (int r = row; r < row + kShownRows && r < m->rowCount(); ++r)
        for (int c = 0; c < cols; ++c)
            benchmark::DoNotOptimize(m->data(m->index(r, c)));
}

}  // namespace bench
