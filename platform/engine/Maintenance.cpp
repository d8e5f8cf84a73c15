// Compaction and repair of closed card files.
#include "platform/engine/EngineInternal.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/ReadAhead.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace dao {

// ---------------------------------------------------------------- compact and repair

namespace {

qint64 countRows(DatabaseImpl &db, const QString &table)
{
    CachedStatement st = db.prepare("SELECT count(*) FROM " + jet::quoteIdent(table));
    const int rc = sqlite3_step(st.stmt);
    const qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(st.stmt, 0) : -1;
    db.release(st);
    if (rc != SQLITE_ROW)
        db.fail(rc);
    return n;
}

QStringList allTables(DatabaseImpl &db)
{
    CachedStatement st = db.prepare("SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    QStringList names;
    while (sqlite3_step(st.stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 0)));
    db.release(st);
    return names;
}

// The lines of a check pragma that are not "ok".
QStringList checkProblems(DatabaseImpl &db, const char *pragma)
{
    QStringList problems;
    CachedStatement st;
    try {
        st = db.prepare(pragma);
    } catch (const EngineError &e) {
        // A schema that cannot be read is a problem like any other.
        return {e.description()};
    }
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 0)));
        if (line != QLatin1String("ok"))
            problems << line;
    }
    db.release(st);
    if (rc != SQLITE_DONE)
        problems << QString::fromUtf8(sqlite3_errstr(rc));
    return problems;
}

QStringList integrityProblems(DatabaseImpl &db)
{
    return checkProblems(db, "PRAGMA integrity_check(20)");
}

std::function<void(const QString &)> &compactionCopyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Creates path as an empty file, failing when it exists, with the permission
// bits of model and, where the process may set them, its owner and group.
void createEmptyLike(const QString &path, const QString &model)
{
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(model).constData(), &st) == 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw EngineError(EngineError::AlreadyExists, QStringLiteral("The file '%1' already exists.").arg(path));
        throw EngineError(EngineError::Io, QStringLiteral("The file '%1' could not be created: %2.")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (known) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), st.st_gid);   // the group alone, where the owner cannot change
        ::fchmod(fd, st.st_mode & 07777);
    }
    ::close(fd);
}

}  // namespace

namespace testing {
void setCompactionCopyHook(std::function<void(const QString &copy)> hook)
{
    compactionCopyHook() = std::move(hook);
}
}  // namespace testing

void DBEngine::CompactDatabase(const QString &src, const QString &dst)
{
    Database source = Workspaces(0).OpenDatabase(src, false, true);
    DatabaseImpl &s = *source.d;
    // The copy is made empty first, with the original's permission bits and
    // owner, so that it is never readable by more people than the original.
    createEmptyLike(dst, src);
    try {
        CachedStatement st = s.prepare("VACUUM INTO ?1");
        bindValue(st.stmt, 1, dst);
        const int rc = sqlite3_step(st.stmt);
        sqlite3_finalize(st.stmt);
        if (rc != SQLITE_DONE)
            s.fail(rc, QStringLiteral("Compacting '%1'").arg(src));
        if (compactionCopyHook())
            compactionCopyHook()(dst);

        // Flushing the copy is the disk's work and checking it is ours: the
        // check reads what the copy holds, the same before the flush and
        // after, so the two run side by side. The flush is waited for (the
        // thread joins) on every way out of this block.
        std::exception_ptr flushError;
        std::jthread flusher([&dst, &flushError] {
            try {
                syncFile(dst);
                syncFolderOf(dst);
            } catch (...) {
                flushError = std::current_exception();
            }
        });

        // The copy must be whole before anyone uses it: every page readable
        // and well formed, and every table with all its rows.
        // It holds the source's own tables, which opening the source has
        // checked, so a plain connection is enough to check it was written
        // whole. Nobody else knows of the copy yet, so it is read ahead.
        const std::shared_ptr<DatabaseImpl> copy = openConnection(dst, SQLITE_OPEN_READONLY, readAheadFiles());
        DatabaseImpl &c = *copy;
        const QStringList problems = checkProblems(c, "PRAGMA quick_check(20)");
        if (!problems.isEmpty())
            throw EngineError(EngineError::Damaged, QStringLiteral("The compacted copy of '%1' failed its check: %2").arg(src, problems.join(u' ')));
        const QStringList tables = allTables(s);
        if (allTables(c) != tables)
            throw EngineError(EngineError::Damaged, QStringLiteral("The compacted copy of '%1' lost tables.").arg(src));
        for (const QString &table : tables)
            if (countRows(s, table) != countRows(c, table))
                throw EngineError(EngineError::Io, QStringLiteral("The compacted copy of '%1' lost rows of table '%2'.").arg(src, table));
        c.closeAll();
        source.Close();
        flusher.join();
        if (flushError)
            std::rethrow_exception(flushError);
    } catch (...) {
        source.Close();
        QFile::remove(dst);
        throw;
    }
}

namespace {

// Copies a whole file into dst, which is made like the original.
void copyFileLike(const QString &src, const QString &dst)
{
    createEmptyLike(dst, src);
    QFile in(src), out(dst);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        QFile::remove(dst);
        throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(src));
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.close();
            QFile::remove(dst);
            throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(src));
        }
    }
}

QString textOf(sqlite3_stmt *st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
}

// What a walk over a table's rows found.
struct RowWalk
{
    qint64 read = 0;        // rows read
    qint64 unreadable = 0;  // rows between readable ones that could not be read
    bool tailLost = false;  // the rows after the last readable one could not be reached
};

// Reads every row of table that can still be read, in row-id order: the
// rows run in order until one fails, then each following row id is sought
// on its own until the rows can be read again. take gets each row (column 0
// the row id) and returns false when it refuses the row.
RowWalk walkRows(sqlite3 *db, const QString &table, const std::function<bool(sqlite3_stmt *)> &take, qint64 &refused)
{
    RowWalk walk;
    const std::string from = " FROM " + jet::quoteIdent(table);
    std::optional<qint64> last;   // the highest row id, when it can be read
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT max(rowid)" + from).c_str(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            last = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT rowid, *" + from + " WHERE rowid >= ?1 ORDER BY rowid").c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        walk.tailLost = true;
        return walk;
    }
    // Row ids sought one by one past a damaged stretch before giving up
    // when the end of the table cannot be read.
    constexpr qint64 kBlindSearch = 200000;
    qint64 after = std::numeric_limits<qint64>::min();
    bool started = false;
    sqlite3_bind_int64(st, 1, after);
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(st, 0);
            if (!take(st))
                ++refused;
            ++walk.read;
            after = id;
            started = true;
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        // A damaged stretch: seek each row id after the last good row until
        // a row can be read again.
        qint64 probe = started ? after + 1 : 1;
        bool resumed = false;
        for (qint64 tries = 0;; ++probe, ++tries) {
            if (last ? probe > *last : tries > kBlindSearch)
                break;
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, probe);
            rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc == SQLITE_ROW) {
                const qint64 id = sqlite3_column_int64(st, 0);
                walk.unreadable += started ? id - after - 1 : id - 1;
                if (!take(st))
                    ++refused;
                ++walk.read;
                after = id;
                started = true;
                resumed = true;
                break;
            }
        }
        if (!resumed) {
            if (last && (!started || *last > after))
                walk.unreadable += *last - (started ? after : 0);
            else if (!last)
                walk.tailLost = true;
            break;
        }
    }
    sqlite3_finalize(st);
    return walk;
}

struct SchemaEntry
{
    QString type, name, table, sql;
};

// Every entry of the stored schema that can still be read, in the order
// the objects were made, and the root pages of all the b-trees it names.
std::vector<SchemaEntry> readableSchema(sqlite3 *db, bool &complete, std::vector<qint64> &roots)
{
    std::vector<SchemaEntry> entries;
    qint64 refused = 0;
    const RowWalk walk = walkRows(db, QStringLiteral("sqlite_schema"), [&entries, &roots](sqlite3_stmt *st) {
        if (sqlite3_column_type(st, 4) == SQLITE_INTEGER)
            roots.push_back(sqlite3_column_int64(st, 4));
        if (sqlite3_column_type(st, 5) == SQLITE_NULL)
            return true;   // made by SQLite itself
        entries.push_back({textOf(st, 1), textOf(st, 2), textOf(st, 3), textOf(st, 5)});
        return true;
    }, refused);
    complete = walk.unreadable == 0 && !walk.tailLost;
    return entries;
}

bool isUniqueIndex(const QString &sql)
{
    return sql.simplified().startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
}

// Puts the rebuilt file in the original's place and keeps the original
// beside it as "<file>.damaged".
void replaceKeepingOriginal(const QString &path, const QString &rebuilt, RepairReport &report)
{
    syncFile(rebuilt);
    report.backupPath = path + QStringLiteral(".damaged");
    QFile::remove(report.backupPath);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(report.backupPath).constData()) != 0
        && !QFile::copy(path, report.backupPath))
        throw EngineError(EngineError::Io, QStringLiteral("The damaged card file could not be kept as '%1'.").arg(report.backupPath));
    if (::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(path).constData()) != 0)
        throw EngineError(EngineError::Io, QStringLiteral("The repaired card file could not replace '%1'.").arg(path));
    syncFolderOf(path);
}

// Makes the tables of the format that the rebuilt file lacks, and the
// indexes its tables lack; tried keeps what was tried before.
void remakeFromFormat(DatabaseImpl &dst, Database &rebuiltDb, const QVector<TableDef> &expected, QSet<QString> &tried,
                      RepairReport &report)
{
    for (const TableDef &want : expected) {
        if (!dst.tableExists(want.Name())) {
            if (tried.contains(want.Name()))
                continue;
            tried.insert(want.Name());
            try {
                rebuiltDb.TableDefs().Append(want);
                RepairReport::TableRows rows;
                rows.table = want.Name();
                rows.remade = true;
                report.tables.push_back(rows);
            } catch (const EngineError &) {
                report.lost << QStringLiteral("The table %1 could not be made again.").arg(want.Name());
            }
            continue;
        }
        TableDef have = rebuiltDb.TableDefs()[want.Name()];
        for (int i = 0; i < want.Indexes().Count(); ++i) {
            const Index ix = want.Indexes()[i];
            const QString key = want.Name() + QLatin1Char('\n') + ix.Name;
            if (have.Indexes().contains(ix.Name) || tried.contains(key))
                continue;
            tried.insert(key);
            try {
                have.Indexes().Append(ix);
                report.done << QStringLiteral("The index %1 of table %2 was made again.").arg(ix.Name, want.Name());
            } catch (const EngineError &) {
                report.lost << QStringLiteral("The index %1 of table %2 could not be made again (duplicate values).").arg(ix.Name, want.Name());
                if (ix.Unique)
                    report.uniqueIndexLost = true;
            }
        }
    }
}

// An insert of a row id and the first count of the (bracketed) columns.
std::string insertWithRowid(const QString &table, const std::vector<std::string> &columns, size_t count)
{
    std::string sql = "INSERT INTO " + jet::quoteIdent(table) + " (rowid";
    for (size_t i = 0; i < count; ++i)
        sql += ", " + columns[i];
    sql += ") VALUES (?";
    for (size_t i = 0; i < count; ++i)
        sql += ",?";
    return sql + ")";
}

void makeIndexAgain(DatabaseImpl &dst, const SchemaEntry &e, RepairReport &report)
{
    if (sqlite3_exec(dst.db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        report.lost << QStringLiteral("The index %1 could not be made again (duplicate values).").arg(e.name);
        if (isUniqueIndex(e.sql))
            report.uniqueIndexLost = true;
    }
}

bool indexExists(DatabaseImpl &dst, const QString &name)
{
    CachedStatement st = dst.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE");
    bindValue(st.stmt, 1, name);
    const bool found = sqlite3_step(st.stmt) == SQLITE_ROW;
    dst.release(st);
    return found;
}

// The rows of the file's loose pages, read when first needed, and which of
// them a table has taken.
struct LooseRowsFound
{
    bool read = false;
    LooseRows loose;
    std::vector<bool> taken;
};

// Gives the tables made again from report.tables[first] on the rows their
// lost b-trees left in the file's loose pages. A row goes to the one table
// made again with as many columns as the row has values; a row with fewer
// values (written before columns were added) to the one such table with at
// least that many columns, its missing values the columns' defaults.
// others are the numbers of columns of lost tables that are not made
// again: rows that may be theirs go to no table.
void takeBackLooseRows(DatabaseImpl &dst, const QString &path, const std::vector<qint64> &roots, size_t first,
                       const std::vector<size_t> &others, LooseRowsFound &found, RepairReport &report)
{
    struct Target
    {
        size_t report;                    // its line in report.tables; none for the others
        std::vector<std::string> columns;
        std::vector<size_t> rows;         // positions in found.loose.rows
    };
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::vector<Target> targets;
    for (const size_t columns : others)
        targets.push_back({none, std::vector<std::string>(columns), {}});
    for (size_t i = 0; i < report.tables.size(); ++i) {
        if (!report.tables[i].remade)
            continue;
        Target t{i, {}, {}};
        for (const auto &[name, type] : dst.columnsOf(report.tables[i].table))
            t.columns.push_back(jet::quoteIdent(name));
        if (!t.columns.empty())
            targets.push_back(std::move(t));
    }
    if (std::none_of(targets.cbegin(), targets.cend(), [first](const Target &t) { return t.report >= first && t.report != none; }))
        return;

    if (!found.read) {
        found.read = true;
        found.loose = readLooseRows(path, roots);
        found.taken.assign(found.loose.rows.size(), false);
        if (found.loose.unreadable)
            report.lost << QStringLiteral("%1 rows in loose pages of the file could not be read.").arg(found.loose.unreadable);
    }
    const std::vector<LooseRow> &loose = found.loose.rows;
    for (size_t r = 0; r < loose.size(); ++r) {
        if (found.taken[r])
            continue;
        const size_t values = loose[r].values.size();
        Target *exact = nullptr, *wider = nullptr;
        int exacts = 0, widers = 0;
        for (Target &t : targets) {
            if (t.columns.size() == values)
                ++exacts, exact = &t;
            else if (t.columns.size() > values)
                ++widers, wider = &t;
        }
        Target *to = exacts == 1 ? exact : exacts == 0 && widers == 1 ? wider : nullptr;
        if (to && to->report >= first && to->report != none) {
            to->rows.push_back(r);
            found.taken[r] = true;
        }
    }

    dst.exec("BEGIN");
    for (Target &t : targets) {
        if (t.rows.empty() || t.report == none)
            continue;
        RepairReport::TableRows &line = report.tables[t.report];
        std::stable_sort(t.rows.begin(), t.rows.end(), [&loose](size_t a, size_t b) { return loose[a].rowid < loose[b].rowid; });
        // One statement per number of values met.
        std::map<size_t, sqlite3_stmt *> inserts;
        std::optional<qint64> last;
        for (const size_t r : t.rows) {
            const LooseRow &row = loose[r];
            if (last == row.rowid) {
                ++line.lost;   // a row id met twice keeps the row met first
                continue;
            }
            last = row.rowid;
            sqlite3_stmt *&ins = inserts[row.values.size()];
            if (!ins) {
                const std::string sql = insertWithRowid(line.table, t.columns, row.values.size());
                if (sqlite3_prepare_v2(dst.db, sql.c_str(), -1, &ins, nullptr) != SQLITE_OK) {
                    sqlite3_finalize(ins);
                    ins = nullptr;
                    ++line.lost;
                    continue;
                }
            }
            sqlite3_bind_int64(ins, 1, row.rowid);
            for (size_t i = 0; i < row.values.size(); ++i) {
                const LooseValue &v = row.values[i];
                const int at = int(i) + 2;
                switch (v.kind) {
                case LooseValue::Null: sqlite3_bind_null(ins, at); break;
                case LooseValue::Integer: sqlite3_bind_int64(ins, at, v.integer); break;
                case LooseValue::Real: sqlite3_bind_double(ins, at, v.real); break;
                case LooseValue::Text:
                    sqlite3_bind_text64(ins, at, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_TRANSIENT,
                                        static_cast<unsigned char>(found.loose.textEncoding));
                    break;
                case LooseValue::Blob:
                    sqlite3_bind_blob64(ins, at, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
            }
            if (sqlite3_step(ins) == SQLITE_DONE)
                ++line.saved;
            else
                ++line.lost;
            sqlite3_reset(ins);
            sqlite3_clear_bindings(ins);
        }
        for (auto &[count, ins] : inserts)
            sqlite3_finalize(ins);
        if (line.saved)
            report.done << QStringLiteral("%1 rows of table %2 were found again in loose pages.").arg(line.saved).arg(line.table);
    }
    dst.exec("COMMIT");
}

// Rebuilds the file at path into rebuilt from every row that can be read.
void salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
             const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report)
{
    auto src = openConnection(path, SQLITE_OPEN_READONLY);
    // Read what is left of a damaged schema rather than refuse the file.
    sqlite3_exec(src->db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    bool schemaComplete = false;
    std::vector<qint64> roots;
    const std::vector<SchemaEntry> schema = readableSchema(src->db, schemaComplete, roots);
    if (!schemaComplete)
        report.lost << QStringLiteral("Part of the list of tables could not be read.");

    createEmptyLike(rebuilt, path);
    auto dst = openConnection(rebuilt, SQLITE_OPEN_READWRITE);
    // The copy keeps the file's record of its text order, so it builds its
    // indexes in that order.
    try {
        settleTextOrder(*src, false);
    } catch (const EngineError &) {
    }
    dst->textOrder = src->textOrder;
    dst->exec("PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version="
              + std::to_string(kFormatVersion) + "; BEGIN;");
    for (const SchemaEntry &e : schema) {
        if (e.type != QLatin1String("table") || e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        RepairReport::TableRows rows;
        rows.table = e.name;
        if (sqlite3_exec(dst->db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            rows.tableLost = true;
            report.tables.push_back(rows);
            continue;
        }
        sqlite3_stmt *read = nullptr;
        const bool readable = sqlite3_prepare_v2(src->db, ("SELECT *  FROM " + jet::quoteIdent(e.name) + " LIMIT 0").c_str(), -1, &read, nullptr) == SQLITE_OK;
        const int n = readable ? sqlite3_column_count(read) : 0;
        std::vector<std::string> columns;
        for (int i = 0; i < n; ++i)
            columns.push_back(jet::quoteIdent(QString::fromUtf8(sqlite3_column_name(read, i))));
        sqlite3_finalize(read);
        const std::string ins = insertWithRowid(e.name, columns, columns.size());
        sqlite3_stmt *write = nullptr;
        if (!readable || sqlite3_prepare_v2(dst->db, ins.c_str(), -1, &write, nullptr) != SQLITE_OK) {
            sqlite3_finalize(write);
            rows.tailLost = true;
            report.tables.push_back(rows);
            continue;
        }
        qint64 refused = 0;
        const RowWalk walk = walkRows(src->db, e.name, [write, n, &rows](sqlite3_stmt *r) {
            for (int i = 0; i <= n; ++i)
                sqlite3_bind_value(write, i + 1, sqlite3_column_value(r, i));
            const bool ok = sqlite3_step(write) == SQLITE_DONE;
            sqlite3_reset(write);
            if (ok)
                ++rows.saved;
            return ok;
        }, refused);
        sqlite3_finalize(write);
        rows.lost = walk.unreadable + refused;
        rows.tailLost = walk.tailLost;
        report.tables.push_back(rows);
    }
    std::vector<SchemaEntry> orphanIndexes;
    for (const SchemaEntry &e : schema) {
        if (e.type != QLatin1String("index"))
            continue;
        // The index of a table whose entry was lost waits for the table to
        // be made again.
        if (!dst->tableExists(e.table)) {
            orphanIndexes.push_back(e);
            continue;
        }
        makeIndexAgain(*dst, e, report);
    }
    dst->exec("COMMIT");
    src->closeAll();

    // Tables whose definition was lost are made again from the format the
    // file has, with the rows their pages left behind. Rows found again
    // can tell the format more (the design rows tell the cards table), so
    // it is asked again while it names more tables.
    if (guide) {
        Database rebuiltDb = wrap(dst);
        QSet<QString> tried;
        LooseRowsFound loose;
        // With part of the table list lost, the engine's own tables may
        // have lost their entries too and left rows behind.
        std::vector<size_t> others;
        if (!schemaComplete)
            for (const auto &[table, columns] : {std::pair{QueriesTable, QueriesColumns}, std::pair{PropsTable, PropsColumns}})
                if (!dst->tableExists(QLatin1String(table)))
                    others.push_back(size_t(std::count(columns, columns + std::strlen(columns), ',')) + 1);
        for (int round = 0; round < 16; ++round) {
            const size_t first = report.tables.size();
            remakeFromFormat(*dst, rebuiltDb, guide(rebuiltDb), tried, report);
            if (report.tables.size() == first)
                break;
            takeBackLooseRows(*dst, path, roots, first, others, loose, report);
        }
    }
    // The indexes of tables made again that the format did not make with them.
    for (const SchemaEntry &e : orphanIndexes) {
        if (!dst->tableExists(e.table))
            report.lost << QStringLiteral("The index %1 was lost with its table %2.").arg(e.name, e.table);
        else if (!indexExists(*dst, e.name))
            makeIndexAgain(*dst, e, report);
    }
    const QStringList after = integrityProblems(*dst);
    dst->closeAll();
    if (!after.isEmpty())
        throw EngineError(EngineError::Damaged, QStringLiteral("The card file '%1' could not be repaired: %2").arg(path, after.join(u' ')));
    if (std::none_of(report.tables.cbegin(), report.tables.cend(), [](const RepairReport::TableRows &t) { return !t.tableLost && !t.remade; }))
        throw EngineError(EngineError::Damaged, QStringLiteral("The card file '%1' is damaged beyond repair: none of its tables can be read.").arg(path));
}

}  // namespace

RepairReport DBEngine::RepairDatabase(const QString &givenPath, const FormatGuide &guide)
{
    RepairReport report;
    if (!QFileInfo(givenPath).isFile())
        throw EngineError(EngineError::NotFound, QStringLiteral("Could not find the card file '%1'.").arg(givenPath));
    // A file reached through a symbolic link is repaired where it lies.
    const QFileInfo given(givenPath);
    const QString path = given.isSymLink() && !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath() : givenPath;

    {
        auto impl = openConnection(path, SQLITE_OPEN_READONLY);
        // A file that is no SQLite database at all cannot be rebuilt.
        try {
            checkCardFile(*impl);
        } catch (const EngineError &e) {
            if (e.code() != EngineError::Damaged)
                throw;
        }
        try {
            settleTextOrder(*impl, false);
        } catch (const EngineError &) {
        }
        if (integrityProblems(*impl).isEmpty()) {
            // A sound file that is no card file is not one Repair can mend.
            impl->checkSchema();
            report.wasSound = report.isSound = true;
            return report;
        }
    }

    const QString rebuilt = path + QStringLiteral(".repair~");
    QFile::remove(rebuilt);
    try {
        // Damaged indexes alone are rebuilt from their tables, in a copy.
        bool indexesOnly = false;
        copyFileLike(path, rebuilt);
        {
            auto copy = openConnection(rebuilt, SQLITE_OPEN_READWRITE);
            // Indexes are rebuilt in the text order the file records.
            try {
                settleTextOrder(*copy, false);
            } catch (const EngineError &) {
            }
            indexesOnly = sqlite3_exec(copy->db, "REINDEX", nullptr, nullptr, nullptr) == SQLITE_OK && integrityProblems(*copy).isEmpty();
            copy->closeAll();
        }
        if (indexesOnly) {
            report.done << QStringLiteral("The indexes were rebuilt.");
        } else {
            QFile::remove(rebuilt);
            salvage(path, rebuilt, guide, [](std::shared_ptr<DatabaseImpl> d) { return Database(std::move(d)); }, report);
            report.done << QStringLiteral("The card file was rebuilt from the rows that could be read.");
        }
        replaceKeepingOriginal(path, rebuilt, report);
    } catch (...) {
        QFile::remove(rebuilt);
        throw;
    }
    for (const RepairReport::TableRows &t : report.tables)
        if (t.lost || t.tailLost || t.tableLost || t.remade)
            report.rowsLost = true;
    report.isSound = !report.rowsLost && !report.uniqueIndexLost && report.lost.isEmpty();
    return report;
}

}  // namespace dao
