// Stored queries: kept in the engine's own table, by name, and translated
// from the program's SQL when they run.
#include "platform/engine/EngineInternal.h"

#include <algorithm>

namespace dao {

// The queries table is created only when the first query is stored (see Append), so every reader
// asks first and treats its absence as having no stored queries.
bool DatabaseImpl::queriesTableExists()
{
    return tableExists(QLatin1String(QueriesTable));
}

// The translator calls this to resolve a name; nullopt means the name is not a stored query. A
// real table of the same name wins over a query: with both a table and a query called Orders,
// nullopt is returned. The name is compared under JETNOCASE, as in every lookup of this table.
std::optional<QString> DatabaseImpl::storedQuerySql(const QString &name)
{
    if (!queriesTableExists() || tableExists(name))
        return std::nullopt;
    CachedStatement st = prepare(std::string("SELECT sql FROM ") + jet::quoteIdent(QLatin1String(QueriesTable))
                                 + " WHERE name = ?1 COLLATE JETNOCASE");
    bindValue(st.stmt, 1, name);
    std::optional<QString> sql;
    if (nextRow(st))
        sql = columnText(st.stmt, 0);
    release(st);
    return sql;
}

// Translations are cached by the exact source text. The translator resolves query names through
// storedQuerySql, so a cached result can go stale when the stored queries change; Append and
// Delete clear the cache for that reason.
jet::Translation DatabaseImpl::translate(const QString &jetSql)
{
    auto it = translationCache.constFind(jetSql);
    if (it != translationCache.constEnd())
        return *it;
    jet::Translation tr = jet::translate(
        jetSql, [this](const QString &name) { return storedQuerySql(name); }, [this](const QString &name) { return spellName(name); });
    // The cache is not trimmed entry by entry. Once it holds more than 256 translations it is
    // emptied whole, and then the new one is added.
    if (translationCache.size() > 256)
        translationCache.clear();
    translationCache.insert(jetSql, tr);
    return tr;
}

namespace {
// Callers append their own WHERE, ORDER BY or LIMIT clause to this text.
std::string queriesSelect(const char *what)
{
    return std::string("SELECT ") + what + " FROM " + jet::quoteIdent(QLatin1String(QueriesTable));
}
}  // namespace

int QueryDefCollection::Count() const
{
    m_db->check();
    if (!m_db->queriesTableExists())
        return 0;
    CachedStatement st = m_db->prepare(queriesSelect("count(*)"));
    // A step that yields no row also counts as 0.
    const int n = m_db->nextRow(st) ? sqlite3_column_int(st.stmt, 0) : 0;
    m_db->release(st);
    return n;
}

QueryDef QueryDefCollection::operator[](int i) const
{
    m_db->check();
    if (i < 0 || !m_db->queriesTableExists())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    // Every call uses the same order: names under JETNOCASE, then rowid for equal names. That
    // order makes OFFSET i pick the i-th query; an i at or past the count yields no row and the
    // NotFound below.
    CachedStatement st = m_db->prepare(queriesSelect("name, sql") + " ORDER BY name COLLATE JETNOCASE, rowid LIMIT 1 OFFSET ?1");
    bindValue(st.stmt, 1, i);
    QueryDef q;
    const bool found = m_db->nextRow(st);
    if (found) {
        q.Name = columnText(st.stmt, 0);
        q.SQL = columnText(st.stmt, 1);
    }
    // The statement goes back to the cache before a missing item is reported, so a failed lookup
    // does not lose it.
    m_db->release(st);
    if (!found)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return q;
}

QueryDef QueryDefCollection::operator[](const QString &name) const
{
    m_db->check();
    QueryDef q;
    bool found = false;
    if (m_db->queriesTableExists()) {
        CachedStatement st = m_db->prepare(queriesSelect("name, sql") + " WHERE name = ?1 COLLATE JETNOCASE");
        bindValue(st.stmt, 1, name);
        found = m_db->nextRow(st);
        if (found) {
            q.Name = columnText(st.stmt, 0);
            q.SQL = columnText(st.stmt, 1);
        }
        m_db->release(st);
    }
    if (!found)
        throw EngineError(EngineError::NotFound, QStringLiteral("Query '%1' does not exist.").arg(name));
    return q;
}

bool QueryDefCollection::contains(const QString &name) const
{
    m_db->check();
    if (!m_db->queriesTableExists())
        return false;
    CachedStatement st = m_db->prepare(queriesSelect("1") + " WHERE name = ?1 COLLATE JETNOCASE");
    bindValue(st.stmt, 1, name);
    const bool found = m_db->nextRow(st);
    m_db->release(st);
    return found;
}

void QueryDefCollection::Append(const QueryDef &q)
{
    m_db->check();
    // A name is refused when it is blank after trimming, when it holds a square bracket, or when
    // it holds a control character below 32.
    if (q.Name.trimmed().isEmpty() || q.Name.contains(u'[') || q.Name.contains(u']')
        || std::any_of(q.Name.begin(), q.Name.end(), [](QChar c) { return c.unicode() < 32; }))
        throw EngineError(EngineError::General, QStringLiteral("'%1' is not a valid query name.").arg(q.Name));
    // The text must be a SELECT the engine can run.
    const jet::Translation tr = m_db->translate(q.SQL);
    if (!tr.isSelect)
        throw EngineError(EngineError::General,
                          QStringLiteral("Query '%1' cannot be stored: a stored query must be a SELECT statement.").arg(q.Name));
    // Preparing the translated text under the dialect authorizer refuses SQL that does not compile
    // or that reaches the engine's own tables. The statement is released unused.
    CachedStatement check = m_db->prepareDialect(tr.sql);
    m_db->release(check);

    // The name is checked in the transaction that stores the query, so
    // that two programs sharing the file never store one name twice.
    m_db->atomically([&] {
        if (contains(q.Name) || m_db->tableExists(q.Name))
            throw EngineError(EngineError::AlreadyExists, QStringLiteral("Object '%1' already exists.").arg(q.Name));
        m_db->exec(std::string("CREATE TABLE IF NOT EXISTS ") + jet::quoteIdent(QLatin1String(QueriesTable)) + " "
                   + QueriesColumns);
        CachedStatement st = m_db->prepare(std::string("INSERT INTO ") + jet::quoteIdent(QLatin1String(QueriesTable))
                                           + " (name, sql) VALUES (?1, ?2)");
        bindValue(st.stmt, 1, q.Name);
        // The stored text is jet::storedForm of the given SQL, not the text itself; CreateQueryDef
        // returns the same form.
        bindValue(st.stmt, 2, jet::storedForm(q.SQL));
        const int rc = sqlite3_step(st.stmt);
        m_db->release(st);
        if (rc != SQLITE_DONE)
            m_db->fail(rc);
    });
    // Translations cached while this name was unknown would now resolve differently, so all of
    // them are dropped.
    m_db->translationCache.clear();
}

void QueryDefCollection::Delete(const QString &name)
{
    // The check runs before any write starts, so a missing name is reported without touching the
    // file.
    if (!contains(name))
        throw EngineError(EngineError::NotFound, QStringLiteral("Query '%1' does not exist.").arg(name));
    m_db->writing("dao_step", [&] {
        CachedStatement st = m_db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(QueriesTable))
                                           + " WHERE name = ?1 COLLATE JETNOCASE");
        bindValue(st.stmt, 1, name);
        const int rc = sqlite3_step(st.stmt);
        m_db->release(st);
        if (rc != SQLITE_DONE)
            m_db->fail(rc);
    });
    m_db->translationCache.clear();
}

// An empty name makes a query that is not stored, and its text is returned as given. With a name,
// Append stores the query and the returned SQL is the stored form.
QueryDef Database::CreateQueryDef(const QString &name, const QString &sql)
{
    QueryDef q{name, sql};
    if (!name.isEmpty()) {
        QueryDefs().Append(q);
        q.SQL = jet::storedForm(sql);
    }
    return q;
}

}  // namespace dao
