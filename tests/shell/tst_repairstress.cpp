// A repair killed at random moments while another copy of the program waits
// to open the card file and save: no save reported stored is ever lost, and
// the file ends sound.
#include "CardFixture.h"
#include "TestSupport.h"

#include "platform/engine/TextRules.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace tvtest;

namespace {

// Zeroes the root page of an index behind the engine's back: the file needs
// a repair. False when the file cannot be read as it is (a repair left it
// half-written).
bool damageIndex(const QString &path)
{
    qint64 root = 0;
    {
        Plain p(path);
        root = p.text("SELECT rootpage FROM sqlite_schema WHERE name = 'Agent.Index'").toLongLong();
    }
    QFile f(path);
    if (root <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * 4096))
        return false;
    return f.write(QByteArray(4096, '\0')) == 4096;
}

}  // namespace

class TestRepairStress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }

    void repairKilledWhileAnotherCopyWaits()
    {
        TempFolder folder;
        const QString path = folder.path(QStringLiteral("Shared.ddb"));
        {
            tv::WriteCardFile(path, fixtureDesign());
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            QList<qint32> cards;
            for (int n = 1; n <= 20000; ++n)
                cards << n;
            db.BeginTrans();
            addCards(db, cards);
            db.CommitTrans();
            db.Close();
        }
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        QList<qint64> saved;
        int rounds = 0, killed = 0, refused = 0;
        qint64 next = 100000;
        // How long a whole repair takes here: the kills fall within it.
        qint64 whole = 0;
        {
            QVERIFY(damageIndex(path));
            OtherCopy repairer(QStringLiteral("repair-announced"), path);
            QElapsedTimer took;
            took.start();
            QCOMPARE(repairer.firstLine(), QStringLiteral("repairing"));
            QVERIFY(repairer.nextLine().startsWith(QLatin1String("repaired")));
            whole = std::max<qint64>(took.elapsed(), 50);
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 18000) {
            ++rounds;
            damageIndex(path);
            OtherCopy repairer(QStringLiteral("repair-announced"), path);
            QElapsedTimer since;
            since.start();
            QCOMPARE(repairer.firstLine(), QStringLiteral("repairing"));
            // The repair is killed at a random moment of its run, and the
            // other copy comes at a random moment before that.
            const qint64 killAt = rng.bounded(quint32(whole));
            QTest::qWait(int(rng.bounded(quint32(killAt + 1))));
            OtherCopy saver(QStringLiteral("open-save-loop"), path, {QString::number(next), QStringLiteral("5")});
            QCOMPARE(saver.firstLine(), QStringLiteral("opening"));
            if (since.elapsed() < killAt)
                QTest::qWait(int(killAt - since.elapsed()));
            if (repairer.process().state() != QProcess::NotRunning) {
                repairer.kill();
                ++killed;
            }
            saver.finish();
            const QStringList lines = saver.lines();
            refused += lines.value(1).startsWith(QLatin1String("error "));
            for (const QString &line : lines)
                if (line.startsWith(QLatin1String("saved ")))
                    saved << line.mid(6).toLongLong();
            next += 5;
        }
        // The next open puts back what a killed repair left half-written,
        // and a repair mends the rest.
        dao::DBEngine::OpenDatabase(path).Close();
        dao::DBEngine::RepairDatabase(path, tv::CardFileTables);
        int missing = 0;
        {
            Plain p(path);
            for (qint64 k : saved)
                missing += p.text(QStringLiteral("SELECT count(*) FROM MainData WHERE \"Index@\" = %1").arg(k).toUtf8().constData()).toInt() != 1;
            QCOMPARE(p.text("PRAGMA integrity_check"), QStringLiteral("ok"));
        }
        qInfo("seed %u, a repair %lld ms: %d rounds, %d repairs killed, %d opens refused, %lld saves reported, %d missing", seed, whole, rounds, killed,
              refused, qint64(saved.size()), missing);
        QVERIFY(saved.size() > 0);
        QCOMPARE(missing, 0);
    }
};

QTEST_MAIN(TestRepairStress)
#include "tst_repairstress.moc"
