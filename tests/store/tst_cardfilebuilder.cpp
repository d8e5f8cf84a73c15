/*
 * Checks that WriteCardFile turns a CardFileDesign into a card database with the expected tables,
 * columns, indexes and design rows. It also checks that a bad design is refused with a DesignError
 * naming the faulty field and leaves no file, and that a taken path or a missing folder throws
 * EngineError. describeTable and readRows flatten a table's schema and rows into strings, so each
 * expectation fits on one line. fixedTables lists the tables that follow the design-dependent
 * ones. Each test writes into its own TempFolder and reopens the result through workspace 0 of the
 * DAO engine.
 */
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QtTest>

// Needed so CardFileDesign can be a QTest data column in refusesDesign_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(tv::CardFileDesign)

namespace {

using tv::CardFileDesign;
using tv::DesignField;

// A table's columns as "Name:type", with "/size" for Text columns of a
// size other than the default, then its indexes as "name(fields)" with
// " unique" or " primary" when set.
QString describeTable(const dao::TableDef &td)
{
    QStringList parts;
    for (const dao::Field &f : td.Fields()) {
        // The type is printed as its numeric code, so the expected strings hold numbers rather
        // than type names.
        QString col = f.Name + QLatin1Char(':') + QString::number(f.Type);
        // A size of 0 and the default size are both left off, so only a deliberately changed width
        // shows, as in "Company:10/150".
        if (f.Type == dao::dbText && f.Size != 0 && f.Size != dao::DefaultTextSize)
            col += QLatin1Char('/') + QString::number(f.Size);
        parts << col;
    }
    // Indexes come after every column, so the expected strings list all columns first.
    for (int i = 0; i < td.Indexes().Count(); ++i) {
        const dao::Index &ix = td.Indexes()[i];
        // The fields of a multi-column index are joined by commas, e.g. "#IndPrim(SugID,Query)".
        QString s = QStringLiteral("#%1(%2)").arg(ix.Name, ix.Fields.join(QLatin1Char(',')));
        if (ix.Unique)
            s += QStringLiteral(" unique");
        if (ix.Primary)
            s += QStringLiteral(" primary");
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// The tables every card file has after the value-list and reminder tables.
const QList<QPair<QString, QString>> &fixedTables()
{
    // The list is built once, on the first call, and shared by every test; its order matters
    // because writesFullSchema compares table names in order.
    static const QList<QPair<QString, QString>> tables = {
        {"Captions", "Caption:10 Num:4"},
        {"WebAddress", "Index:4 Name:10 defText:10 defNum:4"},
        {"tOptions", "txtKey:10/40 tVal:10/40"},
        {"Telefon", "Index:4 Date:8 Time:8 Collaborator:10 Cooperation:10 DesTok:12 Agent:10 #Index(Index)"},
        {"Goods", "Index:4 Barcod:10 Type:10 Name:10 Description:12 Price:5 Discount:10 Another:12 Image:12 "
                  "PriceDiler:5 DiscountClient:10 #Index(Index) #Barcod(Barcod) #Name(Name) "
                  "#PriceDiler(PriceDiler) #Discount(Discount)"},
        {"TypeGoods", "Type:10"},
        {"Meeting", "Index:4 Date:8 Time:8 Place:10 Adress:10 TelephPl:10 Collaborator:10 Agent:10 Define:10 "
                    "Description:12 Name:10 Post:10 Tel1:10 Tel2:10 Pelephon:10 OrderMeet:8 OrderTime:8 "
                    "PathFoto:12 #Index(Index) #Date(Date) #Time(Time)"},
        {"TabProd", "ProdID:4 SugID:4 Query:10 Descrip:12 #IndPrim(SugID,Query) #IndSug(SugID)"},
        {"NotifyTable", "Collaborator:10 Date:8 Time:8 For:10 NotifyOrder:8 Memo:12 NotifyDate:8 QMemo:10"},
        {"PriceList", "Index:4 Year:4 NumbOf:4 FileName:12 Date:8 Agent:10 Status:10"},
        {"TabSug", "SugID:4 Descrip:10 Pict:12 #SugID(SugID)"},
        {"Agent", "Index:4 Name:10 Activ:1 1:10 2:10 3:10 4:10 5:10 6:10 7:10 8:10 9:10 10:10 11:10 12:10 "
                  "13:10 14:10 15:10 16:10 Biografy:12 PathFoto:10 #Index(Index)"},
        {"TCoop", "Type:10 Activ:1"},
        {"TelCalls", "Index:4 Date:8 Time:8 Priority:4 Tel1:10 Tel2:10 Collaborator:10 Agent:10 Tok:12 "
                     "ActivTime:1 DateOrder:8 NameFirm:10 #Date(Date)"},
        {"tArchiv", "Date:8 Program:10 File:10 Rem:12 Index:4"},
    };
    return tables;
}

// Each row becomes its cells joined by '|'. With an empty column list each row still yields one
// empty string, so isEmpty() on the result means the table has no rows.
QStringList readRows(dao::Database &db, const QString &table, const QStringList &columns)
{
    QStringList rows;
    dao::Recordset rs = db.OpenRecordset(table);
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (const QString &c : columns) {
            const QVariant v = rs.Fields(c);
            // A null value is shown as "<null>" so it can be told apart from an empty string.
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    rs.Close();
    return rows;
}

// Main field Company; fields listed out of page order on purpose; page 2's
// name is blanks only and page 5 has a name but no field.
CardFileDesign sampleDesign()
{
    // The surrounding blanks on the main field are expected to be trimmed ("Company|0|0" in
    // Location).
    CardFileDesign d;
    d.mainField = QStringLiteral("  Company ");
    // pageNames[i] names page i + 1, so this blank name leaves page 2's Location row with a null
    // name.
    d.pageNames[1] = QStringLiteral("   ");
    d.pageNames[2] = QStringLiteral(" Contact ");
    d.pageNames[4] = QStringLiteral("Unused");
    // Location is expected to list these fields grouped by page but in their listed order within
    // each page: City, Employees, Active, then Visit, Budget, Notes, then Phone, Call.
    d.fields = {
        {3, QStringLiteral("Phone"), tv::FieldText},   {1, QStringLiteral(" City "), tv::FieldText},
        {1, QStringLiteral("Employees"), tv::FieldNumber}, {1, QStringLiteral("Active"), tv::FieldYesNo},
        {2, QStringLiteral("Visit"), tv::FieldDate},   {2, QStringLiteral("Budget"), tv::FieldNumber},
        {3, QStringLiteral("Call"), tv::FieldDate},    {2, QStringLiteral("Notes"), tv::FieldText},
    };
    return d;
}

CardFileDesign minimalDesign()
{
    CardFileDesign d;
    // Holds only a number field, so no value-list table and no date columns are expected from it.
    d.mainField = QStringLiteral("Name");
    d.fields = {{1, QStringLiteral("Age"), tv::FieldNumber}};
    return d;
}

}  // namespace

class TestCardFileBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void writesFullSchema()
    {
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("Shop.ddb"));
        tv::WriteCardFile(path, sampleDesign());

        // Opened a second time through the engine, so what is read back is what WriteCardFile left
        // on disk.
        dao::Database db = dao::DBEngine::Workspaces(0).OpenDatabase(path);
        // The value-list tables follow the text fields in page order (City on page 1, Notes on 2,
        // Phone on 3), not the order in which the fields were listed.
        QStringList expectedNames = {"Location", "MainData", "CityT", "NotesT", "PhoneT",
                                     "TableDatesRemainder", "SupportRemainder"};
        for (const auto &t : fixedTables())
            expectedNames << t.first;
        // names() is compared as a list, so the order of creation is checked as well as the set of
        // tables.
        QCOMPARE(db.TableDefs().names(), expectedNames);

        // MainData carries Index@, then the main field, then the fields in page order, then
        // Remarks. Each date field adds "<name>" and "<name>Agents" to TableDatesRemainder.
        const QList<QPair<QString, QString>> designTables = {
            {"Location", "Name:10 Tab:4 Type:4"},
            {"MainData", "Index@:4 Company:10/150 City:10/200 Employees:7 Active:1 Visit:8 Budget:7 "
                         "Notes:10/200 Phone:10/200 Call:8 Remarks:12 #Index(Index@) unique"},
            {"CityT", "City:10"},
            {"NotesT", "Notes:10"},
            {"PhoneT", "Phone:10"},
            {"TableDatesRemainder", "Index:4 Visit:8 VisitAgents:10 Call:8 CallAgents:10"},
            {"SupportRemainder", "Name:10"},
        };
        for (const auto &t : designTables + fixedTables())
            QCOMPARE(describeTable(db.TableDefs()[t.first]), t.second);

        // The Type codes traced here are 0 for the main field, 1 for a page, 2 for text, 3 for
        // number, 4 for yes/no and 5 for date. Only pages 1 to 3 get rows: page 5's "Unused" name
        // is dropped because it has no field.
        const QStringList location = {
            "Company|0|0",  "<null>|1|1",  "<null>|2|1", "Contact|3|1", "City|1|2",  "Employees|1|3",
            "Active|1|4",   "Visit|2|5",   "Budget|2|3", "Notes|2|2",   "Phone|3|2", "Call|3|5",
        };
        QCOMPARE(readRows(db, "Location", {"Name", "Tab", "Type"}), location);
        // SupportRemainder holds one row per date field, in page order.
        QCOMPARE(readRows(db, "SupportRemainder", {"Name"}), (QStringList{"Visit", "Call"}));
        // The tables are created empty; an empty column list is enough to count their rows.
        for (const char *empty : {"MainData", "TableDatesRemainder", "CityT", "tOptions", "Agent"})
            QVERIFY2(readRows(db, empty, {}).isEmpty(), empty);
        QCOMPARE(db.QueryDefs().Count(), 0);
        db.Close();
    }

    void withoutDateOrTextField()
    {
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("Plain.ddb"));
        tv::WriteCardFile(path, minimalDesign());

        dao::Database db = dao::DBEngine::Workspaces(0).OpenDatabase(path);
        // The list goes straight from MainData to TableDatesRemainder because a number-only design
        // makes no value-list table.
        QCOMPARE(db.TableDefs().names().mid(0, 4),
                 (QStringList{"Location", "MainData", "TableDatesRemainder", "SupportRemainder"}));
        // With no date field, only the Index column is left.
        QCOMPARE(describeTable(db.TableDefs()["TableDatesRemainder"]), QStringLiteral("Index:4"));
        QVERIFY(readRows(db, "SupportRemainder", {"Name"}).isEmpty());
        // Page 1 gets a row with a null name because minimalDesign names no page.
        QCOMPARE(readRows(db, "Location", {"Name", "Tab", "Type"}),
                 (QStringList{"Name|0|0", "<null>|1|1", "Age|1|3"}));
        db.Close();
    }

    void refusesDesign_data()
    {
        QTest::addColumn<CardFileDesign>("design");
        QTest::addColumn<int>("faultyField");

        // Besides these two sentinels, faultyField is the index in design.fields of the blamed
        // field. minimalDesign's Age is index 0, so the first extra field is 1.
        const int mainField = tv::DesignError::MainFieldAtFault;
        const int whole = tv::DesignError::NoFieldAtFault;
        // A null mainName keeps minimalDesign's "Name"; passing {} gives a null QString, while "
        // " is not null and replaces it.
        auto with = [](QString mainName, QList<DesignField> extra) {
            CardFileDesign d = minimalDesign();
            if (!mainName.isNull())
                d.mainField = mainName;
            d.fields += extra;
            return d;
        };
        // By default a text field on page 1.
        auto field = [](const QByteArray &name, int type = tv::FieldText, int page = 1) {
            return DesignField{page, QString::fromUtf8(name), type};
        };

        QTest::newRow("main field blank") << with("   ", {}) << mainField;
        // Matched case-insensitively against MainData's own Index@ column.
        QTest::newRow("main field Index@") << with("index@", {}) << mainField;
        QTest::newRow("main field Remarks") << with("Remarks", {}) << mainField;
        QTest::newRow("main field bracket") << with("Na]me", {}) << mainField;
        // The sqlite_ prefix is refused in any letter case.
        QTest::newRow("main field sqlite_") << with("SQLite_master", {}) << mainField;
        QTest::newRow("field blank") << with({}, {field("  ")}) << 1;
        QTest::newRow("field Index@") << with({}, {field("Index@", tv::FieldNumber)}) << 1;
        QTest::newRow("field Remarks") << with({}, {field("remarks")}) << 1;
        QTest::newRow("field sqlite_") << with({}, {field("sqlite_x", tv::FieldDate)}) << 1;
        QTest::newRow("field control char") << with({}, {field("Tab\tbed")}) << 1;
        // Still a duplicate of Age when it differs only in case and sits on another page.
        QTest::newRow("duplicate other case") << with({}, {field("AGE", tv::FieldText, 4)}) << 1;
        // Blanks are trimmed before names are compared, so this matches the main field "Name".
        QTest::newRow("duplicate of main field") << with({}, {field(" name ")}) << 1;
        // A date field's name becomes a TableDatesRemainder column, where Index already exists.
        QTest::newRow("date field Index") << with({}, {field("Index", tv::FieldDate)}) << 1;
        // "visitAgents" clashes with the Agents column that the date field Visit adds, so index 2
        // is blamed.
        QTest::newRow("agents beside date field")
            << with({}, {field("Visit", tv::FieldDate), field("visitAgents", tv::FieldText, 2)}) << 2;
        // Here the earlier field, index 1, is the one expected to be blamed.
        QTest::newRow("agents before date field")
            << with({}, {field("VisitAgents", tv::FieldDate), field("Visit", tv::FieldDate)}) << 1;
        // A text field named "agen" would get the value-list table "agenT", which equals the fixed
        // table Agent when case is ignored.
        QTest::newRow("value list is Agent") << with({}, {field("agen")}) << 1;
        const QByteArray long59(59, 'x');
        // The main field is allowed up to 64 characters (acceptsBorderlineDesign uses exactly 64).
        QTest::newRow("main field 65 long") << with(QString(65, u'm'), {}) << mainField;
        QTest::newRow("number field 65 long") << with({}, {field(QByteArray(65, 'n'), tv::FieldNumber)}) << 1;
        // 64 characters plus the "T" of its value-list table exceeds 64, while 63 is accepted.
        QTest::newRow("text field 64 long") << with({}, {field(QByteArray(64, 't'))}) << 1;
        // 59 plus "Agents" is 65 characters; 58 gives 64 and is accepted.
        QTest::newRow("date field 59 long") << with({}, {field(long59, tv::FieldDate)}) << 1;
        // Pages run from 1 to 10.
        QTest::newRow("page out of range") << with({}, {field("Far", tv::FieldText, 11)}) << 1;
        // The field types in use are 0 to 3 (acceptsBorderlineDesign cycles i % 4), so 4 is
        // unknown.
        QTest::newRow("unknown type") << with({}, {field("Odd", 4)}) << 1;
        // Moving the only field off page 1 leaves page 1 empty, which is a fault of the whole
        // design.
        QTest::newRow("no field on page 1") << [] {
            CardFileDesign d = minimalDesign();
            d.fields.first().page = 2;
            return d;
        }() << whole;
        // With Age that makes 101 fields; 100 is accepted.
        QTest::newRow("101 fields") << [] {
            CardFileDesign d = minimalDesign();
            for (int i = 0; i < 100; ++i)
                d.fields.append({1 + i % 10, QStringLiteral("F%1").arg(i), tv::FieldNumber});
            return d;
        }() << whole;

        // Each of the 25 forbidden characters.
        for (const QChar c : QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\""))
            QTest::newRow(qPrintable(QStringLiteral("char %1").arg(c)))
                << with({}, {field(qPrintable(QStringLiteral("A%1B").arg(c)))}) << 1;
    }

    void refusesDesign()
    {
        QFETCH(CardFileDesign, design);
        QFETCH(int, faultyField);
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("Refused.ddb"));

        // WriteCardFile must throw before the file is created, hence the file check after the
        // catch.
        try {
            tv::WriteCardFile(path, design);
            QFAIL("the design was accepted");
        } catch (const tv::DesignError &e) {
            // The blamed index must match exactly, not just the fact that the design was refused.
            QCOMPARE(e.field(), faultyField);
            QVERIFY(!e.message().isEmpty());
        }
        // A refused design must not leave a partly written file behind.
        QVERIFY(!QFile::exists(path));
    }

    void acceptsBorderlineDesign()
    {
        // 100 fields, the longest names, names with blanks, digits, "@",
        // "-", "#" and "$", and a page-10 field listed first.
        CardFileDesign d = minimalDesign();
        // 64 characters, the longest main field name accepted.
        d.mainField = QString(64, u'M');
        d.fields.first().name = QStringLiteral("E-mail @ work");
        // A page-10 field listed first must not stop page 1 from counting as filled by the fields
        // added after it.
        d.fields.first().page = 10;
        // 63 plus "T" is 64, the longest value-list table name.
        d.fields.append({1, QString(63, u'T'), tv::FieldText});
        // 58 plus "Agents" is 64.
        d.fields.append({1, QString(58, u'D'), tv::FieldDate});
        // Brings the total to 100 fields, spread over pages 1 to 10 and all four types.
        for (int i = 3; i < 100; ++i)
            d.fields.append({1 + i % 10, QStringLiteral("No %1 #$").arg(i), i % 4});
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("Wide.ddb"));
        tv::WriteCardFile(path, d);

        dao::Database db = dao::DBEngine::Workspaces(0).OpenDatabase(path);
        // 100 fields plus Index@, the main field and Remarks.
        QCOMPARE(db.TableDefs()["MainData"].Fields().Count(), 103);
        // i = 4 gives type 4 % 4 = 0, which here gets a value-list table, so blanks, '#' and '$'
        // carry through into table names.
        QVERIFY(db.TableDefs().contains(QStringLiteral("No 4 #$T")));
        db.Close();
    }

    void leavesExistingFileAlone()
    {
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("Taken.ddb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a card file");
        f.close();

        // An existing file at the path makes the engine throw rather than overwrite it.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, tv::WriteCardFile(path, minimalDesign()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old content must survive byte for byte.
        QCOMPARE(f.readAll(), QByteArray("not a card file"));
    }

    void missingFolderLeavesNothing()
    {
        tvtest::TempFolder folder;
        const QString path = folder.path(QStringLiteral("No/Such/Folder/New.ddb"));
        // The folders are not created, so the call fails in the engine.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError, tv::WriteCardFile(path, minimalDesign()));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestCardFileBuilder)
#include "tst_cardfilebuilder.moc"
