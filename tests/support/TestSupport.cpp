/*
 * Helpers shared by the tests. They point QSettings at a temporary folder and reset the global
 * card-file state. They act as another running copy of the program, either through a second
 * connection to the same file or as a separate process driven by one-line commands. They also
 * reach the SQLite file below the dao layer: tracing statements, holding a read lock, zeroing an
 * index page, or leaving commits only in the WAL. anotherCopyRuns and anotherCopyChangesDesign
 * take the file path from tv::Db.Name(), so a card file must be open when their callables run.
 */
#include "TestSupport.h"

#include "app/Wiring.h"
#include "platform/Placement.h"
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "store/Global.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <algorithm>

namespace tvtest {

namespace {
void settingsIn(const QString &folder)
{
    // Sets both the native and INI paths, so the settings land in the folder whichever format is
    // used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

QString isolatedSettingsFolder()
{
    // Static, so every call in the process gets the same folder. It is created on first use and
    // removed when the QTemporaryDir is destroyed at exit.
    static QTemporaryDir dir;
    return dir.path();
}
}  // namespace

void isolateSettings()
{
    settingsIn(isolatedSettingsFolder());
}

SettingsCannotBeSaved::SettingsCannotBeSaved()
{
    // The store's own folder ("Telvora") cannot be made: a file has its name.
    QFile blocker(m_dir.filePath(QStringLiteral("Telvora")));
    blocker.open(QIODevice::WriteOnly);
    // Settings then point at m_dir, where a file with the store's folder name is in the way.
    settingsIn(m_dir.path());
}

SettingsCannotBeSaved::~SettingsCannotBeSaved()
{
    // Returns to the shared isolated folder, not to whatever path was set before.
    isolateSettings();
}

void setUpLikeTheProgram()
{
    tv::setProgramLook(*qApp);
    tv::wireWindows();
}

void closeCardFile()
{
    if (tv::Db.isOpen())
        tv::Db.Close();
    // A default Database replaces the closed one, so Db.isOpen() is false afterwards.
    tv::Db = dao::Database();
    tv::NoDatabase = true;
    tv::CurrentDbPath.clear();
    tv::CurrentDbTitle.clear();
    tv::CurrentCardIndex = 0;
    tv::CardDirty = false;
}

// The callable opens a second connection to the open card file and runs sql on it. If stored is
// null, an engine error propagates. If not, the outcome is written to stored and the error is
// swallowed.
std::function<void()> anotherCopyRuns(const QString &sql, bool *stored)
{
    return [sql, stored] {
        try {
            dao::Database theirs = dao::DBEngine::OpenDatabase(tv::Db.Name());
            theirs.Execute(sql);
            theirs.Close();
            if (stored)
                *stored = true;
        } catch (const dao::EngineError &) {
            if (!stored)
                throw;
            *stored = false;
        }
    };
}

// The callable changes MainData's design through a second connection and updates Location to
// match. "add" also gives card 1 an Xnum value of 2. A word other than add, delete or rename opens
// and closes the file with no change.
std::function<void()> anotherCopyChangesDesign(const QString &change)
{
    return [change] {
        dao::Database theirs = dao::DBEngine::OpenDatabase(tv::Db.Name());
        dao::TableDef cards = theirs.TableDefs()[QStringLiteral("MainData")];
        if (change == QLatin1String("add")) {
            cards.Fields().Append(cards.CreateField(QStringLiteral("Xnum"), dao::dbLong));
            theirs.Execute(QStringLiteral("Insert Into Location ([Name], [Tab], [Type]) Values ('Xnum', 1, 3)"));
            theirs.Execute(QStringLiteral("Update MainData Set [Xnum] = 2 where [Index@] = 1"));
        } else if (change == QLatin1String("delete")) {
            cards.Fields().Delete(QStringLiteral("Amount"));
            theirs.Execute(QStringLiteral("Delete * from Location where [Name] = 'Amount'"));
        } else if (change == QLatin1String("rename")) {
            // The column rename goes straight through sqlite3 on the raw handle. Its result is not
            // checked.
            sqlite3_exec(theirs.handle(), "ALTER TABLE MainData RENAME COLUMN Notes TO Memo", nullptr, nullptr, nullptr);
            theirs.Execute(QStringLiteral("Update Location Set [Name] = 'Memo' where [Name] = 'Notes'"));
        }
        theirs.Close();
    };
}

// Data rows whose words match the ones anotherCopyChangesDesign tests for.
void addDesignChangeRows()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("field added") << QStringLiteral("add");
    QTest::newRow("field deleted") << QStringLiteral("delete");
    QTest::newRow("field renamed") << QStringLiteral("rename");
}

TempFolder::TempFolder() = default;

QString TempFolder::path(const QString &fileName) const
{
    return QDir(m_dir.path()).filePath(fileName);
}

MsgRecorder::MsgRecorder()
{
    // Records every message shown. Answers queued in m_answers are used first, in order. After
    // that, the low three bits of the style choose the button set: Yes for Yes/No and
    // Yes/No/Cancel, OK otherwise.
    tv::testing::setMsgAnswerer([this](const tv::ShownMessage &m) {
        m_shown.append(m);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        const int buttons = m.style & 0x7;
        return (buttons == tv::vbYesNo || buttons == tv::vbYesNoCancel) ? int(tv::vbYes) : int(tv::vbOK);
    });
}

MsgRecorder::~MsgRecorder()
{
    // Removes the answerer, so later messages do not call into a destroyed recorder.
    tv::testing::setMsgAnswerer({});
}

BeforeNextTransaction::BeforeNextTransaction(sqlite3 *db, std::function<void()> work, const QByteArray &start)
    : m_db(db), m_work(std::move(work)), m_start(start.toUpper())
{
    // SQLITE_TRACE_STMT fires as each statement starts. m_work runs once, for the first statement
    // whose trimmed, upper-cased text begins with m_start, and m_ran keeps it from running again.
    sqlite3_trace_v2(
        m_db, SQLITE_TRACE_STMT,
        [](unsigned, void *ctx, void *, void *sql) {
            auto *self = static_cast<BeforeNextTransaction *>(ctx);
            if (!self->m_ran && QByteArray(static_cast<const char *>(sql)).trimmed().toUpper().startsWith(self->m_start)) {
                self->m_ran = true;
                self->m_work();
            }
            return 0;
        },
        this);
}

BeforeNextTransaction::~BeforeNextTransaction()
{
    // Removes the trace, so the callback can no longer reach this destroyed object.
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

HalfReadStatement::HalfReadStatement(const QString &path)
{
    sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(m_db, "SELECT * FROM Location", -1, &m_stmt, nullptr);
    // Stepping once and not finalizing keeps a read transaction open on the file until release. If
    // Location has no row, no lock would be held, so the test stops.
    if (sqlite3_step(m_stmt) != SQLITE_ROW)
        qFatal("HalfReadStatement: no row to hold the file with");
}

void HalfReadStatement::release()
{
    // The statement is finalized before its connection is closed.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
}

// Finds the root page of the MainData.Index index and overwrites that page with zeros, assuming
// 4096-byte pages. Root page 5, for example, starts at byte (5 - 1) * 4096 = 16384. Returns false
// if there is no such index, if the root is page 1, or if the file cannot be opened or sought.
bool damageCardNumberIndex(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    qint64 root = 0;
    if (sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData.Index'", -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    QFile f(path);
    if (root <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * 4096))
        return false;
    return f.write(QByteArray(4096, '\0')) == 4096;
}

// Inserts count cards numbered from first, perTransaction per commit, and records the WAL size
// after each commit. For example, first 10, count 5, perTransaction 2 gives commits {10,11},
// {12,13} and {14}, so three sizes. Any failure returns an empty list.
QList<qint64> storeCardsInWalOnly(const QString &path, int first, int count, int perTransaction)
{
    QList<qint64> sizes;
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return sizes;
    }
    // The tool dies, as it were: its changes are never checkpointed.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // With automatic checkpoints off, every commit stays in the WAL file.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO MainData ([Index@], [Company]) VALUES (?1, 'Card ' || ?1)", -1, &st, nullptr);
    bool ok = st != nullptr;
    for (int n = first; ok && n < first + count; n += perTransaction) {
        ok = sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        // The inner bound stops the last transaction at first + count, even when it is shorter
        // than perTransaction.
        for (int i = n; ok && i < std::min(n + perTransaction, first + count); ++i) {
            sqlite3_bind_int(st, 1, i);
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        ok = ok && sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok)
            sizes << QFileInfo(path + QStringLiteral("-wal")).size();
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    if (!ok)
        sizes.clear();
    return sizes;
}

// Starts TELVORA_COPY_PROGRAM with the verb and path followed by args, forwarding its error
// output. The first line it prints is kept in m_first.
OtherCopy::OtherCopy(const QString &verb, const QString &path, const QStringList &args) : m_process(new QProcess)
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QString::fromUtf8(TELVORA_COPY_PROGRAM), QStringList{verb, path} + args);
    m_process->waitForStarted(30000);
    m_first = nextLine();
}

OtherCopy::~OtherCopy()
{
    kill();
    delete m_process;
}

// Returns the next complete line of output and also appends it to m_lines. Once the process has
// ended, it drains what is left and returns a null string if no full line remains. It also returns
// null when the deadline passes. Waits are sliced between 1 and 100 ms.
QString OtherCopy::nextLine(int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        const int nl = m_pending.indexOf('\n');
        if (nl >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(nl));
            m_pending.remove(0, nl + 1);
            m_lines.append(line);
            return line;
        }
        if (m_process->state() == QProcess::NotRunning) {
            m_pending += m_process->readAllStandardOutput();
            if (m_pending.indexOf('\n') >= 0)
                continue;
            return QString();
        }
        if (deadline.hasExpired())
            return QString();
        m_process->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 100))));
        m_pending += m_process->readAllStandardOutput();
    }
}

QString OtherCopy::ask(const QString &command, int ms)
{
    // Each command is one line ended by a newline, and the reply is the next line read.
    m_process->write(command.toUtf8() + '\n');
    m_process->waitForBytesWritten(ms);
    return nextLine(ms);
}

int OtherCopy::finish(int ms)
{
    if (m_process->state() != QProcess::NotRunning) {
        // Closing input signals end of commands before waiting.
        m_process->closeWriteChannel();
        m_process->waitForFinished(ms);
    }
    // Draws off any lines still buffered into m_lines without waiting.
    while (!nextLine(0).isNull()) {
    }
    // Gives -1 if the process is still running or crashed; otherwise gives its exit code.
    if (m_process->state() != QProcess::NotRunning || m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

void OtherCopy::kill()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Waits up to 10 s for the killed process to end.
        m_process->waitForFinished(10000);
    }
}

Plain::Plain(const QString &path, int flags) : order(dao::text::CurrentOrder)
{
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    // Waits up to 5 s for locks held by other connections instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    dao::text::registerOn(db, &order);
}

Plain::~Plain()
{
    sqlite3_close_v2(db);
}

// Returns the first column of the first row. On a prepare error, or when no row comes back, it
// returns "error " followed by SQLite's message.
QString Plain::text(const char *sql) const
{
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db));
    if (sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        out = QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return out;
}

bool Plain::exec(const char *sql) const
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void addRow(const QString &table, const QVariantMap &values)
{
    // Opens the table itself and adds one row, setting each named field from the map.
    dao::Recordset rs = tv::Db.OpenRecordset(table, dao::dbOpenTable);
    rs.AddNew();
    for (auto it = values.begin(); it != values.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.Update();
    rs.Close();
}

}  // namespace tvtest
