// Inside the engine: the order a file's text indexes are built in.
#pragma once

#include "platform/engine/Dao.h"

namespace dao {

// Reads the order the file's text indexes were built in; brings them into
// the current order first when mayRebuild and the file allows it.
void settleTextOrder(DatabaseImpl &db, bool mayRebuild);
// Records in the file that its text indexes are in the current order.
void storeTextOrder(DatabaseImpl &db);

}  // namespace dao
