#include "platform/engine/EngineInternal.h"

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
            st = db->prepare(sql);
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
};

namespace {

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
        impl->key = jet::quoteIdent(find(orderBy).first);
        list += impl->key + ", ";
    }
    impl->select = "SELECT " + list + "rowid FROM " + impl->table;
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
    const RowListImpl &l = open(d);
    return l.count("SELECT count(*) FROM " + l.table, {});
}

QVector<ListRow> RowList::Read(qint64 first, int n) const
{
    const RowListImpl &l = open(d);
    if (n <= 0)
        return {};
    return l.rows(l.select + l.order(true) + " LIMIT ? OFFSET ?", {n, qMax<qint64>(0, first)});
}

QVector<ListRow> RowList::ReadAfter(const Bookmark &b, int n, bool inclusive) const
{
    const RowListImpl &l = open(d);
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
    if (n <= 0)
        return {};
    return l.upward(b, false, std::string(), {}, n);
}

qint64 RowList::CountBetween(const Bookmark *from, const Bookmark &to) const
{
    const RowListImpl &l = open(d);
    QVariantList binds;
    std::string where = from ? l.after(*from, true, binds) + " AND " : std::string();
    where += l.before(to, false, binds);
    return l.count("SELECT count(*) FROM " + l.table + " WHERE " + where, binds);
}

std::optional<ListRow> RowList::FindText(int column, const QString &text, const Bookmark *from, bool forward) const
{
    const RowListImpl &l = open(d);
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
