// Several running copies of the program on one card file, each a process of
// its own.
#include "CardFixture.h"
#include "TestSupport.h"

#include <QTest>

using namespace tvtest;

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
};

QTEST_MAIN(TestCopies)
#include "tst_copies.moc"
