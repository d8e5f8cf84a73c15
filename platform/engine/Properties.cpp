// Properties of tables and of the file, kept in the engine's own table.
#include "platform/engine/EngineInternal.h"

namespace dao {

// Creates the table only when the file lacks it, so each store can call this first; the value
// column has no declared type, so SQLite keeps each value with the type it was bound as.
void ensurePropsTable(DatabaseImpl &db)
{
    db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + jet::quoteIdent(QLatin1String(PropsTable)) + " " + PropsColumns);
}

void storeProperty(DatabaseImpl &db, const QString &object, const Property &p)
{
    ensurePropsTable(db);
    // Adds a new row on every call without looking for one of the same name; Append refuses
    // duplicates in the in-memory list before it gets here.
    CachedStatement st = db.prepare(std::string("INSERT INTO ") + jet::quoteIdent(QLatin1String(PropsTable))
                                    + " (object, name, type, value) VALUES (?1, ?2, ?3, ?4)");
    bindValue(st.stmt, 1, object);
    bindValue(st.stmt, 2, p.Name);
    bindValue(st.stmt, 3, p.Type);
    bindValue(st.stmt, 4, p.Value);
    const int rc = sqlite3_step(st.stmt);
    // The statement is released before rc is looked at, so it goes back to the cache whether the
    // step succeeded or not.
    db.release(st);
    if (rc != SQLITE_DONE)
        db.fail(rc);
}

int PropertyCollection::Count() const { return int(m_owner->propertyList.size()); }
Property PropertyCollection::operator[](int i) const
{
    // The valid range is 0 to Count()-1: with three properties, index 3 is refused with NotFound.
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->propertyList[i];
}
bool PropertyCollection::contains(const QString &name) const { return hasNamed(m_owner->propertyList, name); }
// Names match case-insensitively, and the first match in the list is returned.
QVariant PropertyCollection::value(const QString &name) const
{
    for (const Property &p : m_owner->propertyList)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.Value;
    throw EngineError(EngineError::NotFound, QStringLiteral("Property '%1' not found.").arg(name));
}

void PropertyCollection::Append(const Property &p)
{
    if (p.Name.trimmed().isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("A property needs a name."));
    if (contains(p.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Property '%1' already exists.").arg(p.Name));
    // Only an owner attached to a database writes to the file, inside atomically; the list is
    // extended only after that, so when storing throws, the list stays as it was.
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { storeProperty(*db, m_owner->name, p); });
    }
    m_owner->propertyList.push_back(p);
}

void PropertyCollection::Delete(const QString &name)
{
    if (!contains(name))
        throw EngineError(EngineError::NotFound, QStringLiteral("Property '%1' not found.").arg(name));
    // The delete matches object and name with NOCASE, like the list's case-insensitive compare,
    // and removes every matching row in the file.
    if (m_owner->attached) {
        auto db = m_owner->database();
        CachedStatement st = db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(PropsTable))
                                         + " WHERE object = ?1 COLLATE NOCASE AND name = ?2 COLLATE NOCASE");
        bindValue(st.stmt, 1, m_owner->name);
        bindValue(st.stmt, 2, name);
        const int rc = sqlite3_step(st.stmt);
        db->release(st);
        if (rc != SQLITE_DONE)
            db->fail(rc);
    }
    // Only the first match is removed from the list; Append keeps names unique, so there is at
    // most one.
    for (int i = 0; i < Count(); ++i)
        if (m_owner->propertyList[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_owner->propertyList.removeAt(i);
            break;
        }
}

}  // namespace dao
