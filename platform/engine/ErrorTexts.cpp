// The texts of the engine's errors: what a failure of SQLite, of the file
// or of the system tells the user, and the code it is thrown with.
#include "platform/engine/EngineInternal.h"

#include <cstring>

namespace dao {

QString describe(int rc, sqlite3 *db, const QString &path, EngineError::Code &code)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
        code = EngineError::Damaged;
        return QStringLiteral("The card file '%1' is damaged.").arg(path);
    case SQLITE_NOTADB:
        code = EngineError::NotACardFile;
        return QStringLiteral("'%1' is not a card file.").arg(path);
    case SQLITE_READONLY:
        if (rc == SQLITE_READONLY_DBMOVED) {
            // Another program put a new file in its place (a copy of this
            // program compacting the file when it ends).
            code = EngineError::FileReplaced;
            return QStringLiteral("The card file '%1' was changed on disk by another program since it was opened; "
                                  "the change was not saved. Open the card file again to go on.")
                .arg(path);
        }
        code = EngineError::ReadOnly;
        return readOnlyMessage(path);
    case SQLITE_FULL:
        code = EngineError::Io;
        return QStringLiteral("The disk is full; the change to '%1' was not saved.").arg(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        code = EngineError::Locked;
        // The presence lock tells when it is another copy of this program.
        if (Presence::anotherCopyIsWorking(path))
            return QStringLiteral("The card file '%1' is being compacted by another copy of the program; try again in a moment.").arg(path);
        return QStringLiteral("The card file '%1' is locked by another program; try again in a moment.").arg(path);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        code = EngineError::Io;
        return QStringLiteral("The card file '%1' could not be read or written (%2).").arg(path, msg);
    case SQLITE_CONSTRAINT:
        code = EngineError::General;
        if (rc == SQLITE_CONSTRAINT_UNIQUE)
            return QStringLiteral("The change was not saved because it would create a duplicate value in a unique index.");
        return QStringLiteral("The change was not saved: %1").arg(msg);
    default:
        code = EngineError::General;
        return msg;
    }
}

EngineError::EngineError(Code code, const QString &description)
    : std::runtime_error(description.toStdString()), m_code(code), m_description(description)
{
}

QString readOnlyMessage(const QString &path)
{
    return QStringLiteral("The card file '%1' is read-only; changes cannot be saved.").arg(path);
}

QString DatabaseImpl::olderOrderMessage() const
{
    return QStringLiteral("The card file '%1' was made by an older version of the program and could not be brought up to date "
                          "when it was opened, because another program was using it; changes cannot be saved. "
                          "Open the card file again to save changes.")
        .arg(path);
}

void DatabaseImpl::fail(int rc, const QString &context) const
{
    EngineError::Code code;
    QString msg = describe(rc, db, path, code);
    if (code == EngineError::ReadOnly && olderOrderKept)
        msg = olderOrderMessage();
    if (!context.isEmpty() && code == EngineError::General)
        msg = context + QStringLiteral(": ") + msg;
    throw EngineError(code, msg);
}

EngineError designChanged()
{
    return EngineError(EngineError::DesignChanged,
                       QStringLiteral("The design of the card file was changed by someone else while these rows were "
                                      "open; open them again to go on."));
}

void DatabaseImpl::failStep(sqlite3_stmt *st, int rc) const
{
    EngineError::Code code;
    QString msg = describe(rc, db, path, code);
    if (code == EngineError::ReadOnly && olderOrderKept)
        msg = olderOrderMessage();
    if ((rc & 0xFF) == SQLITE_ERROR) {
        // A statement that ran before and no longer compiles lost a table
        // or column it names to another copy's change of the design.
        sqlite3_stmt *again = nullptr;
        const int prepared = sqlite3_prepare_v2(db, sqlite3_sql(st), -1, &again, nullptr);
        sqlite3_finalize(again);
        if (prepared != SQLITE_OK)
            throw designChanged();
    }
    throw EngineError(code, msg);
}

namespace {
// strerror_r comes in two forms: the GNU one returns the text (which may
// or may not be in buf), the POSIX one fills buf and returns 0.
[[maybe_unused]] const char *errorTextOf(const char *text, const char *) { return text; }
[[maybe_unused]] const char *errorTextOf(int, const char *buf) { return buf; }
}  // namespace

QString errorText(int err)
{
    // strerror's text may live in one buffer for every thread.
    char buf[256] = {};
    return QString::fromLocal8Bit(errorTextOf(strerror_r(err, buf, sizeof buf), buf));
}

}  // namespace dao
