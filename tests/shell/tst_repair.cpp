// Repair File on copies of one small card file damaged behind the engine's
// back: the rows kept against the original by row id and value, and what
// the report says.
#include "CardFixture.h"
#include "TestSupport.h"

#include "cards/CardForms.h"
#include "design/DesignForms.h"
#include "platform/FileDialogs.h"
#include "shell/Main.h"
#include "store/Global.h"

#include <QtTest>

#include <stdexcept>

#include <sqlite3.h>

using namespace tvtest;

namespace {

constexpr int kCards = 400, kContacts = 150, kPage = 4096;
// The card whose remarks run on over overflow pages.
constexpr int kLongCard = 50;
// The cards whose remarks take overflow pages.
constexpr int kLongCards[] = {30, 90, 150, 210, 270, 330, 390};

QString longRemark(int n)
{
    return QStringLiteral("Biographie de la carte %1, écrite à Zürich — ").arg(n).repeated(200);
}

// The card file every damaged copy starts from, made once.
QString sample()
{
    static TempFolder dir;
    static const QString path = [] {
        const QString p = dir.path(QStringLiteral("sample.ddb"));
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.pageNames[0] = QStringLiteral("General");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText}, {1, QStringLiteral("Staff"), tv::FieldNumber},
                    {1, QStringLiteral("Active"), tv::FieldYesNo}, {1, QStringLiteral("Visit"), tv::FieldDate},
                    {2, QStringLiteral("Phone"), tv::FieldText}};
        tv::WriteCardFile(p, d);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        for (int n = 1; n <= kCards; ++n)
            db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City], [Staff], [Active], [Visit], [Phone], [Remarks]) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {n, cardName(n), QStringLiteral("Ville %1 é").arg(n % 40), n * 1.5, n % 2 == 0, QDate(2020, 1, 1).addDays(n),
                        QStringLiteral("555-%1").arg(n, 4, 10, QLatin1Char('0')),
                        n == kLongCard ? QStringLiteral("Biographie de %1 ").arg(n).repeated(700) : QStringLiteral("Note %1").arg(n)});
        // Some remarks run on over overflow pages, in more than ASCII.
        for (const int n : kLongCards)
            db.Execute(QStringLiteral("UPDATE MainData SET [Remarks] = ? WHERE [Index@] = ?"), {longRemark(n), n});
        for (int i = 1; i <= kContacts; ++i)
            db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1], [7], [Activ]) VALUES (?, ?, ?, ?, ?)"),
                       {i, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i), QStringLiteral("555-01%1").arg(i), i % 3 == 0});
        db.CommitTrans();
        // The stored queries, written last, hold the file's last page.
        db.CreateQueryDef(QStringLiteral("Paris"), QStringLiteral("SELECT * FROM MainData WHERE City = 'Paris'"));
        db.CreateQueryDef(QStringLiteral("Active"), QStringLiteral("SELECT * FROM MainData WHERE Active = True"));
        db.Close();
        return p;
    }();
    return path;
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    return raw;
}

int intOf(const QString &path, const char *sql)
{
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    int v = 0;
    if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return v;
}

// The rows of a table by row id, each as its values' texts.
QMap<qint64, QStringList> rowsOf(const QString &path, const char *table)
{
    QMap<qint64, QStringList> rows;
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(raw, qPrintable(QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(QLatin1String(table))), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 1; i < sqlite3_column_count(st); ++i)
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
            rows.insert(sqlite3_column_int64(st, 0), values);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return rows;
}

void writeAt(const QString &path, qint64 at, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readAt(const QString &path, qint64 at, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(at))
        return {};
    return f.read(count);
}

QByteArray pageOf(const QString &path, int page)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(page - 1) * kPage))
        return {};
    return f.read(kPage);
}

quint16 u16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

// The variable-length integer at b[at]; its length goes to len.
quint64 varint(const QByteArray &b, int at, int &len)
{
    quint64 v = 0;
    for (len = 1; len <= 9; ++len) {
        const quint8 c = quint8(b[at + len - 1]);
        if (len == 9)
            return v << 8 | c;
        v = v << 7 | (c & 0x7f);
        if (!(c & 0x80))
            return v;
    }
    return v;
}

// Where a row's cell of a table lies in the file: the cell, its row id,
// and the link to its first overflow page (-1 when it has none).
struct Cell
{
    qint64 at = -1, rowidAt = -1, overflowAt = -1;
};

Cell cellOf(const QString &path, const char *table, qint64 rowid)
{
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf'", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    QList<int> leaves;
    while (sqlite3_step(st) == SQLITE_ROW)
        leaves << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // A table of one page has no leaf in dbstat's sense but its root.
    if (leaves.isEmpty())
        leaves << intOf(path, qPrintable(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '%1'").arg(QLatin1String(table))));
    sqlite3_close(raw);
    for (const int n : leaves) {
        const QByteArray page = pageOf(path, n);
        for (int i = 0; i < u16(page, 3); ++i) {
            const int at = u16(page, 8 + 2 * i);
            int sizeLen = 0, idLen = 0;
            const quint64 size = varint(page, at, sizeLen);
            if (qint64(varint(page, at + sizeLen, idLen)) != rowid)
                continue;
            Cell c;
            c.at = qint64(n - 1) * kPage + at;
            c.rowidAt = c.at + sizeLen;
            const quint64 x = kPage - 35, m = (kPage - 12) * 32 / 255 - 23;
            if (size > x) {
                const quint64 k = m + (size - m) % (kPage - 4);
                c.overflowAt = c.rowidAt + idLen + qint64(k <= x ? k : m);
            }
            return c;
        }
    }
    return {};
}

// The offset in the file of the row id of a card's cell.
qint64 rowidAt(const QString &path, qint64 rowid)
{
    return cellOf(path, "MainData", rowid).rowidAt;
}

// The pages of a table of the given type, in the order its b-tree holds them.
QList<int> pagesOf(const QString &path, const char *table, const char *type)
{
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY path", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
    QList<int> pages;
    while (sqlite3_step(st) == SQLITE_ROW)
        pages << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return pages;
}

void execRaw(const QString &path, const char *sql)
{
    sqlite3 *raw = openRaw(path);
    QCOMPARE(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

// Damages a copy of the sample as kind says.
void damage(const QString &path, const QString &kind)
{
    if (kind == QLatin1String("row id byte")) {
        // Card 200's row id (two bytes) now numbers a row past the last.
        const qint64 at = rowidAt(path, 200);
        QVERIFY(at > 0);
        writeAt(path, at, QByteArray(1, char(0x9f)));
    } else if (kind == QLatin1String("child pointer to another table")) {
        // The cards' top page leads to the contacts' first page instead of
        // the cards' first.
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'");
        const int contacts = intOf(path, "SELECT pageno FROM dbstat WHERE name = 'Agent' AND pagetype = 'leaf' ORDER BY path LIMIT 1");
        const QByteArray page = pageOf(path, root);
        QCOMPARE(quint8(page[0]), quint8(0x05));
        const int cell = u16(page, 12);
        QByteArray pointer(4, '\0');
        qToBigEndian(quint32(contacts), pointer.data());
        writeAt(path, qint64(root - 1) * kPage + cell, pointer);
    } else if (kind == QLatin1String("encoding field")) {
        writeAt(path, 56, QByteArray::fromHex("00000002"));
    } else if (kind == QLatin1String("page size field")) {
        writeAt(path, 16, QByteArray::fromHex("2000"));
    } else if (kind == QLatin1String("zeroed header")) {
        writeAt(path, 0, QByteArray(100, '\0'));
    } else if (kind == QLatin1String("magic")) {
        writeAt(path, 0, QByteArray("SQLite farmat 3"));
    } else if (kind == QLatin1String("design name byte")) {
        // The design row of the field "City" now names "C\xffty".
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'Location'");
        const int at = int(pageOf(path, root).indexOf("City"));
        QVERIFY(at > 0);
        writeAt(path, qint64(root - 1) * kPage + at + 1, QByteArray(1, char(0xff)));
    } else if (kind == QLatin1String("design entry deleted")) {
        sqlite3 *raw = openRaw(path);
        QCOMPARE(sqlite3_exec(raw, "DELETE FROM sqlite_schema WHERE name = 'Location'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    } else if (kind == QLatin1String("empty table's page")) {
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'PriceList'");
        writeAt(path, qint64(root - 1) * kPage, QByteArray(kPage, '\0'));
    } else if (kind == QLatin1String("child pointer to a leaf twice")) {
        // The cards' top page leads to its first leaf from its first two cells.
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'");
        const QByteArray page = pageOf(path, root);
        QCOMPARE(quint8(page[0]), quint8(0x05));
        writeAt(path, qint64(root - 1) * kPage + u16(page, 14), page.mid(u16(page, 12), 4));
    } else if (kind == QLatin1String("cell pointer")) {
        // The pointer to card 100's cell now points into its page's header.
        const qint64 at = rowidAt(path, 100);
        QVERIFY(at > 0);
        const int n = int(at / kPage) + 1;
        const QByteArray page = pageOf(path, n);
        int i = 0;
        while (i < u16(page, 3) && !(u16(page, 8 + 2 * i) < at % kPage && at % kPage - u16(page, 8 + 2 * i) <= 3))
            ++i;
        QVERIFY(i < u16(page, 3));
        writeAt(path, qint64(n - 1) * kPage + 8 + 2 * i, QByteArray::fromHex("0002"));
    } else if (kind == QLatin1String("row id of its predecessor")) {
        // Card 200's row id (0x81 0x48) now reads 199.
        const qint64 at = rowidAt(path, 200);
        QVERIFY(at > 0);
        writeAt(path, at + 1, QByteArray(1, char(0x47)));
    } else if (kind == QLatin1String("overflow chain's last link")) {
        // The last page of the long remarks' chain leads on to page 3.
        const QList<int> overflow = pagesOf(path, "MainData", "overflow");
        QVERIFY(overflow.size() > 1);
        writeAt(path, qint64(overflow.last() - 1) * kPage, QByteArray::fromHex("00000003"));
    } else if (kind == QLatin1String("stale root page")) {
        // The cards' top page holds a well-formed copy of its first leaf.
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'");
        writeAt(path, qint64(root - 1) * kPage, pageOf(path, pagesOf(path, "MainData", "leaf").first()));
    } else if (kind == QLatin1String("stale root page of older values")) {
        // As above, with card 3 named otherwise in the older copy.
        const int root = intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'");
        QByteArray leaf = pageOf(path, pagesOf(path, "MainData", "leaf").first());
        const qsizetype at = leaf.indexOf("Card 3Ville");   // its name, then its city
        QVERIFY(at > 0);
        leaf[at + 5] = '9';
        writeAt(path, qint64(root - 1) * kPage, leaf);
    } else if (kind == QLatin1String("card number used twice")) {
        // Card 201's number (its first value, two bytes) now reads 200.
        const qint64 at = rowidAt(path, 201);   // its row id, 0x81 0x49, then its record
        QVERIFY(at > 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(at + 2));
        const QByteArray head = f.read(2);
        f.close();
        QCOMPARE(int(head[1]), 2);
        writeAt(path, at + 2 + quint8(head[0]) + 1, QByteArray(1, char(200)));
    } else if (kind == QLatin1String("cards entry on its own leaf")) {
        const QList<int> leaves = pagesOf(path, "MainData", "leaf");
        execRaw(path, qPrintable(QStringLiteral("UPDATE sqlite_schema SET rootpage = %1 WHERE name = 'MainData'").arg(leaves.at(5))));
    } else if (kind == QLatin1String("queries entry deleted")) {
        execRaw(path, "DELETE FROM sqlite_schema WHERE name = '~queries'");
    } else if (kind == QLatin1String("file cut by 4095 bytes")) {
        QCOMPARE(intOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = '~queries'"), int(QFileInfo(path).size() / kPage));
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - 4095));
    } else if (kind == QLatin1String("column missing from the cards' definition")) {
        sqlite3 *raw = openRaw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_schema WHERE name = 'MainData'", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QString create = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        // The column City goes from the list, with the comma before it.
        const qsizetype city = create.indexOf(QRegularExpression(QStringLiteral(R"([\["`]City[\]"`])")));
        QVERIFY(city > 0);
        const qsizetype from = create.lastIndexOf(u',', city);
        qsizetype to = city;
        for (int depth = 0; to < create.size() && (depth > 0 || (create[to] != u',' && create[to] != u')')); ++to)
            depth += create[to] == u'(' ? 1 : create[to] == u')' ? -1 : 0;
        create.remove(from, to - from);
        sqlite3_prepare_v2(raw, "UPDATE sqlite_schema SET sql = ?1 WHERE name = 'MainData'", -1, &st, nullptr);
        const QByteArray utf = create.toUtf8();
        sqlite3_bind_text(st, 1, utf.constData(), int(utf.size()), SQLITE_STATIC);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(raw);
    } else if (kind == QLatin1String("application id zeroed")) {
        writeAt(path, 68, QByteArray(4, '\0'));
    } else if (kind == QLatin1String("application id changed")) {
        writeAt(path, 68, QByteArray::fromHex("12345678"));
    } else if (kind.startsWith(QLatin1String("schema format "))) {
        writeAt(path, 44, QByteArray::fromHex(kind.mid(14).toLatin1()));
    } else if (kind.startsWith(QLatin1String("reserved space "))) {
        writeAt(path, 20, QByteArray(1, char(kind.mid(15).toInt())));
    } else if (kind == QLatin1String("page 1 zeroed")) {
        writeAt(path, 0, QByteArray(kPage, '\0'));
    } else if (kind == QLatin1String("page 1 random")) {
        QByteArray noise(kPage, '\0');
        QRandomGenerator random(38);
        for (char &c : noise)
            c = char(random.bounded(256));
        writeAt(path, 0, noise);
    } else if (kind == QLatin1String("overflow chain shared")) {
        // Every long remark leads to the first one's overflow pages.
        const Cell first = cellOf(path, "MainData", kLongCards[0]);
        QVERIFY(first.overflowAt > 0);
        const QByteArray link = readAt(path, first.overflowAt, 4);
        for (const int n : kLongCards) {
            const Cell c = cellOf(path, "MainData", n);
            QVERIFY(c.overflowAt > 0);
            writeAt(path, c.overflowAt, link);
        }
    } else if (kind == QLatin1String("cell pointer at the page's last byte")) {
        // Card 200's cell pointer leads to the last byte of its page.
        const Cell c = cellOf(path, "MainData", 200);
        const qint64 page = c.at / kPage * kPage;
        const QByteArray head = readAt(path, page, kPage);
        for (int i = 0; i < u16(head, 3); ++i)
            if (page + u16(head, 8 + 2 * i) == c.at)
                writeAt(path, page + 8 + 2 * i, QByteArray::fromHex("0fff"));
    } else {
        QFAIL("unknown damage");
    }
}

}  // namespace

class RepairTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        isolateSettings();
        tv::registerCardForms();
        tv::registerDesignForms();
    }
    void cleanup() { closeCardFile(); }

    void keepsEveryRowInItsPlace_data();
    void keepsEveryRowInItsPlace();
    void keepsCardsOnlyInWal_data();
    void keepsCardsOnlyInWal();
    void failureOfAnyKindIsTold();
    void sharedOverflowChainIsReadOnce();
};

void RepairTest::keepsEveryRowInItsPlace_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("first");      // the report's first line, %1 the file
    QTest::addColumn<QStringList>("lines");  // the beginnings of lines the report holds
    QTest::addColumn<QStringList>("gone");   // rows the damage took: "MainData 100", "MainData 3 older" (kept as
                                             // an older copy held it), or every row of a table
    QTest::addColumn<QList<qint64>>("cut");    // cards kept with their remarks cut short
    const QString lost = QStringLiteral("The card file %1 was repaired, but not everything could be saved.");
    const QString madeAgain = QStringLiteral("The card file %1 was repaired, but some of what it kept had to be made again.");
    const QString sound = QStringLiteral("The card file %1 was repaired and is sound now.");
    const QString cards = QStringLiteral("Table MainData: %1 rows saved").arg(kCards);
    const QString contacts = QStringLiteral("Table Agent: %1 rows saved.").arg(kContacts);
    const QString header = QStringLiteral("The header of the file was damaged; it was made again from what its pages show.");
    auto row = [](const char *damage, const QString &first, const QStringList &lines, const QStringList &gone = {},
                  const QList<qint64> &cut = {}) { QTest::newRow(damage) << QString::fromLatin1(damage) << first << lines << gone << cut; };
    row("row id byte", madeAgain, {cards + QStringLiteral("; 1 of them had a damaged row id and were given one again."), contacts});
    row("child pointer to another table", sound, {cards + QStringLiteral("; "), contacts});
    row("encoding field", madeAgain,
        {cards + u'.', contacts, QStringLiteral("The text encoding the file named was damaged; its text was read as UTF-8, as every card file's is.")});
    row("page size field", madeAgain, {cards + u'.', contacts, header});
    row("zeroed header", madeAgain, {cards + u'.', contacts, header});
    row("magic", madeAgain, {cards + u'.', contacts, header});
    row("design name byte", madeAgain, {cards + u'.', contacts,
        QStringLiteral("The design was damaged; 1 of its fields was made again from the columns of the cards table, on page 1.")});
    row("empty table's page", lost, {cards + u'.', contacts, QStringLiteral("Table PriceList: 0 rows saved, an unknown number lost.")});
    // Every page of the file was read: its rows were all found again.
    row("design entry deleted", madeAgain, {cards + u'.', contacts, QStringLiteral("Table Location: 8 rows saved; 8 of them found in loose pages; it was made again from the file's format.")});
    // A report says sound only when every page that holds a table's rows
    // was read, none twice, and no cell was passed over.
    row("child pointer to a leaf twice", sound, {cards + QStringLiteral("; "), contacts});
    row("cell pointer", lost, {QStringLiteral("Table MainData: 399 rows saved, up to 1 lost."), contacts}, {QStringLiteral("MainData 100")});
    row("stale root page", sound, {cards + QStringLiteral("; "), contacts});
    row("stale root page of older values", lost, {QStringLiteral("Table MainData: 400 rows saved, up to 1 lost; "), contacts},
        {QStringLiteral("MainData 3 older")});
    // The card-number index is made again, a number used twice given anew.
    row("card number used twice", madeAgain,
        {cards + u'.', contacts, QStringLiteral("Row 201 of table MainData had the number 200 of another row in its column Index@; it was given the number 401.")},
        {QStringLiteral("MainData 201 older")});
    row("cards entry on its own leaf", sound, {cards + QStringLiteral("; "), contacts});
    row("queries entry deleted", madeAgain, {cards + u'.', contacts, QStringLiteral("Table ~queries: 2 rows saved; 2 of them found in loose pages")});
    row("file cut by 4095 bytes", lost, {cards + u'.', contacts, QStringLiteral("Table ~queries: 0 rows saved, an unknown number lost.")},
        {QStringLiteral("~queries")});
    // Values kept whole, under their own row ids.
    row("overflow chain's last link", sound, {cards + u'.', contacts});
    row("row id of its predecessor", madeAgain, {cards + QStringLiteral("; 1 of them had a damaged row id and were given one again."), contacts});
    row("column missing from the cards' definition", madeAgain,
        {cards + QStringLiteral("; 400 of them found in loose pages; its entry in the table list was damaged; it was made again from the file's format."),
         contacts});
    // Header fields SQLite's recovery does without are mended from the
    // pages, whatever check would refuse the file.
    const QString mark = QStringLiteral("The mark in the file's header that tells it is a card file was damaged; it was made again.");
    row("application id zeroed", madeAgain, {mark});
    row("application id changed", madeAgain, {mark});
    row("schema format 00000005", madeAgain, {cards + u'.', contacts, header});
    row("schema format ffffffff", madeAgain, {cards + u'.', contacts, header});
    row("reserved space 1", madeAgain, {cards + u'.', contacts, header});
    row("reserved space 32", madeAgain, {cards + u'.', contacts, header});
    row("reserved space 255", madeAgain, {cards + u'.', contacts, header});
    // The stored queries' rows are not yet told from loose rows that fit
    // no table: their loss is told.
    row("page 1 zeroed", lost, {header, QStringLiteral("Table MainData: 400 rows saved"), QStringLiteral("Table Agent: 150 rows saved"),
                                 QStringLiteral("Table ~queries: 0 rows saved, an unknown number lost.")}, {QStringLiteral("~queries")});
    row("page 1 random", lost, {header, QStringLiteral("Table MainData: 400 rows saved"), QStringLiteral("Table Agent: 150 rows saved"),
                                 QStringLiteral("Table ~queries: 0 rows saved, an unknown number lost.")}, {QStringLiteral("~queries")});
    // A hostile file: an overflow page that two cells reach holds the
    // value of one of them.
    QList<qint64> shared(std::begin(kLongCards) + 1, std::end(kLongCards));
    row("overflow chain shared", lost, {cards + u'.', contacts, QStringLiteral("Card 90: the field Remarks could not be read whole; ")}, {}, shared);
    row("cell pointer at the page's last byte", lost, {QStringLiteral("Table MainData: 399 rows saved, up to 1 lost."), contacts}, {QStringLiteral("MainData 200")});
}

// Every row the pages still hold is kept under its own row id with its own
// values, no row of another table is taken for one, and the report says
// sound only when nothing was lost or made again.
void RepairTest::keepsEveryRowInItsPlace()
{
    QFETCH(QString, damage);
    QFETCH(QString, first);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, gone);
    QFETCH(QList<qint64>, cut);
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("cards.ddb"));
    QVERIFY(QFile::copy(sample(), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QMap<qint64, QStringList> cardsBefore = rowsOf(path, "MainData"), contactsBefore = rowsOf(path, "Agent");
    QMap<qint64, QStringList> queriesBefore = rowsOf(path, "~queries");
    QCOMPARE(cardsBefore.size(), kCards);
    QCOMPARE(queriesBefore.size(), 2);
    ::damage(path, damage);
    if (QTest::currentTestFailed())
        return;

    MsgRecorder rec;
    tv::Main w;
    w.endProcess = [] {};
    w.Form_Load();
    tv::testing::setFileAnswerer([&path](const tv::FileDialogRequest &) { return path; });
    w.Repair_Click();
    tv::testing::setFileAnswerer({});
    const QStringList said = rec.lastPrompt().split(u'\n');
    QMap<qint64, QStringList> cardsAfter = rowsOf(path, "MainData");
    const QMap<qint64, QStringList> contactsAfter = rowsOf(path, "Agent");
    const QMap<qint64, QStringList> queriesAfter = rowsOf(path, "~queries");
    for (const QString &g : gone) {
        if (g == QLatin1String("~queries"))
            queriesBefore.clear();
        else if (g.endsWith(QLatin1String(" older")) && cardsAfter.contains(g.section(u' ', 1, 1).toLongLong()))
            cardsBefore.remove(g.section(u' ', 1, 1).toLongLong()), cardsAfter.remove(g.section(u' ', 1, 1).toLongLong());
        else
            cardsBefore.remove(g.section(u' ', 1, 1).toLongLong());
    }
    auto same = [](const QMap<qint64, QStringList> &after, const QMap<qint64, QStringList> &before) {
        return std::count_if(after.keyValueBegin(), after.keyValueEnd(), [&before](const auto &r) { return before.value(r.first) == r.second; });
    };
    qInfo("%s: cards %d kept, %d right of %d; contacts %d kept, %d right of %d; \"%s\"", QTest::currentDataTag(), int(cardsAfter.size()),
          int(same(cardsAfter, cardsBefore)), kCards, int(contactsAfter.size()), int(same(contactsAfter, contactsBefore)), kContacts,
          qPrintable(rec.lastPrompt()));

    // Cards cut short keep the start of their remarks; lost ones are gone.
    QMap<qint64, QStringList> cardsWanted = cardsBefore;
    QMap<qint64, QStringList> cardsKept = cardsAfter;
    const int remarks = intOf(sample(), "SELECT cid FROM pragma_table_info('MainData') WHERE name = 'Remarks'");
    for (const qint64 id : cut) {
        QVERIFY2(cardsKept.contains(id), qPrintable(QString::number(id)));
        const QString kept = cardsKept[id].value(remarks), whole = cardsWanted[id].value(remarks);
        QVERIFY2(kept.size() < whole.size() && whole.startsWith(kept), qPrintable(QString::number(id)));
        cardsKept[id][remarks] = whole;
    }
    QCOMPARE(cardsKept, cardsWanted);
    QCOMPARE(contactsAfter, contactsBefore);
    QCOMPARE(queriesAfter, queriesBefore);
    QCOMPARE(said.first(), first.arg(path));
    for (const QString &line : lines)
        QVERIFY2(std::any_of(said.cbegin(), said.cend(), [&line](const QString &l) { return l.startsWith(line); }), qPrintable(line));
    // The cards keep their unique card numbers.
    QCOMPARE(intOf(path, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'MainData' AND sql LIKE 'CREATE UNIQUE%'"), 1);
    // The repaired file opens as a card file.
    dao::DBEngine::OpenDatabase(path).Close();
}

void RepairTest::keepsCardsOnlyInWal_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("design name byte") << QStringLiteral("design name byte");
    QTest::newRow("empty table's page") << QStringLiteral("empty table's page");
}

// A damaged file another SQLite tool left in WAL mode, with 100 cards
// stored only in its "-wal": File > Repair File keeps them, in the
// repaired file and in the kept original.
void RepairTest::keepsCardsOnlyInWal()
{
    QFETCH(QString, damage);
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("cards.ddb"));
    QVERIFY(QFile::copy(sample(), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ::damage(path, damage);
    QCOMPARE(storeCardsInWalOnly(path, kCards + 1, 100, 100).size(), 1);
    // Read from a copy: the last connection to close a WAL file it may
    // write checkpoints it.
    const QString probe = dir.path(QStringLiteral("probe.ddb"));
    QVERIFY(QFile::copy(path, probe) && QFile::copy(path + QStringLiteral("-wal"), probe + QStringLiteral("-wal")));
    const QMap<qint64, QStringList> cardsBefore = rowsOf(probe, "MainData");
    QCOMPARE(cardsBefore.size(), kCards + 100);

    MsgRecorder rec;
    tv::Main w;
    w.endProcess = [] {};
    w.Form_Load();
    tv::testing::setFileAnswerer([&path](const tv::FileDialogRequest &) { return path; });
    w.Repair_Click();
    tv::testing::setFileAnswerer({});
    const QString kept = path + QStringLiteral(".damaged");
    qInfo("%s: repaired %d cards, kept original %d, -wal %s; \"%s\"", QTest::currentDataTag(), int(rowsOf(path, "MainData").size()),
          int(rowsOf(kept, "MainData").size()), QFile::exists(path + QStringLiteral("-wal")) ? "there" : "gone", qPrintable(rec.lastPrompt()));

    QVERIFY(rec.lastPrompt().contains(QStringLiteral("Table MainData: %1 rows saved").arg(kCards + 100)));
    QCOMPARE(rowsOf(path, "MainData"), cardsBefore);
    QCOMPARE(rowsOf(kept, "MainData"), cardsBefore);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
}

// A repair that fails in a way the engine does not name (here a write that
// throws) is told, and leaves the file as it was.
void RepairTest::failureOfAnyKindIsTold()
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("cards.ddb"));
    QVERIFY(QFile::copy(sample(), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ::damage(path, QStringLiteral("row id byte"));
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    MsgRecorder rec;
    tv::Main w;
    w.endProcess = [] {};
    w.Form_Load();
    tv::testing::setFileAnswerer([&path](const tv::FileDialogRequest &) { return path; });
    dao::testing::setRepairWriteHook([](qint64) { throw std::runtime_error("the disk went away"); });
    w.Repair_Click();
    dao::testing::setRepairWriteHook({});
    tv::testing::setFileAnswerer({});

    QCOMPARE(rec.lastPrompt(), QStringLiteral("The card file %1 could not be repaired.\nthe disk went away").arg(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// Put as a varint of three bytes (v < 2^21) at b[at].
void putVarint3(QByteArray &b, int at, quint64 v)
{
    b[at] = char(0x80 | (v >> 14));
    b[at + 1] = char(0x80 | ((v >> 7) & 0x7f));
    b[at + 2] = char(v & 0x7f);
}

// A hostile file: 250 cards claim long remarks that all run on over the
// first card's overflow pages. Each page is read for one value, so the
// repair, in a process of its own, keeps its memory and the rebuilt file
// small, and no card takes another's text.
void RepairTest::sharedOverflowChainIsReadOnce()
{
    constexpr int kShared = 250;
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("hostile.ddb"));
    QVERIFY(QFile::copy(sample(), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    {
        sqlite3 *raw = openRaw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "UPDATE MainData SET Remarks = ?1 WHERE rowid = ?2", -1, &st, nullptr);
        for (int n = 1; n <= kShared; ++n) {
            const QByteArray text = QByteArray("Remarque %1 ").replace("%1", QByteArray::number(n)).repeated(n == 1 ? 80000 : 1600);
            sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, n);
            QCOMPARE(sqlite3_step(st), SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    const QMap<qint64, QStringList> before = rowsOf(path, "MainData");
    const int remarks = intOf(path, "SELECT cid FROM pragma_table_info('MainData') WHERE name = 'Remarks'");
    const Cell first = cellOf(path, "MainData", 1);
    QVERIFY(first.overflowAt > 0);
    const QByteArray link = readAt(path, first.overflowAt, 4);
    for (int n = 2; n <= kShared; ++n) {
        // The payload and the remark grow by whole overflow pages, so that
        // the part on the card's own page stays as it was.
        const Cell c = cellOf(path, "MainData", n);
        QVERIFY(c.overflowAt > 0);
        QByteArray cell = readAt(path, c.at, int(c.overflowAt - c.at + 4));
        int len = 0;
        const quint64 size = varint(cell, 0, len);
        QCOMPARE(len, 3);
        const quint64 grow = quint64(150) * (kPage - 4);
        putVarint3(cell, 0, size + grow);
        int at = int(c.rowidAt - c.at);
        varint(cell, at, len);
        at += len;
        varint(cell, at, len);   // the record's header size
        at += len;
        for (int i = 0; i < remarks; ++i) {
            varint(cell, at, len);
            at += len;
        }
        const quint64 type = varint(cell, at, len);
        QCOMPARE(len, 3);
        putVarint3(cell, at, type + 2 * grow);
        cell.replace(cell.size() - 4, 4, link);
        writeAt(path, c.at, cell);
    }
    const qint64 damagedSize = QFileInfo(path).size();

    OtherCopy other(QStringLiteral("repair-peak"), path);
    QCOMPARE(other.finish(300000), 0);
    const QStringList said = other.firstLine().split(u' ');
    QCOMPARE(said.value(0), QStringLiteral("repaired"));
    // The memory the repair took beyond the process's own at its start.
    const qint64 peakKiB = said.value(said.size() - 3).toLongLong(), startKiB = said.last().toLongLong();
    qInfo("peak %lld kB from %lld kB; file %lld bytes, damaged %lld", peakKiB, startKiB, QFileInfo(path).size(), damagedSize);
    QVERIFY(startKiB > 0 && peakKiB - startKiB < 100 * 1024);
    QVERIFY(QFileInfo(path).size() < 2 * damagedSize);
    QVERIFY(other.firstLine().startsWith(QStringLiteral("repaired with losses")));

    // The first card keeps its own remark whole; the others keep the part
    // their own page holds; the rest are as they were.
    const QMap<qint64, QStringList> after = rowsOf(path, "MainData");
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QStringList &was = it.value(), &now = after[it.key()];
        if (it.key() < 2 || it.key() > kShared) {
            QCOMPARE(now, was);
            continue;
        }
        QVERIFY2(now.value(remarks).size() < was.value(remarks).size() && was.value(remarks).startsWith(now.value(remarks)),
                 qPrintable(QString::number(it.key())));
        QStringList rest = now;
        rest[remarks] = was.value(remarks);
        QCOMPARE(rest, was);
    }
}

QTEST_MAIN(RepairTest)
#include "tst_repair.moc"
