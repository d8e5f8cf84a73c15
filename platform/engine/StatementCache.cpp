// Statements: prepared once and kept for reuse, their column layouts, and
// the authorizer that keeps the program's SQL off the engine's own tables.
#include "platform/engine/EngineInternal.h"

#include <algorithm>
#include <functional>

namespace dao {

namespace {

// What the program's SQL may not reach: the engine's own tables and
// indexes, SQLite's, and the views of the file's inner layout.
bool isEngineObject(const char *name)
{
    if (!name)
        return false;
    const QString n = QString::fromUtf8(name);
    return isHiddenName(n) || n.compare(QLatin1String("dbstat"), Qt::CaseInsensitive) == 0
           || n.startsWith(QLatin1String("pragma_"), Qt::CaseInsensitive);
}

}  // namespace

// Called by SQLite while it prepares a statement. Statements of the
// program's SQL read and change the file's tables and nothing else; the
// engine's own statements are not limited.
int authorize(void *data, int action, const char *a1, const char *a2, const char *, const char *)
{
    auto *db = static_cast<DatabaseImpl *>(data);
    if (!db->preparingDialect)
        return SQLITE_OK;
    auto refuse = [db](const char *name) {
        if (db->refusedName.isEmpty())
            db->refusedName = QString::fromUtf8(name ? name : "");
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // The indexes of text hold nothing but what their columns hold; a
        // search reads them.
        if (a1 && hasFindName(QString::fromUtf8(a1)) && QString::fromUtf8(a1) != QLatin1String(FindStampTable))
            return SQLITE_OK;
        return isEngineObject(a1) ? refuse(a1) : SQLITE_OK;
    case SQLITE_DELETE:
        if (isEngineObject(a1))
            return refuse(a1);
        db->writeTable = QString::fromUtf8(a1);
        return SQLITE_OK;
    case SQLITE_INSERT:
        if (isEngineObject(a1))
            return refuse(a1);
        db->writeTable = QString::fromUtf8(a1);
        db->writesAllColumns = true;
        return SQLITE_OK;
    case SQLITE_UPDATE:
        if (isEngineObject(a1))
            return refuse(a1);
        db->writeTable = QString::fromUtf8(a1);
        db->writeColumns.push_back(QString::fromUtf8(a2));
        return SQLITE_OK;
    default:
        // Pragmas, schema changes, transactions, attached files.
        return refuse(a1);
    }
}

CachedStatement prepareStatement(DatabaseImpl &impl, const std::string &sql, bool dialect, bool reuse)
{
    impl.check();
    for (auto [it, end] = impl.statementCache.equal_range(sql); reuse && it != end; ++it) {
        if (it->second.dialect == dialect) {
            CachedStatement st = it->second;
            impl.statementCache.erase(it);
            return st;
        }
    }
    CachedStatement st;
    st.dialect = dialect;
    const char *tail = nullptr;
    if (dialect) {
        impl.preparingDialect = true;
        impl.refusedName.clear();
        impl.writeTable.clear();
        impl.writeColumns.clear();
        impl.writesAllColumns = false;
    }
    const int rc = sqlite3_prepare_v3(impl.db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st.stmt, &tail);
    impl.preparingDialect = false;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st.stmt);
        if ((rc & 0xFF) == SQLITE_AUTH)
            throw EngineError(EngineError::NotFound,
                              QStringLiteral("Cannot find the input table or query '%1'.").arg(impl.refusedName));
        impl.fail(rc);
    }
    if (!st.stmt)
        throw EngineError(EngineError::Syntax, QStringLiteral("Invalid SQL statement: the statement is empty."));
    readLayout(st);
    return st;
}

void readLayout(CachedStatement &st)
{
    auto meta = std::make_shared<ColumnMeta>();
    const int n = sqlite3_column_count(st.stmt);
    meta->names.reserve(size_t(n));
    meta->types.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.stmt, i));
        meta->names.push_back(name);
        meta->types.push_back(parseDeclType(sqlite3_column_decltype(st.stmt, i)));
        if (name != QLatin1String(jet::RowidColumn))
            meta->visible = i + 1;
    }
    meta->indexNames();
    st.meta = std::move(meta);
    st.recompiled = sqlite3_stmt_status(st.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

bool DatabaseImpl::layoutChanged(CachedStatement &st)
{
    if (sqlite3_stmt_status(st.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) == st.recompiled)
        return false;
    // SQLite compiled the statement again for a new schema of the file
    // (another copy of the program changed it): its columns may stand
    // elsewhere now, or be others, and what was kept of the old schema goes.
    clearCaches();
    const std::shared_ptr<const ColumnMeta> before = st.meta;
    readLayout(st);
    return before->names != st.meta->names || !std::equal(before->types.begin(), before->types.end(), st.meta->types.begin(),
                                                          st.meta->types.end(), [](const ColumnType &a, const ColumnType &b) {
                                                              return a.type == b.type && a.size == b.size
                                                                     && a.allowZeroLength == b.allowZeroLength;
                                                          });
}

CachedStatement DatabaseImpl::prepare(const std::string &sql)
{
    return prepareStatement(*this, sql, false);
}

CachedStatement DatabaseImpl::prepareDialect(const std::string &sql)
{
    return prepareStatement(*this, sql, true);
}

void DatabaseImpl::exec(const std::string &sql)
{
    check();
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        fail(rc);
}

void DatabaseImpl::run(const char *sql)
{
    CachedStatement st = prepare(sql);
    const int rc = sqlite3_step(st.stmt);
    release(st);
    if (rc != SQLITE_DONE)
        fail(rc);
}

void DatabaseImpl::release(CachedStatement st)
{
    if (!st.stmt)
        return;
    if (!db || statementCache.size() >= 48) {
        sqlite3_finalize(st.stmt);
        return;
    }
    sqlite3_reset(st.stmt);
    sqlite3_clear_bindings(st.stmt);
    statementCache.emplace(std::string(sqlite3_sql(st.stmt)), st);
}

namespace {
std::function<int(const QString &)> &readFault()
{
    static std::function<int(const QString &)> fault;
    return fault;
}
}  // namespace

namespace testing {
void setReadFault(std::function<int(const QString &sql)> fault)
{
    readFault() = std::move(fault);
}
}  // namespace testing

int stepStatement(sqlite3_stmt *st)
{
    if (readFault())
        if (const int rc = readFault()(QString::fromUtf8(sqlite3_sql(st))))
            return rc;
    return sqlite3_step(st);
}

bool DatabaseImpl::nextRow(CachedStatement &st)
{
    const int rc = stepStatement(st.stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    try {
        fail(rc);
    } catch (...) {
        release(st);
        st = {};
        throw;
    }
}

void DatabaseImpl::clearCaches()
{
    for (auto &w : recordsets)
        if (auto r = w.lock())
            r->dropWrites();
    for (auto &e : statementCache)
        sqlite3_finalize(e.second.stmt);
    statementCache.clear();
    translationCache.clear();
    writePlans.clear();
    spellingsRead = false;
    finds.read = false;
}

void DatabaseImpl::schemaChanged()
{
    // Column layouts of cached statements may have changed.
    clearCaches();
}

}  // namespace dao
