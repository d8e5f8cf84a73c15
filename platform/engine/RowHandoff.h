// Rows handed from a thread that reads them out of the damaged file to the
// thread that writes them into the rebuilt one, so that both go on at once.
#pragma once

#include "platform/engine/LoosePages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dao::maintenance {

// Rows whose texts and blobs live in blocks of the batch itself. A batch
// is used again once its rows are written: its rows and blocks keep their
// room, so that the reading side seldom asks for memory.
class RowBatch
{
public:
    size_t count() const { return count_; }
    // The bytes of texts and blobs its rows hold.
    qsizetype bytes() const { return bytes_; }
    const TreeRow &operator[](size_t i) const { return rows_[i]; }

    // The next row, to be filled and then kept with keep().
    TreeRow &fresh();
    // Keeps the row fresh() gave: its texts (UTF-8) cut where they stop
    // being sound, and they and its blobs copied into the batch's blocks.
    void keep();
    // Empties the batch for use again.
    void clear();

private:
    // n bytes at p, copied into a block.
    QByteArray copy(const char *p, qsizetype n);

    std::vector<TreeRow> rows_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_, large_;
    size_t block_ = 0;      // the block values go to
    qsizetype used_ = 0;    // of it
    qsizetype bytes_ = 0;
};

// The rows between the reading thread and the writing one, in batches.
class RowHandoff
{
public:
    // Thrown to the reading thread once the writing one has given up.
    struct Stopped
    {
    };

    // The reading side: the next row to fill, then handed on with handOn().
    TreeRow &fresh() { return filling_.fresh(); }
    void handOn();
    // The reading side: hands row on. Its texts and blobs are copied, so
    // they may stand for bytes the reader goes on to reuse.
    void put(TreeRow &&row);
    // The reading side: nothing more comes.
    void finishReading();

    // The writing side: gives back the batch it wrote, and takes the next
    // into it; false once the reader finished and every batch was taken.
    bool next(RowBatch &batch);
    // The writing side: no more batches are taken.
    void stop();

private:
    // A batch is handed on at so many rows or bytes, whichever comes
    // first: a damaged file's values may be as long as it claims.
    static constexpr size_t kBatchRows = 512, kBatchesWaiting = 8;
    static constexpr qsizetype kBatchBytes = 1 << 20;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RowBatch> full_, spent_;
    RowBatch filling_;   // the reading side's own
    bool finished_ = false, stopped_ = false;
};

// Runs read in a thread of its own, handing rows on, while write takes each
// of them here, in the order they were handed on. Once write throws, read
// is stopped at its next row; what either threw is thrown on, once both
// are done.
void readWhileWriting(const std::function<void(RowHandoff &)> &read, const std::function<void(const TreeRow &)> &write);

}  // namespace dao::maintenance
