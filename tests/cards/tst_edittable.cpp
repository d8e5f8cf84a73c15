// The new-card form driven as a user drives it: the proposed number, the
// card-number box, every field type, the checks at OK, the closing rules
// and the hand-over to the card form.
#include "CardFormFixture.h"
#include "TestSupport.h"
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Reminders.h"
#include "store/Settings.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

using namespace tv;
using tvtest::addCard;
using tvtest::replaceText;
using tvtest::stored;

namespace {

// Reads every card number from MainData in ascending order through a snapshot. The tests compare
// the result against the card numbers they expect stored.
QList<qint32> cardNumbers()
{
    QList<qint32> out;
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData ORDER BY [Index@]"),
                                         dao::dbOpenSnapshot);
    // Eof is tested before each read, so an empty table gives an empty list.
    for (; !rs.Eof(); rs.MoveNext())
        out << rs.Fields(0).toInt();
    rs.Close();
    return out;
}

// Counts the rows of TableDatesRemainder by walking the recordset; 0 when the table is empty.
int reminderRows()
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from TableDatesRemainder"), dao::dbOpenSnapshot);
    int n = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    rs.Close();
    return n;
}

// Visible MDI sub-windows whose inner widget has the given object name. Hidden ones are left out,
// so a form that is closing is not counted.
QList<QMdiSubWindow *> subWindowsOf(Main *main, const QString &name)
{
    QList<QMdiSubWindow *> out;
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == name && !sub->isHidden())
            out << sub;
    }
    return out;
}

// A date a switched-on reminder may take: it must lie after today.
QDate nextYear()
{
    return QDate::currentDate().addYears(1);
}

}  // namespace

// Each test builds its own card file and main window through openFile, and cleanup tears both
// down, so no state carries over between tests.
class TestEditTable : public QObject
{
    Q_OBJECT

    Main *main = nullptr;
    // Temporary folder for the card file; it is handed to tearDownCardTest in cleanup.
    tvtest::TempFolder *folder = nullptr;

    // The single new-card form, or null while none is open, as the tests that check !form() show.
    EditTable *form() const { return EditTable::instance(); }
    // Fields of the fixture design by index: 0 City and 1 Amount, a number box; 2 Paid, a check
    // box; 3 Visit, a date; 4 Notes, a text on page two.
    QLineEdit *city() const { return form()->NameText(0); }
    MaskEdBox *amount() const { return form()->NameNumber(1); }
    QCheckBox *paid() const { return form()->NameCheck(2); }
    DateCtrl *visit() const { return form()->NameDate(3); }
    QLineEdit *notes() const { return form()->NameText(4); }

    // A fixture card file holding the given cards, open in a main window
    // that is shown and active. A file without cards is opened the way the
    // program starts on it: the main window's start-up opens it as the last
    // file used.
    void openFile(const QList<qint32> &cards)
    {
        folder = new tvtest::TempFolder;
        const QString path = folder->path(QStringLiteral("cards.ddb"));
        // The design is written first, then the file is adopted as the open database before any
        // card is added.
        WriteCardFile(path, tvtest::cardFormDesign());
        AdoptNewCardFile(path);
        for (qint32 n : cards)
            addCard(n);
        // The current card is the first one given, or 0 when the file has none.
        CurrentCardIndex = cards.isEmpty() ? 0 : cards.first();
        // Registered before Main is built, so the main window can create the card forms.
        registerCardForms();
        main = new Main;
        // For an empty file the path and name are saved as the last file used, and Form_Load opens
        // it as the program does at start-up.
        if (cards.isEmpty()) {
            SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), path);
            SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("cards.ddb"));
            main->Form_Load();
        }
        main->show();
        main->activateWindow();
        // A window that does not become active only warns; tests that need focus then fail on
        // their own checks.
        if (!QTest::qWaitForWindowActive(main))
            qWarning("the main window did not become active");
    }

    EditTable *openNewCard()
    {
        // The form is opened through the main window, as the menu does. form() then returns
        // whichever instance is open.
        main->NewCard();
        return form();
    }

    // A real mouse click, so the focus leaves the current box and that box's leave check runs
    // before OK's own.
    void clickOk() { QTest::mouseClick(form()->EditData, Qt::LeftButton); }

private slots:
    // A new-card form opened while another program holds the card file
    // says so; it never stands there without number and fields unexplained.
    void newCardOnAHeldFileIsTold()
    {
        openFile({1, 2});
        // A separate process with its own sqlite connection on the same file; its first line must
        // be "ready".
        tvtest::OtherCopy other(QStringLiteral("sqlite"), Db.Name());
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        // Takes an exclusive lock on the file; "ok 0" is the other copy's reply.
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        tvtest::MsgRecorder msgs;
        // The message is expected as soon as the form opens.
        openNewCard();
        QVERIFY(!msgs.shown().isEmpty());
        QVERIFY2(msgs.shown().first().prompt.contains(QLatin1String("is locked by another program")),
                 qPrintable(msgs.shown().first().prompt));
    }

private:

    // Types a name and leaves the box for the first field, as a user does.
    void typeName(const QString &name)
    {
        // Declared outside the slots sections, so QtTest does not run it as a test.
        replaceText(form()->NameRecord, name);
        QTest::keyClick(form()->NameRecord, Qt::Key_Return);
    }

private slots:
    // Settings are isolated, so the SaveSetting calls in openFile do not touch the user's own
    // settings.
    void initTestCase() { tvtest::isolateSettings(); }

    void cleanup()
    {
        // Runs after every test, failed ones included.
        tvtest::tearDownCardTest(main, folder);
    }

    // ---- Opening --------------------------------------------------------------

    void opensWithTheNextNumber()
    {
        // With cards 1, 2 and 5, the proposed number is highest + 1 = 6, while the Card No. button
        // gives the lowest free number, 3.
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Create a New Customer Card"));
        QCOMPARE(f->objectName(), QStringLiteral("EditTable"));
        QCOMPARE(f->IndexText->text(), QStringLiteral("6"));
        QCOMPARE(f->NameCard->text(), QStringLiteral("Company"));
        QCOMPARE(f->cmdGetEmpty->text(), QStringLiteral("Card No."));
        QCOMPARE(f->cmdGetEmpty->toolTip(), QStringLiteral("Click to Receive the Lowest Available Number"));
        QCOMPARE(f->EditData->toolTip(), QStringLiteral("Click OK to Confirm Your Changes"));
        QCOMPARE(f->CancelData->toolTip(), QStringLiteral("Click to Exit"));
        QCOMPARE(f->NameRecord->text(), QString());
        // Page one is shown: City is visible and Notes, on page two, is not.
        QVERIFY(city()->isVisible() && !notes()->isVisible());
        // QTRY because the focus is set after the form opens, not at once.
        QTRY_VERIFY(f->NameRecord->hasFocus());
        // Delete Card is switched off while the new-card form is open.
        QVERIFY(!main->DelCard->isEnabled());
        QVERIFY(!f->blnChanged);
        QVERIFY(!CardDirty);

        QTest::mouseClick(f->cmdGetEmpty, Qt::LeftButton);
        QCOMPARE(f->IndexText->text(), QStringLiteral("3"));
    }

    // After a new file is built the main window asks for the new-card form
    // on every activation: the one open form comes to the front.
    void askedAgainBringsTheOpenFormForward()
    {
        openFile({});
        // No explicit request: the main window's activation opens the form, and on an empty file
        // it proposes number 1.
        QTRY_VERIFY(form() != nullptr);   // the main window's activation opened it
        QPointer<EditTable> first = form();
        QCOMPARE(first->IndexText->text(), QStringLiteral("1"));
        replaceText(first->NameRecord, QStringLiteral("Acme"));
        // Two more requests must leave one form, with the typed name intact, as the active
        // sub-window.
        main->NewCard();
        main->NewCard();
        QCOMPARE(form(), first.data());
        QCOMPARE(subWindowsOf(main, QStringLiteral("EditTable")).size(), 1);
        QCOMPARE(first->NameRecord->text(), QStringLiteral("Acme"));
        QVERIFY(main->mdiArea()->activeSubWindow() == first->parentWidget());
    }

    void emptyFileCancelOpensItAgain()
    {
        openFile({});
        QTRY_VERIFY(form() != nullptr);
        QPointer<EditTable> first = form();
        tvtest::MsgRecorder msgs;
        replaceText(city(), QStringLiteral("Paris"));
        // Cancel on an empty file asks nothing, closes the form and opens a fresh one numbered 1;
        // the typed city is not stored.
        QTest::mouseClick(first->CancelData, Qt::LeftButton);
        QVERIFY(msgs.shown().isEmpty());
        // The QPointer turns null once the old form is deleted, which happens later, hence QTRY.
        QTRY_VERIFY(!first);
        QVERIFY(form() != nullptr);
        QCOMPARE(form()->IndexText->text(), QStringLiteral("1"));
        QCOMPARE(subWindowsOf(main, QStringLiteral("EditTable")).size(), 1);
        QVERIFY(cardNumbers().isEmpty());
    }

    // When the highest card has the largest number there is, the form
    // proposes the lowest free one and still lays out its fields.
    void noNumberAfterTheHighest()
    {
        // The highest card is INT32_MAX, so highest + 1 would overflow; the lowest free number, 3,
        // is proposed instead.
        openFile({1, 2, std::numeric_limits<qint32>::max()});
        EditTable *f = openNewCard();
        QVERIFY(f);
        QCOMPARE(f->IndexText->text(), QStringLiteral("3"));
        QVERIFY(city()->isVisible());
    }

    // ---- Adding a card ----------------------------------------------------------

    void okStoresEveryFieldTypeAndShowsTheCard()
    {
        openFile({1, 2, 5});
        // The reminder hook is replaced by a lambda that switches the reminder on and sets two
        // agents, so no reminder dialog appears.
        cardEditingHooks().showReminder = [](const ReminderRequest &r) {
            r.mDataObject->setIsActive(true);
            r.mDataObject->strAgents = QStringLiteral("Ann,Bob");
        };
        QPointer<EditTable> f = openNewCard();
        tvtest::MsgRecorder msgs;
        // Trailing blanks are typed on purpose: the name is stored trimmed as "Acme Ltd".
        typeName(QStringLiteral("Acme Ltd  "));
        QTest::keyClicks(city(), QStringLiteral("Lyon"));
        // Return in a field box moves the focus to the next field.
        QTest::keyClick(city(), Qt::Key_Return);
        QVERIFY(amount()->hasFocus());
        // Twelve digits, the most a number box takes; they are stored as the double 123456789012.
        QTest::keyClicks(amount(), QStringLiteral("123456789012"));
        // Clicked 6 pixels from the left edge to hit the check box's indicator.
        QTest::mouseClick(paid(), Qt::LeftButton, {}, QPoint(6, paid()->height() / 2));
        replaceText(visit()->DateVal(), formatShortDate(nextYear()));
        // A click in the date box calls the reminder hook, which switches the reminder on.
        QTest::mouseClick(visit()->DateVal(), Qt::LeftButton);
        QVERIFY(visit()->IsActive());
        QTest::mouseClick(f->Tab(1), Qt::LeftButton);
        QVERIFY(notes()->isVisible() && !city()->isVisible());
        QTest::keyClicks(notes(), QStringLiteral("page two"));
        QTest::keyClicks(f->DescrText, QStringLiteral("good customer"));
        // Edits set both the form's own flag and the global CardDirty.
        QVERIFY(f->blnChanged);
        QVERIFY(CardDirty);
        clickOk();

        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5, 6}));
        QCOMPARE(stored(6, QStringLiteral("Company")).toString(), QStringLiteral("Acme Ltd"));
        QCOMPARE(stored(6, QStringLiteral("City")).toString(), QStringLiteral("Lyon"));
        QCOMPARE(stored(6, QStringLiteral("Amount")).toDouble(), 123456789012.0);
        QCOMPARE(stored(6, QStringLiteral("Paid")).toBool(), true);
        QCOMPARE(stored(6, QStringLiteral("Visit")).toDate(), nextYear());
        QCOMPARE(stored(6, QStringLiteral("Notes")).toString(), QStringLiteral("page two"));
        QCOMPARE(stored(6, QStringLiteral("Remarks")).toString(), QStringLiteral("good customer"));
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 6));
        QCOMPARE(GetReminderAgents(QStringLiteral("Visit"), 6), QStringLiteral("Ann,Bob"));

        // After a save, card 6 is current, the dirty flag is clear, the form closes, Delete Card
        // is on again and the card form and the main window's labels show the new card.
        QCOMPARE(CurrentCardIndex, 6);
        QVERIFY(!CardDirty);
        QTRY_VERIFY(!f);
        QVERIFY(main->DelCard->isEnabled());
        ShowTable *card = ShowTable::instance();
        QVERIFY(card);
        QCOMPARE(card->NameRecord->text(), QStringLiteral("Acme Ltd"));
        QCOMPARE(main->ClientLab->text(), QStringLiteral("Acme Ltd"));
        QCOMPARE(main->NumberLab->text(), QStringLiteral("6"));
    }

    // Empty fields: texts are stored as a single blank, number and date as null, the check box as
    // false, and no reminder row is written.
    void emptyFieldsAreStoredAsTheCardFormReadsThem()
    {
        openFile({1});
        openNewCard();
        tvtest::MsgRecorder msgs;
        typeName(QStringLiteral("Bare"));
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(2, QStringLiteral("City")).toString(), QStringLiteral(" "));
        QCOMPARE(stored(2, QStringLiteral("Notes")).toString(), QStringLiteral(" "));
        QCOMPARE(stored(2, QStringLiteral("Remarks")).toString(), QStringLiteral(" "));
        QVERIFY(isNullValue(stored(2, QStringLiteral("Amount"))));
        QCOMPARE(stored(2, QStringLiteral("Paid")).toBool(), false);
        QVERIFY(isNullValue(stored(2, QStringLiteral("Visit"))));
        QCOMPARE(reminderRows(), 0);
    }

    // A date with its reminder off stores the date and no reminder row.
    void inactiveReminderWritesNothing()
    {
        openFile({1});
        openNewCard();
        tvtest::MsgRecorder msgs;
        typeName(QStringLiteral("Dated"));
        replaceText(visit()->DateVal(), formatShortDate(QDate(2025, 1, 2)));
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(2, QStringLiteral("Visit")).toDate(), QDate(2025, 1, 2));
        QCOMPARE(reminderRows(), 0);
    }

    // A reminder row an older file kept for a card number no card has: the
    // new card that takes the number starts without a reminder, and its
    // save replaces that row.
    void newCardReplacesALeftoverReminder_data()
    {
        QTest::addColumn<bool>("reminderOn");
        QTest::newRow("reminder off") << false;
        QTest::newRow("reminder on") << true;
    }
    void newCardReplacesALeftoverReminder()
    {
        QFETCH(bool, reminderOn);
        openFile({1});
        // A reminder row for card 2 is written before any card 2 exists.
        SaveReminderDate(QStringLiteral("Visit"), 2, formatShortDate(QDate(2020, 5, 6)), QStringLiteral("Old"));
        if (reminderOn) {
            cardEditingHooks().showReminder = [](const ReminderRequest &r) {
                r.mDataObject->setIsActive(true);
                r.mDataObject->strAgents = QStringLiteral("Ann");
            };
        }
        QPointer<EditTable> f = openNewCard();
        // Highest is 1, so 2 is proposed; the leftover row does not switch the new card's reminder
        // on.
        QCOMPARE(f->IndexText->text(), QStringLiteral("2"));
        QVERIFY(!visit()->IsActive());
        tvtest::MsgRecorder msgs;
        typeName(QStringLiteral("Dated"));
        replaceText(visit()->DateVal(), formatShortDate(nextYear()));
        if (reminderOn)
            QTest::mouseClick(visit()->DateVal(), Qt::LeftButton);
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2}));
        // One row when on, meaning the old row was replaced rather than added to; none when off,
        // meaning the old row was removed.
        QCOMPARE(reminderRows(), reminderOn ? 1 : 0);
        QCOMPARE(HasReminderDate(QStringLiteral("Visit"), 2), reminderOn);
        if (reminderOn)
            QCOMPARE(GetReminderAgents(QStringLiteral("Visit"), 2), QStringLiteral("Ann"));
        ShowTable *card = ShowTable::instance();
        QVERIFY(card);
        // The card form's Visit field shows the stored reminder state.
        QCOMPARE(card->NameDate(3)->IsActive(), reminderOn);
    }

    // A card form already open moves to the new card.
    void openCardFormMovesToTheNewCard()
    {
        openFile({1, 2});
        // The card form opens on the current card, card 1, which the fixture names "Card 1".
        main->ShowCard();
        QPointer<ShowTable> card = ShowTable::instance();
        QVERIFY(card);
        QCOMPARE(card->NameRecord->text(), QStringLiteral("Card 1"));
        openNewCard();
        tvtest::MsgRecorder msgs;
        typeName(QStringLiteral("Third"));
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        // The same card form instance is reused and moved to card 3.
        QCOMPARE(ShowTable::instance(), card.data());
        QCOMPARE(card->NameRecord->text(), QStringLiteral("Third"));
        QCOMPARE(CurrentCardIndex, 3);
    }

    // ---- The card-number box -------------------------------------------------------

    void leavingTheNumberBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("boxAfter");
        // toName: whether the focus goes back to the name box after leaving the number box.
        QTest::addColumn<bool>("toName");
        QTest::newRow("taken") << "2" << "This number already exists!" << "6" << true;
        // "005" is read as 5, which is taken: the message is shown and the box is reset to the
        // proposed 6.
        QTest::newRow("taken, leading zero") << "005" << "This number already exists!" << "6" << true;
        QTest::newRow("free") << "9" << QString() << "9" << false;
        QTest::newRow("negative") << "-4" << QString() << "-4" << false;
        QTest::newRow("leading zero, free") << "007" << QString() << "007" << false;
        // Zero, a decimal, letters and a number past 32 bits raise no message on leaving and keep
        // their text; OK refuses them later.
        QTest::newRow("zero") << "0" << QString() << "0" << true;
        QTest::newRow("decimal") << "3.5" << QString() << "3.5" << true;
        QTest::newRow("letters") << "abc" << QString() << "abc" << true;
        QTest::newRow("beyond 32 bits") << "4294967297" << QString() << "4294967297" << true;
    }
    void leavingTheNumberBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, boxAfter);
        QFETCH(bool, toName);
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        tvtest::MsgRecorder msgs;
        replaceText(f->IndexText, typed);
        // Moving the focus elsewhere with a Tab reason triggers the number box's leave check.
        city()->setFocus(Qt::TabFocusReason);
        if (message.isEmpty()) {
            QVERIFY(msgs.shown().isEmpty());
        } else {
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), message);
            QCOMPARE(msgs.shown().first().title, appTitle());
        }
        QCOMPARE(f->IndexText->text(), boxAfter);
        QCOMPARE(f->NameRecord->hasFocus(), toName);
        // Edits of the number box alone do not set blnChanged.
        QVERIFY(!f->blnChanged);
    }

    // The number stored is the number the box was checked for; a text that
    // is no card number is refused with a message and stores nothing.
    void numberAtOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint32>("storedAs");   // 0: refused
        QTest::newRow("free") << "42" << 42;
        // Blanks around the number are ignored.
        QTest::newRow("blanks around") << " 12 " << 12;
        QTest::newRow("negative") << "-4" << -4;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // A taken number at OK is replaced by the lowest free one: with 1, 2 and 5 taken, 3.
        QTest::newRow("taken: lowest free") << "2" << 3;
        QTest::newRow("leading zero, taken: lowest free") << "005" << 3;
        QTest::newRow("decimal") << "3.5" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("trailing letters") << "12abc" << 0;
        QTest::newRow("exponent") << "1e3" << 0;
        QTest::newRow("zero") << "0" << 0;
        // 2147483648 is one past the largest 32-bit number and is refused.
        QTest::newRow("beyond 32 bits") << "2147483648" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void numberAtOk()
    {
        QFETCH(QString, typed);
        QFETCH(qint32, storedAs);
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        typeName(QStringLiteral("Acme"));
        // setText bypasses the box's leave check, so OK's check is the only one that runs.
        f->IndexText->setText(typed);   // typed without leaving the box
        tvtest::MsgRecorder msgs;
        clickOk();
        if (storedAs != 0) {
            QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
            QVERIFY(cardNumbers().contains(storedAs));
            QCOMPARE(stored(storedAs, QStringLiteral("Company")).toString(), QStringLiteral("Acme"));
            QCOMPARE(CurrentCardIndex, storedAs);
        } else {
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("Please enter a card number: a whole number other than 0, "
                                                       "from -2,147,483,648 to 2,147,483,647."));
            QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5}));
            QCOMPARE(form(), f);
            // On refusal the form stays with the typed text, the focus goes back to the number box
            // and the change flag stays set.
            QCOMPARE(f->IndexText->text(), typed);
            QTRY_VERIFY(f->IndexText->hasFocus());
            QVERIFY(f->blnChanged);
        }
    }

    // Another running copy of the program (a second connection on the
    // file) gives the proposed number to a card of its own while the form
    // is open: OK refuses the number clearly, stores nothing and offers a
    // free one; the other card stays as it is.
    void numberTakenMeanwhileIsRefused()
    {
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        QCOMPARE(f->IndexText->text(), QStringLiteral("6"));
        typeName(QStringLiteral("Acme"));
        // anotherCopyRuns returns a callable; the trailing () runs the insert of card 6 through
        // the second connection now.
        tvtest::anotherCopyRuns(QStringLiteral("Insert Into MainData ([Index@], [Company]) Values (6, 'Theirs')"))();
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().startsWith(QStringLiteral("Card number 6 was taken by someone else")),
                 qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(6, QStringLiteral("Company")).toString(), QStringLiteral("Theirs"));
        QCOMPARE(form(), f);
        // After the refusal the form proposes the next number after the new highest: 7.
        QCOMPARE(f->IndexText->text(), QStringLiteral("7"));
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Acme"));
        QVERIFY(f->blnChanged);
        // No transaction may be left open after the refused save.
        QVERIFY(!Db.inTransaction());

        msgs.clear();
        // The second OK stores the card as 7 and leaves the other copy's card 6 alone.
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(7, QStringLiteral("Company")).toString(), QStringLiteral("Acme"));
        QCOMPARE(stored(6, QStringLiteral("Company")).toString(), QStringLiteral("Theirs"));
    }

    // The other copy changes the card design while the form is open: OK
    // refuses with the reason and stores nothing; the form keeps its entries.
    void designChangedMeanwhileIsRefused_data()
    {
        // The rows come from a shared helper, one per kind of design change.
        tvtest::addDesignChangeRows();
    }
    void designChangedMeanwhileIsRefused()
    {
        QFETCH(QString, change);
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        typeName(QStringLiteral("Acme"));
        replaceText(city(), QStringLiteral("Berlin"));
        // Called at once, as with anotherCopyRuns.
        tvtest::anotherCopyChangesDesign(change)();
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().startsWith(QStringLiteral("The design of the card file was changed by someone else "
                                                             "since this form was opened;")),
                 qPrintable(msgs.lastPrompt()));
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5}));
        QVERIFY(!Db.inTransaction());
        QCOMPARE(form(), f);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Acme"));
        QCOMPARE(city()->text(), QStringLiteral("Berlin"));
        QVERIFY(f->blnChanged);
    }

    // The other copy stores a card of the same name (in another letter case)
    // after OK has checked the name but before this card is stored: nothing
    // is stored, the name is refused and the form keeps its entries.
    void nameTakenMeanwhileIsRefused()
    {
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        typeName(QStringLiteral("Acme"));
        // BeforeNextTransaction holds the other copy's insert of card 9 until this connection
        // begins its next transaction, that is, once OK has passed its name check. other.ran()
        // confirms the insert happened.
        tvtest::BeforeNextTransaction other(Db.handle(), tvtest::anotherCopyRuns(QStringLiteral("Insert Into MainData ([Index@], [Company]) Values (9, 'ACME')")));
        tvtest::MsgRecorder msgs;
        clickOk();
        QVERIFY(other.ran());
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists! "));
        // Card 9 is the other copy's; nothing of this card is stored.
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5, 9}));
        QVERIFY(!Db.inTransaction());
        QCOMPARE(form(), f);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Acme"));
        QVERIFY(f->blnChanged);
    }

    // ---- Checks at OK ------------------------------------------------------------------

    void nameChecksAtOk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // A name of blanks only counts as empty.
        QTest::newRow("empty") << "   " << "Please specify main field name.";
        // The name check ignores letter case: "CARD 2" matches "Card 2". The message ends with a
        // blank.
        QTest::newRow("taken, other case") << "CARD 2" << "This name already exists! ";
        QTest::newRow("apostrophe") << "O'Neil" << "This string cannot contain the apostrophe ( ' ) character";
    }
    void nameChecksAtOk()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        replaceText(city(), QStringLiteral("Lyon"));
        f->NameRecord->setText(name);   // typed without leaving the box
        tvtest::MsgRecorder msgs;
        // Called directly, EditData_Click reports its outcome, here Refused.
        QCOMPARE(f->EditData_Click(), SaveOutcome::Refused);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), message);
        QCOMPARE(msgs.shown().first().title, appTitle());
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5}));
        QCOMPARE(f->NameRecord->text(), name);
        QCOMPARE(form(), f);
    }

    void leavingTheNameBox()
    {
        openFile({1, 2, 5});
        EditTable *f = openNewCard();
        tvtest::MsgRecorder msgs;
        // A taken name, in another case, shows a message on leaving the box, clears the box and
        // keeps the focus there.
        replaceText(f->NameRecord, QStringLiteral("card 2"));
        city()->setFocus(Qt::TabFocusReason);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists! "));
        QCOMPARE(f->NameRecord->text(), QString());
        QVERIFY(f->NameRecord->hasFocus());

        // A similar name: the new-card form's own box, Cancel stays.
        msgs.clear();
        msgs.answer(vbCancel);
        // "Card Nine" shares a word with existing card names and brings up the similar-names box
        // with OK and Cancel; Cancel keeps the form open.
        replaceText(f->NameRecord, QStringLiteral("Card Nine"));
        city()->setFocus(Qt::TabFocusReason);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(),
                 QStringLiteral("Cards with similar names exist in the file\r\nClick \"OK\" to view a list of similar names."));
        QCOMPARE(msgs.shown().first().style, int(vbOKCancel));
        QCOMPARE(msgs.shown().first().title, QStringLiteral("Check names"));
        QCOMPARE(form(), f);
    }

    // A click on OK while the name box has the focus first runs the name
    // box's check; when that check closes the form (similar names, quick
    // search asked for, No to saving) the click that follows finds the form
    // closed and does nothing: no card stored, no card view shown.
    void clickAfterTheFormClosedDoesNothing()
    {
        // Selects the button clicked below; true means OK.
        const bool ok = true;
        openFile({1, 2, 5});
        QStringList searched;
        // Records the words the quick search is asked for instead of searching.
        cardEditingHooks().quickSearchCards = [&searched](const QString &word) { searched << word; };
        QPointer<EditTable> f = openNewCard();
        replaceText(f->NameRecord, QStringLiteral("Card Nine"));
        QVERIFY(f->NameRecord->hasFocus());
        tvtest::MsgRecorder msgs;
        // Answers are used in order: OK to view the list, then No to saving.
        msgs.answer(vbOK);   // view the list of similar names
        msgs.answer(vbNo);   // do not save
        // The press moves the focus out of the name box; its check closes the form, and the click
        // that follows must then do nothing.
        QTest::mouseClick(ok ? f->EditData : f->CancelData, Qt::LeftButton);
        QCOMPARE(msgs.shown().size(), 2);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to save changes?"));
        // The search is given "Card", a word of the typed name.
        QCOMPARE(searched, QStringList{"Card"});
        QTRY_VERIFY(!f);
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5}));
        QVERIFY(!ShowTable::instance());
        QVERIFY(!form());
    }

    // Cancel, clicked or by Esc, drops the new card without the checks of
    // the name and number boxes: they guard saving only.
    void cancelRunsNoChecks_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("apostrophe, click") << "NameRecord" << QStringLiteral("O'Brien & Sons") << false;
        QTest::newRow("similar name, click") << "NameRecord" << QStringLiteral("Card Nine") << false;
        QTest::newRow("taken number, click") << "IndexText" << QStringLiteral("2") << false;
        QTest::newRow("apostrophe, Esc") << "NameRecord" << QStringLiteral("O'Brien & Sons") << true;
        QTest::newRow("similar name, Esc") << "NameRecord" << QStringLiteral("Card Nine") << true;
    }
    void cancelRunsNoChecks()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, byEsc);
        openFile({1, 2, 5});
        QStringList searched;
        cardEditingHooks().quickSearchCards = [&searched](const QString &word) { searched << word; };
        QPointer<EditTable> f = openNewCard();
        // The box is found by its object name, as the data rows give it.
        auto *edit = f->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        tvtest::MsgRecorder msgs;
        replaceText(edit, text);
        if (byEsc)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(f->CancelData, Qt::LeftButton);
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QVERIFY(searched.isEmpty());
        QTRY_VERIFY(!f);
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2, 5}));
        // On a file with cards, Cancel brings the card view back.
        QVERIFY(ShowTable::instance());
        QVERIFY(!CardDirty);
    }

    // Whatever fails while the card is written stores nothing of it: not its
    // row, not its reminder. The user is told why and the form keeps the edits.
    void failedSaveStoresNothing_data()
    {
        QTest::addColumn<QString>("what");
        // A part of the expected message; 200 and 150 are the column limits.
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("not a date") << "date" << "not a date";
        QTest::newRow("text over 200") << "notes" << "200";
        QTest::newRow("name over 150") << "name" << "150";
    }
    void failedSaveStoresNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, messagePart);
        openFile({1});
        // The hook switches the reminder on, so a failed save also has a reminder row to hold
        // back.
        cardEditingHooks().showReminder = [](const ReminderRequest &r) { r.mDataObject->setIsActive(true); };
        EditTable *f = openNewCard();
        typeName(QStringLiteral("Acme"));
        // "soon" is no date; the other rows use a valid one.
        replaceText(visit()->DateVal(), what == QLatin1String("date") ? QStringLiteral("soon")
                                                                      : formatShortDate(nextYear()));
        QTest::mouseClick(visit()->DateVal(), Qt::LeftButton);
        QVERIFY(visit()->IsActive());
        if (what == QLatin1String("notes"))
            notes()->setText(QString(201, u'z'));   // page 2: written after the reminder
        if (what == QLatin1String("name"))
            f->NameRecord->setText(QString(151, u'n'));
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(messagePart), qPrintable(msgs.lastPrompt()));
        // Nothing of the card is stored (neither the card row nor the reminder row) and no
        // transaction stays open. The form, both change flags and the Delete Card state stay as
        // before OK.
        QCOMPARE(cardNumbers(), QList<qint32>{1});
        QCOMPARE(reminderRows(), 0);
        QVERIFY(!Db.inTransaction());
        QCOMPARE(form(), f);
        QVERIFY(f->blnChanged);
        QVERIFY(CardDirty);
        QVERIFY(!main->DelCard->isEnabled());

        // Put right, the same form stores the card and its reminder.
        visit()->setText(formatShortDate(nextYear()));
        // Each case is put right, so the same form must save on the second try.
        notes()->setText(QStringLiteral("fine"));
        f->NameRecord->setText(QStringLiteral("Acme"));
        msgs.clear();
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2}));
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 2));
    }

    // What the user puts into the name box is held to the column's 150
    // characters as the user sees them, and told; a stored name is shown
    // as it is.
    void nameBoxHoldsTheColumnsCharacters_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        const QString smile = QStringLiteral("\U0001F600");
        // Man, woman and girl joined by zero-width joiners: several code points that show as one
        // character.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("150 emoji") << smile.repeated(150) << smile.repeated(150);
        QTest::newRow("151 emoji") << smile.repeated(151) << smile.repeated(150);
        QTest::newRow("151 families") << family.repeated(151) << family.repeated(150);
        // 151 plain letters are cut to 150 like the emoji.
        QTest::newRow("151 letters") << QString(151, u'n') << QString(150, u'n');
    }
    void nameBoxHoldsTheColumnsCharacters()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        openFile({1});
        EditTable *f = openNewCard();
        tvtest::MsgRecorder msgs;
        f->NameRecord->setFocus();
        // insert puts the text in as a paste does; processEvents lets the length check run and its
        // message show.
        f->NameRecord->insert(pasted);   // as a paste puts it in
        QCoreApplication::processEvents();
        QCOMPARE(f->NameRecord->text(), kept);
        // The message appears only when the text was cut.
        QCOMPARE(msgs.lastPrompt(), kept == pasted ? QString()
                                                   : QStringLiteral("This name can have at most 150 characters; the text was cut to fit."));
        msgs.clear();
        // The cut name then saves unchanged.
        QCOMPARE(f->EditData_Click(), SaveOutcome::Saved);
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(2, QStringLiteral("Company")).toString(), kept);
    }

    // Only blanks are trimmed from a card name, as every search trims them:
    // a tab or a no-break space stays part of the name.
    void nameKeepsAllButBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");   // empty: refused as taken
        QTest::newRow("blanks") << "  Acme  " << "Acme";
        // Only U+0020 blanks are trimmed; tabs, no-break spaces (U+00A0) and the ideographic space
        // (U+3000) stay.
        QTest::newRow("tabs") << "\tAcme\t" << "\tAcme\t";
        QTest::newRow("no-break spaces") << "\u00A0Acme\u00A0" << "\u00A0Acme\u00A0";
        QTest::newRow("ideographic space") << "Acme\u3000" << "Acme\u3000";
        // "card 2  " trims to "card 2", which matches the existing Card 2 in any case, so it is
        // refused.
        QTest::newRow("a taken name with blanks") << "card 2  " << "";
        // The no-break space makes the name differ from Card 2, so it is stored.
        QTest::newRow("a taken name and a no-break space") << "Card 2\u00A0" << "Card 2\u00A0";
    }
    void nameKeepsAllButBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        openFile({1, 2});
        EditTable *f = openNewCard();
        f->NameRecord->setText(typed);   // typed without leaving the box
        tvtest::MsgRecorder msgs;
        const SaveOutcome outcome = f->EditData_Click();
        if (stored.isEmpty()) {
            QCOMPARE(outcome, SaveOutcome::Refused);
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists! "));
            QCOMPARE(cardNumbers(), (QList<qint32>{1, 2}));
            return;
        }
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        // ::stored reaches the helper, because the local QString named stored hides it inside this
        // method.
        QCOMPARE(::stored(3, QStringLiteral("Company")).toString(), stored);
    }

    // The card name's column counts characters as the user sees them: 150
    // emoji, flags or families fit, the 151st is refused.
    void nameCountsCharactersAsSeen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Each emoji takes two UTF-16 units, so 76 of them exceed 150 units yet count as only 76
        // characters.
        QTest::newRow("76 emoji") << QStringLiteral("\U0001F600").repeated(76) << true;
        // A flag is a pair of regional-indicator code points shown as one character.
        QTest::newRow("150 flags") << QStringLiteral("\U0001F1E9\U0001F1EA").repeated(150) << true;
        QTest::newRow("150 families") << family.repeated(150) << true;
        // e with two combining marks is three code points shown as one letter.
        QTest::newRow("150 accented letters") << QStringLiteral("e\u0301\u0323").repeated(150) << true;
        QTest::newRow("151 emoji") << QStringLiteral("\U0001F600").repeated(151) << false;
    }
    void nameCountsCharactersAsSeen()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        openFile({1});
        EditTable *f = openNewCard();
        f->NameRecord->setText(name);
        tvtest::MsgRecorder msgs;
        clickOk();
        if (fits) {
            QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
            // A fitting name is stored exactly as set.
            QCOMPARE(stored(2, QStringLiteral("Company")).toString(), name);
        } else {
            QCOMPARE(msgs.shown().size(), 1);
            QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("150")), qPrintable(msgs.lastPrompt()));
            QCOMPARE(cardNumbers(), QList<qint32>{1});
        }
    }

    // ---- Closing ---------------------------------------------------------------------------

    void closingWithoutAName()
    {
        openFile({1});
        QPointer<EditTable> f = openNewCard();
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        // The parent is the MDI sub-window; its close() returns false because the close is refused
        // for want of a name, and the form stays.
        QVERIFY(!f->parentWidget()->close());
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Please enter a name for your main field."));
        QVERIFY(f);
        QCOMPARE(form(), f.data());

        msgs.clear();
        // Cancel closes without asking, stores nothing and returns to the card view with Delete
        // Card on.
        QTest::mouseClick(f->CancelData, Qt::LeftButton);
        QVERIFY(msgs.shown().isEmpty());
        QTRY_VERIFY(!f);
        QCOMPARE(cardNumbers(), QList<qint32>{1});
        QVERIFY(ShowTable::instance());   // back to the card view
        QVERIFY(main->DelCard->isEnabled());
        QVERIFY(!CardDirty);
    }

    void closingAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<qint32>>("cards");
        // The answer to the save prompt: Yes stores the card as 2, No stores nothing.
        QTest::newRow("Yes") << int(vbYes) << QList<qint32>{1, 2};
        QTest::newRow("No") << int(vbNo) << QList<qint32>{1};
    }
    void closingAsksToSave()
    {
        QFETCH(int, answer);
        QFETCH(QList<qint32>, cards);
        openFile({1});
        QPointer<EditTable> f = openNewCard();
        typeName(QStringLiteral("Acme"));
        tvtest::MsgRecorder msgs;
        msgs.answer(answer);
        // close() succeeds for both answers.
        QVERIFY(f->parentWidget()->close());
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to save changes?"));
        QCOMPARE(msgs.shown().first().style, int(vbYesNo));
        QTRY_VERIFY(!f);
        QCOMPARE(cardNumbers(), cards);
        QVERIFY(!ShowTable::instance());   // a save asked for on closing opens no card form
        QVERIFY(main->DelCard->isEnabled());
        // The main window's labels show the new card after Yes and card 1 after No.
        QCOMPARE(main->ClientLab->text(), answer == vbYes ? QStringLiteral("Acme") : QStringLiteral("Card 1"));
        QCOMPARE(main->NumberLab->text(), answer == vbYes ? QStringLiteral("2") : QStringLiteral("1"));
    }

    // Closing while the focus is still in a box runs no check of that box:
    // the card just saved is no other card bearing the name.
    void closingFromTheNameBoxAsksOnce()
    {
        openFile({1});
        QPointer<EditTable> f = openNewCard();
        replaceText(f->NameRecord, QStringLiteral("Acme"));
        // The focus is still in the name box when the window is closed.
        QVERIFY(f->NameRecord->hasFocus());
        tvtest::MsgRecorder msgs;
        QVERIFY(f->parentWidget()->close());
        QTRY_VERIFY(!f);
        // A single prompt: the name check does not run afterwards against the card just saved.
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to save changes?"));
        QCOMPARE(cardNumbers(), (QList<qint32>{1, 2}));
    }

    // Yes on closing with a save that fails keeps the form and its edits.
    void closingWithAFailedSaveStays()
    {
        openFile({1});
        QPointer<EditTable> f = openNewCard();
        typeName(QStringLiteral("Acme"));
        // 3.5 is refused at save, so Yes to saving leads to a second message and close() returns
        // false.
        f->IndexText->setText(QStringLiteral("3.5"));
        tvtest::MsgRecorder msgs;
        QVERIFY(!f->parentWidget()->close());
        QCOMPARE(msgs.shown().size(), 2);
        QCOMPARE(msgs.shown().at(0).prompt, QStringLiteral("Do you wish to save changes?"));
        QVERIFY(msgs.shown().at(1).prompt.startsWith(QStringLiteral("Please enter a card number")));
        QVERIFY(f);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Acme"));
        QVERIFY(f->blnChanged);
        QCOMPARE(cardNumbers(), QList<qint32>{1});
    }

    // Coming back from another child window clears the change flags, so
    // closing then asks nothing.
    void activationClearsTheFlags()
    {
        openFile({1});
        main->ShowCard();
        // The card form's sub-window, used to switch away from the new-card form.
        QMdiSubWindow *cardSub = qobject_cast<QMdiSubWindow *>(ShowTable::instance()->parentWidget());
        QPointer<EditTable> f = openNewCard();
        auto *sub = qobject_cast<QMdiSubWindow *>(f->parentWidget());
        typeName(QStringLiteral("Acme"));
        QVERIFY(f->blnChanged);
        // Switching to the card form leaves Delete Card off.
        main->mdiArea()->setActiveSubWindow(cardSub);
        QVERIFY(!main->DelCard->isEnabled());   // switched off until the form closes
        // Coming back to the form clears blnChanged and CardDirty and gives the name box the
        // focus.
        main->mdiArea()->setActiveSubWindow(sub);
        QVERIFY(!f->blnChanged);
        QVERIFY(!CardDirty);
        QTRY_VERIFY(f->NameRecord->hasFocus());
        tvtest::MsgRecorder msgs;
        // Closing now asks nothing, stores nothing and switches Delete Card back on.
        QVERIFY(sub->close());
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(cardNumbers(), QList<qint32>{1});
        QVERIFY(main->DelCard->isEnabled());
    }

    // ---- Field labels and number boxes ----------------------------------------------------

    void labelDoubleClickOpensTheFieldsDialog()
    {
        openFile({1});
        int reminders = 0;
        int pickLists = 0;
        // The hooks count their calls instead of showing dialogs.
        cardEditingHooks().showReminder = [&reminders](const ReminderRequest &) { ++reminders; };
        // The hook writes into the field CurFieldIndex names, so the index must be set before the
        // hook runs.
        cardEditingHooks().enterItem = [&pickLists](CardEditor &form) {
            ++pickLists;
            form.NameText(CurFieldIndex)->setText(QStringLiteral("picked"));
        };
        EditTable *f = openNewCard();
        // A date field's label opens the reminder, a text field's label the pick list, and a
        // number field's label neither, so the total stays at 2.
        QTest::mouseDClick(f->NameLab(3), Qt::LeftButton);   // Visit
        QCOMPARE(reminders, 1);
        QCOMPARE(pickLists, 0);
        QTest::mouseDClick(f->NameLab(0), Qt::LeftButton);   // City
        QCOMPARE(pickLists, 1);
        QCOMPARE(CurFieldIndex, 0);
        QCOMPARE(city()->text(), QStringLiteral("picked"));
        QTest::mouseDClick(f->NameLab(1), Qt::LeftButton);   // Amount: nothing
        QCOMPARE(reminders + pickLists, 2);
    }

    // The comments box grows over the fields and hides none of them; its
    // text is no edit of the card.
    void commentsBox()
    {
        openFile({1});
        EditTable *f = openNewCard();
        QTest::mouseClick(f->cmdEdUp, Qt::LeftButton);
        // Raised, the box sits at top 970 with height 3060. Lowered, it sits at 3360 with height
        // 670. Both end at 4030 twips, so it grows upward only.
        QCOMPARE(f->DescrText->geometry(), QRect(twipsToPx(200), twipsToPx(970), twipsToPx(9205), twipsToPx(3060)));
        // Only one of the two buttons shows at a time.
        QVERIFY(f->cmdEdUp->isHidden() && !f->cmdEdDwn->isHidden());
        QVERIFY(!city()->isHidden());
        QTest::keyClicks(f->DescrText, QStringLiteral("notes"));
        // Typing comments does not set blnChanged.
        QVERIFY(!f->blnChanged);
        QTest::mouseClick(f->cmdEdDwn, Qt::LeftButton);
        QCOMPARE(f->DescrText->geometry(), QRect(twipsToPx(200), twipsToPx(3360), twipsToPx(9205), twipsToPx(670)));
        QVERIFY(!f->cmdEdUp->isHidden() && f->cmdEdDwn->isHidden());
    }

    void numberBoxTakesDigitsOnly()
    {
        openFile({1});
        openNewCard();
        amount()->setFocus();
        // "12", then Left puts the cursor between 1 and 2; x is refused and 3 goes in there,
        // giving "132".
        QTest::keyClicks(amount(), QStringLiteral("12"));
        QTest::keyClick(amount(), Qt::Key_Left);
        QTest::keyClicks(amount(), QStringLiteral("x3"));
        QCOMPARE(amount()->text(), QStringLiteral("132"));
        amount()->selectAll();
        // With everything selected, a refused letter still removes the selection and leaves the
        // box empty.
        QTest::keyClick(amount(), Qt::Key_A);
        QCOMPARE(amount()->text(), QString());
    }

    // A key the number box refuses is told: a tenfold number never goes in
    // without a word.
    void refusedKeyInANumberBoxIsTold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("refused");
        QTest::newRow("decimal comma") << "12,5" << "125" << ",";
        QTest::newRow("decimal point") << "12.5" << "125" << ".";
        QTest::newRow("minus") << "-3" << "3" << "-";
        QTest::newRow("letter") << "4x" << "4" << "x";
        // The thirteenth digit is refused and the first twelve are kept.
        QTest::newRow("thirteenth digit") << "1234567890123" << "123456789012" << "3";
        // Digits alone raise no message.
        QTest::newRow("digits only") << "123" << "123" << "";
    }
    void refusedKeyInANumberBoxIsTold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, refused);
        openFile({1});
        openNewCard();
        tvtest::MsgRecorder msgs;
        amount()->setFocus();
        // One key click per character; processEvents lets each queued message show before the next
        // key.
        for (const QChar c : typed) {
            QTest::keyClick(amount(), c.toLatin1());
            QCoreApplication::processEvents();
        }
        QCOMPARE(amount()->text(), kept);
        if (refused.isEmpty()) {
            QCOMPARE(msgs.shown().size(), 0);
            return;
        }
        // QTRY because the message may come after the keystroke, not during it.
        QTRY_COMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(),
                 QStringLiteral("\"%1\" was not taken: a number field holds a whole number of up to 12 digits, "
                                "without a sign, a decimal separator or digit groups.").arg(refused));
        // The focus stays in the number box after the message.
        QCOMPARE(QApplication::focusWidget(), amount());
    }
};

// QTEST_MAIN builds the application and runs each private slot as a test, with cleanup after each.
QTEST_MAIN(TestEditTable)
#include "tst_edittable.moc"
