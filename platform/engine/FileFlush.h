// Inside the engine: flushing files and folders to the disk.
#pragma once

#include <QString>

namespace dao {

// Flush a file, or the entries of the folder holding path, to the disk;
// throw when they could not be.
void syncFile(const QString &path);
void syncFolderOf(const QString &path);

}  // namespace dao
