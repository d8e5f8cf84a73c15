/*
 * Tests saved queries in five areas: listing them, flattening their stored SQL to one line,
 * checking that one opens, and searching their SQL. Before each test, init writes a new card file
 * through WriteCardFile, with main field Company and a City text field, and makes it the current
 * file through AdoptNewCardFile. cleanup closes it, so each test starts from that one file. The
 * tests make queries with tv::Db.CreateQueryDef, and those queries are what the listing and lookup
 * functions read.
 */
#include "TestSupport.h"
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/SavedQueries.h"

#include <QComboBox>
#include <QListWidget>
#include <QtTest>

namespace {

// Texts of a list's rows in order, so a whole list can be compared at once.
QStringList items(QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out.append(l->item(i)->text());
    return out;
}

}  // namespace

class TestSavedQueries : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    // Numbers the files q1.ddb, q2.ddb and so on, so each init writes a new file.
    int m_file = 0;

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        // Closes any file the previous test left open before writing and adopting a new one.
        tvtest::closeCardFile();
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText}};
        const QString path = m_folder.path(QStringLiteral("q%1.ddb").arg(++m_file));
        tv::WriteCardFile(path, d);
        tv::AdoptNewCardFile(path);
    }
    void cleanup() { tvtest::closeCardFile(); }

    void listsShowTitlesOfSavedQueriesOnly()
    {
        // Only names ending in a single ampersand are listed, without the ampersand. Plain has
        // none, Two&more has one inside, and A&B& has a second, so only Contacts and Prospects
        // remain. Contacts comes first although it was made last.
        tv::Db.CreateQueryDef(QStringLiteral("Prospects&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        tv::Db.CreateQueryDef(QStringLiteral("Plain"), QStringLiteral("SELECT [Index@] FROM MainData"));
        tv::Db.CreateQueryDef(QStringLiteral("Two&more"), QStringLiteral("SELECT [Index@] FROM MainData"));
        tv::Db.CreateQueryDef(QStringLiteral("A&B&"), QStringLiteral("SELECT [Index@] FROM MainData"));
        tv::Db.CreateQueryDef(QStringLiteral("Contacts&"), QStringLiteral("SELECT [Index] FROM Agent"));

        QListWidget all;
        // The stale row shows that FillQueryList empties the list before filling it.
        all.addItem(QStringLiteral("stale"));
        tv::FillQueryList(&all);
        QCOMPARE(items(&all), (QStringList{QStringLiteral("Contacts"), QStringLiteral("Prospects")}));

        // The builder's base queries: card queries only.
        QComboBox cards;
        // Contacts reads the Agent table rather than MainData, so the combo gets only Prospects.
        tv::FillCardQueryList(&cards);
        QCOMPARE(cards.count(), 1);
        QCOMPARE(cards.itemText(0), QStringLiteral("Prospects"));
    }

    void emptyFileGivesEmptyList()
    {
        QListWidget l;
        l.addItem(QStringLiteral("stale"));
        // A file with no queries leaves the list emptied, not holding its old rows.
        tv::FillQueryList(&l);
        QCOMPARE(l.count(), 0);
    }

    void listWithoutOpenFileThrows()
    {
        tvtest::closeCardFile();
        QListWidget l;
        // With no open file, filling the list throws EngineError.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, tv::FillQueryList(&l));
    }

    void sqlToOneLine_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("line");
        // Outside quotes, each CRLF becomes one blank, and the final ";" and the break after it
        // are dropped. Inside '...' or "...", every character is kept, including ";", CR, LF and
        // doubled quotes.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one line") << QStringLiteral("SELECT * FROM MainData;\r\n") << QStringLiteral("SELECT * FROM MainData");
        QTest::newRow("three lines")
            << QStringLiteral("SELECT [Index@]\r\nFROM MainData\r\nWHERE ([City] Like '*Paris*');\r\n")
            << QStringLiteral("SELECT [Index@] FROM MainData WHERE ([City] Like '*Paris*')");
        QTest::newRow("last line without break") << QStringLiteral("SELECT a\r\nFROM b")
                                                 << QStringLiteral("SELECT a FROM b");
        // A lone trailing CR still turns into a blank, so "SELECT a\r" gives "SELECT a " with the
        // blank kept.
        QTest::newRow("trailing CR") << QStringLiteral("SELECT a\r") << QStringLiteral("SELECT a ");
        QTest::newRow("semicolon inside a text")
            << QStringLiteral("SELECT [Index@]\r\nFROM MainData\r\nWHERE ([City] Like '*a;b*');\r\n")
            << QStringLiteral("SELECT [Index@] FROM MainData WHERE ([City] Like '*a;b*')");
        QTest::newRow("line break inside a text")
            << QStringLiteral("SELECT [Index@]\r\nFROM MainData\r\nWHERE ([City] Like '*a\r\nb*');\r\n")
            << QStringLiteral("SELECT [Index@] FROM MainData WHERE ([City] Like '*a\r\nb*')");
        QTest::newRow("lone CR and LF inside a text")
            << QStringLiteral("SELECT a\r\nWHERE [C] = 'x\ry\nz';\r\n") << QStringLiteral("SELECT a WHERE [C] = 'x\ry\nz'");
        QTest::newRow("semicolon inside a double-quoted text")
            << QStringLiteral("SELECT a\r\nWHERE [C] = \"a;b\";\r\n") << QStringLiteral("SELECT a WHERE [C] = \"a;b\"");
        QTest::newRow("break and doubled quote inside a double-quoted text")
            << QStringLiteral("SELECT a\r\nWHERE [C] = \"say \"\"hi\r\n\"\"\";\r\n") << QStringLiteral("SELECT a WHERE [C] = \"say \"\"hi\r\n\"\"\"");
        // The doubled apostrophe in O''Neil stays inside the literal, so the ";" after it is not
        // taken as the end.
        QTest::newRow("doubled apostrophe then semicolon")
            << QStringLiteral("WHERE [C] Like '*O''Neil;*';\r\n") << QStringLiteral("WHERE [C] Like '*O''Neil;*'");
    }
    void sqlToOneLine()
    {
        QFETCH(QString, sql);
        QFETCH(QString, line);
        QString consumed = sql;
        // SqlToOneLine takes its text by reference and uses all of it: in every row the input is
        // left empty.
        QCOMPARE(tv::SqlToOneLine(consumed), line);
        QVERIFY(consumed.isEmpty());
    }

    void storedTextFlattensAndRunsAgain_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("city");   // of one card, to find
        QTest::addColumn<bool>("found");
        QTest::newRow("semicolon and blanks in a text")
            << QStringLiteral("WHERE ([City]  Like '*x;  y*')") << QStringLiteral("Oslo") << false;
        QTest::newRow("line break in a text")
            << QStringLiteral("WHERE ([City] = 'Rue 1\r\nLyon')") << QStringLiteral("Rue 1\r\nLyon") << true;
        QTest::newRow("semicolon in a double-quoted text")
            << QStringLiteral("WHERE ([City] = \"a;b\")") << QStringLiteral("a;b") << true;
    }
    void storedTextFlattensAndRunsAgain()
    {
        QFETCH(QString, where);
        QFETCH(QString, city);
        QFETCH(bool, found);
        dao::Recordset card = tv::Db.OpenRecordset(QStringLiteral("MainData"));
        card.AddNew();
        card.setValue(QStringLiteral("Index@"), 1);
        card.setValue(QStringLiteral("Company"), QStringLiteral("Acme"));
        card.setValue(QStringLiteral("City"), city);
        card.Update();
        card.Close();
        tv::Db.CreateQueryDef(QStringLiteral("Semi&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData ") + where);
        // Reads back the SQL as the engine stored it, line breaks included, rather than the text
        // given.
        QString stored = tv::Db.QueryDefs()[QStringLiteral("Semi&")].SQL;
        const QString line = tv::SqlToOneLine(stored);
        // Takes the literal from the first quote character to the last one of the same kind. For
        // "WHERE ([City] = \"a;b\")", this gives "\"a;b\"".
        const qsizetype open = where.indexOf(QRegularExpression(QStringLiteral("['\"]")));
        const QString literal = where.mid(open, where.lastIndexOf(where.at(open)) - open + 1);
        QVERIFY2(line.contains(literal), qPrintable(line));
        // The flattened text, with an order appended, is a statement the engine runs.
        dao::Recordset rs = tv::Db.OpenRecordset(line + QStringLiteral(" ORDER BY [Index@] "));
        QCOMPARE(!rs.Eof(), found);
        rs.Close();
    }

    void queryOpenFails()
    {
        tv::Db.CreateQueryDef(QStringLiteral("Base&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        tv::Db.CreateQueryDef(QStringLiteral("Sub&"),
                              QStringLiteral("SELECT [Index@],[Company] FROM  MainData  WHERE ([Index@] = ANY ( Select [Index@] From [Base&])) "));
        // Sub& opens because its subquery names Base&, which exists.
        QVERIFY(!tv::QueryOpenFails(QStringLiteral("Sub&")));
        QVERIFY(tv::QueryOpenFails(QStringLiteral("Nothing&")));
        tv::Db.QueryDefs().Delete(QStringLiteral("Base&"));
        // Once Base& is deleted, Sub& no longer opens. A name that was never made fails the same
        // way.
        QVERIFY(tv::QueryOpenFails(QStringLiteral("Sub&")));
    }

    void querySqlContains_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("contains");
        // The search ignores case.
        QTest::newRow("other case") << QStringLiteral("Base&") << QStringLiteral("from maindata") << true;
        QTest::newRow("absent text") << QStringLiteral("Base&") << QStringLiteral("From Agent") << false;
        // A missing query gives false rather than throwing.
        QTest::newRow("no such query") << QStringLiteral("None&") << QStringLiteral("From MainData") << false;
    }
    void querySqlContains()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, contains);
        tv::Db.CreateQueryDef(QStringLiteral("Base&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        QCOMPARE(tv::QuerySqlContains(query, text), contains);
    }
};

QTEST_MAIN(TestSavedQueries)
#include "tst_savedqueries.moc"
