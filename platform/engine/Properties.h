// Inside the engine: the table properties are kept in.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

namespace dao {

// The engine's table of properties, with the columns it creates it with.
inline const char *const PropsTable = "~props";
inline const char *const PropsColumns = "(object TEXT, name TEXT, type INTEGER, value)";

// Makes the table of properties when the file has none yet.
void ensurePropsTable(DatabaseImpl &db);
// Stores property p of object (a table's name; empty for the file's own).
void storeProperty(DatabaseImpl &db, const QString &object, const Property &p);

}  // namespace dao
