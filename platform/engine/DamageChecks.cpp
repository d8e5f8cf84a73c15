// The checks that tell whether a card file is damaged, and where.
#include "platform/engine/DamageChecks.h"

#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileDescription.h"
#include "platform/engine/KeptDescriptors.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/RowCopy.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace dao::maintenance {

void readsOnceThrough(DatabaseImpl &db)
{
    sqlite3_exec(db.db, "PRAGMA cache_size=-2000; PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
}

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
    while (db.nextRow(st))
        names << columnText(st.stmt, 0);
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
        const QString line = columnText(st.stmt, 0);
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

// Whether a result code of a read tells of damage to the file.
bool isDamage(int rc)
{
    switch (rc & 0xFF) {
    // A length read from a damaged cell can ask for more memory than
    // any value of the file takes, or more than SQLite allows.
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
        return true;
    default:
        return rc == SQLITE_IOERR_SHORT_READ;
    }
}

bool markDamaged(DatabaseImpl &db)
{
    sqlite3_stmt *st = nullptr;
    const bool read = sqlite3_prepare_v2(db.db, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    const qint64 id = read ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return read && id != fileDescription().applicationId;
}

// Whether the pages of the file at path show a file of the format: its
// header carries the format's number, or its table list names the tables
// that mark the format.
bool showsTheFormat(const QString &path)
{
    const FileDescription &format = fileDescription();
    const HeaderMend mend = mendHeader(path);
    if (mend.header.size() < 72)
        return false;
    const QByteArray &h = mend.header;
    const quint32 id = quint32(quint8(h[68])) << 24 | quint32(quint8(h[69])) << 16 | quint32(quint8(h[70])) << 8 | quint8(h[71]);
    if (format.applicationId != 0 && id == quint32(format.applicationId))
        return true;
    if (format.markTables.isEmpty())
        return false;
    const QStringList names = tableNamesOf(path);
    return std::all_of(format.markTables.cbegin(), format.markTables.cend(),
                       [&names](const QString &table) { return names.contains(table, Qt::CaseInsensitive); });
}

bool overflowPageTwice(DatabaseImpl &db, const QString &path, const QStringList &problems)
{
    static const QRegularExpression twice(QStringLiteral("2nd reference to page (\\d+)"));
    sqlite3_stmt *st = nullptr;
    const qint64 pageSize = sqlite3_prepare_v2(db.db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
                                ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    // Read through the file's kept descriptor: SQLite holds a lock on it.
    if (pageSize <= 0 || files::keptDescriptor(path) < 0)
        return false;
    for (const QString &line : problems)
        for (QRegularExpressionMatchIterator it = twice.globalMatch(line); it.hasNext();) {
            const qint64 n = it.next().captured(1).toLongLong();
            // A b-tree page starts with its type; an overflow page with the
            // number of the next one.
            const QByteArray first = n > 1 ? files::readAt(path, (n - 1) * pageSize, 1) : QByteArray();
            const char type = first.isEmpty() ? 0 : first[0];
            if (!first.isEmpty() && !(type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d))
                return true;
        }
    return false;
}

// Whether the problems an integrity check found show a table's b-tree
// damaged, which rebuilding the indexes cannot mend: they name it ("Tree N
// ..." with N a table's root page), or the pages of a table cannot all be
// counted.
bool namesDamagedTable(DatabaseImpl &db, const QStringList &problems)
{
    if (problems.isEmpty())
        return false;
    static const QRegularExpression tree(QStringLiteral("^Tree (\\d+) "));
    QSet<qint64> roots;
    for (const QString &line : problems)
        if (const QRegularExpressionMatch m = tree.match(line); m.hasMatch())
            roots.insert(m.captured(1).toLongLong());
    std::vector<std::pair<qint64, QString>> tables;
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.db, "SELECT rootpage, name FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.emplace_back(sqlite3_column_int64(st, 0), columnText(st, 1));
        sqlite3_finalize(st);
    }
    for (const auto &[root, name] : tables) {
        if (roots.contains(root))
            return true;
        sqlite3_stmt *st = nullptr;
        // Counted through the table's own b-tree: an index would count
        // rows without reading the table's pages.
        const bool counted = sqlite3_prepare_v2(db.db, ("SELECT count(*) FROM " + jet::quoteIdent(name) + " NOT INDEXED").c_str(), -1, &st, nullptr) == SQLITE_OK
                             && sqlite3_step(st) == SQLITE_ROW;
        const int rc = sqlite3_errcode(db.db);
        sqlite3_finalize(st);
        if (!counted && isDamage(rc))
            return true;
    }
    return false;
}

// Whether the design table holds a text that is not sound, which the
// program never writes.
bool designTextDamaged(DatabaseImpl &db)
{
    const QString design = fileDescription().designTable;
    if (design.isEmpty() || !db.tableExists(design))
        return false;
    CachedStatement st = db.prepare("SELECT * FROM " + jet::quoteIdent(design));
    bool damaged = false;
    const int columns = sqlite3_column_count(st.stmt);
    while (!damaged && db.nextRow(st))
        for (int i = 0; i < columns && !damaged; ++i)
            if (sqlite3_column_type(st.stmt, i) == SQLITE_TEXT) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, i));
                damaged = soundTextLength(text, sqlite3_column_bytes(st.stmt, i)) < sqlite3_column_bytes(st.stmt, i);
            }
    db.release(st);
    return damaged;
}

}  // namespace dao::maintenance
