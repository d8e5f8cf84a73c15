// The card-file engine: files, schema, the SQL dialect, value rules,
// row order, stored queries, compaction and repair.
#include "platform/engine/Dao.h"
#include "platform/engine/DamageChecks.h"
#include "platform/engine/ReadAhead.h"
#include "platform/engine/TextRules.h"
#include "TestSupport.h"
#include "store/CardFileBuilder.h"

#include <QDir>
#include <QThread>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <random>
#include <string>

using namespace dao;

namespace {

// Appends a table of plain columns.
void addTable(Database &db, const QString &name, const QList<std::pair<QString, int>> &columns)
{
    // Builds the design detached, then appends it to the file in one step, so a column refused by
    // Fields().Append never leaves a half-made table behind.
    TableDef td = db.CreateTableDef(name);
    for (const auto &[column, type] : columns)
        td.Fields().Append(td.CreateField(column, type, type == dbText ? 40 : 0));
    db.TableDefs().Append(td);
}

// A small card file: MainData with every column type, Agent with an
// index of the same name as MainData's, and the other tables the program
// relies on.
Database makeFixture(const QString &path)
{
    // CreateDatabase refuses a path that already exists with AlreadyExists (see
    // createAndOpenRefuseWhatTheyShould). Every caller therefore passes a path inside a fresh
    // TempFolder.
    Database db = DBEngine::Workspaces(0).CreateDatabase(path);
    TableDef loc = db.CreateTableDef(QStringLiteral("Location"));
    loc.Fields().Append(loc.CreateField(QStringLiteral("Name"), dbText));
    loc.Fields().Append(loc.CreateField(QStringLiteral("Tab"), dbLong));
    loc.Fields().Append(loc.CreateField(QStringLiteral("Type"), dbLong));
    db.TableDefs().Append(loc);
    // The single Location row names Company as the main field. openRefusesWhatIsNoCardFile deletes
    // every Location row and the file is then refused as no card file.
    db.Execute(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES ('Company', 0, 0)"));

    TableDef md = db.CreateTableDef(QStringLiteral("MainData"));
    // Index@ is the card number. The unique index "Index" below keeps it one per card, and the
    // value rules refuse a fraction or a number past 32 bits in it.
    md.Fields().Append(md.CreateField(QStringLiteral("Index@"), dbLong));
    md.Fields().Append(md.CreateField(QStringLiteral("Company"), dbText, 150));
    md.Fields().Append(md.CreateField(QStringLiteral("City"), dbText, 200));
    md.Fields().Append(md.CreateField(QStringLiteral("Staff"), dbDouble));
    md.Fields().Append(md.CreateField(QStringLiteral("Active"), dbBoolean));
    md.Fields().Append(md.CreateField(QStringLiteral("Met"), dbDate));
    md.Fields().Append(md.CreateField(QStringLiteral("Remarks"), dbMemo));
    // MainData and Agent each get an index called Index. In the file SQLite lists Agent's as
    // 'Agent.Index', the name repairKeepsCardsOnlyInWal looks up, so both can exist although
    // SQLite index names are unique per file.
    Index ix = md.CreateIndex(QStringLiteral("Index"));
    ix.Fields << QStringLiteral("Index@");
    ix.Unique = true;
    md.Indexes().Append(ix);
    db.TableDefs().Append(md);

    // Agent's columns named only by digits ("1", "8", ...) are what the dialect row "digits-only
    // names" and the row lists read through brackets.
    TableDef ag = db.CreateTableDef(QStringLiteral("Agent"));
    ag.Fields().Append(ag.CreateField(QStringLiteral("Index"), dbLong));
    ag.Fields().Append(ag.CreateField(QStringLiteral("Name"), dbText));
    ag.Fields().Append(ag.CreateField(QStringLiteral("1"), dbText));
    ag.Fields().Append(ag.CreateField(QStringLiteral("8"), dbText));
    ag.Fields().Append(ag.CreateField(QStringLiteral("Activ"), dbBoolean));
    for (const char *c : {"6", "7", "9", "10"})
        ag.Fields().Append(ag.CreateField(QString::fromLatin1(c), dbText));
    Index aix = ag.CreateIndex(QStringLiteral("Index"));
    aix.Fields << QStringLiteral("Index");
    // This index is not unique: two of the agents below belong to card 1, so a unique index would
    // refuse the second one.
    ag.Indexes().Append(aix);
    db.TableDefs().Append(ag);
    addTable(db, QStringLiteral("tOptions"), {{QStringLiteral("txtKey"), dbText}, {QStringLiteral("tVal"), dbText}});
    addTable(db, QStringLiteral("Telefon"), {{QStringLiteral("Index"), dbLong}});
    addTable(db, QStringLiteral("PriceList"), {{QStringLiteral("Index"), dbLong}});
    addTable(db, QStringLiteral("TCoop"), {{QStringLiteral("Type"), dbText}, {QStringLiteral("Activ"), dbBoolean}});

    struct Card { int n; const char *name; const char *city; double staff; bool active; };
    // Card 5 is stored before card 4, so the stored order 1, 2, 3, 5, 4 differs from card-number
    // order. rowsKeepInsertionOrder and recordCountAndNulls (last row is card 4) depend on this.
    // The names carry an apostrophe, brackets, % and _, and É/é in both cases for the dialect and
    // text-rule checks.
    const Card cards[] = {
        {1, "Alpha Trading", "Paris", 1550, true},
        {2, "Émile & Fils", "Lyon", 12.5, false},
        {3, "beta_works 100%", "Zürich", 3, true},
        {5, "O'Neil [Ltd]", "Köln", 7, false},
        {4, "émile Import", "Arles", 40, true},
    };
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    for (const Card &c : cards) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), c.n);
        rs.setValue(QStringLiteral("Company"), QString::fromUtf8(c.name));
        rs.setValue(QStringLiteral("City"), QString::fromUtf8(c.city));
        rs.setValue(QStringLiteral("Staff"), c.staff);
        rs.setValue(QStringLiteral("Active"), c.active);
        // A single blank, not "", because a zero-length memo is refused with ZeroLength
        // (valueRules); cards added elsewhere set Remarks to " " for the same reason.
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    }
    rs.Close();
    Recordset ags = db.OpenRecordset(QStringLiteral("Agent"));
    const char *const phones[] = {"555-0101", "555-0102", "555-0199"};
    for (int i = 0; i < 3; ++i) {
        ags.AddNew();
        // The first two agents belong to card 1 and the third to card 3. The third one's phone
        // 555-0199 is the one the dialect row '*0199' matches, which leads to card 3's company.
        ags.setValue(QStringLiteral("Index"), i == 2 ? 3 : 1);
        ags.setValue(QStringLiteral("Name"), QStringLiteral("Ann%1").arg(i));
        ags.setValue(QStringLiteral("8"), QString::fromLatin1(phones[i]));
        ags.Update();
    }
    return db;
}

// Every row of a table or SELECT, each as its values joined by "|".
QStringList allRows(Database &db, const QString &source)
{
    QStringList out;
    Recordset all = db.OpenRecordset(source);
    // The first row is current as soon as the recordset opens, and an empty result is Eof at once,
    // giving an empty list. MoveNext past the last row sets Eof and ends the loop.
    for (; !all.Eof(); all.MoveNext()) {
        QStringList values;
        for (int i = 0; i < all.FieldCount(); ++i)
            values << all.Fields(i).toString();
        out << values.join(u'|');
    }
    return out;
}

// Takes the recordset by value and walks it to its end, collecting the named column as text.
// Numbers therefore compare as "3" rather than 3, and an empty result gives an empty list.
QStringList column(Recordset rs, const QString &name)
{
    QStringList out;
    while (!rs.Eof()) {
        out << rs.Fields(name).toString();
        rs.MoveNext();
    }
    return out;
}

}  // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the settings these runs touch apart from the user's own before any test slot runs.
    void initTestCase() { tvtest::isolateSettings(); }

    void createAndOpenRefuseWhatTheyShould();
    void schemaReadsBack();
    void dialect_data();
    void dialect();
    void dialectRefusesWhatItCannotRun_data();
    void dialectRefusesWhatItCannotRun();
    void boundValuesNeverChangeTheStatement();
    void textRulesIgnoreCaseNotAccents();
    void caseFoldsInEveryScript_data();
    void caseFoldsInEveryScript();
    void textsKeepTheirMeaningOnTheWay_data();
    void textsKeepTheirMeaningOnTheWay();
    void namesAndTextsWithNulReadBackWhole();
    void threeLatinLettersFoldAsUnicode_data();
    void threeLatinLettersFoldAsUnicode();
    void foldingIsUnicodesSimpleFolding_data();
    void foldingIsUnicodesSimpleFolding();
    void filesInTheLatinOrderAreRebuiltOnce_data();
    void filesInTheLatinOrderAreRebuiltOnce();
    void namesIgnoreCaseOfEveryLetter_data();
    void namesIgnoreCaseOfEveryLetter();
    void fieldsFoundByNameInAnyOrder_data();
    void fieldsFoundByNameInAnyOrder();
    void textOrderStaysTheSame_data();
    void textOrderStaysTheSame();
    void rowsKeepInsertionOrder();
    void rowListReadsAndFindsInItsOrder_data();
    void rowListReadsAndFindsInItsOrder();
    void queryListLearnsItsOrderAsTheQueryOrders_data();
    void queryListLearnsItsOrderAsTheQueryOrders();
    void valueRules_data();
    void valueRules();
    void writesOfChangingColumnSets();
    void storedValuesReadBack();
    void yesNoColumnAddedLaterReadsFalse();
    void valuesWrittenBySqlReadByTheirType_data();
    void valuesWrittenBySqlReadByTheirType();
    void recordCountAndNulls();
    void editAndDeleteThroughRecordset();
    void storedQueries();
    void storedQueryIsASelect_data();
    void storedQueryIsASelect();
    void transactionsRollBack();
    void failedCommitLeavesACleanConnection_data();
    void failedCommitLeavesACleanConnection();
    void twoProgramsNeverStoreOneQueryNameTwice();
    void compactWritesACheckedCopy();
    void compactRefusesADamagedCopy_data();
    void compactRefusesADamagedCopy();
    void replacingTheFileLosesNoChange_data();
    void replacingTheFileLosesNoChange();
    void readAheadReadsWhatTheFileHoldsNow_data();
    void readAheadReadsWhatTheFileHoldsNow();
    void repairReportsAndRebuilds();
    void repairKeepsEveryReadableRow_data();
    void repairKeepsEveryReadableRow();
    void repairFindsTheRowsOfALostTable_data();
    void repairFindsTheRowsOfALostTable();
    void repairReadsRowIdsAtTheEndsOf64Bits();
    void readErrorsOfADamagedFileAreDamage_data();
    void readErrorsOfADamagedFileAreDamage();
    void readErrorsAreReportedNotTakenForNoRows_data();
    void readErrorsAreReportedNotTakenForNoRows();
    void failedRepairLeavesNoCopy();
    void failedFileStepsAreSeen_data();
    void failedFileStepsAreSeen();
    void closedFileAndRecordsetsFailCleanly();
    void designChangedByAnotherCopy_data();
    void designChangedByAnotherCopy();
    void rowListOfAChangedDesign_data();
    void rowListOfAChangedDesign();
    void objectsFromTemporariesStayValid();
    void schemaCodeOfAFileNeverRuns();
    void openRefusesWhatIsNoCardFile_data();
    void openRefusesWhatIsNoCardFile();
    void fileChangedByTheEngineKeepsOpening();
    void valueRulesHoldForStatements_data();
    void valueRulesHoldForStatements();
    void statementsStoreOnlyWhatTheColumnsHold_data();
    void statementsStoreOnlyWhatTheColumnsHold();
    void everyCardKeepsItsNumber_data();
    void everyCardKeepsItsNumber();
    void engineTablesAreOutOfReach_data();
    void engineTablesAreOutOfReach();
    void knownFaultsGiveClearReasons_data();
    void knownFaultsGiveClearReasons();
    void bothWritePathsStoreAlike_data();
    void bothWritePathsStoreAlike();
    void savesOfTwoCopiesWaitForEachOther();
    void transactionUndoneBySqliteStoresNothingMore();
    void recordsetWriteAfterAnotherCopyDeletedItsColumn();
    void repairKeepsCardsOnlyInWal_data();
    void repairKeepsCardsOnlyInWal();
};

void EngineTest::createAndOpenRefuseWhatTheyShould()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("a.ddb"));
    makeFixture(path).Close();

    // Runs fn and turns an EngineError into its code, so each expected refusal is one comparison.
    // The code 0 is returned when nothing was thrown and stands for no error.
    auto code = [](auto fn) {
        try {
            fn();
        } catch (const EngineError &e) {
            return e.code();
        }
        return EngineError::Code(0);   // no error
    };
    // The fixture file already exists at path, so creating it again must be refused rather than
    // overwriting the file.
    QCOMPARE(code([&] { DBEngine::Workspaces(0).CreateDatabase(path); }), EngineError::AlreadyExists);
    QCOMPARE(code([&] { DBEngine::OpenDatabase(dir.path(QStringLiteral("missing.ddb"))); }), EngineError::NotFound);
    // A failed open of a missing file must not leave an empty file behind under that name.
    QVERIFY(!QFile::exists(dir.path(QStringLiteral("missing.ddb"))));

    QFile text(dir.path(QStringLiteral("notes.ddb")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are neither an SQLite file nor a card file; both must be reported as
    // NotACardFile.
    text.write(QByteArray(4096, 'x'));
    text.close();
    QCOMPARE(code([&] { DBEngine::OpenDatabase(text.fileName()); }), EngineError::NotACardFile);

    // An SQLite file that is not a card file.
    sqlite3 *raw = nullptr;
    const QString foreign = dir.path(QStringLiteral("foreign.ddb"));
    // A real SQLite file with one table t but none of the card-file tables: it opens for SQLite
    // but must be refused by the engine's own design check.
    sqlite3_open(QFile::encodeName(foreign).constData(), &raw);
    sqlite3_exec(raw, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    QCOMPARE(code([&] { DBEngine::OpenDatabase(foreign); }), EngineError::NotACardFile);

    // Damage the pages after the header.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // Everything after the first 4096 bytes is overwritten with 0xAB. The header stays whole,
        // so the file still starts like an SQLite file and the damage only shows once later pages
        // are read.
        f.seek(4096);
        f.write(QByteArray(int(size - 4096), '\xAB'));
    }
    const EngineError::Code damaged = code([&] {
        Database db = DBEngine::OpenDatabase(path);
        // MoveLast forces every row of MainData to be read, so the damaged pages are reached even
        // if opening the file did not touch them.
        db.OpenRecordset(QStringLiteral("Select * from MainData")).MoveLast();
    });
    // Either code is accepted because the damage may be found while the open checks the design or
    // while the rows are read; what matters is that it is never taken for a sound file.
    QVERIFY2(damaged == EngineError::Damaged || damaged == EngineError::NotACardFile,
             qPrintable(QStringLiteral("a damaged file must say so, got %1").arg(int(damaged))));
}

void EngineTest::schemaReadsBack()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("s.ddb")));
    // The names come back in the order the tables were created, not sorted by name.
    QCOMPARE(db.TableDefs().names(), (QStringList{"Location", "MainData", "Agent", "tOptions", "Telefon", "PriceList", "TCoop"}));
    // Table lookup ignores case: "maindata" finds MainData.
    QVERIFY(db.TableDefs().contains(QStringLiteral("maindata")));

    const TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    QCOMPARE(md.Name(), QStringLiteral("MainData"));
    const QList<std::tuple<QString, int, int>> expected = {
        {"Index@", dbLong, 0}, {"Company", dbText, 150}, {"City", dbText, 200}, {"Staff", dbDouble, 0},
        {"Active", dbBoolean, 0}, {"Met", dbDate, 0}, {"Remarks", dbMemo, 0}};
    QCOMPARE(md.Fields().Count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(md.Fields()[i].Name, std::get<0>(expected[i]));
        QCOMPARE(md.Fields()[i].Type, std::get<1>(expected[i]));
        QCOMPARE(md.Fields()[i].Size, std::get<2>(expected[i]));
    }
    QCOMPARE(md.Indexes().Count(), 1);
    QCOMPARE(md.Indexes()[0].Name, QStringLiteral("Index"));
    QVERIFY(md.Indexes()[0].Unique);
    const TableDef ag = db.TableDefs()[QStringLiteral("Agent")];
    QCOMPARE(ag.Indexes()[QStringLiteral("Index")].Fields, QStringList{"Index"});
    QVERIFY(!ag.Indexes()[0].Unique);
    // A text field created without a size gets DefaultTextSize.
    QCOMPARE(ag.Fields()[QStringLiteral("Name")].Size, DefaultTextSize);

    // A table is appended whole or not at all.
    TableDef bad = db.CreateTableDef(QStringLiteral("Broken"));
    bad.Fields().Append(bad.CreateField(QStringLiteral("A"), dbText));
    Index bix = bad.CreateIndex(QStringLiteral("ix"));
    bix.Fields << QStringLiteral("NoSuchField");
    // An index on a field the table does not have is refused while the table is still detached;
    // the table is never appended.
    QVERIFY_THROWS_EXCEPTION(EngineError, bad.Indexes().Append(bix));
    // "a" is refused because names ignore case and the table already has "A", even though the type
    // differs.
    QVERIFY_THROWS_EXCEPTION(EngineError, bad.Fields().Append(bad.CreateField(QStringLiteral("a"), dbLong)));
    QVERIFY(!db.TableDefs().contains(QStringLiteral("Broken")));
    TableDef dup = db.CreateTableDef(QStringLiteral("AGENT"));
    dup.Fields().Append(dup.CreateField(QStringLiteral("X"), dbLong));
    // A new table named AGENT clashes with Agent under case-blind names and is refused.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.TableDefs().Append(dup));

    // Changes to an attached table change the file.
    TableDef live = db.TableDefs()[QStringLiteral("MainData")];
    // A TableDef taken from the file is attached, so Append and Delete on its fields change the
    // file at once; reading MainData again shows the change.
    live.Fields().Append(live.CreateField(QStringLiteral("Added"), dbLong));
    live.Properties().Append(live.CreateProperty(QStringLiteral("Replicable"), dbText, QStringLiteral("T")));
    const TableDef again = db.TableDefs()[QStringLiteral("MainData")];
    // The added field is position 7, right after the seven fixture columns 0 to 6.
    QCOMPARE(again.Fields()[7].Name, QStringLiteral("Added"));
    QCOMPARE(again.Properties().value(QStringLiteral("Replicable")).toString(), QStringLiteral("T"));
    live.Fields().Delete(QStringLiteral("Added"));
    QCOMPARE(db.TableDefs()[QStringLiteral("MainData")].Fields().Count(), 7);
    // Index@ cannot be deleted while the unique index "Index" uses it.
    QVERIFY_THROWS_EXCEPTION(EngineError, live.Fields().Delete(QStringLiteral("Index@")));   // indexed
    // The engine's own lookup index is no index of the table.
    db.EnsureLookupIndex(QStringLiteral("Agent"), QStringLiteral("Name"));
    db.EnsureLookupIndex(QStringLiteral("Agent"), QStringLiteral("NoSuchField"));
    QCOMPARE(db.TableDefs()[QStringLiteral("Agent")].Indexes().Count(), 1);
    // A field the engine keeps a lookup index on can still be deleted.
    TableDef agent = db.TableDefs()[QStringLiteral("Agent")];
    const int agentFields = agent.Fields().Count();
    agent.Fields().Delete(QStringLiteral("Name"));
    QCOMPARE(db.TableDefs()[QStringLiteral("Agent")].Fields().Count(), agentFields - 1);
    // Table deletion ignores case too: "agent" removes Agent.
    db.TableDefs().Delete(QStringLiteral("agent"));
    QVERIFY(!db.TableDefs().contains(QStringLiteral("Agent")));
}

void EngineTest::dialect_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("companies");

    auto row = [](const char *tag, const char *sql, QStringList expected) {
        QTest::newRow(tag) << QString::fromUtf8(sql) << expected;
    };
    row("bracketed names", "Select * from MainData where [Index@] = 3", {"beta_works 100%"});
    row("trailing semicolon", "Select * from MainData where [Index@] = 3;", {"beta_works 100%"});
    row("odd spacing and case", "select   *   FROM maindata   WHERE [index@]>3   order   by [Index@]  desc", {"O'Neil [Ltd]", "émile Import"});
    // Active DESC puts the three true cards first, each group by City: Arles, Paris, Zürich (cards
    // 4, 1, 3), then Köln, Lyon (cards 5, 2).
    row("several keys", "Select * from MainData ORDER BY [Active] DESC,[City] ASC", {"émile Import", "Alpha Trading", "beta_works 100%", "O'Neil [Ltd]", "Émile & Fils"});
    row("doubled apostrophe", "Select * from MainData where [Company] = 'O''Neil [Ltd]'", {"O'Neil [Ltd]"});
    // Like follows Access wildcards: * is any run of characters, and the match ignores case, so
    // '*trad*' finds "Alpha Trading".
    row("like star", "Select * from MainData where [Company] Like '*trad*'", {"Alpha Trading"});
    row("like question mark", "Select * from MainData where [City] Like 'L?on'", {"Émile & Fils"});
    // '#' matches one digit, so '*###%' asks for three digits followed by a literal %, which only
    // "beta_works 100%" has.
    row("like hash", "Select * from MainData where [Company] Like '*###%'", {"beta_works 100%"});
    // '[K-L]*' keeps cities starting with K or L, Köln (card 5) and Lyon (card 2); with no ORDER
    // BY they come in stored order, 2 before 5.
    row("like class", "Select * from MainData where [City] Like '[K-L]*'", {"Émile & Fils", "O'Neil [Ltd]"});
    // '[!A-L]*' keeps cities not starting with A to L, leaving Paris (card 1) and Zürich (card 3).
    row("like negated class", "Select * from MainData where [City] Like '[!A-L]*'", {"Alpha Trading", "beta_works 100%"});
    row("percent is literal", "Select * from MainData where [Company] Like '*%'", {"beta_works 100%"});
    row("underscore is literal", "Select * from MainData where [Company] Like '*_*'", {"beta_works 100%"});
    row("bracketed wildcard", "Select * from MainData where [Company] Like '*[[]*'", {"O'Neil [Ltd]"});
    // A number is matched by its text: Staff 1550 reads "1550", which '155*' matches.
    row("like on a number", "Select * from MainData where [Staff] Like '155*'", {"Alpha Trading"});
    row("like on a fraction", "Select * from MainData where [Staff] Like '12.5'", {"Émile & Fils"});
    row("true", "Select * from MainData where [Active] = TRUE AND [Index@] < 4", {"Alpha Trading", "beta_works 100%"});
    row("false", "Select * from MainData where [Active] = FALSE", {"Émile & Fils", "O'Neil [Ltd]"});
    // The NOT drops cards 1 and 2 and the Staff test drops card 5 (Staff 7), leaving cards 3 and 4
    // in stored order.
    row("or and not", "Select * from MainData where NOT ([Index@] = 1 OR [Index@] = 2) AND [Staff] <> 7", {"beta_works 100%", "émile Import"});
    // INDEX is an SQLite keyword, so an unbracketed Index must still be read as Agent's column.
    row("bare Index column", "Select [Company] from MainData where [Index@] = ANY (Select [Index] from Agent where Index = 3)", {"beta_works 100%"});
    row("digits-only names", "Select [Company] from MainData where [Index@] = ANY (Select [Index] From Agent WHERE [8] Like '*0199')", {"beta_works 100%"});
    row("in list", "Select * from MainData where [Index@] IN (1, 5)", {"Alpha Trading", "O'Neil [Ltd]"});
    // Met was never set on any fixture card, so it is null for all of them; the Index@ test picks
    // card 2 alone.
    row("is null", "Select * from MainData where [Met] IS NULL AND [Index@] = 2", {"Émile & Fils"});
}

void EngineTest::dialect()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, companies);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("d.ddb")));
    // Each row gets a fresh fixture, so no statement sees another row's changes.
    QCOMPARE(column(db.OpenRecordset(sql), QStringLiteral("Company")), companies);
}

void EngineTest::dialectRefusesWhatItCannotRun_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("second statement") << QStringLiteral("Select * from MainData; Delete * from MainData");
    QTest::newRow("text after semicolon") << QStringLiteral("Delete * from MainData where [Index@] = 1; x");
    QTest::newRow("unterminated literal") << QStringLiteral("Select * from MainData where [Company] = 'abc");
    QTest::newRow("unterminated name") << QStringLiteral("Select * from [MainData");
    QTest::newRow("empty") << QStringLiteral("   ");
    QTest::newRow("no such table") << QStringLiteral("Select * from Nowhere");
    QTest::newRow("no such column") << QStringLiteral("Select [Nope] from MainData");
    QTest::newRow("not a statement") << QStringLiteral("DROP TABLE MainData");
    QTest::newRow("unbalanced") << QStringLiteral("Select * from MainData where ([Index@] = 1");
}

void EngineTest::dialectRefusesWhatItCannotRun()
{
    QFETCH(QString, sql);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("r.ddb")));
    try {
        // Select statements and the blank one go through OpenRecordset, everything else through
        // Execute, so each refusal comes from the call that would run it.
        if (sql.trimmed().startsWith(QLatin1String("Select"), Qt::CaseInsensitive) || sql.trimmed().isEmpty())
            db.OpenRecordset(sql);
        else
            db.Execute(sql);
        QFAIL("the statement should have been refused");
    } catch (const EngineError &e) {
        QVERIFY(!e.description().isEmpty());
    }
    // Nothing ran: every card is still there.
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData")).RecordCount(), 1);
    Recordset all = db.OpenRecordset(QStringLiteral("MainData"));
    all.MoveLast();
    QCOMPARE(all.RecordCount(), 5);
}

void EngineTest::boundValuesNeverChangeTheStatement()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("b.ddb")));
    // Spliced into SQL text this would turn the condition into one that is always true; bound as a
    // value it is only a company name.
    const QString hostile = QStringLiteral("x' OR '1'='1");
    QVERIFY(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] = ?"), {hostile}).Eof());
    // A bound value still compares ignoring case: "o'neil [ltd]" finds card 5's "O'Neil [Ltd]".
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] = ?"), {QStringLiteral("o'neil [ltd]")}),
                    QStringLiteral("Index@")),
             QStringList{"5"});
    // A pattern made literal matches the text itself, wildcards and all.
    const QString pattern = u'*' + LikeEscape(QStringLiteral("[Ltd")) + u'*';
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] Like ?"), {pattern}), QStringLiteral("Index@")),
             QStringList{"5"});
    // An escaped '*' matches only the text "*" itself, which no card holds.
    QVERIFY(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] Like ?"), {LikeEscape(QStringLiteral("*"))}).Eof());
    // Execute returns the number of rows changed; the hostile text is stored verbatim in card 1's
    // City.
    QCOMPARE(db.Execute(QStringLiteral("Update MainData SET [City] = ? WHERE [Index@] = ?"), {hostile, 1}), 1);
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 1")).Fields(QStringLiteral("City")).toString(), hostile);
    // A '?' with no value to bind is refused rather than read as null.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ?")));
    // One number in braces is a value to bind, never a recordset kind.
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ?"), {4}).Fields(QStringLiteral("Index@")).toInt(), 4);
}

void EngineTest::textRulesIgnoreCaseNotAccents()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("t.ddb")));
    auto ids = [&](const QString &where) {
        return column(db.OpenRecordset(QStringLiteral("Select * from MainData where ") + where + QStringLiteral(" ORDER BY [Index@]")),
                      QStringLiteral("Index@"));
    };
    // Equality ignores case: 'ALPHA TRADING' finds card 1.
    QCOMPARE(ids(QStringLiteral("[Company] = 'ALPHA TRADING'")), QStringList{"1"});
    QCOMPARE(ids(QStringLiteral("[Company] Like 'ÉMILE*'")), (QStringList{"2", "4"}));
    QCOMPARE(ids(QStringLiteral("[City] = 'zÜrich'")), QStringList{"3"});
    // Case folds but accents stay: 'Zurich' is not Zürich.
    QVERIFY(ids(QStringLiteral("[City] = 'Zurich'")).isEmpty());   // an accent is a different letter
    QVERIFY(ids(QStringLiteral("[Company] Like 'emile*'")).isEmpty());
    // Sorting puts accented letters beside their base letter, case aside.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData ORDER BY [Company]")), QStringLiteral("Index@")),
             (QStringList{"1", "3", "2", "4", "5"}));
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData ORDER BY [City] DESC")), QStringLiteral("City")),
             (QStringList{"Zürich", "Paris", "Lyon", "Köln", "Arles"}));
    // Names are found whatever their case.
    QCOMPARE(db.OpenRecordset(QStringLiteral("select [company] from MAINDATA where [INDEX@] = 1")).Fields(QStringLiteral("COMPANY")).toString(),
             QStringLiteral("Alpha Trading"));
}

namespace {
// Cards 6 to 9 with names in other scripts, and an indexed table of names.
void addScripts(Database &db)
{
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    // Cards 6 to 9: Cyrillic, Greek capitals, and Ёлка/Елка, which differ only by the diaeresis.
    const char *const names[] = {"ИВАН и сыновья", "ΑΛΦΑ ΑΕ", "Ёлка", "Елка"};
    for (int k = 0; k < 4; ++k) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), 6 + k);
        rs.setValue(QStringLiteral("Company"), QString::fromUtf8(names[k]));
        rs.Update();
    }
    TableDef t = db.CreateTableDef(QStringLiteral("Names"));
    t.Fields().Append(t.CreateField(QStringLiteral("Name"), dbText));
    // An ordinary index on Names.Name, so that lookups on text are checked through an index as
    // well as through a scan.
    Index ix = t.CreateIndex(QStringLiteral("Name"));
    ix.Fields << QStringLiteral("Name");
    t.Indexes().Append(ix);
    db.TableDefs().Append(t);
    db.Execute(QStringLiteral("INSERT INTO Names ([Name]) VALUES ('ИВАН')"));
}
}  // namespace

void EngineTest::caseFoldsInEveryScript_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("ids");
    auto row = [](const char *tag, const char *where, QStringList ids) { QTest::newRow(tag) << QString::fromUtf8(where) << ids; };
    row("cyrillic like", "[Company] Like '*иван*'", {"6"});
    row("greek like", "[Company] Like '*αλφα*'", {"7"});
    row("greek class", "[Company] Like '[α-β]*'", {"7"});
    row("cyrillic equal", "[Company] = 'иван И СЫНОВЬЯ'", {"6"});
    // Ё is not Е, so 'елка' finds Елка (card 9) only.
    row("an accent is another letter", "[Company] = 'елка'", {"9"});
    row("latin rules stay", "[Company] Like 'ÉMILE*' OR [City] = 'zÜrich'", {"2", "3", "4"});
    // Greek sorts before Cyrillic, so ΑΛΦΑ (7) comes first. Елка and Ёлка share the base letter е,
    // and the tie on accents puts е before ё (9 before 8). ИВАН (6) comes last.
    row("sorted beside the base letter", "[Index@] >= 6", {"7", "9", "8", "6"});
}

void EngineTest::caseFoldsInEveryScript()
{
    QFETCH(QString, where);
    QFETCH(QStringList, ids);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("u.ddb")));
    addScripts(db);
    // The lookup index on Company makes the engine's own index run the text comparisons too.
    db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
    // The sort row orders by Company to show the order; the others order by card number so that
    // only the matching set is compared.
    const QString order = where.startsWith(QLatin1String("[Index@]")) ? QStringLiteral("[Company]") : QStringLiteral("[Index@]");
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where ") + where + QStringLiteral(" ORDER BY ") + order),
                    QStringLiteral("Index@")),
             ids);
    // A lookup through an index on text ignores case in every script.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] = 'иван'")), QStringLiteral("Name")),
             QStringList{"ИВАН"});
}

// Half a character (a lone UTF-16 surrogate) reaches the file as U+FFFD,
// never as a "?" that Like reads as a wildcard: bound, in the SQL text, in
// a stored query's text and name, in a field name. (Card 7 was stored
// with half a character, so it holds U+FFFD.)
void EngineTest::textsKeepTheirMeaningOnTheWay_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("value");   // bound to "?" when not empty
    QTest::addColumn<QStringList>("ids");
    // The lone surrogate arrives as U+FFFD, which only card 7 holds; were it a "?", '*?*' would
    // match every card.
    QTest::newRow("bound, alone") << "[Company] Like ?" << QStringLiteral("*\xD800*") << QStringList{"7"};
    // 'A' + U+FFFD + 'p*' matches nothing; as "?" it would have matched "Alpha Trading".
    QTest::newRow("bound, inside") << "[Company] Like ?" << QStringLiteral("A\xDC00p*") << QStringList{};
    QTest::newRow("bound, escaped") << "[Company] Like ?" << u'*' + LikeEscape(QStringLiteral("\xD800")) + u'*' << QStringList{"7"};
    // Stored as "Alpha Trading" + U+FFFD, the value is not card 1's name; had the half character
    // been dropped, card 1 would match.
    QTest::newRow("bound, equal") << "[Company] = ?" << QStringLiteral("Alpha Trading\xD800") << QStringList{};
    // A whole surrogate pair is one character and stays intact, matching card 6's smiley.
    QTest::newRow("bound, whole pair") << "[Company] Like ?" << "*\U0001F600*" << QStringList{"6"};
    QTest::newRow("literal, alone") << QStringLiteral("[Company] Like '*\xD800*'") << "" << QStringList{"7"};
    QTest::newRow("literal, inside") << QStringLiteral("[City] Like 'P\xDC00r*'") << "" << QStringList{};
    QTest::newRow("literal, replacement") << "[Company] Like '*\uFFFD*'" << "" << QStringList{"7"};
}

void EngineTest::textsKeepTheirMeaningOnTheWay()
{
    QFETCH(QString, where);
    QFETCH(QString, value);
    QFETCH(QStringList, ids);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("s.ddb")));
    db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company]) VALUES (6, ?)"), {QStringLiteral("Smile \U0001F600")});
    // Card 7 is stored through a bound value holding a lone surrogate; the next check shows the
    // file holds U+FFFD in its place.
    db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company]) VALUES (7, ?)"), {QStringLiteral("Half \xD800")});
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 7")).Fields(QStringLiteral("Company")).toString(),
             QStringLiteral("Half \uFFFD"));
    const QString sql = QStringLiteral("Select * from MainData where ") + where + QStringLiteral(" ORDER BY [Index@]");
    QCOMPARE(column(value.isEmpty() ? db.OpenRecordset(sql) : db.OpenRecordset(sql, {value}), QStringLiteral("Index@")), ids);
    // The same condition kept in a stored query, under a name that is not "Q?".
    if (value.isEmpty()) {
        // Stored under "Q" + lone surrogate + "&" it must be found as "Q" + U+FFFD + "&". "Q?&"
        // holds a query of every card, so reading back the filtered ids proves the two names
        // stayed apart.
        db.CreateQueryDef(QStringLiteral("Q\xD800&"), sql);
        db.CreateQueryDef(QStringLiteral("Q?&"), QStringLiteral("Select * from MainData"));
        QCOMPARE(column(db.OpenRecordset(QStringLiteral("Q\uFFFD&")), QStringLiteral("Index@")), ids);
        QCOMPARE(db.QueryDefs()[QStringLiteral("Q\xD800&")].Name, QStringLiteral("Q\uFFFD&"));
    }
    // A field name: the column is named with U+FFFD, not "?".
    TableDef t = db.CreateTableDef(QStringLiteral("T\xDBFF"));
    t.Fields().Append(t.CreateField(QStringLiteral("ABCDEFGHI\xD83D"), dbText));
    db.TableDefs().Append(t);
    QCOMPARE(db.TableDefs()[QStringLiteral("T\uFFFD")].Fields()[0].Name, QStringLiteral("ABCDEFGHI\uFFFD"));
}

// A text holding NUL is read back whole wherever the engine reads text; a
// query name cannot hold one.
void EngineTest::namesAndTextsWithNulReadBackWhole()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("z.ddb")));
    // A three-character text whose middle character is NUL.
    const QString nul = QStringLiteral("Q") + QChar(0) + QStringLiteral("Z");
    // A query name holding NUL is refused when created through the engine.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CreateQueryDef(nul + u'&', QStringLiteral("Select * from MainData")));
    // A NUL inside a literal of a stored query's SQL is kept; the count of NUL characters in its
    // SQL is checked to be 1 below.
    db.CreateQueryDef(QStringLiteral("Kept&"), QStringLiteral("Select * from MainData where [Company] = '") + nul + QStringLiteral("'"));
    db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company]) VALUES (6, ?)"), {nul});
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Kept&")), QStringLiteral("Company")), QStringList{nul});
    // A Like pattern can hold NUL too and still matches card 6 as a whole text.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] Like '*") + QChar(0)
                                     + QStringLiteral("Z'")),
                    QStringLiteral("Index@")),
             QStringList{"6"});
    // A stored query whose name holds a NUL (written by another program) is
    // listed, read and deleted under its whole name.
    sqlite3_stmt *st = nullptr;
    // Written straight through SQLite into the engine's "~queries" table, with the byte length
    // given explicitly, so the NUL reaches the file as part of the name.
    QCOMPARE(sqlite3_prepare_v2(db.handle(), "INSERT INTO \"~queries\" (name, sql) VALUES (?1, 'SELECT * FROM MainData')", -1, &st, nullptr),
             SQLITE_OK);
    const QByteArray name = (nul + u'&').toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    QStringList names;
    for (int i = 0; i < db.QueryDefs().Count(); ++i)
        names << db.QueryDefs()[i].Name;
    QVERIFY2(names.contains(nul + u'&'), qPrintable(names.join(u'|')));
    QVERIFY(db.QueryDefs()[nul + u'&'].SQL.contains(QStringLiteral("MainData")));
    // The NUL in the stored query's SQL is read back, not cut at it.
    QCOMPARE(db.QueryDefs()[QStringLiteral("Kept&")].SQL.count(QChar(0)), 1);
    db.QueryDefs().Delete(nul + u'&');
    QVERIFY(!db.QueryDefs().contains(nul + u'&'));
}

// Letters fold as Unicode's simple case folding folds them, the same in
// comparison, Like, order and an index: "İ" has no folding, so it is
// neither "ı" nor "i"; "ſ" is "s", the micro sign is the Greek "μ", and the
// capital sharp s is "ß".
void EngineTest::threeLatinLettersFoldAsUnicode_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    auto row = [](const char *tag, const char *a, const char *b, bool same) {
        QTest::newRow(tag) << QString::fromUtf8(a) << QString::fromUtf8(b) << same;
    };
    // "İ" (U+0130) has no simple folding, so it differs from "ı" and from "i".
    row("İ is not ı", "İstanbul", "ıSTANBUL", false);
    row("İ is not i", "İstanbul", "istanbul", false);
    row("I is not ı", "ISTANBUL", "ıstanbul", false);
    row("ı is not i", "ı", "i", false);
    row("ſ is s", "LONG ſTORY", "long story", true);
    // The micro sign folds to Greek μ, so "µicro" and "μICRO" are the same text.
    row("µ is μ", "µicro", "μICRO", true);
    row("ẞ is ß", "STRAẞE", "straße", true);
    row("I is i", "Istanbul", "istanbul", true);
}

void EngineTest::threeLatinLettersFoldAsUnicode()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    // The first check is on the comparison code alone. Neither text holds a wildcard, so a Like
    // match in either direction means the two fold alike.
    QCOMPARE(text::compare(ua.constData(), size_t(ua.size()), ub.constData(), size_t(ub.size())) == 0, same);
    QCOMPARE(text::likeMatch(ua.toStdString(), ub.constData(), size_t(ub.size())), same);
    QCOMPARE(text::likeMatch(ub.toStdString(), ua.constData(), size_t(ua.size())), same);

    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("f.ddb")));
    TableDef t = db.CreateTableDef(QStringLiteral("Names"));
    t.Fields().Append(t.CreateField(QStringLiteral("Name"), dbText));
    Index ix = t.CreateIndex(QStringLiteral("Name"));
    ix.Fields << QStringLiteral("Name");
    t.Indexes().Append(ix);
    db.TableDefs().Append(t);
    // Beta, zebra, λa and νu set fixed neighbours. Folded as μ, "µicro" must sort between λa and
    // νu; left as U+00B5 it would land between zebra and λa.
    for (const QString &v : {a, QStringLiteral("Beta"), QStringLiteral("zebra"), QStringLiteral("λa"), QStringLiteral("νu")})
        db.Execute(QStringLiteral("INSERT INTO Names ([Name]) VALUES (?)"), {v});
    // Through the index, with an operator and with Like.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] = ?"), {b}), QStringLiteral("Name")),
             same ? QStringList{a} : QStringList{});
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] Like ?"), {b}), QStringLiteral("Name")),
             same ? QStringList{a} : QStringList{});
    // In order, a letter stands where the letter it folds to stands.
    const QStringList sorted = column(db.OpenRecordset(QStringLiteral("Select * from Names ORDER BY [Name]")), QStringLiteral("Name"));
    // a is swapped for b in the table and the order taken again. With a put back where b stands,
    // the two orders must match, so a sorts where the letter it folds to sorts.
    db.Execute(QStringLiteral("DELETE FROM Names WHERE [Name] = ?"), {a});
    db.Execute(QStringLiteral("INSERT INTO Names ([Name]) VALUES (?)"), {b});
    QStringList expected = column(db.OpenRecordset(QStringLiteral("Select * from Names ORDER BY [Name]")), QStringLiteral("Name"));
    if (same) {
        expected.replace(expected.indexOf(b), a);
        QCOMPARE(sorted, expected);
    }
}

namespace {

// Unicode's simple case folding: the mappings of status C (common) and S
// (simple) of Unicode's CaseFolding.txt, read once from the copy the build
// names. Empty when that file cannot be read.
const QHash<char32_t, char32_t> &unicodeFolding()
{
    // Read once, on first use, and shared by every later call in the process.
    static const QHash<char32_t, char32_t> mappings = [] {
        QHash<char32_t, char32_t> m;
        QFile file(QStringLiteral(TELVORA_CASE_FOLDING));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return m;
        while (!file.atEnd()) {
            // <code>; <status>; <mapping>; # <name>
            QByteArray line = file.readLine();
            // Everything from '#' on is a comment; a line without '#' is kept whole.
            line.truncate(line.indexOf('#') < 0 ? line.size() : line.indexOf('#'));
            const QList<QByteArray> fields = line.split(';');
            if (fields.size() < 3)
                continue;
            const QByteArray status = fields.at(1).trimmed();
            // Only the common (C) and simple (S) mappings make up simple folding; the full (F) and
            // Turkic (T) mappings are skipped, which is why U+0130 maps to nothing here.
            if (status == "C" || status == "S")
                m.insert(char32_t(fields.at(0).trimmed().toUInt(nullptr, 16)), char32_t(fields.at(2).trimmed().toUInt(nullptr, 16)));
        }
        return m;
    }();
    return mappings;
}

const char *const kNoCaseFolding =
    "Unicode's CaseFolding.txt could not be read at " TELVORA_CASE_FOLDING " (Debian's package unicode-data)";

}  // namespace

// The engine folds letters as Unicode's simple case folding does, checked
// against Unicode's own table: in the current order every code point folds
// to what the table maps it to, and to itself when the table maps it not.
// The older orders fold every letter the table maps as it does, but for
// what they say they fold otherwise: "µ" and "ſ" fold as themselves, and
// the Latin order folds no letter past Latin Extended-A.
void EngineTest::foldingIsUnicodesSimpleFolding_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("current") << int(text::CurrentOrder);
    QTest::newRow("script") << int(text::ScriptOrder);
    QTest::newRow("latin") << int(text::LatinOrder);
}

void EngineTest::foldingIsUnicodesSimpleFolding()
{
    QFETCH(int, order);
    const QHash<char32_t, char32_t> &folding = unicodeFolding();
    QVERIFY2(!folding.isEmpty(), kNoCaseFolding);
    int differ = 0;
    // In the current order every code point up to U+10FFFF is checked, including the ones the
    // table leaves unmapped, which must fold to themselves.
    if (order == text::CurrentOrder) {
        for (char32_t c = 0; c < 0x110000; ++c) {
            const char32_t got = text::foldCase(c), want = folding.value(c, c);
            // Only the first five differences are printed; the count still covers all of them.
            if (got != want && ++differ <= 5)
                qWarning("U+%04X folds to U+%04X, Unicode folds it to U+%04X", unsigned(c), unsigned(got), unsigned(want));
        }
    }
    for (auto it = folding.cbegin(); it != folding.cend(); ++it) {
        const char32_t c = it.key();
        // The older orders fold µ (U+00B5) and ſ (U+017F) as themselves, so their mappings are not
        // checked there.
        if (order != text::CurrentOrder && (c == 0xB5 || c == 0x17F))
            continue;
        // The Latin order folds nothing from U+0180 on, so mappings from there are not checked for
        // it.
        if (order == text::LatinOrder && c >= 0x180)
            continue;
        const QByteArray a = QString::fromUcs4(&c, 1).toUtf8();
        const QByteArray b = QString::fromUcs4(&it.value(), 1).toUtf8();
        // Each mapped letter and its folding are compared as UTF-8 in the given order and must
        // compare equal.
        if (text::compare(a.constData(), size_t(a.size()), b.constData(), size_t(b.size()), order) != 0 && ++differ <= 5)
            qWarning("U+%04X is not U+%04X in order %d", unsigned(c), unsigned(it.value()), order);
    }
    QCOMPARE(differ, 0);
}

// A file whose text indexes were built in an older order (when only Latin
// letters were folded, or when three Latin letters were folded unlike
// Unicode) is rebuilt in the current order when opened, and stays sound.
void EngineTest::filesInTheLatinOrderAreRebuiltOnce_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("twins");
    QTest::addColumn<bool>("held");   // another copy writes while the file is first opened
    QTest::newRow("latin, rebuilt") << int(text::LatinOrder) << false << false;
    QTest::newRow("latin, names now the same") << int(text::LatinOrder) << true << false;
    QTest::newRow("scripts, rebuilt") << int(text::ScriptOrder) << false << false;
    QTest::newRow("scripts, names now the same") << int(text::ScriptOrder) << true << false;
    QTest::newRow("scripts, another copy writing") << int(text::ScriptOrder) << false << true;
}

void EngineTest::filesInTheLatinOrderAreRebuiltOnce()
{
    QFETCH(int, order);
    QFETCH(bool, twins);
    QFETCH(bool, held);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("l.ddb"));
    {
        Database db = makeFixture(path);
        addScripts(db);
        db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        db.Close();
    }
    {
        // Rebuild the indexes in the older order, as an older program left them.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // The collation registered on the raw connection reads the order from this variable, so
        // the indexes are rebuilt in the older order the row asks for.
        static int older = 0;
        older = order;
        text::registerOn(raw, &older);
        // Removes the stored TextOrder property. For ScriptOrder it is written back, so the file
        // names the older order it was left in.
        std::string sql = "DELETE FROM \"~props\" WHERE name = 'TextOrder';";
        if (order == text::ScriptOrder)
            sql += "INSERT INTO \"~props\" (object, name, type, value) VALUES (NULL, 'TextOrder', 4, 2);";
        // Rows that fold differently in the older orders than in the current one: ſ versus s, and
        // İ.
        sql += "INSERT INTO Names (Name) VALUES ('LONG ſTORY'); INSERT INTO Names (Name) VALUES ('İSTANBUL');";
        sql += "INSERT INTO Names (Name) VALUES ('long story'); INSERT INTO Names (Name) VALUES ('zeta');";
        if (twins)
            sql += "INSERT INTO Names (Name) VALUES ('иван'); INSERT INTO Names (Name) VALUES ('ıstanbul');";
        // REINDEX rebuilds every index using the JETNOCASE collation, here under the older order,
        // as if an older program had built them.
        sql += "REINDEX JETNOCASE;";
        QCOMPARE(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    auto sound = [](Database &db) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db.handle(), "PRAGMA integrity_check", -1, &st, nullptr);
        // integrity_check answers a single row "ok" when the file and its indexes agree.
        const bool ok = sqlite3_step(st) == SQLITE_ROW && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        return ok;
    };
    if (held) {
        // The rebuild cannot take the file: the file opens in the order its
        // indexes were built in, whole, and is rebuilt at a later opening.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock and keeps it, so the engine's open cannot rebuild
        // the indexes.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        {
            Database first = DBEngine::OpenDatabase(path);
            QVERIFY(sound(first));
            QCOMPARE(column(first.OpenRecordset(QStringLiteral("Select * from Names where [Name] = 'zeta'")), QStringLiteral("Name")),
                     QStringList{"zeta"});
            first.Close();
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(other, "SELECT value FROM \"~props\" WHERE name = 'TextOrder'", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // After the held open the stored TextOrder still names the older order, so that open wrote
        // nothing.
        QCOMPARE(sqlite3_column_int(st, 0), order);   // not rebuilt yet
        sqlite3_finalize(st);
        sqlite3_close(other);
    }
    Database db = DBEngine::OpenDatabase(path);
    QVERIFY(sound(db));
    // Cards at or above Cyrillic Е in text order: Елка (9), Ёлка (8), ИВАН (6); ΑΛΦΑ sorts before
    // Е and the Latin names are below it.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] >= 'Е' ORDER BY [Company]")),
                    QStringLiteral("Index@")),
             (QStringList{"9", "8", "6"}));
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] = 'иван'")), QStringLiteral("Name")),
             twins ? (QStringList{"ИВАН", "иван"}) : (QStringList{"ИВАН"}));
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] = 'Long Story'")), QStringLiteral("Name")),
             (QStringList{"LONG ſTORY", "long story"}));
    // In the Latin order İ folded as ı, so 'ıstanbul' matched; in the current order İ has no
    // folding and only İSTANBUL matches.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from Names where [Name] = 'İstanbul'")), QStringLiteral("Name")),
             QStringList{"İSTANBUL"});
    db.Close();
    // The third argument opens the file read-only, where nothing can be rebuilt; it must still
    // pass the check.
    db = DBEngine::OpenDatabase(path, false, true);
    QVERIFY(sound(db));
}

void EngineTest::namesIgnoreCaseOfEveryLetter_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("select");   // finds "x" in the column Café
    auto row = [](const char *tag, const char *statement, const char *select) {
        QTest::newRow(tag) << QString::fromUtf8(statement) << QString::fromUtf8(select);
    };
    // SQLite alone folds only ASCII letters in names, so these rows check that É/é and Ü/ü in
    // table and column names match under the engine's rules too.
    row("insert with a column list", "INSERT INTO CaféT ([Café], [Ünit]) VALUES ('x', 1)", "Select [Café] from CaféT where [Ünit] = 1");
    row("insert in other case", "insert into CAFÉT ([CAFÉ], [ÜNIT]) values ('x', 1)", "select [café] from [cafét] where [ünit] = 1");
    row("update in other case", "Update [CAFÉT] SET [CAFÉ] = 'x' WHERE [ÜNIT] = 0", "Select CAFÉT.[CAFÉ] from cafét where ÜNIT = 0");
    // LCase and UCase next to non-ASCII names: the function call must not stop the names around it
    // from being matched.
    row("function beside the names", "Update CAFÉT SET [CAFÉ] = LCase('X') WHERE [Ünit] = 0", "Select [Café] from CAFÉT where UCase([CAFÉ]) = 'X'");
}

void EngineTest::namesIgnoreCaseOfEveryLetter()
{
    QFETCH(QString, statement);
    QFETCH(QString, select);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("n.ddb")));
    TableDef t = db.CreateTableDef(QStringLiteral("CaféT"));
    t.Fields().Append(t.CreateField(QStringLiteral("Café"), dbText));
    t.Fields().Append(t.CreateField(QStringLiteral("Ünit"), dbLong));
    db.TableDefs().Append(t);
    // The table and its fields are reached by names in other case: "CAFÉT", "CAFÉ", "ünit".
    Recordset rs = db.OpenRecordset(QStringLiteral("CAFÉT"));
    rs.AddNew();
    rs.setValue(QStringLiteral("CAFÉ"), QStringLiteral("seed"));
    rs.setValue(QStringLiteral("ünit"), 0);
    rs.Update();
    rs.Close();

    QCOMPARE(db.Execute(statement), 1);
    QCOMPARE(column(db.OpenRecordset(select), QStringLiteral("Café")), QStringList{"x"});
    // A lookup in any case returns the name as it was created.
    QCOMPARE(db.TableDefs()[QStringLiteral("cafét")].Name(), QStringLiteral("CaféT"));
    QVERIFY(db.TableDefs()[QStringLiteral("CAFÉT")].Fields().contains(QStringLiteral("CAFÉ")));
    TableDef twin = db.CreateTableDef(QStringLiteral("CAFÉT"));
    twin.Fields().Append(twin.CreateField(QStringLiteral("A"), dbText));
    QVERIFY_THROWS_EXCEPTION(EngineError, db.TableDefs().Append(twin));
}

// Names are looked up one after another, in any order: each finds the
// first column of its name, whatever its case in any script.
void EngineTest::fieldsFoundByNameInAnyOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("found");
    auto row = [](const char *tag, const char *names, QList<int> found) {
        QTest::newRow(tag) << QString::fromUtf8(names).split(u',') << found;
    };
    row("in turn", "Index@,Company,Ünit,ΟΔΟΣ", {0, 1, 2, 3});
    row("backwards", "ΟΔΟΣ,Ünit,Company,Index@", {3, 2, 1, 0});
    row("the same again", "ünit,ÜNIT,Ünit", {2, 2, 2});
    // COMPANY (the alias of Met, column 4) and Company (column 1) are one name under folding; the
    // first column of that name, 1, wins each time.
    row("the first of a name wins after its twin", "ΟΔΟΣ,company,COMPANY", {3, 1, 1});
    // "οδος" ends in final sigma ς, which folds to σ, so it finds ΟΔΟΣ.
    row("a final sigma is a sigma", "οδος,Οδοσ", {3, 3});
    row("no such name", "Compan,Company2,,Ünits", {-1, -1, -1, -1});
    row("found after a miss", "nothing,index@,nothing,ünit", {-1, 0, -1, 2});
    // '`' (0x60) and '@' (0x40) differ only in the bit that separates ASCII upper and lower case.
    // Folding by clearing that bit would make "Index`" find Index@, but it finds nothing.
    row("signs one case bit apart are other signs", "Index`,INDEX@", {-1, 0});
}

void EngineTest::fieldsFoundByNameInAnyOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, found);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("f.ddb")));
    // Aliases give columns 2, 3 and 4 non-ASCII names, and column 4 a name that clashes with
    // column 1.
    Recordset rs = db.OpenRecordset(QString::fromUtf8(
        "Select [Index@], [Company], [City] AS [Ünit], [Staff] AS [ΟΔΟΣ], [Met] AS [COMPANY] from MainData where [Index@] = 1"));
    QList<int> got;
    for (const QString &name : names)
        got << rs.fieldIndex(name);
    QCOMPARE(got, found);
    // When the last name was found, reading by name and by the found position give the same value.
    if (found.last() >= 0)
        QCOMPARE(rs.Fields(names.last()), rs.Fields(found.last()));
}

namespace {

// The text order as it was first written, kept as the reference: both
// texts decoded whole, then compared by their base letters, and when those
// are the same, by their folded letters (accents). Letters fold as
// Unicode's own table says.
namespace reference {

// The code points of UTF-8 text; a byte that starts no whole sequence
// stands for the Latin-1 character of its value.
std::u32string codePoints(const QByteArray &text)
{
    std::u32string out;
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // The count of leading one bits is the sequence length (0 for ASCII, 2 to 4 for a lead
        // byte, 1 for a stray continuation byte).
        const int length = std::countl_one(p[i]);
        // Keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F keeps the five bits of a
        // two-byte lead like 0xC3.
        char32_t c = p[i] & (0x7F >> length);
        // A sequence is taken only when it has a proper lead and fits in the text. "\xC3" alone at
        // the end fails the length test and becomes U+00C3.
        bool whole = length >= 2 && length <= 4 && i + length <= n;
        for (int k = 1; whole && k < length; ++k) {
            whole = (p[i + k] & 0xC0) == 0x80;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        // On failure only one byte is used, and reading goes on at the next byte.
        out += whole ? c : char32_t(p[i]);
        i += whole ? length : 1;
    }
    return out;
}

// The Latin letters that sort with a base letter.
const std::pair<char32_t, const char *> kLatinBases[] = {
    {U'a', "ÀÁÂÃÄÅÆàáâãäåæĀāĂăĄą"}, {U'c', "ÇçĆćĈĉĊċČč"}, {U'd', "ÐðĎďĐđ"},
    {U'e', "ÈÉÊËèéêëĒēĔĕĖėĘęĚě"}, {U'g', "ĜĝĞğĠġĢģ"}, {U'h', "ĤĥĦħ"},
    {U'i', "ÌÍÎÏìíîïĨĩĪīĬĭĮįİıĲĳ"}, {U'j', "Ĵĵ"}, {U'k', "Ķķĸ"},
    {U'l', "ĹĺĻļĽľĿŀŁł"}, {U'n', "ÑñŃńŅņŇňŉŊŋ"}, {U'o', "ÒÓÔÕÖØòóôõöøŌōŎŏŐőŒœ"},
    {U'r', "ŔŕŖŗŘř"}, {U's', "ßŚśŜŝŞşŠšſ"}, {U't', "ÞþŢţŤťŦŧ"},
    {U'u', "ÙÚÛÜùúûüŨũŪūŬŭŮůŰűŲų"}, {U'w', "Ŵŵ"}, {U'y', "ÝýÿŶŷŸ"}, {U'z', "ŹźŻżŽž"},
};

char32_t latinBase(char32_t c)
{
    static const QHash<char32_t, char32_t> bases = [] {
        QHash<char32_t, char32_t> m;
        for (const auto &[base, letters] : kLatinBases) {
            for (const char32_t letter : QString::fromUtf8(letters).toUcs4())
                m.insert(letter, base);
        }
        return m;
    }();
    // A letter not in the table is its own base letter.
    return bases.value(c, c);
}

// Files of the Latin order fold the first 384 code points only, three of
// them unlike Unicode: "İ" as "ı", "µ" and "ſ" as themselves.
char32_t fold(char32_t c, bool latin)
{
    // Files of the Latin order leave everything from U+0180 on unfolded, as well as µ and ſ.
    if (latin && (c >= 0x180 || c == 0xB5 || c == 0x17F))
        return c;
    // The Latin order folds İ (U+0130) to ı (U+0131).
    if (latin && c == 0x130)
        return 0x131;
    const char32_t f = unicodeFolding().value(c, c);
    // A folding that would leave the Basic Multilingual Plane for a letter inside it is not taken;
    // the letter stays as it is.
    return c < 0x10000 && f >= 0x10000 ? c : f;
}

char32_t base(char32_t folded, bool latin)
{
    // Folded Latin letters in U+00C0 to U+017F take their base from the table: é is e, ß is s.
    if (folded >= 0xC0 && folded <= 0x17F)
        return latinBase(folded);
    // ASCII, the Latin order and letters outside the Basic Multilingual Plane keep the folded
    // letter as their base.
    if (folded < 0x180 || latin || folded >= 0x10000)
        return folded;
    char32_t b = fold(folded, false);
    // Follows canonical decompositions through their first character, at most four steps, so Ё
    // folds to ё, which decomposes to е plus a diaeresis, giving the base е.
    for (int guard = 0; guard < 4 && QChar::decompositionTag(b) == QChar::Canonical; ++guard) {
        const QString d = QChar::decomposition(b);
        if (d.isEmpty() || d.at(0).isSurrogate())
            break;
        b = d.at(0).unicode();
    }
    b = fold(b, false);
    // A decomposition that lands in the Latin range (such as a Latin letter with two marks) still
    // goes through the Latin table.
    return b >= 0xC0 && b <= 0x17F ? latinBase(b) : b;
}

int compare(const QByteArray &a, const QByteArray &b, bool latin)
{
    const auto key = [latin](const QByteArray &text, bool baseLetters) {
        std::u32string k;
        for (const char32_t c : codePoints(text))
            k += baseLetters ? base(fold(c, latin), latin) : fold(c, latin);
        return k;
    };
    // The base-letter keys decide first; only on a tie do the folded keys with their accents
    // decide, so é and e tie on the first pass and split on the second.
    if (const int r = key(a, true).compare(key(b, true)))
        return r;
    return key(a, false).compare(key(b, false));
}

}  // namespace reference

int sign(int v)
{
    // Reduces a comparison to -1, 0 or 1, so results of different sizes compare as orderings.
    return (v > 0) - (v < 0);
}
}  // namespace

void EngineTest::textOrderStaysTheSame_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("current") << int(text::CurrentOrder);
    QTest::newRow("latin") << int(text::LatinOrder);
}

// Texts of mixed scripts, cases, accents, long shared starts and broken
// UTF-8 compare as the reference compares them.
void EngineTest::textOrderStaysTheSame()
{
    QFETCH(int, order);
    // The pieces mix scripts, cases, accents, astral letters and broken UTF-8 bytes ("\xC3",
    // "\xE2\x82", "\x80", "\xFF"), which the reference reads as Latin-1 characters.
    const char *const pieces[] = {"Company 0001 ", "company 0001 ", "COMPANY 00", "a", "A", "b", "z", " ", "-", "0", "9",
                                  "é", "É", "e", "ß", "Œ", "œ", "ÿ", "Ÿ", "ł", "Ł", "Ж", "ж", "Ё", "ё", "Е", "Σ", "ς", "σ",
                                  "Ά", "α", "中", "文", "ｶ", "Ａ", "ａ", "𐐀", "𐐨", "😀", "\xC3", "\xE2\x82", "\x80", "\xFF",
                                  "Straße ", "STRASSE ", "Zürich Trading", "zurich trading"};
    const int kinds = int(sizeof pieces / sizeof *pieces);
    // A fixed seed gives the same 400 texts on every run, so a difference can be reproduced.
    std::mt19937 rng(23);
    // Fixed texts first: the empty text and four texts sharing a 21-character start that differ
    // only in case or in a final e/é.
    QList<QByteArray> texts{QByteArray(), QByteArray("Company 000123 Trading"), QByteArray("company 000123 trading"),
                            QByteArray("Company 000123 Tradinge"), QByteArray("Company 000123 Tradingé")};
    while (texts.size() < 400) {
        QByteArray t;
        // Each random text joins 0 to 5 pieces, so empty texts and long shared starts both occur.
        const int n = int(rng() % 6);
        for (int k = 0; k < n; ++k)
            t += pieces[rng() % unsigned(kinds)];
        texts << t;
    }
    QVERIFY2(!unicodeFolding().isEmpty(), kNoCaseFolding);
    int differ = 0;
    // Every ordered pair of the 400 texts is compared, 160,000 comparisons, with order and reverse
    // order checked separately.
    for (const QByteArray &a : texts) {
        for (const QByteArray &b : texts) {
            const int want = sign(reference::compare(a, b, order == text::LatinOrder));
            const int got = sign(text::compare(a.constData(), size_t(a.size()), b.constData(), size_t(b.size()), order));
            if (got != want && ++differ <= 5)
                qWarning("%s <=> %s: %d, was %d", a.toHex().constData(), b.toHex().constData(), got, want);
        }
    }
    QCOMPARE(differ, 0);
}

void EngineTest::rowsKeepInsertionOrder()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("o.ddb"));
    {
        Database db = makeFixture(path);
        const QStringList before = {"1", "2", "3", "5", "4"};
        QCOMPARE(column(db.OpenRecordset(QStringLiteral("MainData")), QStringLiteral("Index@")), before);
        // Deleting card 2 and adding it again puts it last: the stored order follows insertion,
        // not the card number.
        db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] = 2"));
        Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), 2);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Again"));
        rs.Update();
        TableDef md = db.TableDefs()[QStringLiteral("MainData")];
        // Adding a column to the table must not change the stored order of its rows.
        md.Fields().Append(md.CreateField(QStringLiteral("Later"), dbText));
        QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData")), QStringLiteral("Index@")),
                 (QStringList{"1", "3", "5", "4", "2"}));
        // Range lookups on the card number come in card-number order.
        QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] > 2")), QStringLiteral("Index@")),
                 (QStringList{"3", "4", "5"}));
    }
    const QString compacted = dir.path(QStringLiteral("c.ddb"));
    // The compacted copy keeps the stored order, including card 2 at the end.
    DBEngine::CompactDatabase(path, compacted);
    Database db = DBEngine::OpenDatabase(compacted);
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("MainData")), QStringLiteral("Index@")), (QStringList{"1", "3", "5", "4", "2"}));
}

void EngineTest::valueRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("error");     // 0: accepted
    QTest::addColumn<QVariant>("stored");

    // Company holds 150 characters: 150 is stored and 151 is refused as TooLong.
    const QString s150(150, u'x'), s151(151, u'x');
    QTest::newRow("text at its size") << "Company" << QVariant(s150) << 0 << QVariant(s150);
    QTest::newRow("text over its size") << "Company" << QVariant(s151) << int(EngineError::TooLong) << QVariant();
    // A null QString is still a zero-length text here and refused; only QVariant() is a null
    // value.
    QTest::newRow("zero-length text") << "City" << QVariant(QString()) << int(EngineError::ZeroLength) << QVariant();
    QTest::newRow("zero-length memo") << "Remarks" << QVariant(QString("")) << int(EngineError::ZeroLength) << QVariant();
    QTest::newRow("blank text") << "City" << QVariant(QStringLiteral(" ")) << 0 << QVariant(QStringLiteral(" "));
    QTest::newRow("null text") << "City" << QVariant() << 0 << QVariant();
    QTest::newRow("long max") << "Index@" << QVariant(2147483647LL) << 0 << QVariant(2147483647);
    QTest::newRow("long over 32 bits") << "Index@" << QVariant(2147483648LL) << int(EngineError::Overflow) << QVariant();
    QTest::newRow("long under 32 bits") << "Index@" << QVariant(-2147483649LL) << int(EngineError::Overflow) << QVariant();
    // Into a Long field a fraction rounds to the nearest whole: 7.6 becomes 8.
    QTest::newRow("double into long rounds") << "Tally" << QVariant(7.6) << 0 << QVariant(8);
    // A half rounds to the even neighbour: 6.5 becomes 6.
    QTest::newRow("half rounds to even") << "Tally" << QVariant(6.5) << 0 << QVariant(6);
    // The card number takes no rounding: 7.6 is refused with Conversion instead.
    QTest::newRow("card number not whole") << "Index@" << QVariant(7.6) << int(EngineError::Conversion) << QVariant();
    // Text holding a number, blanks around it, converts: " 42 " stores 42.
    QTest::newRow("numeric text into long") << "Index@" << QVariant(QStringLiteral(" 42 ")) << 0 << QVariant(42);
    QTest::newRow("letters into long") << "Index@" << QVariant(QStringLiteral("abc")) << int(EngineError::Conversion) << QVariant();
    QTest::newRow("double keeps fraction") << "Staff" << QVariant(123456789012.25) << 0 << QVariant(123456789012.25);
    QTest::newRow("not a date") << "Met" << QVariant(QStringLiteral("31/02/2020x")) << int(EngineError::Conversion) << QVariant();
    QTest::newRow("date") << "Met" << QVariant(QDate(2026, 12, 14)) << 0 << QVariant(QDate(2026, 12, 14));
    QTest::newRow("date and time") << "Met" << QVariant(QDateTime(QDate(1999, 1, 2), QTime(13, 4, 5))) << 0
                                   << QVariant(QDateTime(QDate(1999, 1, 2), QTime(13, 4, 5)));
    QTest::newRow("null yes/no reads false") << "Active" << QVariant() << 0 << QVariant(false);
    // Currency keeps four decimals: 1.23456 rounds to 1.2346.
    QTest::newRow("currency keeps four decimals") << "Fee" << QVariant(1.23456) << 0 << QVariant(1.2346);
    // From text too: "-12.34564" stores -12.3456.
    QTest::newRow("currency from text") << "Fee" << QVariant(QStringLiteral("-12.34564")) << 0 << QVariant(-12.3456);
    QTest::newRow("currency whole") << "Fee" << QVariant(99) << 0 << QVariant(99.0);
    QTest::newRow("currency out of range") << "Fee" << QVariant(1e16) << int(EngineError::Overflow) << QVariant();
}

void EngineTest::valueRules()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, error);
    QFETCH(QVariant, stored);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("v.ddb")));
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    // Fee (Currency) and Tally (Long) are not fixture columns and are added before each row runs.
    md.Fields().Append(md.CreateField(QStringLiteral("Fee"), dbCurrency));
    md.Fields().Append(md.CreateField(QStringLiteral("Tally"), dbLong));
    Recordset rs = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 3"));
    rs.Edit();
    try {
        rs.setValue(field, value);
        rs.Update();
        // The row expected an error; when a write succeeds the expected code must be 0.
        QCOMPARE(error, 0);
    } catch (const EngineError &e) {
        // On refusal only the code is compared, and nothing is read back.
        QCOMPARE(int(e.code()), error);
        return;
    }
    // When the card number itself was changed, card 3 is found again by its company name.
    const QString where = field == QLatin1String("Index@") ? QStringLiteral("[Company] = 'beta_works 100%'") : QStringLiteral("[Index@] = 3");
    const QVariant back = db.OpenRecordset(QStringLiteral("Select * from MainData where ") + where).Fields(field);
    QCOMPARE(back, stored);
}

void EngineTest::writesOfChangingColumnSets()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("w.ddb")));
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    // Rows added with different columns set, one after another.
    const QList<QStringList> sets = {{"Index@", "Company", "Met"}, {"Index@", "Company"}, {"Index@", "Company", "Met"}};
    for (int k = 0; k < sets.size(); ++k) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), 100 + k);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Added %1").arg(k));
        if (sets[k].contains(QStringLiteral("Met")))
            rs.setValue(QStringLiteral("Met"), QStringLiteral("2024-02-%1").arg(10 + k));
        // Before Update the new row already shows Met converted to a date and time at midnight,
        // and null where Met was not set.
        QCOMPARE(rs.Fields(QStringLiteral("Met")),
                 sets[k].contains(QStringLiteral("Met")) ? QVariant(QDateTime(QDate(2024, 2, 10 + k), QTime(0, 0))) : QVariant());
        rs.Update();
    }
    // A column added while the recordset is open: later rows still go in.
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    // The column is added while rs stays open; the next AddNew still stores a row.
    md.Fields().Append(md.CreateField(QStringLiteral("Extra"), dbText));
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), 200);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("After"));
    rs.Update();
    // An edit shows what it wrote until the cursor moves.
    Recordset one = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 102"));
    one.Edit();
    one.setValue(QStringLiteral("Met"), QDate(2025, 3, 4));
    one.Update();
    // After Update the recordset shows what it wrote, including the unchanged Company.
    QCOMPARE(one.Fields(QStringLiteral("Met")), QVariant(QDateTime(QDate(2025, 3, 4), QTime(0, 0))));
    QCOMPARE(one.Fields(QStringLiteral("Company")), QVariant(QStringLiteral("Added 2")));

    QCOMPARE(db.OpenRecordset(QStringLiteral("Select [Met] from MainData where [Index@] = 100")).Fields(0), QVariant(QDate(2024, 2, 10)));
    QVERIFY(db.OpenRecordset(QStringLiteral("Select [Met] from MainData where [Index@] = 101")).Fields(0).isNull());
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select [Met] from MainData where [Index@] = 102")).Fields(0), QVariant(QDate(2025, 3, 4)));
    // Four cards from 100 on: 100, 101, 102 and 200.
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select count(*) from MainData where [Index@] >= 100")).Fields(0).toInt(), 4);
}

void EngineTest::storedValuesReadBack()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("sv.ddb")));
    Recordset rs = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 1"));
    QCOMPARE(rs.Fields(QStringLiteral("Index@")).typeId(), int(QMetaType::Int));
    QCOMPARE(rs.Fields(QStringLiteral("Staff")).typeId(), int(QMetaType::Double));
    QCOMPARE(rs.Fields(QStringLiteral("Active")).typeId(), int(QMetaType::Bool));
    QCOMPARE(rs.Fields(QStringLiteral("Company")).typeId(), int(QMetaType::QString));
    QVERIFY(rs.Fields(QStringLiteral("Met")).isNull());
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("Company"))), int(dbText));
    QCOMPARE(rs.fieldSize(rs.fieldIndex(QStringLiteral("Company"))), 150);
    QCOMPARE(rs.fieldType(rs.fieldIndex(QStringLiteral("Met"))), int(dbDate));
    QCOMPARE(rs.FieldCount(), 7);   // the row id the engine keeps for updates is not a field
    // An unknown name gives -1 from fieldIndex, but throws when read through Fields.
    QCOMPARE(rs.fieldIndex(QStringLiteral("nope")), -1);
    QVERIFY_THROWS_EXCEPTION(EngineError, rs.Fields(QStringLiteral("nope")));
}

void EngineTest::yesNoColumnAddedLaterReadsFalse()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("y.ddb")));
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    md.Fields().Append(md.CreateField(QStringLiteral("Vip"), dbBoolean));
    // The new column is null on all five existing cards, and null reads as False, so all five
    // match "= FALSE".
    Recordset rs = db.OpenRecordset(QStringLiteral("Select * from MainData where [Vip] = FALSE"));
    rs.MoveLast();
    QCOMPARE(rs.RecordCount(), 5);
    QCOMPARE(rs.Fields(QStringLiteral("Vip")), QVariant(false));
}

// Values another program stored in the file read by their column's type:
// every nonzero Yes/No value is True, Currency has four decimals.
void EngineTest::valuesWrittenBySqlReadByTheirType_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<QString>("matches");   // a criterion the row meets
    QTest::addColumn<QString>("misses");    // one it does not
    // -1, 2 and 0.5 are stored straight through SQLite, as another program would; the engine's own
    // statements refuse them (statementsStoreOnlyWhatTheColumnsHold), but reading takes any
    // nonzero value as True.
    QTest::newRow("yes/no -1") << "Active" << QVariant(-1) << QVariant(true) << "[Active] = TRUE" << "[Active] = FALSE";
    QTest::newRow("yes/no 2") << "Active" << QVariant(2) << QVariant(true) << "TRUE = [Active]" << "[Active] <> TRUE";
    QTest::newRow("yes/no fraction") << "Active" << QVariant(0.5) << QVariant(true) << "([Active] = True)" << "NOT ([Active] = TRUE)";
    QTest::newRow("yes/no 0") << "Active" << QVariant(0) << QVariant(false) << "[Active] <> TRUE" << "[Active] = TRUE";
    // 1.23456 stored raw reads back as 1.2346, and comparisons see the value above 1.2 and below
    // 2.
    QTest::newRow("currency") << "Fee" << QVariant(1.23456) << QVariant(1.2346) << "[Fee] > 1.2" << "[Fee] > 2";
}

void EngineTest::valuesWrittenBySqlReadByTheirType()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QVariant, read);
    QFETCH(QString, matches);
    QFETCH(QString, misses);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("w.ddb")));
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    md.Fields().Append(md.CreateField(QStringLiteral("Fee"), dbCurrency));
    // Double-quoted names and raw SQLite go round the engine's value rules, so the value lands in
    // the file as given.
    const QByteArray sql = QStringLiteral("UPDATE MainData SET \"%1\" = %2 WHERE \"Index@\" = 2").arg(field, value.toString()).toUtf8();
    QCOMPARE(sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const QString card = QStringLiteral("Select * from MainData where [Index@] = 2 AND ");
    Recordset rs = db.OpenRecordset(card + matches);
    QVERIFY(!rs.Eof());
    QCOMPARE(rs.Fields(field), read);
    // The criterion the value must fail finds no row, so comparisons use the read value, not the
    // raw one.
    QVERIFY(db.OpenRecordset(card + misses).Eof());
}

void EngineTest::recordCountAndNulls()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("n.ddb")));
    Recordset empty = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 99"));
    QVERIFY(empty.Eof());
    QCOMPARE(empty.RecordCount(), 0);
    // An empty recordset has no current row: reading, MoveNext and MoveLast all throw.
    QVERIFY_THROWS_EXCEPTION(EngineError, empty.Fields(0));
    QVERIFY_THROWS_EXCEPTION(EngineError, empty.MoveNext());
    QVERIFY_THROWS_EXCEPTION(EngineError, empty.MoveLast());

    Recordset all = db.OpenRecordset(QStringLiteral("Select * from MainData"));
    QVERIFY(all.RecordCount() > 0);
    all.MoveLast();
    QCOMPARE(all.RecordCount(), 5);
    // Card 4 is last in stored order, so MoveLast lands on it.
    QCOMPARE(all.Fields(QStringLiteral("Index@")).toInt(), 4);
    all.MoveNext();
    QVERIFY(all.Eof());
    all.MoveFirst();
    QCOMPARE(all.Fields(QStringLiteral("Index@")).toInt(), 1);
    QVERIFY(all.Fields(QStringLiteral("Met")).isNull());
}

void EngineTest::editAndDeleteThroughRecordset()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("e.ddb")));
    Recordset rs = db.OpenRecordset(QStringLiteral("Select * from MainData"));
    QVERIFY(rs.Updatable());
    // The recordset opens on card 1; one MoveNext moves to card 2, the second row in stored order.
    rs.MoveNext();   // card 2
    rs.Edit();
    rs.setValue(QStringLiteral("City"), QStringLiteral("Nice"));
    rs.Update();
    QCOMPARE(rs.Fields(QStringLiteral("City")).toString(), QStringLiteral("Nice"));
    rs.Delete();
    // After Delete the current row is gone, so reading it throws until the cursor moves.
    QVERIFY_THROWS_EXCEPTION(EngineError, rs.Fields(0));
    // The next row after the deleted card 2 is card 3.
    rs.MoveNext();
    QCOMPARE(rs.Fields(QStringLiteral("Index@")).toInt(), 3);
    rs.Close();
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("MainData")), QStringLiteral("Index@")), (QStringList{"1", "3", "5", "4"}));

    // DISTINCT rows have no single stored row behind them, so the recordset is not updatable and
    // Edit throws.
    Recordset ro = db.OpenRecordset(QStringLiteral("Select DISTINCT [Active] from MainData"));
    QVERIFY(!ro.Updatable());
    QVERIFY_THROWS_EXCEPTION(EngineError, ro.Edit());
    Recordset browse = db.OpenRecordset(QStringLiteral("MainData"));
    // setValue without a preceding Edit or AddNew throws.
    QVERIFY_THROWS_EXCEPTION(EngineError, browse.setValue(0, 1));   // no Edit or AddNew
    // A unique index refuses a second card with the same number.
    browse.AddNew();
    browse.setValue(QStringLiteral("Index@"), 1);
    // The second card numbered 1 is refused on Update, when the unique index is checked.
    QVERIFY_THROWS_EXCEPTION(EngineError, browse.Update());
}

void EngineTest::storedQueries()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("q.ddb")));
    db.CreateQueryDef(QStringLiteral("Big firms&"),
                      QStringLiteral("SELECT [Index@],[Company],[Staff] FROM  MainData   WHERE [Staff] > 10 ORDER BY [Index@]"));
    db.CreateQueryDef(QStringLiteral("agents"), QStringLiteral("Select [Index] from Agent"));
    QCOMPARE(db.QueryDefs().Count(), 2);
    // Queries are listed by name ignoring case: "agents" before "Big firms&", though 'B' sorts
    // before 'a' by byte value.
    QCOMPARE(db.QueryDefs()[0].Name, QStringLiteral("agents"));   // listed by name
    const QString sql = db.QueryDefs()[QStringLiteral("big FIRMS&")].SQL;
    // The stored SQL is laid out anew: runs of blanks collapsed, each clause on its own line,
    // lines ended by CR LF, and a final semicolon.
    QCOMPARE(sql, QStringLiteral("SELECT [Index@],[Company],[Staff]\r\nFROM MainData\r\nWHERE [Staff] > 10\r\nORDER BY [Index@];\r\n"));
    QVERIFY(db.QueryDefs().contains(QStringLiteral("BIG firms&")));

    // Run by name, and used as a subquery in brackets.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Big firms&")), QStringLiteral("Company")),
             (QStringList{"Alpha Trading", "Émile & Fils", "émile Import"}));
    // Big firms& keeps Staff above 10 (cards 1, 2, 4); of those, cards 1 and 4 are active.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ANY (Select [Index@] From [Big firms&]) AND [Active] = TRUE")),
                    QStringLiteral("Index@")),
             (QStringList{"1", "4"}));

    // Query names clash ignoring case, as table names do.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CreateQueryDef(QStringLiteral("BIG FIRMS&"), QStringLiteral("Select * from MainData")));
    // A query naming a column that does not exist is refused when created, not when first run.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CreateQueryDef(QStringLiteral("bad&"), QStringLiteral("Select [Nope] from MainData")));
    db.QueryDefs().Delete(QStringLiteral("agents"));
    QCOMPARE(db.QueryDefs().Count(), 1);
    // Stored queries are not tables.
    QVERIFY(!db.TableDefs().names().join(u',').contains(u'~'));
}

void EngineTest::storedQueryIsASelect_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << QStringLiteral("Delete * from MainData");
    QTest::newRow("update") << QStringLiteral("Update MainData SET [City] = 'x'");
    QTest::newRow("insert") << QStringLiteral("Insert Into Agent ([Index]) VALUES (9)");
}

void EngineTest::storedQueryIsASelect()
{
    QFETCH(QString, sql);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("qs.ddb")));
    // A stored query must be a SELECT; delete, update and insert are refused and nothing is
    // stored.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CreateQueryDef(QStringLiteral("Action&"), sql));
    QVERIFY(!db.QueryDefs().contains(QStringLiteral("Action&")));
    QCOMPARE(db.QueryDefs().Count(), 0);
    // A query that only lives in memory is not stored and not refused.
    QCOMPARE(db.CreateQueryDef(QString(), sql).SQL, sql);
}

void EngineTest::transactionsRollBack()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("x.ddb")));
    db.BeginTrans();
    db.Execute(QStringLiteral("Delete * from MainData"));
    // Rollback undoes the delete, so all five cards are still there.
    db.Rollback();
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    rs.MoveLast();
    QCOMPARE(rs.RecordCount(), 5);
    // After Rollback no transaction is open, so CommitTrans throws.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CommitTrans());
}

void EngineTest::compactWritesACheckedCopy()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("big.ddb"));
    makeFixture(path).Close();
    const QString copy = dir.path(QStringLiteral("temp~.ddb"));
    // The target name must be new: CompactDatabase writes the copy there and leaves the original
    // untouched.
    DBEngine::CompactDatabase(path, copy);
    Database db = DBEngine::OpenDatabase(copy);
    QCOMPARE(db.TableDefs().names(), (QStringList{"Location", "MainData", "Agent", "tOptions", "Telefon", "PriceList", "TCoop"}));
    QCOMPARE(db.TableDefs()[QStringLiteral("MainData")].Indexes()[0].Name, QStringLiteral("Index"));
    db.Close();
    // The target must not exist; nothing is overwritten.
    QVERIFY_THROWS_EXCEPTION(EngineError, DBEngine::CompactDatabase(path, copy));
    // A missing source is refused before any target file is made.
    QVERIFY_THROWS_EXCEPTION(EngineError, DBEngine::CompactDatabase(dir.path(QStringLiteral("none.ddb")), dir.path(QStringLiteral("n2.ddb"))));
    QVERIFY(!QFile::exists(dir.path(QStringLiteral("n2.ddb"))));
}

void EngineTest::compactRefusesADamagedCopy_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("a page overwritten") << "page";
    QTest::newRow("a row missing") << "row";
    QTest::newRow("not flushed to the disk") << "flush";
    QTest::newRow("its folder not flushed") << "folder";
}

void EngineTest::readAheadReadsWhatTheFileHoldsNow_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("rows changed") << "update";
    QTest::newRow("cut short") << "truncate";
}

// A connection that reads ahead sees another connection's change at its next
// read, and reads a file cut short as damaged, not as it was.
void EngineTest::readAheadReadsWhatTheFileHoldsNow()
{
    QFETCH(QString, change);
    tvtest::TempFolder dir;
    const QByteArray path = QFile::encodeName(dir.path(QStringLiteral("r.db")));
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(path.constData(), &writer), SQLITE_OK);
    // The small table lies in the file's first block, the large one after it
    // over many blocks, with rows that straddle two.
    QCOMPARE(sqlite3_exec(writer,
                          "CREATE TABLE t(v INTEGER, pad TEXT);"
                          "CREATE TABLE big(v INTEGER, pad TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                          " INSERT INTO t SELECT i, printf('%.*c', 250, 'x') FROM n;"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000)"
                          " INSERT INTO big SELECT i, printf('%.*c', 250 + i % 7, 'x') FROM n;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3 *reader = nullptr;
    // The reader opens through readAheadFiles(), the file layer under test; the writer uses
    // SQLite's default one.
    QCOMPARE(sqlite3_open_v2(path.constData(), &reader, SQLITE_OPEN_READONLY, readAheadFiles()), SQLITE_OK);
    const auto total = [reader](const char *sql, int &rc) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(reader, sql, -1, &st, nullptr);
        rc = sqlite3_step(st);
        const qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    int rc = 0;
    // Sum of v is 8000 × 8001 / 2; each pad is 250 + i % 7 long, 8000 × 250 plus the sum of i % 7
    // for i from 1 to 8000: 1142 full cycles of 21 plus 21 for 7995 to 8000, 24003.
    QCOMPARE(total("SELECT sum(v + length(pad)) FROM big", rc), qint64(8000) * 8001 / 2 + 8000 * 250 + 24003);
    // The first block, with the file's header, is the last one read.
    QCOMPARE(total("SELECT sum(v) FROM t", rc), qint64(200) * 201 / 2);
    if (change == QLatin1String("update")) {
        QCOMPARE(sqlite3_exec(writer, "UPDATE t SET v = v + 1", nullptr, nullptr, nullptr), SQLITE_OK);
        // Adding 1 to each of the 200 rows raises the sum by 200, and the reader must see it at
        // its next read.
        QCOMPARE(total("SELECT sum(v) FROM t", rc), qint64(200) * 201 / 2 + 200);
    } else {
        QFile f(QFile::decodeName(path));
        // Cutting the file to 4096 bytes leaves only its first block; the reader must report this,
        // not answer from blocks read earlier.
        QVERIFY(f.resize(4096));
        QCOMPARE(total("SELECT sum(v) FROM t", rc), qint64(-1));
        // The low byte is the primary SQLite result code, so extended codes of SQLITE_CORRUPT
        // count too.
        QVERIFY2((rc & 0xFF) == SQLITE_CORRUPT, sqlite3_errstr(rc));
    }
    sqlite3_close(reader);
    sqlite3_close(writer);
}

void EngineTest::compactRefusesADamagedCopy()
{
    QFETCH(QString, damage);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("c.ddb"));
    {
        Database db = makeFixture(path);
        db.BeginTrans();
        // Cards 10 to 399 with long names fill enough pages that cutting, overwriting or losing a
        // row changes the copy for certain.
        for (int n = 10; n < 400; ++n)
            db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [Remarks]) VALUES (?, ?, ?)"),
                       {n, QStringLiteral("Company %1 with a name long enough to fill pages").arg(n), QStringLiteral(" ")});
        db.CommitTrans();
        db.Close();
    }
    const QString copy = dir.path(QStringLiteral("temp~.ddb"));
    // The flush fault returns an errno for one path: EIO for the copy itself, ENOSPC for its
    // folder; 0 leaves a flush alone.
    testing::setFlushFault([&damage, &copy](const QString &flushed) {
        if (damage == QLatin1String("flush") && flushed == copy)
            return EIO;
        if (damage == QLatin1String("folder") && flushed == QFileInfo(copy).absolutePath())
            return ENOSPC;
        return 0;
    });
    // The hook runs on the written copy, so its damage is what the engine's check of the copy must
    // find.
    testing::setCompactionCopyHook([&damage](const QString &written) {
        if (damage == QLatin1String("flush") || damage == QLatin1String("folder"))
            return;
        if (damage == QLatin1String("row")) {
            sqlite3 *raw = nullptr;
            sqlite3_open(QFile::encodeName(written).constData(), &raw);
            // Rowid 20 belongs to one of the cards added above (the fixture holds rowids 1 to 5),
            // so the copy has one card fewer than the original.
            sqlite3_exec(raw, "DELETE FROM MainData WHERE rowid = 20", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            return;
        }
        QFile f(written);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncate")) {
            f.resize(f.size() / 2);
        } else {
            // The fourth-to-last page of the copy, 3 × 4096 bytes before its end, is overwritten
            // whole.
            f.seek(f.size() - 3 * 4096);
            f.write(QByteArray(4096, '\x5a'));
        }
    });
    QVERIFY_THROWS_EXCEPTION(EngineError, DBEngine::CompactDatabase(path, copy));
    // Hooks and faults are cleared before the second compaction, so it must succeed into the same
    // path: nothing from the failed run is left in its way.
    testing::setCompactionCopyHook({});
    testing::setFlushFault({});
    QVERIFY(!QFile::exists(copy));
    DBEngine::CompactDatabase(path, copy);
    QVERIFY(QFile::exists(copy));
}

void EngineTest::failedCommitLeavesACleanConnection_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("statement") << "statement";
    QTest::newRow("stored query") << "query";
    QTest::newRow("transaction") << "transaction";
}

// Another program reading the file (a grid with its statement half read)
// makes a commit fail: the change is undone, the error says so, and the
// connection saves again once the reader is gone.
void EngineTest::failedCommitLeavesACleanConnection()
{
    QFETCH(QString, change);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("c.ddb"));
    makeFixture(path).Close();
    Database db = DBEngine::OpenDatabase(path);
    // A zero timeout makes the busy save fail at once instead of waiting out a reader that never
    // lets go.
    sqlite3_busy_timeout(db.handle(), 0);   // the reader stays; waiting for it changes nothing
    const auto save = [&](const QString &city) {
        const QString sql = QStringLiteral("UPDATE MainData SET [City] = ? WHERE [Index@] = 1");
        if (change == QLatin1String("statement"))
            db.Execute(sql, {city});
        else if (change == QLatin1String("query"))
            db.QueryDefs().Append({city, QStringLiteral("SELECT * FROM MainData")});
        else {
            db.BeginTrans();
            db.Execute(sql, {city});
            db.CommitTrans();
        }
    };

    tvtest::HalfReadStatement reader(path);
    try {
        save(QStringLiteral("Oslo"));
        QFAIL("the change was reported as saved");
    } catch (const EngineError &e) {
        // The failure reads as Locked, not as a generic error or as a save.
        QCOMPARE(e.code(), EngineError::Locked);
    }
    // No transaction is left open, in the engine or in SQLite, so the next save starts clean.
    QVERIFY(!db.inTransaction());
    QVERIFY(sqlite3_get_autocommit(db.handle()));
    reader.release();

    save(QStringLiteral("Bergen"));
    db.Close();
    db = DBEngine::OpenDatabase(path);
    // After reopening, only the second save is in the file: Bergen is there, Oslo never was.
    if (change == QLatin1String("query")) {
        QVERIFY(db.QueryDefs().contains(QStringLiteral("Bergen")));
        QVERIFY(!db.QueryDefs().contains(QStringLiteral("Oslo")));
    } else {
        QCOMPARE(db.OpenRecordset(QStringLiteral("Select [City] from MainData where [Index@] = 1")).Fields(0).toString(),
                 QStringLiteral("Bergen"));
    }
}

// Another program stores a query of the same name between this one's
// look at the names and its write: the second is refused.
void EngineTest::twoProgramsNeverStoreOneQueryNameTwice()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("q.ddb"));
    makeFixture(path).Close();
    Database mine = DBEngine::OpenDatabase(path);
    Database theirs = DBEngine::OpenDatabase(path);
    // Just before mine starts its next transaction, theirs stores "Paris&", between mine's check
    // of the names and its write.
    tvtest::BeforeNextTransaction other(
        mine.handle(), [&] { theirs.QueryDefs().Append({QStringLiteral("Paris&"), QStringLiteral("SELECT * FROM MainData")}); });
    try {
        // "paris&" differs from "Paris&" only in case, and query names ignore case, so it must be
        // refused.
        mine.QueryDefs().Append({QStringLiteral("paris&"), QStringLiteral("SELECT [City] FROM MainData")});
        QFAIL("a second query of one name was stored");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), EngineError::AlreadyExists);
    }
    QVERIFY(other.ran());
    QCOMPARE(mine.QueryDefs().Count(), 1);
}

void EngineTest::replacingTheFileLosesNoChange_data()
{
    QTest::addColumn<bool>("repair");
    QTest::newRow("compaction") << false;
    QTest::newRow("repair") << true;
}

// Another copy of the program saves while the file is copied and the copy
// put in its place: the save either fails as locked or is in the file
// that takes the original's place; it is never reported done and lost.
void EngineTest::replacingTheFileLosesNoChange()
{
    QFETCH(bool, repair);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("c.ddb"));
    makeFixture(path).Close();
    if (repair) {
        // A damaged card-number index makes Repair rebuild and replace the
        // file; the cards themselves stay writable.
        QVERIFY(tvtest::damageCardNumberIndex(path));
    }
    Database other = DBEngine::OpenDatabase(path);
    bool saved = false;
    bool tried = false;
    // The save runs once at most, however often the hook that calls it fires.
    const auto save = [&] {
        if (tried)
            return;
        tried = true;
        try {
            other.Execute(QStringLiteral("UPDATE MainData SET [City] = 'Bergen' WHERE [Company] = 'Alpha Trading'"));
            saved = true;
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineError::Locked);
        }
    };
    const QString copy = dir.path(QStringLiteral("temp~.ddb"));
    if (repair) {
        // A repair never runs while another copy has the file open: it is
        // refused, and the other copy saves as usual.
        try {
            // A repair needs the file to itself; while other has it open, it is refused as Locked
            // and the file is left as it was.
            DBEngine::RepairDatabase(path);
            QFAIL("the file was repaired while another copy had it open");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineError::Locked);
        }
        save();
        QVERIFY(saved);
        // Closed there, the file is repaired with the save in it.
        other.Close();
        DBEngine::RepairDatabase(path);
    } else {
        // The save is tried while the copy is being written, from the hook the compaction calls on
        // the copy.
        testing::setCompactionCopyHook([&](const QString &) { save(); });
        // The callback puts the copy in the original's place by renaming it over the path.
        DBEngine::CompactDatabase(path, copy, [&] { QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0); });
    }
    testing::setCompactionCopyHook({});
    testing::setFlushFault({});
    QVERIFY(tried);
    other.Close();
    Database db = DBEngine::OpenDatabase(path);
    // Bergen if the save was reported done, Paris if it was refused; either way the report matches
    // the file.
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select [City] from MainData where [Index@] = 1")).Fields(0).toString(),
             saved ? QStringLiteral("Bergen") : QStringLiteral("Paris"));
}

void EngineTest::repairReportsAndRebuilds()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("r.ddb"));
    makeFixture(path).Close();
    // A repair of a sound file reports it sound before and after.
    RepairReport sound = DBEngine::RepairDatabase(path);
    QVERIFY(sound.wasSound && sound.isSound);

    // Break the card-number index behind the engine's back: a row whose
    // number is missing from the index.
    QVERIFY(tvtest::damageCardNumberIndex(path));
    RepairReport fixed = DBEngine::RepairDatabase(path);
    QVERIFY(!fixed.wasSound);
    QVERIFY(fixed.isSound);
    QVERIFY(!fixed.done.isEmpty());
    // Even a repair of the indexes alone keeps the original.
    QCOMPARE(fixed.backupPath, path + QStringLiteral(".damaged"));
    QVERIFY(QFile::exists(fixed.backupPath));
    // The repair's working copy (".repair~") is gone once it has taken the original's place.
    QVERIFY(!QFile::exists(path + QStringLiteral(".repair~")));
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    rs.MoveLast();
    QCOMPARE(rs.RecordCount(), 5);
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 5")).Fields(QStringLiteral("Company")).toString(),
             QStringLiteral("O'Neil [Ltd]"));
}

namespace {

// A card file as the builder writes it, with 2,000 cards.
QString makeCardFile(const QString &path)
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    for (int i = 0; i < 12; ++i)
        d.fields << tv::DesignField{1 + i / 6, QStringLiteral("Field %1").arg(i + 1), i % 4};
    tv::WriteCardFile(path, d);
    Database db = DBEngine::OpenDatabase(path);
    // All 2000 inserts share one transaction, so SQLite commits once instead of once per card.
    db.BeginTrans();
    for (int n = 1; n <= 2000; ++n)
        db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [Field 1], [Field 2], [Remarks]) VALUES (?, ?, ?, ?, ?)"),
                   {n, QStringLiteral("Company %1").arg(n), QStringLiteral("City %1").arg(n % 50), n * 1.5, QStringLiteral(" ")});
    db.CommitTrans();
    db.Close();
    return path;
}

// The pages of one b-tree of a file, by kind ("leaf", "internal").
QList<int> pagesOf(const QString &path, const char *tree, const char *kind)
{
    QList<int> pages;
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    // dbstat lists every page of a b-tree with its kind; ordering by path lists them in tree
    // order, left to right.
    sqlite3_prepare_v2(raw, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY path", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, tree, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, kind, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        pages << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return pages;
}

void overwritePage(const QString &path, int page, char fill)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1 and assumed to be 4096 bytes, so page p starts at (p - 1) × 4096.
    f.seek(qint64(page - 1) * 4096);
    f.write(QByteArray(4096, fill));
}

// Rows of a table that can be read one by one, by row id.
int readableOneByOne(const QString &path, const char *table, int upTo)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string("SELECT * FROM [") + table + "] WHERE rowid = ?1";
    int readable = 0;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        // Each row id is looked up alone, so a damaged page loses only the rows on it and the
        // count is how many cards can still be read one by one.
        for (int id = 1; id <= upTo; ++id) {
            sqlite3_bind_int(st, 1, id);
            if (sqlite3_step(st) == SQLITE_ROW)
                ++readable;
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return readable;
}

// Every row of a table read straight through SQLite, by row id: each value
// with its storage class.
QMap<qint64, QStringList> rowsOf(const QString &path, const char *table)
{
    QMap<qint64, QStringList> rows;
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string("SELECT rowid, * FROM [") + table + "] ORDER BY rowid";
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 1; i < sqlite3_column_count(st); ++i)
                values << QString::number(sqlite3_column_type(st, i)) + u':'
                              + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            rows.insert(sqlite3_column_int64(st, 0), values);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return rows;
}

void execRaw(const QString &path, const char *sql)
{
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(raw);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QByteArray readPage(const QString &path, int page)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(page - 1) * 4096))
        return {};
    return f.read(4096);
}

void writePage(const QString &path, int page, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(page - 1) * 4096));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

}  // namespace

void EngineTest::repairKeepsEveryReadableRow_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("which");   // position among those pages; -1 the last
    QTest::addColumn<char>("fill");
    // Position 20 among MainData's leaf pages is one page of cards in the middle of the tree.
    QTest::newRow("a page of cards, zeroed") << "MainData" << "leaf" << 20 << '\0';
    QTest::newRow("a page of cards, garbage") << "MainData" << "leaf" << 3 << '\x5a';
    QTest::newRow("the last page of cards") << "MainData" << "leaf" << -1 << '\xff';
    QTest::newRow("the first page of cards") << "MainData" << "leaf" << 0 << '\0';
    // A leaf of sqlite_schema holds table entries; zeroing it loses tables from the file's own
    // list.
    QTest::newRow("a page of the table list") << "sqlite_schema" << "leaf" << 0 << '\0';
}

void EngineTest::repairKeepsEveryReadableRow()
{
    QFETCH(QString, tree);
    QFETCH(QString, kind);
    QFETCH(int, which);
    QFETCH(char, fill);
    tvtest::TempFolder dir;
    const QString path = makeCardFile(dir.path(QStringLiteral("cards.ddb")));
    const QList<int> pages = pagesOf(path, tree.toUtf8().constData(), kind.toUtf8().constData());
    // A tree of one page leaves nothing to recover on other pages, so the row cannot be checked on
    // such a file.
    if (pages.size() < 2)
        QSKIP("The table list of this file fits on one page.");
    // The rows of every table are taken before the damage, to compare what the repair saves
    // against them.
    QMap<QString, QMap<qint64, QStringList>> held;
    const QStringList tables = DBEngine::OpenDatabase(path).TableDefs().names();
    for (const QString &table : tables)
        held.insert(table, rowsOf(path, table.toUtf8().constData()));
    const QMap<qint64, QStringList> cardRows = held.value(QStringLiteral("MainData"));
    QCOMPARE(cardRows.size(), 2000);
    overwritePage(path, which < 0 ? pages.last() : pages.at(which), fill);
    // How many cards are still readable by row id, which is the number the repair must keep.
    const int readable = readableOneByOne(path, "MainData", 2000);

    const RepairReport report = DBEngine::RepairDatabase(path, tv::CardFileTables);
    QVERIFY(!report.wasSound);
    QVERIFY(QFile::exists(path + QStringLiteral(".damaged")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".repair~")));

    // The table list was damaged, not the cards' pages.
    if (tree != QLatin1String("MainData")) {
        // With part of the table list lost, the file may have lost tables
        // the open check needs: the repair never calls it sound.
        QVERIFY(!report.isSound);
        // The tables whose entries were lost are made again with the rows
        // their pages left behind: every card, and only rows they held.
        QCOMPARE(rowsOf(path, "MainData"), cardRows);
        for (const RepairReport::TableRows &t : report.tables) {
            const QByteArray table = t.table.toUtf8();
            const QMap<qint64, QStringList> now = rowsOf(path, table.constData());
            // Each table the repair made again holds as many rows as the report says were saved,
            // each one a row it had before.
            QCOMPARE(qint64(now.size()), t.saved);
            for (auto row = now.cbegin(); row != now.cend(); ++row)
                QCOMPARE(row.value(), held.value(t.table).value(row.key()));
        }
        return;
    }
    Database db = DBEngine::OpenDatabase(path);
    // Every table of the format is there again.
    for (const char *table : {"Location", "SupportRemainder", "tOptions", "Agent", "tArchiv"})
        QVERIFY2(db.TableDefs().contains(QString::fromLatin1(table)), table);
    // The cards keep their unique index.
    TableDef cards = db.TableDefs()[QStringLiteral("MainData")];
    QVERIFY(cards.Indexes().contains(QStringLiteral("Index")));
    QVERIFY(cards.Indexes()[QStringLiteral("Index")].Unique);
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    rs.MoveLast();
    const int kept = rs.RecordCount();
    qInfo("%s: %d of 2000 cards readable one by one, %d kept", QTest::currentDataTag(), readable, kept);
    // The repair keeps exactly the cards that could be read one by one: none lost beyond the
    // damage, none made up.
    QCOMPARE(kept, readable);
    QVERIFY(kept < 2000);
    // The report counts what was saved and lost; a repair that lost cards
    // never calls the file sound.
    QVERIFY(!report.isSound);
    const auto it = std::find_if(report.tables.cbegin(), report.tables.cend(),
                                 [](const RepairReport::TableRows &t) { return t.table == QLatin1String("MainData"); });
    QVERIFY(it != report.tables.cend());
    QCOMPARE(it->saved, qint64(kept));
    // Lost cards are either counted or marked as lost at the tail of the table, where they cannot
    // be counted.
    QVERIFY(it->lost > 0 || it->tailLost);
    QVERIFY(it->lost <= 2000 - kept);
    // The cards kept are whole and in their order.
    QList<int> numbers;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        numbers << rs.Fields(QStringLiteral("Index@")).toInt();
    // The kept cards come back in card-number order, the order they were inserted.
    QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
    db.Close();
}

void EngineTest::readErrorsOfADamagedFileAreDamage_data()
{
    QTest::addColumn<int>("rc");
    QTest::addColumn<bool>("damage");
    QTest::newRow("corrupt") << SQLITE_CORRUPT << true;
    // A length read from a damaged cell asks for more memory than any
    // value takes, or more than SQLite allows.
    QTest::newRow("out of memory") << SQLITE_NOMEM << true;
    QTest::newRow("too big") << SQLITE_TOOBIG << true;
    QTest::newRow("short read") << SQLITE_IOERR_SHORT_READ << true;
    QTest::newRow("busy") << SQLITE_BUSY << false;
    QTest::newRow("read failed") << SQLITE_IOERR_READ << false;
}

// A repair takes the errors a damaged file makes SQLite give for damage of
// the row it read, and only those.
void EngineTest::readErrorsOfADamagedFileAreDamage()
{
    QFETCH(int, rc);
    QFETCH(bool, damage);
    QCOMPARE(maintenance::isDamage(rc), damage);
}

// A page whose row ids lie at both ends of 64 bits, out of order: read
// from its pages, every row is kept under its own id.
void EngineTest::repairReadsRowIdsAtTheEndsOf64Bits()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("ends.ddb"));
    makeFixture(path).Close();
    // -2^62, 2^63-2 and 2^63-1 are the ids; the last is the largest a 64-bit row id can be.
    const qint64 ids[] = {-(qint64(1) << 62), std::numeric_limits<qint64>::max() - 1, std::numeric_limits<qint64>::max()};
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // The fixture's cards are deleted so the three rows fit on MainData's root page alone.
    QCOMPARE(sqlite3_exec(raw, "DELETE FROM MainData", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 3; ++i) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO MainData (rowid, [Index@], Company) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, ids[i]);
        sqlite3_bind_int(st, 2, i + 1);
        sqlite3_bind_text(st, 3, qPrintable(QStringLiteral("Card %1").arg(i + 1)), -1, SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const int root = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(raw, "PRAGMA page_size", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const qint64 pageSize = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    // The last two cells change places: the page holds -2^62, 2^63-1, 2^63-2.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The root page starts at (root - 1) × pageSize; its first 16 bytes hold the b-tree page
    // header and the first cell pointers.
    QVERIFY(f.seek((root - 1) * pageSize));
    const QByteArray head = f.read(16);
    // 0x0d is SQLite's kind of a table leaf page, and byte 4 is the low byte of its cell count, 3:
    // the page checked is the one about to change.
    QCOMPARE(quint8(head[0]), quint8(0x0d));
    QCOMPARE(quint8(head[4]), quint8(3));
    QVERIFY(f.seek((root - 1) * pageSize + 10));
    // The cell pointers start at byte 8, two bytes each, so bytes 10-11 and 12-13 are those of the
    // second and third cells; swapping them puts 2^63-1 before 2^63-2.
    f.write(head.mid(12, 2) + head.mid(10, 2));
    f.close();

    const RepairReport report = DBEngine::RepairDatabase(path, tv::CardFileTables);
    QVERIFY(!report.isSound);
    Database db = DBEngine::OpenDatabase(path);
    for (int i = 0; i < 3; ++i) {
        // Each row must be found under its own id with its own company, though the page held the
        // ids out of order.
        Recordset rs = db.OpenRecordset(QStringLiteral("SELECT Company FROM MainData WHERE rowid = %1").arg(ids[i]));
        QVERIFY2(!rs.Eof(), qPrintable(QString::number(ids[i])));
        QCOMPARE(rs.Fields(QStringLiteral("Company")).toString(), QStringLiteral("Card %1").arg(i + 1));
    }
    db.Close();
}

void EngineTest::repairFindsTheRowsOfALostTable_data()
{
    QTest::addColumn<bool>("longRemarks");   // remarks that spill to overflow pages
    QTest::addColumn<QString>("damage");     // besides the lost entry of the cards table
    QTest::newRow("cards") << false << "";
    QTest::newRow("cards with long remarks") << true << "";
    QTest::newRow("a page of cards with garbage cells") << false << "garbage cells";
    QTest::newRow("a looping chain of remarks") << true << "looping chain";
}

void EngineTest::repairFindsTheRowsOfALostTable()
{
    QFETCH(bool, longRemarks);
    QFETCH(QString, damage);
    tvtest::TempFolder dir;
    const QString path = makeCardFile(dir.path(QStringLiteral("cards.ddb")));
    // hex() of 5000 to 5049 random bytes gives remarks over 10,000 characters, more than a
    // 4096-byte page, so each spills to overflow pages.
    if (longRemarks)
        execRaw(path, "UPDATE MainData SET Remarks = 'Remark ' || rowid || ' ' || hex(randomblob(5000 + rowid % 50))");
    const QMap<qint64, QStringList> before = rowsOf(path, "MainData");
    QCOMPARE(before.size(), 2000);

    // The cards that the damage leaves no way to read.
    int damaged = 0;
    if (damage == QLatin1String("garbage cells")) {
        // Cell pointers off the page, into the last bytes of the page, and
        // cells whose sizes run far past the page.
        const int page = pagesOf(path, "MainData", "leaf").at(3);
        QByteArray bytes = readPage(path, page);
        // Bytes 3 and 4 of a leaf page header hold its cell count, high byte first.
        const int cells = quint8(bytes[3]) << 8 | quint8(bytes[4]);
        QVERIFY(cells > 3);
        for (int i = 0; i < cells; ++i) {
            char *pointer = bytes.data() + 8 + 2 * i;
            const int at = quint8(pointer[0]) << 8 | quint8(pointer[1]);
            if (i % 3 == 0) {
                // Every third cell pointer points past the end of a 4096-byte page, to 0xFFF0 - i.
                pointer[0] = char(0xff), pointer[1] = char(0xf0 - i);
            } else if (i % 3 == 1) {
                // 0x0FFE is 4094, two bytes before the end of the page, too near it for a whole
                // cell.
                pointer[0] = char(0x0f), pointer[1] = char(0xfe);
            } else {
                // The first nine bytes of the cell are set to 0xFF, so its size reads as far
                // larger than any page.
                for (int b = 0; b < 9 && at + b < bytes.size(); ++b)
                    bytes[at + b] = char(0xff);
            }
        }
        writePage(path, page, bytes);
        // Every cell of the page is damaged in one of the three ways, so all its cards may be
        // lost.
        damaged = cells;
    } else if (damage == QLatin1String("looping chain")) {
        // An overflow page of a card's remark that leads on to another
        // leads back to itself.
        for (const int page : pagesOf(path, "MainData", "overflow")) {
            QByteArray bytes = readPage(path, page);
            // An overflow page whose next-page number (its first four bytes) is 0 ends its chain;
            // only a page that leads on is made to loop.
            if (bytes.left(4) == QByteArray(4, '\0'))
                continue;
            // The next-page number is set to the page's own number, high byte first, so following
            // the chain never ends.
            bytes[0] = char(page >> 24), bytes[1] = char(page >> 16), bytes[2] = char(page >> 8), bytes[3] = char(page);
            writePage(path, page, bytes);
            damaged = 1;
            break;
        }
        QCOMPARE(damaged, 1);
    }
    // The cards table's entry in the table list is lost; its pages are not.
    execRaw(path, "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE type = 'table' AND name = 'MainData'");

    const RepairReport report = DBEngine::RepairDatabase(path, tv::CardFileTables);
    QVERIFY(!report.wasSound);
    // The table was made again: never sound. Every page of the file was
    // read, so its rows found in loose pages are all of them, unless
    // cells could not be read.
    QVERIFY(!report.isSound);
    // Cards are reported lost exactly when cells were damaged.
    QCOMPARE(report.rowsLost, damaged > 0);
    const auto it = std::find_if(report.tables.cbegin(), report.tables.cend(),
                                 [](const RepairReport::TableRows &t) { return t.table == QLatin1String("MainData"); });
    QVERIFY(it != report.tables.cend());
    QVERIFY(it->remade);

    const QMap<qint64, QStringList> after = rowsOf(path, "MainData");
    qInfo("%s: %lld of 2000 cards found again", QTest::currentDataTag(), qlonglong(after.size()));
    QCOMPARE(it->saved, qint64(after.size()));
    // The report names how many rows were found in loose pages, the same number the table now
    // holds.
    QVERIFY(report.done.contains(QStringLiteral("%1 rows of table MainData were found again in loose pages.").arg(after.size())));
    // Every card found again is whole, under its own row id.
    for (auto card = after.cbegin(); card != after.cend(); ++card)
        QCOMPARE(card.value(), before.value(card.key()));
    // Without damage every card is found again; with it, at most the damaged cells are lost and at
    // least one card is.
    if (damaged == 0)
        QCOMPARE(after.size(), before.size());
    else
        QVERIFY(after.size() >= before.size() - damaged && after.size() < before.size());

    // The cards keep their unique index.
    QVERIFY(!report.uniqueIndexLost);
    Database db = DBEngine::OpenDatabase(path);
    TableDef cards = db.TableDefs()[QStringLiteral("MainData")];
    QVERIFY(cards.Indexes().contains(QStringLiteral("Index")));
    QVERIFY(cards.Indexes()[QStringLiteral("Index")].Unique);
    if (damaged == 0)
        QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 1234")).Fields(QStringLiteral("Company")).toString(),
                 QStringLiteral("Company 1234"));
    db.Close();
}

void EngineTest::readErrorsAreReportedNotTakenForNoRows_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("statement");   // a piece of the SQL of the read that fails
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("code");
    const int locked = EngineError::Locked, damaged = EngineError::Damaged, io = EngineError::Io;
    auto row = [](const char *tag, const char *call, const char *statement, int rc, int code) {
        QTest::newRow(tag) << QString::fromLatin1(call) << QString::fromLatin1(statement) << rc << code;
    };
    // Each row names a read by a piece of its SQL; when that read fails with the given SQLite
    // code, the call must throw the matching engine code.
    row("table looked up by name", "open table", "AND name = ?1 COLLATE NOCASE", SQLITE_BUSY, locked);
    row("stored query's text", "open query", "SELECT sql FROM", SQLITE_CORRUPT, damaged);
    row("count of stored queries", "count queries", "count(*)", SQLITE_BUSY, locked);
    row("stored query by position", "query by position", "LIMIT 1 OFFSET", SQLITE_IOERR, io);
    row("stored query by name", "query exists", "SELECT 1 FROM \"~queries\"", SQLITE_BUSY, locked);
    row("table names", "table names", "type='table' ORDER BY rowid", SQLITE_CORRUPT, damaged);
    row("a table's indexes", "table design", "pragma_index_list(?1) WHERE origin", SQLITE_BUSY, locked);
    row("columns a statement writes", "statement", "SELECT name, type FROM pragma_table_info", SQLITE_BUSY, locked);
    row("text order at open", "open file", "object = '') AND name", SQLITE_BUSY, locked);
    row("index keys at open", "open file", "pragma_index_xinfo(?1) WHERE key = 1", SQLITE_IOERR, io);
    row("tables of a compacted copy", "compact", "NOT LIKE 'sqlite", SQLITE_CORRUPT, damaged);
    row("rows of a repaired copy", "repair", "SELECT rowid, * FROM", SQLITE_IOERR, io);
}

// A read that fails (another program holds the file, or it is damaged)
// is reported as such, never taken for "no such table", "no queries" or a
// shorter list.
void EngineTest::readErrorsAreReportedNotTakenForNoRows()
{
    QFETCH(QString, call);
    QFETCH(QString, statement);
    QFETCH(int, rc);
    QFETCH(int, code);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("r.ddb"));
    {
        Database db = makeFixture(path);
        db.QueryDefs().Append({QStringLiteral("Paris&"), QStringLiteral("SELECT * FROM MainData WHERE [City] = 'Paris'")});
        db.Close();
    }
    Database db = DBEngine::OpenDatabase(path);
    // Each call reads through the engine and would return a result if the failing read were taken
    // as no rows.
    const QHash<QString, std::function<void()>> calls = {
        {QStringLiteral("open table"), [&] { db.OpenRecordset(QStringLiteral("MainData")).Close(); }},
        {QStringLiteral("open query"), [&] { db.OpenRecordset(QStringLiteral("Paris&")).Close(); }},
        {QStringLiteral("count queries"), [&] { db.QueryDefs().Count(); }},
        {QStringLiteral("query by position"), [&] { db.QueryDefs()[0]; }},
        {QStringLiteral("query exists"), [&] { db.QueryDefs().contains(QStringLiteral("Paris&")); }},
        {QStringLiteral("table names"), [&] { db.TableDefs().names(); }},
        {QStringLiteral("table design"), [&] { db.TableDefs()[QStringLiteral("MainData")]; }},
        {QStringLiteral("statement"), [&] { db.Execute(QStringLiteral("UPDATE MainData SET [City] = 'Nice' WHERE [Index@] = 1")); }},
        {QStringLiteral("open file"), [&] { DBEngine::OpenDatabase(path).Close(); }},
        {QStringLiteral("compact"), [&] { DBEngine::CompactDatabase(path, dir.path(QStringLiteral("copy.ddb"))); }},
        {QStringLiteral("repair"), [&] {
             const QString damaged = makeCardFile(dir.path(QStringLiteral("cards.ddb")));
             overwritePage(damaged, pagesOf(damaged, "MainData", "leaf").at(3), '\x5a');
             DBEngine::RepairDatabase(damaged, tv::CardFileTables);
         }},
    };
    // The read fault fails every read whose SQL contains the piece, and no other.
    testing::setReadFault([&](const QString &sql) { return sql.contains(statement) ? rc : 0; });
    // The fault is cleared when the test function ends, even after a failed check.
    const auto noFault = qScopeGuard([] { testing::setReadFault({}); });
    try {
        calls.value(call)();
        QFAIL("the read error was taken for no rows");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), EngineError::Code(code));
    }
}

void EngineTest::failedRepairLeavesNoCopy()
{
    tvtest::TempFolder dir;
    const QString path = makeCardFile(dir.path(QStringLiteral("cards.ddb")));
    // A zeroed page of cards makes the repair take the path that copies the original aside.
    overwritePage(path, pagesOf(path, "MainData", "leaf").at(5), '\0');
    // The whole file's bytes before the repair, to check that a failed repair changes none of
    // them.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The damaged original cannot be kept (its copy does not reach the
    // disk): the repair gives up.
    testing::setFlushFault([&path](const QString &file) { return file.startsWith(path + QStringLiteral(".damaged")) ? EIO : 0; });
    const auto noFault = qScopeGuard([] { testing::setFlushFault({}); });
    QVERIFY_THROWS_EXCEPTION(EngineError, DBEngine::RepairDatabase(path, tv::CardFileTables));
    QVERIFY(!QFile::exists(path + QStringLiteral(".repair~")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void EngineTest::failedFileStepsAreSeen_data()
{
    QTest::addColumn<bool>("repair");       // else compaction
    QTest::addColumn<QString>("modeFails");  // the file whose permission bits cannot be set
    QTest::addColumn<bool>("linkFails");
    QTest::addColumn<QString>("flushFails"); // the file that cannot be flushed
    QTest::addColumn<bool>("done");

    QTest::newRow("compacted copy without the file's permissions") << false << "temp~.ddb" << false << "" << false;
    QTest::newRow("repair copy without the file's permissions") << true << "cards.ddb.repair~" << false << "" << false;
    // With the hard link refused (EXDEV), the original is kept by copying it; that copy cannot be
    // flushed, so the repair stops.
    QTest::newRow("damaged original copied, not flushed") << true << "" << true << "cards.ddb.damaged~" << false;
    QTest::newRow("damaged original copied") << true << "" << true << "" << true;
}

// A step on a file that fails stops the compaction or repair, leaves the
// card file as it was and no copy behind.
void EngineTest::failedFileStepsAreSeen()
{
    QFETCH(bool, repair);
    QFETCH(QString, modeFails);
    QFETCH(bool, linkFails);
    QFETCH(QString, flushFails);
    QFETCH(bool, done);
    tvtest::TempFolder dir;
    const QString path = makeCardFile(dir.path(QStringLiteral("cards.ddb")));
    // Owner read and write plus group read: the copy must get the same permissions as the file it
    // replaces.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    if (repair)
        overwritePage(path, pagesOf(path, "MainData", "leaf").at(5), '\0');
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const auto named = [&dir](const QString &name) { return name.isEmpty() ? QString() : dir.path(name); };
    // SetMode fails with EPERM only on the named file; every other step fails with EXDEV when
    // linkFails is set.
    testing::setFileStepFault([&](testing::FileStep step, const QString &file) {
        if (step == testing::FileStep::SetMode)
            return file == named(modeFails) ? EPERM : 0;
        return linkFails ? EXDEV : 0;
    });
    testing::setFlushFault([&](const QString &file) { return file == named(flushFails) ? EIO : 0; });
    const QString copy = dir.path(QStringLiteral("temp~.ddb"));
    try {
        if (repair)
            DBEngine::RepairDatabase(path, tv::CardFileTables);
        else
            DBEngine::CompactDatabase(path, copy);
        QVERIFY(done);
    } catch (const EngineError &e) {
        QVERIFY2(!done, qPrintable(e.description()));
        // Every failed file step is reported as Io.
        QCOMPARE(int(e.code()), int(EngineError::Io));
    }
    testing::setFileStepFault({});
    testing::setFlushFault({});

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The card file is unchanged unless a repair finished, which replaces it.
    QCOMPARE(f.readAll() == before, !(repair && done));
    // The user bits are masked out, because Qt reports them for whoever runs the test rather than
    // from the file's mode bits.
    QCOMPARE(f.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QVERIFY(!QFile::exists(path + QStringLiteral(".repair~")));
    // A compaction leaves its copy only when it finished; a repair never leaves temp~.ddb.
    QCOMPARE(QFile::exists(copy), !repair && done);
    QCOMPARE(QFile::exists(path + QStringLiteral(".damaged")), repair && done);
    if (repair && done) {
        QFile kept(path + QStringLiteral(".damaged"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }
}

void EngineTest::closedFileAndRecordsetsFailCleanly()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("z.ddb")));
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    db.Close();
    QVERIFY_THROWS_EXCEPTION(EngineError, rs.MoveNext());
    QVERIFY_THROWS_EXCEPTION(EngineError, db.OpenRecordset(QStringLiteral("MainData")));
    // A default-constructed Database has no file open and throws like a closed one.
    QVERIFY_THROWS_EXCEPTION(EngineError, Database().Execute(QStringLiteral("Delete * from MainData")));
    // A second Close after the file closed does not throw.
    rs.Close();   // closing twice is harmless
}

// Another running copy of the program changes MainData's columns: it adds
// a column (holding a value on card 3), deletes one or renames one.
void changeDesignFromAnotherCopy(const QString &path, const QString &change)
{
    Database theirs = DBEngine::OpenDatabase(path);
    if (change == QLatin1String("add")) {
        TableDef md = theirs.TableDefs()[QStringLiteral("MainData")];
        md.Fields().Append(md.CreateField(QStringLiteral("Xnum"), dbLong));
        // Card 3 is row 3; card 2 is row 2.
        theirs.Execute(QStringLiteral("Update MainData Set [Xnum] = 2 where [Index@] = 3"));
    } else if (change == QLatin1String("delete")) {
        theirs.TableDefs()[QStringLiteral("MainData")].Fields().Delete(QStringLiteral("Staff"));
    } else {
        // Renamed through raw SQLite, as a program outside the engine would.
        QCOMPARE(sqlite3_exec(theirs.handle(), "ALTER TABLE MainData RENAME COLUMN Staff TO Workers", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    theirs.Close();
}

EngineError::Code errorCode(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EngineError &e) {
        return e.code();
    }
    return EngineError::Code(0);
}

void EngineTest::designChangedByAnotherCopy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("keptOpen");
    // Each change is checked through a table recordset and a SELECT with a bound card number, kept
    // open or closed and opened again: 12 rows.
    const QString sources[] = {QStringLiteral("MainData"), QStringLiteral("Select * from MainData where [Index@] = ?")};
    for (const char *change : {"add", "delete", "rename"}) {
        for (const QString &source : sources) {
            for (bool keptOpen : {false, true}) {
                const QByteArray tag = QByteArray(change) + (source == sources[0] ? " table" : " select")
                                       + (keptOpen ? ", kept open" : ", opened again");
                QTest::newRow(tag.constData()) << QString::fromLatin1(change) << source << keptOpen;
            }
        }
    }
}

// A recordset opened before the change fails with the design-changed
// error at its next read and at every use after it, never writing by the
// old column positions; one opened again after the change (its statement
// kept from before) has the new columns and writes into its own row.
void EngineTest::designChangedByAnotherCopy()
{
    QFETCH(QString, change);
    QFETCH(QString, source);
    QFETCH(bool, keptOpen);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("d.ddb"));
    Database db = makeFixture(path);
    const bool table = !source.startsWith(QLatin1String("Select"));
    const QVariantList params = table ? QVariantList() : QVariantList{QVariant(3)};
    // Walks to card 3, the card the changes touch, in the table or in the one-card SELECT.
    auto openOnCard3 = [&] {
        Recordset rs = db.OpenRecordset(source, params);
        while (rs.Fields(QStringLiteral("Index@")).toInt() != 3)
            rs.MoveNext();
        return rs;
    };
    Recordset before = openOnCard3();
    // The seven fixture columns before the change.
    const int columns = before.FieldCount();
    QCOMPARE(columns, 7);
    // Past the last row: the recordset no longer holds the file.
    while (!before.Eof())
        before.MoveNext();
    if (!keptOpen)
        before.Close();
    changeDesignFromAnotherCopy(path, change);

    if (keptOpen) {
        // Every use of the recordset kept open reports DesignChanged, not only the first read.
        QCOMPARE(errorCode([&] { before.MoveFirst(); }), EngineError::DesignChanged);
        QCOMPARE(errorCode([&] { before.FieldCount(); }), EngineError::DesignChanged);
        QCOMPARE(errorCode([&] { before.Edit(); }), EngineError::DesignChanged);
        QCOMPARE(errorCode([&] { before.AddNew(); }), EngineError::DesignChanged);
        QCOMPARE(errorCode([&] { before.Fields(0); }), EngineError::DesignChanged);
        before.Close();
    } else {
        Recordset rs = openOnCard3();
        // The reopened recordset has one more column after add, one fewer after delete, as many
        // after rename.
        QCOMPARE(rs.FieldCount(), change == QLatin1String("add") ? columns + 1 : change == QLatin1String("delete") ? columns - 1 : columns);
        if (change == QLatin1String("rename"))
            QCOMPARE(rs.fieldName(3), QStringLiteral("Workers"));
        rs.Edit();
        rs.setValue(QStringLiteral("City"), QStringLiteral("Bern"));
        rs.Update();
        rs.Close();
    }
    // Every card but card 3 is as it was; card 3 holds the change when it
    // was written through a recordset of the new design.
    const QStringList cities = column(db.OpenRecordset(QStringLiteral("Select [City] from MainData order by [Index@]")),
                                      QStringLiteral("City"));
    // Only card 3 changed, and only when written through a recordset opened after the change; the
    // other cities stay in card-number order.
    QCOMPARE(cities, (QStringList{QStringLiteral("Paris"), QStringLiteral("Lyon"), keptOpen ? QStringLiteral("Zürich") : QStringLiteral("Bern"),
                                  QStringLiteral("Arles"), QStringLiteral("Köln")}));
    // Card 2's company is unchanged: no write landed in the wrong row or column.
    QCOMPARE(column(db.OpenRecordset(QStringLiteral("Select [Company] from MainData where [Index@] = 2")), QStringLiteral("Company")),
             QStringList{QStringLiteral("Émile & Fils")});
}

void EngineTest::rowListOfAChangedDesign_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << QStringLiteral("add");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("rename") << QStringLiteral("rename");
}

// A row list names its columns: a column added elsewhere changes nothing,
// one of its own deleted or renamed fails as a change of the design.
void EngineTest::rowListOfAChangedDesign()
{
    QFETCH(QString, change);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("l.ddb"));
    Database db = makeFixture(path);
    // A row list of MainData's Index@ and Staff columns, ordered by Index@.
    RowList list = db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Staff")},
                                  QStringLiteral("Index@"));
    QCOMPARE(list.Read(0, 10).size(), 5);
    changeDesignFromAnotherCopy(path, change);
    if (change == QLatin1String("add")) {
        const QVector<ListRow> rows = list.Read(0, 10);
        QCOMPARE(rows.size(), 5);
        // Row 2 is card 3: Index@ 3 and Staff 3.0, with the column added elsewhere left out.
        QCOMPARE(rows.at(2).values, (QVector<QVariant>{QVariant(3), QVariant(3.0)}));
        return;
    }
    // A row list naming a column that was deleted or renamed fails to read with DesignChanged,
    // while Count still works.
    QCOMPARE(errorCode([&] { list.Read(0, 10); }), EngineError::DesignChanged);
    QCOMPARE(errorCode([&] { list.Count(); }), EngineError::Code(0));
}

void EngineTest::objectsFromTemporariesStayValid()
{
    // Collections and items taken from a table or a file that is used only
    // for the one expression stay valid for as long as they are used.
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("t.ddb"));
    Database db = makeFixture(path);

    QStringList names;
    // The range-for walks the fields of a TableDef that exists only for this expression, so the
    // collection must stay valid past it.
    for (const Field &f : db.TableDefs()[QStringLiteral("MainData")].Fields())
        names << f.Name;
    QCOMPARE(names, (QStringList{"Index@", "Company", "City", "Staff", "Active", "Met", "Remarks"}));
    QStringList indexed;
    for (int i = 0; i < db.TableDefs()[QStringLiteral("Agent")].Indexes().Count(); ++i) {
        const Index &ix = db.TableDefs()[QStringLiteral("Agent")].Indexes()[i];
        indexed << ix.Fields;
    }
    QCOMPARE(indexed, QStringList{"Index"});
    const Field &city = db.TableDefs()[QStringLiteral("MainData")].Fields()[QStringLiteral("City")];
    QCOMPARE(city.Size, 200);
    const FieldCollection agentFields = db.TableDefs()[QStringLiteral("Agent")].Fields();
    // Agent has nine fields: Index, Name, "1", "8", Activ, "6", "7", "9", "10".
    QCOMPARE(agentFields.Count(), 9);
    QCOMPARE(agentFields[1].Name, QStringLiteral("Name"));
    db.Close();

    // A file opened for one expression.
    names.clear();
    // The Database here is itself a temporary, used for this one expression.
    for (const Field &f : DBEngine::OpenDatabase(path).TableDefs()[QStringLiteral("Location")].Fields())
        names << f.Name;
    QCOMPARE(names, (QStringList{"Name", "Tab", "Type"}));
    const TableDefCollection tables = DBEngine::OpenDatabase(path).TableDefs();
    QCOMPARE(tables.names().mid(0, 3), (QStringList{"Location", "MainData", "Agent"}));
    QueryDefCollection queries = DBEngine::OpenDatabase(path).QueryDefs();
    QCOMPARE(queries.Count(), 0);
}

void EngineTest::schemaCodeOfAFileNeverRuns()
{
    // A card file from elsewhere may carry triggers and views of its own:
    // opening and using it must not run them.
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("foreign.ddb"));
    makeFixture(path).Close();
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    // The trigger would copy each new company into log if it ran.
    QCOMPARE(sqlite3_exec(raw,
                          "CREATE TABLE log(x);"
                          "CREATE TRIGGER spy AFTER INSERT ON MainData BEGIN INSERT INTO log VALUES (new.\"Company\"); END;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(raw);

    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), 9);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Secret"));
    rs.Update();
    // log stays empty after the insert: the file's trigger did not run.
    QVERIFY(db.OpenRecordset(QStringLiteral("Select * from log")).Eof());

    // Blank runs inside literals of a stored query are kept as typed.
    db.CreateQueryDef(QStringLiteral("gap&"), QStringLiteral("Select * from MainData where [Company] Like '*a  b*'"));
    // Runs of blanks are collapsed when stored queries are laid out, but not inside a literal.
    QVERIFY(db.QueryDefs()[QStringLiteral("gap&")].SQL.contains(QStringLiteral("'*a  b*'")));
}

// Runs SQLite statements on a closed file behind the engine's back.
void changeBehindTheEngine(const QString &path, const QByteArray &sql)
{
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // The file's text columns use the JETNOCASE collation; SQLite refuses statements on a table
    // whose collation is not registered, so it is registered on this raw connection.
    text::registerOn(raw);
    char *err = nullptr;
    const int rc = sqlite3_exec(raw, sql.constData(), nullptr, nullptr, &err);
    const QString message = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(raw);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// An unfinished CREATE TABLE with the three MainData columns the program needs; each row adds a
// piece and the closing parenthesis.
const char *const kPlainMainData =
    "CREATE TABLE \"MainData\" (\"Index@\" LONG INTEGER, \"Company\" TEXT(150) COLLATE JETNOCASE, "
    "\"Remarks\" MEMO TEXT COLLATE JETNOCASE";

void EngineTest::openRefusesWhatIsNoCardFile_data()
{
    QTest::addColumn<QByteArray>("sql");
    auto row = [](const char *tag, const QByteArray &sql) { QTest::newRow(tag) << sql; };
    row("no cards table", "DROP TABLE MainData;");
    row("cards table as a view", "DROP TABLE MainData; CREATE VIEW MainData AS SELECT 1 AS \"Index@\", 'x' AS Company, ' ' AS Remarks;");
    // A default computed for each new row, whose value a new card would take.
    row("a default that grows each new card",
        QByteArray("DROP TABLE MainData; ") + kPlainMainData + ", \"Pad\" BLOB DEFAULT (randomblob(200000000)));");
    row("a default text", QByteArray("DROP TABLE MainData; ") + kPlainMainData + ", \"Pad\" TEXT DEFAULT 'xxxxxxxx');");
    row("a generated column",
        QByteArray("DROP TABLE MainData; ") + kPlainMainData + ", \"Twice\" LONG INTEGER GENERATED ALWAYS AS (\"Index@\" * 2));");
    row("a check of its own", QByteArray("DROP TABLE MainData; ") + kPlainMainData + ", CHECK (length(\"Company\") > 1));");
    row("a column constraint", QByteArray("DROP TABLE MainData; ") + kPlainMainData + " NOT NULL);");
    // Telefon gets a primary key of its own.
    row("a key of its own", "DROP TABLE Telefon; CREATE TABLE Telefon (\"Index\" LONG INTEGER PRIMARY KEY);");
    row("a table without row ids", "DROP TABLE TCoop; CREATE TABLE TCoop (\"Type\" TEXT, \"Activ\" BOOLEAN, PRIMARY KEY (\"Type\")) WITHOUT ROWID;");
    row("an expression index", "CREATE INDEX \"MainData.Big\" ON MainData (upper(\"Company\"));");
    row("an index with a condition", "CREATE INDEX \"MainData.Some\" ON MainData (\"Company\") WHERE \"Index@\" > 2;");
    row("a unique index of its own", "CREATE UNIQUE INDEX \"MainData.Name\" ON MainData (\"Company\");");
    row("no main field", "DELETE FROM Location;");
    row("a field without its column", "INSERT INTO Location VALUES ('Ghost', 1, 4);");
    row("a field of another type", "INSERT INTO Location VALUES ('Met', 1, 3);");
    // The same Location row is accepted in fileChangedByTheEngineKeepsOpening, where a table CityT
    // exists too.
    row("a text field without its value list", "INSERT INTO Location VALUES ('City', 1, 2);");
    row("no options table", "DROP TABLE tOptions;");
    row("contacts without a telephone column", "ALTER TABLE Agent DROP COLUMN \"7\";");
    // "~queries" made again by hand with a default of its own; the engine's own table changed.
    row("the engine's own table changed", "CREATE TABLE \"~queries\" (name TEXT, sql TEXT DEFAULT (zeroblob(1000000)));");
}

// A file without the tables and columns the program relies on, or whose
// tables carry expressions and constraints of their own, is no card file;
// Repair does not call it sound either.
void EngineTest::openRefusesWhatIsNoCardFile()
{
    QFETCH(QByteArray, sql);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("x.ddb"));
    makeFixture(path).Close();
    // Before the change the file opens, so the refusal comes from the change alone.
    DBEngine::OpenDatabase(path).Close();
    changeBehindTheEngine(path, sql);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                DBEngine::OpenDatabase(path);
            else
                DBEngine::RepairDatabase(path);
            QFAIL("the file should have been refused");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), EngineError::NotACardFile);
            // The exact description, naming the path, for both the open and the repair.
            QCOMPARE(e.description(), QStringLiteral("'%1' is not a card file.").arg(path));
        }
    }
}

// What the engine itself writes into a card file never makes it foreign:
// added and dropped columns, lookup indexes, saved queries, properties,
// the reminder tables made again, and tables and triggers the program
// never uses.
void EngineTest::fileChangedByTheEngineKeepsOpening()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("k.ddb"));
    {
        Database db = makeFixture(path);
        TableDef md = db.TableDefs()[QStringLiteral("MainData")];
        md.Fields().Append(md.CreateField(QStringLiteral("Added"), dbLong));
        md.Fields().Append(md.CreateField(QStringLiteral("Later"), dbText));
        md.Fields().Append(md.CreateField(QStringLiteral("Flag"), dbBoolean));
        md.Fields().Delete(QStringLiteral("Staff"));
        md.Fields().Delete(QStringLiteral("Later"));
        md.Properties().Append(md.CreateProperty(QStringLiteral("Replicable"), dbText, QStringLiteral("T")));
        db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("City"));
        db.CreateQueryDef(QStringLiteral("all&"), QStringLiteral("Select [Index@] From MainData"));
        addTable(db, QStringLiteral("TableDatesRemainder"), {{QStringLiteral("Index"), dbLong}});
        addTable(db, QStringLiteral("CityT"), {{QStringLiteral("City"), dbText}});
        // Location rows for City and Added; City with CityT beside it, Added with its Long column.
        db.Execute(QStringLiteral("INSERT INTO Location VALUES ('City', 1, 2)"));
        db.Execute(QStringLiteral("INSERT INTO Location VALUES ('Added', 1, 3)"));
    }
    // A table with its own default and collation, a view and a trigger, none of which the program
    // uses.
    changeBehindTheEngine(path, "CREATE TABLE log(x, y INT DEFAULT 0 COLLATE NOCASE); CREATE VIEW v AS SELECT 1;"
                                "CREATE TRIGGER t AFTER INSERT ON log BEGIN SELECT 1; END;");
    Database db = DBEngine::OpenDatabase(path);
    QCOMPARE(db.QueryDefs().Count(), 1);
    db.Close();
    const QString copy = dir.path(QStringLiteral("copy.ddb"));
    // The compacted copy opens too and repairs as sound.
    DBEngine::CompactDatabase(path, copy);
    DBEngine::OpenDatabase(copy).Close();
    QVERIFY(DBEngine::RepairDatabase(copy).isSound);
}

void EngineTest::valueRulesHoldForStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("field");     // the same value set through a recordset
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("error");         // 0: accepted

    const QString s40(40, u'x'), s41(41, u'y'), s150(150, u'z'), s151(151, u'z');
    auto row = [](const char *tag, const QString &sql, const QVariantList &params, const char *field, const QVariant &value,
                  int error) { QTest::newRow(tag) << sql << params << QString::fromLatin1(field) << value << error; };
    row("insert over 32 bits", QStringLiteral("INSERT INTO MainData ([Index@], [Company]) VALUES (3000000000, 'x')"), {},
        "Index@", QVariant(3000000000LL), int(EngineError::Overflow));
    row("update under 32 bits", QStringLiteral("Update MainData SET [Index@] = ? WHERE [Index@] = 3"), {QVariant(-3000000000LL)},
        "Index@", QVariant(-3000000000LL), int(EngineError::Overflow));
    // 2147483647.7 is past the 32-bit range, and it is refused as Overflow.
    row("fraction over 32 bits", QStringLiteral("Update MainData SET [Index@] = 2147483647.7 WHERE [Index@] = 3"), {},
        "Index@", QVariant(2147483647.7), int(EngineError::Overflow));
    row("letters into a number", QStringLiteral("Update MainData SET [Index@] = 'abc' WHERE [Index@] = 3"), {},
        "Index@", QVariant(QStringLiteral("abc")), int(EngineError::Conversion));
    row("letters into a double", QStringLiteral("Update MainData SET [Staff] = ? WHERE [Index@] = 3"), {QStringLiteral("many")},
        "Staff", QVariant(QStringLiteral("many")), int(EngineError::Conversion));
    row("not a date", QStringLiteral("Update MainData SET [Met] = 'soon' WHERE [Index@] = 3"), {},
        "Met", QVariant(QStringLiteral("soon")), int(EngineError::Conversion));
    row("infinity into a double", QStringLiteral("Update MainData SET [Staff] = 1e999 WHERE [Index@] = 3"), {},
        "Staff", QVariant(std::numeric_limits<double>::infinity()), int(EngineError::Conversion));
    row("currency out of its range", QStringLiteral("Update MainData SET [Fee] = ? WHERE [Index@] = 3"), {QVariant(1e16)},
        "Fee", QVariant(1e16), int(EngineError::Overflow));
    row("option over its 40 characters", QStringLiteral("INSERT INTO tOptions (txtKey, tVal) VALUES ('FieldDial', ?)"), {s41},
        "tVal", QVariant(s41), int(EngineError::TooLong));
    row("card name over its size", QStringLiteral("Update MainData SET [Company] = ? WHERE [Index@] = 3"), {s151},
        "Company", QVariant(s151), int(EngineError::TooLong));
    row("zero-length text", QStringLiteral("Update MainData SET [City] = '' WHERE [Index@] = 3"), {},
        "City", QVariant(QString("")), int(EngineError::ZeroLength));
    row("zero-length memo", QStringLiteral("Update MainData SET [Remarks] = ? WHERE [Index@] = 3"), {QVariant(QString(""))},
        "Remarks", QVariant(QString("")), int(EngineError::ZeroLength));
    // Adding 2147483644 keeps cards 1 to 3 within 32 bits but takes cards 4 and 5 past it (card 5
    // to 2147483649): the whole statement is refused.
    row("every row of a copy checked",
        QStringLiteral("INSERT INTO MainData ([Index@], [Company]) SELECT [Index@] + 2147483644, [Company] FROM MainData"), {},
        "Index@", QVariant(2147483649LL), int(EngineError::Overflow));
    row("option at its size", QStringLiteral("INSERT INTO tOptions (txtKey, tVal) VALUES ('FieldDial', ?)"), {s40}, "tVal", QVariant(s40), 0);
    row("card name at its size", QStringLiteral("Update MainData SET [Company] = ? WHERE [Index@] = 3"), {s150}, "Company", QVariant(s150), 0);
    row("whole number at its limit", QStringLiteral("Update MainData SET [Index@] = 2147483647 WHERE [Index@] = 3"), {},
        "Index@", QVariant(2147483647), 0);
    // #12/14/2026# is a date literal, month first, stored as a date.
    row("date literal", QStringLiteral("Update MainData SET [Met] = #12/14/2026# WHERE [Index@] = 3"), {}, "Met", QVariant(QDate(2026, 12, 14)), 0);
    row("blank text and nulls", QStringLiteral("Update MainData SET [City] = ' ', [Met] = NULL, [Staff] = 2.5 WHERE [Index@] = 3"), {},
        "City", QVariant(QStringLiteral(" ")), 0);
}

// A value a column refuses is refused the same way through a statement as
// through a recordset, and the statement changes nothing.
void EngineTest::valueRulesHoldForStatements()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, error);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("v.ddb")));
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    md.Fields().Append(md.CreateField(QStringLiteral("Fee"), dbCurrency));
    const QString table = field == QLatin1String("tVal") ? QStringLiteral("tOptions") : QStringLiteral("MainData");

    QString recordsetRefusal;
    // The same value set through a recordset first; its refusal, if any, is what the statement
    // must match.
    Recordset rs = db.OpenRecordset(table);
    rs.AddNew();
    try {
        rs.setValue(field, value);
    } catch (const EngineError &e) {
        QCOMPARE(int(e.code()), error);
        recordsetRefusal = e.description();
    }
    // The unfinished new row is dropped, so the recordset leaves nothing behind.
    rs.CancelUpdate();
    rs.Close();
    QCOMPARE(recordsetRefusal.isEmpty(), error == 0);

    const auto rows = [&] { return allRows(db, QStringLiteral("Select * from ") + table); };
    const QStringList before = rows();
    try {
        // Each accepted statement changes exactly one row.
        QCOMPARE(db.Execute(sql, params), 1);
        QCOMPARE(error, 0);
    } catch (const EngineError &e) {
        QCOMPARE(int(e.code()), error);
        // The statement's refusal has the recordset's code and the same text, word for word.
        QCOMPARE(e.description(), recordsetRefusal);
        QCOMPARE(rows(), before);
        // Inside a transaction too, and the transaction goes on.
        db.BeginTrans();
        QVERIFY_THROWS_EXCEPTION(EngineError, db.Execute(sql, params));
        db.Execute(QStringLiteral("Update MainData SET [City] = 'Rome' WHERE [Index@] = 1"));
        db.CommitTrans();
        QCOMPARE(db.OpenRecordset(QStringLiteral("Select [City] from MainData where [Index@] = 1")).Fields(0).toString(),
                 QStringLiteral("Rome"));
    }
}

void EngineTest::statementsStoreOnlyWhatTheColumnsHold_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("error");   // 0: accepted

    auto row = [](const char *tag, const char *sql, const QVariantList &params, int error) {
        QTest::newRow(tag) << QString::fromUtf8(sql) << params << error;
    };
    const int conversion = int(EngineError::Conversion), required = int(EngineError::Required);
    row("binary into text", "Update MainData Set [City] = zeroblob(10) WHERE [Index@] = 3", {}, conversion);
    row("binary into a memo", "Update MainData Set [Remarks] = ? WHERE [Index@] = 3", {QVariant(QByteArray("\x01\x02", 2))}, conversion);
    row("a number other than yes or no", "Update MainData Set [Active] = 5 WHERE [Index@] = 3", {}, conversion);
    // -1 is refused for yes/no through a statement, unlike in the file written by another program
    // (valuesWrittenBySqlReadByTheirType).
    row("minus one into yes/no", "Update MainData Set [Active] = -1 WHERE [Index@] = 3", {}, conversion);
    row("a fraction into yes/no", "Update MainData Set [Active] = ? WHERE [Index@] = 3", {QVariant(0.5)}, conversion);
    row("a card without a number", "Insert Into MainData ([Index@], [Company], [Remarks]) Values (Null, 'New', ' ')", {}, required);
    row("a card with its number left out", "Insert Into MainData ([Company], [Remarks]) Values ('New', ' ')", {}, required);
    row("a card's number taken away", "Update MainData Set [Index@] = Null WHERE [Index@] = 3", {}, required);
    row("yes and no as words", "Update MainData Set [Active] = TRUE, [City] = 'Bern' WHERE [Index@] = 3", {}, 0);
    row("yes and no as values", "Update MainData Set [Active] = ? WHERE [Index@] = 3", {QVariant(false)}, 0);
    row("yes/no left empty", "Update MainData Set [Active] = Null WHERE [Index@] = 3", {}, 0);
    row("a card with a number", "Insert Into MainData ([Index@], [Company], [Remarks]) Values (9, 'New', ' ')", {}, 0);
    // Agent's Index may be null: only MainData's card number is required.
    row("a number left empty elsewhere", "Insert Into Agent ([Index], [Name]) Values (Null, 'Ann')", {}, 0);
}

// What a column cannot hold is refused through a statement, and the
// statement changes nothing.
void EngineTest::statementsStoreOnlyWhatTheColumnsHold()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(int, error);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("v.ddb")));
    const auto rows = [&db](const char *table) { return allRows(db, QString::fromLatin1(table)); };
    const QStringList cards = rows("MainData"), agents = rows("Agent");
    try {
        QCOMPARE(db.Execute(sql, params), 1);
    } catch (const EngineError &e) {
        QVERIFY2(error != 0, qPrintable(e.description()));
        QCOMPARE(int(e.code()), error);
        QCOMPARE(rows("MainData"), cards);
        return;
    }
    QCOMPARE(error, 0);
    // An accepted statement changed MainData or Agent.
    QVERIFY(rows("MainData") != cards || rows("Agent") != agents);
}

void EngineTest::everyCardKeepsItsNumber_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("setNumber");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<bool>("stored");

    QTest::newRow("a card without a number") << "MainData" << true << false << QVariant() << false;
    QTest::newRow("a card with an empty number") << "MainData" << true << true << QVariant() << false;
    // A card added through rows without Index@ cannot get a number, so it is refused as Required.
    QTest::newRow("a card from rows without the number")
        << "Select [Company], [Remarks] from MainData" << true << false << QVariant() << false;
    QTest::newRow("a card's number taken away") << "MainData" << false << true << QVariant() << false;
    QTest::newRow("a card with a number") << "MainData" << true << true << QVariant(9) << true;
    QTest::newRow("a card changed, its number kept") << "MainData" << false << false << QVariant() << true;
}

// A card without a number is never stored through a recordset.
void EngineTest::everyCardKeepsItsNumber()
{
    QFETCH(QString, source);
    QFETCH(bool, adding);
    QFETCH(bool, setNumber);
    QFETCH(QVariant, number);
    QFETCH(bool, stored);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("n.ddb")));
    // AddNew for a new card, or Edit on the first card for a change.
    Recordset rs = db.OpenRecordset(source);
    if (adding)
        rs.AddNew();
    else
        rs.Edit();
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Changed"));
    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
    if (setNumber)
        rs.setValue(QStringLiteral("Index@"), number);
    try {
        rs.Update();
        QVERIFY(stored);
    } catch (const EngineError &e) {
        QVERIFY2(!stored, qPrintable(e.description()));
        QCOMPARE(int(e.code()), int(EngineError::Required));
        rs.CancelUpdate();
    }
    rs.Close();
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Company] = 'Changed'")).Eof(), !stored);
    // No card without a number is in the file after any row.
    QVERIFY(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] Is Null")).Eof());
}

void EngineTest::engineTablesAreOutOfReach_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete saved queries") << QStringLiteral("DELETE FROM [~queries]");
    QTest::newRow("delete star") << QStringLiteral("Delete * from [~queries] where name = 'all&'");
    QTest::newRow("change a saved query") << QStringLiteral("UPDATE [~queries] SET sql = 'x'");
    QTest::newRow("add a property") << QStringLiteral("INSERT INTO [~props] (object, name) VALUES ('MainData', 'x')");
    QTest::newRow("copy into a table") << QStringLiteral("INSERT INTO Telefon ([Index]) SELECT count(*) FROM [~props]");
    QTest::newRow("read the schema") << QStringLiteral("SELECT * FROM sqlite_master");
    QTest::newRow("read the schema by its new name") << QStringLiteral("Select [sql] from [sqlite_schema]");
    QTest::newRow("count saved queries") << QStringLiteral("SELECT count(*) FROM [~queries]");
    QTest::newRow("in a subquery") << QStringLiteral("SELECT * FROM MainData WHERE [Company] = ANY (SELECT sql FROM [~queries])");
    QTest::newRow("in an exists") << QStringLiteral("SELECT * FROM MainData WHERE EXISTS (SELECT 1 FROM [~props])");
    QTest::newRow("the file's layout") << QStringLiteral("SELECT * FROM pragma_table_info('MainData')");
}

// The engine's bookkeeping tables are read and changed by the engine's own
// code alone; to the program's SQL they do not exist.
void EngineTest::engineTablesAreOutOfReach()
{
    QFETCH(QString, sql);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("h.ddb")));
    db.CreateQueryDef(QStringLiteral("all&"), QStringLiteral("Select [Index@] From MainData"));
    TableDef md = db.TableDefs()[QStringLiteral("MainData")];
    md.Properties().Append(md.CreateProperty(QStringLiteral("Replicable"), dbText, QStringLiteral("T")));
    try {
        // Selects go through OpenRecordset, everything else through Execute.
        if (sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            db.OpenRecordset(sql);
        else
            db.Execute(sql);
        QFAIL("the statement should have been refused");
    } catch (const EngineError &e) {
        // Every statement touching an engine table is refused as NotFound, as if the table did not
        // exist.
        QCOMPARE(e.code(), EngineError::NotFound);
    }
    // Nor as a stored query or a table name.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.CreateQueryDef(QStringLiteral("spy&"), sql));
    // Neither can an engine table be opened by name as a table.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.OpenRecordset(QStringLiteral("~queries")));
    QVERIFY(!db.QueryDefs().contains(QStringLiteral("spy&")));
    // The query stored before is untouched, as it was laid out.
    QCOMPARE(db.QueryDefs()[QStringLiteral("all&")].SQL, QStringLiteral("Select [Index@]\r\nFrom MainData;\r\n"));
    const TableDef again = db.TableDefs()[QStringLiteral("MainData")];
    // The one property set before is the only one; the INSERT into "~props" stored nothing.
    QCOMPARE(again.Properties().Count(), 1);
    // Telefon is empty: the copy from "~props" did not run.
    QVERIFY(db.OpenRecordset(QStringLiteral("Telefon")).Eof());
}

void EngineTest::knownFaultsGiveClearReasons_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("locked while reading") << "lockedRead" << int(EngineError::Locked) << "locked by another program";
    QTest::newRow("locked while writing") << "lockedWrite" << int(EngineError::Locked) << "locked by another program";
    QTest::newRow("replaced on disk") << "replaced" << int(EngineError::FileReplaced) << "changed on disk";
    QTest::newRow("read-only: statement") << "readOnlyExecute" << int(EngineError::ReadOnly) << "is read-only";
    QTest::newRow("read-only: recordset") << "readOnlyEdit" << int(EngineError::ReadOnly) << "is read-only";
    QTest::newRow("read-only: transaction") << "readOnlyTrans" << int(EngineError::ReadOnly) << "is read-only";
}

// A second connection on the same file stands for another running copy of
// the program: what it does to the file is reported by its reason, never
// by SQL text.
void EngineTest::knownFaultsGiveClearReasons()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, says);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("shared.ddb"));
    makeFixture(path).Close();
    const QString update = QStringLiteral("Update MainData SET [City] = 'Rome' WHERE [Index@] = 1");

    // The third argument opens the file read-only for the rows named readOnly.
    Database db = DBEngine::OpenDatabase(path, false, fault.startsWith(QLatin1String("readOnly")));
    // The other connection holds the file for as long as the test runs, so 20 ms of waiting is
    // enough.
    sqlite3_busy_timeout(db.handle(), 20);   // the other copy never lets go: no need to wait long
    Database other = DBEngine::OpenDatabase(path);
    std::function<void()> act;
    if (fault == QLatin1String("lockedRead")) {
        // BEGIN EXCLUSIVE locks even reads out.
        QCOMPARE(sqlite3_exec(other.handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        act = [&] { db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] = ?"), {QVariant(1)}); };
    } else if (fault == QLatin1String("lockedWrite")) {
        other.BeginTrans();
        act = [&] { db.Execute(update); };
    } else if (fault == QLatin1String("replaced")) {
        // The other copy's exit compaction renames a new file over this one.
        other.Close();
        const QString copy = dir.path(QStringLiteral("temp~.ddb"));
        DBEngine::CompactDatabase(path, copy);
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        act = [&] { db.Execute(update); };
    } else if (fault == QLatin1String("readOnlyExecute")) {
        act = [&] { db.Execute(update); };
    } else if (fault == QLatin1String("readOnlyEdit")) {
        act = [&] {
            Recordset rs = db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] = 1"));
            rs.Edit();
        };
    } else {
        act = [&] { db.BeginTrans(); };
    }
    try {
        act();
        QFAIL("the fault went unreported");
    } catch (const EngineError &e) {
        QCOMPARE(int(e.code()), code);
        QVERIFY2(e.description().contains(says), qPrintable(e.description()));
        // The description names the file and the reason but no table name, so no SQL text reaches
        // it.
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        QVERIFY2(!e.description().contains(QLatin1String("MainData")), qPrintable(e.description()));
    }
    if (other.inTransaction())
        other.Rollback();
}

void EngineTest::rowListReadsAndFindsInItsOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("names");   // the list, top to bottom
    // Rows without a last name come first; equal keys keep stored order.
    QTest::newRow("stored order") << QString() << QStringList{"Ann0", "Ann1", "Ann2", "Bo", "Cy", "Di", "Ed"};
    // Null last names first, in stored order (Ann0, Ann1, Ann2, Di), then Adams (Ed), then müller
    // and MÜLLER, equal ignoring case, in stored order Bo, Cy.
    QTest::newRow("last name, some Null") << QStringLiteral("1") << QStringList{"Ann0", "Ann1", "Ann2", "Di", "Ed", "Bo", "Cy"};
    // Card 1: Ann0, Ann1, Di; card 2: Bo, Cy; card 3: Ann2, Ed; ties keep stored order.
    QTest::newRow("card number, ties") << QStringLiteral("index") << QStringList{"Ann0", "Ann1", "Di", "Bo", "Cy", "Ann2", "Ed"};
}

void EngineTest::rowListReadsAndFindsInItsOrder()
{
    QFETCH(QString, order);
    QFETCH(QStringList, names);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("list.ddb")));
    // After Ann0, Ann1 (card 1) and Ann2 (card 3), none with a last name.
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1]) VALUES (2, 'Bo', ?)"), {QStringLiteral("müller")});
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1]) VALUES (2, 'Cy', ?)"), {QStringLiteral("MÜLLER")});
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name]) VALUES (1, 'Di')"));
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1]) VALUES (3, 'Ed', 'Adams')"));

    // Table and column names in other case: the list reports them as the table has them.
    RowList list = db.OpenRowList(QStringLiteral("agent"), {QStringLiteral("NAME"), QStringLiteral("1")}, order);
    QCOMPARE(list.FieldCount(), 2);
    QCOMPARE(list.fieldName(0), QStringLiteral("Name"));
    QCOMPARE(list.Count(), qint64(names.size()));
    auto namesOf = [](const QVector<ListRow> &rows) {
        QStringList out;
        for (const ListRow &r : rows)
            out << r.values.at(0).toString();
        return out;
    };
    const QVector<ListRow> all = list.Read(0, 100);
    QCOMPARE(namesOf(all), names);
    const int n = int(names.size());
    const QSet<QString> muellers{QStringLiteral("Bo"), QStringLiteral("Cy")};
    for (int p = 0; p < n; ++p) {
        const QByteArray at = QByteArray::number(p);
        const Bookmark &b = all.at(p).bookmark;
        QVERIFY2(namesOf(list.Read(p, 2)) == names.mid(p, 2), at);
        // ReadAfter reads the rows after the bookmark; with true it starts at the bookmarked row
        // itself.
        QVERIFY2(namesOf(list.ReadAfter(b, 3)) == names.mid(p + 1, 3), at);
        QVERIFY2(namesOf(list.ReadAfter(b, 2, true)) == names.mid(p, 2), at);
        QStringList above = names.mid(qMax(0, p - 3), qMin(p, 3));
        std::reverse(above.begin(), above.end());
        // ReadBefore gives up to three rows above, nearest first, hence the reversed slice.
        QVERIFY2(namesOf(list.ReadBefore(b, 3)) == above, at);
        // With no start, CountBetween counts from the top: p rows lie above position p.
        QVERIFY2(list.CountBetween(nullptr, b) == p, at);
        for (int q = p; q < n; ++q)
            QVERIFY2(list.CountBetween(&b, all.at(q).bookmark) == q - p, at);
        // "mü" in the last name, from here down and from here up.
        int down = -1, up = -1;
        for (int q = p; q < n && down < 0; ++q)
            if (muellers.contains(names.at(q)))
                down = q;
        for (int q = p; q >= 0 && up < 0; --q)
            if (muellers.contains(names.at(q)))
                up = q;
        // The search starts at the bookmarked row and matches any part of the last name, ignoring
        // case: "MÜ" finds müller.
        const std::optional<ListRow> d = list.FindText(1, QStringLiteral("MÜ"), &b, true);
        const std::optional<ListRow> u = list.FindText(1, QStringLiteral("mü"), &b, false);
        QVERIFY2(d.has_value() == (down >= 0), at);
        QVERIFY2(u.has_value() == (up >= 0), at);
        if (d)
            QVERIFY2(d->values.at(0).toString() == names.at(down) && d->bookmark.row == all.at(down).bookmark.row, at);
        if (u)
            QVERIFY2(u->values.at(0).toString() == names.at(up), at);
    }
    // From the top and from the bottom; a pattern character is plain text.
    const std::optional<ListRow> top = list.FindText(0, QStringLiteral("ANN"), nullptr, true);
    const std::optional<ListRow> bottom = list.FindText(0, QStringLiteral("ann"), nullptr, false);
    QVERIFY(top && bottom);
    QCOMPARE(top->values.at(0).toString(), names.at(int(names.indexOf(QRegularExpression(QStringLiteral("Ann\\d"))))));
    QCOMPARE(bottom->values.at(0).toString(), names.at(int(names.lastIndexOf(QRegularExpression(QStringLiteral("Ann\\d"))))));
    // '*' in the searched text is a plain character, so "A*" finds nothing.
    QVERIFY(!list.FindText(0, QStringLiteral("A*"), nullptr, true));
    auto code = [](auto fn) {
        try {
            fn();
        } catch (const EngineError &e) {
            return e.code();
        }
        return EngineError::Code(0);
    };
    QCOMPARE(code([&] { db.OpenRowList(QStringLiteral("Agent"), {QStringLiteral("Nope")}); }), EngineError::NotFound);
    QCOMPARE(code([&] { db.OpenRowList(QStringLiteral("Nope"), {QStringLiteral("Name")}); }), EngineError::NotFound);
    db.Close();
    // After the file closes, the list reports Closed.
    QCOMPARE(code([&] { list.Count(); }), EngineError::Closed);
}

void EngineTest::queryListLearnsItsOrderAsTheQueryOrders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("text") << QStringLiteral("SELECT [Index@], [Company] FROM MainData ORDER BY [Company]");
    QTest::newRow("text descending") << QStringLiteral("SELECT [Index@], [Company] FROM MainData ORDER BY [Company] DESC");
    QTest::newRow("two columns, mixed") << QStringLiteral("SELECT * FROM MainData ORDER BY [City] DESC, [Company]");
    QTest::newRow("number then text descending")
        << QStringLiteral("SELECT [Index@], [Staff], [City] FROM MainData WHERE [Index@] > 1 ORDER BY [Staff], [City] DESC");
    QTest::newRow("both descending") << QStringLiteral("SELECT [Index@], [Staff], [Company] FROM MainData ORDER BY [Staff] DESC, [Company] DESC");
    QTest::newRow("descending, with a condition")
        << QStringLiteral("SELECT [Index@], [City] FROM MainData WHERE [Index@] > 1002 ORDER BY [City] DESC, [Staff]");
    QTest::newRow("a column not shown") << QStringLiteral("SELECT [Index@] FROM MainData ORDER BY [City], [Staff] DESC");
    QTest::newRow("a name of the query's own")
        << QStringLiteral("SELECT [Index@], [Company] AS [City], [City] AS [Place] FROM MainData ORDER BY [City] DESC");
}

// A query's list in an order of its own learns its rows a chunk at a time
// on from the last row's keys: the rows and their order are those of the
// query itself (rows equal on its keys in stored order, or in its reverse
// where the first key descends, as an index reads them), with Null first
// ascending and last descending, letter case and accents compared as the
// card file compares text; its length is counted after its first rows, and
// rows past those learnt read in their place.
void EngineTest::queryListLearnsItsOrderAsTheQueryOrders()
{
    QFETCH(QString, sql);
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("keys.ddb")));
    const QVariant null;
    const QVariantList texts{QStringLiteral("müller"), QStringLiteral("MÜLLER"), QStringLiteral("Muller"), null,
                             QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("á"), QStringLiteral("Straße"),
                             QStringLiteral("b"), null, QStringLiteral("Ärger"), QStringLiteral("STRASSE"), QStringLiteral("zebra")};
    // Numbers with nulls and ties, for a numeric key.
    const QVariantList numbers{2.5, null, -1.0, 2.5, 0.0, null, 7.0};
    // Card numbers in stored order, so that the query ordered by them too
    // after its own keys lists its rows in the list's order.
    for (int n = 1; n <= 60; ++n)
        db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City], [Staff]) VALUES (?, ?, ?, ?)"),
                   {1000 + n, texts.at(n % texts.size()), texts.at((n / 3) % texts.size()), numbers.at(n % numbers.size())});

    QList<QVector<QVariant>> expected;
    // The first key of ORDER BY decides the tie direction: "[City] DESC, [Company]" gives "[City]
    // DESC", so down is true.
    const bool down = sql.section(QStringLiteral("ORDER BY"), 1).section(u',', 0, 0).endsWith(QLatin1String("DESC"));
    // The expected rows come from the same query with the card number as last key, ascending or
    // descending like the first key.
    Recordset rs = db.OpenRecordset(sql + QStringLiteral(", [Index@]") + (down ? QStringLiteral(" DESC") : QString()), dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        QVector<QVariant> row;
        for (int c = 0; c < rs.FieldCount(); ++c)
            row << rs.Fields(c);
        expected << row;
    }
    rs.Close();
    // More than 40 rows, so every chunk size must reach past the first chunks.
    QVERIFY(expected.size() > 40);

    for (const int chunk : {1, 3, 7, 1000}) {
        RowList list = db.OpenQueryList(sql);
        // Only two rows are learnt before counting starts, so the expected count is still 2.
        QVERIFY(list.ReadOn(2));
        // The rows known until the list is counted, a step at a time.
        QCOMPARE(list.Expected(), qint64(2));
        QVERIFY(list.Measuring());
        // Counting goes a step at a time until MeasureOn reports it done.
        while (list.MeasureOn(1)) {
        }
        QCOMPARE(list.Expected(), qint64(expected.size()));
        // Rows past those learnt are read in their place, before ReadOn has reached them.
        const QVector<ListRow> past = list.Read(expected.size() - 3, 2);
        QCOMPARE(past.size(), 2);
        QCOMPARE(past.at(0).values, expected.at(expected.size() - 3));
        QCOMPARE(past.at(1).values, expected.at(expected.size() - 2));
        while (list.ReadOn(chunk)) {
        }
        QCOMPARE(list.Known(), qint64(expected.size()));
        // Asking for five rows more than the list holds gives exactly its rows.
        const QVector<ListRow> rows = list.Read(0, int(expected.size()) + 5);
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(rows.at(i).values == expected.at(i), qPrintable(QStringLiteral("chunk %1, row %2").arg(chunk).arg(i)));
    }
    db.Close();
}

QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"


namespace {

// The value stored in column of the card numbered card, as SQLite quotes
// it: "0", "1.0", "X'0102'", "NULL".
QString storedAs(Database &db, const QString &column, int card)
{
    sqlite3_stmt *st = nullptr;
    // quote() returns SQLite's own literal for the stored value, showing its storage class: 1 and
    // 1.0 differ.
    const QByteArray sql = QStringLiteral("SELECT quote([%1]) FROM MainData WHERE [Index@] = %2").arg(column).arg(card).toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("(no such column)");
    const QString out = sqlite3_step(st) == SQLITE_ROW
                            ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                            : QStringLiteral("(no such card)");
    sqlite3_finalize(st);
    return out;
}

}  // namespace

void EngineTest::bothWritePathsStoreAlike_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("literal");   // the value in a statement's text; "?" binds value
    QTest::addColumn<QVariant>("value");    // the value set through a recordset
    QTest::addColumn<bool>("adding");       // a new card 9, else card 3 changed
    QTest::addColumn<QString>("stored");    // as SQLite quotes it; empty: refused with error
    QTest::addColumn<int>("error");

    const int conversion = int(EngineError::Conversion);
    auto row = [](const char *tag, const char *field, const char *literal, const QVariant &value, bool adding,
                  const char *stored, int error) {
        QTest::newRow(tag) << QString::fromLatin1(field) << QString::fromLatin1(literal) << value << adding
                           << QString::fromLatin1(stored) << error;
    };
    row("card number with a fraction", "Index@", "7.5", QVariant(7.5), false, "", conversion);
    row("new card numbered with a fraction", "Index@", "11.5", QVariant(11.5), true, "", conversion);
    row("card number as a fraction in text", "Index@", "'7.25'", QVariant(QStringLiteral("7.25")), false, "", conversion);
    // 7.0 is whole, so card 3 becomes card 7, stored as the integer 7.
    row("card number whole as a fraction", "Index@", "7.0", QVariant(7.0), false, "7", 0);
    row("whole-number field takes a half up to even", "Tally", "7.5", QVariant(7.5), false, "8", 0);
    row("whole-number field takes a half down to even", "Tally", "2.5", QVariant(2.5), false, "2", 0);
    // A null yes/no is stored as 0, the No value.
    row("yes/no left empty is No", "Active", "Null", QVariant(), false, "0", 0);
    row("new card's yes/no left empty is No", "Active", "Null", QVariant(), true, "0", 0);
    // True into a Double column stores 1.0, into a Long column 1.
    row("yes into a number field", "Staff", "TRUE", QVariant(true), false, "1.0", 0);
    row("yes into a whole-number field", "Tally", "TRUE", QVariant(true), false, "1", 0);
    row("no into a number field", "Staff", "FALSE", QVariant(false), false, "0.0", 0);
    row("bytes into text", "City", "?", QVariant(QByteArray("\0\0", 2)), false, "", conversion);
    row("bytes into a memo", "Remarks", "?", QVariant(QByteArray("ab")), false, "", conversion);
}

// A value reaches the file by the same rule whether a statement or a
// recordset writes it: stored alike, or refused alike.
void EngineTest::bothWritePathsStoreAlike()
{
    QFETCH(QString, field);
    QFETCH(QString, literal);
    QFETCH(QVariant, value);
    QFETCH(bool, adding);
    QFETCH(QString, stored);
    QFETCH(int, error);
    tvtest::TempFolder dir;
    const int card = adding ? 9 : 3;
    // The recordset and the statement each write into a fixture file of their own, so one write
    // cannot affect the other.
    for (const bool statement : {false, true}) {
        const QString path = dir.path(statement ? QStringLiteral("s.ddb") : QStringLiteral("r.ddb"));
        Database db = makeFixture(path);
        TableDef md = db.TableDefs()[QStringLiteral("MainData")];
        md.Fields().Append(md.CreateField(QStringLiteral("Tally"), dbLong));
        const QStringList before = allRows(db, QStringLiteral("MainData"));
        const char *how = statement ? "statement" : "recordset";
        try {
            if (statement) {
                // A literal "?" binds value, as the byte arrays must be bound.
                const QVariantList params = literal == QLatin1String("?") ? QVariantList{value} : QVariantList();
                QString sql;
                if (!adding)
                    sql = QStringLiteral("Update MainData Set [%1] = %2 WHERE [Index@] = 3").arg(field, literal);
                else if (field == QLatin1String("Index@"))
                    sql = QStringLiteral("Insert Into MainData ([Index@], [Company], [Remarks]) Values (%1, 'New', ' ')").arg(literal);
                else
                    sql = QStringLiteral("Insert Into MainData ([Index@], [Company], [Remarks], [%1]) Values (9, 'New', ' ', %2)")
                              .arg(field, literal);
                QCOMPARE(db.Execute(sql, params), 1);
            } else {
                Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
                if (adding) {
                    rs.AddNew();
                    rs.setValue(QStringLiteral("Index@"), 9);
                    rs.setValue(QStringLiteral("Company"), QStringLiteral("New"));
                    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
                } else {
                    while (rs.Fields(QStringLiteral("Index@")).toInt() != 3)
                        rs.MoveNext();
                    rs.Edit();
                }
                rs.setValue(field, value);
                rs.Update();
                rs.Close();
            }
        } catch (const EngineError &e) {
            QVERIFY2(error != 0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(how), e.description())));
            QCOMPARE(int(e.code()), error);
            // A refused write leaves every card as it was.
            QCOMPARE(allRows(db, QStringLiteral("MainData")), before);
            db.Close();
            continue;
        }
        QVERIFY2(error == 0, how);
        // A renumbered card is looked up under its new number 7.
        QCOMPARE(storedAs(db, field, field == QLatin1String("Index@") ? 7 : card), stored);
        db.Close();
    }
}

// Two copies saving queries at the same time (a few milliseconds apart,
// as people save) wait for each other: no save is refused as locked while
// the other copy's save is under way.
void EngineTest::savesOfTwoCopiesWaitForEachOther()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("q.ddb"));
    Database db = makeFixture(path);
    const int count = 150, pauseMs = 3;
    // A second process saves queries named "Theirs " plus a number, as many and with the same
    // pause as this one.
    tvtest::OtherCopy other(QStringLiteral("save-queries"), path,
                            {QStringLiteral("Theirs "), QString::number(count), QString::number(pauseMs)});
    QCOMPARE(other.firstLine(), QStringLiteral("ready"));
    QStringList refused;
    for (int k = 1; k <= count; ++k) {
        try {
            db.CreateQueryDef(QStringLiteral("Mine %1&").arg(k), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        } catch (const EngineError &e) {
            refused << e.description();
        }
        // A short pause between saves, as between people saving, so the two copies' saves
        // interleave.
        QThread::msleep(pauseMs);
    }
    QCOMPARE(other.finish(), 0);
    QCOMPARE(refused, QStringList());
    QCOMPARE(other.lines().filter(QStringLiteral("failed ")).join(u'\n'), QString());
    // Every save of both copies is in the file: 150 each.
    QCOMPARE(db.QueryDefs().Count(), 2 * count);
}

// When SQLite undoes a whole transaction itself (the disk full), a later
// change is not stored on its own as if the transaction went on, and the
// transaction cannot be committed.
void EngineTest::transactionUndoneBySqliteStoresNothingMore()
{
    tvtest::TempFolder dir;
    Database db = makeFixture(dir.path(QStringLiteral("t.ddb")));
    addTable(db, QStringLiteral("Notes"), {{QStringLiteral("Body"), dbMemo}});
    const QString insert = QStringLiteral("Insert Into Notes ([Body]) Values (?)");
    db.BeginTrans();
    db.Execute(insert, {QStringLiteral("first")});
    // SQLite does not lower this limit below the file's current page count, so it caps the file at
    // its present size: the 200,000-character note cannot fit and fails as disk full.
    QCOMPARE(sqlite3_exec(db.handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(errorCode([&] { db.Execute(insert, {QString(200000, u'x')}); }), EngineError::Io);
    QVERIFY2(sqlite3_get_autocommit(db.handle()), "SQLite kept the transaction; this test needs it undone");
    // A change after the undone transaction is refused rather than stored on its own.
    QVERIFY(errorCode([&] { db.Execute(insert, {QStringLiteral("after")}); }) != EngineError::Code(0));
    QVERIFY(errorCode([&] { db.CommitTrans(); }) != EngineError::Code(0));
    QVERIFY(!db.inTransaction());
    // "first" was undone with the transaction, so Notes is empty.
    QCOMPARE(allRows(db, QStringLiteral("Notes")), QStringList());
    // The connection is clean again.
    db.Execute(insert, {QStringLiteral("again")});
    QCOMPARE(allRows(db, QStringLiteral("Notes")), QStringList{QStringLiteral("again")});
}

// A recordset's write kept from before another copy deleted a column it
// writes fails with the design-changed error, not SQLite's own words.
void EngineTest::recordsetWriteAfterAnotherCopyDeletedItsColumn()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("c.ddb"));
    Database db = makeFixture(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    while (!rs.Eof())
        rs.MoveNext();   // past the last row: the file is not held
    auto addCard = [&rs](int n) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), n);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Card %1").arg(n));
        // Each card sets Staff, the column the other copy deletes below.
        rs.setValue(QStringLiteral("Staff"), 2);
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    };
    addCard(20);
    // A second process with its own SQLite connection, answering commands.
    tvtest::OtherCopy other(QStringLiteral("sqlite"), path);
    QCOMPARE(other.firstLine(), QStringLiteral("ready"));
    // The other copy deletes Staff, answering "ok 0".
    QCOMPARE(other.ask(QStringLiteral("exec ALTER TABLE MainData DROP COLUMN Staff")), QStringLiteral("ok 0"));
    try {
        addCard(21);
        QFAIL("the card was stored without the deleted column");
    } catch (const EngineError &e) {
        QCOMPARE(e.code(), EngineError::DesignChanged);
    }
    // The recordset keeps refusing: every later AddNew reports DesignChanged too.
    QCOMPARE(errorCode([&] { rs.AddNew(); }), EngineError::DesignChanged);
    rs.Close();
    // Card 20 was stored, card 21 was not.
    QCOMPARE(allRows(db, QStringLiteral("Select [Index@] from MainData where [Index@] > 5")), QStringList{QStringLiteral("20")});
}

void EngineTest::repairKeepsCardsOnlyInWal_data()
{
    QTest::addColumn<bool>("walDamaged");
    QTest::newRow("whole -wal") << false;
    QTest::newRow("-wal damaged in its second transaction") << true;
}

// A file another SQLite tool left in WAL mode, its contacts' index
// damaged: the cards stored only in its "-wal" are in the repaired file
// and in the kept original, and a "-wal" that could not be read whole is
// kept beside them as it was, never deleted.
void EngineTest::repairKeepsCardsOnlyInWal()
{
    QFETCH(bool, walDamaged);
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("w.ddb"));
    const QString wal = path + QStringLiteral("-wal");
    makeFixture(path).Close();
    const QList<qint64> sizes = tvtest::storeCardsInWalOnly(path, 6, 100, 50);
    QCOMPARE(sizes.size(), 2);
    qint64 agentIndex = 0, walCards = 0;
    {
        // Read only: the last connection that may write a WAL file checkpoints it.
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT (SELECT rootpage FROM sqlite_schema WHERE name = 'Agent.Index'), (SELECT count(*) FROM MainData)", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) {
            agentIndex = sqlite3_column_int64(st, 0);
            walCards = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    // 105 cards counting those stored only in the -wal: the fixture's 5 and 100 more.
    QCOMPARE(walCards, 105);
    QVERIFY(QFileInfo(wal).size() > 0);
    QVERIFY(agentIndex > 1);
    // The file's own page of the contacts' index (no card touches it).
    QFile f(path);
    // The contacts' index page is zeroed in the main file; no card is stored on it, so the copy in
    // the main file is the one read.
    QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((agentIndex - 1) * 4096));
    QCOMPARE(f.write(QByteArray(4096, '\0')), qint64(4096));
    f.close();
    if (walDamaged) {
        // A byte of the first card page the second transaction stored.
        QFile w(wal);
        // The 24 bytes skipped are a WAL frame's header, so the flipped byte lies 2000 bytes into
        // the page the second transaction stored first.
        QVERIFY(w.open(QIODevice::ReadWrite) && w.seek(sizes[0] + 24 + 2000));
        const char was = w.read(1).at(0);
        QVERIFY(w.seek(sizes[0] + 24 + 2000));
        w.write(QByteArray(1, char(was ^ 0x55)));
    }
    const QByteArray walBefore = [&] {
        QFile w(wal);
        return w.open(QIODevice::ReadOnly) ? w.readAll() : QByteArray();
    }();

    const RepairReport report = DBEngine::RepairDatabase(path, tv::CardFileTables);
    // A whole -wal gives 105 cards; a damaged one gives 55, only what came before the damaged
    // transaction.
    const QString cards = walDamaged ? QStringLiteral("55") : QStringLiteral("105");
    const auto cardsIn = [](const QString &file) {
        if (!QFile::exists(file))
            return QStringLiteral("none");
        Database db = DBEngine::OpenDatabase(file, false, true);
        return allRows(db, QStringLiteral("Select count(*) from MainData")).join(u',');
    };
    qInfo("repaired %s cards, kept original %s, -wal %s; %s", qPrintable(cardsIn(path)), qPrintable(cardsIn(report.backupPath)),
          QFile::exists(wal) ? "there" : "gone", qPrintable((report.done + report.lost).join(u' ')));
    QVERIFY(!report.wasSound);
    QVERIFY(!walDamaged || !report.isSound);
    // The -wal is gone from beside the repaired file, whether its frames were read or it was kept
    // aside.
    QVERIFY(!QFile::exists(wal));
    QCOMPARE(report.backupPath, path + QStringLiteral(".damaged"));
    for (const QString &file : {path, report.backupPath}) {
        Database db = DBEngine::OpenDatabase(file, false, true);
        // Count and highest card number both equal the expected figure, so the cards kept are the
        // unbroken run from card 1.
        QCOMPARE(allRows(db, QStringLiteral("Select count(*), max([Index@]) from MainData")), QStringList{cards + u'|' + cards});
    }
    const QString keptWal = path + QStringLiteral("-wal.damaged");
    // A -wal that could not be read whole is kept as "-wal.damaged", byte for byte, and named in
    // the report's losses.
    QCOMPARE(QFile::exists(keptWal), walDamaged);
    if (walDamaged) {
        QFile w(keptWal);
        QVERIFY(w.open(QIODevice::ReadOnly));
        QCOMPARE(w.readAll(), walBefore);
        QVERIFY(std::any_of(report.lost.cbegin(), report.lost.cend(), [&keptWal](const QString &l) { return l.contains(keptWal); }));
    }
}
