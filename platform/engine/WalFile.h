// The "-wal" file SQLite keeps beside a database in WAL journal mode, read
// as SQLite reads it when it recovers the file.
#pragma once

#include <QString>

namespace dao::maintenance {

// What a "-wal" file holds.
struct WalContent
{
    bool exists = false;
    qint64 size = 0;
    // Transactions that SQLite applies: the frames up to the last commit
    // of the unbroken run from the start.
    qint64 framesApplied = 0;
    // It holds more than SQLite applies that was committed: a header that
    // cannot be read over frames, or a frame of the file's current run
    // that marks a commit beyond a damaged frame. Frames of a transaction
    // that never committed, and frames an earlier run left, are not.
    bool damaged = false;
};

// Reads the "-wal" file at walPath; a file that cannot be read is damaged.
WalContent readWal(const QString &walPath);

}  // namespace dao::maintenance
