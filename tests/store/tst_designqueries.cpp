/*
 * Tests the design lookups against a card file made fresh for each test. init builds a design,
 * writes it with WriteCardFile and adopts it, so the globals Db, CurrentDbPath, CurrentDbTitle and
 * CurrentCardIndex describe that file. cleanup closes Db and drops the temporary folder. Card rows
 * go straight into MainData through addCards, and the number queries (next index, first gap,
 * existence, name) are checked against data-driven rows. Field types, table and query existence
 * and the main field's name are checked against the same design.
 */
#include "store/CardFileBuilder.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <memory>

class TestDesignQueries : public QObject
{
    Q_OBJECT

    std::unique_ptr<tvtest::TempFolder> m_folder;

    // Adds one MainData row per number, with Company set to "Firm n" so GetCardName has something
    // to return. All rows go in one transaction, committed after the recordset is closed.
    void addCards(const QList<int> &cards)
    {
        tv::Db.BeginTrans();
        dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("MainData"));
        for (int card : cards) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Index@"), card);
            rs.setValue(QStringLiteral("Company"), QStringLiteral("Firm %1").arg(card));
            rs.Update();
        }
        rs.Close();
        tv::Db.CommitTrans();
    }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    // Every test starts on a new card file: main field Company, page 1
    // named "Visit" with the text field City and the date field Visit
    // (so a page and a field share a name), page 2 with Budget.
    void init()
    {
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.pageNames[0] = QStringLiteral("Visit");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText},
                    {1, QStringLiteral("Visit"), tv::FieldDate},
                    {2, QStringLiteral("Budget"), tv::FieldNumber}};
        // A new folder per test keeps each test's file apart. The previous one was released in
        // cleanup.
        m_folder = std::make_unique<tvtest::TempFolder>();
        const QString path = m_folder->path(QStringLiteral("Cards.ddb"));
        tv::WriteCardFile(path, d);
        tv::AdoptNewCardFile(path);
    }

    void cleanup()
    {
        // Only closes when open, because mainFieldName closes Db itself before cleanup runs.
        if (tv::Db.isOpen())
            tv::Db.Close();
        // The file is closed before its folder is removed.
        m_folder.reset();
    }

    void adoptSetsOpenFileState()
    {
        QCOMPARE(tv::CurrentDbPath, m_folder->path(QStringLiteral("Cards.ddb")));
        QCOMPARE(tv::CurrentDbTitle, QStringLiteral("Cards.ddb"));
        QVERIFY(!tv::NoDatabase);
        // Adopting a file with no cards still sets the current card to 1.
        QCOMPARE(tv::CurrentCardIndex, 1);
        QVERIFY(tv::Db.isOpen());
    }

    void cardNumbers_data()
    {
        QTest::addColumn<QList<int>>("cards");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("firstFree");

        // With no cards both answers start at 1.
        QTest::newRow("empty") << QList<int>{} << 1 << 1;
        // Next is the largest number plus one (5 + 1 = 6). First free is the smallest missing
        // positive number (4), whatever order the rows were added in.
        QTest::newRow("1 2 3 5") << QList<int>{5, 1, 3, 2} << 6 << 4;
        // A gap before the lowest card counts: 1 is free, while next is 3 + 1 = 4.
        QTest::newRow("2 3") << QList<int>{3, 2} << 4 << 1;
        QTest::newRow("no gap") << QList<int>{1, 2, 3} << 4 << 4;
        // Zero and negative numbers fill no gap. Next is still max + 1 = 2 and the first free
        // number is 2.
        QTest::newRow("zero and negative") << QList<int>{0, -4, 1} << 2 << 2;
        QTest::newRow("far apart") << QList<int>{1, 2, 1000000} << 1000001 << 3;
    }

    void cardNumbers()
    {
        QFETCH(QList<int>, cards);
        QFETCH(int, next);
        QFETCH(int, firstFree);
        addCards(cards);

        QCOMPARE(tv::GetNextCardIndex(), next);
        QCOMPARE(tv::GetFirstFreeIndex(), firstFree);
        // Whether card 1 exists must follow the list exactly, so the empty row expects false.
        QCOMPARE(tv::CardExists(1), cards.contains(1));
    }

    void firstFreeOnLongRun()
    {
        QList<int> cards;
        // 2999 cards with the only gap at 2718, far into the run, so the gap search must look past
        // a short prefix.
        for (int i = 1; i <= 3000; ++i) {
            if (i != 2718)
                cards << i;
        }
        addCards(cards);
        QCOMPARE(tv::GetFirstFreeIndex(), 2718);
    }

    void nextAfterLargestNumberFails()
    {
        addCards({1, std::numeric_limits<qint32>::max()});
        // The largest qint32 plus one cannot be stored, so GetNextCardIndex throws
        // dao::EngineError instead of wrapping. The gap search is unaffected and still finds 2.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, tv::GetNextCardIndex());
        QCOMPARE(tv::GetFirstFreeIndex(), 2);
    }

    void cardName()
    {
        addCards({1, 7});
        QCOMPARE(tv::GetCardName(7), QStringLiteral("Firm 7"));
        // A missing card gives a null QString, not an error.
        QCOMPARE(tv::GetCardName(2), QString());
        QVERIFY(tv::CardExists(7));
        QVERIFY(!tv::CardExists(2));
    }

    void fieldType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");

        // Type codes as these rows expect them: main field 0, page 1, text 2, number 3, unknown
        // -1. Names are matched without regard to case.
        QTest::newRow("text field") << "City" << 2;
        QTest::newRow("other case") << "cITY" << 2;
        QTest::newRow("number field") << "BUDGET" << 3;
        QTest::newRow("main field") << "company" << 0;
        // "Visit" is both page 1's name and a date field. The expected 1 shows the page entry is
        // found first.
        QTest::newRow("page row comes first") << "Visit" << 1;
        QTest::newRow("not in design") << "Country" << -1;
        // A name holding an apostrophe is looked up like any other and simply gives -1.
        QTest::newRow("apostrophe") << "O'Neil" << -1;
    }

    void fieldType()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(tv::GetFieldType(name), type);
    }

    void tableExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");

        // Blanks around the name are ignored but case is not: "location" is not found.
        QTest::newRow("exact") << "Location" << true;
        QTest::newRow("blanks around") << "  Location " << true;
        QTest::newRow("lower case") << "location" << false;
        // The text field City has a value-list table named CityT in the written file.
        QTest::newRow("value list") << "CityT" << true;
        QTest::newRow("missing") << "Nowhere" << false;
    }

    void tableExists()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QCOMPARE(tv::TableExists(name), exists);
    }

    void queryExists()
    {
        // The query name holds a "&". The lookup ignores case and outer blanks, but a name that is
        // only a prefix ("Big spenders") does not match.
        QVERIFY(!tv::QueryExists(QStringLiteral("Big spenders&")));
        tv::Db.CreateQueryDef(QStringLiteral("Big spenders&"),
                              QStringLiteral("SELECT [Index@],[Company],[Budget] FROM  MainData WHERE [Budget] > 100"));
        QVERIFY(tv::QueryExists(QStringLiteral("Big spenders&")));
        QVERIFY(tv::QueryExists(QStringLiteral("  BIG SPENDERS& ")));
        QVERIFY(!tv::QueryExists(QStringLiteral("Big spenders")));
    }

    void mainFieldName()
    {
        QCOMPARE(tv::GetMainFieldName(), QStringLiteral("Company"));
        // Removing the Type 0 row of Location removes the main field's record, and the name then
        // comes back empty.
        tv::Db.Execute(QStringLiteral("Delete * from Location where Type = 0"));
        QCOMPARE(tv::GetMainFieldName(), QString());
        tv::Db.Close();
        // With no open file the answer is also empty rather than an error.
        QCOMPARE(tv::GetMainFieldName(), QString());
    }
};

QTEST_MAIN(TestDesignQueries)
#include "tst_designqueries.moc"
