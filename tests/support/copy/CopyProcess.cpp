// Another running copy of the program, as a process of its own, for the
// tests that need one: a second connection inside the test program shares
// SQLite's lock table and the process's POSIX locks and so hides what
// happens between two copies.
//
// Usage: telvora_copy VERB FILE [ARGS]
//   open FILE [ro]            open through the engine, then answer commands
//   sqlite FILE               open with SQLite alone, then answer commands
//   save-loop FILE FIRST N [PAUSE]
//                             add cards FIRST..FIRST+N-1, one transaction
//                             each, PAUSE ms apart; prints "saved K" once K
//                             is stored, "failed K <why>" when it is not
//   save-queries FILE PREFIX N [MS]  store N saved queries named PREFIX1&
//                             .. PREFIXN&, each as the save-query dialog
//                             does, MS milliseconds apart (default 0);
//                             prints "saved K" or "failed K <why>" for each
//   crash FILE                begin a change of every card, let part of it
//                             reach the file, and die before the commit
//   compact FILE              compact as the end sequence does
//   compact-hold FILE         the same, but once the compacted copy is
//                             written prints "copy <its path>" and waits
//                             for a line before writing it back
//   compact-die FILE          the same, and dies once the copy is written
//   repair FILE               repair as File > Repair does
//   repair-peak FILE          repair, then print the peak memory (kB) after
//                             and before it
//   repair-die FILE           repair, and die once the first bytes of the
//                             rebuilt content are written over the file
//   repair-die-at FILE GO     the same, printing "writing" there and dying
//                             once the file GO exists
//   repair-die-keeping FILE   repair, and die once the damaged original is
//                             copied, before it is flushed ("keeping")
//   repair-announced FILE     print "repairing", then repair as repair does
//   open-save-loop FILE FIRST N
//                             print "opening", then as save-loop (an open
//                             that fails prints "error <why>")
//   compact-engine-hold FILE  compact in place through the engine, print
//                             "holding" while the file is held after its
//                             copy is made, and go on at the next line read
// Commands (one line each, one line answered), after "ready":
//   exec SQL | read SQL | hold SQL | release | begin | begin-immediate |
//   begin-exclusive (sqlite only: nobody else may even read) | commit |
//   rollback | quit
// Answers: "ok N", "rows N", "held", "error <text>".
// With TELVORA_COPY_AS_UID set, the copy runs as that user (a test run by
// root plays a user who may read the card file but not write it).
#include "platform/engine/Dao.h"
#include "shell/EndSequence.h"
#include "store/CardFileBuilder.h"
#include "store/CardFileFormat.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The commands of one connection, engine or plain SQLite.
struct Connection
{
    virtual ~Connection() = default;
    virtual QString exec(const QString &sql) = 0;
    virtual QString read(const QString &sql) = 0;
    virtual QString hold(const QString &sql) = 0;
    virtual void release() = 0;
    virtual QString plain(const char *sql) = 0;   // begin, commit, ...
};

struct EngineConnection : Connection
{
    dao::Database db;
    dao::Recordset held;

    QString exec(const QString &sql) override
    {
        return QStringLiteral("ok %1").arg(db.Execute(sql));
    }
    QString read(const QString &sql) override
    {
        dao::Recordset rs = db.OpenRecordset(sql);
        qint64 n = 0;
        for (; !rs.Eof(); rs.MoveNext())
            ++n;
        rs.Close();
        return QStringLiteral("rows %1").arg(n);
    }
    QString hold(const QString &sql) override
    {
        held = db.OpenRecordset(sql);
        return QStringLiteral("held");
    }
    void release() override
    {
        if (held.isOpen())
            held.Close();
    }
    QString plain(const char *what) override
    {
        const QByteArray w(what);
        if (w == "begin" || w == "begin-immediate" || w == "begin-exclusive")
            db.BeginTrans();
        else if (w == "commit")
            db.CommitTrans();
        else if (w == "rollback")
            db.Rollback();
        return QStringLiteral("ok 0");
    }
};

struct SqliteConnection : Connection
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *held = nullptr;

    ~SqliteConnection() override
    {
        release();
        sqlite3_close_v2(db);
    }
    QString error() const { return QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db)); }
    QString exec(const QString &sql) override
    {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return error();
        return QStringLiteral("ok %1").arg(sqlite3_changes(db));
    }
    QString read(const QString &sql) override
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return error();
        qint64 n = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
        return rc == SQLITE_DONE ? QStringLiteral("rows %1").arg(n) : error();
    }
    QString hold(const QString &sql) override
    {
        release();
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &held, nullptr) != SQLITE_OK)
            return error();
        const int rc = sqlite3_step(held);
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? QStringLiteral("held") : error();
    }
    void release() override
    {
        sqlite3_finalize(held);
        held = nullptr;
    }
    QString plain(const char *what) override
    {
        const QByteArray w(what);
        const char *sql = w == "begin"             ? "BEGIN"
                          : w == "begin-immediate" ? "BEGIN IMMEDIATE"
                          : w == "begin-exclusive" ? "BEGIN EXCLUSIVE"
                          : w == "commit"          ? "COMMIT"
                                                   : "ROLLBACK";
        return exec(QString::fromLatin1(sql));
    }
};

int answerCommands(Connection &c)
{
    say(QStringLiteral("ready"));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromStdString(line);
        const QString verb = text.section(QLatin1Char(' '), 0, 0);
        const QString rest = text.section(QLatin1Char(' '), 1);
        try {
            if (verb == QLatin1String("quit"))
                break;
            if (verb == QLatin1String("exec"))
                say(c.exec(rest));
            else if (verb == QLatin1String("read"))
                say(c.read(rest));
            else if (verb == QLatin1String("hold"))
                say(c.hold(rest));
            else if (verb == QLatin1String("release")) {
                c.release();
                say(QStringLiteral("ok 0"));
            } else if (verb == QLatin1String("begin") || verb == QLatin1String("begin-immediate")
                       || verb == QLatin1String("begin-exclusive") || verb == QLatin1String("commit")
                       || verb == QLatin1String("rollback"))
                say(c.plain(verb.toLatin1().constData()));
            else
                say(QStringLiteral("error unknown command"));
        } catch (const dao::EngineError &e) {
            say(QStringLiteral("error ") + oneLine(e.description()));
        }
    }
    c.release();
    return 0;
}

// The main field's name, for cards added by the save loop.
QString mainField(dao::Database &db)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("Select [Name] From Location Where [Type] = 0"));
    return rs.Eof() ? QString() : rs.Fields(0).toString();
}

int saveLoop(const QString &path, qint64 first, qint64 count, int pauseMs)
{
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    const QString name = mainField(db);
    const QString sql = QStringLiteral("Insert Into MainData ([Index@], [%1], [Remarks]) Values (?, ?, ' ')").arg(name);
    say(QStringLiteral("ready"));
    for (qint64 k = first; k < first + count; ++k) {
        try {
            db.Execute(sql, {k, QStringLiteral("Copy card %1").arg(k)});
            say(QStringLiteral("saved %1").arg(k));
        } catch (const dao::EngineError &e) {
            say(QStringLiteral("failed %1 %2").arg(k).arg(oneLine(e.description())));
        }
        if (pauseMs > 0)
            ::usleep(useconds_t(pauseMs) * 1000);
    }
    db.Close();
    return 0;
}

int saveQueries(const QString &path, const QString &prefix, qint64 count, int pauseMs)
{
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    const QString sql = QStringLiteral("SELECT [Index@],[%1] FROM  MainData ").arg(mainField(db));
    say(QStringLiteral("ready"));
    for (qint64 k = 1; k <= count; ++k) {
        try {
            db.CreateQueryDef(QStringLiteral("%1%2&").arg(prefix).arg(k), sql);
            say(QStringLiteral("saved %1").arg(k));
            if (pauseMs > 0)
                ::usleep(useconds_t(pauseMs) * 1000);
        } catch (const dao::EngineError &e) {
            say(QStringLiteral("failed %1 %2").arg(k).arg(oneLine(e.description())));
        }
    }
    db.Close();
    return 0;
}

[[noreturn]] void crashMidChange(const QString &path)
{
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    // A small page cache, so that the change spills into the file itself
    // before its commit, as a large change does.
    sqlite3_exec(db.handle(), "PRAGMA cache_size = 4", nullptr, nullptr, nullptr);
    db.BeginTrans();
    db.Execute(QStringLiteral("Update MainData Set [Remarks] = 'half done'"));
    say(QStringLiteral("changing"));
    ::_exit(9);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tv::DescribeCardFiles();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: telvora_copy VERB FILE [ARGS]\n", stderr);
        return 2;
    }
    const QString verb = args[0];
    const QString path = args[1];
    if (const QByteArray uid = qgetenv("TELVORA_COPY_AS_UID"); !uid.isEmpty()) {
        if (::setgid(gid_t(uid.toUInt())) != 0 || ::setuid(uid_t(uid.toUInt())) != 0) {
            say(QStringLiteral("error cannot run as user %1").arg(QString::fromLatin1(uid)));
            return 1;
        }
    }
    try {
        if (verb == QLatin1String("open")) {
            EngineConnection c;
            c.db = dao::DBEngine::OpenDatabase(path, false, args.value(2) == QLatin1String("ro"));
            return answerCommands(c);
        }
        if (verb == QLatin1String("sqlite")) {
            SqliteConnection c;
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                say(c.error());
                return 1;
            }
            sqlite3_busy_timeout(c.db, 2000);
            return answerCommands(c);
        }
        if (verb == QLatin1String("save-loop"))
            return saveLoop(path, args.value(2).toLongLong(), args.value(3).toLongLong(), args.value(4).toInt());
        if (verb == QLatin1String("save-queries"))
            return saveQueries(path, args.value(2), args.value(3).toLongLong(), args.value(4).toInt());
        if (verb == QLatin1String("crash"))
            crashMidChange(path);
        if (verb == QLatin1String("compact") || verb == QLatin1String("compact-hold") || verb == QLatin1String("compact-die")) {
            tv::EndSequenceHooks hooks;
            if (verb != QLatin1String("compact"))
                hooks.replaceFile = [&verb](const QString &copy, const QString &) {
                    say(QStringLiteral("copy ") + copy);
                    if (verb == QLatin1String("compact-die"))
                        ::_exit(9);
                    std::string line;
                    std::getline(std::cin, line);
                    return true;
                };
            say(tv::CompactCardFileInPlace(path, hooks) ? QStringLiteral("compacted") : QStringLiteral("not compacted"));
            return 0;
        }
        if (verb == QLatin1String("repair-die")) {
            dao::testing::setRepairWriteHook([](qint64) {
                say(QStringLiteral("writing"));
                ::_exit(9);
            });
            dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired"));
            return 0;
        }
        if (verb == QLatin1String("repair-die-at")) {
            const QString go = args.value(2);
            dao::testing::setRepairWriteHook([go](qint64) {
                say(QStringLiteral("writing"));
                for (int i = 0; i < 6000 && !QFileInfo::exists(go); ++i)
                    QThread::msleep(10);
                ::_exit(9);
            });
            dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired"));
            return 0;
        }
        if (verb == QLatin1String("repair-die-keeping")) {
            dao::testing::setFlushFault([](const QString &file) {
                if (file.contains(QLatin1String(".damaged"))) {
                    say(QStringLiteral("keeping"));
                    ::_exit(9);
                }
                return 0;
            });
            dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired"));
            return 0;
        }
        if (verb == QLatin1String("repair-announced")) {
            say(QStringLiteral("repairing"));
            const dao::RepairReport r = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired %1").arg(r.isSound ? QStringLiteral("sound") : QStringLiteral("with losses")));
            return 0;
        }
        if (verb == QLatin1String("open-save-loop")) {
            say(QStringLiteral("opening"));
            return saveLoop(path, args.value(2).toLongLong(), args.value(3).toLongLong(), 0);
        }
        if (verb == QLatin1String("compact-engine-hold")) {
            dao::DBEngine::CompactDatabaseInPlace(path, QFileInfo(path).absoluteDir().filePath(QStringLiteral("temp~.ddb")), [](const QString &) {
                say(QStringLiteral("holding"));
                std::string line;
                std::getline(std::cin, line);
                return true;
            });
            say(QStringLiteral("compacted"));
            return 0;
        }
        if (verb == QLatin1String("repair-peak")) {
            // The repair, then this process's peak memory (VmHWM, kB) after
            // it and before it.
            auto peak = [] {
                QFile status(QStringLiteral("/proc/self/status"));
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray &line : status.readAll().split('\n'))
                        if (line.startsWith("VmHWM:"))
                            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
                return qint64(-1);
            };
            const qint64 before = peak();
            const dao::RepairReport r = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired %1 peak %2 from %3")
                    .arg(r.isSound ? QStringLiteral("sound") : QStringLiteral("with losses"))
                    .arg(peak())
                    .arg(before));
            return 0;
        }
        if (verb == QLatin1String("repair")) {
            const dao::RepairReport r = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
            say(QStringLiteral("repaired %1").arg(r.isSound ? QStringLiteral("sound") : QStringLiteral("with losses")));
            return 0;
        }
    } catch (const dao::EngineError &e) {
        say(QStringLiteral("error ") + oneLine(e.description()));
        return 1;
    }
    std::fputs("unknown verb\n", stderr);
    return 2;
}
