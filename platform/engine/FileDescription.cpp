#include "platform/engine/FileDescription.h"

#include "platform/engine/EngineInternal.h"

namespace dao {

namespace {

FileDescription &described()
{
    // A function-local static is made on first use, so describeFiles and fileDescription reach the
    // same object whichever runs first.
    static FileDescription description;
    return description;
}

}  // namespace

void describeFiles(FileDescription description)
{
    // The whole description is replaced, hooks included, in the same object that earlier
    // fileDescription references point to.
    described() = std::move(description);
}

const FileDescription &fileDescription()
{
    return described();
}

const KeyColumn *FileDescription::keyColumn(const QString &table, const QString &column) const
{
    // The first match in keyColumns order wins, so with an empty column and two key columns on one
    // table, only the earlier one is returned.
    for (const KeyColumn &key : keyColumns)
        if (key.table.compare(table, Qt::CaseInsensitive) == 0
            && (column.isEmpty() || key.column.compare(column, Qt::CaseInsensitive) == 0))
            return &key;
    return nullptr;
}

// ---------------------------------------------------------------- FileAccess

QString FileAccess::path() const
{
    return m_db.path;
}

void FileAccess::refuse() const
{
    throw EngineError(EngineError::NotACardFile, QStringLiteral("'%1' is not a card file.").arg(m_db.path));
}

const FileAccess::Object *FileAccess::object(const QString &name)
{
    // The map is built on the first lookup and kept until execute resets it.
    if (!m_objects) {
        QHash<QString, Object> objects;
        CachedStatement st = m_db.prepare("SELECT type, name FROM sqlite_schema WHERE type IN ('table', 'view')");
        while (m_db.nextRow(st)) {
            const QString objectName = columnText(st.stmt, 1);
            // The key is lower-cased for lookup that ignores case, while the stored name keeps the
            // file's spelling; columnTypes binds that spelling.
            objects.insert(objectName.toLower(), Object{objectName, columnText(st.stmt, 0) == QLatin1String("table")});
        }
        m_db.release(st);
        m_objects = std::move(objects);
    }
    const auto it = m_objects->constFind(name.toLower());
    // Points into the cached hash, so the pointer is valid only until execute resets it.
    return it == m_objects->constEnd() ? nullptr : &*it;
}

bool FileAccess::exists(const QString &name)
{
    return object(name) != nullptr;
}

bool FileAccess::hasTable(const QString &name)
{
    return m_db.tableExists(name);
}

std::optional<QHash<QString, int>> FileAccess::columnTypes(const QString &table)
{
    const Object *o = object(table);
    // A view or an unknown name gives nullopt, not an empty map.
    if (!o || !o->isTable)
        return std::nullopt;
    QHash<QString, int> types;
    CachedStatement st = m_db.prepare("SELECT name, type FROM pragma_table_info(?1)");
    bindValue(st.stmt, 1, o->name);
    while (m_db.nextRow(st))
        types.insert(columnText(st.stmt, 0).toLower(), parseDeclType(reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 1))).type);
    m_db.release(st);
    return types;
}

std::vector<std::pair<QString, int>> FileAccess::columns(const QString &table)
{
    std::vector<std::pair<QString, int>> out;
    for (const auto &[name, type] : m_db.columnsOf(table))
        out.emplace_back(name, type.type);
    return out;
}

void FileAccess::select(const std::string &sql, const QVariantList &binds, const std::function<bool(const QVariantList &row)> &row)
{
    CachedStatement st = m_db.prepare(sql);
    for (int i = 0; i < binds.size(); ++i)
        bindValue(st.stmt, i + 1, binds[i]);
    QVariantList values;
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        values.clear();
        const int n = sqlite3_column_count(st.stmt);
        for (int i = 0; i < n; ++i) {
            // Each value is converted by its own storage class, so one column can give different
            // QVariant types in different rows.
            switch (sqlite3_column_type(st.stmt, i)) {
            case SQLITE_INTEGER: values << qint64(sqlite3_column_int64(st.stmt, i)); break;
            case SQLITE_FLOAT: values << sqlite3_column_double(st.stmt, i); break;
            case SQLITE_TEXT: values << columnText(st.stmt, i); break;
            case SQLITE_BLOB:
                values << QByteArray(static_cast<const char *>(sqlite3_column_blob(st.stmt, i)), sqlite3_column_bytes(st.stmt, i));
                break;
            default: values << QVariant(); break;
            }
        }
        bool more = false;
        try {
            more = row(values);
        } catch (...) {
            // The statement is released before the exception leaves, so the connection gets it
            // back even when the hook throws.
            m_db.release(st);
            throw;
        }
        if (!more) {
            // Stopping at the hook's request counts as success: rc becomes SQLITE_DONE, so fail is
            // not reached.
            rc = SQLITE_DONE;
            break;
        }
    }
    m_db.release(st);
    if (rc != SQLITE_DONE)
        m_db.fail(rc);
}

int FileAccess::execute(const std::string &sql, const QVariantList &binds)
{
    // Cleared before running, so the cache is dropped even when the statement fails.
    m_objects.reset();   // the statement may change the tables
    if (binds.isEmpty()) {
        m_db.exec(sql);
        return sqlite3_changes(m_db.db);
    }
    CachedStatement st = m_db.prepare(sql);
    for (int i = 0; i < binds.size(); ++i)
        bindValue(st.stmt, i + 1, binds[i]);
    // Only one step is taken: a statement that yields a row gives SQLITE_ROW, which is reported
    // through fail.
    const int rc = sqlite3_step(st.stmt);
    m_db.release(st);
    if (rc != SQLITE_DONE)
        m_db.fail(rc);
    return sqlite3_changes(m_db.db);
}

}  // namespace dao
