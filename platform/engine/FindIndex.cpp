// Indexes of text found anywhere in a column: made, kept up to date with
// the engine's changes, and used by the searches that can use them.
#include "platform/engine/EngineInternal.h"

#include <algorithm>

namespace dao {

namespace {

std::string q(const QString &name)
{
    return jet::quoteIdent(name);
}

// The statement that makes the index called name, as the file keeps it.
QString indexSql(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    // The text must match what findIndexes and isFindObject compare against, character for
    // character; changing it stops existing indexes from being recognised. The trigram tokenizer
    // with detail=none and columnsize=0 keeps only which rows hold each three-character piece.
    return QStringLiteral("CREATE VIRTUAL TABLE \"%1\" USING fts5(x, tokenize='trigram case_sensitive 1', detail=none, columnsize=0)")
        .arg(quoted);
}

// The tables SQLite keeps for the index called name, as it makes them.
QString shadowSql(const QString &index, const QString &suffix)
{
    // Each form must equal what SQLite stores in sqlite_schema for that FTS5 shadow table; any
    // suffix not named here gets the _config form.
    QString quoted = index + suffix;
    quoted.replace(u'\'', QStringLiteral("''"));
    if (suffix == u"_data")
        return QStringLiteral("CREATE TABLE '%1'(id INTEGER PRIMARY KEY, block BLOB)").arg(quoted);
    if (suffix == u"_idx")
        return QStringLiteral("CREATE TABLE '%1'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID").arg(quoted);
    if (suffix == u"_content")
        return QStringLiteral("CREATE TABLE '%1'(id INTEGER PRIMARY KEY, c0)").arg(quoted);
    return QStringLiteral("CREATE TABLE '%1'(k PRIMARY KEY, v) WITHOUT ROWID").arg(quoted);
}

// Rows a search may find through an index before reading the table along
// its order finds the first screen sooner: past them (or past one row in
// twenty of the table), the pieces are too common to narrow the search
// much, and the rows that hold them come early in any order.
constexpr qint64 kMostCandidates = 20000;
// With the table's size taken as its rowid span, the limit is a twentieth of it, clamped: 10000
// rows gives 500, raised to 1000; 100000 gives 5000; 1000000 gives 50000, lowered to 20000.
constexpr qint64 kFewestCandidates = 1000;

// Of the ways of writing three characters that fold alike, at most this
// many are asked for; a piece with more is passed over.
constexpr size_t kMostSpellings = 64;

// The FTS5 query for the rows whose text may hold every run of folded
// characters: for pieces of three characters of each run (enough of them
// to cover it), any of their spellings. Empty when no run is three
// characters long.
std::string matchQuery(const std::vector<std::u32string> &runs, int order)
{
    std::string query;
    for (const std::u32string &run : runs) {
        // A run shorter than three characters forms no trigram and adds no condition.
        if (run.size() < 3)
            continue;
        std::vector<size_t> starts;
        // Pieces start every three characters, and a last one is aligned to the end: a run of 7
        // gives starts 0, 3 and 4; a run of 6 gives only 0 and 3.
        for (size_t k = 0; k + 3 <= run.size(); k += 3)
            starts.push_back(k);
        if (starts.back() != run.size() - 3)
            starts.push_back(run.size() - 3);
        for (const size_t k : starts) {
            const std::u32string a = text::sameFolding(run[k], order);
            const std::u32string b = text::sameFolding(run[k + 1], order);
            const std::u32string c = text::sameFolding(run[k + 2], order);
            // The product counts the spellings of the piece: 4·4·4 = 64 is kept, while 5·4·4 = 80
            // drops this piece, leaving the query looser but still a superset.
            if (a.size() * b.size() * c.size() > kMostSpellings)
                continue;
            std::string group;
            for (const char32_t x : a)
                for (const char32_t y : b)
                    for (const char32_t z : c) {
                        const char32_t piece[3] = {x, y, z};
                        const QByteArray bytes = QString::fromUcs4(piece, 3).toUtf8();
                        // A piece whose UTF-8 holds a zero byte makes the whole query empty, so
                        // this condition uses no index.
                        if (bytes.contains('\0'))
                            return std::string();
                        // Each piece is an FTS5 string in double quotes, with any quote inside it
                        // doubled.
                        std::string quoted = "\"";
                        for (const char ch : bytes) {
                            quoted += ch;
                            if (ch == '"')
                                quoted += '"';
                        }
                        quoted += '"';
                        group += (group.empty() ? "" : " OR ") + quoted;
                    }
            // The spellings of one piece are joined by OR and the pieces by AND, so the matches
            // are candidates only; the LIKE itself is kept when the query is applied.
            query += (query.empty() ? "(" : " AND (") + group + ")";
        }
    }
    return query;
}

}  // namespace

namespace {
LongWorkObserver &longWorkObserver()
{
    // Made on the heap and never deleted, so it is never destroyed when the program exits.
    static auto *observer = new LongWorkObserver;
    return *observer;
}
}  // namespace

void setLongWorkObserver(LongWorkObserver observer)
{
    longWorkObserver() = std::move(observer);
}

void asLongWork(DatabaseImpl &db, qint64 rows, const std::function<void()> &work)
{
    // A copy is used, and Progress points at it, so the observer called stays the same for the
    // whole work.
    const LongWorkObserver observer = longWorkObserver();
    if (!observer) {
        work();
        return;
    }
    // SQLite's steps are counted: a row read and indexed takes some tens
    // of them, so the part done is told from the steps against the rows.
    struct Progress
    {
        const LongWorkObserver *observer;
        qint64 steps = 0, expected = 0, rows = 0;
    } progress{&observer, 0, std::max<qint64>(rows, 1) * 60, rows};
    observer(LongWork::Begins, 0, rows);
    // The handler returns 0, so it never interrupts SQLite.
    sqlite3_progress_handler(db.db, 10000, [](void *p) {
        auto *pr = static_cast<Progress *>(p);
        pr->steps += 10000;
        (*pr->observer)(LongWork::GoesOn, std::min(0.99, double(pr->steps) / double(pr->expected)), pr->rows);
        return 0;
    }, &progress);
    try {
        work();
    } catch (...) {
        // The handler points at Progress on this stack frame, so it is removed before leaving on
        // either path.
        sqlite3_progress_handler(db.db, 0, nullptr, nullptr);
        observer(LongWork::Ends, 1, rows);
        throw;
    }
    sqlite3_progress_handler(db.db, 0, nullptr, nullptr);
    observer(LongWork::Ends, 1, rows);
}

QString findIndexName(const QString &table, const QString &column)
{
    // For example, table Cards and column Title give "~find.Cards.Title", in the letter case
    // passed.
    return QStringLiteral("~find.") + table + u'.' + column;
}

bool isFindObject(const QString &name, const QString &sql)
{
    if (!hasFindName(name))
        return false;
    if (name == QLatin1String(FindStampTable))
        return sql == QStringLiteral("CREATE TABLE \"%1\" %2").arg(QLatin1String(FindStampTable), QLatin1String(FindStampColumns));
    // Only an exact match of the SQL counts, so a table that merely has a find name is not taken
    // as an index.
    if (sql == indexSql(name))
        return true;
    for (const QString suffix : {QStringLiteral("_data"), QStringLiteral("_idx"), QStringLiteral("_content"), QStringLiteral("_config")})
        if (name.endsWith(suffix) && sql == shadowSql(name.left(name.size() - suffix.size()), suffix))
            return true;
    return false;
}

namespace {
qint64 schemaVersionOf(DatabaseImpl &db)
{
    CachedStatement st = db.prepare("PRAGMA schema_version");
    const qint64 v = db.nextRow(st) ? sqlite3_column_int64(st.stmt, 0) : -1;
    db.release(st);
    return v;
}
}  // namespace

void DatabaseImpl::refreshFindIndexes()
{
    // The cached list is dropped only when the schema version has moved since it was read.
    if (finds.read && finds.schemaVersion != schemaVersionOf(*this))
        finds.read = false;
}

const DatabaseImpl::FindIndexes &DatabaseImpl::findIndexes()
{
    if (finds.read)
        return finds;
    FindIndexes found;
    found.schemaVersion = schemaVersionOf(*this);
    QHash<QString, QString> indexes;   // name → its SQL
    CachedStatement st = prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 5) = '~find'");
    while (nextRow(st)) {
        const QString name = columnText(st.stmt, 0);
        if (name == QLatin1String(FindStampTable))
            found.stampTable = true;
        else
            indexes.insert(name, columnText(st.stmt, 1));
    }
    release(st);
    if (!indexes.isEmpty()) {
        QStringList tables;
        // User tables only: names beginning with '~' and SQLite's own sqlite_ tables are left out.
        st = prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND substr(name, 1, 1) <> '~' AND lower(substr(name, 1, 7)) <> 'sqlite_'");
        while (nextRow(st))
            tables << columnText(st.stmt, 0);
        release(st);
        for (const QString &table : tables)
            for (const auto &[column, type] : columnsOf(table)) {
                const QString name = findIndexName(table, column);
                // A column counts as indexed only when an index of its name exists with exactly
                // the expected SQL; an index whose table or column is gone is never listed.
                if (indexes.value(name) == indexSql(name))
                    found.byTable[table.toCaseFolded()] << column;
            }
    }
    found.read = true;
    finds = found;
    return finds;
}

bool DatabaseImpl::findIndexesCurrent()
{
    if (!findIndexes().stampTable)
        return false;
    CachedStatement st = prepare(std::string("SELECT stamp FROM ") + q(QLatin1String(FindStampTable)));
    const bool found = nextRow(st);
    const qint64 stamp = found ? sqlite3_column_int64(st.stmt, 0) : -1;
    release(st);
    const std::optional<quint32> counter = fileChangeCounter(db);
    // The stamp holds the counter value expected after the indexing write, so any later write that
    // leaves the stamp unchanged makes the two differ, and the indexes count as stale.
    return counter && stamp == qint64(*counter);
}

void DatabaseImpl::findStampBegin()
{
    // Whether the indexes were current is recorded before this write; only then does findStampEnd
    // move the stamp forward, so stale indexes stay stale.
    findStampFresh = false;
    if (readOnly)
        return;
    refreshFindIndexes();
    if (!findIndexes().stampTable)
        return;
    const std::optional<quint32> counter = fileChangeCounter(db);
    findStampFresh = counter && findIndexesCurrent();
    // 0 when the counter cannot be read; findStampFresh is then false, so this value is not used.
    findStampNext = counter ? *counter + 1 : 0;
}

void DatabaseImpl::findStampEnd()
{
    if (!findStampFresh)
        return;
    findStampFresh = false;
    CachedStatement st = prepare(std::string("UPDATE ") + q(QLatin1String(FindStampTable)) + " SET stamp = ?1");
    sqlite3_bind_int64(st.stmt, 1, qint64(findStampNext));
    const int rc = sqlite3_step(st.stmt);
    release(st);
    if (rc != SQLITE_DONE)
        fail(rc);
}

void DatabaseImpl::findUpkeep(const QString &table, qint64 rowid, bool added)
{
    // For a row changed or removed (added false), the old entry is deleted first; the insert then
    // copies the row's current value, and a deleted row or a Null value adds nothing.
    for (const QString &column : findColumns(table)) {
        const std::string index = q(findIndexName(table, column));
        if (!added) {
            CachedStatement del = prepare("DELETE FROM " + index + " WHERE rowid = ?1");
            sqlite3_bind_int64(del.stmt, 1, rowid);
            const int rc = sqlite3_step(del.stmt);
            release(del);
            if (rc != SQLITE_DONE)
                fail(rc);
        }
        CachedStatement ins = prepare("INSERT OR REPLACE INTO " + index + " (rowid, x) SELECT rowid, " + q(column) + " FROM "
                                      + q(table) + " WHERE rowid = ?1 AND " + q(column) + " IS NOT NULL");
        sqlite3_bind_int64(ins.stmt, 1, rowid);
        const int rc = sqlite3_step(ins.stmt);
        release(ins);
        if (rc != SQLITE_DONE)
            fail(rc);
    }
}

std::optional<QString> DatabaseImpl::rowidAlias(const QString &table)
{
    CachedStatement st = prepare("SELECT name, type FROM pragma_table_info(?1) WHERE pk > 0");
    bindValue(st.stmt, 1, table);
    QStringList keys;
    QString type;
    while (nextRow(st)) {
        keys << columnText(st.stmt, 0);
        type = columnText(st.stmt, 1);
    }
    release(st);
    // Only a single key column whose declared type is exactly INTEGER, in any letter case, is
    // returned; INT or a key of several columns gives nullopt.
    if (keys.size() == 1 && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
        return keys.front();
    return std::nullopt;
}

void DatabaseImpl::applyFindIndexes(jet::Translation &tr, const QVariantList &params)
{
    // One condition only: rows found through several (joined by OR) would
    // come in another order than the table's, which a statement without
    // ORDER BY shows.
    if (tr.likeSites.size() != 1)
        return;
    refreshFindIndexes();
    if (findIndexes().byTable.isEmpty())
        return;
    bool current = false, asked = false;
    // From the last condition back, so that the places of the earlier
    // ones stay where they are.
    std::vector<jet::LikeSite> sites = tr.likeSites;
    std::sort(sites.begin(), sites.end(), [](const jet::LikeSite &a, const jet::LikeSite &b) { return a.start > b.start; });
    for (const jet::LikeSite &site : sites) {
        const QStringList columns = findColumns(site.table);
        if (!columns.contains(site.column, Qt::CaseInsensitive))
            continue;
        QString pattern = site.literal;
        if (site.patternSlot >= 0) {
            const jet::Slot &slot = tr.binds[size_t(site.patternSlot)];
            // A pattern taken from a bound value is used only when it is text; any other value
            // leaves the condition as it was.
            const QVariant value = slot.userIndex >= 0 ? params.value(slot.userIndex) : slot.value;
            if (value.typeId() != QMetaType::QString)
                continue;
            pattern = value.toString();
        }
        const std::string query = matchQuery(text::likeLiteralRuns(utf8(pattern).toStdString(), textOrder), textOrder);
        if (query.empty())
            continue;
        // Whether the indexes are current is asked at most once, and only when some condition
        // could use an index; when they are stale, no condition is rewritten.
        if (!asked) {
            current = findIndexesCurrent();
            asked = true;
        }
        if (!current)
            return;
        QString column = site.column;
        for (const QString &c : columns)
            if (c.compare(site.column, Qt::CaseInsensitive) == 0)
                column = c;
        const std::string index = q(findIndexName(site.table, column));
        // A piece common to many rows narrows little: the table is read.
        CachedStatement size = prepare("SELECT max(rowid) - min(rowid) + 1 FROM " + q(site.table));
        // Rows are estimated by rowid span, so gaps count too; an empty table reads Null as 0, and
        // the limit becomes 1000.
        const qint64 rows = nextRow(size) ? sqlite3_column_int64(size.stmt, 0) : 0;
        release(size);
        const qint64 most = std::clamp(rows / 20, kFewestCandidates, kMostCandidates);
        CachedStatement probe = prepare("SELECT count(*) FROM (SELECT 1 FROM " + index + " WHERE " + index + " MATCH ?1 LIMIT ?2)");
        sqlite3_bind_text(probe.stmt, 1, query.data(), int(query.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(probe.stmt, 2, most + 1);
        // The probe stops at most + 1 matches; having no row counts as too many.
        const qint64 candidates = nextRow(probe) ? sqlite3_column_int64(probe.stmt, 0) : most + 1;
        release(probe);
        if (candidates > most)
            continue;
        const std::string condition = tr.sql.substr(site.start, site.end - site.start);
        // The original condition stays and is ANDed with the rowid test: "x LIKE '%abc%'" becomes
        // " (x LIKE '%abc%' AND t.rowid IN (SELECT rowid FROM idx WHERE idx MATCH ?))".
        tr.sql.replace(site.start, site.end - site.start,
                       " (" + condition + " AND " + site.rowidOf + ".rowid IN (SELECT rowid FROM " + index + " WHERE " + index
                           + " MATCH ?))");
        // The new value goes after the slotsBefore binds that come before the condition, so the ?
        // placeholders and binds keep the same order.
        tr.binds.insert(tr.binds.begin() + std::ptrdiff_t(site.slotsBefore), jet::Slot{-1, QVariant(QString::fromStdString(query))});
    }
}

void DatabaseImpl::dropFindIndexes(const QString &table, const QString &column)
{
    for (const QString &c : findColumns(table))
        if (column.isEmpty() || c.compare(column, Qt::CaseInsensitive) == 0)
            exec("DROP TABLE IF EXISTS " + q(findIndexName(table, c)));
    // Marked unread so that the next lookup reads the schema again.
    finds.read = false;
}

void DatabaseImpl::buildFindIndexes(const QString &table, const QString &column)
{
    const bool current = findIndexesCurrent();
    // When one index is stale, all are treated as stale, since one stamp covers them all; the
    // asked one and every other known index are then rebuilt together.
    if (current && findColumns(table).contains(column))
        return;
    // What to make: this index, and every other one again when they are
    // not up to date.
    std::vector<std::pair<QString, QString>> make{{table, column}};
    if (!current)
        for (auto it = finds.byTable.cbegin(); it != finds.byTable.cend(); ++it)
            for (const QString &c : it.value()) {
                // Tables are keyed by case-folded name; a table that no longer exists is skipped.
                const std::optional<QString> t = actualTableName(it.key());
                if (t && !(t->compare(table, Qt::CaseInsensitive) == 0 && c.compare(column, Qt::CaseInsensitive) == 0))
                    make.emplace_back(*t, c);
            }
    atomically([&] {
        const std::optional<quint32> counter = fileChangeCounter(db);
        if (!counter)
            throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be read.").arg(path));
        if (!finds.stampTable)
            exec(std::string("CREATE TABLE ") + q(QLatin1String(FindStampTable)) + " " + FindStampColumns);
        qint64 rows = 0;
        for (const auto &[t, c] : make) {
            // The rowid spans are summed into the rows handed to asLongWork for its progress.
            CachedStatement count = prepare("SELECT max(rowid) - min(rowid) + 1 FROM " + q(t));
            rows += nextRow(count) ? sqlite3_column_int64(count.stmt, 0) : 0;
            release(count);
        }
        asLongWork(*this, rows, [&] {
            for (const auto &[t, c] : make) {
                const QString name = findIndexName(t, c);
                // Dropping first rebuilds each index from nothing, even one that existed.
                exec("DROP TABLE IF EXISTS " + q(name));
                exec(utf8(indexSql(name)).toStdString());
                exec("INSERT INTO " + q(name) + " (rowid, x) SELECT rowid, " + q(c) + " FROM " + q(t) + " WHERE " + q(c)
                     + " IS NOT NULL");
            }
        });
        exec(std::string("DELETE FROM ") + q(QLatin1String(FindStampTable)));
        // The stamp is written as counter + 1, as in findStampEnd.
        exec(std::string("INSERT INTO ") + q(QLatin1String(FindStampTable)) + " (stamp) VALUES (" + std::to_string(*counter + 1) + ")");
        findStampFresh = false;   // stamped here
    });
    schemaChanged();
}

QString Database::translate(const QString &jetSql, const QVariantList &params, QVariantList &binds) const
{
    DatabaseImpl &db = live(d);
    bool tableByName = false;
    const jet::Translation tr = db.translateSource(jetSql, tableByName, &params);
    binds.clear();
    for (const jet::Slot &slot : tr.binds)
        binds << (slot.userIndex >= 0 ? params.value(slot.userIndex) : slot.value);
    return QString::fromStdString(tr.sql);
}

void Database::EnsureFindIndex(const QString &table, const QString &field)
{
    DatabaseImpl &db = live(d);
    // No index is made for a read-only file, inside a transaction, or while olderOrderKept is set.
    if (db.readOnly || db.olderOrderKept || db.inTransaction)
        return;
    const std::optional<QString> actual = isHiddenName(table) ? std::nullopt : db.actualTableName(table);
    if (!actual)
        return;
    QString column;
    // The first column matching without regard to case is taken, in the file's spelling.
    for (const auto &[name, type] : db.columnsOf(*actual))
        if (name.compare(field, Qt::CaseInsensitive) == 0 && column.isEmpty())
            column = name;
    if (column.isEmpty())
        return;
    // Another program writing the file is not waited for: the index is
    // made another time.
    sqlite3_busy_timeout(db.db, 0);
    try {
        db.buildFindIndexes(*actual, column);
    } catch (const EngineError &e) {
        sqlite3_busy_timeout(db.db, BusyWaitMs);
        if (e.code() == EngineError::Locked)
            return;
        throw;
    }
    sqlite3_busy_timeout(db.db, BusyWaitMs);
}

}  // namespace dao
