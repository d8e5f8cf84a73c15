// The table list of a damaged file, read as far as it can be.
#include "platform/engine/SchemaRead.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/RowCopy.h"

namespace dao::maintenance {

namespace {

QString looseText(const LooseValue &v)
{
    return v.kind == LooseValue::Text ? QString::fromUtf8(v.bytes) : QString();
}

}  // namespace

// Every entry of the stored schema that can still be read, in the order
// the objects were made; internalRoots gets the root pages of the b-trees
// SQLite made for itself. A list that cannot be read through SQLite is
// read from its pages in source.
std::vector<SchemaEntry> readableSchema(DatabaseImpl &db, const QString &source, bool &complete, std::vector<qint64> &internalRoots)
{
    std::vector<SchemaEntry> entries;
    qint64 refused = 0;
    const RowWalk walk = walkRows(db, QStringLiteral("sqlite_schema"), [&entries, &internalRoots](sqlite3_stmt *st) {
        const qint64 root = sqlite3_column_type(st, 4) == SQLITE_INTEGER ? sqlite3_column_int64(st, 4) : 0;
        if (sqlite3_column_type(st, 5) == SQLITE_NULL) {
            internalRoots.push_back(root);   // made by SQLite itself
            return true;
        }
        entries.push_back({columnText(st, 1), columnText(st, 2), columnText(st, 3), columnText(st, 5), root});
        return true;
    }, refused);
    complete = !walk.trouble;
    if (complete)
        return entries;
    entries.clear();
    internalRoots.clear();
    // Read from its pages: through page 1, or from the list's other pages
    // where page 1 is lost.
    const TreeWalk pages = schemaFromPages(source, [&entries, &internalRoots](TreeRow &row) {
        const qint64 root = row.values[3].integer;
        if (row.values[4].kind == LooseValue::Null)
            internalRoots.push_back(root);
        else
            entries.push_back({looseText(row.values[0]), looseText(row.values[1]), looseText(row.values[2]), looseText(row.values[4]), root});
        return true;
    });
    complete = pages.unreadable == 0 && pages.lostUpTo == 0 && !pages.lostUnknown && pages.foreignPages == 0;
    return entries;
}

}  // namespace dao::maintenance
