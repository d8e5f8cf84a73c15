// The options window: what it shows from the settings and the card file,
// what Apply stores, and the controls that store at once.
#include "CardFixture.h"
#include "TestSupport.h"

#include "platform/MsgBox.h"
#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "shell/Pictures.h"
#include "shell/ShellWindows.h"
#include "shell/frmOptions.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <sqlite3.h>
#include <QtTest>

using tv::frmOptions;
using namespace tvtest;

namespace {

// Settings section from which every program-wide option in these tests is read, and to which it is
// written.
const QString kInit = QStringLiteral("Init");

QString initKey(const QString &key)
{
    // Returns the stored value, or "<unset>" when the key has no value. This lets a test tell a
    // value stored empty (compared with QString()) from one never stored.
    return tv::GetSetting(kInit, key, QStringLiteral("<unset>"));
}

// Main field "Company"; page 1: two text fields, a number, a yes/no and a date field.
tv::CardFileDesign optionsDesign()
{
    // Design of the card file that init writes before each test.
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    // The order here is what the field lists must keep: Phone, Fax and Employees are offered in
    // that order, while the yes/no field Active and the date field Visit are left out.
    d.fields = {{1, QStringLiteral("Phone"), tv::FieldText},
                {1, QStringLiteral("Active"), tv::FieldYesNo},
                {1, QStringLiteral("Fax"), tv::FieldText},
                {1, QStringLiteral("Visit"), tv::FieldDate},
                {1, QStringLiteral("Employees"), tv::FieldNumber}};
    return d;
}

// Collects every entry of a combo box in display order, so whole lists can be compared with one
// QCOMPARE.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Reads every tVal row stored under the key in the open card file's tOptions table. An empty list
// means no row; two entries would mean the key was stored twice.
QStringList optionRows(const QString &key)
{
    QStringList out;
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select tVal from tOptions where txtKey = ?"),
                                             dao::dbOpenSnapshot, {key});
    for (; !rs.Eof(); rs.MoveNext())
        out << rs.Fields(0).toString();
    rs.Close();
    return out;
}

// A click on the box itself, where the user ticks it.
void clickBox(QCheckBox *box)
{
    // The point sits 6 pixels from the left edge at half the box's height. The shortcut buttons
    // passed here are QCheckBox objects.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

}  // namespace

// One frmOptions is built in each test. The Main window, the temporary folder and the test picture
// are shared by all tests and made once in initTestCase.
class TestOptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<tv::Main> main;
    // Holds the card files and the test picture for the whole run, so their paths stay valid
    // across tests.
    std::unique_ptr<TempFolder> folder;
    // Path of a 40 by 20 blue bitmap saved in initTestCase. Tests use it both as a picture and as
    // a file that exists.
    QString picture;

private slots:
    void initTestCase()
    {
        // Settings are isolated before Main is created, so Form_Load and every test see only what
        // these tests store.
        isolateSettings();
        main = std::make_unique<tv::Main>();
        // Form_Load runs once; main->pMainPic and main->lstImag, checked later, come from this
        // loaded window.
        main->Form_Load();
        folder = std::make_unique<TempFolder>();
        picture = folder->path(QStringLiteral("wall.bmp"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // The picture must be saved, because later tests rely on it being an existing file.
        QVERIFY(img.save(picture));
    }

    void init()
    {
        // Each test starts from a new card file, so the one left by the previous test is closed
        // first.
        tvtest::closeCardFile();
        // The millisecond timestamp gives each test its own file name, so no test opens a file
        // written by an earlier one.
        const QString path = folder->path(QStringLiteral("opt%1.ddb").arg(QDateTime::currentMSecsSinceEpoch()));
        tv::WriteCardFile(path, optionsDesign());
        openAsCurrent(path, 0);
        // Puts back the background settings and the two globals that Apply changes. Each test
        // therefore starts with the background on, the default picture, port 2 and the non-USA
        // format.
        tv::SaveSetting(kInit, QStringLiteral("UseBackground"), QStringLiteral("1"));
        tv::SaveSetting(kInit, QStringLiteral("WallPap"), QStringLiteral("(default)"));
        tv::ModemPort = 2;
        tv::UsaFormat = false;
    }

    void cleanupTestCase()
    {
        // The card file is closed before main is destroyed.
        tvtest::closeCardFile();
        main.reset();
    }

    // The field lists offer the text and number fields in design order;
    // stored choices are found again whatever their letter case.
    void loadsFieldChoices()
    {
        // The stored values differ from the design names in letter case and spaces: " phone " must
        // still select Phone, and "FAX" must select Fax.
        tv::Db.Execute(QStringLiteral("Insert into tOptions (txtKey, tVal) values (?, ?)"),
                       {QStringLiteral("FieldDial"), QStringLiteral(" phone ")});
        tv::Db.Execute(QStringLiteral("Insert into tOptions (txtKey, tVal) values (?, ?)"),
                       {QStringLiteral("FieldFax"), QStringLiteral("FAX")});
        // The window fills its lists and selects stored choices in its constructor, so the lists
        // are checked straight after construction.
        frmOptions w;
        const QStringList fields{QStringLiteral("Phone"), QStringLiteral("Fax"), QStringLiteral("Employees")};
        QCOMPARE(items(w.cmdListFields), fields);
        QCOMPARE(items(w.cmbListFax), fields);
        QCOMPARE(w.cmdListFields->currentText(), QStringLiteral("Phone"));
        QCOMPARE(w.cmbListFax->currentText(), QStringLiteral("Fax"));
    }

    // Fields of a card file another program holds are not offered as none:
    // the user is told, and Apply then changes no field choice.
    void fieldsOfAHeldFileAreTold()
    {
        tv::Db.Execute(QStringLiteral("Insert into tOptions (txtKey, tVal) values (?, ?)"),
                       {QStringLiteral("FieldDial"), QStringLiteral("Phone")});
        // A second process opens the same database file and reports "ready" once started.
        // "begin-exclusive" then takes the lock that the window meets while loading.
        OtherCopy other(QStringLiteral("sqlite"), tv::Db.Name());
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        // The recorder exists before the window, because the message is shown during construction.
        MsgRecorder msgs;
        frmOptions w;
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
        // Nothing is selected, so the stored choice Phone is not shown as if it were absent.
        QCOMPARE(w.cmdListFields->currentIndex(), -1);
        // Once the other process rolls back, the FieldDial row still reads Phone.
        QCOMPARE(other.ask(QStringLiteral("rollback")), QStringLiteral("ok 0"));
        dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select tVal from tOptions where txtKey = 'FieldDial'"));
        QCOMPARE(rs.Fields(0).toString(), QStringLiteral("Phone"));
        rs.Close();
    }

    // Without a card file the field lists stay empty; OK stores the
    // program-wide options and tells the user that the telephone and fax
    // fields need an open card file.
    void noCardFileStoresTheProgramOptions()
    {
        // Closes the file opened by init, so the window opens with no card file.
        tvtest::closeCardFile();
        tv::SaveSetting(kInit, QStringLiteral("AreaCode"), QStringLiteral("03"));
        frmOptions w;
        QCOMPARE(w.cmdListFields->count(), 0);
        QCOMPARE(w.cmbListFax->count(), 0);
        w.txtArea->setText(QStringLiteral("09"));
        w.txtPrefix->setText(QStringLiteral("0"));
        // Port 4 and the USA format are set so the test can check that both are stored without a
        // card file.
        w.opt4->setChecked(true);
        w.chUSA->setChecked(true);
        MsgRecorder msgs;
        // EditData_Click is the OK action: it stores, shows the one message and then accepts.
        w.EditData_Click();
        QCOMPARE(initKey(QStringLiteral("AreaCode")), QStringLiteral("09"));
        QCOMPARE(initKey(QStringLiteral("Outline")), QStringLiteral("0"));
        QCOMPARE(initKey(QStringLiteral("Modem")), QStringLiteral("4"));
        QCOMPARE(tv::ModemPort, 4);
        QCOMPARE(tv::UsaFormat, true);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("The other options are stored. The telephone and fax fields are "
                                                  "options of a card file: open a card file to choose them."));
        // The window is accepted despite the message, because everything that could be stored was
        // stored.
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    // The first Apply adds the row, the next one updates it; a list with
    // nothing chosen leaves its row alone.
    void applyWritesOneRowPerKey()
    {
        frmOptions w;
        // A new card file has no tOptions rows, so neither list has a choice.
        QCOMPARE(w.cmdListFields->currentIndex(), -1);
        w.cmdListFields->setCurrentIndex(0);
        // First Apply: FieldDial gets a row, while the fax list has no choice and so adds no
        // FieldFax row.
        w.cmdApply_Click();
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), QStringList{QStringLiteral("Phone")});
        QCOMPARE(optionRows(QStringLiteral("FieldFax")), QStringList());

        // Given the order Phone, Fax, Employees, index 2 is Employees and index 1 of the fax list
        // is Fax.
        w.cmdListFields->setCurrentIndex(2);
        w.cmbListFax->setCurrentIndex(1);
        w.cmdApply_Click();
        // Still exactly one FieldDial row, now holding Employees: the second Apply updated the row
        // rather than adding one.
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), QStringList{QStringLiteral("Employees")});
        QCOMPARE(optionRows(QStringLiteral("FieldFax")), QStringList{QStringLiteral("Fax")});
    }

    // Another copy of the program reading the file makes Apply fail: the
    // user is told and the window stays open; the next Apply stores the
    // field. Another copy storing the option meanwhile never gives it a
    // second row.
    void applyWithAnotherCopy_data()
    {
        // True runs Apply while another copy holds a read open; false lets another copy insert the
        // same key during Apply.
        QTest::addColumn<bool>("reading");
        QTest::newRow("another copy reading") << true;
        QTest::newRow("another copy storing the option") << false;
    }
    void applyWithAnotherCopy()
    {
        QFETCH(bool, reading);
        const QString path = tv::Db.Name();
        frmOptions w;
        w.cmdListFields->setCurrentIndex(0);
        MsgRecorder msgs;
        if (reading) {
            // With no busy wait, the write meets the reader's lock at once instead of waiting for
            // a reader that stays until this block ends.
            sqlite3_busy_timeout(tv::Db.handle(), 0);   // the reader stays; waiting changes nothing
            // Keeps a read open on the same file until the end of this block.
            HalfReadStatement reader(path);
            w.EditData_Click();
            QCOMPARE(msgs.shown().size(), 1);
            QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("locked")), qPrintable(msgs.lastPrompt()));
            // Autocommit being on shows that the failed write left no transaction open.
            QVERIFY(sqlite3_get_autocommit(tv::Db.handle()));
            // The window was not accepted, so it stays open for another try.
            QCOMPARE(w.result(), int(QDialog::Rejected));
        } else {
            bool stored = false;
            // Arranges for another copy to store a FieldDial row of Fax around Apply's next
            // transaction. other.ran() then confirms that it ran.
            BeforeNextTransaction other(
                tv::Db.handle(), anotherCopyRuns(QStringLiteral("Insert into tOptions (txtKey, tVal) values ('FieldDial', 'Fax')"), &stored),
                "INSERT");
            w.cmdApply_Click();
            QVERIFY(other.ran());
        }
        // In both rows the file must end with exactly one FieldDial row, Phone. In the reading
        // case this Apply stores it now that the reader is gone. In the storing case the other
        // copy's Fax row must not remain beside it.
        w.cmdApply_Click();
        tv::Db.Close();
        // Reopening makes the check read what was written to the file through a new connection.
        tv::Db = dao::DBEngine::OpenDatabase(path);
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), QStringList{QStringLiteral("Phone")});
    }

    // A field name is a value, never part of the statement.
    void applyStoresFieldNamesAsValues()
    {
        tv::Db.Execute(QStringLiteral("Insert into tOptions (txtKey, tVal) values (?, ?)"),
                       {QStringLiteral("FieldDial"), QStringLiteral("Phone")});
        frmOptions w;
        // The added name holds quotes and SQL words. If it became part of the statement text, the
        // update could reach rows of other keys, such as FieldFax.
        w.cmdListFields->addItem(QStringLiteral("x' Where 1=1 or txtKey='"));
        w.cmdListFields->setCurrentIndex(w.cmdListFields->count() - 1);
        w.cmbListFax->setCurrentIndex(1);
        w.cmdApply_Click();
        // The exact text is stored as the only FieldDial row, and FieldFax keeps its own value.
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), QStringList{QStringLiteral("x' Where 1=1 or txtKey='")});
        QCOMPARE(optionRows(QStringLiteral("FieldFax")), QStringList{QStringLiteral("Fax")});
    }

    // A field whose name is longer than the option's column holds is not
    // stored, on either path: the user is told and OK keeps the window open.
    void tooLongFieldNameIsRefusedWithAMessage_data()
    {
        QTest::addColumn<bool>("rowExists");
        QTest::newRow("new option row") << false;
        QTest::newRow("option row updated") << true;
    }

    void tooLongFieldNameIsRefusedWithAMessage()
    {
        QFETCH(bool, rowExists);
        const QString longName = QStringLiteral("Telephone of the head office in the capital city");
        // The refusal under test is for names over 40 characters.
        QVERIFY(longName.size() > 40);
        dao::TableDef cards = tv::Db.TableDefs()[QStringLiteral("MainData")];
        // The column is added to MainData and recorded in Location, so the window offers it in the
        // telephone list.
        cards.Fields().Append(cards.CreateField(longName, dao::dbLong));
        tv::Db.Execute(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES (?, 1, 3)"), {longName});
        if (rowExists)
            tv::Db.Execute(QStringLiteral("Insert into tOptions (txtKey, tVal) values (?, ?)"),
                           {QStringLiteral("FieldDial"), QStringLiteral("Phone")});
        // AreaCode starts as 01; the 07 typed later must only be stored once OK goes through.
        tv::SaveSetting(kInit, QStringLiteral("AreaCode"), QStringLiteral("01"));
        frmOptions w;
        w.cmdListFields->setCurrentIndex(w.cmdListFields->findText(longName));
        QCOMPARE(w.cmdListFields->currentText(), longName);
        w.txtArea->setText(QStringLiteral("07"));
        MsgRecorder msgs;
        // Shown so that isVisible can prove OK left the window open; clicking the button goes
        // through its signal.
        w.show();
        w.EditData->click();
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(),
                 QStringLiteral("The field \"%1\" cannot be the telephone number field: the card file keeps a name of at "
                                "most 40 characters for it. Please choose another field.")
                     .arg(longName));
        QVERIFY(w.isVisible());
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), rowExists ? QStringList{QStringLiteral("Phone")} : QStringList());
        // The refusal comes before any setting is stored, so AreaCode is still 01.
        QCOMPARE(initKey(QStringLiteral("AreaCode")), QStringLiteral("01"));

        // Another field goes through.
        w.cmdListFields->setCurrentIndex(0);
        // The second OK stores the other options and shows no further message: the count stays 1.
        w.EditData->click();
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(optionRows(QStringLiteral("FieldDial")), QStringList{QStringLiteral("Phone")});
        QCOMPARE(initKey(QStringLiteral("AreaCode")), QStringLiteral("07"));
    }

    void applyStoresSettings()
    {
        // Every text setting starts as "old", so kept values can be told from emptied ones.
        for (const char *k : {"MAAM", "MailServer", "EMail", "AreaCode", "Outline", "Browser"})
            tv::SaveSetting(kInit, QString::fromLatin1(k), QStringLiteral("old"));
        tv::SaveSetting(kInit, QStringLiteral("Modem"), QStringLiteral("7"));
        tv::SaveSetting(kInit, QStringLiteral("TextEditor"), QStringLiteral("1"));
        tv::ModemPort = 7;
        tv::UsaFormat = true;

        frmOptions w;
        QVERIFY(w.chUSA->isChecked());
        QCOMPARE(w.cmbTextEditor->currentIndex(), 1);
        // Port 7 matches none of the four buttons, so none is ticked.
        for (QRadioButton *o : {w.opt1, w.opt2, w.opt3, w.opt4})
            QVERIFY(!o->isChecked());
        QCOMPARE(w.txtBrowser->text(), QStringLiteral("old"));
        for (QLineEdit *e : {w.txtMaam, w.txtMailServer, w.txtEmail, w.txtArea, w.txtPrefix, w.txtBrowser})
            e->clear();
        w.chUSA->setChecked(false);
        // Index -1 clears the editor choice, and it is stored as "-1".
        w.cmbTextEditor->setCurrentIndex(-1);
        w.cmdApply_Click();

        // Emptied tax, mail server and e-mail keep their values; the others are stored empty.
        QCOMPARE(initKey(QStringLiteral("MAAM")), QStringLiteral("old"));
        QCOMPARE(initKey(QStringLiteral("MailServer")), QStringLiteral("old"));
        QCOMPARE(initKey(QStringLiteral("EMail")), QStringLiteral("old"));
        QCOMPARE(initKey(QStringLiteral("AreaCode")), QString());
        QCOMPARE(initKey(QStringLiteral("Outline")), QString());
        QCOMPARE(initKey(QStringLiteral("Browser")), QString());
        QCOMPARE(initKey(QStringLiteral("USA")), QString());
        QCOMPARE(tv::UsaFormat, false);
        QCOMPARE(initKey(QStringLiteral("TextEditor")), QStringLiteral("-1"));
        // No port chosen: the stored port stays.
        QCOMPARE(initKey(QStringLiteral("Modem")), QStringLiteral("7"));
        QCOMPARE(tv::ModemPort, 7);

        w.opt3->setChecked(true);
        // The spaces are trimmed, so "17" is stored.
        w.txtMaam->setText(QStringLiteral(" 17 "));
        w.txtEmail->setText(QStringLiteral("me@example.org"));
        w.chUSA->setChecked(true);
        w.cmbTextEditor->setCurrentIndex(0);
        w.cmdApply_Click();
        QCOMPARE(initKey(QStringLiteral("Modem")), QStringLiteral("3"));
        QCOMPARE(tv::ModemPort, 3);
        QCOMPARE(initKey(QStringLiteral("MAAM")), QStringLiteral("17"));
        QCOMPARE(initKey(QStringLiteral("EMail")), QStringLiteral("me@example.org"));
        // The USA option is stored as "TRUE" when ticked, and empty when unticked.
        QCOMPARE(initKey(QStringLiteral("USA")), QStringLiteral("TRUE"));
        QVERIFY(tv::UsaFormat);
        QCOMPARE(initKey(QStringLiteral("TextEditor")), QStringLiteral("0"));
    }

    // A settings store that cannot be written: OK tells so and the window
    // stays open, rather than closing as if the options were stored.
    void settingsNotStoredAreTold()
    {
        frmOptions w;
        w.txtArea->setText(QStringLiteral("09"));
        MsgRecorder rec;
        QString location;
        {
            // The settings store cannot be written inside this block. The location read here is
            // the one the message must name.
            SettingsCannotBeSaved unwritable;
            location = tv::SettingsLocation();
            w.EditData_Click();
        }
        // OK did not accept the window after the failed save.
        QVERIFY(w.result() != QDialog::Accepted);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The settings could not be saved in '%1'.").arg(location));
        QVERIFY(initKey(QStringLiteral("AreaCode")) != QStringLiteral("09"));
    }

    void taxBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Per these rows, 100 and "120%" empty the box, while 99, 99.9, -5 and "abc" stay as
        // typed.
        QTest::newRow("100") << "100" << "";
        QTest::newRow("99") << "99" << "99";
        QTest::newRow("99.9") << "99.9" << "99.9";
        QTest::newRow("-5") << "-5" << "-5";
        QTest::newRow("number then text") << "120%" << "";
        QTest::newRow("text") << "abc" << "abc";
    }
    void taxBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        frmOptions w;
        // setText alone triggers the check; no key press or focus change is needed.
        w.txtMaam->setText(typed);
        QCOMPARE(w.txtMaam->text(), kept);
    }

    // Unticking stores at once (Cancel undoes nothing); ticking again
    // offers the built-in picture.
    void useBackgroundStoresAtOnce()
    {
        // The test picture is stored as the wallpaper, so the window opens showing it.
        tv::SaveSetting(kInit, QStringLiteral("WallPap"), picture);
        {
            frmOptions w;
            QCOMPARE(w.txtBackGround->text(), picture);
            QVERIFY(!w.picBackGround->pixmap().isNull());
            // Unticking stores UseBackground 0 and WallPap "(none)" at once, and clears the
            // preview.
            w.chkUseBackground->click();
            QCOMPARE(initKey(QStringLiteral("UseBackground")), QStringLiteral("0"));
            QCOMPARE(initKey(QStringLiteral("WallPap")), QStringLiteral("(none)"));
            QCOMPARE(w.txtBackGround->text(), QStringLiteral("(none)"));
            QVERIFY(w.picBackGround->pixmap().isNull());
            // Cancel after unticking leaves the stored "(none)" in place.
            w.CancelData_Click();
        }
        QCOMPARE(initKey(QStringLiteral("WallPap")), QStringLiteral("(none)"));

        frmOptions w;
        QVERIFY(!w.chkUseBackground->isChecked());
        // Ticking again stores 1 and "(default)", not the picture chosen before.
        w.chkUseBackground->click();
        QCOMPARE(initKey(QStringLiteral("UseBackground")), QStringLiteral("1"));
        QCOMPARE(initKey(QStringLiteral("WallPap")), QStringLiteral("(default)"));
        QCOMPARE(w.txtBackGround->text(), QStringLiteral("(default)"));
        QVERIFY(!w.picBackGround->pixmap().isNull());
    }

    void openingWithBackgroundOffForgetsThePicture()
    {
        // Opening alone rewrites WallPap to "(none)" when the background is off.
        tv::SaveSetting(kInit, QStringLiteral("UseBackground"), QStringLiteral("0"));
        tv::SaveSetting(kInit, QStringLiteral("WallPap"), picture);
        frmOptions w;
        QVERIFY(!w.chkUseBackground->isChecked());
        QCOMPARE(w.txtBackGround->text(), QStringLiteral("(none)"));
        QCOMPARE(initKey(QStringLiteral("WallPap")), QStringLiteral("(none)"));
    }

    void backgroundBrowse_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("picture") << true;
        QTest::newRow("missing file") << false;
    }
    void backgroundBrowse()
    {
        QFETCH(bool, exists);
        const QString chosen = exists ? picture : folder->path(QStringLiteral("gone.jpg"));
        // The answerer returns the chosen path instead of showing a file dialog. It is reset right
        // after the click, so later tests see no answerer.
        tv::testing::setFileAnswerer([&](const tv::FileDialogRequest &) { return chosen; });
        MsgRecorder msgs;
        frmOptions w;
        w.cmdBackGround_Click();
        tv::testing::setFileAnswerer({});
        if (exists) {
            QVERIFY(msgs.shown().isEmpty());
            QCOMPARE(w.txtBackGround->text(), picture);
            QCOMPARE(initKey(QStringLiteral("WallPap")), picture);
            QVERIFY(!w.picBackGround->pixmap().isNull());
        } else {
            // A missing file shows a message titled with the program name, and the box and the
            // WallPap setting fall back to "(none)".
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("The file does not exist."));
            QCOMPARE(msgs.shown().last().title, QStringLiteral("Telvora"));
            QCOMPARE(w.txtBackGround->text(), QStringLiteral("(none)"));
            QCOMPARE(initKey(QStringLiteral("WallPap")), QStringLiteral("(none)"));
        }
        // The main window's own background waits for Apply.
        QVERIFY(!main->pMainPic->picture().isNull());
    }

    void applyReloadsMainBackground()
    {
        frmOptions w;
        // Unticking stores the setting at once, but the main window's picture changes only on
        // Apply.
        w.chkUseBackground->click();
        QVERIFY(!main->pMainPic->picture().isNull());
        w.cmdApply_Click();
        // Apply with the background off clears the picture; ticking again and applying loads it
        // back.
        QVERIFY(main->pMainPic->picture().isNull());
        w.chkUseBackground->click();
        w.cmdApply_Click();
        QVERIFY(!main->pMainPic->picture().isNull());
    }

    // Apply hands the new background to the card form when it is the active window.
    void applyUpdatesActiveCardForm()
    {
        // The main window must be shown and exposed, so the sub-window can become active and the
        // card can be grabbed.
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        auto *card = new tv::PictureForm;
        // The card form is named ShowTable before it is added; GetActive is then checked to report
        // the card form.
        card->setObjectName(QStringLiteral("ShowTable"));
        card->resize(200, 120);
        QMdiSubWindow *sub = main->AddChild(card);
        sub->show();
        main->mdiArea()->setActiveSubWindow(sub);
        QCOMPARE(main->GetActive(), int(tv::ActiveCardForm));
        // ResLoader draws the card with the default picture: pixel (2,2) matches the picture and
        // differs from the plain window colour.
        card->ResLoader();
        const QColor plain = card->palette().color(QPalette::Window);
        const QColor pictured = tv::DefaultBackground().toImage().pixelColor(2, 2);
        QVERIFY(plain != pictured);
        QCOMPARE(card->grab().toImage().pixelColor(2, 2), pictured);

        frmOptions w;
        w.chkUseBackground->click();
        // Unticking alone leaves the card drawn with the picture; only Apply turns it plain.
        QCOMPARE(card->grab().toImage().pixelColor(2, 2), pictured);
        w.cmdApply_Click();
        QCOMPARE(card->grab().toImage().pixelColor(2, 2), plain);
        // Closes the child windows and hides main, so later tests start without them.
        main->UnloadChildForms();
        main->hide();
    }

    void missingBrowserIsRemovedOnLeaving()
    {
        frmOptions w;
        // The window is shown and exposed, so the focus changes reach the browser box.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.txtBrowser->setFocus();
        w.txtBrowser->setText(folder->path(QStringLiteral("no-browser")));
        // Leaving the box checks the path: a missing file is emptied, while an existing file (the
        // picture) stays.
        w.txtArea->setFocus();
        QCOMPARE(w.txtBrowser->text(), QString());
        w.txtBrowser->setFocus();
        w.txtBrowser->setText(picture);
        w.txtArea->setFocus();
        QCOMPARE(w.txtBrowser->text(), picture);
    }

    // At most one shortcut button is ticked; each shows its own program;
    // Save stores only an existing file for the ticked button.
    void shortcutButtons()
    {
        // Shortcuts 1 and 3 hold programs and shortcut 2 is empty.
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("1"), QStringLiteral("/bin/one"));
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("2"), QString());
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("3"), QStringLiteral("/bin/three"));
        frmOptions w;
        w.show();
        // Opening ticks the first button and shows its program; lstIcon has one entry for each
        // image in main->lstImag.
        QVERIFY(w.rButton[0]->isChecked());
        QCOMPARE(w.txtNameFile->text(), QStringLiteral("/bin/one"));
        QCOMPARE(w.lstIcon->count(), int(main->lstImag.size()));

        // Ticking the third button unticks the first and shows /bin/three.
        clickBox(w.rButton[2]);
        QVERIFY(!w.rButton[0]->isChecked());
        QVERIFY(w.rButton[2]->isChecked());
        QCOMPARE(w.txtNameFile->text(), QStringLiteral("/bin/three"));

        // A file that does not exist: nothing stored.
        w.txtNameFile->setText(folder->path(QStringLiteral("nothing")));
        // Save with a missing file leaves the stored /bin/three untouched.
        w.cmdSavePath_Click();
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("3")), QStringLiteral("/bin/three"));

        clickBox(w.rButton[1]);
        QCOMPARE(w.txtNameFile->text(), QString());
        // The surrounding spaces are trimmed before the path is checked and stored.
        w.txtNameFile->setText(QStringLiteral(" %1 ").arg(picture));
        w.cmdSavePath_Click();
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("2")), picture);

        // Clicking the ticked button again unticks it: Save has no button to store for.
        clickBox(w.rButton[1]);
        QVERIFY(!w.rButton[0]->isChecked() && !w.rButton[1]->isChecked() && !w.rButton[2]->isChecked());
        w.txtNameFile->setText(picture);
        w.cmdSavePath_Click();
        // With no button ticked, Save stores nothing: shortcuts 1 and 3 keep their programs.
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("1")), QStringLiteral("/bin/one"));
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("3")), QStringLiteral("/bin/three"));
    }

    // The menu command: a modal dialog whose OK applies and closes.
    void showOptionsOkApplies()
    {
        // The answerer takes the place of the modal run: the dialog that ShowOptions opens is
        // passed here, and the returned value is used as its result. Any other dialog is rejected.
        tv::testing::setDialogAnswerer([](QDialog *d) {
            auto *w = qobject_cast<frmOptions *>(d);
            if (!w)
                return int(QDialog::Rejected);
            // QCOMPARE and QVERIFY end with a plain return on failure, so they are wrapped in
            // lambdas called at once to fit an answerer that returns int.
            [&] { QCOMPARE(w->windowTitle(), QStringLiteral("Options")); }();
            w->txtArea->setText(QStringLiteral("04"));
            w->EditData->click();
            // OK either hid the window or marked it Accepted.
            [&] { QVERIFY(!w->isVisible() || w->result() == QDialog::Accepted); }();
            return w->result();
        });
        // Once ShowOptions returns, AreaCode must hold the 04 typed inside the dialog.
        tv::ShowOptions();
        tv::testing::setDialogAnswerer({});
        QCOMPARE(initKey(QStringLiteral("AreaCode")), QStringLiteral("04"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, calling init before
// each one.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
