// Forbidden name characters and the checks of a card's name against the
// stored cards.
#include "store/CardFileBuilder.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <sqlite3.h>

using namespace tv;

// The fixtures make card files in three ways. openCards builds MainData by hand with only a unique
// index on Index@. writeNamedCards writes the file as the program does. openAsProgram opens a file
// and runs the program's after-open step. All of them replace the global Db.
class TestNameChecks : public QObject
{
    Q_OBJECT

    tvtest::TempFolder m_folder;
    // Shared by both file-name prefixes and incremented before each use, so no test reuses an
    // earlier file.
    int m_files = 0;

    // A card file with the main field "Company" holding the given cards
    // (numbered 1, 2, ...; a null QString stores a Null name).
    void openCards(const QStringList &names)
    {
        if (Db.isOpen())
            Db.Close();
        // Any open file is closed first, then a new database file takes the place of Db.
        Db = dao::DBEngine::Workspaces(0).CreateDatabase(m_folder.path(QStringLiteral("n%1.ddb").arg(++m_files)));
        dao::TableDef td = Db.CreateTableDef(QStringLiteral("MainData"));
        td.Fields().Append(td.CreateField(QStringLiteral("Index@"), dao::dbLong));
        td.Fields().Append(td.CreateField(QStringLiteral("Company"), dao::dbText, 150));
        td.Fields().Append(td.CreateField(QStringLiteral("Remarks"), dao::dbMemo));
        // Only Index@ is indexed here. Company has no index, so name checks on these files read
        // rows one by one.
        dao::Index ix = td.CreateIndex(QStringLiteral("Index"));
        ix.Fields = QStringList{QStringLiteral("Index@")};
        ix.Unique = true;
        td.Indexes().Append(ix);
        Db.TableDefs().Append(td);
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenDynaset);
        for (int i = 0; i < names.size(); ++i) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Index@"), i + 1);
            // A null entry is stored as Null, not as empty text. This lets the tests check that an
            // empty value never matches a Null name.
            rs.setValue(QStringLiteral("Company"), names[i].isNull() ? QVariant() : QVariant(names[i]));
            rs.Update();
        }
        rs.Close();
    }

    // A card file as the program writes it (main field "Company"), with
    // these card names, closed again.
    QString writeNamedCards(const QStringList &names)
    {
        if (Db.isOpen())
            Db.Close();
        const QString path = m_folder.path(QStringLiteral("c%1.ddb").arg(++m_files));
        CardFileDesign design;
        design.mainField = QStringLiteral("Company");
        design.fields = {{1, QStringLiteral("City"), FieldText}};
        WriteCardFile(path, design);
        // Uses a local handle rather than Db, and closes it before returning, so openAsProgram or
        // a raw connection can open the file afresh.
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        for (int i = 0; i < names.size(); ++i)
            db.Execute(QStringLiteral("Insert Into MainData ([Index@], [Company]) Values (?, ?)"), {i + 1, names[i]});
        db.Close();
        return path;
    }

    // Opens path as the program opens a card file.
    static void openAsProgram(const QString &path, bool readOnly = false)
    {
        if (Db.isOpen())
            Db.Close();
        Db = dao::DBEngine::OpenDatabase(path, false, readOnly);
        // This after-open step is where the lookup index on the name column is made.
        // nameIndexMadeAgainWhenMissing shows a file with its indexes dropped seeks again once
        // opened this way.
        OnDatabaseOpened();
    }

    // Whether the name check looks the name up through an index.
    static bool nameLookupSeeks()
    {
        // Asks SQLite's planner how it would run the same statement the name check uses, after the
        // engine's dialect translation.
        const QByteArray sql = "EXPLAIN QUERY PLAN "
                               + Db.translate(QStringLiteral("Select [Index@] from MainData where [Company] = ?")).toUtf8();
        sqlite3_stmt *st = nullptr;
        // A statement that cannot be prepared counts as "no seek".
        if (sqlite3_prepare_v2(Db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        bool seeks = false;
        while (sqlite3_step(st) == SQLITE_ROW)
            seeks = seeks || QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))).contains("INDEX");
        sqlite3_finalize(st);
        return seeks;
    }

    // Drops every lookup index of the engine's own on MainData.
    static void dropNameIndexes(const QString &path)
    {
        // The program's connection is closed so the raw connection alone changes the schema.
        if (Db.isOpen())
            Db.Close();
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        // Picks MainData's indexes whose names start with "~", the engine's own lookup indexes.
        // The unique index on Index@ is left alone.
        sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'MainData' AND name LIKE '~%'",
                           -1, &st, nullptr);
        QList<QByteArray> names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // Names are collected and the SELECT finalized before any DROP runs, so no statement is
        // still reading the schema while it changes.
        sqlite3_finalize(st);
        for (const QByteArray &name : names)
            QCOMPARE(sqlite3_exec(raw, ("DROP INDEX \"" + name + "\"").constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }

    // Cards 1 to 7 cover a German umlaut, an accented capital, Cyrillic, a lower-case accent, a
    // name stored with blanks around it, and two names that differ only in case (6 and 7).
    static QStringList foldedNames()
    {
        return {QStringLiteral("Müller GmbH"), QStringLiteral("ÉCOLE normale"), QStringLiteral("Иван Петров"),
                QStringLiteral("café"), QStringLiteral("  Padded  "), QStringLiteral("Acme Ltd"), QStringLiteral("acme ltd")};
    }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void cleanupTestCase()
    {
        if (Db.isOpen())
            Db.Close();
    }

    void invalidNameChars_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<bool>("invalid");
        const QString forbidden = QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\"");
        // The count guards the list: adding or losing a character fails here before any row runs.
        QCOMPARE(forbidden.size(), 25);
        for (const QChar c : forbidden)
            QTest::addRow("forbidden %s", qPrintable(QString(c))) << QString(c) << true;
        // An empty string counts as invalid.
        QTest::newRow("empty") << QString() << true;
        for (const char *ok : {"a", "Z", "0", "9", " ", "-", "_", "#", "$", "@", "=", "+", "\xC3\xA9"})
            QTest::addRow("allowed %s", ok) << QString::fromUtf8(ok) << false;
        // The check is whether s occurs as a run within the forbidden list. "[]" does, while ",a"
        // does not, even though it holds a comma.
        QTest::newRow("run inside the string") << QStringLiteral("[]") << true;
        QTest::newRow("run not inside") << QStringLiteral(",a") << false;
    }
    void invalidNameChars()
    {
        QFETCH(QString, s);
        QFETCH(bool, invalid);
        QCOMPARE(IsInvalidNameChar(s), invalid);
    }

    void uniqueNew_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("duplicate");
        const QStringList cards{QStringLiteral("Acme Ltd"), QStringLiteral("O'Brien"), QStringLiteral("50% off"),
                                QStringLiteral("a_c"), QStringLiteral("[x] Co"), QString()};
        // The same cards serve every row. Card 6 has a Null name.
        QTest::newRow("same name") << cards << QStringLiteral("Acme Ltd") << true;
        // Case and outer blanks are ignored when comparing.
        QTest::newRow("other case and blanks around") << cards << QStringLiteral("  aCME ltd ") << true;
        QTest::newRow("new name") << cards << QStringLiteral("Acme") << false;
        QTest::newRow("apostrophe compared literally") << cards << QStringLiteral("O'Brien") << true;
        // The apostrophes are compared as part of the name. Since no card is called that, the
        // answer is false.
        QTest::newRow("apostrophe cannot change the statement") << cards << QStringLiteral("x' OR 'a'='a") << false;
        // The characters "%", "_", "[" and "*" are matched literally, never as patterns.
        QTest::newRow("percent is no wildcard") << cards << QStringLiteral("50% of") << false;
        QTest::newRow("underscore is no wildcard") << cards << QStringLiteral("abc") << false;
        QTest::newRow("bracket is no pattern") << cards << QStringLiteral("[x] Co") << true;
        QTest::newRow("star is no wildcard") << cards << QStringLiteral("Acme*") << false;
        // An empty value does not match the card whose name is Null.
        QTest::newRow("empty name against a Null name") << cards << QString() << false;
    }
    void uniqueNew()
    {
        QFETCH(QStringList, cards);
        QFETCH(QString, value);
        QFETCH(bool, duplicate);
        openCards(cards);
        tvtest::MsgRecorder msgs;
        QString v = value;
        // On a duplicate the check returns true, empties the caller's string and shows one OK-only
        // message under the application title.
        QCOMPARE(CheckNameUniqueNew(v, QStringLiteral("Company")), duplicate);
        if (duplicate) {
            QVERIFY(v.isEmpty());
            QCOMPARE(msgs.shown().size(), 1);
            // The prompt for a new card ends with a blank. The edit prompt at the end of
            // uniqueEdit does not.
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists! "));
            QCOMPARE(msgs.shown().last().style, int(vbOKOnly));
            QCOMPARE(msgs.shown().last().title, appTitle());
        } else {
            QCOMPARE(v, value);
            QVERIFY(msgs.shown().isEmpty());
        }
    }

    void uniqueEdit_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("duplicate");
        // The edit check skips the current card's own row. Card 1 may keep "Acme" in any case, but
        // card 2 may not take it.
        QTest::newRow("own name") << 1 << QStringLiteral("Acme") << false;
        QTest::newRow("own name in other case") << 1 << QStringLiteral("ACME") << false;
        QTest::newRow("another card's name") << 2 << QStringLiteral("acme") << true;
        QTest::newRow("name of the second card from the first") << 1 << QStringLiteral("O'Neil") << true;
        QTest::newRow("name nobody has") << 2 << QStringLiteral("Zeta") << false;
    }
    void uniqueEdit()
    {
        QFETCH(int, current);
        QFETCH(QString, value);
        QFETCH(bool, duplicate);
        openCards({QStringLiteral("Acme"), QStringLiteral("O'Neil"), QString()});
        CurrentCardIndex = current;
        tvtest::MsgRecorder msgs;
        QString v = value;
        QCOMPARE(CheckNameUniqueEdit(v, QStringLiteral("Company")), duplicate);
        QCOMPARE(v.isEmpty(), duplicate);
        QCOMPARE(msgs.shown().size(), duplicate ? 1 : 0);
        if (duplicate)
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists!"));
    }

    void similarNames_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("similarNew");
        QTest::addColumn<bool>("similarEdit");
        // Cards: 1 "Acme Ltd", 2 "Bolt & Sons", 3 "50% off", 4 "a_c", 5 "[x] Co", 6 "O'Hara", 7 Null
        QTest::newRow("first word anywhere") << QStringLiteral("sons of anarchy") << 1 << true << true;
        QTest::newRow("only the first word counts") << QStringLiteral("Zeta Acme") << 2 << false << false;
        // Only card 1 holds "acme", so the edit check from card 1 finds nothing.
        QTest::newRow("own card only") << QStringLiteral("acme corp") << 1 << true << false;
        // A leading blank makes the first word empty, and an empty word is found in every name.
        QTest::newRow("leading blank matches every card") << QStringLiteral(" Acme") << 1 << true << true;
        QTest::newRow("percent literal") << QStringLiteral("0%") << 1 << true << true;
        QTest::newRow("percent does not match others") << QStringLiteral("e%") << 1 << false << false;
        // Only card 4 holds "_", so when card 4 is current the edit check finds nothing.
        QTest::newRow("underscore literal") << QStringLiteral("_") << 4 << true << false;
        QTest::newRow("bracket literal") << QStringLiteral("[x]") << 1 << true << true;
        QTest::newRow("bracket is no character class") << QStringLiteral("[ab]") << 1 << false << false;
        QTest::newRow("question mark literal") << QStringLiteral("?") << 1 << false << false;
        QTest::newRow("star literal") << QStringLiteral("c*") << 1 << false << false;
        QTest::newRow("apostrophe literal") << QStringLiteral("O'H") << 1 << true << true;
        QTest::newRow("apostrophe cannot change the statement") << QStringLiteral("x'OR'a'='a") << 1 << false << false;
    }
    void similarNames()
    {
        QFETCH(QString, value);
        QFETCH(int, current);
        QFETCH(bool, similarNew);
        QFETCH(bool, similarEdit);
        openCards({QStringLiteral("Acme Ltd"), QStringLiteral("Bolt & Sons"), QStringLiteral("50% off"),
                   QStringLiteral("a_c"), QStringLiteral("[x] Co"), QStringLiteral("O'Hara"), QString()});
        CurrentCardIndex = current;
        tvtest::MsgRecorder msgs;
        QCOMPARE(HasSimilarNameNew(value, QStringLiteral("Company")), similarNew);
        QCOMPARE(HasSimilarNameEdit(value, QStringLiteral("Company")), similarEdit);
        // The similar-name checks never show a message, whatever they return.
        QVERIFY(msgs.shown().isEmpty());
    }

    void emptyFile()
    {
        openCards({});
        QString v = QStringLiteral("Acme");
        QVERIFY(!CheckNameUniqueNew(v, QStringLiteral("Company")));
        QVERIFY(!CheckNameUniqueEdit(v, QStringLiteral("Company")));
        // Even the empty first word finds nothing when there are no cards.
        QVERIFY(!HasSimilarNameNew(QStringLiteral(" "), QStringLiteral("Company")));
        QVERIFY(!HasSimilarNameEdit(QStringLiteral(" "), QStringLiteral("Company")));
    }

    void nameLookupSeeksAndAgreesWithScan_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("except");
        QTest::addColumn<bool>("taken");
        // Cards 1 to 7 as foldedNames() lists them.
        QTest::newRow("same name") << QStringLiteral("Müller GmbH") << 0 << true;
        QTest::newRow("other case") << QStringLiteral("MÜLLER gmbh") << 0 << true;
        QTest::newRow("accent counts") << QStringLiteral("Muller GmbH") << 0 << false;
        QTest::newRow("accented capital") << QStringLiteral("école NORMALE") << 0 << true;
        QTest::newRow("cyrillic in other case") << QStringLiteral("ИВАН петров") << 0 << true;
        QTest::newRow("blanks around the value") << QStringLiteral("  CAFÉ ") << 0 << true;
        QTest::newRow("letter without its accent") << QStringLiteral("cafe") << 0 << false;
        QTest::newRow("blanks inside count") << QStringLiteral("Müller  GmbH") << 0 << false;
        QTest::newRow("stored with blanks around") << QStringLiteral("Padded") << 0 << false;
        // The except number leaves that card out. Card 3 alone holds this name.
        QTest::newRow("own name only") << QStringLiteral("ivan петров") << 3 << false;
        // Leaving out card 6 still finds its twin, card 7 "acme ltd".
        QTest::newRow("twin in other case") << QStringLiteral("ACME LTD") << 6 << true;
        QTest::newRow("name nobody has") << QStringLiteral("Zeta") << 0 << false;
    }
    // Each row is answered twice. First through the index the program makes on opening, then by a
    // row scan after the indexes are dropped, and both answers must agree.
    void nameLookupSeeksAndAgreesWithScan()
    {
        QFETCH(QString, value);
        QFETCH(int, except);
        QFETCH(bool, taken);
        const QString path = writeNamedCards(foldedNames());
        const auto check = [&] {
            return except ? NameTaken(value, QStringLiteral("Company"), except) : NameTaken(value, QStringLiteral("Company"));
        };
        openAsProgram(path);
        QVERIFY(nameLookupSeeks());
        QCOMPARE(check(), taken);

        // The same answer read row by row.
        dropNameIndexes(path);
        // Opened directly, without the after-open step, so no index is made at this point.
        Db = dao::DBEngine::OpenDatabase(path);
        Db.BeginTrans();   // a check inside a transaction makes no index
        QVERIFY(!nameLookupSeeks());
        QCOMPARE(check(), taken);
        // Nothing was written, and the rollback ends the transaction before the next row.
        Db.Rollback();
    }

    void nameIndexMadeAgainWhenMissing()
    {
        const QString path = writeNamedCards({QStringLiteral("Acme")});
        dropNameIndexes(path);
        openAsProgram(path);
        QVERIFY(nameLookupSeeks());

        // Lost while the file is open: made by the next check outside a
        // transaction.
        QCOMPARE(sqlite3_exec(Db.handle(), "DROP INDEX \"~MainData.Company\"", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!nameLookupSeeks());
        // The check itself made the index again, because it ran outside a transaction on a
        // writable file.
        QVERIFY(NameTaken(QStringLiteral("ACME"), QStringLiteral("Company")));
        QVERIFY(nameLookupSeeks());
    }

    // A file that cannot take the index opens and is checked row by row.
    void fileThatCannotTakeTheIndex_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("opened read-only") << true;
        QTest::newRow("another copy writing") << false;
    }
    void fileThatCannotTakeTheIndex()
    {
        QFETCH(bool, readOnly);
        const QString path = writeNamedCards(foldedNames());
        dropNameIndexes(path);
        std::unique_ptr<tvtest::OtherCopy> other;
        if (!readOnly) {
            // The other copy holds an immediate write transaction, so this program cannot change
            // the schema. A read-only open blocks it in the same way.
            other = std::make_unique<tvtest::OtherCopy>(QStringLiteral("sqlite"), path);
            QVERIFY(other->ask(QStringLiteral("begin-immediate")).startsWith(QLatin1String("ok")));
        }
        openAsProgram(path, readOnly);
        QVERIFY(Db.isOpen());
        // No index could be made, yet the file is open and every check below answers by reading
        // rows.
        QVERIFY(!nameLookupSeeks());
        QVERIFY(NameTaken(QStringLiteral("müller gmbh"), QStringLiteral("Company")));
        QVERIFY(!NameTaken(QStringLiteral("Muller GmbH"), QStringLiteral("Company")));
        tvtest::MsgRecorder msgs;
        QString v = QStringLiteral("ACME LTD");
        QVERIFY(CheckNameUniqueNew(v, QStringLiteral("Company")));
        // The prompt shown equals the text TakenNameNew returns.
        QCOMPARE(msgs.lastPrompt(), TakenNameNew());
        if (other) {
            // The other copy's lock is released and the process stopped before the file is closed.
            QVERIFY(other->ask(QStringLiteral("rollback")).startsWith(QLatin1String("ok")));
            other->ask(QStringLiteral("quit"));
        }
        Db.Close();
    }

    void checksThatCannotRunGiveFalse_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("closed");
        // A missing column, an empty column name and a closed file each make every check return
        // false, leave the value as it was and show no message.
        QTest::newRow("no such column") << QStringLiteral("Nope") << false;
        QTest::newRow("empty column name") << QString() << false;
        QTest::newRow("no open file") << QStringLiteral("Company") << true;
    }
    void checksThatCannotRunGiveFalse()
    {
        QFETCH(QString, field);
        QFETCH(bool, closed);
        openCards({QStringLiteral("Acme")});
        if (closed)
            Db.Close();
        tvtest::MsgRecorder msgs;
        QString v = QStringLiteral("Acme");
        QVERIFY(!CheckNameUniqueNew(v, field));
        QVERIFY(!CheckNameUniqueEdit(v, field));
        QVERIFY(!HasSimilarNameNew(v, field));
        QVERIFY(!HasSimilarNameEdit(v, field));
        QCOMPARE(v, QStringLiteral("Acme"));
        QVERIFY(msgs.shown().isEmpty());
    }
};

QTEST_MAIN(TestNameChecks)
#include "tst_namechecks.moc"
