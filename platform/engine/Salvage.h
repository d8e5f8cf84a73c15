// A damaged card file rebuilt into a new file from every row that can be read.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

#include <functional>
#include <memory>

namespace dao {
struct DatabaseImpl;
}

namespace dao::maintenance {

// Rebuilds the file at path into rebuilt from every row that can be read;
// wrap makes the rebuilt file's connection a Database for guide.
void salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
             const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report);

}  // namespace dao::maintenance
