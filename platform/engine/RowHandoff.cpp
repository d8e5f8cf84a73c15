// Rows handed from a reading thread to a writing one.
#include "platform/engine/RowHandoff.h"

#include "platform/engine/RowCopy.h"

#include <cstring>
#include <exception>
#include <thread>

namespace dao::maintenance {

namespace {

// Each block holds 256 << 10 = 262144 bytes, so any value over 65536 bytes (a quarter block) gets
// memory of its own.
constexpr qsizetype kBlock = 256 << 10;

}  // namespace

// The returned array points into the batch's own memory and stays valid only until clear(): large
// values are freed there, and the blocks are filled again.
QByteArray RowBatch::copy(const char *p, qsizetype n)
{
    bytes_ += n;
    // A value larger than a quarter block gets a block of its own, so that
    // blocks are never left mostly empty.
    if (n > kBlock / 4) {
        large_.push_back(std::make_unique<char[]>(size_t(n)));
        std::memcpy(large_.back().get(), p, size_t(n));
        return QByteArray::fromRawData(large_.back().get(), n);
    }
    // Moves on when the value does not fit what is left. For example, with 200000 bytes used,
    // 60000 more still fit, but 65000 go to the next block. A block kept from an earlier use is
    // taken before a new one is made.
    if (blocks_.empty() || used_ + n > kBlock) {
        if (!blocks_.empty())
            ++block_;
        if (block_ == blocks_.size())
            blocks_.push_back(std::make_unique<char[]>(size_t(kBlock)));
        used_ = 0;
    }
    char *at = blocks_[block_].get() + used_;
    if (n > 0)
        std::memcpy(at, p, size_t(n));
    used_ += n;
    return QByteArray::fromRawData(at, n);
}

// The row's values are not cleared here, because the reader fills them. The row counts only once
// keep() advances count_.
TreeRow &RowBatch::fresh()
{
    if (count_ == rows_.size())
        rows_.emplace_back();
    TreeRow &row = rows_[count_];
    row.rowid = 0;
    row.sizes.clear();
    row.cut.clear();
    row.checked = row.moved = row.stray = false;
    return row;
}

void RowBatch::keep()
{
    TreeRow &row = rows_[count_++];
    for (size_t i = 0; i < row.values.size(); ++i) {
        LooseValue &v = row.values[i];
        if (v.kind == LooseValue::Blob) {
            v.bytes = copy(v.bytes.constData(), v.bytes.size());
            continue;
        }
        if (v.kind != LooseValue::Text)
            continue;
        const qint64 size = v.bytes.size(), kept = soundTextLength(v.bytes.constData(), size);
        v.bytes = copy(v.bytes.constData(), qsizetype(kept));
        if (kept == size)
            continue;
        // When cut already marks a value, the size the reader recorded for it stands.
        if (row.cut.size() < row.values.size()) {
            row.cut.resize(row.values.size(), false);
            row.sizes.resize(row.values.size(), 0);
        }
        if (!row.cut[i]) {
            row.cut[i] = true;
            row.sizes[i] = size;
        }
    }
    // With checked set, bindLoose does not measure these texts a second time.
    row.checked = true;
}

// Rows and blocks keep their room; only the large values are freed.
void RowBatch::clear()
{
    count_ = 0;
    bytes_ = 0;
    large_.clear();
    block_ = 0;
    used_ = 0;
}

// A batch goes on at 512 rows or 1 MiB. The reader waits while 8 batches are waiting, and throws
// Stopped once the writer has stopped.
void RowHandoff::handOn()
{
    filling_.keep();
    if (filling_.count() < kBatchRows && filling_.bytes() < kBatchBytes)
        return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || full_.size() < kBatchesWaiting; });
    if (stopped_)
        throw Stopped();
    full_.push_back(std::move(filling_));
    // A batch the writer gave back is used again when there is one. It is cleared after the lock
    // is released, since only the reader touches it.
    if (spent_.empty()) {
        filling_ = RowBatch();
    } else {
        filling_ = std::move(spent_.front());
        spent_.pop_front();
    }
    changed_.notify_all();
    lock.unlock();
    filling_.clear();
}

void RowHandoff::put(TreeRow &&row)
{
    TreeRow &to = fresh();
    to = std::move(row);
    handOn();
}

void RowHandoff::finishReading()
{
    std::lock_guard lock(mutex_);
    // A last, partly filled batch is still passed on unless the writer stopped.
    if (filling_.count() > 0 && !stopped_)
        full_.push_back(std::move(filling_));
    filling_ = RowBatch();
    finished_ = true;
    changed_.notify_all();
}

bool RowHandoff::next(RowBatch &batch)
{
    std::unique_lock lock(mutex_);
    // No more than 8 written batches are kept for reuse.
    if (batch.count() > 0 && spent_.size() < kBatchesWaiting)
        spent_.push_back(std::move(batch));
    batch = RowBatch();
    changed_.wait(lock, [this] { return finished_ || !full_.empty(); });
    if (full_.empty())
        return false;
    batch = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return true;
}

void RowHandoff::stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Dropping the waiting batches and waking the reader lets it throw Stopped at its next handOn.
    full_.clear();
    changed_.notify_all();
}

void readWhileWriting(const std::function<void(RowHandoff &)> &read, const std::function<void(const TreeRow &)> &write)
{
    RowHandoff handoff;
    std::exception_ptr readFailed;
    std::thread reader([&handoff, &read, &readFailed] {
        try {
            read(handoff);
        } catch (const RowHandoff::Stopped &) {
        } catch (...) {
            readFailed = std::current_exception();
        }
        // This runs on every path, so next() can return false rather than wait forever.
        handoff.finishReading();
    });
    try {
        RowBatch batch;
        while (handoff.next(batch))
            for (size_t i = 0; i < batch.count(); ++i)
                write(batch[i]);
    } catch (...) {
        // The reader must be joined before these locals go out of scope.
        handoff.stop();
        reader.join();
        throw;
    }
    reader.join();
    if (readFailed)
        std::rethrow_exception(readFailed);
}

}  // namespace dao::maintenance
