// Inside the engine: opening a connection to a file and checking what is
// opened.
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/FileDescription.h"

#include <sqlite3.h>

#include <QString>

#include <memory>
#include <optional>

namespace dao {

// The header number and version of the files described, under the names
// the repair reads them by.
inline const qint32 &kApplicationId = fileDescription().applicationId;
inline const int &kFormatVersion = fileDescription().formatVersion;

// How long a statement waits for another program's lock on the file.
inline constexpr int BusyTimeoutMs = 2000;

// Opens a connection with the engine's settings, through the named file
// layer or SQLite's default; throws on failure.
std::shared_ptr<DatabaseImpl> openConnection(const QString &path, int flags, const char *files = nullptr);
// Reads the header and the design table every file of the described
// format has; refuses a file without them.
void checkCardFile(DatabaseImpl &db);
// A writable file is used in rollback-journal mode: a file an outside
// tool left in WAL mode is switched back, and one that tool still keeps in
// WAL mode is refused (EngineError Locked).
void useRollbackJournal(DatabaseImpl &db);
// The file's change counter as the file holds it now (SQLite counts every
// change stored in rollback-journal mode), read through the connection's
// own descriptor: the caller holds a lock on the file. Nothing when it
// cannot be read.
std::optional<quint32> fileChangeCounter(sqlite3 *db);
// The open connection of d; throws Closed when there is none.
DatabaseImpl &live(const std::shared_ptr<DatabaseImpl> &d);

}  // namespace dao
