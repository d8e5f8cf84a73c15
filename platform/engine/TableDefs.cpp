// Table definitions and their field and index collections: read from the
// file, and changes of the design written to it; the engine's own lookup
// indexes.
#include "platform/engine/EngineInternal.h"
#include "platform/engine/TextRules.h"

namespace dao {

namespace {

// Names of tables, columns and indexes: what the file can hold and the
// program's SQL can address.
void checkObjectName(const QString &name, const char *what)
{
    static const QString forbidden = QStringLiteral(".![]`");
    // At most 64 characters as the user sees them (an emoji or a letter
    // with its accents counts once), as every name box of the program counts.
    bool bad = name.trimmed().isEmpty() || text::characterCount(name) > 64 || name.front().isSpace();
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            bad = true;
    if (bad)
        throw EngineError(EngineError::General, QStringLiteral("'%1' is not a valid %2 name.").arg(name, QLatin1String(what)));
    // Hidden names get their own message, and only after the checks above have passed.
    if (isHiddenName(name))
        throw EngineError(EngineError::General,
                          QStringLiteral("'%1' is a name the card file keeps for itself; choose another %2 name.")
                              .arg(name, QLatin1String(what)));
}

// A table's index is stored under "table.index", quoted as one identifier. For table Cards and
// index ByDate the SQL name is "Cards.ByDate"; loadTable strips the "Cards." prefix back off.
std::string indexName(const QString &table, const QString &index)
{
    return jet::quoteIdent(table + u'.' + index);
}

std::string indexDdl(const QString &table, const Index &ix)
{
    // A primary index is written as a unique one; the schema keeps no separate mark for Primary,
    // and loadTable reads back only Unique.
    std::string s = ix.Unique || ix.Primary ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    s += indexName(table, ix.Name) + " ON " + jet::quoteIdent(table) + " (";
    for (int i = 0; i < ix.Fields.size(); ++i)
        s += (i ? ", " : "") + jet::quoteIdent(ix.Fields[i]);
    return s + ")";
}

// The checks run in order: valid name, no index of that name in the table, at least one field,
// then every field present. The first failure throws.
void checkIndex(const TableDefData &t, const Index &ix)
{
    checkObjectName(ix.Name, "index");
    if (t.hasIndex(ix.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Index '%1' is already in table '%2'.").arg(ix.Name, t.name));
    if (ix.Fields.isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("Index '%1' has no field.").arg(ix.Name));
    for (const QString &f : ix.Fields)
        if (!t.hasField(f))
            throw EngineError(EngineError::NotFound, QStringLiteral("Index '%1' names field '%2', which table '%3' does not have.")
                                                         .arg(ix.Name, f, t.name));
}
}  // namespace

// Each call builds a new definition from the file: the columns, then the indexes made by CREATE
// INDEX, then the table's rows in the props table. The result keeps a weak link to this database,
// which TableDefData::database() turns back into a live one.
std::shared_ptr<TableDefData> DatabaseImpl::loadTable(const QString &name)
{
    check();
    // From here on every query uses the name as the file spells it, not as the caller wrote it.
    const QString actual = actualTableName(name).value_or(QString());
    if (actual.isEmpty() || isHiddenName(actual))
        throw EngineError(EngineError::NotFound, QStringLiteral("Table '%1' does not exist.").arg(name));

    auto d = std::make_shared<TableDefData>();
    d->name = actual;
    d->attached = true;
    d->db = shared_from_this();

    for (const auto &[name, t] : columnsOf(actual)) {
        Field f;
        f.Name = name;
        // A column with no type code is taken as text, and a size is kept only for text fields.
        f.Type = t.type ? t.type : dbText;
        f.Size = t.type == dbText ? t.size : 0;
        f.AllowZeroLength = t.allowZeroLength;
        d->fieldList.push_back(f);
    }

    // origin 'c' keeps only indexes made by CREATE INDEX and leaves out the ones SQLite builds for
    // UNIQUE or PRIMARY KEY constraints.
    CachedStatement st = prepare("SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE origin = 'c' ORDER BY seq DESC");
    bindValue(st.stmt, 1, actual);
    QVector<std::pair<QString, bool>> idx;
    while (nextRow(st))
        idx.push_back({columnText(st.stmt, 0),
                       sqlite3_column_int(st.stmt, 1) != 0});
    release(st);
    for (const auto &[sqlName, unique] : idx) {
        if (sqlName.startsWith(u'~'))
            continue;   // the engine's own lookup index
        Index ix;
        // Names made by indexDdl carry the "table." prefix, which is matched without regard to
        // case; any other name is kept whole. For table Cards, the SQL name cards.ByDate gives
        // ByDate.
        ix.Name = sqlName.startsWith(actual + u'.', Qt::CaseInsensitive) ? sqlName.mid(actual.size() + 1) : sqlName;
        ix.Unique = unique;
        CachedStatement ist = prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
        bindValue(ist.stmt, 1, sqlName);
        while (nextRow(ist))
            ix.Fields << columnText(ist.stmt, 0);
        release(ist);
        d->indexList.push_back(ix);
    }

    // Properties exist only once the props table has been created. st is reused for this statement
    // after its release above.
    if (tableExists(QLatin1String(PropsTable))) {
        st = prepare(std::string("SELECT name, type, value FROM ") + jet::quoteIdent(QLatin1String(PropsTable))
                     + " WHERE object = ?1 COLLATE NOCASE ORDER BY rowid");
        bindValue(st.stmt, 1, actual);
        while (nextRow(st)) {
            Property p;
            p.Name = columnText(st.stmt, 0);
            p.Type = sqlite3_column_int(st.stmt, 1);
            p.Value = readColumn(st.stmt, 2, ColumnType{0, 0, false});
            d->propertyList.push_back(p);
        }
        release(st);
    }
    return d;
}

// This throws Closed when the database is gone or its connection is closed, so changing the design
// of a table kept after closing fails here and never reaches SQLite.
std::shared_ptr<DatabaseImpl> TableDefData::database() const
{
    auto d = db.lock();
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file of table '%1' is closed.").arg(name));
    return d;
}

bool TableDefData::hasField(const QString &name) const { return hasNamed(fieldList, name); }
bool TableDefData::hasIndex(const QString &name) const { return hasNamed(indexList, name); }

int FieldCollection::Count() const { return int(m_owner->fieldList.size()); }
Field FieldCollection::operator[](int i) const
{
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->fieldList[i];
}
// Names are compared without regard to case, and the first match is returned.
Field FieldCollection::operator[](const QString &name) const
{
    for (const Field &f : m_owner->fieldList)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw EngineError(EngineError::NotFound, QStringLiteral("Field '%1' does not exist in table '%2'.").arg(name, m_owner->name));
}
bool FieldCollection::contains(const QString &name) const { return m_owner->hasField(name); }
QVector<Field>::const_iterator FieldCollection::begin() const { return m_owner->fieldList.cbegin(); }
QVector<Field>::const_iterator FieldCollection::end() const { return m_owner->fieldList.cend(); }

void FieldCollection::Append(const Field &f)
{
    checkObjectName(f.Name, "field");
    if (contains(f.Name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Field '%1' is already in table '%2'.").arg(f.Name, m_owner->name));
    const std::string ddl = columnDdl(f);   // checks the type
    // A table not yet in the file only gets the field added to its list. Its column is written
    // later, when TableDefs.Append creates the table.
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec("ALTER TABLE " + jet::quoteIdent(m_owner->name) + " ADD COLUMN " + ddl); });
        // Cached statements and translations were built for the old columns; schemaChanged drops
        // them.
        db->schemaChanged();
    }
    Field stored = f;
    // The kept copy of a text field with no size gets DefaultTextSize, as CreateField gives.
    if (stored.Type == dbText && stored.Size <= 0)
        stored.Size = DefaultTextSize;
    m_owner->fieldList.push_back(stored);
}

void FieldCollection::Delete(const QString &name)
{
    int at = -1;
    for (int i = 0; i < Count(); ++i)
        if (m_owner->fieldList[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Field '%1' does not exist in table '%2'.").arg(name, m_owner->name));
    // An index of the table on this field blocks the delete in every case, attached or not.
    for (const Index &ix : m_owner->indexList)
        for (const QString &f : ix.Fields)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                throw EngineError(EngineError::General,
                                  QStringLiteral("Field '%1' is part of index '%2'; delete the index first.").arg(name, ix.Name));
    if (m_owner->attached) {
        // The one-field rule applies only to attached tables. A detached definition may be
        // emptied, and TableDefs.Append refuses it then.
        if (Count() == 1)
            throw EngineError(EngineError::General, QStringLiteral("A table must keep at least one field."));
        auto db = m_owner->database();
        db->atomically([&] {
            // SQLite drops no indexed column: the engine's own lookup
            // indexes on it go first (the table's own ones were refused above).
            CachedStatement st = db->prepare("SELECT DISTINCT l.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i"
                                             " WHERE substr(l.name, 1, 1) = '~' AND i.name = ?2 COLLATE NOCASE");
            bindValue(st.stmt, 1, m_owner->name);
            bindValue(st.stmt, 2, m_owner->fieldList[at].Name);
            QStringList own;
            while (db->nextRow(st))
                own << columnText(st.stmt, 0);
            db->release(st);
            for (const QString &ix : own)
                db->exec("DROP INDEX " + jet::quoteIdent(ix));
            db->dropFindIndexes(m_owner->name, m_owner->fieldList[at].Name);
            db->exec("ALTER TABLE " + jet::quoteIdent(m_owner->name) + " DROP COLUMN " + jet::quoteIdent(m_owner->fieldList[at].Name));
        });
        db->schemaChanged();
    }
    // The list changes only after the file's change has succeeded, so a failed write leaves the
    // definition and the file in step.
    m_owner->fieldList.removeAt(at);
}

int IndexCollection::Count() const { return int(m_owner->indexList.size()); }
Index IndexCollection::operator[](int i) const
{
    if (i < 0 || i >= Count())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return m_owner->indexList[i];
}
Index IndexCollection::operator[](const QString &name) const
{
    for (const Index &ix : m_owner->indexList)
        if (ix.Name.compare(name, Qt::CaseInsensitive) == 0)
            return ix;
    throw EngineError(EngineError::NotFound, QStringLiteral("Index '%1' does not exist in table '%2'.").arg(name, m_owner->name));
}
bool IndexCollection::contains(const QString &name) const { return m_owner->hasIndex(name); }

void IndexCollection::Append(const Index &ix)
{
    // The checks run first, so a refused index leaves both the file and the list unchanged.
    checkIndex(*m_owner, ix);
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec(indexDdl(m_owner->name, ix)); });
        db->schemaChanged();
    }
    m_owner->indexList.push_back(ix);
}

void IndexCollection::Delete(const QString &name)
{
    // (*this)[name] returns a copy, which the reference keeps alive. It throws NotFound for an
    // unknown name before anything is dropped.
    const Index &ix = (*this)[name];
    if (m_owner->attached) {
        auto db = m_owner->database();
        db->atomically([&] { db->exec("DROP INDEX " + indexName(m_owner->name, ix.Name)); });
        db->schemaChanged();
    }
    for (int i = 0; i < Count(); ++i)
        if (m_owner->indexList[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_owner->indexList.removeAt(i);
            break;
        }
}

// A new definition is detached: changes to its fields, indexes and properties stay in memory until
// TableDefs.Append writes them.
TableDef::TableDef() : d(std::make_shared<TableDefData>()) {}
QString TableDef::Name() const { return d->name; }
bool TableDef::isAttached() const { return d->attached; }
Field TableDef::CreateField(const QString &name, int type, int size) const
{
    Field f;
    f.Name = name;
    f.Type = type;
    f.Size = type == dbText ? (size > 0 ? size : DefaultTextSize) : 0;
    return f;
}
Index TableDef::CreateIndex(const QString &name) const
{
    Index ix;
    ix.Name = name;
    return ix;
}
Property TableDef::CreateProperty(const QString &name, int type, const QVariant &value) const
{
    return Property{name, type, value};
}
FieldCollection TableDef::Fields() const { return FieldCollection(d); }
IndexCollection TableDef::Indexes() const { return IndexCollection(d); }
PropertyCollection TableDef::Properties() const { return PropertyCollection(d); }

// ---------------------------------------------------------------- TableDefs

QStringList TableDefCollection::names() const
{
    m_db->check();
    // The schema is read on every call, in its rowid order, with the engine's names left out.
    // Count and lookup by number each pay for a new read.
    CachedStatement st = m_db->prepare("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid");
    QStringList names;
    while (m_db->nextRow(st)) {
        const QString n = columnText(st.stmt, 0);
        if (!isHiddenName(n))
            names << n;
    }
    m_db->release(st);
    return names;
}

int TableDefCollection::Count() const { return int(names().size()); }

TableDef TableDefCollection::operator[](int i) const
{
    const QStringList n = names();
    if (i < 0 || i >= n.size())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    // Every access loads a new definition, so two lookups of one table give separate copies.
    return TableDef(m_db->loadTable(n[i]));
}

TableDef TableDefCollection::operator[](const QString &name) const
{
    return TableDef(m_db->loadTable(name));
}

bool TableDefCollection::contains(const QString &name) const
{
    m_db->check();
    return !isHiddenName(name) && m_db->tableExists(name);
}

void TableDefCollection::Append(const TableDef &td)
{
    m_db->check();
    TableDefData &t = *td.d;
    if (t.attached)
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Table '%1' is already in a card file.").arg(t.name));
    checkObjectName(t.name, "table");
    if (m_db->tableExists(t.name))
        throw EngineError(EngineError::AlreadyExists, QStringLiteral("Table '%1' already exists.").arg(t.name));
    if (t.fieldList.isEmpty())
        throw EngineError(EngineError::General, QStringLiteral("Table '%1' has no field.").arg(t.name));

    std::string ddl = "CREATE TABLE " + jet::quoteIdent(t.name) + " (";
    for (int i = 0; i < t.fieldList.size(); ++i)
        ddl += (i ? ", " : "") + columnDdl(t.fieldList[i]);
    ddl += ")";
    // Every index field is checked against the fields before anything is written.
    for (const Index &ix : t.indexList)
        for (const QString &f : ix.Fields)
            if (!t.hasField(f))
                throw EngineError(EngineError::NotFound,
                                  QStringLiteral("Index '%1' names field '%2', which table '%3' does not have.").arg(ix.Name, f, t.name));

    // The table, its indexes and its properties are written in one atomic step, so a failing index
    // leaves no table behind.
    m_db->atomically([&] {
        m_db->exec(ddl);
        for (const Index &ix : t.indexList)
            m_db->exec(indexDdl(t.name, ix));
        for (const Property &p : t.propertyList)
            storeProperty(*m_db, t.name, p);
    });
    m_db->schemaChanged();
    // Only after success does the definition become attached and linked to this database. Later
    // changes to its fields and indexes then go straight to the file.
    t.attached = true;
    t.db = m_db;
}

void TableDefCollection::Delete(const QString &name)
{
    m_db->check();
    const std::optional<QString> actual = m_db->actualTableName(name);
    if (isHiddenName(name) || !actual)
        throw EngineError(EngineError::NotFound, QStringLiteral("Table '%1' does not exist.").arg(name));
    // Cached statements are finalized, and the recordsets' writes dropped, before the table is
    // removed.
    m_db->clearCaches();
    m_db->atomically([&] {
        m_db->dropFindIndexes(*actual);
        m_db->exec("DROP TABLE " + jet::quoteIdent(*actual));
        // The table's rows in the props table go in the same atomic step as the table itself.
        if (m_db->tableExists(QLatin1String(PropsTable))) {
            CachedStatement st = m_db->prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(PropsTable))
                                               + " WHERE object = ?1 COLLATE NOCASE");
            bindValue(st.stmt, 1, *actual);
            const int rc = sqlite3_step(st.stmt);
            m_db->release(st);
            if (rc != SQLITE_DONE)
                m_db->fail(rc);
        }
    });
    m_db->schemaChanged();
}

// There is nothing to refresh: names() reads the schema on every call.
void TableDefCollection::Refresh() {}

void Database::EnsureLookupIndex(const QString &table, const QString &field)
{
    DatabaseImpl &db = live(d);
    // A read-only file or an unknown table gets no index and raises no error.
    const std::optional<QString> actual = db.readOnly ? std::nullopt : db.actualTableName(table);
    if (!actual)
        return;
    CachedStatement st = db.prepare("SELECT name FROM pragma_table_info(?1)");
    bindValue(st.stmt, 1, *actual);
    QString column;
    // The loop stops at the first column that matches without regard to case, and column takes the
    // file's spelling of it.
    while (column.isEmpty() && db.nextRow(st))
        if (columnText(st.stmt, 0).compare(field, Qt::CaseInsensitive) == 0)
            column = columnText(st.stmt, 0);
    db.release(st);
    if (column.isEmpty())
        return;
    // Any index led by the column in the column's own collation serves the
    // lookup already (one of the table's, or ours under an older name of
    // the column); looking costs far less than building one.
    const QByteArray tableUtf8 = actual->toUtf8();
    const QByteArray columnUtf8 = column.toUtf8();
    const char *collation = nullptr;
    if (sqlite3_table_column_metadata(db.db, nullptr, tableUtf8.constData(), columnUtf8.constData(), nullptr, &collation,
                                      nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return;
    // sqlite3_table_column_metadata gives the column's declared collation. A null collation is
    // taken as BINARY.
    const QString columnCollation = QString::fromUtf8(collation ? collation : "BINARY");
    // This matches any index without a WHERE clause whose first column is this column in that
    // collation.
    st = db.prepare("SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_xinfo(l.name) AS x"
                    " WHERE l.partial = 0 AND x.seqno = 0 AND x.name = ?2 COLLATE NOCASE AND x.coll = ?3 COLLATE NOCASE");
    bindValue(st.stmt, 1, *actual);
    bindValue(st.stmt, 2, column);
    bindValue(st.stmt, 3, columnCollation);
    const bool served = db.nextRow(st);
    db.release(st);
    if (served)
        return;
    // The span of rowids estimates the number of rows without counting them: rowids 1, 5 and 10
    // give 10. On an empty table the result is NULL, which is read as 0.
    CachedStatement count = db.prepare("SELECT max(rowid) - min(rowid) + 1 FROM " + jet::quoteIdent(*actual));
    const qint64 rows = db.nextRow(count) ? sqlite3_column_int64(count.stmt, 0) : 0;
    db.release(count);
    // Another program writing the file is not waited for.
    sqlite3_busy_timeout(db.db, 0);
    // The destructor restores the wait to BusyWaitMs when the function leaves, whether by return
    // or by exception.
    struct BusyAgain
    {
        sqlite3 *c;
        ~BusyAgain() { sqlite3_busy_timeout(c, BusyWaitMs); }
    } again{db.db};
    db.atomically([&] {
        asLongWork(db, rows, [&] {
            // The index is named ~table.field from the names as the caller gave them, not as the
            // file spells them. The leading ~ marks it as the engine's own, which loadTable skips
            // and FieldCollection::Delete drops before its column.
            db.exec("CREATE INDEX IF NOT EXISTS " + jet::quoteIdent(u'~' + table + u'.' + field) + " ON " + jet::quoteIdent(*actual)
                    + " (" + jet::quoteIdent(column) + ")");
        });
    });
    db.schemaChanged();
}

}  // namespace dao
