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

namespace {

// Makes the numbers of the key column of table unique again: a row that
// holds the same values as another under a lower row id is the same row
// kept twice and goes; a row that holds other values under a number
// another row has is kept, with the next free number, and the report says
// so. Returns whether any number was used twice.
bool settleKeyClashes(DatabaseImpl &dst, const KeyColumn &key, RepairReport &report)
{
    const std::string table = jet::quoteIdent(key.table), column = jet::quoteIdent(key.column);
    std::vector<std::string> others;
    for (const auto &[name, type] : dst.columnsOf(key.table))
        others.push_back(jet::quoteIdent(name));
    std::string same = "b." + column + " = a." + column;
    for (const std::string &c : others)
        same += " AND b." + c + " IS a." + c;
    const std::string doubles = "DELETE FROM " + table + " WHERE rowid IN (SELECT b.rowid FROM " + table + " a JOIN " + table + " b ON " + same
                                + " AND b.rowid > a.rowid)";
    if (sqlite3_exec(dst.db, doubles.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const qint64 dropped = sqlite3_changes64(dst.db);
    if (dropped)
        report.done << QStringLiteral("%1 rows of table %2 were kept twice under other row ids; each is kept once.").arg(dropped).arg(key.table);
    // The rows whose number a row before them holds, in row-id order.
    std::vector<std::pair<qint64, qint64>> clashes;   // row id, number
    {
        CachedStatement st = dst.prepare("SELECT b.rowid, b." + column + " FROM " + table + " a JOIN " + table + " b ON b." + column + " = a."
                                         + column + " AND b.rowid > a.rowid GROUP BY b.rowid ORDER BY b.rowid");
        while (dst.nextRow(st))
            clashes.emplace_back(sqlite3_column_int64(st.stmt, 0), sqlite3_column_int64(st.stmt, 1));
        dst.release(st);
    }
    for (const auto &[rowid, number] : clashes) {
        CachedStatement st = dst.prepare("UPDATE " + table + " SET " + column + " = (SELECT coalesce(max(" + column + "), 0) + 1 FROM " + table
                                         + ") WHERE rowid = ?1 RETURNING " + column);
        sqlite3_bind_int64(st.stmt, 1, rowid);
        if (dst.nextRow(st)) {
            report.done << QStringLiteral("Row %1 of table %2 had the number %3 of another row in its column %4; it was given the number %5.")
                               .arg(rowid).arg(key.table).arg(number).arg(key.column).arg(sqlite3_column_int64(st.stmt, 0));
            report.madeAgain = true;
        }
        dst.release(st);
    }
    return dropped > 0 || !clashes.empty();
}

}  // namespace

void makeIndexAgain(DatabaseImpl &dst, const SchemaEntry &e, RepairReport &report)
{
    // The unique index of a key column is made again: numbers used twice
    // are settled first.
    const KeyColumn *key = fileDescription().keyColumn(e.table);
    if (key && isUniqueIndex(e.sql) && sqlite3_exec(dst.db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK
        && settleKeyClashes(dst, *key, report) && sqlite3_exec(dst.db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return;
    if (indexExists(dst, e.name))
        return;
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
