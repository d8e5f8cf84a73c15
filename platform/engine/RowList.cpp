#include "platform/engine/EngineInternal.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>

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

    // A query in an order of its own whose terms are columns: its ids are
    // learnt on from the last row's keys and id (each chunk a seek, however
    // far down the list), from `keyed`, the query with its sort keys among
    // its columns and without its ORDER BY, ordered by the keys as its own
    // ORDER BY orders them and then by id. Its other orders are learnt by place.
    struct SortKey
    {
        std::string name;         // quoted, as `keyed` names it
        bool desc = false;
    };
    std::vector<SortKey> sortKeys;
    std::string keyed;
    // The query without its ORDER BY: its rows are counted so, in no order.
    std::string base;

    // The rows of the list: their ids in list order, read a chunk at a
    // time, each chunk by a statement run to its end, so no statement is
    // left half read between two reads. A chunk follows on from the last
    // row read: in stored order from its id, in a table's key order or a
    // query's order of columns from its keys and id (read from an index),
    // in another order of a query's own by its place. A screen is then read
    // by its rows' ids, so a read anywhere among the rows known costs one
    // screen. The first chunk is small and is shown at once; the list is
    // counted after it (measureOn()); the rest are read as the reads need them or as the
    // caller reads on.
    bool stored = false;          // in stored order
    bool done = false;            // every id read
    std::vector<qint64> ids;
    // A row's place in the list's order: its id and its key or keys, as stored.
    struct Place
    {
        qint64 id = 0;
        QVariant key;             // a table's key order
        QVariantList keys;        // a keyset query's
    };
    Place last;                   // of the last row learnt
    // The list's length, counted after its first rows are read, a step at
    // a time (measureOn()), so that the first screen never waits on it: a
    // pass that notes every kStride-th row's place on its way, so that a
    // read far past the rows learnt starts near its rows, then the rest
    // counted by ranges of ids.
    qint64 counted = -1;
    std::map<qint64, Place> landmarks;   // by position
    std::string baseTable;        // quoted: the table whose rowids are the list's ids
    bool measuring = false;       // counting or noting places left to do
    qint64 tally = 0;             // rows counted in the ranges done
    qint64 countFrom = 0;         // the next range's first id (of the rows after mapFrom)
    qint64 countTo = -1;          // the highest id when counting began
    bool ranged = false;          // countFrom and countTo set
    qint64 countSpan = 8192;      // ids a range takes, sized to the step's time
    bool mapping = false;         // places left to note
    Place mapFrom;                // the last place noted
    qint64 mapAt = -1;
    qint64 mapMs = 0;             // time the places have taken so far
    QVector<ListRow> held;
    QVector<ListRow> firstRows;   // the rows of the first chunk, until shown
    // The file's data version when the list began learning its rows: every
    // row learnt since comes from the file in that state while it holds.
    qint64 version = -1;
    bool lengthTaken = false;     // counted by the list of the same rows (SameRowsAs)

    static constexpr qint64 kChunk = 65536;
    static constexpr qint64 kFirst = 256;   // a screen's rows and more
    static constexpr qint64 kFar = 4096;    // rows past those known read by place
    static constexpr qint64 kStride = 4096;
    static constexpr qint64 kFirstTryMs = 40;   // the first rows read along an index
    // The places are noted while their steps take kSlowStepMs each at most
    // (an order read from an index), for kMapMs at most; the rest is only
    // counted.
    static constexpr qint64 kSlowStepMs = 40;
    static constexpr qint64 kMapMs = 1500;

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

    QVector<ListRow> rows(const std::string &sql, const QVariantList &binds,
                          const std::function<void(sqlite3_stmt *)> &also = {}) const
    {
        QVector<ListRow> out;
        query(sql, binds, [&](sqlite3_stmt *st) {
            if (also)
                also(st);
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
    // The rows the list holds as far as known: the count of its first read
    // until more are known, every row known once all are.
    qint64 expected() const { return done || counted < 0 ? known() : qMax(counted, known()); }

    bool keyset() const { return !sortKeys.empty(); }
    // sorted: the keys as "+key", so that the rows are sorted rather than
    // read along an index on the keys (in the same order: a key with "+"
    // keeps its column's collation).
    std::string keysetOrder(bool sorted = false) const
    {
        std::string o = " ORDER BY ";
        for (const SortKey &k : sortKeys)
            o += (sorted ? "+" : "") + k.name + (k.desc ? " DESC, " : ", ");
        return o + idColumn() + (sortKeys.front().desc ? " DESC" : "");
    }
    // The condition "after the row at p" of a keyset list: beyond it on the
    // first key where the two differ, or on the id where none does (rows
    // equal on every key in stored order, or in its reverse where the first
    // key descends: the order an index on the keys reads, forward or back).
    // Ascending, Null comes first; descending, last; "=" and ">" compare as
    // the ORDER BY does, in the key's own collation.
    std::string keysetAfter(const Place &p, size_t i, QVariantList &binds) const
    {
        if (i == sortKeys.size()) {
            binds << p.id;
            return idColumn() + (sortKeys.front().desc ? " < ?" : " > ?");
        }
        const std::string &k = sortKeys[i].name;
        const QVariant &v = p.keys.at(int(i));
        std::string beyond, same;
        if (v.isNull()) {
            beyond = sortKeys[i].desc ? std::string() : k + " IS NOT NULL";
            same = k + " IS NULL";
        } else {
            beyond = sortKeys[i].desc ? "(" + k + " < ? OR " + k + " IS NULL)" : k + " > ?";
            binds << v;
            same = k + " = ?";
        }
        std::string out = "(" + (beyond.empty() ? std::string() : beyond + " OR ") + "(" + same;
        if (!v.isNull())
            binds << v;
        return out + " AND " + keysetAfter(p, i + 1, binds) + "))";
    }
    // The rows after p as a WHERE clause, with a bound on the first key
    // where it can be one, so that an index on it is entered at p rather
    // than read from its top.
    std::string keysetWhere(const Place &p, QVariantList &binds) const
    {
        std::string range;
        const SortKey &first = sortKeys.front();
        const QVariant &v = p.keys.front();
        if (!first.desc && !v.isNull()) {
            range = first.name + " >= ? AND ";
            binds << v;
        } else if (first.desc && v.isNull()) {
            range = first.name + " IS NULL AND ";
        }
        return " WHERE " + range + keysetAfter(p, 0, binds);
    }
    // The rows after p in the list's order as runs read one after the
    // other (UNION ALL): the rows equal to p on its first keys and beyond it
    // on the next (or on the id), deepest first, each run an equality on
    // the keys before and a range on its own, so that an index on the keys
    // is entered where each run starts. Null comes first ascending, last
    // descending: a descending key beyond a value runs below it, then Null.
    std::string keysetRuns(const Place &p, bool whole, QVariantList &binds) const
    {
        using Run = std::pair<std::string, QVariantList>;   // a condition and its values
        std::vector<Run> levels;
        std::string equal;   // the keys before, equal to p's
        QVariantList equalBinds;
        for (size_t i = 0; i <= sortKeys.size(); ++i) {
            std::vector<Run> here;
            if (i == sortKeys.size()) {
                here.push_back({idColumn() + (sortKeys.front().desc ? " < ?" : " > ?"), {p.id}});
            } else {
                const std::string &k = sortKeys[i].name;
                const QVariant &v = p.keys.at(int(i));
                if (!sortKeys[i].desc)
                    here.push_back(v.isNull() ? Run{k + " IS NOT NULL", {}} : Run{k + " > ?", {v}});
                else if (!v.isNull())
                    here = {{k + " < ?", {v}}, {k + " IS NULL", {}}};
            }
            for (Run &r : here)
                r = {equal + r.first, equalBinds + r.second};
            // The runs of a key come after those of the keys after it.
            levels.insert(levels.begin(), here.begin(), here.end());
            if (i < sortKeys.size()) {
                const QVariant &v = p.keys.at(int(i));
                equal += sortKeys[i].name + (v.isNull() ? " IS NULL AND " : " = ? AND ");
                if (!v.isNull())
                    equalBinds << v;
            }
        }
        std::string sql;
        for (size_t i = 0; i < levels.size(); ++i) {
            if (i > 0) {
                sql += " UNION ALL ";
                binds << queryBinds;   // the first run's come before onward()'s own
            }
            sql += "SELECT * FROM (" + keysetSelect(whole) + " WHERE " + levels[i].first + keysetOrder() + " LIMIT -1)";
            binds << levels[i].second;
        }
        return sql;
    }
    std::string keysetSelect(bool rows) const
    {
        std::string keys;
        for (const SortKey &k : sortKeys)
            keys += ", " + k.name;
        return "SELECT " + (rows ? std::string("*") : idColumn()) + keys + " FROM (" + keyed + ")";
    }
    // The keys of the row st stands on, its last columns.
    QVariantList keysOf(sqlite3_stmt *st) const
    {
        const int at = sqlite3_column_count(st) - int(sortKeys.size());
        QVariantList out;
        for (int i = 0; i < int(sortKeys.size()); ++i)
            out << rawValue(st, at + i);
        return out;
    }
    // The place of the row st stands on, read by an id statement of onward().
    Place placeOf(sqlite3_stmt *st) const
    {
        Place p;
        if (!isQuery && !stored) {
            p.key = rawValue(st, 0);
            p.id = sqlite3_column_int64(st, 1);
        } else {
            p.id = sqlite3_column_int64(st, 0);
            if (keyset())
                p.keys = keysOf(st);
        }
        return p;
    }

    // The statement that reads the rows after the row at `from` (from the
    // top when null), in the list's order, `skip` of them passed over and
    // up to n (all when n < 0) read: their ids (for a table's key order,
    // key then id; for a keyset query, id then keys), or their whole rows
    // with any keys last. Unordered, it selects the same rows in no order,
    // to count them. A query in another order of its own reads by place:
    // `from` then stands for the rows learnt.
    std::string onward(bool whole, qint64 n, qint64 skip, QVariantList &binds, const Place *from,
                       bool ordered = true) const
    {
        binds = queryBinds;
        std::string sql, order;
        if (stored) {
            // From the id on, by the table's own order.
            binds << (from ? from->id : std::numeric_limits<qint64>::min());
            sql = (whole ? (isQuery ? "SELECT * FROM " + source() : select) : "SELECT " + idColumn() + " FROM " + source())
                + " WHERE " + idColumn() + " > ?";
            order = " ORDER BY " + idColumn();
        } else if (keyset() && from && ordered) {
            sql = keysetRuns(*from, whole, binds);
        } else if (keyset()) {
            sql = keysetSelect(whole) + (from ? keysetWhere(*from, binds) : std::string());
            order = keysetOrder();
        } else if (isQuery) {
            if (from)
                skip += qint64(ids.size());
            sql = "SELECT " + (whole ? std::string("*") : idColumn()) + " FROM " + source();
        } else {
            std::string where;
            if (from)
                where = " WHERE " + after(Bookmark{from->key, from->id}, false, binds);
            sql = (whole ? select : "SELECT " + key + ", rowid FROM " + table) + where;
            order = this->order(true);
        }
        if (!ordered)
            return sql;
        binds << n << skip;
        return sql + order + " LIMIT ? OFFSET ?";
    }

    // SQLite's count of the commits of other connections to the file
    // (it takes the file's shared lock for a moment, as any read does).
    qint64 dataVersion() const
    {
        CachedStatement st = db->prepare("PRAGMA data_version");
        qint64 v = -1;
        if (db->nextRow(st))   // an error releases st
            v = sqlite3_column_int64(st.stmt, 0);
        db->release(st);
        return v;
    }

    bool restarting = false;   // a restart that failed, to be tried again
    bool fileChanged() const { return restarting || (byId && !done && version >= 0 && dataVersion() != version); }

    // Everything learnt dropped, and the first rows read again.
    void restart()
    {
        done = false;
        ids.clear();
        last = Place();
        counted = -1;
        landmarks.clear();
        measuring = mapping = ranged = lengthTaken = false;
        tally = 0;
        countFrom = 0;
        countTo = -1;
        countSpan = 8192;
        mapFrom = Place();
        mapAt = -1;
        mapMs = 0;
        held.clear();
        firstRows.clear();
        version = -1;
        restarting = true;
        readOn(kFirst);
        restarting = false;
    }

    // The rows before b's row (or before where it stood) in the list's order.
    qint64 positionOf(const Bookmark &b) const
    {
        if (!byId)
            return -1;
        if (!isQuery) {
            QVariantList binds;
            const std::string where = before(b, false, binds);
            return count("SELECT count(*) FROM " + table + " WHERE " + where, binds);
        }
        if (stored) {
            QVariantList binds = queryBinds;
            binds << b.row;
            return count("SELECT count(*) FROM " + source() + " WHERE " + idColumn() + " < ?", binds);
        }
        if (!keyset())
            return -1;
        // The row's keys as they are now; a row gone has no place to count to.
        Place p;
        p.id = b.row;
        bool found = false;
        QVariantList binds = queryBinds;
        binds << b.row;
        query(keysetSelect(false) + " WHERE " + idColumn() + " = ?", binds, [&](sqlite3_stmt *st) {
            p.keys = keysOf(st);
            found = true;
            return false;
        });
        if (!found)
            return -1;
        binds = queryBinds;
        // Where a key is Null "after" is Null too: such a row comes before.
        const std::string after = keysetAfter(p, 0, binds);
        binds << b.row;
        return count("SELECT count(*) FROM (" + keyed + ") WHERE (" + after + ") IS NOT 1 AND " + idColumn() + " <> ?", binds);
    }

    // Reads the ids of up to n more rows of the list (of every row left
    // when n < 0); returns false once every row is read.
    // Runs work, SQLite stopping its statement once ms have passed on t
    // (no limit for ms <= 0); false when it was stopped so. What work did
    // before stays done.
    template <typename Work>
    bool within(qint64 ms, const QElapsedTimer &t, Work &&work) const
    {
        if (ms <= 0) {
            work();
            return true;
        }
        struct Deadline
        {
            const QElapsedTimer *t;
            qint64 ms;
            bool passed = false;
        } deadline{&t, ms};
        sqlite3_progress_handler(
            db->db, 1000,
            [](void *p) {
                auto *d = static_cast<Deadline *>(p);
                d->passed = d->t->elapsed() >= d->ms;
                return d->passed ? 1 : 0;
            },
            &deadline);
        try {
            work();
        } catch (const EngineError &) {
            sqlite3_progress_handler(db->db, 0, nullptr, nullptr);
            if (!deadline.passed)
                throw;
            return false;
        }
        sqlite3_progress_handler(db->db, 0, nullptr, nullptr);
        return true;
    }

    // Reads the ids of up to n more rows of the list (of every row left
    // when n < 0), for about ms at most where ms > 0 (the rows read by then
    // are kept, and the next read goes on after them); returns false once
    // every row is read.
    bool readOn(qint64 n, qint64 ms)
    {
        if (done)
            return false;
        if (!byId)
            return readOn(n);
        // Read by place, a chunk cut short would run the query again up to its rows.
        if (ms <= 0 || (ids.empty() && n > 0 && n <= kFirst) || (isQuery && !stored && !keyset()))
            return readOn(n);
        QElapsedTimer t;
        t.start();
        const qint64 want = n < 0 ? qint64(-1) : qMax<qint64>(1, n);
        const size_t before = ids.size();
        QVariantList binds;
        const std::string sql = onward(false, want, 0, binds, ids.empty() ? nullptr : &last);
        bool cut = false;
        const bool whole = within(ms, t, [&] {
            query(sql, binds, [&](sqlite3_stmt *st) {
                last = placeOf(st);
                ids.push_back(last.id);
                // Now and then a look at the time: rows that come quickly.
                if ((ids.size() & 1023) == 0 && t.elapsed() >= ms) {
                    cut = true;
                    return false;
                }
                return true;
            });
        });
        if (whole && !cut && (want < 0 || qint64(ids.size() - before) < want))
            done = true;
        return !done;
    }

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
        // Read by place, each chunk runs the query up to its rows: the
        // chunks grow with the rows read to keep the whole read near one run.
        if (isQuery && !stored && !keyset() && want > 0 && !ids.empty())
            want = qMax<qint64>(want, qint64(ids.size()));
        const size_t before = ids.size();
        QVariantList binds;
        const std::string sql = onward(false, want, 0, binds, ids.empty() ? nullptr : &last);
        query(sql, binds, [&](sqlite3_stmt *st) {
            last = placeOf(st);
            ids.push_back(last.id);
            return true;
        });
        if (want < 0 || qint64(ids.size() - before) < want)
            done = true;
        return !done;
    }

    // The first chunk, rows and all: the first screen is shown from it
    // without reading its rows again by id. A list longer than it is
    // measured, so that its length is known from the start.
    bool readFirst(qint64 want)
    {
        version = dataVersion();
        QVariantList binds;
        const std::string sql = onward(true, want, 0, binds, nullptr);
        QVariantList keys;
        const auto keysToo = [&](sqlite3_stmt *st) {
            if (keyset())
                keys = keysOf(st);
        };
        if (!keyset()) {
            firstRows = rows(sql, binds, keysToo);
        } else {
            // Read along the keys' index, the first rows come at once where
            // many rows meet the query's condition; where few do, the index
            // is read far to find them, and sorting the rows that meet it
            // is quicker: past kFirstTryMs the read gives way to that.
            struct Deadline
            {
                QElapsedTimer t;
                bool passed = false;
            } deadline;
            deadline.t.start();
            sqlite3_progress_handler(
                db->db, 1000,
                [](void *p) {
                    auto *d = static_cast<Deadline *>(p);
                    d->passed = d->t.elapsed() > kFirstTryMs;
                    return d->passed ? 1 : 0;
                },
                &deadline);
            try {
                firstRows = rows(sql, binds, keysToo);
            } catch (const EngineError &) {
                sqlite3_progress_handler(db->db, 0, nullptr, nullptr);
                if (!deadline.passed)
                    throw;
                QVariantList sortedBinds = queryBinds;
                sortedBinds << want << 0;
                firstRows = rows(keysetSelect(true) + keysetOrder(true) + " LIMIT ? OFFSET ?", sortedBinds, keysToo);
            }
            sqlite3_progress_handler(db->db, 0, nullptr, nullptr);
        }
        for (const ListRow &r : firstRows)
            ids.push_back(r.bookmark.row);
        if (!firstRows.isEmpty())
            last = Place{firstRows.back().bookmark.row, firstRows.back().bookmark.key, keys};
        if (qint64(ids.size()) < want) {
            done = true;
        } else {
            measuring = true;
            mapping = !(isQuery && !stored && !keyset());
            mapFrom = last;
            mapAt = mapping ? qint64(ids.size()) - 1 : -1;
        }
        return !done;
    }

    // The ids the list's rows can have: its table's lowest and highest rowid.
    std::pair<qint64, qint64> idRange() const
    {
        std::pair<qint64, qint64> r{0, -1};
        query("SELECT (SELECT min(rowid) FROM " + baseTable + "), (SELECT max(rowid) FROM " + baseTable + ")", {}, [&](sqlite3_stmt *st) {
            if (sqlite3_column_type(st, 0) != SQLITE_NULL)
                r = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
            return false;
        });
        return r;
    }

    // The rows after the place p in the list's order, as a source and a
    // condition on it (with its values), in no order: each range of ids
    // among them is counted apart.
    std::string restSource() const { return !isQuery ? table : "(" + (keyset() ? keyed : base) + ")"; }
    std::string restAfter(const Place &p, QVariantList &binds) const
    {
        if (stored)
            return binds << p.id, idColumn() + " > ?";
        if (keyset())
            return keysetWhere(p, binds).substr(7);   // past " WHERE "
        if (!isQuery)
            return after(Bookmark{p.key, p.id}, false, binds);
        return std::string();   // a query learnt by place: all its rows
    }

    // One step of measuring the list, of about ms: places noted, kStride
    // rows apart and counting the rows on their way, while their strides
    // are quick (an order read from an index), for kMapMs in all; then the
    // rows after the last place counted by ranges of ids (each a range of
    // the base table's rowids, in no order, so that a filter's own index
    // serves), each range sized to take about ms. Returns whether more is
    // left to do.
    bool measureOn(qint64 ms)
    {
        if (!measuring)
            return false;
        if (done) {
            measuring = false;
            return false;
        }
        QElapsedTimer t;
        t.start();
        bool strode = false;   // a place noted in this step
        while (mapping) {
            QElapsedTimer one;
            one.start();
            QVariantList binds;
            bool found = false;
            const bool whole = within(ms, t, [&] {
                query(onward(false, 1, kStride - 1, binds, &mapFrom), binds, [&](sqlite3_stmt *st) {
                    mapFrom = placeOf(st);
                    found = true;
                    return false;
                });
            });
            mapMs += one.elapsed();
            if (!whole) {
                // A stride longer than a step: the rest is counted instead.
                if (!strode)
                    mapping = false;
                return true;
            }
            strode = true;
            if (!found) {
                // The last few rows, along the order.
                binds.clear();
                const std::string rest = onward(false, -1, 0, binds, &mapFrom);
                counted = mapAt + 1 + count("SELECT count(*) FROM (" + rest + ")", binds);
                mapping = measuring = false;
                return false;
            }
            mapAt += kStride;
            landmarks[mapAt] = mapFrom;
            if (mapMs > kMapMs || mapMs > kSlowStepMs * qint64(landmarks.size()))
                mapping = false;
            else if (t.elapsed() >= ms)
                return true;
        }
        if (lengthTaken) {
            // Counted already, by the list of the same rows.
            measuring = false;
            return false;
        }
        if (baseTable.empty()) {
            QVariantList binds = isQuery ? queryBinds : QVariantList();
            const std::string cond = restAfter(mapFrom, binds);
            counted = mapAt + 1 + count("SELECT count(*) FROM " + restSource() + (cond.empty() ? "" : " WHERE " + cond), binds);
            measuring = false;
            return false;
        }
        if (!ranged) {
            const auto [low, high] = idRange();
            countFrom = low;
            countTo = high;
            ranged = true;
            if (high < low) {
                counted = known();
                measuring = false;
                return false;
            }
        }
        int ranges = 0;   // counted in this step
        for (;;) {
            const qint64 span = countSpan;
            const qint64 to = quint64(countTo) - quint64(countFrom) < quint64(span) ? countTo : countFrom + span - 1;
            QVariantList binds = isQuery ? queryBinds : QVariantList();
            std::string cond = restAfter(mapFrom, binds);
            cond += (cond.empty() ? "" : " AND ") + idColumn() + " BETWEEN ? AND ?";
            binds << countFrom << to;
            QElapsedTimer one;
            one.start();
            qint64 n = 0;
            if (!within(ms, t, [&] { n = count("SELECT count(*) FROM " + restSource() + " WHERE " + cond, binds); })) {
                // Too long for a step: a smaller range at the next.
                if (!ranges)
                    countSpan = qMax<qint64>(256, span / 4);
                return true;
            }
            ++ranges;
            tally += n;
            // Sized to the step's time, growing fourfold at most.
            countSpan = qBound<qint64>(256, span * ms * 1000000 / qMax<qint64>(1, one.nsecsElapsed()), span * 4);
            if (to == countTo) {
                counted = mapAt + 1 + tally;
                measuring = false;
                return false;
            }
            countFrom = to + 1;
            if (t.elapsed() >= ms)
                return true;
        }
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
        if (byId && !done && first > known() + kFar) {
            // Far below the rows learnt (a jump of the scroll bar before
            // the list has learnt its rows): that screen is read by its
            // place after the last row learnt, without learning the ids
            // between; they are learnt as before.
            // From the nearest place known before it: the last row learnt or a landmark.
            Place from = last;
            qint64 at = known() - 1;
            if (auto it = landmarks.lower_bound(first); it != landmarks.begin() && std::prev(it)->first > at) {
                --it;
                from = it->second;
                at = it->first;
            }
            QVariantList binds;
            const std::string sql = onward(true, qMax(0, n), first - at - 1, binds, at < 0 ? nullptr : &from);
            return rows(sql, binds);
        }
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

// Where a statement of SQLite's SQL orders its rows: the place of its own
// ORDER BY (outside brackets and quotes); npos when it has none.
size_t orderByAt(const std::string &sql)
{
    int depth = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = sql.find(close, i + 1);
            if (end == std::string::npos)
                return std::string::npos;
            i = end;   // a doubled quote reads as two quoted runs
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == 'o' || c == 'O') && (i == 0 || !std::isalnum(static_cast<unsigned char>(sql[i - 1])))
                   && sql.size() - i >= 5 && QByteArray::fromRawData(sql.data() + i, 5).compare("order", Qt::CaseInsensitive) == 0
                   && (i + 5 == sql.size() || !std::isalnum(static_cast<unsigned char>(sql[i + 5])))) {
            return i;
        }
    }
    return std::string::npos;
}

bool isWordAt(const std::string &s, size_t i, const char *word)
{
    const size_t n = std::strlen(word);
    return s.size() - i >= n && QByteArray::fromRawData(s.data() + i, qsizetype(n)).compare(word, Qt::CaseInsensitive) == 0
           && (i + n == s.size() || !std::isalnum(static_cast<unsigned char>(s[i + n])));
}

struct OrderTerm
{
    std::string column;   // quoted, perhaps with its table before it
    std::string name;     // the column's own name
    bool qualified = false;
    bool desc = false;
};

// The terms of the ORDER BY at `at` when each is a column, quoted as the
// translation quotes names, with ASC or DESC; nothing for any other order.
std::optional<std::vector<OrderTerm>> columnTerms(const std::string &sql, size_t at)
{
    size_t i = at + 5;
    while (i < sql.size() && sql[i] == ' ')
        ++i;
    if (!isWordAt(sql, i, "BY"))
        return std::nullopt;
    i += 2;
    std::vector<OrderTerm> terms;
    OrderTerm t;
    bool direction = false;
    auto finish = [&] {
        if (t.column.empty() || t.column.back() == '.')
            return false;
        terms.push_back(t);
        t = OrderTerm();
        direction = false;
        return true;
    };
    for (;;) {
        while (i < sql.size() && sql[i] == ' ')
            ++i;
        if (i == sql.size())
            return finish() ? std::optional(terms) : std::nullopt;
        const char c = sql[i];
        if (c == '"') {
            if (direction || (!t.column.empty() && t.column.back() != '.'))
                return std::nullopt;
            std::string name;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= sql.size())
                    return std::nullopt;
                if (sql[j] == '"') {
                    if (j + 1 < sql.size() && sql[j + 1] == '"') {
                        name += '"';
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            t.qualified = !t.column.empty();
            t.column += sql.substr(i, j + 1 - i);
            t.name = name;
            i = j + 1;
        } else if (c == '.') {
            if (direction || t.column.empty() || t.column.back() == '.')
                return std::nullopt;
            t.column += '.';
            ++i;
        } else if (c == ',') {
            if (!finish())
                return std::nullopt;
            ++i;
        } else if ((isWordAt(sql, i, "ASC") || isWordAt(sql, i, "DESC")) && !direction && !t.column.empty()) {
            t.desc = isWordAt(sql, i, "DESC");
            direction = true;
            i += t.desc ? 4 : 3;
        } else {
            return std::nullopt;
        }
    }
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

// Sets a query's list in an order of columns to learn its rows by their
// keys: each key a column of the query's own where the query names one so
// (the ORDER BY reads such a name as that column), else the column the
// ORDER BY names, added to the query's columns after its id. A query
// whose keys do not compile so keeps learning its rows by place.
void keysetOf(RowListImpl &l, const std::string &base, const std::vector<OrderTerm> &terms)
{
    const std::string marker = " AS " + jet::quoteIdent(QLatin1String(jet::RowidColumn));
    const size_t at = base.find(marker);
    if (at == std::string::npos)
        return;
    const QString columns = QString::fromStdString(base.substr(0, at));
    std::string added;
    for (size_t i = 0; i < terms.size(); ++i) {
        RowListImpl::SortKey k;
        k.desc = terms[i].desc;
        if (!terms[i].qualified && columns.contains(QString::fromStdString(" AS " + terms[i].column), Qt::CaseInsensitive)) {
            k.name = terms[i].column;
        } else {
            k.name = jet::quoteIdent(QStringLiteral("~key%1").arg(i));
            added += ", " + terms[i].column + " AS " + k.name;
        }
        l.sortKeys.push_back(k);
    }
    l.keyed = base.substr(0, at + marker.size()) + added + base.substr(at + marker.size());
    try {
        QVariantList binds;
        CachedStatement st = l.db->prepareDialect(l.onward(true, 1, 0, binds, nullptr));
        l.db->release(st);
    } catch (const EngineError &) {
        l.sortKeys.clear();
        l.keyed.clear();
    }
}

// A query's order over one table is read from an index, so that each
// chunk of its list is a seek and a run along it: one of the table's or of
// the engine's own on its one column (as for a table's list), or one of
// the engine's own on all its columns, each ascending or descending as it
// goes beside the first, where they are all the table's. A file that
// cannot take one now (read only, another copy writing) is listed all the
// same, only slower.
void ensureOrderIndex(Database &api, DatabaseImpl &db, const QString &table, const std::vector<OrderTerm> &terms)
{
    try {
        const QString first = QString::fromStdString(terms.front().name);
        if (terms.size() == 1) {
            if (!hasIndexOn(db, table, first))
                api.EnsureLookupIndex(table, first);
            return;
        }
        if (db.readOnly)
            return;
        const std::vector<std::pair<QString, ColumnType>> inFile = db.columnsOf(table);
        QString name = u'~' + table + u'.';
        std::string columns;
        for (const OrderTerm &t : terms) {
            const QString wanted = QString::fromStdString(t.name);
            const auto it = std::find_if(inFile.begin(), inFile.end(),
                                         [&](const auto &c) { return c.first.compare(wanted, Qt::CaseInsensitive) == 0; });
            if (it == inFile.end())
                return;
            const bool down = t.desc != terms.front().desc;
            if (!columns.empty()) {
                name += u',';
                columns += ", ";
            }
            name += it->first + (down ? QStringLiteral(" DESC") : QString());
            columns += jet::quoteIdent(it->first) + (down ? " DESC" : "");
        }
        CachedStatement st = db.prepare("SELECT 1 FROM pragma_index_list(?1) WHERE name = ?2");
        bindValue(st.stmt, 1, table);
        bindValue(st.stmt, 2, name);
        const bool there = db.nextRow(st);
        db.release(st);
        if (there)
            return;
        db.atomically([&] {
            db.exec("CREATE INDEX IF NOT EXISTS " + jet::quoteIdent(name) + " ON " + jet::quoteIdent(table) + " (" + columns + ")");
        });
        db.schemaChanged();
    } catch (const EngineError &) {
    }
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
    impl->baseTable = impl->table;
    return RowList(impl);
}

RowList Database::OpenQueryList(const QString &source, const QVariantList &params)
{
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    DatabaseImpl &db = *d;
    bool tableByName = false;
    const jet::Translation tr = db.translateSource(source, tableByName, &params);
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
    const size_t orderAt = orderByAt(tr.sql);
    impl->stored = orderAt == std::string::npos;
    const std::string base = impl->stored ? tr.sql : tr.sql.substr(0, orderAt);
    const std::optional<std::vector<OrderTerm>> terms = impl->stored ? std::nullopt : columnTerms(tr.sql, orderAt);
    if (tr.updatable && terms)
        ensureOrderIndex(*this, db, tr.baseTable, *terms);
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
    if (impl->byId) {
        impl->base = base;
        if (!tr.baseTable.isEmpty())
            impl->baseTable = jet::quoteIdent(tr.baseTable);
        if (terms)
            keysetOf(*impl, base, *terms);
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

bool RowList::FileChanged() const
{
    return open(d).fileChanged();
}

void RowList::Restart() const
{
    open(d).restart();
}

qint64 RowList::PositionOf(const Bookmark &b) const
{
    return open(d).positionOf(b);
}

bool RowList::LengthKnown() const
{
    const RowListImpl &l = open(d);
    return l.done || l.counted >= 0;
}

void RowList::SameRowsAs(const RowList &other) const
{
    RowListImpl &l = open(d);
    if (!other.isOpen() || other.d == d)
        return;
    const RowListImpl &o = *other.d;
    if (l.done || !l.byId || !o.byId || l.version < 0 || o.version != l.version || !(o.done || o.counted >= 0))
        return;
    // The other list's rows all came from the file as it is now.
    l.counted = o.done ? o.known() : o.counted;
    l.lengthTaken = true;
    if (!l.mapping)
        l.measuring = false;
}

RowList::NoWaiting::NoWaiting(const RowList &list) : d(list.d)
{
    if (d && d->db && d->db->db)
        sqlite3_busy_timeout(d->db->db, 0);
}

RowList::NoWaiting::~NoWaiting()
{
    if (d && d->db && d->db->db)
        sqlite3_busy_timeout(d->db->db, BusyWaitMs);
}

qint64 RowList::Known() const
{
    return open(d).known();
}

bool RowList::Complete() const
{
    return open(d).done;
}

qint64 RowList::Expected() const
{
    return open(d).expected();
}

bool RowList::Measuring() const
{
    return open(d).measuring;
}

bool RowList::MeasureOn(int ms) const
{
    return open(d).measureOn(qMax(1, ms));
}

bool RowList::ReadOn(qint64 rows, int ms) const
{
    return open(d).readOn(rows <= 0 ? RowListImpl::kChunk : rows, ms);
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
