// Transactions: the caller's (BeginTrans ... CommitTrans) and the one
// every change of the file runs in.
#include "platform/engine/EngineInternal.h"

namespace dao {

bool DatabaseImpl::transactionLost() const
{
    return inTransaction && db && sqlite3_get_autocommit(db);
}

namespace {
EngineError lostTransaction(const QString &path)
{
    return EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be written, and the changes made "
                                                       "since the last save were undone; nothing more was saved.")
                                            .arg(path));
}
}  // namespace

bool DatabaseImpl::beginWrite(const char *name)
{
    check();
    if (transactionLost())
        throw lostTransaction(path);
    if (sqlite3_get_autocommit(db)) {
        run("BEGIN IMMEDIATE");
        try {
            findStampBegin();
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return true;
    }
    run((std::string("SAVEPOINT ") + name).c_str());
    return false;
}

void DatabaseImpl::endWrite(const char *name, bool began)
{
    if (began)
        findStampEnd();
    run(began ? "COMMIT" : (std::string("RELEASE ") + name).c_str());
}

void DatabaseImpl::undoWrite(const char *name, bool began)
{
    // With the whole transaction undone by SQLite already (a failure of
    // the file), there is nothing left to undo: a ROLLBACK TO would fail.
    if (!db || sqlite3_get_autocommit(db))
        return;
    const std::string sql = began ? std::string("ROLLBACK") : std::string("ROLLBACK TO ") + name + "; RELEASE " + name + ";";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

void Database::BeginTrans()
{
    DatabaseImpl &db = live(d);
    if (db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("A transaction is already under way."));
    db.checkWritable();
    db.exec("BEGIN IMMEDIATE");
    try {
        db.findStampBegin();
    } catch (...) {
        sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    db.inTransaction = true;
}

void Database::CommitTrans()
{
    DatabaseImpl &db = live(d);
    if (!db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("No transaction is under way."));
    if (db.transactionLost()) {
        db.inTransaction = false;
        db.schemaChanged();
        throw lostTransaction(db.path);
    }
    int rc = SQLITE_OK;
    try {
        // The indexes of text are stamped as up to date with this change.
        db.findStampEnd();
    } catch (const EngineError &) {
        rc = sqlite3_extended_errcode(db.db);
        if (rc == SQLITE_OK)
            rc = SQLITE_ERROR;
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        db.inTransaction = false;
        return;
    }
    try {
        db.fail(rc);
    } catch (...) {
        // A commit that failed (another program reading the file) leaves
        // the transaction open; nothing of it is stored, so it is undone
        // and the connection is clean again.
        if (!sqlite3_get_autocommit(db.db))
            sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
        db.inTransaction = false;
        db.schemaChanged();
        throw;
    }
}

void Database::Rollback()
{
    DatabaseImpl &db = live(d);
    if (!db.inTransaction)
        throw EngineError(EngineError::General, QStringLiteral("No transaction is under way."));
    // Open recordsets keep reading; their statements are reset by SQLite.
    // A transaction SQLite undid itself is undone already.
    const int rc = db.transactionLost() ? SQLITE_OK : sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
    db.inTransaction = false;
    db.schemaChanged();
    if (rc != SQLITE_OK)
        db.fail(rc);
}

bool Database::inTransaction() const { return d && d->inTransaction; }

}  // namespace dao
