// The table list of a damaged file, read as far as it can be.
#pragma once

#include <QString>

#include <vector>

namespace dao {
struct DatabaseImpl;
}

namespace dao::maintenance {

struct SchemaEntry
{
    QString type, name, table, sql;
    qint64 root = 0;   // its b-tree's root page; 0 when none can be read
};

// Every entry of the stored schema that can still be read, in the order
// the objects were made; internalRoots gets the root pages of the b-trees
// SQLite made for itself. A list that cannot be read through SQLite is
// read from its pages in source.
std::vector<SchemaEntry> readableSchema(DatabaseImpl &db, const QString &source, bool &complete, std::vector<qint64> &internalRoots);

}  // namespace dao::maintenance
