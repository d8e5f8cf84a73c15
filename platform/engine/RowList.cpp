#include "platform/engine/EngineInternal.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace dao {

struct RowListImpl
{
    std::shared_ptr<DatabaseImpl> db;
    std::string table;            // quoted
    std::vector<std::string> columns;   // quoted
    QStringList names;
    std::vector<ColumnType> types;
    std::string key;              // quoted order column; empty for stored order
    std::string select;           // "SELECT <columns>, <key>, rowid FROM <table>"

    // A list of a query's rows rather than a table's: the query's statement
    // (each row's id its last column) and the values bound to it.
    bool isQuery = false;
    bool dialect = false;         // the program's SQL, prepared under its limits
    std::string querySql;
    QVariantList queryBinds;
    bool byId = true;             // false: the query's rows have no id, and all are held

    // The rows of the list: their ids in list order, read a chunk at a
    // time, each chunk by a statement run to its end, so no statement is
    // left half read between two reads. A chunk follows on from the last
    // row read: in stored order from its id, in a table's key order from
    // its key and id (both read from an index), in a query's own order by
    // its place. A screen is then read by its rows' ids, so a read anywhere
    // among the rows known costs one screen. The first chunk is small, so
    // the first screen costs a screen however long the list is; the rest
    // are read as the reads need them or as the caller reads on.
    bool stored = false;          // in stored order
    bool done = false;            // every id read
    std::vector<qint64> ids;
    QVariant lastKey;             // key order: the last row's key
    QVector<ListRow> held;
    QVector<ListRow> firstRows;   // the rows of the first chunk, until shown

    static constexpr qint64 kChunk = 65536;
    static constexpr qint64 kFirst = 256;   // a screen's rows and more

    int keyColumn() const { return int(columns.size()); }
    int rowidColumn() const { return int(columns.size()) + (key.empty() ? 0 : 1); }
    std::string order(bool forward) const
    {
        const char *dir = forward ? "" : " DESC";
        return " ORDER BY " + (key.empty() ? std::string() : key + dir + ", ") + "rowid" + dir;
    }
    // The condition "after b" or "before b" in list order (b's row too when
    // inclusive). Rows without a key come first, so they are handled apart
    // from the row-value comparison, which never holds for them.
    std::string beside(const Bookmark &b, bool after, bool inclusive, QVariantList &binds) const
    {
        const std::string op = after ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
        if (key.empty() || b.key.isNull()) {
            binds << b.row;
            if (key.empty())
                return "rowid " + op + " ?";
            return after ? "(" + key + " IS NOT NULL OR rowid " + op + " ?)" : "(" + key + " IS NULL AND rowid " + op + " ?)";
        }
        binds << b.key << b.row;
        const std::string compare = "(" + key + ", rowid) " + op + " (?, ?)";
        return after ? compare : "(" + key + " IS NULL OR " + compare + ")";
    }
    std::string after(const Bookmark &b, bool inclusive, QVariantList &binds) const { return beside(b, true, inclusive, binds); }
    std::string before(const Bookmark &b, bool inclusive, QVariantList &binds) const { return beside(b, false, inclusive, binds); }

    // Up to n rows before b (up to b when inclusive) that meet `also` (a
    // condition on ? binds, or empty), nearest first. The rows with a key
    // are read apart from those without, which stand at the top of the
    // list, so that an index on the key is entered at b.
    QVector<ListRow> upward(const Bookmark &b, bool inclusive, const std::string &also, const QVariantList &alsoBinds,
                            int n) const
    {
        const std::string extra = also.empty() ? std::string() : " AND " + also;
        QVariantList binds;
        if (key.empty() || b.key.isNull()) {
            const std::string where = before(b, inclusive, binds);
            binds << alsoBinds << n;
            return rows(select + " WHERE " + where + extra + order(false) + " LIMIT ?", binds);
        }
        binds << b.key << b.row << alsoBinds << n;
        QVector<ListRow> out = rows(select + " WHERE (" + key + ", rowid) " + (inclusive ? "<=" : "<") + " (?, ?)" + extra
                                        + order(false) + " LIMIT ?",
                                    binds);
        if (out.size() < n) {
            QVariantList rest = alsoBinds;
            rest << n - int(out.size());
            out << rows(select + " WHERE " + key + " IS NULL" + extra + " ORDER BY rowid DESC LIMIT ?", rest);
        }
        return out;
    }

    // The stored value of a key as it came, so that it compares again as stored.
    static QVariant rawValue(sqlite3_stmt *st, int i)
    {
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        case SQLITE_TEXT: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        }
        default: return QVariant();
        }
    }

    // Runs sql with binds; each row goes to onRow until it returns false.
    template <typename OnRow>
    void query(const std::string &sql, const QVariantList &binds, OnRow &&onRow) const
    {
        CachedStatement st;
        try {
            st = dialect ? db->prepareDialect(sql) : db->prepare(sql);
        } catch (const EngineError &e) {
            // The list's columns were all there when it was opened.
            if (e.code() == EngineError::General)
                throw designChanged();
            throw;
        }
        try {
            for (int i = 0; i < binds.size(); ++i)
                bindValue(st.stmt, i + 1, binds.at(i));
            int rc;
            while ((rc = stepStatement(st.stmt)) == SQLITE_ROW) {
                if (!onRow(st.stmt))
                    break;
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                db->failStep(st.stmt, rc);
        } catch (...) {
            db->release(st);
            throw;
        }
        db->release(st);
    }

    QVector<ListRow> rows(const std::string &sql, const QVariantList &binds) const
    {
        QVector<ListRow> out;
        query(sql, binds, [&](sqlite3_stmt *st) {
            ListRow r;
            r.values.resize(int(columns.size()));
            for (int c = 0; c < int(columns.size()); ++c)
                r.values[c] = readColumn(st, c, types[size_t(c)]);
            if (!key.empty())
                r.bookmark.key = rawValue(st, keyColumn());
            r.bookmark.row = sqlite3_column_int64(st, rowidColumn());
            out.append(std::move(r));
            return true;
        });
        return out;
    }

    qint64 count(const std::string &sql, const QVariantList &binds) const
    {
        qint64 n = 0;
        query(sql, binds, [&](sqlite3_stmt *st) {
            n = sqlite3_column_int64(st, 0);
            return false;
        });
        return n;
    }

    std::string idColumn() const { return isQuery ? jet::quoteIdent(QLatin1String(jet::RowidColumn)) : std::string("rowid"); }
    std::string source() const { return isQuery ? "(" + querySql + ")" : table; }

    qint64 known() const { return byId ? qint64(ids.size()) : qint64(held.size()); }

    // Reads the ids of up to n more rows of the list (of every row left
    // when n < 0); returns false once every row is read.
    bool readOn(qint64 n)
    {
        if (done)
            return false;
        if (!byId) {
            held = rows(querySql, queryBinds);
            done = true;
            return false;
        }
        qint64 want = n < 0 ? qint64(-1) : qMax<qint64>(1, n);
        if (ids.empty() && want > 0 && want <= kFirst)
            return readFirst(want);
        const size_t before = ids.size();
        QVariantList binds = queryBinds;
        std::string sql;
        bool withKey = false;
        if (stored) {
            // From the last id on, by the table's own order.
            binds << (ids.empty() ? std::numeric_limits<qint64>::min() : ids.back()) << want;
            sql = "SELECT " + idColumn() + " FROM " + source() + " WHERE " + idColumn() + " > ? ORDER BY " + idColumn()
                + " LIMIT ?";
        } else if (isQuery) {
            // The query's own order: the rows past those read. Each such
            // read runs the query up to its rows, so the chunks grow with
            // the rows read to keep the whole read near one run of it.
            if (want > 0 && !ids.empty())
                want = qMax<qint64>(want, qint64(ids.size()));
            binds << want << qint64(ids.size());
            sql = "SELECT " + idColumn() + " FROM " + source() + " LIMIT ? OFFSET ?";
        } else {
            withKey = true;
            std::string where;
            if (!ids.empty())
                where = " WHERE " + after(Bookmark{lastKey, ids.back()}, false, binds);
            binds << want;
            sql = "SELECT " + key + ", rowid FROM " + table + where + order(true) + " LIMIT ?";
        }
        query(sql, binds, [&](sqlite3_stmt *st) {
            if (withKey) {
                ids.push_back(sqlite3_column_int64(st, 1));
                lastKey = rawValue(st, 0);
            } else {
                ids.push_back(sqlite3_column_int64(st, 0));
            }
            return true;
        });
        if (want < 0 || qint64(ids.size() - before) < want)
            done = true;
        return !done;
    }

    // The first chunk, rows and all: the first screen is shown from it
    // without reading its rows again by id.
    bool readFirst(qint64 want)
    {
        QVariantList binds = queryBinds;
        std::string sql;
        if (stored) {
            binds << std::numeric_limits<qint64>::min() << want;
            sql = (isQuery ? "SELECT * FROM " + source() : select) + " WHERE " + idColumn() + " > ? ORDER BY " + idColumn()
                + " LIMIT ?";
        } else if (isQuery) {
            binds << want;
            sql = "SELECT * FROM " + source() + " LIMIT ?";
        } else {
            binds << want;
            sql = select + order(true) + " LIMIT ?";
        }
        firstRows = rows(sql, binds);
        for (const ListRow &r : firstRows)
            ids.push_back(r.bookmark.row);
        if (!firstRows.isEmpty())
            lastKey = firstRows.back().bookmark.key;
        if (qint64(ids.size()) < want)
            done = true;
        return !done;
    }

    // The ids of the first n rows at hand (fewer when the list is shorter).
    void needIds(qint64 n)
    {
        while (!done && known() < n)
            readOn(qMax(kChunk, n - known()));
    }

    // The rows at positions first to first + n - 1 of the fixed list. A row
    // gone from the file since shows empty in its place.
    QVector<ListRow> atPositions(qint64 first, int n)
    {
        first = qMax<qint64>(0, first);
        needIds(first + qMax(0, n));
        const qint64 end = qMin<qint64>(known(), first + qMax(0, n));
        if (first >= end)
            return {};
        if (!byId)
            return held.mid(first, end - first);
        if (end <= firstRows.size()) {
            // Rows of the first chunk, read with it: handed out once.
            QVector<ListRow> out = firstRows.mid(first, end - first);
            firstRows.clear();
            return out;
        }
        constexpr qint64 kPerRead = 256;
        QVector<ListRow> out;
        out.reserve(int(end - first));
        for (qint64 from = first; from < end; from += kPerRead) {
            const qint64 to = qMin(end, from + kPerRead);
            std::string marks;
            QVariantList binds = queryBinds;
            for (qint64 i = from; i < to; ++i) {
                marks += i == from ? "?" : ", ?";
                binds << id(i);
            }
            const std::string sql = isQuery ? "SELECT * FROM (" + querySql + ") WHERE "
                                                  + jet::quoteIdent(QLatin1String(jet::RowidColumn)) + " IN (" + marks + ")"
                                            : select + " WHERE rowid IN (" + marks + ")";
            QHash<qint64, ListRow> found;
            for (ListRow &r : rows(sql, binds))
                found.insert(r.bookmark.row, std::move(r));
            for (qint64 i = from; i < to; ++i) {
                auto it = found.find(id(i));
                if (it != found.end()) {
                    out.append(std::move(*it));
                } else {
                    ListRow gone;
                    gone.values.resize(int(columns.size()));
                    gone.bookmark.row = id(i);
                    out.append(std::move(gone));
                }
            }
        }
        return out;
    }

    // The id of the row at position i; 0 (no row) past the ids read.
    qint64 id(qint64 i) const { return i < qint64(ids.size()) ? ids[size_t(i)] : 0; }

    // Reads that follow a table's order column; a query's list is read by position only.
    void requireTable() const
    {
        if (isQuery)
            throw EngineError(EngineError::General, QStringLiteral("The list of a query is read by position only."));
    }
};

namespace {

// Whether a statement of SQLite's SQL orders its rows (an ORDER BY of its
// own, outside brackets and quotes).
bool hasOrderBy(const std::string &sql)
{
    int depth = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = sql.find(close, i + 1);
            if (end == std::string::npos)
                return false;
            i = end;   // a doubled quote reads as two quoted runs
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == 'o' || c == 'O') && (i == 0 || !std::isalnum(static_cast<unsigned char>(sql[i - 1])))
                   && sql.size() - i >= 5 && QByteArray::fromRawData(sql.data() + i, 5).compare("order", Qt::CaseInsensitive) == 0
                   && (i + 5 == sql.size() || !std::isalnum(static_cast<unsigned char>(sql[i + 5])))) {
            return true;
        }
    }
    return false;
}

// Whether some index of table begins with column.
bool hasIndexOn(DatabaseImpl &db, const QString &table, const QString &column)
{
    CachedStatement st = db.prepare("SELECT i.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i"
                                    " WHERE i.seqno = 0");
    bindValue(st.stmt, 1, table);
    bool found = false;
    while (!found && db.nextRow(st))
        found = columnText(st.stmt, 0).compare(column, Qt::CaseInsensitive) == 0;
    db.release(st);
    return found;
}

RowListImpl &open(const std::shared_ptr<RowListImpl> &d)
{
    if (!d || !d->db || !d->db->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The list is closed."));
    return *d;
}

}  // namespace

RowList Database::OpenRowList(const QString &table, const QStringList &columns, const QString &orderBy)
{
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    DatabaseImpl &db = *d;
    const std::optional<QString> actual = isHiddenName(table) ? std::nullopt : db.actualTableName(table);
    if (!actual)
        throw EngineError(EngineError::NotFound, QStringLiteral("Cannot find the input table or query '%1'.").arg(table));

    const std::vector<std::pair<QString, ColumnType>> inFile = db.columnsOf(*actual);
    auto find = [&](const QString &name) {
        for (const auto &c : inFile)
            if (c.first.compare(name, Qt::CaseInsensitive) == 0 || c.first.toCaseFolded() == name.toCaseFolded())
                return c;
        throw EngineError(EngineError::NotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    };

    auto impl = std::make_shared<RowListImpl>();
    impl->db = d;
    impl->table = jet::quoteIdent(*actual);
    std::string list;
    for (const QString &c : columns) {
        const auto column = find(c);
        impl->columns.push_back(jet::quoteIdent(column.first));
        impl->names << column.first;
        impl->types.push_back(column.second);
        list += impl->columns.back() + ", ";
    }
    if (!orderBy.isEmpty()) {
        const QString key = find(orderBy).first;
        impl->key = jet::quoteIdent(key);
        list += impl->key + ", ";
        // The list's order is read from an index, never by sorting the
        // table: one of the engine's own where the file has none on the
        // column. A file that cannot take one now (read only, or another
        // copy writing) is listed all the same, only slower.
        if (!hasIndexOn(db, *actual, key)) {
            try {
                EnsureLookupIndex(*actual, key);
            } catch (const EngineError &) {
            }
        }
    }
    impl->select = "SELECT " + list + "rowid FROM " + impl->table;
    impl->stored = impl->key.empty();
    return RowList(impl);
}

RowList Database::OpenQueryList(const QString &source, const QVariantList &params)
{
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    DatabaseImpl &db = *d;
    bool tableByName = false;
    const jet::Translation tr = db.translateSource(source, tableByName);
    if (!tr.isSelect)
        throw EngineError(EngineError::General,
                          QStringLiteral("Only a SELECT statement can be opened as a list; use Execute for '%1'.").arg(source.trimmed()));
    if (tr.parameters != params.size())
        throw EngineError(EngineError::General,
                          QStringLiteral("Expected %1 parameter values, got %2.").arg(tr.parameters).arg(params.size()));

    auto impl = std::make_shared<RowListImpl>();
    impl->db = d;
    impl->isQuery = true;
    impl->dialect = !tableByName;
    impl->querySql = tr.sql;
    impl->byId = tr.updatable;
    impl->stored = !hasOrderBy(tr.sql);
    for (const jet::Slot &slot : tr.binds)
        impl->queryBinds << (slot.userIndex >= 0 ? params.at(slot.userIndex) : slot.value);
    // Its columns, as the statement compiles on the file's design now
    // (another copy may have changed it since a statement was kept): run
    // for no row, which also tells a statement the program's SQL may not run.
    const std::string probe = "SELECT * FROM (" + tr.sql + ") LIMIT 0";
    std::shared_ptr<const ColumnMeta> meta;
    for (bool kept = true; !meta; kept = false) {
        CachedStatement st = impl->dialect ? db.prepareDialect(probe) : db.prepare(probe);
        try {
            for (int i = 0; i < impl->queryBinds.size(); ++i)
                bindValue(st.stmt, i + 1, impl->queryBinds.at(i));
            const int rc = stepStatement(st.stmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                db.failStep(st.stmt, rc);
            db.layoutChanged(st);
            meta = st.meta;
            db.release(st);
        } catch (const EngineError &e) {
            // A statement kept from before the change that no longer
            // compiles: compiled anew, it fails with the reason.
            sqlite3_finalize(st.stmt);
            db.clearCaches();
            if (e.code() != EngineError::DesignChanged || !kept)
                throw;
        }
    }
    for (int i = 0; i < meta->visible; ++i) {
        impl->columns.push_back(jet::quoteIdent(meta->names[size_t(i)]));
        impl->names << meta->names[size_t(i)];
        impl->types.push_back(meta->types[size_t(i)]);
    }
    return RowList(impl);
}

RowList::RowList() = default;

bool RowList::isOpen() const { return d && d->db && d->db->db; }

int RowList::FieldCount() const { return int(open(d).columns.size()); }

QString RowList::fieldName(int i) const
{
    const RowListImpl &l = open(d);
    if (i < 0 || i >= l.names.size())
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return l.names.at(i);
}

qint64 RowList::Count() const
{
    RowListImpl &l = open(d);
    l.readOn(-1);
    return l.known();
}

qint64 RowList::Known() const
{
    return open(d).known();
}

bool RowList::Complete() const
{
    return open(d).done;
}

bool RowList::ReadOn(qint64 rows) const
{
    return open(d).readOn(rows <= 0 ? RowListImpl::kChunk : rows);
}

bool RowList::IsEmpty() const
{
    RowListImpl &l = open(d);
    if (l.known() == 0)
        l.readOn(RowListImpl::kFirst);
    return l.known() == 0;
}

QVector<ListRow> RowList::Read(qint64 first, int n) const
{
    RowListImpl &l = open(d);
    if (n <= 0)
        return {};
    return l.atPositions(first, n);
}

qint64 RowList::IndexOf(const Bookmark &b) const
{
    RowListImpl &l = open(d);
    if (!l.byId)
        return -1;
    l.readOn(-1);
    const auto it = std::find(l.ids.begin(), l.ids.end(), b.row);
    return it == l.ids.end() ? -1 : qint64(it - l.ids.begin());
}

QVector<ListRow> RowList::ReadAfter(const Bookmark &b, int n, bool inclusive) const
{
    const RowListImpl &l = open(d);
    l.requireTable();
    if (n <= 0)
        return {};
    QVariantList binds;
    const std::string where = l.after(b, inclusive, binds);
    binds << n;
    return l.rows(l.select + " WHERE " + where + l.order(true) + " LIMIT ?", binds);
}

QVector<ListRow> RowList::ReadBefore(const Bookmark &b, int n) const
{
    const RowListImpl &l = open(d);
    l.requireTable();
    if (n <= 0)
        return {};
    return l.upward(b, false, std::string(), {}, n);
}

qint64 RowList::CountBetween(const Bookmark *from, const Bookmark &to) const
{
    const RowListImpl &l = open(d);
    l.requireTable();
    QVariantList binds;
    std::string where = from ? l.after(*from, true, binds) + " AND " : std::string();
    where += l.before(to, false, binds);
    return l.count("SELECT count(*) FROM " + l.table + " WHERE " + where, binds);
}

std::optional<ListRow> RowList::FindText(int column, const QString &text, const Bookmark *from, bool forward) const
{
    const RowListImpl &l = open(d);
    l.requireTable();
    if (column < 0 || column >= int(l.columns.size()))
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    // The card files' own Like, with the text taken literally.
    const std::string like = l.columns[size_t(column)] + " LIKE ?";
    const QVariantList pattern{u'*' + LikeEscape(text) + u'*'};
    QVector<ListRow> hit;
    if (from && !forward) {
        hit = l.upward(*from, true, like, pattern, 1);
    } else {
        QVariantList binds;
        const std::string where = from ? l.after(*from, true, binds) + " AND " : std::string();
        binds << pattern;
        hit = l.rows(l.select + " WHERE " + where + like + l.order(forward) + " LIMIT 1", binds);
    }
    if (hit.isEmpty())
        return std::nullopt;
    return hit.first();
}

void RowList::Close()
{
    d.reset();
}

}  // namespace dao
