// Inside the engine: the texts of its errors.
#pragma once

#include "platform/engine/Dao.h"

#include <sqlite3.h>

#include <QString>

namespace dao {

// What a failed SQLite call means for the file at path: the text to show,
// and the code it is thrown with (set in code). db gives SQLite's own
// text where there is one.
QString describe(int rc, sqlite3 *db, const QString &path, EngineError::Code &code);
QString readOnlyMessage(const QString &path);
// The error of rows whose columns another copy of the program changed.
EngineError designChanged();
// The system's text for an error number; safe in any thread.
QString errorText(int err);

}  // namespace dao
