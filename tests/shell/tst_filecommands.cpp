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
#include "platform/FileDialogs.h"

#include <QFileDialog>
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
    void repairTellsWhatItDid();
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
    {
        FileAnswers files({good, bad});
        w.open_new_Click();
        closeAll(w);
        w.open_new_Click();
    }
    // The user is told, and the file open before stays open and named.
    QCOMPARE(rec.shown().size(), 1);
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
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(b).constData(), &raw);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name='MainData.Index'", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const int root = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    {
        QFile f(b);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(qint64(root - 1) * 4096);
        f.write(QByteArray(4096, '\0'));
    }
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
