// New files made like the card file beside them, and copies of a file's bytes.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

#include <functional>
#include <optional>

namespace dao::maintenance {

// Runs a step on the file at path (run returns 0 or the error number of its
// failure, as a test may make it fail); 0 when it was done.
int fileStep(testing::FileStep step, const QString &path, const std::function<int()> &run);

// Creates path as an empty file, failing when it exists, with the permission
// bits of model and, where the process may set them, its owner and group.
void createEmptyLike(const QString &path, const QString &model);
// The same, and returns the new file's descriptor, open for reading and
// writing; the caller closes it.
int createEmptyLikeOpen(const QString &path, const QString &model);

// Copies the bytes of src into dst, an empty file; false when they could
// not all be copied.
bool copyBytes(const QString &src, const QString &dst);

// The same, reading src through its descriptor srcFd (from its start,
// without moving the descriptor's offset), which stays open: a card file is
// read this way while SQLite may hold its locks on it, which closing any
// descriptor of the file would drop.
bool copyBytes(int srcFd, const QString &dst);

// Copies a whole file into dst, which is made like the original.
void copyFileLike(const QString &src, const QString &dst);
// The same, reading src through its open descriptor srcFd.
void copyFileLike(int srcFd, const QString &src, const QString &dst);

// Writes the bytes of the file at from, in order, through write (bytes,
// count, offset) in pieces of 64 KiB; the size written, or -1 when from
// could not be read whole or write failed. A counter given goes into the
// header as the file's change counter.
qint64 writeBytesOf(const QString &from, std::optional<quint32> counter, const std::function<bool(const char *, qint64, qint64)> &write);

}  // namespace dao::maintenance
