// New files made like the card file beside them, and copies of a file's bytes.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace dao::maintenance {

// Creates path as an empty file, failing when it exists, with the permission
// bits of model and, where the process may set them, its owner and group.
void createEmptyLike(const QString &path, const QString &model);
// The same, and returns the new file's descriptor, open for reading and
// writing; the caller closes it.
int createEmptyLikeOpen(const QString &path, const QString &model);

// Copies the bytes of src into dst, an empty file; false when they could
// not all be copied.
bool copyBytes(const QString &src, const QString &dst);

// Copies a whole file into dst, which is made like the original.
void copyFileLike(const QString &src, const QString &dst);

// Writes the bytes of the file at from, in order, through write (bytes,
// count, offset) in pieces of 64 KiB; the size written, or -1 when from
// could not be read whole or write failed. A counter given goes into the
// header as the file's change counter.
qint64 writeBytesOf(const QString &from, std::optional<quint32> counter, const std::function<bool(const char *, qint64, qint64)> &write);

}  // namespace dao::maintenance
