// Reminder rows of date fields and the two reminder tables.
#include "platform/ShortDate.h"
#include "store/Global.h"
#include "store/Reminders.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using namespace tv;

namespace {
// CallBack holds a blank, so any SQL that names its column must bracket it, as [Call Back] is
// below.
const QString Visit = QStringLiteral("Visit");
const QString CallBack = QStringLiteral("Call Back");

// Counts rows by stepping the recordset to Eof, then closes it. A query that matches nothing gives
// 0.
int rowCount(const QString &sql)
{
    dao::Recordset rs = Db.OpenRecordset(sql);
    int n = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    rs.Close();
    return n;
}
}  // namespace

// Each test calls openFile, which replaces the global Db with a new file. No reminder row survives
// from one test into the next.
class TestReminders : public QObject
{
    Q_OBJECT

    tvtest::TempFolder m_folder;
    // Gives each openFile call a new file name, r1.ddb, r2.ddb and so on, so no file is created
    // twice in the shared folder.
    int m_files = 0;

    // A card file whose reminder table has the columns of the date fields
    // "Visit" and "Call Back"; agentsTakeEmpty sets whether the agent
    // columns accept the zero-length string.
    void openFile(bool withReminderTable = true, bool agentsTakeEmpty = false)
    {
        // Closes the previous test's file before Db is replaced.
        if (Db.isOpen())
            Db.Close();
        Db = dao::DBEngine::Workspaces(0).CreateDatabase(m_folder.path(QStringLiteral("r%1.ddb").arg(++m_files)));
        // A file with no reminder table lets engineErrorsPassToTheCaller check that every call
        // throws.
        if (!withReminderTable)
            return;
        // The table gets Index, then a date column and an agents column for each field. That makes
        // five columns, the count ensureLeavesExistingTablesAlone checks for.
        dao::TableDef td = Db.CreateTableDef(QStringLiteral("TableDatesRemainder"));
        td.Fields().Append(td.CreateField(QStringLiteral("Index"), dao::dbLong));
        for (const QString &d : {Visit, CallBack}) {
            td.Fields().Append(td.CreateField(d, dao::dbDate));
            dao::Field agents = td.CreateField(d + QStringLiteral("Agents"), dao::dbText);
            // With false, the engine refuses the empty agents text. emptyAgentListReadsBackEmpty
            // runs both settings.
            agents.AllowZeroLength = agentsTakeEmpty;
            td.Fields().Append(agents);
        }
        Db.TableDefs().Append(td);
    }

    // Builds the date text in the program's short-date form, so SaveReminderDate gets text it can
    // read. For example, day(2025, 3, 14) reads back as QDate(2025, 3, 14) in cardWithoutRow.
    static QString day(int y, int m, int d) { return formatShortDate(QDate(y, m, d)); }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void cleanupTestCase()
    {
        if (Db.isOpen())
            Db.Close();
    }

    void cardWithoutRow()
    {
        openFile();
        QVERIFY(!HasReminderDate(Visit, 7));
        // Clearing a card that has no row must not create one, so the count stays 0.
        ClearReminderDate(Visit, 7, QString(), QString());
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 0);
        // When the card has no row, reading its agents is an error. HasReminderDate instead
        // answers false.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, GetReminderAgents(Visit, 7));

        SaveReminderDate(Visit, 7, day(2025, 3, 14), QStringLiteral("Ann,Bob"));
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder where [Index] = 7")), 1);
        QVERIFY(HasReminderDate(Visit, 7));
        QCOMPARE(GetReminderAgents(Visit, 7), QStringLiteral("Ann,Bob"));
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Visit], [Call Back] from TableDatesRemainder"));
        QCOMPARE(rs.Fields(0).toDate(), QDate(2025, 3, 14));
        // Only the saved field's column is filled, and Call Back stays null. That is why
        // HasReminderDate(CallBack, 7) is false even though the row exists.
        QVERIFY(rs.Fields(1).isNull());
        rs.Close();
        QVERIFY(!HasReminderDate(CallBack, 7));
        // Rows are keyed by card number, so card 8 has nothing.
        QVERIFY(!HasReminderDate(Visit, 8));
    }

    void twoFieldsShareOneRowAndClearOneAtATime()
    {
        openFile();
        SaveReminderDate(Visit, 3, day(2024, 1, 31), QStringLiteral("Ann"));
        // 2024-02-29 is a leap day.
        SaveReminderDate(CallBack, 3, day(2024, 2, 29), QStringLiteral("Bob, Cy"));
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 1);
        QVERIFY(HasReminderDate(Visit, 3));
        QCOMPARE(GetReminderAgents(CallBack, 3), QStringLiteral("Bob, Cy"));

        // Saving again replaces the reminder in the same row.
        SaveReminderDate(Visit, 3, day(2024, 12, 1), QStringLiteral("Dee"));
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 1);
        QCOMPARE(GetReminderAgents(Visit, 3), QStringLiteral("Dee"));

        // Only Visit's date and agents go. The Call Back values in the same row stay, and so does
        // the row itself.
        ClearReminderDate(Visit, 3, day(2024, 12, 1), QStringLiteral("Dee"));
        QVERIFY(!HasReminderDate(Visit, 3));
        QVERIFY(HasReminderDate(CallBack, 3));
        QCOMPARE(GetReminderAgents(CallBack, 3), QStringLiteral("Bob, Cy"));
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 1);
    }

    void emptyAgentListReadsBackEmpty_data()
    {
        QTest::addColumn<bool>("agentsTakeEmpty");
        QTest::newRow("column takes the empty text") << true;
        QTest::newRow("column refuses the empty text") << false;
    }
    void emptyAgentListReadsBackEmpty()
    {
        QFETCH(bool, agentsTakeEmpty);
        openFile(true, agentsTakeEmpty);
        // An empty agents list, both when it creates a row and when it overwrites "Ann" in an
        // existing row, reads back as an empty string. This holds whether or not the column
        // accepts zero-length text.
        SaveReminderDate(Visit, 5, day(2026, 7, 4), QString());
        QVERIFY(HasReminderDate(Visit, 5));
        QCOMPARE(GetReminderAgents(Visit, 5), QString());
        // A new row as well as an existing one.
        SaveReminderDate(CallBack, 5, day(2026, 7, 5), QStringLiteral("Ann"));
        SaveReminderDate(CallBack, 5, day(2026, 7, 6), QString());
        QCOMPARE(GetReminderAgents(CallBack, 5), QString());
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Call Back] from TableDatesRemainder"));
        // The second save also replaced the date, 7/5 with 7/6, in the same row.
        QCOMPARE(rs.Fields(0).toDate(), QDate(2026, 7, 6));
        rs.Close();
    }

    void notADateStoresNothing_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << QStringLiteral("next week");
        // 31/31/2024 is not a real day with either day or month first.
        QTest::newRow("no such day") << QStringLiteral("31/31/2024");
    }
    void notADateStoresNothing()
    {
        QFETCH(QString, dateText);
        openFile();
        // A bad date throws and adds no row for a new card.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, SaveReminderDate(Visit, 2, dateText, QStringLiteral("Ann")));
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 0);
        SaveReminderDate(Visit, 2, day(2024, 5, 5), QStringLiteral("Ann"));
        // On a card that already has a row, a failed save leaves the earlier agents "Ann" in
        // place.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, SaveReminderDate(Visit, 2, dateText, QStringLiteral("Bob")));
        QCOMPARE(GetReminderAgents(Visit, 2), QStringLiteral("Ann"));
    }

    void engineErrorsPassToTheCaller()
    {
        openFile(false);
        // Even HasReminderDate throws when the table is missing, rather than answering false.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, HasReminderDate(Visit, 1));
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, GetReminderAgents(Visit, 1));
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, SaveReminderDate(Visit, 1, day(2024, 1, 1), QString()));
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, ClearReminderDate(Visit, 1, QString(), QString()));

        openFile();
        const QString missing = QStringLiteral("Birthday");
        // An unknown field name is an engine error for reading, saving and clearing.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, HasReminderDate(missing, 1));
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, SaveReminderDate(missing, 1, day(2024, 1, 1), QStringLiteral("A")));
        // The failed save with an unknown field left no partial row behind.
        QCOMPARE(rowCount(QStringLiteral("Select * from TableDatesRemainder")), 0);
        SaveReminderDate(Visit, 1, day(2024, 1, 1), QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, ClearReminderDate(missing, 1, QString(), QString()));
        // The failed clear did not touch the Visit reminder of card 1.
        QVERIFY(HasReminderDate(Visit, 1));
    }

    void ensureTables()
    {
        // The file starts with neither table.
        openFile(false);
        EnsureDatesReminderTable();
        EnsureSupportReminderTable();
        const dao::TableDef dates = Db.TableDefs()[QStringLiteral("TableDatesRemainder")];
        // The dates table is created with only its Index column, a dbLong. Date columns are not
        // added here.
        QCOMPARE(dates.Fields().Count(), 1);
        QCOMPARE(dates.Fields()[0].Name, QStringLiteral("Index"));
        QCOMPARE(dates.Fields()[0].Type, int(dao::dbLong));
        const dao::TableDef support = Db.TableDefs()[QStringLiteral("SupportRemainder")];
        // SupportRemainder is created with a single Name column, a dbText.
        QCOMPARE(support.Fields().Count(), 1);
        QCOMPARE(support.Fields()[0].Name, QStringLiteral("Name"));
        QCOMPARE(support.Fields()[0].Type, int(dao::dbText));
    }

    void ensureLeavesExistingTablesAlone()
    {
        openFile();
        SaveReminderDate(Visit, 9, day(2024, 6, 1), QStringLiteral("Ann"));
        // Running it twice on a table that already exists keeps its five columns and its row.
        EnsureDatesReminderTable();
        EnsureDatesReminderTable();
        QCOMPARE(Db.TableDefs()[QStringLiteral("TableDatesRemainder")].Fields().Count(), 5);
        QCOMPARE(GetReminderAgents(Visit, 9), QStringLiteral("Ann"));
        EnsureSupportReminderTable();
        EnsureSupportReminderTable();
        QCOMPARE(Db.TableDefs()[QStringLiteral("SupportRemainder")].Fields().Count(), 1);
    }
};

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
