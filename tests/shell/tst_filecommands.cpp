// File > Open, the recent-file items, File > New and Repair File, through
// the real main window, wizard and card forms.
#include "CardFixture.h"
#include "TestSupport.h"

#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "design/CreatTable.h"
#include "design/DesignForms.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/Global.h"
#include "store/DesignQueries.h"
#include "store/Settings.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include "platform/FileDialogs.h"

#include <QFileDialog>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

using tv::Main;
using namespace tvtest;

namespace {

void resetState()
{
    tvtest::closeCardFile();
    for (int i = 0; i < 4; ++i)
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i), QString());
    for (const char *k : {"Path", "Name", "Index"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
}

QStringList recentFiles()
{
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i));
    return out;
}

// Answers the file dialog with the given paths in turn (empty: cancel),
// remembering the titles it was shown with.
struct FileAnswers
{
    QStringList answers;
    QStringList titles;
    QList<tv::FileDialogRequest> requests;
    FileAnswers(QStringList a) : answers(std::move(a))
    {
        tv::testing::setFileAnswerer([this](const tv::FileDialogRequest &r) {
            titles << r.title;
            requests << r;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~FileAnswers() { tv::testing::setFileAnswerer({}); }
};

template <typename T>
T *openForm(Main &w)
{
    for (QMdiSubWindow *s : w.mdiArea()->subWindowList())
        if (auto *f = qobject_cast<T *>(s->widget()); f && !s->isHidden())
            return f;
    return nullptr;
}

void closeAll(Main &w)
{
    tv::CardDirty = false;
    for (QMdiSubWindow *s : w.mdiArea()->subWindowList())
        s->close();
    QCoreApplication::processEvents();
}


// Damaged copies of one card file, made behind the engine's back.
namespace damaged {

constexpr int kCards = 1950;
constexpr int kPage = 4096;
constexpr int kLongCard = 107;   // one of the cards whose remark spills to overflow pages

// Every tenth card has a remark long enough for overflow pages, made of
// marks that name the card, so that the pages holding it can be found.
QString remarkOf(int card)
{
    if (card % 10 != kLongCard % 10)
        return QStringLiteral(" ");
    QString s;
    for (int i = 0; s.size() < 9000; ++i)
        s += QStringLiteral("<%1>%2 ").arg(card).arg(i);
    return s;
}

// The card file all the damaged copies start from: 1,950 cards and 500
// contacts, made once per test program.
QString sample()
{
    static TempFolder dir;
    static const QString path = [] {
        const QString p = dir.path(QStringLiteral("sample.ddb"));
        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Company");
        d.pageNames[0] = QStringLiteral("General");
        d.fields = {{1, QStringLiteral("City"), tv::FieldText},     {1, QStringLiteral("Staff"), tv::FieldNumber},
                    {1, QStringLiteral("Active"), tv::FieldYesNo},  {1, QStringLiteral("Visit"), tv::FieldDate},
                    {2, QStringLiteral("Phone"), tv::FieldText}};
        tv::WriteCardFile(p, d);
        dao::Database db = dao::DBEngine::OpenDatabase(p);
        db.BeginTrans();
        for (int n = 1; n <= kCards; ++n)
            db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City], [Staff], [Active], [Visit], [Phone], [Remarks]) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {n, cardName(n), QStringLiteral("City %1").arg(n % 40), n * 1.5, n % 2 == 0,
                        QDate(2020, 1, 1).addDays(n), QStringLiteral("555-%1").arg(n, 4, 10, QLatin1Char('0')), remarkOf(n)});
        for (int i = 0; i < 500; ++i)
            db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1], [7], [Activ]) VALUES (?, ?, ?, ?, ?)"),
                       {1 + i * 3, QStringLiteral("Ann %1").arg(i), QStringLiteral("Lee"), QStringLiteral("555-01%1").arg(i), i % 3 == 0});
        db.CommitTrans();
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

QList<int> intsOf(const QString &path, const char *sql)
{
    QList<int> out;
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
}

void execRaw(const QString &path, const char *sql)
{
    sqlite3 *raw = openRaw(path);
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    QCOMPARE(rc, SQLITE_OK);
}

// Overwrites bytes of a page from offset on: zeros, or garbage that stays
// the same from run to run.
void fillPage(const QString &path, int page, bool garbage, int offset = 0)
{
    QByteArray bytes(kPage - offset, '\0');
    if (garbage) {
        QRandomGenerator random{quint32(page)};
        for (char &c : bytes)
            c = char(random.bounded(256));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(page - 1) * kPage + offset));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The last overflow page of a card's remark: the page that leads on to
// no other and holds the card's marks.
int lastOverflowPage(const QString &path, int card)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray mark = QStringLiteral("<%1>").arg(card).toUtf8();
    for (int page = 1; !f.atEnd(); ++page) {
        const QByteArray bytes = f.read(kPage);
        if (bytes.left(4) == QByteArray(4, '\0') && bytes.contains(mark))
            return page;
    }
    return 0;
}

// Damages a copy of the sample. The damage above the pages of the cards
// (their table's root, its entry in the table list, page 1) is made only
// when above is set: a plain reader given the table's sound entry still
// reads every card of the pages below.
void damage(const QString &path, const QString &kind, bool above)
{
    const QList<int> cardLeaves = intsOf(path, "SELECT pageno FROM dbstat WHERE name = 'MainData' AND pagetype = 'leaf' ORDER BY path");
    const int cardsRoot = intsOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData'").value(0);
    const int designRoot = intsOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'Location'").value(0);
    const qint64 size = QFileInfo(path).size();
    if (!above) {
        if (kind == QLatin1String("zeroed leaf"))
            fillPage(path, cardLeaves.at(20), false);
        else if (kind == QLatin1String("garbage leaf"))
            fillPage(path, cardLeaves.at(3), true);
        else if (kind == QLatin1String("index page"))
            fillPage(path, intsOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'MainData.Index'").value(0), false);
        else if (kind == QLatin1String("overflow page"))
            fillPage(path, lastOverflowPage(path, kLongCard), true);
        else if (kind.startsWith(QLatin1String("cut at ")))
            QVERIFY(QFile::resize(path, size * kind.mid(7).chopped(1).toInt() / 100));
        else if (kind == QLatin1String("design page"))
            fillPage(path, designRoot, false);
        return;
    }
    if (kind == QLatin1String("cards root"))
        fillPage(path, cardsRoot, false);
    else if (kind == QLatin1String("page 1"))
        fillPage(path, 1, true, 100);
    else if (kind == QLatin1String("garbled entry"))
        execRaw(path, "UPDATE sqlite_schema SET sql = replace(replace(sql, 'E', '#'), '(', '%') WHERE name = 'MainData'");
    else if (kind == QLatin1String("entry names another page"))
        execRaw(path, qPrintable(QStringLiteral("UPDATE sqlite_schema SET rootpage = %1 WHERE name = 'MainData'").arg(designRoot)));
}

// The cards a plain reader gets, asking for each row id in turn.
int readableCards(const QString &path)
{
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    int readable = 0;
    if (sqlite3_prepare_v2(raw, "SELECT * FROM MainData WHERE rowid = ?1", -1, &st, nullptr) == SQLITE_OK) {
        for (int id = 1; id <= kCards; ++id) {
            sqlite3_bind_int(st, 1, id);
            readable += sqlite3_step(st) == SQLITE_ROW;
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return readable;
}

// The cards of a file by row id, each as its values' texts.
QMap<qint64, QStringList> cardsOf(const QString &path)
{
    QMap<qint64, QStringList> rows;
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT rowid, * FROM MainData ORDER BY rowid", -1, &st, nullptr) == SQLITE_OK) {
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

}  // namespace damaged

}  // namespace

class FileCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        isolateSettings();
        tv::registerCardForms();
        tv::registerDesignForms();
    }
    void init() { resetState(); }
    void cleanup() { resetState(); }

    void openChoosesACardFile();
    void openRefusesWhatIsNoCardFile_data();
    void openRefusesWhatIsNoCardFile();
    void recentItemOfAVanishedFile();
    void recentMenuShowsTheStoredList();
    void newAsksAgainForTakenNames();
    void cancelledNewChangesNothing();
    void cancelledWizardKeepsTheCardView_data();
    void cancelledWizardKeepsTheCardView();
    void repairTellsWhatItDid();
    void repairKeepsWhatCanBeRead_data();
    void repairKeepsWhatCanBeRead();
    void newUserPath();
    void newIsASaveDialog();
};

// File > New asks for a name to save under, beside the open card file or,
// without one, in the documents folder; File > Open for a file that exists.
void FileCommandsTest::newIsASaveDialog()
{
    TempFolder dir;
    const QString open = makeCardFile(dir.path(QStringLiteral("Shop.ddb")), {1});
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    {
        FileAnswers files({QString()});
        w.file_new_Click();
        QCOMPARE(files.requests.size(), 1);
        QVERIFY(files.requests[0].kind == tv::FileDialogKind::New);
        QCOMPARE(files.requests[0].directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
    {
        FileAnswers files({open});
        w.open_new_Click();
    }
    closeAll(w);
    FileAnswers files({QString()});
    w.file_new_Click();
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests[0].directory, QFileInfo(open).absolutePath());

    // The dialog itself: "Save", adding ".ddb"; Open stays an open dialog.
    QFileDialog dialog;
    tv::prepareFileDialog(dialog, files.requests[0]);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("Save"));
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("ddb"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New"));
    QCOMPARE(QFileInfo(dialog.directory().absolutePath()).canonicalFilePath(), QFileInfo(open).absoluteDir().canonicalPath());
    QFileDialog openDialog;
    tv::FileDialogRequest request;
    request.title = QStringLiteral("Open");
    tv::prepareFileDialog(openDialog, request);
    QCOMPARE(openDialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(openDialog.fileMode(), QFileDialog::ExistingFile);
}

void FileCommandsTest::openChoosesACardFile()
{
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {2, 3});
    const QString empty = makeCardFile(dir.path(QStringLiteral("empty.ddb")), {});
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();

    {
        FileAnswers files({a});
        w.open_new_Click();
        QCOMPARE(files.titles, QStringList{"Open"});
    }
    QCOMPARE(tv::CurrentDbPath, a);
    QCOMPARE(tv::CurrentDbTitle, QStringLiteral("a.ddb"));
    QVERIFY(!tv::NoDatabase);
    QCOMPARE(w.windowTitle(), a);
    QVERIFY(openForm<tv::ShowTable>(w));
    QCOMPARE(tv::CurrentCardIndex, 2);   // card 1 or the nearest card
    QCOMPARE(recentFiles().first(), a);
    QVERIFY(w.hShortName[0]->isVisible());

    // A file without cards: no card form, a blank strip.
    closeAll(w);
    {
        FileAnswers files({empty});
        w.open_new_Click();
    }
    QCOMPARE(tv::CurrentDbPath, empty);
    QCOMPARE(tv::CurrentCardIndex, 0);
    QVERIFY(w.NumberLab->text().isEmpty());
    QVERIFY(w.ClientLab->text().isEmpty());
    QCOMPARE(recentFiles().mid(0, 2), (QStringList{empty, a}));
    closeAll(w);

    // Cancelling and a missing file change nothing.
    {
        FileAnswers files({QString(), dir.path(QStringLiteral("gone.ddb"))});
        w.open_new_Click();
        w.open_new_Click();
    }
    QCOMPARE(tv::CurrentDbPath, empty);
    QVERIFY(rec.shown().isEmpty());
}

void FileCommandsTest::openRefusesWhatIsNoCardFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("just some notes\n");
    QTest::newRow("damaged header") << QByteArray(4096, '\x5a');
}

void FileCommandsTest::openRefusesWhatIsNoCardFile()
{
    QFETCH(QByteArray, content);
    TempFolder dir;
    const QString good = makeCardFile(dir.path(QStringLiteral("good.ddb")), {1});
    const QString bad = dir.path(QStringLiteral("bad.ddb"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    QPointer<tv::ShowTable> form;
    QString name, number;
    {
        FileAnswers files({good, bad, bad});
        w.open_new_Click();
        form = openForm<tv::ShowTable>(w);
        QVERIFY(form);
        name = w.ClientLab->text();
        number = w.NumberLab->text();
        w.open_new_Click();
        // The same from the recent-file list.
        w.hShortName[0]->setText(bad);
        w.hShortName_Click(0);
    }
    // The user is told, and the file open before stays open and named,
    // with its card form and strip as they were.
    QCOMPARE(rec.shown().size(), 2);
    QVERIFY(form);
    QCOMPARE(openForm<tv::ShowTable>(w), form.data());
    QCOMPARE(w.ClientLab->text(), name);
    QCOMPARE(w.NumberLab->text(), number);
    QVERIFY(rec.lastPrompt().contains(QStringLiteral("bad.ddb")));
    QCOMPARE(tv::CurrentDbPath, good);
    QVERIFY(tv::Db.isOpen());
    QCOMPARE(tv::Db.Name(), good);
    QVERIFY(!tv::NoDatabase);
    QCOMPARE(recentFiles().first(), good);
}

void FileCommandsTest::recentItemOfAVanishedFile()
{
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {1});
    const QString b = makeCardFile(dir.path(QStringLiteral("b.ddb")), {1});
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File0"), a);
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File1"), b);
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    QCOMPARE(w.hShortName[1]->text(), b);

    w.hShortName_Click(1);
    QCOMPARE(tv::CurrentDbPath, b);
    closeAll(w);

    QVERIFY(QFile::remove(a));
    w.hShortName_Click(0);
    QCOMPARE(rec.lastPrompt(), QStringLiteral("This file does not exist!"));
    QVERIFY(!w.hShortName[0]->isVisible());
    QCOMPARE(recentFiles(), (QStringList{QString(), b, QString(), QString()}));
    QCOMPARE(tv::CurrentDbPath, b);
}

// The recent-file menu shows the stored list, whatever it showed before:
// after a vanished file was dropped and another file was opened, no item
// stands twice and none names a file that is no longer listed.
void FileCommandsTest::recentMenuShowsTheStoredList()
{
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {1});
    const QString b = makeCardFile(dir.path(QStringLiteral("b.ddb")), {1});
    const QString c = makeCardFile(dir.path(QStringLiteral("c.ddb")), {1});
    for (int i = 0; i < 3; ++i)
        tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i), QStringList{a, b, c}.at(i));
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    closeAll(w);

    QVERIFY(QFile::remove(b));
    w.hShortName_Click(1);
    QCOMPARE(rec.lastPrompt(), QStringLiteral("This file does not exist!"));
    {
        FileAnswers files({c});
        w.open_new_Click();
    }
    closeAll(w);
    const QStringList stored = recentFiles();
    QCOMPARE(stored, (QStringList{c, a, QString(), QString()}));
    QStringList shown;
    for (QAction *item : w.hShortName)
        shown << (item->isVisible() ? item->text() : QString());
    QCOMPARE(shown, stored);
    QVERIFY(w.hSep->isVisible());
}

void FileCommandsTest::newAsksAgainForTakenNames()
{
    TempFolder dir;
    const QString open = makeCardFile(dir.path(QStringLiteral("Shop.ddb")), {1});
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    {
        FileAnswers files({open});
        w.open_new_Click();
    }
    closeAll(w);
    FileAnswers files({dir.path(QStringLiteral("SHOP.DDB")), open, dir.path(QStringLiteral("New.ddb"))});
    w.file_new_Click();
    QCOMPARE(files.titles, (QStringList{"New", "New", "New"}));
    tv::CreatTable *wizard = openForm<tv::CreatTable>(w);
    QVERIFY(wizard);
    QCOMPARE(wizard->MyPassCreate, dir.path(QStringLiteral("New.ddb")));
    QCOMPARE(wizard->lDatabase, QStringLiteral("New.ddb"));
    // The old file stays open while the wizard runs; the strip is blank.
    QCOMPARE(tv::CurrentDbPath, open);
    QVERIFY(tv::Db.isOpen());
    QVERIFY(w.ClientLab->text().isEmpty());
    QCOMPARE(recentFiles().first(), open);
    QVERIFY(rec.shown().isEmpty());
}

void FileCommandsTest::cancelledNewChangesNothing()
{
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {1});
    tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File0"), dir.path(QStringLiteral("other.ddb")));
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    {
        FileAnswers files({a});
        w.open_new_Click();
    }
    const QStringList before = recentFiles();
    const QString name = w.ClientLab->text();
    FileAnswers files({QString()});
    w.file_new_Click();
    QCOMPARE(recentFiles(), before);
    QCOMPARE(w.ClientLab->text(), name);
    QVERIFY(!openForm<tv::CreatTable>(w));
}

// Cancel in the wizard of File > New: the open file's card form and strip
// stay as they were (the strip is blank only while the wizard is open).
void FileCommandsTest::cancelledWizardKeepsTheCardView_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("click") << false;
    QTest::newRow("Esc") << true;
}

void FileCommandsTest::cancelledWizardKeepsTheCardView()
{
    QFETCH(bool, byEsc);
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {1, 2});
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    {
        FileAnswers files({a});
        w.open_new_Click();
    }
    QPointer<tv::ShowTable> form = openForm<tv::ShowTable>(w);
    QVERIFY(form);
    const QString name = w.ClientLab->text();
    const QString number = w.NumberLab->text();
    QVERIFY(!name.isEmpty());
    {
        FileAnswers files({dir.path(QStringLiteral("new.ddb"))});
        w.file_new_Click();
    }
    QPointer<tv::CreatTable> wizard = openForm<tv::CreatTable>(w);
    QVERIFY(wizard);
    QVERIFY(w.ClientLab->text().isEmpty());
    if (byEsc) {
        wizard->MainName->setFocus();
        QTest::keyClick(wizard->MainName, Qt::Key_Escape);
    } else {
        QTest::mouseClick(wizard->CancelData, Qt::LeftButton);
    }
    QTRY_VERIFY(!openForm<tv::CreatTable>(w));
    QVERIFY(form);
    QCOMPARE(openForm<tv::ShowTable>(w), form.data());
    QVERIFY(form->isVisible());
    QCOMPARE(w.ClientLab->text(), name);
    QCOMPARE(w.NumberLab->text(), number);
    QCOMPARE(w.windowTitle(), a);
    QCOMPARE(tv::CurrentDbPath, a);
    QVERIFY(rec.shown().isEmpty());
}

void FileCommandsTest::repairTellsWhatItDid()
{
    TempFolder dir;
    const QString a = makeCardFile(dir.path(QStringLiteral("a.ddb")), {1, 2, 3});
    const QString b = makeCardFile(dir.path(QStringLiteral("b.ddb")), {4, 5});
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    {
        FileAnswers files({a});
        w.open_new_Click();
    }

    // The open file is closed for the repair and opened again.
    {
        FileAnswers files({a});
        w.Repair_Click();
    }
    QVERIFY(rec.lastPrompt().contains(QStringLiteral("needed no repair")));
    QVERIFY(tv::Db.isOpen());
    QCOMPARE(tv::CurrentDbPath, a);
    QVERIFY(!tv::NoDatabase);

    // A closed file whose card-number index was damaged is rebuilt.
    QVERIFY(tvtest::damageCardNumberIndex(b));
    {
        FileAnswers files({b});
        w.Repair_Click();
    }
    QVERIFY2(rec.lastPrompt().contains(QStringLiteral("was repaired")), qPrintable(rec.lastPrompt()));
    QCOMPARE(tv::CurrentDbPath, a);   // the open file is untouched
    dao::Database db = dao::DBEngine::OpenDatabase(b);
    QCOMPARE(db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 5")).Fields(QStringLiteral("Company")).toString(),
             cardName(5));
}

void FileCommandsTest::repairKeepsWhatCanBeRead_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("madeAgain");  // nothing lost, but the table's b-tree or entry was made again
    QTest::addColumn<QString>("cards");   // the report's line of the cards table: %1 rows kept, %2 the other cards
    QTest::addColumn<QString>("also");    // another line the report holds
    const QString unknown = QStringLiteral("Table MainData: %1 rows saved, an unknown number lost");
    const QString loose = unknown + QStringLiteral("; %1 of them found in loose pages");
    auto row = [](const char *damage, bool sound, const QString &cards, const QString &also = QString(), bool madeAgain = false) {
        QTest::newRow(damage) << QString::fromLatin1(damage) << sound << madeAgain << cards << also;
    };
    row("zeroed leaf", false, QStringLiteral("Table MainData: %1 rows saved, up to %2 lost."));
    row("garbage leaf", false, QStringLiteral("Table MainData: %1 rows saved, up to %2 lost."));
    row("index page", true, QStringLiteral("Table MainData: %1 rows saved."));
    row("overflow page", false, QStringLiteral("Table MainData: %1 rows saved."),
        QStringLiteral("Card %1: the field Remarks could not be read whole;").arg(damaged::kLongCard));
    row("cut at 99%", false, QStringLiteral("Table MainData: %1 rows saved."));
    row("cut at 75%", false, unknown);
    row("cut at 50%", false, unknown);
    row("page 1", false, loose, QStringLiteral("Part of the list of tables could not be read."));
    row("design page", false, QStringLiteral("Table MainData: %1 rows saved."),
        QStringLiteral("The design was lost; it was made again from the columns of the cards table, with every field on page 1."));
    row("cards root", false, loose + u'.');
    // Every page of the file was read: no card was lost.
    const QString found = QStringLiteral("Table MainData: %1 rows saved; %1 of them found in loose pages");
    row("garbled entry", false, found + QStringLiteral("; its entry in the table list was damaged; it was made again from the file's format."), {}, true);
    row("entry names another page", false, found + QStringLiteral("; its entry in the table list was damaged."), {}, true);
}

// Repair keeps every card a plain reader can read by row id, says what it
// kept and lost, and leaves a file that opens and shows its cards.
void FileCommandsTest::repairKeepsWhatCanBeRead()
{
    QFETCH(QString, damage);
    QFETCH(bool, sound);
    QFETCH(bool, madeAgain);
    QFETCH(QString, cards);
    QFETCH(QString, also);
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("cards.ddb"));
    QVERIFY(QFile::copy(damaged::sample(), path));
    const QMap<qint64, QStringList> before = damaged::cardsOf(path);
    QCOMPARE(before.size(), damaged::kCards);
    damaged::damage(path, damage, false);
    const int readable = damaged::readableCards(path);
    damaged::damage(path, damage, true);

    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    {
        FileAnswers files({path});
        w.Repair_Click();
    }
    const QStringList lines = rec.lastPrompt().split(u'\n');
    const QMap<qint64, QStringList> after = damaged::cardsOf(path);
    const int kept = int(after.size());
    qInfo("%s: %d cards kept, %d readable by row id; \"%s\"", QTest::currentDataTag(), kept, readable, qPrintable(lines.first()));

    // Every card a plain reader gets is kept, whole and under its own row
    // id, but for those whose remark lost a page (the report names them):
    // they keep what was sound of it.
    QCOMPARE(kept, readable);
    QSet<qint64> cut;
    static const QRegularExpression cutRemark(QStringLiteral("^Card (\\d+): the field Remarks could not be read whole; (\\d+) of its (\\d+) bytes were kept\\.$"));
    for (const QString &line : lines)
        if (const QRegularExpressionMatch m = cutRemark.match(line); m.hasMatch())
            cut.insert(m.captured(1).toLongLong());
    if (damage == QLatin1String("overflow page"))
        QCOMPARE(cut, QSet<qint64>{damaged::kLongCard});
    for (auto card = after.cbegin(); card != after.cend(); ++card) {
        if (cut.contains(card.key())) {
            const QString original = before.value(card.key()).last();
            const QString remark = card.value().last();
            QVERIFY(remark.size() < original.size());
            QVERIFY(original.startsWith(remark));
            QCOMPARE(card.value().mid(0, card.value().size() - 1), before.value(card.key()).mid(0, card.value().size() - 1));
            continue;
        }
        QCOMPARE(card.value(), before.value(card.key()));
    }

    // The report: sound only when nothing was lost, and the cards' line.
    QCOMPARE(lines.first(), sound       ? QStringLiteral("The card file %1 was repaired and is sound now.").arg(path)
                            : madeAgain ? QStringLiteral("The card file %1 was repaired, but some of what it kept had to be made again.").arg(path)
                                        : QStringLiteral("The card file %1 was repaired, but not everything could be saved.").arg(path));
    if (sound)
        QCOMPARE(kept, damaged::kCards);
    const QString cardsLine = QString(cards).replace(QStringLiteral("%1"), QString::number(kept))
                                  .replace(QStringLiteral("%2"), QString::number(damaged::kCards - kept));
    QVERIFY2(std::count_if(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(QStringLiteral("Table MainData:")); }) == 1
                     && std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(cardsLine); }),
                 qPrintable(rec.lastPrompt()));
    if (!also.isEmpty())
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(also); }), qPrintable(rec.lastPrompt()));
    QVERIFY2(!rec.lastPrompt().contains(QStringLiteral(" 0 lost")), qPrintable(rec.lastPrompt()));

    // The repaired file opens as a card file and shows the first card kept.
    closeAll(w);
    {
        FileAnswers files({path});
        w.open_new_Click();
    }
    QCOMPARE(tv::CurrentDbPath, path);
    QVERIFY(!tv::NoDatabase);
    QVERIFY(openForm<tv::ShowTable>(w));
    const qint32 first = after.first().first().toInt();
    QCOMPARE(tv::CurrentCardIndex, first);
    QCOMPARE(w.ClientLab->text(), cardName(first));
    closeAll(w);
}

void FileCommandsTest::newUserPath()
{
    // File > New, the wizard, the first card, then the file from the
    // recent-file list again.
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("Customers.ddb"));
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.Form_Load();
    w.show();
    {
        FileAnswers files({path});
        w.file_new_Click();
    }
    tv::CreatTable *wizard = openForm<tv::CreatTable>(w);
    QVERIFY(wizard);
    QTest::keyClicks(wizard->MainName, QStringLiteral("Company"));
    QTest::keyClicks(wizard->TextIn(0), QStringLiteral("City"));
    QTest::mouseClick(wizard->CreateData, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY2(QFile::exists(path), qPrintable(rec.lastPrompt()));
    QCOMPARE(tv::CurrentDbPath, path);
    QCOMPARE(w.windowTitle(), path);

    tv::EditTable *card = openForm<tv::EditTable>(w);
    QVERIFY(card);
    card->NameRecord->setFocus();
    QTest::keyClicks(card->NameRecord, QStringLiteral("Acme"));
    QTest::mouseClick(card->EditData, Qt::LeftButton);
    QCoreApplication::processEvents();
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select * from MainData"));
    QVERIFY(!rs.Eof());
    QCOMPARE(rs.Fields(QStringLiteral("Company")).toString(), QStringLiteral("Acme"));
    rs.Close();
    closeAll(w);

    // Another file, then the new one again, then back through the
    // recent-file list. (A new file joins the list when it is next opened,
    // or at exit.)
    const QString other = makeCardFile(dir.path(QStringLiteral("other.ddb")), {1});
    {
        FileAnswers files({other, path});
        w.open_new_Click();
        closeAll(w);
        w.open_new_Click();
    }
    QCOMPARE(tv::CurrentDbPath, path);
    QVERIFY(openForm<tv::ShowTable>(w));
    QCOMPARE(tv::GetMainFieldName(), QStringLiteral("Company"));
    closeAll(w);
    QCOMPARE(recentFiles().mid(0, 2), (QStringList{path, other}));
    w.hShortName_Click(1);
    QCOMPARE(tv::CurrentDbPath, other);
    closeAll(w);
}

QTEST_MAIN(FileCommandsTest)
#include "tst_filecommands.moc"
