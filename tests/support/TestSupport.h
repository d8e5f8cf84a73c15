// Shared pieces of the test programs: a private settings store, a folder
// for card files, and a recorder that answers message boxes.
#pragma once

#include "platform/MsgBox.h"
#include "store/CardFileFormat.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>

#include <sqlite3.h>

struct sqlite3;
struct sqlite3_stmt;

namespace tvtest {

// The test programs know card files as the program does: the engine is
// told their format as the program starts, before any test runs.
inline const bool cardFilesDescribed = (tv::DescribeCardFiles(), true);

// Points the settings store at a fresh temporary folder for the rest of
// the test program. Call from initTestCase.
void isolateSettings();

// While it lives, the settings store cannot be written: its folder is
// a plain file in a temporary folder. Then the store is the one
// isolateSettings chose again.
class SettingsCannotBeSaved
{
public:
    SettingsCannotBeSaved();
    ~SettingsCannotBeSaved();

private:
    QTemporaryDir m_dir;
};

// The program's look and every window registered, as the program sets
// them up when it starts.
void setUpLikeTheProgram();

// Back to "no card file open": the program's card file closed and what
// it knew of it forgotten.
void closeCardFile();

// Work for BeforeNextTransaction: another running copy of the program
// opens the program's card file and runs sql on it. With stored given, an
// engine error is no failure: stored tells whether the change was saved.
std::function<void()> anotherCopyRuns(const QString &sql, bool *stored = nullptr);

// Work of the same kind: another running copy of the program changes a
// field of the card design, its MainData column and its design row, as
// its field editor would. change is "add" (a number field Xnum on page 1,
// set to 2 on card 1, whose row is 1: row 2 belongs to another card),
// "delete" (field Amount) or "rename" (field Notes to Memo; another
// program may, though this one never renames a field).
std::function<void()> anotherCopyChangesDesign(const QString &change);
// The column "change" of a _data function, a row for each of those changes.
void addDesignChangeRows();

// A connection of SQLite alone, with the card files' text rules in the
// order given. It may write, so that it undoes a change a killed copy left
// half done, as any opener does.
struct Plain
{
    sqlite3 *db = nullptr;
    int order;
    explicit Plain(const QString &path, int flags = SQLITE_OPEN_READWRITE);
    ~Plain();
    Plain(const Plain &) = delete;
    Plain &operator=(const Plain &) = delete;
    // The first column of the first row of sql, or "error <why>".
    QString text(const char *sql) const;
    bool exec(const char *sql) const;
};

// Adds a row of values (by column name) to table of the open card file.
void addRow(const QString &table, const QVariantMap &values);

// Damages the card-number index of the closed card file at path behind
// the engine's back: its page is zeroed, the cards themselves stay whole.
// False when the index could not be found.
bool damageCardNumberIndex(const QString &path);

// Leaves the closed card file at path in WAL journal mode, as another
// SQLite tool may, with cards first, first+1, ... (count of them, named
// "Card <n>") stored in transactions of perTransaction cards only in its
// "-wal" file: nothing of them is in the file's own pages. Returns the
// size of the "-wal" after each transaction.
QList<qint64> storeCardsInWalOnly(const QString &path, int first, int count, int perTransaction);

// A temporary folder for card files, removed with the object.
class TempFolder
{
public:
    TempFolder();
    QString path(const QString &fileName) const;
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Answers every message box while it lives and remembers what was shown.
// Answers come from the queue in order; when it is empty, OK (or Yes for
// Yes/No boxes).
class MsgRecorder
{
public:
    MsgRecorder();
    ~MsgRecorder();
    void answer(int result) { m_answers.append(result); }
    const QList<tv::ShownMessage> &shown() const { return m_shown; }
    QString lastPrompt() const { return m_shown.isEmpty() ? QString() : m_shown.last().prompt; }
    void clear() { m_shown.clear(); }

private:
    QList<tv::ShownMessage> m_shown;
    QList<int> m_answers;
};

// Runs work once, when the connection db next begins a transaction and
// before it takes the file: another running copy of the program acting
// between a form's checks and its save. Stops watching with the object.
// With another start given ("INSERT", "SAVEPOINT"), work runs before the
// next statement that begins with it.
class BeforeNextTransaction
{
public:
    BeforeNextTransaction(sqlite3 *db, std::function<void()> work, const QByteArray &start = "BEGIN");
    ~BeforeNextTransaction();
    bool ran() const { return m_ran; }

private:
    sqlite3 *m_db;
    std::function<void()> m_work;
    QByteArray m_start;
    bool m_ran = false;
};

// Another running copy of the program with a grid open on the card file at
// path: its statement stays half read, so the file cannot be written until
// release (or the object's end).
class HalfReadStatement
{
public:
    explicit HalfReadStatement(const QString &path);
    ~HalfReadStatement() { release(); }
    void release();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// Another running copy of the program: the helper program telvora_copy as a
// process of its own (its verbs and commands are listed in its source,
// tests/support/copy/CopyProcess.cpp). It is killed with the object.
class OtherCopy
{
public:
    // Starts "telvora_copy verb path args..." and waits for its first line
    // ("ready" for the verbs that wait for commands).
    OtherCopy(const QString &verb, const QString &path, const QStringList &args = {});
    ~OtherCopy();
    // The first line it printed, or its next line, waiting up to ms.
    QString firstLine() const { return m_first; }
    QString nextLine(int ms = 30000);
    // Sends one command and waits for its answer line.
    QString ask(const QString &command, int ms = 30000);
    // Waits for the end of the process; its exit code (-1 when it did not end
    // or crashed). Every line it printed is in lines().
    int finish(int ms = 60000);
    const QStringList &lines() const { return m_lines; }
    void kill();
    QProcess &process() { return *m_process; }

private:
    QProcess *m_process;
    QString m_first;
    QStringList m_lines;
    QByteArray m_pending;
};

}  // namespace tvtest
