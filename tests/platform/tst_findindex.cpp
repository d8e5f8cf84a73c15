// Indexes of text found anywhere in a column: a "Like '*text*'" search
// answers exactly as reading every row does, the index changes with the
// rows in the same transaction, it is made again where it is missing or
// another program changed the file, and a read-only file is left alone.
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "TestSupport.h"
#include "store/CardFileBuilder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>

using namespace dao;

namespace {

const char *const kIndex = "~find.MainData.Company";

// Names in many scripts and with the letters that fold unlike their look.
QStringList names()
{
    static const char *const texts[] = {
        "İstanbul Bank", "istanbul", "ıSTANBUL", "LONG ſTORY", "long story", "µicro Systems", "μICRO", "STRAẞE 5",
        "straße", "Åström AB", "ÅSTRÖM", "\u212Aelvin Works", "kelvin", "ΛΌΓΟΣ", "λόγος", "ΣΊΣΥΦΟΣ", "σίσυφοσ",
        "\U00010400\U00010401\U00010402 Deseret", "\U00010428\U00010429\U0001042A", "club 😀😀😀", "Company 1234",
        "O'Neil [Ltd]", "100% beta_works", "Émile & Fils", "émile", "ЖУРНАЛ", "журнал",
    };
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// A card file whose cards are named names(), with one card without a name.
void makeFile(const QString &path)
{
    tv::CardFileDesign design;
    design.mainField = QStringLiteral("Company");
    design.fields = {tv::DesignField{1, QStringLiteral("Phone"), tv::FieldText}};
    tv::WriteCardFile(path, design);
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    int n = 0;
    for (const QString &name : names()) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), ++n);
        rs.setValue(QStringLiteral("Company"), name);
        rs.setValue(QStringLiteral("Phone"), QStringLiteral("+44 20 7946 %1").arg(n, 4, 10, QLatin1Char('0')));
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    }
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), ++n);
    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
    rs.Update();
    rs.Close();
    db.Close();
}

// The SQLite statements run on db while the object lives.
struct StatementLog
{
    explicit StatementLog(sqlite3 *db) : db(db)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void *self, void *, void *x) {
            const char *sql = static_cast<const char *>(x);
            static_cast<StatementLog *>(self)->lines << QString::fromUtf8(sql);
            return 0;
        }, this);
    }
    ~StatementLog() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
    bool anyMatch() const
    {
        return std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(QLatin1String("rowid IN (SELECT rowid FROM")); });
    }
    sqlite3 *db;
    QStringList lines;
};

QList<int> found(Database &db, const QString &pattern, bool *used = nullptr)
{
    StatementLog log(db.handle());
    Recordset rs = db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [Company] Like ?"), {pattern});
    QList<int> ids;
    for (; !rs.Eof(); rs.MoveNext())
        ids << rs.Fields(0).toInt();
    rs.Close();
    std::sort(ids.begin(), ids.end());
    if (used)
        *used = log.anyMatch();
    return ids;
}

// The cards whose name matches pattern by the engine's Like, read one by one.
QList<int> expected(const QString &pattern)
{
    QList<int> ids;
    const QStringList all = names();
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray v = all[i].toUtf8();
        if (text::likeMatch(pattern.toUtf8().toStdString(), v.constData(), size_t(v.size())))
            ids << i + 1;
    }
    return ids;
}

// Rows of the index holding text (three characters or more, as stored).
int indexRows(sqlite3 *db, const QString &piece)
{
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM \"") + kIndex + "\" WHERE \"" + kIndex + "\" MATCH ?1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const QByteArray q = (u'"' + piece + u'"').toUtf8();
    sqlite3_bind_text(st, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    if (n < 0)
        qWarning("%s", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return n;
}

bool hasIndexTable(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_schema WHERE name = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, kIndex, -1, SQLITE_STATIC);
    const bool has = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return has;
}

// Runs sql on the file through plain SQLite, as another program would.
void otherProgram(const QString &path, const char *sql)
{
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &err);
    const QString message = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(raw);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class FindIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAreTheScans_data();
    void answersAreTheScans();
    void keptInTheTransactionOfEveryChange();
    void madeAgainWhenMissingOrChangedByAnotherProgram();
    void readOnlyFileIsLeftAsItIs();
    void fileAnotherProgramWritesIsLeftAsItIs();
    void longWorkIsTold();

private:
    tvtest::TempFolder m_dir;
    QString m_shared;   // a file with its index, searched by answersAreTheScans
};

void FindIndexTest::initTestCase()
{
    m_shared = m_dir.path(QStringLiteral("shared.ddb"));
    makeFile(m_shared);
    Database db = DBEngine::OpenDatabase(m_shared);
    db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("company"));
    db.Close();
}

// Whatever the pattern, the cards found are the ones Like finds reading
// every card; patterns with three characters running use the index.
void FindIndexTest::answersAreTheScans_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("indexed");
    auto row = [](const char *pattern, bool indexed) { QTest::newRow(pattern) << QString::fromUtf8(pattern) << indexed; };
    row("*story*", true);
    row("*STORY*", true);
    row("*ſto*", true);
    row("*istanbul*", true);
    row("*İsta*", true);
    row("*ISTA*", true);
    row("*micro*", true);
    row("*µic*", true);
    row("*straße*", true);
    row("*STRASSE*", true);
    row("*åström*", true);
    row("*KELVIN*", true);
    row("*λόγος*", true);
    row("*ΛΌΓΟς*", true);
    row("*σίσυφος*", true);
    row("*журнал*", true);
    row("*ÉMILE*", true);
    row("*\U00010428\U00010429\U0001042A*", true);
    row("*\U00010400\U00010401*", false);
    row("*😀😀😀*", true);
    row("*[[]Ltd]*", true);
    row("*o'n*", true);
    row("*100[%] b*", true);
    row("*_wo*", true);
    row("Company*", true);
    row("*Bank", true);
    row("long story", true);
    row("*sto*ry*", true);
    row("*o?g*", false);
    row("*ab*", false);
    row("*#*", false);
    row("*", false);
    row("*nowhere at all*", true);
}

void FindIndexTest::answersAreTheScans()
{
    QFETCH(QString, pattern);
    QFETCH(bool, indexed);
    Database db = DBEngine::OpenDatabase(m_shared);
    bool used = false;
    QCOMPARE(found(db, pattern, &used), expected(pattern));
    QCOMPARE(used, indexed);
    db.Close();
}

// A card added, renamed or deleted is in the index as it is in the
// table, in the same transaction: one taken back leaves nothing behind.
void FindIndexTest::keptInTheTransactionOfEveryChange()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("f.ddb"));
    makeFile(path);
    Database db = DBEngine::OpenDatabase(path);
    db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
    QVERIFY(hasIndexTable(path));

    db.BeginTrans();
    Recordset rs = db.OpenRecordset(QStringLiteral("MainData"));
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), 500);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Zyxwv Rare"));
    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
    rs.Update();
    rs.Close();
    bool used = false;
    QCOMPARE(found(db, QStringLiteral("*YXWV*"), &used), QList<int>{500});
    QVERIFY(used);
    QCOMPARE(indexRows(db.handle(), QStringLiteral("yxw")), 1);
    db.Rollback();
    QCOMPARE(indexRows(db.handle(), QStringLiteral("yxw")), 0);
    QCOMPARE(found(db, QStringLiteral("*yxwv*")), QList<int>{});

    // Through a statement: a rename, then a deletion.
    db.Execute(QStringLiteral("UPDATE MainData SET [Company] = ? WHERE [Index@] = ?"), {QStringLiteral("Quokka Farms"), 2});
    QCOMPARE(found(db, QStringLiteral("*QUOKKA*"), &used), QList<int>{2});
    QVERIFY(used);
    db.Execute(QStringLiteral("DELETE FROM MainData WHERE [Index@] = ?"), {2});
    QCOMPARE(found(db, QStringLiteral("*quokka*")), QList<int>{});
    QCOMPARE(indexRows(db.handle(), QStringLiteral("okk")), 0);

    // Through a recordset: a rename and a deletion.
    rs = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 4"));
    rs.Edit();
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Wombat Ltd"));
    rs.Update();
    rs.Close();
    QCOMPARE(found(db, QStringLiteral("*wombat*")), QList<int>{4});
    QCOMPARE(found(db, QStringLiteral("*long story*")), QList<int>{5});
    rs = db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 4"));
    rs.Delete();
    rs.Close();
    QCOMPARE(indexRows(db.handle(), QStringLiteral("omb")), 0);
    db.Close();

    // Plain SQLite, which knows nothing of the engine, reads and writes
    // the file as before.
    otherProgram(path, "INSERT INTO MainData ([Index@], [Company], [Remarks]) VALUES (900, 'Plain Writer', ' ')");
}

// An index that is missing (a file of before, a repaired one) is made
// again; one another program changed the rows under is not used until it
// is made again, and the answers stay right meanwhile.
void FindIndexTest::madeAgainWhenMissingOrChangedByAnotherProgram()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("f.ddb"));
    makeFile(path);
    {
        Database db = DBEngine::OpenDatabase(path);
        db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        db.Close();
    }
    otherProgram(path, (std::string("DROP TABLE \"") + kIndex + "\"").c_str());
    {
        Database db = DBEngine::OpenDatabase(path);
        bool used = true;
        QCOMPARE(found(db, QStringLiteral("*story*"), &used), expected(QStringLiteral("*story*")));
        QVERIFY(!used);
        db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        QCOMPARE(found(db, QStringLiteral("*story*"), &used), expected(QStringLiteral("*story*")));
        QVERIFY(used);
        db.Close();
    }
    otherProgram(path, "UPDATE MainData SET [Company] = 'Narwhal Inc' WHERE [Index@] = 5");
    {
        Database db = DBEngine::OpenDatabase(path);
        bool used = true;
        QCOMPARE(found(db, QStringLiteral("*narwhal*"), &used), QList<int>{5});
        QVERIFY(!used);
        db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        QCOMPARE(found(db, QStringLiteral("*narwhal*"), &used), QList<int>{5});
        QVERIFY(used);
        QCOMPARE(indexRows(db.handle(), QStringLiteral("lon")), 0);
        db.Close();
    }
}

// A file opened read-only is searched as before and never changed.
void FindIndexTest::readOnlyFileIsLeftAsItIs()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("f.ddb"));
    makeFile(path);
    const QByteArray before = fileHash(path);
    Database db = DBEngine::OpenDatabase(path, false, true);
    db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
    QCOMPARE(found(db, QStringLiteral("*story*")), expected(QStringLiteral("*story*")));
    db.Close();
    QCOMPARE(fileHash(path), before);
    QVERIFY(!hasIndexTable(path));
}

// While another program holds the file for writing, the index is not
// made (nor waited for); the search reads the names meanwhile.
void FindIndexTest::fileAnotherProgramWritesIsLeftAsItIs()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("f.ddb"));
    makeFile(path);
    Database db = DBEngine::OpenDatabase(path);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(!hasIndexTable(path));
    bool used = true;
    QCOMPARE(found(db, QStringLiteral("*story*"), &used), expected(QStringLiteral("*story*")));
    QVERIFY(!used);
    db.Close();
}

// Making an index over every row is told as it begins and ends, with the
// rows it reads, so that the program can show it; nothing is told for a
// file that is left as it is.
void FindIndexTest::longWorkIsTold()
{
    tvtest::TempFolder dir;
    const QString path = dir.path(QStringLiteral("f.ddb"));
    makeFile(path);
    QList<LongWork> steps;
    qint64 rowsTold = 0;
    setLongWorkObserver([&](LongWork step, double done, qint64 rows) {
        QVERIFY(done >= 0 && done <= 1);
        if (steps.isEmpty() || steps.back() != step)
            steps << step;
        rowsTold = rows;
    });
    {
        Database readOnly = DBEngine::OpenDatabase(path, false, true);
        readOnly.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
        readOnly.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("Phone"));
        readOnly.Close();
    }
    QVERIFY(steps.isEmpty());
    Database db = DBEngine::OpenDatabase(path);
    db.EnsureFindIndex(QStringLiteral("MainData"), QStringLiteral("Company"));
    QCOMPARE(steps.front(), LongWork::Begins);
    QCOMPARE(steps.back(), LongWork::Ends);
    QCOMPARE(rowsTold, qint64(names().size() + 1));
    steps.clear();
    db.EnsureLookupIndex(QStringLiteral("MainData"), QStringLiteral("Phone"));
    QCOMPARE(steps.front(), LongWork::Begins);
    QCOMPARE(steps.back(), LongWork::Ends);
    db.Close();
    setLongWorkObserver({});
}

QTEST_GUILESS_MAIN(FindIndexTest)
#include "tst_findindex.moc"
