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
// wrap makes the rebuilt file's connection a Database for guide. With
// fromPages, every table is read from its pages, never through SQLite
// (which reads a page that two cells reach for each of them).
void salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
             const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report, bool fromPages = false);

}  // namespace dao::maintenance
