// The order a file's text indexes were built in, and their rebuild into
// the current order when the file is opened.
#include "platform/engine/EngineInternal.h"

namespace dao {

namespace {

const char *const kTextOrderProperty = "TextOrder";

// The order the file's text indexes were built in, as the file records
// it; files from before every script was folded record none.
int storedTextOrder(DatabaseImpl &db)
{
    if (!db.tableExists(QLatin1String(PropsTable)))
        return text::LatinOrder;
    CachedStatement st = db.prepare(std::string("SELECT value FROM ") + jet::quoteIdent(QLatin1String(PropsTable))
                                    + " WHERE (object IS NULL OR object = '') AND name = ?1");
    bindValue(st.stmt, 1, QLatin1String(kTextOrderProperty));
    const int order = db.nextRow(st) ? sqlite3_column_int(st.stmt, 0) : int(text::LatinOrder);
    db.release(st);
    return order;
}

}  // namespace

void storeTextOrder(DatabaseImpl &db)
{
    ensurePropsTable(db);
    CachedStatement st = db.prepare(std::string("DELETE FROM ") + jet::quoteIdent(QLatin1String(PropsTable))
                                    + " WHERE (object IS NULL OR object = '') AND name = ?1");
    bindValue(st.stmt, 1, QLatin1String(kTextOrderProperty));
    const int rc = sqlite3_step(st.stmt);
    db.release(st);
    if (rc != SQLITE_DONE)
        db.fail(rc);
    storeProperty(db, QString(), Property{QLatin1String(kTextOrderProperty), dbLong, int(text::CurrentOrder)});
}

namespace {

// Whether an index on text holds a text that sorts differently in the
// current order than in the order the file was built in: from the Latin
// order, one with a character beyond Latin Extended-A; from either older
// order, one with one of the three Latin letters folded unlike Unicode.
bool textIndexesNeedRebuild(DatabaseImpl &db, int builtIn)
{
    CachedStatement st = db.prepare(
        "SELECT DISTINCT s.name, x.name FROM sqlite_schema AS s, pragma_index_list(s.name) AS l, pragma_index_xinfo(l.name) AS x "
        "WHERE s.type = 'table' AND x.key AND x.name IS NOT NULL AND x.coll = 'JETNOCASE'");
    std::vector<std::pair<QString, QString>> columns;
    while (db.nextRow(st))
        columns.emplace_back(columnText(st.stmt, 0), columnText(st.stmt, 1));
    db.release(st);
    const QString refolded = QStringLiteral("*[") + QChar(0xB5) + QChar(0x130) + QChar(0x17F) + QStringLiteral("]*");
    const QString beyondLatin = builtIn == text::LatinOrder
                                    ? QStringLiteral("*[^") + QChar(1) + u'-' + QChar(0x17F) + QStringLiteral("]*")
                                    : refolded;
    for (const auto &[table, column] : columns) {
        CachedStatement scan = db.prepare("SELECT 1 FROM " + jet::quoteIdent(table) + " WHERE " + jet::quoteIdent(column)
                                          + " GLOB ?1 OR " + jet::quoteIdent(column) + " GLOB ?2 LIMIT 1");
        bindValue(scan.stmt, 1, beyondLatin);
        bindValue(scan.stmt, 2, refolded);
        const bool found = db.nextRow(scan);
        db.release(scan);
        if (found)
            return true;
    }
    return false;
}

}  // namespace

// Brings the file's text indexes into the current order when it may be
// written. A file that cannot be changed (read-only, or whose unique
// indexes would find duplicates in the current order) keeps being read
// in the order its indexes were built in.
void settleTextOrder(DatabaseImpl &db, bool mayRebuild)
{
    const int stored = storedTextOrder(db);
    const int builtIn = stored >= text::CurrentOrder ? text::CurrentOrder : stored == text::ScriptOrder ? text::ScriptOrder : text::LatinOrder;
    db.textOrder = builtIn;
    if (db.textOrder == text::CurrentOrder || !mayRebuild)
        return;
    try {
        db.atomically([&] {
            db.textOrder = text::CurrentOrder;
            if (textIndexesNeedRebuild(db, builtIn))
                db.exec("REINDEX JETNOCASE");
            storeTextOrder(db);
        });
    } catch (const EngineError &e) {
        db.textOrder = builtIn;
        if (e.code() == EngineError::Locked) {
            // Another program kept the file from being brought into the
            // current order; another copy may do it later, and then this
            // connection's writes would put index entries in the wrong
            // order. It reads the file and saves nothing.
            db.olderOrderKept = true;
            sqlite3_exec(db.db, "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
        }
    }
    db.schemaChanged();
}

}  // namespace dao
