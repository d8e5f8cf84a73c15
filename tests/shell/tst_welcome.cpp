// The welcome window, the samples window with its sample card files, and
// the creation hint, through the real main window.
#include "CardFixture.h"
#include "TestSupport.h"

#include "design/CreatTable.h"
#include "design/DesignForms.h"
#include "platform/MsgBox.h"
#include "shell/FHelpSamples.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"
#include "shell/frmHelpCreate.h"
#include "shell/frmTut.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

using namespace tvtest;

namespace {

// Answers every modal window with a press of the named button and keeps
// the order in which windows and the file dialog were shown.
struct Script
{
    // For each dialog's object name, the object name of the push button to click; a dialog with no
    // entry gets no click.
    QMap<QString, QString> press;     // window object name -> button object name
    // Taken from the front one by one; once empty, the file dialog is answered with an empty
    // string, as a cancel.
    QStringList fileAnswers;          // in turn; empty: cancel
    // The record the tests compare: each dialog's object name in the order shown, and "file:" plus
    // the title for each file dialog.
    QStringList shown;                // window names, "file:<title>" for the file dialog
    // Each file dialog request in full, so the title and filter can be checked.
    QList<tv::FileDialogRequest> requests;
    // Set when a visible frmTut window exists at the moment a file dialog is asked for.
    bool welcomeOpenDuringFileDialog = false;

    Script()
    {
        // The dialog is not shown; the matching button is clicked and the dialog's result after
        // the click is returned. If no button matches, nothing is clicked.
        tv::testing::setDialogAnswerer([this](QDialog *d) {
            shown << d->objectName();
            if (auto *b = d->findChild<QPushButton *>(press.value(d->objectName())))
                b->click();
            return d->result();
        });
        tv::testing::setFileAnswerer([this](const tv::FileDialogRequest &r) {
            shown << QStringLiteral("file:") + r.title;
            requests << r;
            // Any visible top-level frmTut at this point means the welcome window is still open
            // behind the file dialog.
            for (QWidget *w : QApplication::topLevelWidgets())
                welcomeOpenDuringFileDialog |= qobject_cast<tv::frmTut *>(w) && w->isVisible();
            return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        });
    }
    // Both answerers capture this, so they are cleared here; after that no hook calls into a
    // Script that is gone.
    ~Script()
    {
        tv::testing::setDialogAnswerer({});
        tv::testing::setFileAnswerer({});
    }
};

// The four recent-file entries File0 to File3 from section Init, in key order.
QStringList recentFiles()
{
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << tv::GetSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i));
    return out;
}

}  // namespace

class TestWelcome : public QObject
{
    Q_OBJECT

    std::unique_ptr<tv::Main> main;
    // Lives for the whole run because the samples folder set in initTestCase points inside it.
    std::unique_ptr<TempFolder> folder;
    // Counts calls to the showCardForm hook, which replaces showing the card form.
    int cardForms = 0;

    // True when an MDI sub-window hosts a CreatTable and is not hidden; that is the sign that the
    // wizard is open.
    bool wizardOpen() const
    {
        for (QMdiSubWindow *s : main->mdiArea()->subWindowList())
            if (qobject_cast<tv::CreatTable *>(s->widget()) && !s->isHidden())
                return true;
        return false;
    }

private slots:
    // Settings are isolated and the samples folder is set before Main exists. Forms are registered
    // and the hooks replaced before Form_Load, which runs last.
    void initTestCase()
    {
        isolateSettings();
        folder = std::make_unique<TempFolder>();
        tv::SetSamplesFolder(folder->path(QStringLiteral("Samples")));
        main = std::make_unique<tv::Main>();
        tv::registerDesignForms();
        tv::registerShellWindows();
        tv::formHooks().showCardForm = [this] { ++cardForms; };
        tv::formHooks().showNewCardForm = [] {};
        main->Form_Load();
    }

    // Runs before each test: closes child forms and the card file, resets the counter and the hint
    // flag, and blanks all four recent-file entries so recentFiles() starts empty.
    void init()
    {
        main->UnloadChildForms();
        tvtest::closeCardFile();
        cardForms = 0;
        tv::ShowCreateHint = false;
        for (int i = 0; i < 4; ++i)
            tv::SaveSetting(QStringLiteral("Init"), QStringLiteral("File%1").arg(i), QString());
    }

    // The hooks, which capture this, are reset before the main window is destroyed.
    void cleanupTestCase()
    {
        main->UnloadChildForms();
        tvtest::closeCardFile();
        tv::formHooks() = {};
        main.reset();
    }

    // The welcome caption and the creation hint say what the program is.
    void textsSayWhatIsSo()
    {
        tv::frmTut welcome;
        QCOMPARE(welcome.Frame1->title(), QStringLiteral("Welcome to Telvora!"));
        tv::frmHelpCreate hint;
        // Only the first line of the hint's text is compared.
        QCOMPARE(hint.lblMessage->text().section(u'\n', 0, 0),
                 QStringLiteral("Each category has four types of fields: text, number, yes/no, date."));
    }

    // The first activation without a card file shows the welcome window.
    void welcomeAtFirstActivation()
    {
        Script s;
        s.press[QStringLiteral("frmTut")] = QStringLiteral("CancelData");
        QEvent e(QEvent::WindowActivate);
        // The activation is sent twice; a single frmTut in shown proves the welcome window appears
        // only on the first one.
        QCoreApplication::sendEvent(main.get(), &e);
        QCoreApplication::sendEvent(main.get(), &e);
        QCOMPARE(s.shown, QStringList{QStringLiteral("frmTut")});
    }

    // OK closes the welcome window, starts File > New and the wizard, then the hint.
    void welcomeOkLeadsToNewFileAndHint()
    {
        Script s;
        s.press[QStringLiteral("frmTut")] = QStringLiteral("EditData");
        s.press[QStringLiteral("frmHelpCreate")] = QStringLiteral("EditData");
        s.fileAnswers << folder->path(QStringLiteral("new-from-welcome.ddb"));
        tv::ShowWelcome();
        // The welcome window comes first, then the File > New dialog, then the hint.
        QCOMPARE(s.shown, (QStringList{QStringLiteral("frmTut"), QStringLiteral("file:New"),
                                       QStringLiteral("frmHelpCreate")}));
        // The welcome window is already closed when the file dialog is asked for.
        QVERIFY(!s.welcomeOpenDuringFileDialog);
        QVERIFY(tv::ShowCreateHint);
        QVERIFY(wizardOpen());
    }

    // Welcome Cancel clears the flag: File > New shows no hint. Samples
    // Cancel sets it: File > New shows the hint.
    void hintFlag_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("hint");
        QTest::newRow("welcome cancel") << "cancel" << false;
        QTest::newRow("samples cancel") << "samples" << true;
    }
    void hintFlag()
    {
        QFETCH(QString, route);
        QFETCH(bool, hint);
        // The flag starts opposite to what is expected, so the check after the block proves that
        // the route changed it.
        tv::ShowCreateHint = !hint;
        {
            Script s;
            s.press[QStringLiteral("frmTut")] = route == QLatin1String("cancel") ? QStringLiteral("CancelData")
                                                                                : QStringLiteral("cmdSamples");
            s.press[QStringLiteral("FHelpSamples")] = QStringLiteral("cmdCancel");
            tv::ShowWelcome();
            QStringList expected{QStringLiteral("frmTut")};
            if (route == QLatin1String("samples"))
                expected << QStringLiteral("FHelpSamples");
            QCOMPARE(s.shown, expected);
        }
        QCOMPARE(tv::ShowCreateHint, hint);

        Script s;
        s.press[QStringLiteral("frmHelpCreate")] = QStringLiteral("EditData");
        // The data tag gives each row its own file: "welcome cancel" becomes
        // "new-welcome-cancel.ddb".
        s.fileAnswers << folder->path(QStringLiteral("new-%1.ddb").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        main->file_new_Click();
        // File > New shows the hint exactly when the flag was left set.
        QCOMPARE(s.shown.contains(QStringLiteral("frmHelpCreate")), hint);
    }

    void hintShowsItsTextAsWritten()
    {
        tv::frmHelpCreate hint;
        const QStringList lines = hint.lblMessage->text().split(u'\n');
        QCOMPARE(lines.size(), 16);
        // The fifth line keeps the double space before "<,>,=" exactly as written.
        QCOMPARE(lines[4], QStringLiteral("Use number fields only if you wish to use the parameters of  <,>,= in your queries."));
        // With plain text format, the "<" and ">" in the message are shown as written, not taken
        // as markup.
        QCOMPARE(hint.lblMessage->textFormat(), Qt::PlainText);
    }

    // The samples are real card files, written once and left alone afterwards.
    void sampleFilesAreCardFiles()
    {
        TempFolder f;
        const QString dir = f.path(QStringLiteral("Samples"));
        // Writes the samples into dir and returns their paths. There must be at least two, and
        // each file's first card is number 1.
        const QStringList files = tv::EnsureSampleFiles(dir);
        QVERIFY(files.size() >= 2);
        for (const QString &path : files) {
            const QList<qint32> cards = cardNumbersOf(path);
            QVERIFY2(!cards.isEmpty(), qPrintable(path));
            QCOMPARE(cards.first(), 1);
        }
        const QByteArray before = fileBytes(files.first());
        // A second call returns the same paths and leaves the first file's bytes unchanged.
        QCOMPARE(tv::EnsureSampleFiles(dir), files);
        QCOMPARE(fileBytes(files.first()), before);
    }

    // OK on the samples window opens the chosen sample: a file with cards
    // shows the card form on card 1, an empty one blanks the strip; either
    // way the sample heads the recent files.
    void openSample_data()
    {
        QTest::addColumn<QList<qint32>>("cards");
        QTest::newRow("with cards") << QList<qint32>{3, 5};
        QTest::newRow("no card") << QList<qint32>{};
    }
    void openSample()
    {
        QFETCH(QList<qint32>, cards);
        // Named by card count: "sample-2.ddb" for the row with cards, "sample-0.ddb" for the empty
        // one.
        const QString path = makeCardFile(
            folder->path(QStringLiteral("sample-%1.ddb").arg(cards.size())), cards);
        // Filled first, so the empty-file row can show that both labels were blanked.
        main->ClientLab->setText(QStringLiteral("old name"));
        main->NumberLab->setText(QStringLiteral("9"));
        Script s;
        s.press[QStringLiteral("FHelpSamples")] = QStringLiteral("cmdOK");
        s.fileAnswers << path;
        tv::ShowSamples();

        QCOMPARE(s.requests.size(), 1);
        QCOMPARE(s.requests[0].title, QStringLiteral("Open Sample"));
        QCOMPARE(s.requests[0].filter, QStringLiteral("Database,*.ddb|*.ddb"));
        // The samples folder holds Customers.ddb once the samples window has been used.
        QVERIFY(QFile::exists(tv::SamplesFolder() + QStringLiteral("Customers.ddb")));
        QCOMPARE(tv::CurrentDbPath, path);
        QVERIFY(!tv::NoDatabase);
        QCOMPARE(main->windowTitle(), path);
        QCOMPARE(recentFiles().first(), path);
        QVERIFY(main->hShortName[0]->isVisible());
        QCOMPARE(main->hShortName[0]->text(), path);
        if (cards.isEmpty()) {
            QCOMPARE(cardForms, 0);
            QCOMPARE(tv::CurrentCardIndex, 0);
            QCOMPARE(main->ClientLab->text(), QString());
            QCOMPARE(main->NumberLab->text(), QString());
        } else {
            QCOMPARE(cardForms, 1);
            // CurrentCardIndex is a position, not a card number: for cards {3, 5} it is 1 while
            // the first card is number 3.
            QCOMPARE(tv::CurrentCardIndex, 1);
        }
    }

    // A file the engine refuses leaves the open card file as it was, with
    // no message; a cancelled choice changes nothing at all.
    void unopenableSampleKeepsTheOpenFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("damaged file") << false;
        QTest::newRow("cancelled") << true;
    }
    void unopenableSampleKeepsTheOpenFile()
    {
        QFETCH(bool, cancel);
        const QString open = makeCardFile(folder->path(QStringLiteral("open-%1.ddb").arg(cancel)), {1});
        openAsCurrent(open, 1);
        const QString damaged = folder->path(QStringLiteral("damaged.ddb"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // These bytes are not a card file, so opening it is refused.
        f.write("this is no card file");
        f.close();

        MsgRecorder msgs;
        Script s;
        s.press[QStringLiteral("FHelpSamples")] = QStringLiteral("cmdOK");
        s.fileAnswers << (cancel ? QString() : damaged);
        tv::ShowSamples();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(tv::CurrentDbPath, open);
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(cardNumbers(tv::Db), QList<qint32>{1});
        // After a cancel, the recent list stays blank as init left it; after the refused file, the
        // file still open heads the list.
        QCOMPARE(recentFiles().first(), cancel ? QString() : open);
        QCOMPARE(cardForms, 0);
    }
};

// QTEST_MAIN builds the QApplication that the main window and its dialogs need.
QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
