// Several running copies of the program on one card file, each a process of
// its own.
#include "CardFixture.h"
#include "TestSupport.h"

#include "platform/MsgBox.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tvtest;

namespace {

// A card file of cards 1..count, written in one transaction.
QString manyCards(const QString &path, int count)
{
    tv::WriteCardFile(path, fixtureDesign());
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    QList<qint32> cards;
    for (int n = 1; n <= count; ++n)
        cards << n;
    db.BeginTrans();
    addCards(db, cards);
    db.CommitTrans();
    db.Close();
    return path;
}

QString integrity(const QString &path)
{
    return Plain(path).text("PRAGMA integrity_check");
}

int countOf(const QString &path, const char *sql)
{
    return Plain(path).text(sql).toInt();
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Zeroes the root page of a (small) index, behind the engine's back: the
// file needs a repair, while the cards stay writable.
bool damageIndex(const QString &path, const char *index)
{
    qint64 root = 0;
    {
        Plain p(path);
        root = p.text((std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + index + "'").c_str()).toLongLong();
    }
    QFile f(path);
    if (root <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * 4096))
        return false;
    return f.write(QByteArray(4096, '\0')) == 4096;
}

// The card numbers a save loop reported stored.
QList<qint64> reportedSaves(const QStringList &lines)
{
    QList<qint64> saved;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("saved ")))
            saved << line.mid(6).toLongLong();
    return saved;
}

int missingOf(const QString &path, const QList<qint64> &cards)
{
    Plain p(path);
    int missing = 0;
    for (qint64 k : cards)
        missing += p.text(QStringLiteral("SELECT count(*) FROM MainData WHERE \"Index@\" = %1").arg(k).toUtf8().constData()).toInt() != 1;
    return missing;
}

// Turns a card file into one whose text indexes were built in an older
// order, as an older program left it.
void makeOlderOrder(const QString &path, int order)
{
    Plain p(path);
    p.order = order;
    std::string sql = "DELETE FROM \"~props\" WHERE name = 'TextOrder';";
    if (order == dao::text::ScriptOrder)
        sql += "INSERT INTO \"~props\" (object, name, type, value) VALUES (NULL, 'TextOrder', 4, 2);";
    sql += "REINDEX JETNOCASE;";
    QVERIFY(p.exec(sql.c_str()));
}

// Cards whose names the older orders fold unlike the current one.
QString olderOrderFile(const QString &path, int order)
{
    makeCardFile(path, {1, 2, 3});
    {
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        db.Execute(QStringLiteral("Update MainData Set [Company] = 'ıstanbul', [City] = 'ıstanbul' Where [Index@] = 1"));
        db.Execute(QStringLiteral("Update MainData Set [Company] = 'ИВАН', [City] = 'ИВАН' Where [Index@] = 2"));
        db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("City"));
        db.Close();
    }
    makeOlderOrder(path, order);
    return path;
}

// Makes an index of MainData lack one card, its pages well formed: only the
// indexes need rebuilding. The index is made partial for a moment, a card
// added, and the index made whole again in the schema alone.
bool indexLacksACard(const QString &path)
{
    QString index;
    {
        Plain p(path);
        index = p.text("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'MainData' AND sql IS NOT NULL");
        const QByteArray quoted = index.toUtf8().replace('\'', "''");
        if (index.startsWith(QLatin1String("error")) || !p.exec("PRAGMA writable_schema = ON")
            || !p.exec(QByteArray("UPDATE sqlite_schema SET sql = sql || ' WHERE 0' WHERE name = '" + quoted + "'").constData()))
            return false;
    }
    {
        Plain p(path);
        if (!p.exec("INSERT INTO MainData (\"Index@\", Company, Remarks) VALUES (99, 'Lacking', ' ')"))
            return false;
        const QByteArray quoted = index.toUtf8().replace('\'', "''");
        if (!p.exec("PRAGMA writable_schema = ON")
            || !p.exec(QByteArray("UPDATE sqlite_schema SET sql = substr(sql, 1, length(sql) - 8) WHERE name = '" + quoted + "'").constData()))
            return false;
    }
    return Plain(path).text("PRAGMA integrity_check") != QLatin1String("ok");
}

struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    mode_t mode = 0;
    bool operator==(const FileId &o) const { return dev == o.dev && ino == o.ino && uid == o.uid && mode == o.mode; }
};

FileId idOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_dev, st.st_ino, st.st_uid, st.st_mode};
}

}  // namespace

class TestCopies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }

    void savesOfAnotherCopyAreSeen()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        dao::Database mine = dao::DBEngine::OpenDatabase(path);
        {
            OtherCopy saver(QStringLiteral("save-loop"), path, {QStringLiteral("100"), QStringLiteral("5")});
            QCOMPARE(saver.firstLine(), QStringLiteral("ready"));
            QCOMPARE(saver.finish(), 0);
            QCOMPARE(saver.lines().filter(QStringLiteral("saved ")).size(), 5);
        }
        dao::Recordset rs = mine.OpenRecordset(QStringLiteral("Select Count(*) From MainData"));
        QCOMPARE(rs.Fields(0).toInt(), 8);
        rs.Close();
        OtherCopy reader(QStringLiteral("open"), path);
        QCOMPARE(reader.firstLine(), QStringLiteral("ready"));
        QCOMPARE(reader.ask(QStringLiteral("read Select * From MainData")), QStringLiteral("rows 8"));
        mine.Close();
    }

    // A copy that had the file open while another copy compacted it at its
    // end, and a third copy that dies in the middle of a large change: the
    // change is undone in the card file itself, which stays sound.
    void compactionUnderAnOpenCopyLeavesNothingHalfDone()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        OtherCopy stale(QStringLiteral("open"), path);
        QCOMPARE(stale.firstLine(), QStringLiteral("ready"));
        QCOMPARE(stale.ask(QStringLiteral("read Select * From MainData Where [Index@] = 1")), QStringLiteral("rows 1"));
        {
            OtherCopy ender(QStringLiteral("compact"), path);
            QCOMPARE(ender.firstLine(), QStringLiteral("compacted"));
        }
        {
            OtherCopy writer(QStringLiteral("crash"), path);
            QCOMPARE(writer.firstLine(), QStringLiteral("changing"));
            writer.finish();
        }
        stale.ask(QStringLiteral("read Select * From MainData Where [Index@] = 2"));
        QCOMPARE(stale.ask(QStringLiteral("exec Update MainData Set [City] = 'Oslo' Where [Index@] = 3")), QStringLiteral("ok 1"));
        QCOMPARE(stale.finish(), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData WHERE Remarks = 'half done'"), 0);
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData WHERE City = 'Oslo'"), 1);
    }

    // After another copy's compaction an open copy goes on with the one
    // card file: it sees what others save and saves where they see it.
    void openCopyGoesOnWithTheCompactedFile()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        const QString opened = path;
        const FileId before = idOf(path);
        OtherCopy open(QStringLiteral("open"), opened);
        QCOMPARE(open.firstLine(), QStringLiteral("ready"));
        QCOMPARE(open.ask(QStringLiteral("read Select * From MainData")), QStringLiteral("rows 3"));
        {
            OtherCopy ender(QStringLiteral("compact"), path);
            QCOMPARE(ender.firstLine(), QStringLiteral("compacted"));
        }
        QVERIFY(idOf(path) == before);
        {
            OtherCopy saver(QStringLiteral("save-loop"), path, {QStringLiteral("60"), QStringLiteral("1")});
            QCOMPARE(saver.finish(), 0);
            QCOMPARE(reportedSaves(saver.lines()), QList<qint64>{60});
        }
        QCOMPARE(open.ask(QStringLiteral("read Select * From MainData Where [Index@] = 60")), QStringLiteral("rows 1"));
        QCOMPARE(open.ask(QStringLiteral("exec Insert Into MainData ([Index@], [Company], [Remarks]) Values (50, 'Fifty', ' ')")),
                 QStringLiteral("ok 1"));
        QCOMPARE(open.finish(), 0);
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData WHERE \"Index@\" IN (50, 60)"), 2);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // Repair File while another copy saves: the repair is refused and says
    // why; every save reported stored is in the file.
    void repairWhileAnotherCopySaves()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        QVERIFY(damageIndex(path, "Agent.Index"));
        OtherCopy saver(QStringLiteral("save-loop"), path, {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("20")});
        QCOMPARE(saver.firstLine(), QStringLiteral("ready"));
        QVERIFY(saver.nextLine().startsWith(QLatin1String("saved ")));
        QString said;
        {
            OtherCopy repairer(QStringLiteral("repair"), path);
            said = repairer.firstLine();
        }
        QCOMPARE(saver.finish(), 0);
        QCOMPARE(said, QStringLiteral("error The card file is open in another copy of the program; close it there first."));
        const QList<qint64> saved = reportedSaves(saver.lines());
        QCOMPARE(saved.size(), 100);
        QCOMPARE(missingOf(path, saved), 0);
        // Once the other copy is closed, the file is repaired in its place.
        const FileId before = idOf(path);
        OtherCopy repairer(QStringLiteral("repair"), path);
        QVERIFY2(repairer.firstLine().startsWith(QLatin1String("repaired")), qPrintable(repairer.firstLine()));
        QVERIFY(idOf(path) == before);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
        QCOMPARE(missingOf(path, saved), 0);
    }

    // Repair File on a card file another copy has open says why nothing
    // was done, and leaves the file and its neighbours as they were.
    void repairFileTellsOfTheOtherCopy()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QByteArray bytes = bytesOf(path);
        OtherCopy open(QStringLiteral("open"), path);
        QCOMPARE(open.firstLine(), QStringLiteral("ready"));
        MsgRecorder rec;
        tv::Main w;
        w.endProcess = [] {};
        tv::testing::setFileAnswerer([&path](const tv::FileDialogRequest &) { return path; });
        w.Repair_Click();
        tv::testing::setFileAnswerer({});
        QVERIFY2(rec.lastPrompt().endsWith(QLatin1String("\nThe card file is open in another copy of the program; close it there first.")),
                 qPrintable(rec.lastPrompt()));
        QCOMPARE(bytesOf(path), bytes);
        QCOMPARE(QDir(folder.root()).entryList(QDir::Files), QStringList{QStringLiteral("Shared.ddb")});
    }

    // A copy run by a user who may read the card file but not write it
    // never compacts it at its end: the file stays as it was, its owner's.
    void copyThatCannotWriteNeverCompacts()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 200);
        {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            db.Execute(QStringLiteral("Delete * From MainData Where [Index@] > 10"));
            db.Close();
        }
        const bool root = ::geteuid() == 0;
        if (root) {
            // Another user, who may enter the folder and write it.
            QVERIFY(::chmod(QFile::encodeName(folder.root()).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
            qputenv("TELVORA_COPY_AS_UID", "65534");
        } else {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        }
        const FileId before = idOf(path);
        const QByteArray bytes = bytesOf(path);
        QString said;
        {
            OtherCopy ender(QStringLiteral("compact"), path);
            said = ender.firstLine();
        }
        qunsetenv("TELVORA_COPY_AS_UID");
        QCOMPARE(said, QStringLiteral("not compacted"));
        QVERIFY(idOf(path) == before);
        QCOMPARE(bytesOf(path), bytes);
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("temp~.ddb"))));
    }

    // A card file an outside tool put in WAL mode is used in rollback-journal
    // mode; while the tool keeps it open in WAL mode, it is not opened.
    void walFileIsSwitchedBack()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        {
            Plain p(path);
            QCOMPARE(p.text("PRAGMA journal_mode=WAL"), QStringLiteral("wal"));
        }
        {
            OtherCopy tool(QStringLiteral("sqlite"), path);
            QCOMPARE(tool.firstLine(), QStringLiteral("ready"));
            QCOMPARE(tool.ask(QStringLiteral("read SELECT * FROM Location")).left(5), QStringLiteral("rows "));
            OtherCopy refused(QStringLiteral("open"), path);
            QVERIFY2(refused.firstLine().startsWith(QLatin1String("error ")) && refused.firstLine().contains(QLatin1String("WAL")),
                     qPrintable(refused.firstLine()));
            OtherCopy ender(QStringLiteral("compact"), path);
            QCOMPARE(ender.firstLine(), QStringLiteral("not compacted"));
        }
        OtherCopy copy(QStringLiteral("open"), path);
        QCOMPARE(copy.firstLine(), QStringLiteral("ready"));
        QCOMPARE(Plain(path).text("PRAGMA journal_mode"), QStringLiteral("delete"));
        {
            OtherCopy ender(QStringLiteral("compact"), path);
            QCOMPARE(ender.firstLine(), QStringLiteral("compacted"));
        }
        QCOMPARE(copy.ask(QStringLiteral("exec Insert Into MainData ([Index@], [Company], [Remarks]) Values (50, 'Fifty', ' ')")),
                 QStringLiteral("ok 1"));
        QCOMPARE(copy.finish(), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData"), 4);
    }

    // A copy that opened a file in an older text order (another program
    // kept it from rebuilding it) never writes into it, since another copy
    // may rebuild it meanwhile: it says so. Opened again, it saves.
    void olderOrderCopyNeverWritesAfterARebuild()
    {
        TempFolder folder;
        const QString path = olderOrderFile(folder.path(QStringLiteral("Shared.ddb")), dao::text::ScriptOrder);
        std::unique_ptr<OtherCopy> first;
        {
            // Another program reads the file while the first copy opens it.
            Plain reader(path);
            reader.exec("BEGIN");
            QCOMPARE(reader.text("SELECT count(*) FROM Location").isEmpty(), false);
            first = std::make_unique<OtherCopy>(QStringLiteral("open"), path);
            QCOMPARE(first->firstLine(), QStringLiteral("ready"));
            reader.exec("ROLLBACK");
        }
        {
            OtherCopy second(QStringLiteral("open"), path);
            QCOMPARE(second.firstLine(), QStringLiteral("ready"));
            QCOMPARE(second.finish(), 0);
        }
        QCOMPARE(Plain(path).text("SELECT value FROM \"~props\" WHERE name = 'TextOrder'"), QStringLiteral("3"));
        const auto insert = [](int n) {
            return QStringLiteral("exec Insert Into MainData ([Index@], [Company], [City], [Remarks]) Values (%1, 'İstanbul', 'İstanbul', ' ')")
                .arg(n);
        };
        const QString refused = first->ask(insert(11));
        QVERIFY2(refused.startsWith(QLatin1String("error ")) && refused.contains(QLatin1String("Open the card file again")), qPrintable(refused));
        QVERIFY(first->ask(QStringLiteral("begin")).startsWith(QLatin1String("error ")));
        QCOMPARE(first->finish(), 0);
        OtherCopy again(QStringLiteral("open"), path);
        QCOMPARE(again.firstLine(), QStringLiteral("ready"));
        for (int n = 11; n <= 13; ++n)
            QCOMPARE(again.ask(insert(n)), QStringLiteral("ok 1"));
        QCOMPARE(again.finish(), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("Select Count(*) From MainData Where [Company] = 'İstanbul'"));
        QCOMPARE(rs.Fields(0).toInt(), 3);
        rs.Close();
        db.Close();
    }

    // A file in an older order that cannot be rebuilt (opened read-only)
    // gives the same cards for "=" and for Like.
    void olderOrderReadOnlyEqualsAndLikeAgree_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("name");
        QTest::newRow("scripts: dotless i") << int(dao::text::ScriptOrder) << QStringLiteral("İSTANBUL");
        QTest::newRow("latin: cyrillic") << int(dao::text::LatinOrder) << QStringLiteral("иван");
    }
    void olderOrderReadOnlyEqualsAndLikeAgree()
    {
        QFETCH(int, order);
        QFETCH(QString, name);
        TempFolder folder;
        const QString path = olderOrderFile(folder.path(QStringLiteral("Old.ddb")), order);
        dao::Database db = dao::DBEngine::OpenDatabase(path, false, true);
        const auto count = [&db](const QString &where, const QString &value) {
            dao::Recordset rs = db.OpenRecordset(QStringLiteral("Select Count(*) From MainData Where ") + where, {value});
            const int n = rs.Fields(0).toInt();
            rs.Close();
            return n;
        };
        const int equal = count(QStringLiteral("[Company] = ?"), name);
        QCOMPARE(count(QStringLiteral("[Company] Like ?"), name), equal);
        QCOMPARE(count(QStringLiteral("[City] Like ?"), name), count(QStringLiteral("[City] = ?"), name));
        db.Close();
    }

    // A second repair keeps the copy the first one kept, and keeps its own
    // beside it.
    void secondRepairKeepsTheFirstDamagedCopy()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        QVERIFY(damageIndex(path, "Agent.Index"));
        const dao::RepairReport first = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
        QVERIFY(!first.backupPath.isEmpty());
        const QByteArray kept = bytesOf(first.backupPath);
        QVERIFY(!kept.isEmpty());
        QVERIFY(damageIndex(path, "Agent.Index"));
        const dao::RepairReport second = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
        QVERIFY(!second.backupPath.isEmpty());
        QVERIFY(second.backupPath != first.backupPath);
        QCOMPARE(bytesOf(first.backupPath), kept);
        QVERIFY(QFile::exists(second.backupPath));
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // A copy that dies while its repair writes the rebuilt content over the
    // card file leaves it half written; the next open puts the damaged
    // original back before anything of it is read, and a repair then
    // keeps every card.
    void repairThatDiesWhileWritingIsPutBack()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QByteArray damaged = bytesOf(path);
        {
            OtherCopy repairer(QStringLiteral("repair-die"), path);
            QCOMPARE(repairer.firstLine(), QStringLiteral("writing"));
            repairer.finish();
        }
        QVERIFY(bytesOf(path) != damaged);
        QCOMPARE(bytesOf(path + QStringLiteral(".damaged")), damaged);
        {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            db.Close();
        }
        QCOMPARE(bytesOf(path), damaged);
        QVERIFY(!QFile::exists(path + QStringLiteral(".repairing")));
        const dao::RepairReport r = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
        QVERIFY(r.isSound);
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        QCOMPARE(db.OpenRecordset(QStringLiteral("Select Count(*) from MainData")).Fields(0).toInt(), 3000);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // A card file with a second name (hard link) is never written: SQLite's
    // journal belongs to the name a change is made through, so a copy that
    // dies changing it through one name leaves a journal that copies working
    // through the other never see. Opening by either name, compacting and
    // repairing are refused and say why; the file is left as it was.
    void cardFileWithTwoNamesIsNotWritten_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("secondName");
        QTest::newRow("open, second name") << "open" << true;
        QTest::newRow("open, first name") << "open" << false;
        QTest::newRow("open read-only") << "open ro" << true;
        QTest::newRow("compact") << "compact" << false;
        QTest::newRow("repair") << "repair" << true;
    }
    void cardFileWithTwoNamesIsNotWritten()
    {
        QFETCH(QString, verb);
        QFETCH(bool, secondName);
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        if (verb == QLatin1String("repair"))
            QVERIFY(damageIndex(path, "Agent.Index"));
        const QString also = folder.path(QStringLiteral("Also.ddb"));
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(also).constData()), 0);
        const QByteArray bytes = bytesOf(path);
        const QString opened = secondName ? also : path;
        QStringList args;
        if (verb == QLatin1String("open ro"))
            args << QStringLiteral("ro");
        OtherCopy copy(verb.section(u' ', 0, 0), opened, args);
        if (verb == QLatin1String("compact"))
            QCOMPARE(copy.firstLine(), QStringLiteral("not compacted"));
        else
            QVERIFY2(copy.firstLine().startsWith(QLatin1String("error "))
                         && copy.firstLine().contains(QLatin1String(
                             "has more than one name (hard links): a change saved through one name could be undone through "
                             "another, so it is not opened. Keep one name for it (a symbolic link may point to it), then open it "
                             "again.")),
                     qPrintable(copy.firstLine()));
        if (verb.startsWith(QLatin1String("open")))
            QCOMPARE(copy.firstLine(), QStringLiteral("error The card file '%1' has more than one name (hard links): a change saved "
                                                      "through one name could be undone through another, so it is not opened. Keep "
                                                      "one name for it (a symbolic link may point to it), then open it again.")
                                           .arg(opened));
        QCOMPARE(bytesOf(path), bytes);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        // With one name again, it is opened as before.
        QVERIFY(QFile::remove(secondName ? path : also));
        OtherCopy again(QStringLiteral("open"), opened);
        QCOMPARE(again.firstLine(), QStringLiteral("ready"));
    }

    // A copy that waits to open a card file while another copy repairs it,
    // and the repair dies while it writes the rebuilt content: the waiting
    // copy finds the file half-written once it holds it and puts the kept
    // original back before it opens it, so its saves go into the whole
    // file and are all there after the next open and a repair.
    void copyWaitingForADyingRepairPutsTheFileBackFirst()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QString go = folder.path(QStringLiteral("go"));
        OtherCopy repairer(QStringLiteral("repair-die-at"), path, {go});
        QCOMPARE(repairer.firstLine(), QStringLiteral("writing"));
        OtherCopy saver(QStringLiteral("open-save-loop"), path, {QStringLiteral("5000"), QStringLiteral("20")});
        QCOMPARE(saver.firstLine(), QStringLiteral("opening"));
        // The saver waits for the repair's hold on the file (two seconds at
        // most); the repair dies meanwhile.
        QTest::qWait(300);
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        repairer.finish();
        QCOMPARE(saver.finish(), 0);
        QCOMPARE(saver.lines().value(1), QStringLiteral("ready"));
        const QList<qint64> saved = reportedSaves(saver.lines());
        QCOMPARE(saved.size(), 20);
        {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            db.Close();
        }
        QCOMPARE(missingOf(path, saved), 0);
        const dao::RepairReport r = dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
        QVERIFY(r.isSound);
        QCOMPARE(missingOf(path, saved), 0);
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData"), 3020);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // The first copy to open a card file that a dead repair left half
    // written may only read it: it is refused and says why, the file left
    // as it is; a copy that may write it then puts it back and saves.
    void readOnlyOpenerOfAHalfWrittenFileIsRefused()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QByteArray damaged = bytesOf(path);
        {
            OtherCopy repairer(QStringLiteral("repair-die"), path);
            QCOMPARE(repairer.firstLine(), QStringLiteral("writing"));
            repairer.finish();
        }
        const QByteArray halfWritten = bytesOf(path);
        QVERIFY(halfWritten != damaged);
        {
            OtherCopy reader(QStringLiteral("open"), path, {QStringLiteral("ro")});
            QCOMPARE(reader.firstLine(),
                     QStringLiteral("error The card file '%1' was left half-written by a repair that did not end; the original it kept "
                                    "is 'Shared.ddb.damaged'. It is put back from that original when a copy of the program that may "
                                    "write it opens it; it is not opened for reading only.")
                         .arg(path));
        }
        QCOMPARE(bytesOf(path), halfWritten);
        OtherCopy saver(QStringLiteral("save-loop"), path, {QStringLiteral("5000"), QStringLiteral("10")});
        QCOMPARE(saver.finish(), 0);
        const QList<qint64> saved = reportedSaves(saver.lines());
        QCOMPARE(saved.size(), 10);
        dao::DBEngine::OpenDatabase(path).Close();
        QCOMPARE(missingOf(path, saved), 0);
        QVERIFY(dao::DBEngine::RepairDatabase(path, tv::CardFileTables).isSound);
        QCOMPARE(missingOf(path, saved), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // The file a dead repair left half-written is known by its content, not
    // by its name: opened through a symbolic link or from a moved folder it
    // is put back first; through a second hard link it is refused, and put
    // back once it has one name again.
    void halfWrittenFileIsFoundByAnyName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("moved folder") << "moved";
        QTest::newRow("second hard link") << "hardlink";
    }
    void halfWrittenFileIsFoundByAnyName()
    {
        QFETCH(QString, how);
        TempFolder folder;
        QVERIFY(QDir(folder.root()).mkdir(QStringLiteral("cards")));
        QVERIFY(QDir(folder.root()).mkdir(QStringLiteral("elsewhere")));
        QString path = manyCards(folder.path(QStringLiteral("cards/Shared.ddb")), 3000);
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QByteArray damaged = bytesOf(path);
        {
            OtherCopy repairer(QStringLiteral("repair-die"), path);
            QCOMPARE(repairer.firstLine(), QStringLiteral("writing"));
            repairer.finish();
        }
        QString name = folder.path(QStringLiteral("elsewhere/Mine.ddb"));
        if (how == QLatin1String("symlink")) {
            QVERIFY(QFile::link(path, name));
        } else if (how == QLatin1String("hardlink")) {
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()), 0);
        } else {
            QVERIFY(QDir(folder.root()).rename(QStringLiteral("cards"), QStringLiteral("moved")));
            path = name = folder.path(QStringLiteral("moved/Shared.ddb"));
        }
        const QByteArray halfWritten = bytesOf(path);
        OtherCopy saver(QStringLiteral("save-loop"), name, {QStringLiteral("5000"), QStringLiteral("10")});
        QCOMPARE(saver.finish(), how == QLatin1String("hardlink") ? 1 : 0);
        if (how == QLatin1String("hardlink")) {
            QVERIFY2(saver.firstLine().contains(QLatin1String("left half-written by a repair")), qPrintable(saver.firstLine()));
            QVERIFY(saver.firstLine().contains(QLatin1String("more than one name")));
            QCOMPARE(bytesOf(path), halfWritten);
            QVERIFY(QFile::remove(name));
            dao::DBEngine::OpenDatabase(path).Close();
            QCOMPARE(bytesOf(path), damaged);
            return;
        }
        const QList<qint64> saved = reportedSaves(saver.lines());
        QCOMPARE(saved.size(), 10);
        dao::DBEngine::OpenDatabase(path).Close();
        QCOMPARE(missingOf(path, saved), 0);
        QVERIFY(dao::DBEngine::RepairDatabase(name, tv::CardFileTables).isSound);
        QCOMPARE(missingOf(path, saved), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    // A repair that dies while it keeps the damaged original leaves no
    // "<file>.damaged" (which would look like a whole kept original); what
    // it left beside the file goes at the next open.
    void repairThatDiesWhileKeepingLeavesNoDamagedCopy()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        QVERIFY(damageIndex(path, "Agent.Index"));
        const QByteArray damaged = bytesOf(path);
        {
            OtherCopy repairer(QStringLiteral("repair-die-keeping"), path);
            QCOMPARE(repairer.firstLine(), QStringLiteral("keeping"));
            repairer.finish();
        }
        QCOMPARE(bytesOf(path), damaged);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        dao::DBEngine::OpenDatabase(path).Close();
        QCOMPARE(QDir(folder.root()).entryList(QDir::Files), QStringList{QStringLiteral("Shared.ddb")});
        QCOMPARE(bytesOf(path), damaged);
    }

    // While a repair reads and keeps the file, the process's own SQLite
    // locks on it stay: no descriptor of the file is closed under them. A
    // read held here keeps another program from taking the file for
    // writing, also once the damaged original is copied.
    void repairDropsNoLockOfTheProcess()
    {
        TempFolder folder;
        // An index that lacks a card: the repair rebuilds the indexes alone.
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        QVERIFY(indexLacksACard(path));
        Plain reading(path, SQLITE_OPEN_READONLY);
        QVERIFY(reading.exec("BEGIN"));
        QVERIFY(!reading.text("SELECT count(*) FROM sqlite_schema").startsWith(QLatin1String("error")));
        OtherCopy other(QStringLiteral("sqlite"), path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        QString taken;
        dao::testing::setFlushFault([&](const QString &file) {
            if (file.contains(QLatin1String(".damaged")) && taken.isEmpty()) {
                taken = other.ask(QStringLiteral("begin-exclusive"));
                other.ask(QStringLiteral("rollback"));
            }
            return 0;
        });
        const auto noFault = qScopeGuard([] { dao::testing::setFlushFault({}); });
        // The repair itself cannot take the file to write it while the
        // read is held.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, dao::DBEngine::RepairDatabase(path, tv::CardFileTables));
        QVERIFY2(taken.startsWith(QLatin1String("error ")), qPrintable(taken));
        QVERIFY(reading.exec("COMMIT"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    }

    // A save refused while another copy holds the file to compact it says
    // that it is a copy of the program that holds it.
    void saveRefusedDuringCompactionNamesTheOtherCopy()
    {
        TempFolder folder;
        const QString path = makeCardFile(folder.path(QStringLiteral("Shared.ddb")), {1, 2, 3});
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        OtherCopy compacter(QStringLiteral("compact-engine-hold"), path);
        QCOMPARE(compacter.firstLine(), QStringLiteral("holding"));
        QString said;
        try {
            db.Execute(QStringLiteral("Update MainData Set [City] = 'Oslo' Where [Index@] = 1"));
        } catch (const dao::EngineError &e) {
            said = e.description();
        }
        QCOMPARE(compacter.ask(QStringLiteral("go")), QStringLiteral("compacted"));
        QCOMPARE(said, QStringLiteral("The card file '%1' is being compacted by another copy of the program; try again in a moment.").arg(path));
        db.Execute(QStringLiteral("Update MainData Set [City] = 'Oslo' Where [Index@] = 1"));
        db.Close();
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData WHERE City = 'Oslo'"), 1);
    }

    // A short run of three copies: one saves in a loop, one dies in the
    // middle of large changes, one compacts the file at its end, again and
    // again. No save reported stored is lost and the file stays sound.
    void savesSurviveCrashesAndCompactions()
    {
        TempFolder folder;
        const QString path = manyCards(folder.path(QStringLiteral("Shared.ddb")), 3000);
        OtherCopy saver(QStringLiteral("save-loop"), path, {QStringLiteral("10000"), QStringLiteral("100000"), QStringLiteral("5")});
        QCOMPARE(saver.firstLine(), QStringLiteral("ready"));
        QElapsedTimer clock;
        clock.start();
        int compacted = 0, crashed = 0;
        while (clock.elapsed() < 18000) {
            {
                OtherCopy writer(QStringLiteral("crash"), path);
                crashed += writer.firstLine() == QLatin1String("changing");
                writer.finish();
            }
            OtherCopy ender(QStringLiteral("compact"), path);
            compacted += ender.firstLine() == QLatin1String("compacted");
        }
        saver.kill();
        saver.finish();
        const QList<qint64> saved = reportedSaves(saver.lines());
        qInfo("%lld saves reported, %d compactions, %d crashed changes", qint64(saved.size()), compacted, crashed);
        QVERIFY(saved.size() > 0);
        QVERIFY(compacted > 0);
        QCOMPARE(missingOf(path, saved), 0);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
        QCOMPARE(countOf(path, "SELECT count(*) FROM MainData WHERE Remarks = 'half done'"), 0);
    }
};

QTEST_MAIN(TestCopies)
#include "tst_copies.moc"
