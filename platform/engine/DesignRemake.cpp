// What a repair makes again: the tables and indexes of the format, and a
// lost or damaged design from the columns of the cards table.
#include "platform/engine/DesignRemake.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileDescription.h"

#include <QSet>

#include <algorithm>

namespace dao::maintenance {

bool isUniqueIndex(const QString &sql)
{
    return sql.simplified().startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
}

// Makes the tables of the format that the rebuilt file lacks, and the
// indexes its tables lack; tried keeps what was tried before. A table
// whose entry was found damaged gets its line back; returns the lines of
// the tables made.
std::vector<size_t> remakeFromFormat(DatabaseImpl &dst, Database &rebuiltDb, const QVector<TableDef> &expected, QSet<QString> &tried,
                                     RepairReport &report)
{
    std::vector<size_t> made;
    for (const TableDef &want : expected) {
        if (!dst.tableExists(want.Name())) {
            if (tried.contains(want.Name()))
                continue;
            tried.insert(want.Name());
            const size_t line = size_t(std::find_if(report.tables.cbegin(), report.tables.cend(), [&want](const RepairReport::TableRows &t) {
                                           return t.tableLost && t.table.compare(want.Name(), Qt::CaseInsensitive) == 0;
                                       }) - report.tables.cbegin());
            const bool known = line < report.tables.size();
            try {
                rebuiltDb.TableDefs().Append(want);
                if (!known) {
                    RepairReport::TableRows rows;
                    rows.table = want.Name();
                    report.tables.push_back(rows);
                }
                const size_t at = known ? line : report.tables.size() - 1;
                report.tables[at].tableLost = false;
                report.tables[at].remade = report.tables[at].lostUnknown = true;
                made.push_back(at);
            } catch (const EngineError &) {
                if (!known)
                    report.lost << QStringLiteral("The table %1 could not be made again.").arg(want.Name());
            }
            continue;
        }
        TableDef have = rebuiltDb.TableDefs()[want.Name()];
        for (int i = 0; i < want.Indexes().Count(); ++i) {
            const Index ix = want.Indexes()[i];
            const QString key = want.Name() + QLatin1Char('\n') + ix.Name;
            if (have.Indexes().contains(ix.Name) || tried.contains(key))
                continue;
            tried.insert(key);
            try {
                have.Indexes().Append(ix);
                report.done << QStringLiteral("The index %1 of table %2 was made again.").arg(ix.Name, want.Name());
            } catch (const EngineError &) {
                report.lost << QStringLiteral("The index %1 of table %2 could not be made again (duplicate values).").arg(ix.Name, want.Name());
                if (ix.Unique)
                    report.uniqueIndexLost = true;
            }
        }
    }
    return made;
}

void makeIndexAgain(DatabaseImpl &dst, const SchemaEntry &e, RepairReport &report)
{
    if (sqlite3_exec(dst.db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        report.lost << QStringLiteral("The index %1 could not be made again (duplicate values).").arg(e.name);
        if (isUniqueIndex(e.sql))
            report.uniqueIndexLost = true;
    }
}

bool indexExists(DatabaseImpl &dst, const QString &name)
{
    CachedStatement st = dst.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE");
    bindValue(st.stmt, 1, name);
    const bool found = dst.nextRow(st);
    dst.release(st);
    return found;
}

// Deletes the rows whose values could not be read whole that the file's
// format would rather make again (see FileDescription::dropCutRow).
// Returns how many were deleted.
qint64 dropDamagedDesignRows(DatabaseImpl &dst, std::vector<CutValue> &cut, RepairReport &report)
{
    const FileDescription &format = fileDescription();
    if (!format.dropCutRow)
        return 0;
    FileAccess file(dst);
    qint64 dropped = 0;
    for (auto it = cut.begin(); it != cut.end();) {
        if (format.dropCutRow(file, report.tables[it->line].table, it->column, it->rowid)) {
            ++dropped;
            --report.tables[it->line].saved;
            it = cut.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

// The design made again by the file's format where it lost its rows, or
// some of them (dropped rows deleted as damaged). Returns whether it
// wrote a design row.
bool remakeDesign(DatabaseImpl &dst, qint64 dropped, RepairReport &report)
{
    const FileDescription &format = fileDescription();
    if (!format.remakeDesign)
        return false;
    FileAccess file(dst);
    const bool wrote = format.remakeDesign(file, dropped > 0, report.done);
    if (dropped)
        report.madeAgain = true;
    return wrote;
}

}  // namespace dao::maintenance
