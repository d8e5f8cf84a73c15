// What a repair makes again: the tables and indexes of the format, and a
// lost or damaged design from the columns of the cards table.
#include "platform/engine/DesignRemake.h"

#include "platform/engine/EngineInternal.h"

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

// Deletes the design rows whose field name could not be read whole: they
// name no field, and the field is made again from the cards table's
// columns. Returns how many were deleted.
qint64 dropDamagedDesignRows(DatabaseImpl &dst, std::vector<CutValue> &cut, RepairReport &report)
{
    qint64 dropped = 0;
    for (auto it = cut.begin(); it != cut.end();) {
        if (report.tables[it->line].table.compare(QLatin1String("Location"), Qt::CaseInsensitive) != 0
            || it->column.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0) {
            ++it;
            continue;
        }
        CachedStatement st = dst.prepare("DELETE FROM \"Location\" WHERE rowid = ?1 AND \"Type\" <> 1");
        sqlite3_bind_int64(st.stmt, 1, it->rowid);
        const int rc = sqlite3_step(st.stmt);
        dst.release(st);
        if (rc == SQLITE_DONE && sqlite3_changes(dst.db) > 0) {
            ++dropped;
            --report.tables[it->line].saved;
            it = cut.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

// The design of a card file whose design rows lost the main field, or
// lost fields (dropped rows deleted as damaged), made again from the
// columns of its cards table: the first text column after the card number
// is the main field, every other column of a field's type that no design
// row names a field on page 1. Fields whose rows survived keep them.
// Returns whether it wrote a design row.
bool remakeDesign(DatabaseImpl &dst, qint64 dropped, RepairReport &report)
{
    const QString design = QStringLiteral("Location"), cards = QStringLiteral("MainData");
    if (!dst.tableExists(design) || !dst.tableExists(cards))
        return false;
    QSet<QString> have;
    bool mainField = false, pageOne = false;
    {
        CachedStatement st = dst.prepare("SELECT \"Name\", \"Tab\", \"Type\" FROM \"Location\"");
        while (dst.nextRow(st)) {
            const int type = sqlite3_column_int(st.stmt, 2);
            mainField = mainField || type == 0;
            pageOne = pageOne || (type == 1 && sqlite3_column_int(st.stmt, 1) == 1);
            if (type == 0 || (type >= 2 && type <= 5))
                have.insert(columnText(st.stmt, 0).toLower());
        }
        dst.release(st);
    }
    if (mainField && dropped == 0)
        return false;
    const auto columns = dst.columnsOf(cards);
    auto main = columns.cend();
    if (!mainField) {
        main = std::find_if(columns.cbegin(), columns.cend(), [](const auto &c) {
            return c.second.type == dbText && c.first.compare(QLatin1String("Index@"), Qt::CaseInsensitive) != 0;
        });
        if (main == columns.cend())
            return false;
    }
    auto add = [&dst](const QVariant &name, int tab, int type) {
        CachedStatement st = dst.prepare("INSERT INTO \"Location\" (\"Name\", \"Tab\", \"Type\") VALUES (?1, ?2, ?3)");
        bindValue(st.stmt, 1, name);
        sqlite3_bind_int(st.stmt, 2, tab);
        sqlite3_bind_int(st.stmt, 3, type);
        const int rc = sqlite3_step(st.stmt);
        dst.release(st);
        if (rc != SQLITE_DONE)
            dst.fail(rc);
    };
    dst.exec("BEGIN");
    if (!mainField)
        add(main->first, 0, 0);
    if (!pageOne)
        add(QVariant(), 1, 1);
    qint64 added = 0;
    for (auto c = columns.cbegin(); c != columns.cend(); ++c) {
        const QString &name = c->first;
        const int type = c->second.type == dbText                                   ? 2
                         : c->second.type == dbDouble || c->second.type == dbLong ? 3
                         : c->second.type == dbBoolean                              ? 4
                         : c->second.type == dbDate                                 ? 5
                                                                                    : 0;
        // A text field needs its list of values.
        if (c == main || type == 0 || name.compare(QLatin1String("Index@"), Qt::CaseInsensitive) == 0
            || name.startsWith(QLatin1String("s_")) || have.contains(name.toLower()) || (type == 2 && !dst.tableExists(name + u'T')))
            continue;
        add(name, 1, type);
        ++added;
    }
    dst.exec("COMMIT");
    if (!mainField)
        report.done << QStringLiteral("The design was lost; it was made again from the columns of the cards table, with every field on page 1.");
    else if (added)
        report.done << (added == 1 ? QStringLiteral("The design was damaged; 1 of its fields was made again from the columns of the cards table, on page 1.")
                                   : QStringLiteral("The design was damaged; %1 of its fields were made again from the columns of the cards table, on page 1.").arg(added));
    if (dropped)
        report.madeAgain = true;
    return !mainField || added;
}

}  // namespace dao::maintenance
