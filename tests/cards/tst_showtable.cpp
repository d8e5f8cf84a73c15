// The card form driven as a user drives it: showing cards, moving between
// them, editing every field type, the name checks and saving.
#include "CardFormFixture.h"
#include "TestSupport.h"
#include "cards/CardForms.h"
#include "cards/ShowTable.h"
#include "shell/FormHooks.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Reminders.h"

#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

#include <sqlite3.h>

#include <cstdio>

using namespace tv;
using tvtest::addCard;
using tvtest::replaceText;
using tvtest::stored;

namespace {

QDate reminderDate(qint32 card)
{
    // Looks up card by the reminder table's [Index] column, not the [Index@] key that MainData
    // uses. A snapshot is enough because the helper only reads.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Visit] from TableDatesRemainder where [Index] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(card)});
    // Eof is tested before any field is read, so a card with no reminder row gives a null QDate
    // instead of a read on an empty recordset.
    const QDate d = rs.Eof() ? QDate() : rs.Fields(QStringLiteral("Visit")).toDate();
    // The recordset is closed before returning so no read handle stays open on the file while the
    // test goes on to save.
    rs.Close();
    return d;
}

// Counts every reminder row of card, whatever it holds. Tests use it next to HasReminderDate to
// tell a row that was emptied from a row that was never written.
int reminderRows(qint32 card)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from TableDatesRemainder where [Index] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(card)});
    int n = 0;
    // The rows are counted by walking the recordset, so a card with no rows gives 0.
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    rs.Close();
    return n;
}

}  // namespace

// Drives the card form through Main the way a user does. init gives each test a fresh card file
// holding cards 1, 2 and 5, and cleanup tears it down again, so no test sees another test's edits.
class TestShowTable : public QObject
{
    Q_OBJECT

    Main *main = nullptr;
    // Owned by the test and created anew in init; tearDownCardTest receives it in cleanup with the
    // main window.
    tvtest::TempFolder *folder = nullptr;

    // Looked up again on every call because Cancel, delete and close replace or destroy the
    // instance. Tests that outlive their form hold a QPointer instead.
    ShowTable *form() const { return ShowTable::instance(); }
    // The field numbers follow the fixture's design: 0 City, 1 Amount, 2 Paid, 3 Visit and 4
    // Notes. Notes is on the second page, the others on the first.
    QLineEdit *city() const { return form()->NameText(0); }
    // Amount is a number field shown in a masked box and is read back through text(), with no
    // grouping or decimals.
    MaskEdBox *amount() const { return form()->NameNumber(1); }
    QCheckBox *paid() const { return form()->NameCheck(2); }
    // The date field is a composite control; its typed text lives in DateVal() and its reminder
    // state in IsActive() and strAgents.
    DateCtrl *visit() const { return form()->NameDate(3); }
    QLineEdit *notes() const { return form()->NameText(4); }

    // Opens the card form on card, with the main window shown and active.
    ShowTable *openOn(qint32 card)
    {
        // The global is set first because ShowCard opens the form on whatever card it names.
        // nearestCard checks afterwards that it still equals the card asked for.
        CurrentCardIndex = card;
        // Several tests rely on the form reusing one instance.
        main->ShowCard();
        ShowTable *f = form();
        // This only warns, so a window manager that never activates the window leads to a failure
        // at a later, more specific assertion about focus or keys.
        if (f && !QTest::qWaitForWindowActive(main))
            qWarning("main window not active");
        return f;
    }

    // Clicks the real OK button so the save goes through the button's signal, as a user's click
    // would. saveNameChecks calls EditData_Click directly when it needs the SaveOutcome.
    void clickOk() { QTest::mouseClick(form()->EditData, Qt::LeftButton); }

private slots:
    // Settings are isolated once for the whole run, before any card file or window exists.
    void initTestCase() { tvtest::isolateSettings(); }

    // The order matters: the file is written, adopted and filled before Main is created, so Main
    // opens onto a file that already holds cards 1, 2 and 5.
    void init()
    {
        folder = new tvtest::TempFolder;
        const QString path = folder->path(QStringLiteral("cards.ddb"));
        // The design comes from the shared fixture, so the field numbers used by the accessors
        // above match it.
        WriteCardFile(path, tvtest::cardFormDesign());
        AdoptNewCardFile(path);
        // Card 1 fills every field type. Its Amount, 123456789012, has twelve digits and needs
        // more than 32 bits, so it also checks how wide numbers are shown and stored.
        addCard(1, {{QStringLiteral("City"), QStringLiteral("Paris")},
                    {QStringLiteral("Amount"), 123456789012.0},
                    {QStringLiteral("Paid"), true},
                    {QStringLiteral("Visit"), QDate(2024, 3, 9)},
                    {QStringLiteral("Notes"), QStringLiteral("first notes")},
                    {QStringLiteral("Remarks"), QStringLiteral("good customer")}});
        // Card 2 sets only City and Notes; the other fields stay Null.
        addCard(2, {{QStringLiteral("City"), QStringLiteral("Rome")}, {QStringLiteral("Notes"), QStringLiteral("n2")}});
        // Card 5 has no field values. With 1 and 2 it leaves the gaps 3 and 4, which the
        // nearest-card tests move across.
        addCard(5);
        main = new Main;
        main->show();
        main->activateWindow();
        // Card forms are registered after the main window is up, before any test opens one.
        registerCardForms();
    }

    void cleanup()
    {
        // The form, the main window and the temporary folder go together, so the next init starts
        // with no form open.
        tvtest::tearDownCardTest(main, folder);
    }

    // ---- Showing a card -------------------------------------------------

    void showsEveryFieldType()
    {
        // The recorder captures every message box instead of showing it. At the end of this test
        // it must hold none, so showing a card raises no prompt.
        tvtest::MsgRecorder msgs;
        ShowTable *f = openOn(1);
        QVERIFY(f);
        QCOMPARE(f->objectName(), QStringLiteral("ShowTable"));
        QCOMPARE(f->windowTitle(), QStringLiteral("Customer Cards"));
        // Once the card form is up, the main window reports it as its active child.
        QCOMPARE(main->GetActive(), qint32(ActiveCardForm));
        QCOMPARE(f->IndexText->text(), QStringLiteral("1"));
        QCOMPARE(f->NameCard->text(), QStringLiteral("Company"));
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 1"));
        QCOMPARE(city()->text(), QStringLiteral("Paris"));
        // All twelve digits come back with no separators, exponent or decimals, so the double is
        // shown as a whole number.
        QCOMPARE(amount()->text(), QStringLiteral("123456789012"));
        QVERIFY(paid()->isChecked());
        // Compared through formatShortDate so the test holds in any locale. The next line checks
        // that the year is written with four digits.
        QCOMPARE(visit()->Text(), formatShortDate(QDate(2024, 3, 9)));
        QVERIFY(visit()->Text().contains(QStringLiteral("2024")));
        QCOMPARE(notes()->text(), QStringLiteral("first notes"));
        QCOMPARE(f->DescrText->toPlainText(), QStringLiteral("good customer"));
        QCOMPARE(main->ClientLab->text(), QStringLiteral("Card 1"));
        QCOMPARE(main->NumberLab->text(), QStringLiteral("1"));
        // Filling the controls while a card is shown must not count as a user edit: neither the
        // form's flag nor the global dirty flag is set.
        QVERIFY(!f->blnChanged);
        QVERIFY(!CardDirty);
        // Page 1 is shown first, so City is visible and Notes, on page 2, is not.
        QVERIFY(city()->isVisible() && !notes()->isVisible());
        QVERIFY(msgs.shown().isEmpty());

        // A card of empty (Null) fields clears every control.
        QCOMPARE(f->ShowIndex(5), 1);
        // Each Null field empties its control instead of keeping the value card 1 left there.
        QCOMPARE(city()->text(), QString());
        QCOMPARE(amount()->text(), QString());
        QVERIFY(!paid()->isChecked());
        QCOMPARE(visit()->Text(), QString());
        // Card 5 has no reminder row, so the date control also drops the reminder state card 1
        // had.
        QVERIFY(!visit()->IsActive());
        QCOMPARE(f->DescrText->toPlainText(), QString());
    }

    // A card number is shown with the locale's group separator. For example 1234567 becomes "1",
    // sep, "234", sep, "567" on both the form and the main window's number label.
    void cardNumberInGroups()
    {
        addCard(1234567);
        ShowTable *f = openOn(1234567);
        QVERIFY(f);
        // The separator is read from the default QLocale so the expected text matches whatever
        // locale the test runs under.
        const QString sep = QLocale().groupSeparator();
        const QString expected = QStringLiteral("1") + sep + QStringLiteral("234") + sep + QStringLiteral("567");
        QCOMPARE(f->IndexText->text(), expected);
        QCOMPARE(main->NumberLab->text(), expected);
    }

    // With cards 1, 2 and 5, asking for a missing number moves on in the direction of travel from
    // the current card. From 2, asking for 3 or 4 gives 5; from 5, asking for 4 gives 2. Asking
    // past either end stays at that end: 6 from 5 gives 5, 0 from 1 gives 1.
    void nearestCard_data()
    {
        QTest::addColumn<qint32>("from");
        QTest::addColumn<qint32>("asked");
        QTest::addColumn<qint32>("shown");
        QTest::newRow("up to a gap") << 2 << 3 << 5;
        QTest::newRow("down to a gap") << 5 << 4 << 2;
        QTest::newRow("above the highest") << 5 << 6 << 5;
        QTest::newRow("below the lowest") << 1 << 0 << 1;
        QTest::newRow("typed 4 from 2") << 2 << 4 << 5;
        QTest::newRow("exact") << 1 << 5 << 5;
    }
    void nearestCard()
    {
        QFETCH(qint32, from);
        QFETCH(qint32, asked);
        QFETCH(qint32, shown);
        ShowTable *f = openOn(from);
        QVERIFY(f);
        QCOMPARE(CurrentCardIndex, from);
        // ShowIndex returns 1 when a card is shown. Passing the form's element array starts the
        // nearest-card search.
        QCOMPARE(f->ShowIndex(asked, f->ShowElemArray()), 1);
        QCOMPARE(CurrentCardIndex, shown);
        // Both the form's name box and the main window's number label follow the card actually
        // shown, not the card asked for.
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card %1").arg(shown));
        QCOMPARE(main->NumberLab->text(), QString::number(shown));
    }

    void nextAndTypedNumberMoveTheForm()
    {
        ShowTable *f = openOn(2);
        QVERIFY(f);
        // cmdUp asks for the current card plus one; from 2 that is 3, which is missing, so the
        // search goes up to 5.
        main->cmdUp_Click();   // asks for 3, shows 5
        QCOMPARE(CurrentCardIndex, 5);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 5"));
        // Typing the number into the seek box moves the form at once, with no Enter key.
        QTest::keyClicks(main->txtSeek, QStringLiteral("1"));
        QCOMPARE(CurrentCardIndex, 1);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 1"));
        // Both moves reuse the open form rather than creating another.
        QCOMPARE(ShowTable::instance(), f);
    }

    // The card shown was deleted meanwhile: the first card in the order the
    // file stores them (the order they were added) comes instead.
    void deletedCurrentCardShowsFirstCard_data()
    {
        // An empty list keeps the cards made in init, which were added in number order.
        QTest::addColumn<QList<qint32>>("added");   // empty: the fixture's 1, 2, 5
        QTest::addColumn<qint32>("expected");
        QTest::newRow("added in number order") << QList<qint32>{} << 1;
        // Card 50 is added first, so it is first in stored order although 1 is the lowest number.
        // That separates "first stored" from "lowest".
        QTest::newRow("added out of number order") << QList<qint32>{50, 1, 2} << 50;
    }
    void deletedCurrentCardShowsFirstCard()
    {
        QFETCH(QList<qint32>, added);
        QFETCH(qint32, expected);
        if (!added.isEmpty()) {
            // The fixture's cards are removed so only the listed cards exist, in the listed order.
            Db.Execute(QStringLiteral("Delete * from MainData"));
            for (qint32 n : added)
                addCard(n);
        }
        ShowTable *f = openOn(2);
        QVERIFY(f);
        QCOMPARE(CurrentCardIndex, 2);
        // The card is deleted behind the form's back, straight through Db, so the form still
        // believes it shows card 2.
        Db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] = ?"), {QVariant(2)});
        // The call still returns 1 because a substitute card is shown instead of the missing one.
        QCOMPARE(f->ShowIndex(2), 1);
        QCOMPARE(CurrentCardIndex, expected);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card %1").arg(expected));
    }

    void emptyFileShowsNothing()
    {
        Db.Execute(QStringLiteral("Delete * from MainData"));
        // The form is built directly instead of through Main. WA_DeleteOnClose makes the close at
        // the end free it.
        auto *f = new ShowTable;
        f->setAttribute(Qt::WA_DeleteOnClose);
        // Form_Load is called by hand because no ShowCard runs here to load it.
        f->Form_Load();
        // With no cards at all nothing can be shown, so the call returns 0 and the element array
        // is empty.
        QCOMPARE(f->ShowIndex(3), 0);
        QCOMPARE(f->ShowElemArray().GetCount(), 0);
        f->close();
    }

    void reminderStateFollowsTheCard()
    {
        // Card 1 gets an active reminder with two agents. Card 2 gets only a date, with no
        // reminder row, so moving to it must clear the reminder state.
        SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann,Bob"));
        Db.Execute(QStringLiteral("Update MainData Set [Visit] = ? where [Index@] = 2"), {QVariant(QDate(2024, 5, 1))});
        ShowTable *f = openOn(1);
        QVERIFY(visit()->IsActive());
        QCOMPARE(visit()->strAgents, QStringLiteral("Ann,Bob"));
        // Moving to card 2 keeps its date but resets IsActive and strAgents, so card 1's reminder
        // does not leak into card 2.
        QCOMPARE(f->ShowIndex(2), 1);
        QVERIFY(!visit()->Text().isEmpty());
        QVERIFY(!visit()->IsActive());
        QCOMPARE(visit()->strAgents, QString());
    }

    // ---- Editing and saving ---------------------------------------------

    void okStoresEveryFieldType()
    {
        tvtest::MsgRecorder msgs;
        ShowTable *f = openOn(1);
        QVERIFY(f);
        // The very first edit sets both the form's flag and the global dirty flag, before anything
        // is saved.
        replaceText(city(), QStringLiteral("Lyon"));
        QVERIFY(f->blnChanged);
        QVERIFY(CardDirty);
        replaceText(amount(), QStringLiteral("987654321098"));
        // The click lands 6 pixels from the left, on the check indicator, at half the height. A
        // click at the box's centre could miss the indicator.
        QTest::mouseClick(paid(), Qt::LeftButton, {}, QPoint(6, paid()->height() / 2));
        QVERIFY(!paid()->isChecked());
        // The date is typed in the locale's short format into the text box of the date control.
        replaceText(visit()->DateVal(), formatShortDate(QDate(2023, 12, 31)));
        // Notes is on page 2, so that page is shown before its box is edited.
        f->Tab_Click(1);
        replaceText(notes(), QString());
        // The comments are cleared by keyboard, select all and Backspace, as a user would clear
        // them, rather than by setting the text.
        f->DescrText->setFocus();
        f->DescrText->selectAll();
        QTest::keyClick(f->DescrText, Qt::Key_Backspace);
        clickOk();

        // QVERIFY2 prints the last prompt when a message unexpectedly appears, so a failure shows
        // its reason.
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Lyon"));
        QCOMPARE(stored(1, QStringLiteral("Amount")).toDouble(), 987654321098.0);
        QCOMPARE(stored(1, QStringLiteral("Paid")).toBool(), false);
        QCOMPARE(stored(1, QStringLiteral("Visit")).toDate(), QDate(2023, 12, 31));
        // An emptied text field and an emptied comment are each stored as a single blank, the
        // file's form of empty.
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral(" "));
        QCOMPARE(stored(1, QStringLiteral("Remarks")).toString(), QStringLiteral(" "));
        // The stored card is shown again, its empty boxes empty.
        QCOMPARE(notes()->text(), QString());
        // comment() is the text the user sees, without the stored blank; the flags are cleared
        // again after the save.
        QCOMPARE(f->DescrText->comment(), QString());
        QVERIFY(!f->blnChanged);
        QVERIFY(!CardDirty);
    }

    // Saving card 5 unchanged writes what its empty controls show. For City and Remarks that is
    // the blank, for Paid false; the date stays Null.
    void unchangedCardStoresWhatItShows()
    {
        tvtest::MsgRecorder msgs;
        openOn(5);
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(5, QStringLiteral("City")).toString(), QStringLiteral(" "));
        QCOMPARE(stored(5, QStringLiteral("Paid")).toBool(), false);
        QVERIFY(isNullValue(stored(5, QStringLiteral("Visit"))));
        QVERIFY(isNullValue(stored(5, QStringLiteral("Amount"))));   // an empty number box writes nothing
        QCOMPARE(stored(5, QStringLiteral("Remarks")).toString(), QStringLiteral(" "));
    }

    // Comments the user did not edit are stored again exactly as they were,
    // line breaks included.
    void unchangedCommentsKeepTheirText_data()
    {
        // Each row is a kind of line break or blank that the comments box must give back character
        // for character when the user did not edit it.
        QTest::addColumn<QString>("remarks");
        QTest::newRow("CR LF") << QStringLiteral("line one\r\nline two\r\n");
        QTest::newRow("lone CR") << QStringLiteral("one\rtwo");
        QTest::newRow("LF") << QStringLiteral("one\ntwo");
        QTest::newRow("tabs and blanks") << QStringLiteral("\ta  b ");
        QTest::newRow("no-break spaces") << QStringLiteral("10\u00A0kg\r\nand\u00A0more");
        QTest::newRow("line separators") << QStringLiteral("one\u2028two\u2029three");
        // "word" plus a no-break space, repeated 2000 times, gives a 10000-character line,
        // followed by a CR LF and "end".
        QTest::newRow("a long line") << QStringLiteral("word\u00A0").repeated(2000) + QStringLiteral("\r\nend");
    }
    void unchangedCommentsKeepTheirText()
    {
        QFETCH(QString, remarks);
        // The remarks are written straight into the file, so the form first meets them when it
        // shows card 2.
        Db.Execute(QStringLiteral("Update MainData SET Remarks = ? WHERE [Index@] = 2"), {remarks});
        tvtest::MsgRecorder msgs;
        openOn(2);
        // Changing City makes the save rewrite the row, so the unedited remarks really pass
        // through the save.
        replaceText(city(), QStringLiteral("Milan"));   // another field changes
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(2, QStringLiteral("City")).toString(), QStringLiteral("Milan"));
        QCOMPARE(stored(2, QStringLiteral("Remarks")).toString(), remarks);
        // Edited comments are stored as edited.
        form()->DescrText->setFocus();
        // Ctrl+End puts the cursor after the last character, so the "!" is appended and the text
        // before it is left as it was.
        QTest::keyClick(form()->DescrText, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form()->DescrText, QStringLiteral("!"));
        clickOk();
        QVERIFY(stored(2, QStringLiteral("Remarks")).toString().endsWith(QLatin1Char('!')));
        // ... and what the user did not touch stays as it was.
        QCOMPARE(stored(2, QStringLiteral("Remarks")).toString(), remarks + u'!');
    }

    // The file keeps one blank for an empty text or comment; the boxes show
    // and save only what the user typed.
    void emptyBoxesHoldNoBlank_data()
    {
        QTest::addColumn<bool>("comments");
        QTest::newRow("comments") << true;
        QTest::newRow("text field") << false;
    }
    void emptyBoxesHoldNoBlank()
    {
        QFETCH(bool, comments);
        // Each row runs the same steps on one of the two columns that store empty as a blank:
        // Remarks through the comments box, Notes through a text field.
        const QString column = comments ? QStringLiteral("Remarks") : QStringLiteral("Notes");
        tvtest::MsgRecorder msgs;
        ShowTable *f = openOn(1);
        QVERIFY(f);
        // The lambda reads what the user sees. For the comments box that is comment(), which
        // leaves out the stored blank.
        auto shownText = [&] { return comments ? f->DescrText->comment() : notes()->text(); };
        if (comments) {
            f->DescrText->setFocus();
            f->DescrText->selectAll();
            QTest::keyClick(f->DescrText, Qt::Key_Backspace);
        } else {
            // Notes is on page 2, so that page is shown before the box is cleared.
            f->Tab_Click(1);
            replaceText(notes(), QString());
        }
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, column).toString(), QStringLiteral(" "));   // the file's empty
        QCOMPARE(shownText(), QString());
        // Typed into later, wherever the cursor stands, only the typing is stored.
        for (const int key : {Qt::Key_Home, Qt::Key_End}) {
            // Typing at the start and then at the end must both store exactly "hello". A blank
            // hidden in the box would end up before or after the typing and show here.
            if (comments) {
                f->DescrText->setFocus();
                // Ctrl is needed to reach the very start or end of a multi-line box.
                QTest::keyClick(f->DescrText, Qt::Key(key), Qt::ControlModifier);
                QTest::keyClicks(f->DescrText, QStringLiteral("hello"));
            } else {
                notes()->setFocus();
                // In a single-line box, plain Home and End already reach the ends.
                QTest::keyClick(notes(), Qt::Key(key));
                QTest::keyClicks(notes(), QStringLiteral("hello"));
            }
            clickOk();
            QCOMPARE(stored(1, column).toString(), QStringLiteral("hello"));
            QCOMPARE(shownText(), QStringLiteral("hello"));
            // The box is emptied again before the next key so each pass starts from the stored
            // blank; the check below confirms the blank was written back.
            if (comments) {
                f->DescrText->selectAll();
                QTest::keyClick(f->DescrText, Qt::Key_Backspace);
            } else {
                replaceText(notes(), QString());
            }
            clickOk();
            QCOMPARE(stored(1, column).toString(), QStringLiteral(" "));
        }
        // A card stored with the blank shows an empty box, and saving it
        // unchanged keeps what the file holds.
        QCOMPARE(f->ShowIndex(2), 1);
        // Moving to card 2 and back makes the form read card 1 afresh from the file, where the
        // column now holds the blank.
        QCOMPARE(f->ShowIndex(1), 1);
        QCOMPARE(shownText(), QString());
        // Another field is edited so the save rewrites the row without the user touching the empty
        // box.
        replaceText(city(), QStringLiteral("Lyon"));
        clickOk();
        // The untouched empty box must store the blank again, not an empty string.
        QCOMPARE(stored(1, column).toString(), QStringLiteral(" "));
        QVERIFY(msgs.shown().isEmpty());
    }

    // A date typed with a two-digit year is stored with its century and
    // shown again with four digits.
    void twoDigitYearIsStoredWithItsCentury()
    {
        tvtest::MsgRecorder msgs;
        openOn(5);
        // The locale's short format has its four-digit year cut to two digits. The text typed for
        // 9 March 2024 therefore holds only "24" for the year.
        QString twoDigits = shortDateFormat();
        twoDigits.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        // The system locale is used here, as the form is expected to parse typed dates with it.
        replaceText(visit()->DateVal(), QLocale::system().toString(QDate(2024, 3, 9), twoDigits));
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        // "24" must come back as 2024, and the box must then show the year with four digits.
        QCOMPARE(stored(5, QStringLiteral("Visit")).toDate(), QDate(2024, 3, 9));
        QCOMPARE(visit()->Text(), formatShortDate(QDate(2024, 3, 9)));
    }

    // A reminder date typed into the box obeys the rule of the Date Setting
    // dialog: a switched-on reminder must lie after today.
    void typedReminderDate_data()
    {
        // Each row types a date a given number of days from today, with the reminder on or off.
        // refused says whether the save must be turned down.
        QTest::addColumn<int>("daysFromToday");
        QTest::addColumn<bool>("twoDigitYear");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("refused");
        // 35000 days is about 96 years back. Written with a two-digit year it may parse into
        // another century, yet the row still expects refusal.
        QTest::newRow("long ago, two-digit year") << -35000 << true << true << true;
        QTest::newRow("yesterday") << -1 << false << true << true;
        // Today itself is refused, so an active reminder must lie strictly after today.
        QTest::newRow("today") << 0 << false << true << true;
        QTest::newRow("tomorrow") << 1 << false << true << false;
        // With the reminder off, a past date is accepted and no reminder is left behind.
        QTest::newRow("past, reminder off") << -400 << false << false << false;
    }

    void typedReminderDate()
    {
        QFETCH(int, daysFromToday);
        QFETCH(bool, twoDigitYear);
        QFETCH(bool, active);
        QFETCH(bool, refused);
        tvtest::MsgRecorder msgs;
        // Card 1 starts with an active reminder 30 days ahead. A refused save can then be seen to
        // leave both the card's date and the reminder row at that date.
        const QDate future = QDate::currentDate().addDays(30);
        Db.Execute(QStringLiteral("Update MainData Set [Visit] = ? where [Index@] = 1"), {QVariant(future)});
        SaveReminderDate(QStringLiteral("Visit"), 1, formatShortDate(future), QStringLiteral("Ann"));
        ShowTable *f = openOn(1);
        QVERIFY(visit()->IsActive());
        // The reminder is switched on or off for the row before the date is typed.
        visit()->setIsActive(active);
        const QDate typed = QDate::currentDate().addDays(daysFromToday);
        QString format = shortDateFormat();
        if (twoDigitYear)
            format.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        replaceText(visit()->DateVal(), QLocale::system().toString(typed, format));
        clickOk();
        // For two-digit years the expected date is what parseShortDate makes of the same text,
        // because that is what a successful save is expected to store.
        const QDate expected = twoDigitYear ? parseShortDate(QLocale::system().toString(typed, format)) : typed;
        if (refused) {
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("Please select a different date!"));
            QCOMPARE(stored(1, QStringLiteral("Visit")).toDate(), future);
            QCOMPARE(reminderDate(1), future);
            // A refused save keeps the edit pending.
            QVERIFY(f->blnChanged);
        } else {
            QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
            QCOMPARE(stored(1, QStringLiteral("Visit")).toDate(), expected);
            // The reminder row is expected exactly when the reminder was left on.
            QCOMPARE(HasReminderDate(QStringLiteral("Visit"), 1), active);
        }
    }

    // Emptying the date box stores Null in the card, while the reminder row saved for that card is
    // still reported by HasReminderDate.
    void emptiedDateStoresNullAndKeepsReminderRow()
    {
        tvtest::MsgRecorder msgs;
        SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann"));
        openOn(1);
        replaceText(visit()->DateVal(), QString());
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(isNullValue(stored(1, QStringLiteral("Visit"))));
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 1));
    }

    // Switching the reminder off clears it, so HasReminderDate reports none, yet the card keeps
    // its one row in the reminder table.
    void inactiveReminderIsCleared()
    {
        tvtest::MsgRecorder msgs;
        SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann"));
        openOn(1);
        QVERIFY(visit()->IsActive());
        visit()->setIsActive(false);
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(!HasReminderDate(QStringLiteral("Visit"), 1));
        QCOMPARE(reminderRows(1), 1);
    }

    // An empty storedName is never expected. A refused save must leave "Card 1" stored; an
    // accepted one stores the trimmed name.
    void saveNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedName");
        // Blanks alone count as an empty name.
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("Enter name of card.") << QStringLiteral("Card 1");
        // The duplicate check ignores case, so "CARD 2" clashes with card 2.
        QTest::newRow("other card, other case") << QStringLiteral("CARD 2") << QStringLiteral("This name already exists!")
                                                << QStringLiteral("Card 1");
        // The card's own name in another case is not a duplicate and is stored in the new case.
        QTest::newRow("own name, other case") << QStringLiteral("card 1") << QString() << QStringLiteral("card 1");
        QTest::newRow("new name trimmed") << QStringLiteral("  Acme  ") << QString() << QStringLiteral("Acme");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil")
                                    << QStringLiteral("This string cannot contain the apostrophe ( ' ) character")
                                    << QStringLiteral("Card 1");
    }
    void saveNameChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, storedName);
        openOn(1);
        // The name is set without moving focus, so only the checks run by the save apply, not
        // those run on leaving the box.
        form()->NameRecord->setText(name);   // typed without leaving the box
        // The recorder starts after the text is set, so only messages raised by the save are
        // counted.
        tvtest::MsgRecorder msgs;
        // Called directly rather than by clicking OK, so the SaveOutcome can be checked.
        const SaveOutcome outcome = form()->EditData_Click();
        QCOMPARE(stored(1, QStringLiteral("Company")).toString(), storedName);
        if (message.isEmpty()) {
            QVERIFY(msgs.shown().isEmpty());
            QCOMPARE(outcome, SaveOutcome::Saved);
        } else {
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), message);
            // The refusal message uses the application's title.
            QCOMPARE(msgs.shown().first().title, appTitle());
            QCOMPARE(outcome, SaveOutcome::Refused);
        }
    }

    // ---- Leaving the name box --------------------------------------------

    void leavingNameBoxWithDuplicate()
    {
        openOn(1);
        tvtest::MsgRecorder msgs;
        replaceText(form()->NameRecord, QStringLiteral("card 2"));
        // Tabbing focus to City leaves the name box, which runs its checks.
        city()->setFocus(Qt::TabFocusReason);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists!"));
        // A duplicate name is refused: the box is emptied and focus is put back on it.
        QCOMPARE(form()->NameRecord->text(), QString());
        QVERIFY(form()->NameRecord->hasFocus());
    }

    void leavingNameBoxWithApostrophe()
    {
        openOn(1);
        tvtest::MsgRecorder msgs;
        replaceText(form()->NameRecord, QStringLiteral("O'Neil"));
        city()->setFocus(Qt::TabFocusReason);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This string cannot contain the apostrophe ( ' ) character"));
        // Focus and selection are restored after the message, possibly through the event loop, so
        // QTRY waits for them.
        QTRY_VERIFY(form()->NameRecord->hasFocus());
        // An apostrophe is refused differently: the text is kept and selected, so the user can
        // correct it.
        QTRY_COMPARE(form()->NameRecord->selectedText(), QStringLiteral("O'Neil"));
        QCOMPARE(form()->NameRecord->text(), QStringLiteral("O'Neil"));
    }

    void similarNamesOpenQuickSearch_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("searched");
        QTest::newRow("OK") << int(vbOK) << true;
        QTest::newRow("Cancel") << int(vbCancel) << false;
    }
    void similarNamesOpenQuickSearch()
    {
        QFETCH(int, answer);
        QFETCH(bool, searched);
        QStringList asked;
        // The hook records the search word instead of opening a search window, so the test can see
        // whether and with what a search started.
        cardEditingHooks().quickSearchCards = [&asked](const QString &word) { asked << word; };
        openOn(1);
        // Held as a QPointer because answering OK closes and destroys the form.
        QPointer<ShowTable> f = form();
        tvtest::MsgRecorder msgs;
        // Answers are queued in order: first the similar-names box, then the save question that
        // comes when the form closes.
        msgs.answer(answer);
        msgs.answer(vbNo);   // the ask-to-save box of the closing form
        // "Card Nine" is new, but it shares the word "Card" with the names of cards 1, 2 and 5,
        // which leads to the similar-names prompt.
        replaceText(f->NameRecord, QStringLiteral("Card Nine"));
        city()->setFocus(Qt::TabFocusReason);
        QVERIFY(!msgs.shown().isEmpty());
        QCOMPARE(msgs.shown().first().prompt,
                 QStringLiteral("Cards with similar names exist in the file \r\nPress \"Enter\" to view a list of similar names."));
        QCOMPARE(msgs.shown().first().style, int(vbOKCancel));
        QCOMPARE(msgs.shown().first().title, QStringLiteral("Check name of card"));
        if (searched) {
            // The search receives just the shared word, "Card".
            QCOMPARE(asked, QStringList{QStringLiteral("Card")});
            QCOMPARE(msgs.shown().size(), 2);
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to save changes?"));
            // After OK the form asks to save, is answered No, closes itself and is destroyed, so
            // the pointer becomes null.
            QTRY_VERIFY(!f);   // the form closed itself and is gone
            QCOMPARE(stored(1, QStringLiteral("Company")).toString(), QStringLiteral("Card 1"));
        } else {
            // Cancel neither searches nor closes the form.
            QVERIFY(asked.isEmpty());
            QVERIFY(f);
        }
    }

    void enterMovesWithinThePage()
    {
        openOn(1);
        form()->NameRecord->setFocus();
        // Enter in the name box moves to the first field of the page instead of pressing a button.
        QTest::keyClick(form()->NameRecord, Qt::Key_Return);
        QVERIFY(city()->hasFocus());
        visit()->DateVal()->setFocus();
        // Enter on the date box, the last box of page 1 in this design, wraps back to the first
        // field.
        QTest::keyClick(visit()->DateVal(), Qt::Key_Return);
        QVERIFY(city()->hasFocus());
        QTest::keyClick(city(), Qt::Key_Return);
        // From City, Enter goes on to the next field, Amount.
        QVERIFY(amount()->hasFocus());
    }

    void commentsBoxCoversFieldZero()
    {
        ShowTable *f = openOn(1);
        QVERIFY(!city()->isHidden());
        // cmdEdUp enlarges the comments box over field 0, hides City, and swaps which of the two
        // buttons is visible.
        QTest::mouseClick(f->cmdEdUp, Qt::LeftButton);
        QVERIFY(city()->isHidden());
        QVERIFY(f->cmdEdUp->isHidden() && !f->cmdEdDwn->isHidden());
        f->Tab_Click(1);
        // Moving to page 2 and back keeps the enlarged box, so City stays hidden.
        f->Tab_Click(0);
        QVERIFY(city()->isHidden());
        QTest::mouseClick(f->cmdEdDwn, Qt::LeftButton);
        QVERIFY(!city()->isHidden());
        // After cmdEdDwn the comments box is back at its fixed top, which the design gives in
        // twips and which is converted to pixels here.
        QCOMPARE(f->DescrText->geometry().top(), twipsToPx(3330));
    }

    void cancelDropsEditsWithoutAsking()
    {
        openOn(1);
        tvtest::MsgRecorder msgs;
        replaceText(city(), QStringLiteral("Nowhere"));
        // Cancel drops the edit without the save question.
        QTest::mouseClick(form()->CancelData, Qt::LeftButton);
        QVERIFY(msgs.shown().isEmpty());
        // The form shows the stored card again, and QTRY waits in case a new instance takes its
        // place.
        QTRY_VERIFY(form() != nullptr);
        QCOMPARE(city()->text(), QStringLiteral("Paris"));
        QVERIFY(!CardDirty);
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Paris"));
    }

    // By keyboard alone: Tab reaches the page buttons, Enter on one shows
    // its page, whose fields Tab then reaches, and Enter on the focused OK
    // saves the card.
    void keyboardReachesEveryPageAndSaves()
    {
        ShowTable *f = openOn(1);
        f->NameRecord->setFocus(Qt::TabFocusReason);
        // Tab is pressed at most 40 times, so a broken tab order fails the check instead of
        // looping forever.
        auto tabTo = [](QWidget *target) {
            for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == target;
        };
        // Tab(1) is the button for the second page.
        QVERIFY(tabTo(f->Tab(1)));
        QTest::keyClick(f->Tab(1), Qt::Key_Return);
        // Pages are counted from 1 while tab buttons are counted from 0, so Tab(1) leads to
        // CurPage 2.
        QCOMPARE(f->CurPage, 2);
        QVERIFY(tabTo(notes()));
        QTest::keyClicks(notes(), QStringLiteral("by keyboard"));
        QVERIFY(tabTo(f->EditData));
        tvtest::MsgRecorder msgs;
        // Enter on the focused OK button saves, just as a click does.
        QTest::keyClick(f->EditData, Qt::Key_Return);
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral("by keyboard"));
        QVERIFY(!CardDirty);
    }

    // Cancel, clicked or by Esc, drops the changes without the checks of the
    // name box: they guard saving only, and their messages would swallow it.
    void cancelRunsNoNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byEsc");
        // The name rows trigger two different name-box checks, an apostrophe and a similar name;
        // each is tried with a click and with Esc.
        QTest::newRow("apostrophe, click") << QStringLiteral("O'Brien & Sons") << false;
        QTest::newRow("similar name, click") << QStringLiteral("Card Nine") << false;
        QTest::newRow("apostrophe, Esc") << QStringLiteral("O'Brien & Sons") << true;
        QTest::newRow("similar name, Esc") << QStringLiteral("Card Nine") << true;
    }
    void cancelRunsNoNameChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, byEsc);
        QStringList searched;
        cardEditingHooks().quickSearchCards = [&searched](const QString &word) { searched << word; };
        // Cancel closes this instance and a new form shows the stored card; the QPointer tells the
        // two apart.
        QPointer<ShowTable> f = openOn(1);
        tvtest::MsgRecorder msgs;
        replaceText(f->NameRecord, name);
        if (byEsc)
            QTest::keyClick(f->NameRecord, Qt::Key_Escape);
        else
            QTest::mouseClick(f->CancelData, Qt::LeftButton);
        // No message and no search may appear: the checks the name box runs on losing focus must
        // not run while cancelling.
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QVERIFY(searched.isEmpty());
        QTRY_VERIFY(!f);
        QVERIFY(form());
        // The new form shows card 1 with its stored name, and nothing is marked dirty or written.
        QCOMPARE(form()->NameRecord->text(), QStringLiteral("Card 1"));
        QVERIFY(!CardDirty);
        QCOMPARE(stored(1, QStringLiteral("Company")).toString(), QStringLiteral("Card 1"));
    }

    // Deleting the shown card while it holds unsaved edits: the form goes
    // without asking about the deleted card, and the strip and the form
    // move to the card after it, or before it when it was the last.
    void deletingTheChangedCard_data()
    {
        // Cards 7 and 9 are added below. Deleting 5 shows the card after it, 7; deleting 9, the
        // last, shows the card before it, 7.
        QTest::addColumn<qint32>("card");
        QTest::addColumn<qint32>("next");
        QTest::newRow("middle") << 5 << 7;
        QTest::newRow("last") << 9 << 7;
    }
    void deletingTheChangedCard()
    {
        QFETCH(qint32, card);
        QFETCH(qint32, next);
        addCard(7);
        addCard(9);
        QPointer<ShowTable> f = openOn(card);
        replaceText(city(), QStringLiteral("Lyon"));
        QVERIFY(CardDirty);
        tvtest::MsgRecorder msgs;
        // Deletion goes through the main window's menu action while City holds an unsaved edit.
        main->DelCard->trigger();
        QCOMPARE(msgs.shown().size(), 1);
        // Only the delete confirmation appears, naming the card; no save question is asked about
        // the card being deleted.
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Are you sure you want to delete this card?\r\nCard Name :Card %1").arg(card));
        QTRY_VERIFY(!f);
        QVERIFY(form());
        // A new form replaces the old one and shows the neighbouring card; the strip labels follow
        // it and the dirty flag is cleared.
        QCOMPARE(form()->shownCard(), std::optional<qint32>(next));
        QCOMPARE(CurrentCardIndex, next);
        QCOMPARE(form()->NameRecord->text(), QStringLiteral("Card %1").arg(next));
        QCOMPARE(main->ClientLab->text(), QStringLiteral("Card %1").arg(next));
        QCOMPARE(main->NumberLab->text(), QString::number(next));
        QVERIFY(!CardDirty);
        // No value is found for the deleted card.
        QVERIFY(!stored(card, QStringLiteral("Company")).isValid());
        // Still one message: moving to the neighbour raised no further prompt.
        QCOMPARE(msgs.shown().size(), 1);
    }

    // ---- Asking to save ----------------------------------------------------

    void movingAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedCity");
        // Yes stores the edited City; No keeps the stored "Paris".
        QTest::newRow("Yes") << int(vbYes) << QStringLiteral("Lyon");
        QTest::newRow("No") << int(vbNo) << QStringLiteral("Paris");
    }
    void movingAsksToSave()
    {
        QFETCH(int, answer);
        QFETCH(QString, storedCity);
        ShowTable *f = openOn(1);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        // The answer is queued before the move that will ask.
        msgs.answer(answer);
        main->cmdUp_Click();
        QCOMPARE(msgs.shown().first().prompt, QStringLiteral("Do you wish to save changes?"));
        // The question offers only Yes and No.
        QCOMPARE(msgs.shown().first().style, int(vbYesNo));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), storedCity);
        // Either answer lets the move to card 2 go ahead and clears the dirty flag.
        QCOMPARE(CurrentCardIndex, 2);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 2"));
        QVERIFY(!CardDirty);
    }

    // Esc on "Do you wish to save changes?" answers neither Yes nor No: the
    // question stays until the user chooses, and the edit is kept till then.
    void escapeKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("leaving");
        // The answer given after Esc; the first answer is always Esc.
        QTest::addColumn<int>("answer");   // after Esc
        QTest::addColumn<QString>("storedCity");
        QTest::newRow("move, then Yes") << QStringLiteral("move") << int(vbYes) << QStringLiteral("Lyon");
        QTest::newRow("close, then Yes") << QStringLiteral("close") << int(vbYes) << QStringLiteral("Lyon");
        QTest::newRow("close, then No") << QStringLiteral("close") << int(vbNo) << QStringLiteral("Paris");
    }
    void escapeKeepsTheEdit()
    {
        QFETCH(QString, leaving);
        QFETCH(int, answer);
        QFETCH(QString, storedCity);
        openOn(1);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        // Esc is queued first, so the same question must come a second time for the queued answer.
        msgs.answer(tv::testing::PressEscape);
        msgs.answer(answer);
        if (leaving == QLatin1String("move"))
            main->cmdUp_Click();
        else
            main->UnloadChildForms();
        // Both prompts are the save question: Esc was not taken as No and did not drop the edit.
        QCOMPARE(msgs.shown().size(), 2);
        QCOMPARE(msgs.shown().at(0).prompt, QStringLiteral("Do you wish to save changes?"));
        QCOMPARE(msgs.shown().at(1).prompt, QStringLiteral("Do you wish to save changes?"));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), storedCity);
        QVERIFY(!CardDirty);
    }

    void closingMainWindowAsksOnce()
    {
        openOn(1);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        // Closing the child forms asks once, not once per closing step.
        main->UnloadChildForms();
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to save changes?"));
        // After the answer the form is destroyed, possibly later through the event loop, hence
        // QTRY.
        QTRY_VERIFY(!form());
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Lyon"));
    }

    // A save that fails after Yes keeps the edits: the move does not happen
    // and the window does not close; the user is told why.
    void failedSaveKeepsTheEdits_data()
    {
        QTest::addColumn<QString>("leaving");
        QTest::newRow("move") << QStringLiteral("move");
        QTest::newRow("close") << QStringLiteral("close");
    }
    void failedSaveKeepsTheEdits()
    {
        QFETCH(QString, leaving);
        ShowTable *f = openOn(1);
        // The name has 151 characters, and the refusal message is expected to mention 150.
        const QString longName(151, u'x');
        // The name is set directly; editing City through replaceText is what marks the form dirty.
        f->NameRecord->setText(longName);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        if (leaving == QLatin1String("move"))
            main->cmdUp_Click();
        else
            main->UnloadChildForms();
        // At least two messages: the save question, then the reason the save failed.
        QVERIFY(msgs.shown().size() >= 2);
        QCOMPARE(msgs.shown().at(0).prompt, QStringLiteral("Do you wish to save changes?"));
        QVERIFY2(msgs.shown().at(1).prompt.contains(QStringLiteral("150")), qPrintable(msgs.shown().at(1).prompt));
        // The same form stays open on card 1 with both edits, still marked changed and dirty;
        // neither the name nor City was stored.
        QCOMPARE(form(), f);
        QCOMPARE(CurrentCardIndex, 1);
        QCOMPARE(f->NameRecord->text(), longName);
        QCOMPARE(city()->text(), QStringLiteral("Lyon"));
        QVERIFY(f->blnChanged);
        QVERIFY(CardDirty);
        QCOMPARE(stored(1, QStringLiteral("Company")).toString(), QStringLiteral("Card 1"));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Paris"));
    }

    // ---- Bad input ---------------------------------------------------------

    void badInputIsRefusedWithAMessage_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messagePart");
        // Field 3 is the date, field 0 is City; each row names a word the refusal message must
        // contain.
        QTest::newRow("not a date") << 3 << QStringLiteral("soon") << QStringLiteral("not a date");
        QTest::newRow("text over 200") << 0 << QString(201, u'y') << QStringLiteral("200");
    }
    void badInputIsRefusedWithAMessage()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, messagePart);
        // Card 1 carries an active reminder during the refused save.
        SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann"));
        ShowTable *f = openOn(1);
        // The name is changed too, and it must not be stored: one bad field stops the whole card
        // from being written.
        replaceText(f->NameRecord, QStringLiteral("Renamed"));
        QLineEdit *box = field == 3 ? visit()->DateVal() : city();
        // setText bypasses any input check of the box, so the bad text reaches the save as it is.
        box->setText(text);
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(messagePart), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("Company")).toString(), QStringLiteral("Card 1"));
        QVERIFY(f->blnChanged);
        // The refused text stays in the box for the user to correct.
        QCOMPARE(box->text(), text);
    }

    // The card row and its reminder rows go together: a field that fails
    // after the reminder was written leaves neither stored.
    void saveIsOneTransaction()
    {
        ShowTable *f = openOn(5);
        // The date is one year ahead, so an active reminder on it passes the after-today rule.
        replaceText(visit()->DateVal(), QDate::currentDate().addYears(1).toString(Qt::ISODate));
        visit()->setIsActive(true);
        // Agents are set directly, as the reminder dialog would set them.
        visit()->strAgents = QStringLiteral("Ann");
        f->Tab_Click(1);
        notes()->setText(QString(201, u'z'));   // page 2, written after the date
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        // After the refusal there is no reminder row, no date and no open transaction, so the date
        // written before Notes failed was rolled back.
        QCOMPARE(reminderRows(5), 0);
        QVERIFY(isNullValue(stored(5, QStringLiteral("Visit"))));
        QVERIFY(!Db.inTransaction());

        // With Notes fixed, the same edits save; the reminder and its agent are stored this time.
        notes()->setText(QStringLiteral("fine"));
        // The earlier refusal is cleared so the next check counts only new messages.
        msgs.clear();
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 5));
        QCOMPARE(GetReminderAgents(QStringLiteral("Visit"), 5), QStringLiteral("Ann"));
        QCOMPARE(stored(5, QStringLiteral("Notes")).toString(), QStringLiteral("fine"));
    }

    void longColumnRefusesHugeNumbers_data()
    {
        // The number typed into the new Long field, and whether it fits 32 bits.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fits");
        QTest::newRow("beyond 32 bits") << QStringLiteral("123456789012") << false;
        // 2147483647 is the largest signed 32-bit value.
        QTest::newRow("largest") << QStringLiteral("2147483647") << true;
    }
    void longColumnRefusesHugeNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, fits);
        // A number field added later by the field editor: a Long column after Remarks.
        dao::TableDef td = Db.TableDefs()[QStringLiteral("MainData")];
        // The Long column is added to the live card file.
        td.Fields().Append(td.CreateField(QStringLiteral("Count"), dao::dbLong));
        // The Location row makes the form show the new column as a field on the first page.
        Db.Execute(QStringLiteral("Insert Into Location ([Name], [Tab], [Type]) Values ('Count', 1, 3)"));
        openOn(1);
        MaskEdBox *count = form()->NameNumber(4);   // the last field of page 1
        replaceText(count, typed);
        // The box takes all twelve digits; the limit is enforced only when saving.
        QCOMPARE(count->text(), typed);
        tvtest::MsgRecorder msgs;
        clickOk();
        if (fits) {
            QVERIFY(msgs.shown().isEmpty());
            QCOMPARE(stored(1, QStringLiteral("Count")).toLongLong(), typed.toLongLong());
        } else {
            QCOMPARE(msgs.shown().size(), 1);
            // The refusal quotes the number that did not fit, and the column stays Null with the
            // edit still pending.
            QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("123456789012")), qPrintable(msgs.lastPrompt()));
            QVERIFY(isNullValue(stored(1, QStringLiteral("Count"))));
            QVERIFY(form()->blnChanged);
        }
    }

    // ---- Reminder dialog hand-over ------------------------------------------

    void switchingReminderMarksTheCardChanged()
    {
        ReminderRequest seen;
        // The hook stands in for the reminder dialog: it records the request and flips the
        // reminder, as a user switching it would.
        cardEditingHooks().showReminder = [&seen](const ReminderRequest &r) {
            seen = r;
            r.mDataObject->setIsActive(!r.mDataObject->IsActive());
        };
        openOn(1);
        QVERIFY(!form()->blnChanged);
        // A single click on the date box opens the reminder dialog through the hook.
        QTest::mouseClick(visit()->DateVal(), Qt::LeftButton);
        QVERIFY(seen.mDataObject == visit());
        // The request carries card 1's stored date, and orderPressed is false.
        QVERIFY(seen.hasDate);
        QCOMPARE(seen.date, QDate(2024, 3, 9));
        QVERIFY(!seen.orderPressed);
        // Flipping the reminder in the dialog counts as an edit of the card.
        QVERIFY(form()->blnChanged);
        QVERIFY(CardDirty);

        tvtest::MsgRecorder msgs;
        // Moving away therefore asks to save, and the reminder is found stored afterwards.
        main->cmdUp_Click();
        QCOMPARE(msgs.shown().first().prompt, QStringLiteral("Do you wish to save changes?"));
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 1));
    }

    void pickListGetsTheFieldIndex()
    {
        int calls = 0;
        // The hook stands in for the pick list and fills the current field with its label plus "
        // value".
        cardEditingHooks().enterShow = [&calls](CardEditor &form) {
            ++calls;
            form.NameText(CurFieldIndex)->setText(form.NameLab(CurFieldIndex)->text() + QStringLiteral(" value"));
        };
        ShowTable *f = openOn(1);
        f->Tab_Click(1);
        // A double-click on the Notes box opens the pick list.
        QTest::mouseDClick(notes(), Qt::LeftButton);
        QCOMPARE(calls, 1);
        // CurFieldIndex is set to the field clicked, 4 for Notes, before the hook runs.
        QCOMPARE(CurFieldIndex, 4);
        QCOMPARE(notes()->text(), QStringLiteral("Notes value"));
        // Text put in by the pick list marks the card changed.
        QVERIFY(f->blnChanged);
    }

    // ---- A card that cannot be shown ------------------------------------------

    void failedShowKeepsThePreviousCard()
    {
        // A file whose reminder table lacks the date field's columns: a card
        // with a date cannot be read through.
        Db.TableDefs()[QStringLiteral("TableDatesRemainder")].Fields().Delete(QStringLiteral("VisitAgents"));
        // Both reminder columns of the date field are dropped.
        Db.TableDefs()[QStringLiteral("TableDatesRemainder")].Fields().Delete(QStringLiteral("Visit"));
        // Card 1 has no date, so it still shows; card 2 gets a date, so showing it needs the
        // missing reminder columns and fails.
        Db.Execute(QStringLiteral("Update MainData Set [Visit] = Null where [Index@] = 1"));
        Db.Execute(QStringLiteral("Update MainData Set [Visit] = ? where [Index@] = 2"), {QVariant(QDate(2024, 5, 1))});
        ShowTable *f = openOn(1);
        QCOMPARE(f->shownCard(), std::optional<qint32>(1));
        tvtest::MsgRecorder msgs;
        // ShowIndex returns 0; the global, the name box, Notes and the comments all keep card 1.
        QCOMPARE(f->ShowIndex(2), 0);
        QCOMPARE(CurrentCardIndex, 1);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 1"));
        QCOMPARE(notes()->text(), QStringLiteral("first notes"));
        QCOMPARE(f->DescrText->toPlainText(), QStringLiteral("good customer"));
        // OK then saves card 1, not card 2: card 2's Notes and City stay as stored.
        clickOk();
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(stored(2, QStringLiteral("Notes")).toString(), QStringLiteral("n2"));
        QCOMPARE(stored(2, QStringLiteral("City")).toString(), QStringLiteral("Rome"));
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral("first notes"));
    }


    // ---- Another running copy of the program ------------------------------------

    // The other copy gives a card of its own the name this save gives card
    // 1, after OK has checked the name but before card 1 is stored: the
    // name is refused and card 1 stays as it was.
    void nameTakenMeanwhileIsRefused()
    {
        ShowTable *f = openOn(1);
        QVERIFY(f);
        // "Brand new" is free when OK checks it.
        replaceText(f->NameRecord, QStringLiteral("Brand new"));
        // Just before the save opens its transaction, a second connection inserts card 99 named
        // "BRAND NEW", which differs only in case.
        tvtest::BeforeNextTransaction other(Db.handle(), tvtest::anotherCopyRuns(QStringLiteral("Insert Into MainData ([Index@], [Company]) Values (99, 'BRAND NEW')")));
        tvtest::MsgRecorder msgs;
        clickOk();
        // ran() confirms the insert happened, so the refusal comes from the check inside the
        // transaction.
        QVERIFY(other.ran());
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This name already exists!"));
        QVERIFY(!Db.inTransaction());
        QCOMPARE(stored(1, QStringLiteral("Company")).toString(), QStringLiteral("Card 1"));
        QCOMPARE(form(), f);
        // As when leaving the name box with a duplicate, the name box is emptied; the form stays
        // open and nothing is stored.
        QVERIFY(f->NameRecord->text().isEmpty());
    }

    // The other copy changes the card design while this form shows card 1:
    // the save is refused with the reason and stores nothing, in no card;
    // the form keeps its edits. Cancel shows the card in the new design,
    // and a save from there goes through.
    void designChangedMeanwhileIsRefused_data()
    {
        // The design changes to try come from a shared helper, one row each.
        tvtest::addDesignChangeRows();
    }
    void designChangedMeanwhileIsRefused()
    {
        QFETCH(QString, change);
        ShowTable *f = openOn(1);
        QVERIFY(f);
        replaceText(city(), QStringLiteral("Berlin"));
        // The helper returns a callable, which is called at once to make the change before OK.
        tvtest::anotherCopyChangesDesign(change)();
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().startsWith(QStringLiteral("The design of the card file was changed by someone else "
                                                             "since this card was shown;")),
                 qPrintable(msgs.lastPrompt()));
        QVERIFY(!Db.inTransaction());
        QCOMPARE(form(), f);
        QCOMPARE(city()->text(), QStringLiteral("Berlin"));
        QVERIFY(f->blnChanged);
        // No card in the file was written: names and Cities of cards 1, 2 and 5 are as init left
        // them, card 5's City empty.
        for (qint32 card : {1, 2, 5}) {
            QCOMPARE(stored(card, QStringLiteral("Company")).toString(), QStringLiteral("Card %1").arg(card));
            QCOMPARE(stored(card, QStringLiteral("City")).toString(),
                     card == 1 ? QStringLiteral("Paris") : card == 2 ? QStringLiteral("Rome") : QString());
        }

        // Cancel drops the edit and shows card 1 in the new design, so the same edit then saves.
        f->CancelData_Click();
        QVERIFY(form());
        QCOMPARE(city()->text(), QStringLiteral("Paris"));
        replaceText(city(), QStringLiteral("Berlin"));
        msgs.clear();
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Berlin"));
        QCOMPARE(stored(2, QStringLiteral("City")).toString(), QStringLiteral("Rome"));
    }

    // The other copy is a second connection on the same card file: it
    // changes card 1 while this form shows it.
    void changedMeanwhileIsNeverOverwritten_data()
    {
        // Each row is a statement a second connection runs, and the start of the refusal it must
        // cause.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("says");
        QTest::newRow("card row") << QStringLiteral("Update MainData Set [City] = 'Berlin' where [Index@] = 1")
                                  << QStringLiteral("This card was changed by someone else since it was shown;");
        QTest::newRow("reminder row") << QStringLiteral("Insert Into TableDatesRemainder ([Index], [Visit], [VisitAgents]) "
                                                        "Values (1, ?, 'Zoe')")
                                      << QStringLiteral("This card was changed by someone else since it was shown;");
        QTest::newRow("deleted") << QStringLiteral("Delete * from MainData where [Index@] = 1")
                                 << QStringLiteral("This card was deleted by someone else since it was shown;");
    }
    void changedMeanwhileIsNeverOverwritten()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        ShowTable *f = openOn(1);
        QVERIFY(f);
        {
            // The second connection lives only in this block and is closed before the form saves,
            // so it holds no lock.
            dao::Database other = dao::DBEngine::OpenDatabase(Db.Name());
            // A date is bound only for the statement with a placeholder.
            const QVariantList params = change.contains(u'?') ? QVariantList{QVariant(QDate(2024, 3, 9))} : QVariantList();
            // Each statement must change exactly one row.
            QCOMPARE(other.Execute(change, params), 1);
            other.Close();
        }
        f->Tab_Click(1);
        replaceText(notes(), QStringLiteral("new notes"));
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().startsWith(says), qPrintable(msgs.lastPrompt()));
        // Nothing of this save is stored, the other copy's change stays, and
        // the form keeps its edits.
        QVERIFY(!Db.inTransaction());
        QCOMPARE(form(), f);
        QCOMPARE(notes()->text(), QStringLiteral("new notes"));
        QVERIFY(f->blnChanged);
        // After a deletion by the other connection the save must not create the card again, so
        // Company is Null; this row has no Cancel step.
        if (QTest::currentDataTag() == QLatin1String("deleted")) {
            QVERIFY(isNullValue(stored(1, QStringLiteral("Company"))));   // not made again
            return;
        }
        // The save stored nothing, and the other connection's change is still there.
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral("first notes"));
        if (QTest::currentDataTag() == QLatin1String("card row"))
            QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Berlin"));
        else
            QCOMPARE(GetReminderAgents(QStringLiteral("Visit"), 1), QStringLiteral("Zoe"));

        // Cancel shows the stored card; a save from there goes through.
        f->CancelData_Click();
        // The new form shows what the other connection stored: the new City, or the active
        // reminder.
        QVERIFY(form());
        if (QTest::currentDataTag() == QLatin1String("card row"))
            QCOMPARE(city()->text(), QStringLiteral("Berlin"));
        else
            QVERIFY(visit()->IsActive());
        form()->Tab_Click(1);
        replaceText(notes(), QStringLiteral("new notes"));
        msgs.clear();
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral("new notes"));
        if (QTest::currentDataTag() == QLatin1String("card row"))
            QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Berlin"));
        else
            QCOMPARE(GetReminderAgents(QStringLiteral("Visit"), 1), QStringLiteral("Zoe"));

        // Saving twice in a row is no change by someone else.
        replaceText(notes(), QStringLiteral("newer notes"));
        // The form's own previous save must not count as someone else's change, so a second edit
        // saves at once.
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("Notes")).toString(), QStringLiteral("newer notes"));
    }

    // Another copy holding the file locked: the card that cannot be shown
    // or saved says why, and the form stays as it was.
    void lockedFileSaysSo()
    {
        ShowTable *f = openOn(1);
        QVERIFY(f);
        // A 20 ms busy timeout makes this connection give up quickly on the lock instead of
        // waiting.
        sqlite3_busy_timeout(Db.handle(), 20);
        dao::Database other = dao::DBEngine::OpenDatabase(Db.Name());
        // The other connection holds an exclusive transaction, so this connection's reads and
        // writes meet a locked file.
        QCOMPARE(sqlite3_exec(other.handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        tvtest::MsgRecorder msgs;
        // Showing card 2 fails with the lock message, and card 1 stays shown.
        QCOMPARE(f->ShowIndex(2), 0);
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("locked by another program")), qPrintable(msgs.lastPrompt()));
        QCOMPARE(CurrentCardIndex, 1);
        QCOMPARE(f->NameRecord->text(), QStringLiteral("Card 1"));

        replaceText(city(), QStringLiteral("Lyon"));
        msgs.clear();
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("locked by another program")), qPrintable(msgs.lastPrompt()));
        QVERIFY(f->blnChanged);
        // Rolling back releases the lock; the edit kept from the refused save then saves.
        sqlite3_exec(other.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        other.Close();
        msgs.clear();
        clickOk();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QCOMPARE(stored(1, QStringLiteral("City")).toString(), QStringLiteral("Lyon"));
    }

    // Another copy's exit compaction put a new file in place of this one:
    // the save says the file must be opened again and stores nothing.
    void replacedFileMustBeOpenedAgain()
    {
        ShowTable *f = openOn(1);
        QVERIFY(f);
        const QString path = Db.Name();
        // The compacted copy is written beside the card file in the test's folder.
        const QString copy = folder->path(QStringLiteral("temp~.ddb"));
        dao::DBEngine::CompactDatabase(path, copy);
        // Renaming the copy over the path leaves the open connection on the old file while the
        // path now names a new one.
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("changed on disk")), qPrintable(msgs.lastPrompt()));
        // The message must tell this case apart from the read-only one.
        QVERIFY2(!msgs.lastPrompt().contains(QStringLiteral("read-only")), qPrintable(msgs.lastPrompt()));
        QVERIFY(f->blnChanged);
        QCOMPARE(city()->text(), QStringLiteral("Lyon"));
    }

    // A card file opened read-only: the save says so, without SQL text.
    void readOnlyFileSaysSo()
    {
        const QString path = Db.Name();
        // The shared connection is closed and replaced by a read-only one on the same file; the
        // form opened after uses it.
        Db.Close();
        Db = dao::DBEngine::OpenDatabase(path, false, true);
        ShowTable *f = openOn(1);
        QVERIFY(f);
        replaceText(city(), QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        clickOk();
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QStringLiteral("read-only")), qPrintable(msgs.lastPrompt()));
        // The message must not quote the table name.
        QVERIFY2(!msgs.lastPrompt().contains(QStringLiteral("MainData")), qPrintable(msgs.lastPrompt()));
        QVERIFY(f->blnChanged);
    }
};

// QTEST_MAIN creates the application object that the windows and events in these tests need.
QTEST_MAIN(TestShowTable)
#include "tst_showtable.moc"
