// Statements of the program's SQL that change rows (Database::Execute),
// with the values they wrote checked against the column rules.
#include "platform/engine/EngineInternal.h"

#include <algorithm>

namespace dao {

std::shared_ptr<const WritePlan> DatabaseImpl::writePlan(const std::string &sql)
{
    if (auto it = writePlans.find(sql); it != writePlans.end())
        return it->second;
    // Learn, once for each statement, which table and columns it writes.
    CachedStatement probe = prepareStatement(*this, sql, true, false);
    const QString table = writeTable;
    const bool allColumns = writesAllColumns;
    const std::vector<QString> columns = writeColumns;
    release(probe);

    auto plan = std::make_shared<WritePlan>();
    plan->table = table;
    plan->sql = sql;
    if (!table.isEmpty()) {
        for (const auto &[name, t] : columnsOf(table)) {
            const bool written = allColumns || std::any_of(columns.begin(), columns.end(), [&](const QString &c) {
                                     return c.compare(name, Qt::CaseInsensitive) == 0;
                                 });
            if (written && t.type != 0) {
                plan->names.push_back(name);
                plan->types.push_back(t);
                plan->types.back().required = keyColumnOf(table, name);
            }
        }
    }
    // The rows it writes are returned by their row id: where a value the
    // column takes otherwise is put right, and for the indexes of text.
    if (!plan->names.empty() || (!table.isEmpty() && !findColumns(table).isEmpty())) {
        plan->sql += " RETURNING ";
        for (size_t i = 0; i < plan->names.size(); ++i)
            plan->sql += jet::quoteIdent(plan->names[i]) + ", ";
        plan->sql += "rowid";
        plan->returnsRowid = true;
    }
    if (writePlans.size() > 256)
        writePlans.clear();
    writePlans.emplace(sql, plan);
    return plan;
}

int Database::Execute(const QString &sql, const QVariantList &params)
{
    DatabaseImpl &db = live(d);
    const jet::Translation tr = db.translate(sql);
    if (tr.isSelect)
        throw EngineError(EngineError::General, QStringLiteral("Execute cannot run a SELECT; open a recordset instead."));
    if (tr.parameters != params.size())
        throw EngineError(EngineError::General, QStringLiteral("Expected %1 parameter values, got %2.").arg(tr.parameters).arg(params.size()));
    std::shared_ptr<const WritePlan> plan = db.writePlan(tr.sql);
    CachedStatement st = db.prepareDialect(plan->sql);
    bindAll(st.stmt, tr.binds, params);

    // The statement returns what it wrote: a value the column refuses
    // undoes the whole statement, and one the column takes otherwise (as
    // a recordset would store it) is put right in the same step.
    struct Correction
    {
        qint64 row;
        size_t column;
        QVariant value;
    };
    int changes = 0;
    try {
        db.writing("dao_write", [&] {
            // An index of text made since the plan was (by another copy)
            // needs the rows written: planned again.
            const bool findRows = !db.findColumns(plan->table).isEmpty();
            if (findRows && !plan->returnsRowid) {
                db.release(st);
                st = {};
                db.writePlans.erase(tr.sql);
                plan = db.writePlan(tr.sql);
                st = db.prepareDialect(plan->sql);
                bindAll(st.stmt, tr.binds, params);
            }
            std::vector<Correction> corrections;
            std::vector<qint64> written;
            const int rowidAt = int(plan->names.size());
            int rc;
            while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
                if (findRows)
                    written.push_back(sqlite3_column_int64(st.stmt, rowidAt));
                for (int i = 0; i < rowidAt; ++i) {
                    QVariant instead = checkStoredValue(st.stmt, i, plan->types[size_t(i)], plan->names[size_t(i)]);
                    if (instead.isValid())
                        corrections.push_back({sqlite3_column_int64(st.stmt, rowidAt), size_t(i), std::move(instead)});
                }
            }
            changes = sqlite3_changes(db.db);
            db.release(st);
            st = {};
            if (rc != SQLITE_DONE)
                db.fail(rc);
            for (const Correction &c : corrections) {
                CachedStatement put = db.prepare("UPDATE " + jet::quoteIdent(plan->table) + " SET "
                                                 + jet::quoteIdent(plan->names[c.column]) + " = ?1 WHERE rowid = ?2");
                bindValue(put.stmt, 1, c.value);
                sqlite3_bind_int64(put.stmt, 2, c.row);
                const int done = sqlite3_step(put.stmt);
                db.release(put);
                if (done != SQLITE_DONE)
                    db.fail(done);
            }
            for (const qint64 rowid : written)
                db.findUpkeep(plan->table, rowid);
        });
    } catch (...) {
        db.release(st);
        throw;
    }
    db.lastChanges = changes;
    return db.lastChanges;
}

}  // namespace dao
