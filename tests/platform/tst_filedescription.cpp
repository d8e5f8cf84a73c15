// The engine serves files by the description it is handed: a format of
// another program's making is checked, marked and kept by its own rules.
#include "platform/engine/Dao.h"
#include "platform/engine/FileDescription.h"
#include "TestSupport.h"

#include <QtTest>

#include <sqlite3.h>

using namespace dao;

namespace {

// A parts list: every part has a number, and the file has a table of
// shelves with a column Place.
FileDescription partsFormat()
{
    FileDescription d;
    d.applicationId = 0x50617274;
    d.formatVersion = 3;
    d.designTable = QStringLiteral("Shelves");
    d.keyColumns.push_back({QStringLiteral("Parts"), QStringLiteral("No"), QStringLiteral("A part needs its number in '%1'."),
                            QStringLiteral("Part %1: %2")});
    d.checkTables = [](FileAccess &file) {
        const auto shelves = file.columnTypes(QStringLiteral("shelves"));
        if (!shelves || shelves->value(QStringLiteral("place"), -1) != dbText)
            file.refuse();
    };
    return d;
}

// Writes a parts file; without shelves when bare.
void makePartsFile(const QString &path, bool bare = false)
{
    Database db = DBEngine::Workspaces(0).CreateDatabase(path);
    TableDef parts = db.CreateTableDef(QStringLiteral("Parts"));
    parts.Fields().Append(parts.CreateField(QStringLiteral("No"), dbLong));
    parts.Fields().Append(parts.CreateField(QStringLiteral("Name"), dbText, 40));
    db.TableDefs().Append(parts);
    if (!bare) {
        TableDef shelves = db.CreateTableDef(QStringLiteral("Shelves"));
        shelves.Fields().Append(shelves.CreateField(QStringLiteral("Place"), dbText, 20));
        db.TableDefs().Append(shelves);
    }
    db.Close();
}

}  // namespace

class FileDescriptionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init() { describeFiles(partsFormat()); }
    // The test programs work with card files; so do the tests after this one.
    void cleanupTestCase() { tv::DescribeCardFiles(); }

    void fileOfTheFormatIsMarkedAndOpened()
    {
        tvtest::TempFolder dir;
        const QString path = dir.path(QStringLiteral("parts.db"));
        makePartsFile(path);
        Database db = DBEngine::OpenDatabase(path);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.handle(), "PRAGMA application_id", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 0x50617274);
        sqlite3_finalize(st);
        QVERIFY(db.TableDefs().contains(QStringLiteral("Parts")));
    }

    void fileWithoutWhatTheFormatNeedsIsRefused_data()
    {
        QTest::addColumn<bool>("otherFormat");
        QTest::newRow("without the design table") << false;
        QTest::newRow("marked as another format") << true;
    }
    void fileWithoutWhatTheFormatNeedsIsRefused()
    {
        QFETCH(bool, otherFormat);
        tvtest::TempFolder dir;
        const QString path = dir.path(QStringLiteral("parts.db"));
        if (otherFormat) {
            tv::DescribeCardFiles();
            makePartsFile(path);
            describeFiles(partsFormat());
        } else {
            makePartsFile(path, true);
        }
        try {
            DBEngine::OpenDatabase(path);
            QFAIL("the file was opened");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineError::NotACardFile);
        }
    }

    // The key column takes no empty value and no fraction, through a
    // recordset and through SQL alike, with the format's own text.
    void keyColumnKeepsItsRules()
    {
        tvtest::TempFolder dir;
        const QString path = dir.path(QStringLiteral("parts.db"));
        makePartsFile(path);
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("Parts"));
        rs.AddNew();
        rs.setValue(QStringLiteral("Name"), QStringLiteral("Bolt"));
        try {
            rs.Update();
            QFAIL("a part without a number was stored");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineError::Required);
            QCOMPARE(e.description(), QStringLiteral("A part needs its number in 'No'."));
        }
        rs.CancelUpdate();
        QVERIFY_THROWS_EXCEPTION(EngineError, db.Execute(QStringLiteral("INSERT INTO Parts (Name) VALUES ('Nut')")));
        QVERIFY_THROWS_EXCEPTION(EngineError, db.Execute(QStringLiteral("INSERT INTO Parts (No, Name) VALUES (1.5, 'Nut')")));
        QCOMPARE(db.Execute(QStringLiteral("INSERT INTO Parts (No, Name) VALUES (2, 'Nut')")), 1);
        // A unique index is allowed on the key column only.
        Index unique = db.TableDefs()[QStringLiteral("Parts")].CreateIndex(QStringLiteral("ByNo"));
        unique.Fields << QStringLiteral("No");
        unique.Unique = true;
        db.TableDefs()[QStringLiteral("Parts")].Indexes().Append(unique);
        db.Close();
        QVERIFY(DBEngine::OpenDatabase(path).isOpen());
    }
};

QTEST_GUILESS_MAIN(FileDescriptionTest)
#include "tst_filedescription.moc"
