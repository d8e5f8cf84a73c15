// Descriptors of files that the engine reads beside SQLite, kept open.
#pragma once

#include <QByteArray>
#include <QString>

namespace dao::files {

// A read-only descriptor of the file at path, shared by every reader in the
// process and kept open until forget(path): closing any descriptor of a
// file drops every lock the process holds on it, SQLite's among them, so
// a read beside SQLite must never close one while a connection may hold a
// lock. -1 when the file cannot be opened. Read it with pread() only (it
// is shared between threads).
int keptDescriptor(const QString &path);

// Closes the kept descriptor of the file at path, if any. Only for a file
// no connection of this process has open (a temporary copy about to go).
void forget(const QString &path);

// Reads size bytes at offset of the file at path through its kept
// descriptor; fewer when the file is shorter, empty when it cannot be read.
QByteArray readAt(const QString &path, qint64 offset, qint64 size);

// The size of the file at path, through its kept descriptor; -1 on failure.
qint64 sizeOf(const QString &path);

}  // namespace dao::files
