// The value pick-lists of a text field, opened by a double click on the
// field in the card form (EnterShow) and in the new-card form (EnterItem),
// and the type-ahead box they carry.
#include "CardFormFixture.h"
#include "TestSupport.h"
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ItemSelector.h"
#include "cards/PickLists.h"
#include "cards/ShowTable.h"
#include "platform/Twips.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tv;

namespace {

// Main field "Company"; page 1: City (text), Visit (date).
CardFileDesign fixtureDesign()
{
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    // Each field is given as page number, name and type. City comes first, and openCity takes
    // NameText(0) as the City box, which eachFormOpensItsTwin confirms through fieldName().
    d.fields = {{1, QStringLiteral("City"), FieldText}, {1, QStringLiteral("Visit"), FieldDate}};
    return d;
}

// Adds one row to MainData through the global Db. init uses it to create card 1 with City "Old",
// the text that okWithoutACurrentEntryKeepsTheField expects to survive.
void addCard(qint32 n, const QString &city)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), n);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Card %1").arg(n));
    rs.setValue(QStringLiteral("City"), city);
    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
    rs.Update();
    rs.Close();
}

// Rows of the City value table; a null QString stands for an empty row.
void seedCities(const QStringList &values)
{
    // Rows are appended in the order given. The dialog lists them sorted, so tests seed out of
    // order to check that sorting.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("CityT"), dao::dbOpenTable);
    for (const QString &v : values) {
        rs.AddNew();
        // A null entry adds a row with no City value at all, which loadingStopsAtAnEmptyRow relies
        // on.
        if (!v.isNull())
            rs.setValue(QStringLiteral("City"), v);
        rs.Update();
    }
    rs.Close();
}

// Reads every City value straight from the table, not from the dialog. It sorts the result so
// comparisons do not depend on the table's row order.
QStringList storedCities()
{
    QStringList out;
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("CityT"), dao::dbOpenTable);
    for (; !rs.Eof(); rs.MoveNext())
        out.append(rs.Fields(QStringLiteral("City")).toString());
    rs.Close();
    // The sort makes the result comparable with a sorted expected list built the same way.
    out.sort();
    return out;
}

// Texts in display order. Since the dialog list is sorted, this is also the check that it sorts.
QStringList entries(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// Selected texts in list order, not in the order they were clicked. This is why a pick of A, B, C
// and then B again reads {"A", "C"}.
QStringList selectedEntries(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            out.append(list->item(i)->text());
    return out;
}

// Clicks at the centre of the item's visual rectangle, the way a user would. A failed QVERIFY2
// only returns from this helper; the calling test goes on but is already marked failed.
void clickEntry(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // An item scrolled out of view has a rectangle outside the viewport, so the click would miss
    // it without this scroll.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

// Focuses the box first, as a user would. keyClicks then sends one key event per character, so
// text-change handlers run once per letter typed.
void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

}  // namespace

// Each test gets a fresh card file and a fresh main window from init, and both are torn down in
// cleanup. The forms and dialogs under test are reached through their singletons and the global
// Db.
class TestPickLists : public QObject
{
    Q_OBJECT

    Main *main = nullptr;
    // Temporary folder that holds cards.ddb for the current test only.
    tvtest::TempFolder *folder = nullptr;

    // The City box of the card form on card 1 ("show") or of the new-card
    // form ("item").
    QLineEdit *openCity(const QString &form)
    {
        // Any other form string falls through to the new-card form.
        if (form == QLatin1String("show")) {
            // The global current-card index must be set before ShowCard so the card form opens on
            // card 1, the card init added.
            CurrentCardIndex = 1;
            main->ShowCard();
            // Returns null when the form did not come up, which callers check with QVERIFY.
            return ShowTable::instance() ? ShowTable::instance()->NameText(0) : nullptr;
        }
        main->NewCard();
        return EditTable::instance() ? EditTable::instance()->NameText(0) : nullptr;
    }

    // Double-clicks box as a user does and lets act drive the dialog that
    // opens. Returns how the dialog ended (Accepted, Rejected) or -1 when
    // none opened.
    int pick(QLineEdit *box, const std::function<void(PickListDialog *)> &act)
    {
        // Stays -1 unless the answerer sees a PickListDialog. That is how a dialog that never
        // opened is told apart from one that was cancelled.
        int result = -1;
        testing::setDialogAnswerer([&](QDialog *d) {
            auto *dialog = qobject_cast<PickListDialog *>(d);
            // Any other dialog is answered 0 without running act.
            if (!dialog)
                return 0;
            act(dialog);
            // -2 marks a dialog that act left open. Otherwise this records the result the dialog
            // ended with, after act has run inside it.
            result = dialog->isVisible() ? -2 : dialog->result();
            return dialog->result();
        });
        // The result is read once the double click returns, so the answerer must have run within
        // it.
        QTest::mouseDClick(box, Qt::LeftButton);
        // Cleared at once so that later dialogs in the same test reach no stale lambda that
        // captures this call's locals.
        testing::setDialogAnswerer({});
        return result;
    }

private slots:
    // Settings are isolated once for the whole run, not per test.
    void initTestCase() { tvtest::isolateSettings(); }

    // Builds the fixture in order: write the design, adopt the file as the current card file, add
    // card 1, register the forms and open the main window.
    void init()
    {
        folder = new tvtest::TempFolder;
        const QString path = folder->path(QStringLiteral("cards.ddb"));
        WriteCardFile(path, fixtureDesign());
        AdoptNewCardFile(path);
        addCard(1, QStringLiteral("Old"));
        registerCardForms();
        main = new Main;
        main->show();
        main->activateWindow();
        // Mouse and key simulation needs an active window. A failure here is only warned about, so
        // any test that then fails should be read in that light.
        if (!QTest::qWaitForWindowActive(main))
            qWarning("the main window did not become active");
    }

    void cleanup()
    {
        // Cleared before teardown so no answerer from this test carries into the next.
        testing::setDialogAnswerer({});
        tvtest::tearDownCardTest(main, folder);
    }

    // ---- The two dialogs -------------------------------------------------------

    void eachFormOpensItsTwin_data()
    {
        // One row per form. Their dialogs differ in object name, delete button name and tooltips
        // but share title, field and list behaviour.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("deleteName");
        QTest::addColumn<QString>("okTip");
        QTest::addColumn<QString>("cancelTip");
        QTest::newRow("card form") << "show" << "EnterShow" << "cmdDel"
                                   << "Choose Items and Click to Update" << "";
        QTest::newRow("new-card form") << "item" << "EnterItem" << "Command2"
                                       << "Choose Data and Click to Update" << "Click to Exit with No Changes";
    }

    void eachFormOpensItsTwin()
    {
        QFETCH(QString, form);
        QFETCH(QString, dialogName);
        QFETCH(QString, deleteName);
        QFETCH(QString, okTip);
        QFETCH(QString, cancelTip);
        // Seeded out of order; the list is expected as Lyon, Paris, Rome.
        seedCities({QStringLiteral("Rome"), QStringLiteral("Lyon"), QStringLiteral("Paris")});
        QLineEdit *city = openCity(form);
        QVERIFY(city);
        const int result = pick(city, [&](PickListDialog *d) {
            QCOMPARE(d->objectName(), dialogName);
            QCOMPARE(d->windowTitle(), QStringLiteral("Update Card Fields"));
            QCOMPARE(d->fieldName(), QStringLiteral("City"));
            QCOMPARE(entries(d->ListItem), QStringList({"Lyon", "Paris", "Rome"}));
            QCOMPARE(d->deleteButton->objectName(), deleteName);
            QCOMPARE(d->deleteButton->toolTip(), QStringLiteral("Choose Item and Click to Delete"));
            QCOMPARE(d->Command3->toolTip(), okTip);
            QCOMPARE(d->CanBut->toolTip(), cancelTip);
            QCOMPARE(d->cmdAdd->toolTip(), QStringLiteral("Enter Data and Click Here"));
            QCOMPARE(d->EnterText->toolTip(), QStringLiteral("Enter Data and Click Here"));
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        // Cancel ends the dialog as Rejected, and the global CurFieldIndex reads 0 afterwards.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(CurFieldIndex, 0);
    }

    // ---- Add ------------------------------------------------------------------

    void addValue_data()
    {
        // Rows alternate between Return and the Add button, so each rule is checked through both
        // ways of adding.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<bool>("added");
        // The new-card form compares exactly; the card form trims and
        // ignores letter case.
        QTest::newRow("item new") << "item" << "Rome" << false << true;
        QTest::newRow("item same") << "item" << "Paris" << true << false;
        QTest::newRow("item other case") << "item" << "paris" << false << true;
        // Worked case: the exact comparison sees "Paris " as different from "Paris", so it is
        // added as typed.
        QTest::newRow("item trailing blank") << "item" << "Paris " << true << true;
        // Blank-only text is refused even by the form that compares exactly.
        QTest::newRow("item blank") << "item" << "   " << false << false;
        QTest::newRow("show new") << "show" << "Rome" << true << true;
        QTest::newRow("show same") << "show" << "Paris" << false << false;
        QTest::newRow("show other case") << "show" << "paris" << true << false;
        // Worked case: trimming turns "Paris " into "Paris", which is already listed, so nothing
        // is added.
        QTest::newRow("show trailing blank") << "show" << "Paris " << false << false;
        QTest::newRow("show blank") << "show" << "   " << true << false;
    }

    void addValue()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(bool, added);
        // The only stored value, against which each typed value is compared.
        seedCities({QStringLiteral("Paris")});
        QLineEdit *city = openCity(form);
        // The recorder captures every message box while it lives. The check at the end proves that
        // refusals here are silent.
        tvtest::MsgRecorder msgs;
        const int result = pick(city, [&](PickListDialog *d) {
            typeInto(d->EnterText, typed);
            if (byEnter)
                QTest::keyClick(d->EnterText, Qt::Key_Return);
            else
                QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
            // The expected list is built sorted, to match both the sorted dialog list and the
            // sorted storedCities.
            QStringList expected{QStringLiteral("Paris")};
            if (added)
                expected.append(typed);
            expected.sort();
            QCOMPARE(entries(d->ListItem), expected);
            QCOMPARE(storedCities(), expected);
            // An added value clears the box; a refused one is left in it for the user to correct.
            QCOMPARE(d->EnterText->text(), added ? QString() : typed);
            // A refused value does not stop a different one.
            d->EnterText->clear();
            typeInto(d->EnterText, QStringLiteral("Zurich"));
            QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
            QVERIFY(entries(d->ListItem).contains(QStringLiteral("Zurich")));
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(msgs.shown().isEmpty());
        // The value was written to the table when added, so cancelling the dialog does not undo
        // it.
        QVERIFY(storedCities().contains(QStringLiteral("Zurich")));
    }

    void apostropheIsRefused_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("card form") << "show";
        QTest::newRow("new-card form") << "item";
    }

    void apostropheIsRefused()
    {
        QFETCH(QString, form);
        QLineEdit *city = openCity(form);
        tvtest::MsgRecorder msgs;
        pick(city, [&](PickListDialog *d) {
            typeInto(d->EnterText, QStringLiteral("O'Brien"));
            QTest::keyClick(d->EnterText, Qt::Key_Return);
            // Unlike the silent refusals in addValue, this one is told with exactly one message.
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.shown().first().prompt,
                     QStringLiteral("This string cannot contain the apostrophe ( ' ) character"));
            QCOMPARE(msgs.shown().first().style, int(vbOKOnly));
            QCOMPARE(d->EnterText->text(), QStringLiteral("O'Brien"));
            // The text is left whole and fully selected, so the user's next keys replace it.
            QCOMPARE(d->EnterText->selectedText(), QStringLiteral("O'Brien"));
            QCOMPARE(d->ListItem->count(), 0);
            // The dialog stays open after the message, and the list stays empty since nothing was
            // seeded.
            QVERIFY(d->isVisible());
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        // Cancel after the refusal leaves the table as empty as it began.
        QVERIFY(storedCities().isEmpty());
    }

    // A value the table cannot hold is not listed as if it were stored.
    void valueTheTableRefusesIsNotListed_data() { apostropheIsRefused_data(); }

    void valueTheTableRefusesIsNotListed()
    {
        QFETCH(QString, form);
        QLineEdit *city = openCity(form);
        // Set with setText rather than typeInto, so 300 characters are not sent as 300 key events.
        const QString tooLong(300, u'x');
        pick(city, [&](PickListDialog *d) {
            d->EnterText->setText(tooLong);
            QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
            // The list and the box must both look as they did before the refused add.
            QCOMPARE(d->ListItem->count(), 0);
            QCOMPARE(d->EnterText->text(), tooLong);
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        QVERIFY(storedCities().isEmpty());
    }

    // ---- Delete ---------------------------------------------------------------

    void deleteEntry_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("entry");
        QTest::newRow("card form") << "show" << "Rome";
        QTest::newRow("new-card form") << "item" << "Rome";
        // Values reach the engine bound, so any text can be deleted.
        QTest::newRow("apostrophe") << "show" << "O'Hara";
    }

    void deleteEntry()
    {
        QFETCH(QString, form);
        QFETCH(QString, entry);
        // Two rows, so that after one delete exactly Paris remains.
        seedCities({QStringLiteral("Paris"), entry});
        QLineEdit *city = openCity(form);
        // Kept to show that deleting a list value never touches the field's own text.
        const QString before = city->text();
        tvtest::MsgRecorder msgs;
        pick(city, [&](PickListDialog *d) {
            // Nothing current: nothing happens, nothing is asked.
            QTest::mouseClick(d->deleteButton, Qt::LeftButton);
            QCOMPARE(d->ListItem->count(), 2);
            QCOMPARE(msgs.shown().size(), 0);
            // Clicking makes the entry current; only then does Delete ask.
            clickEntry(d->ListItem, entry);
            QTest::mouseClick(d->deleteButton, Qt::LeftButton);
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to delete \"%1\" from the list?").arg(entry));
            // Masking with 7 keeps only the button-set bits, so any icon flag in the style does
            // not affect the check.
            QCOMPARE(msgs.shown().last().style & 7, int(vbOKCancel));
            // The recorder's default answer lets the delete go ahead, and the entry leaves the
            // list at once.
            QCOMPARE(entries(d->ListItem), QStringList{QStringLiteral("Paris")});
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        // The row is gone from the table itself, not only from the list.
        QCOMPARE(storedCities(), QStringList{QStringLiteral("Paris")});
        QCOMPARE(city->text(), before);
        // Opened again, the list comes from the table.
        pick(city, [&](PickListDialog *d) {
            QCOMPARE(entries(d->ListItem), QStringList{QStringLiteral("Paris")});
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
    }

    // The value the typing found is shown picked, and Delete asks about it
    // by name before anything goes.
    void deleteTypedAheadValue_data() { apostropheIsRefused_data(); }

    void deleteTypedAheadValue()
    {
        QFETCH(QString, form);
        // "Sp" rules out Salem, which shares only the first letter, and leaves Springfield as the
        // one match.
        seedCities({QStringLiteral("Salem"), QStringLiteral("Springfield"), QStringLiteral("Troy")});
        QLineEdit *city = openCity(form);
        tvtest::MsgRecorder msgs;
        pick(city, [&](PickListDialog *d) {
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("Sp"));
            QCOMPARE(d->ListItem->currentItem()->text(), QStringLiteral("Springfield"));
            QCOMPARE(selectedEntries(d->ListItem), QStringList{QStringLiteral("Springfield")});
            // Only the next message is answered Cancel; the second Delete below gets the
            // recorder's default.
            msgs.answer(vbCancel);
            QTest::mouseClick(d->deleteButton, Qt::LeftButton);
            QCOMPARE(msgs.lastPrompt(), QStringLiteral("Do you wish to delete \"Springfield\" from the list?"));
            // Cancelling the question removes nothing.
            QCOMPARE(entries(d->ListItem).size(), 3);
            QTest::mouseClick(d->deleteButton, Qt::LeftButton);   // answered OK
            QCOMPARE(entries(d->ListItem), QStringList({"Salem", "Troy"}));
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        // Two questions in all, one for each press of Delete.
        QCOMPARE(msgs.shown().size(), 2);
        QCOMPARE(storedCities(), QStringList({"Salem", "Troy"}));
    }

    // ---- OK -------------------------------------------------------------------

    void okPutsTheSelectedValues_data() { apostropheIsRefused_data(); }

    void okPutsTheSelectedValues()
    {
        QFETCH(QString, form);
        seedCities({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")});
        QLineEdit *city = openCity(form);
        // Both forms are reached through the CardEditor base, so one check of blnChanged serves
        // either.
        CardEditor *editor = form == QLatin1String("show") ? static_cast<CardEditor *>(ShowTable::instance())
                                                           : static_cast<CardEditor *>(EditTable::instance());
        QVERIFY(editor);
        // Cleared first, so the check after OK proves that OK set it.
        editor->setChanged(false);
        const int result = pick(city, [&](PickListDialog *d) {
            clickEntry(d->ListItem, QStringLiteral("A"));
            clickEntry(d->ListItem, QStringLiteral("B"));
            clickEntry(d->ListItem, QStringLiteral("C"));
            // In multi-selection, clicking a selected entry deselects it, leaving A and C picked.
            clickEntry(d->ListItem, QStringLiteral("B"));   // a second click lets go
            QCOMPARE(selectedEntries(d->ListItem), QStringList({"A", "C"}));
            QTest::mouseClick(d->Command3, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The picked values are joined in list order with two spaces between them.
        QCOMPARE(city->text(), QStringLiteral("A  C"));
        QVERIFY(editor->blnChanged);
        // The global CardDirty is set as well as the editor's own flag.
        QVERIFY(CardDirty);
    }

    void okWithoutACurrentEntryKeepsTheField()
    {
        seedCities({QStringLiteral("Paris")});
        QLineEdit *city = openCity(QStringLiteral("show"));
        QCOMPARE(city->text(), QStringLiteral("Old"));
        const int result = pick(city, [&](PickListDialog *d) {
            // No entry matches "x", so nothing is current when OK is pressed.
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("x"));   // no match
            QTest::mouseClick(d->Command3, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // With no current entry, OK leaves the field's text and the changed flag as they were.
        QCOMPARE(city->text(), QStringLiteral("Old"));
        QVERIFY(!ShowTable::instance()->blnChanged);
    }

    void okWithNothingSelectedEmptiesTheField()
    {
        seedCities({QStringLiteral("Paris")});
        QLineEdit *city = openCity(QStringLiteral("show"));
        pick(city, [&](PickListDialog *d) {
            // The second click deselects Paris but leaves it current. With a current entry and
            // nothing selected, OK empties the field, unlike the case above.
            clickEntry(d->ListItem, QStringLiteral("Paris"));
            clickEntry(d->ListItem, QStringLiteral("Paris"));
            QTest::mouseClick(d->Command3, Qt::LeftButton);
        });
        QCOMPARE(city->text(), QString());
    }

    // The user finds values by typing their beginning; the entry found is
    // shown picked, the clicks pick more, and OK takes what is shown picked.
    void typeAheadFindsAValue_data() { apostropheIsRefused_data(); }

    void typeAheadFindsAValue()
    {
        QFETCH(QString, form);
        seedCities({QStringLiteral("Lyon"), QStringLiteral("Parma"), QStringLiteral("Paris")});
        QLineEdit *city = openCity(form);
        pick(city, [&](PickListDialog *d) {
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("ly"));
            // typeInto appends, so the box now reads "lyx". A failed match leaves the last match
            // current.
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("x"));   // "lyx": no match, Lyon stays
            QCOMPARE(d->ListItem->currentItem()->text(), QStringLiteral("Lyon"));
            d->ItemSelector1->EnterText->clear();
            // Matching ignores case. Paris sorts before Parma, so "PA" finds Paris first.
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("PA"));
            QCOMPARE(d->ListItem->currentItem()->text(), QStringLiteral("Paris"));
            QCOMPARE(selectedEntries(d->ListItem), QStringList{QStringLiteral("Paris")});
            clickEntry(d->ListItem, QStringLiteral("Lyon"));
            clickEntry(d->ListItem, QStringLiteral("Parma"));
            QTest::mouseClick(d->Command3, Qt::LeftButton);
        });
        // The typed-ahead Paris and the two clicked values, joined in list order.
        QCOMPARE(city->text(), QStringLiteral("Lyon  Paris  Parma"));
    }

    // Enter in the type-ahead box presses OK: the entry the typing found
    // goes into the field (nothing is added to the list).
    void enterInTheTypeAheadBoxPressesOK_data() { apostropheIsRefused_data(); }
    void enterInTheTypeAheadBoxPressesOK()
    {
        QFETCH(QString, form);
        seedCities({QStringLiteral("Paris"), QStringLiteral("Lyon")});
        QLineEdit *city = openCity(form);
        const int result = pick(city, [&](PickListDialog *d) {
            typeInto(d->ItemSelector1->EnterText, QStringLiteral("pa"));
            // Return here accepts the dialog instead of adding "pa" as a value.
            QTest::keyClick(d->ItemSelector1->EnterText, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(city->text(), QStringLiteral("Paris"));
        // The table still holds only the two seeded values, so Return added nothing.
        QCOMPARE(storedCities(), (QStringList{QStringLiteral("Lyon"), QStringLiteral("Paris")}));
    }

    // A card file that cannot be read or written is told: the list never
    // opens empty or short, and a value is never listed, or taken off the
    // list, unless the table changed.
    void fileFaultsAreTold_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("action");   // open, add, delete
        QTest::addColumn<QString>("hold");     // how the file is held
        QTest::addColumn<QString>("told");     // part of the message shown
        // A begin-exclusive hold also blocks reads, so even loading the list fails. The add and
        // delete rows only need writes blocked, which begin-immediate does.
        QTest::newRow("show open locked") << "show" << "open" << "begin-exclusive" << "locked by another program";
        QTest::newRow("item open locked") << "item" << "open" << "begin-exclusive" << "locked by another program";
        QTest::newRow("show add locked") << "show" << "add" << "begin-immediate" << "locked by another program";
        QTest::newRow("item add locked") << "item" << "add" << "begin-immediate" << "locked by another program";
        QTest::newRow("show delete locked") << "show" << "delete" << "begin-immediate" << "locked by another program";
        QTest::newRow("item add read-only") << "item" << "add" << "read-only" << "is read-only";
        QTest::newRow("show delete read-only") << "show" << "delete" << "read-only" << "is read-only";
    }

    void fileFaultsAreTold()
    {
        QFETCH(QString, form);
        QFETCH(QString, action);
        QFETCH(QString, hold);
        QFETCH(QString, told);
        // Paris is loaded into the list before any fault, in every row except the open rows.
        seedCities({QStringLiteral("Paris")});
        QLineEdit *city = openCity(form);
        const QString path = Db.Name();
        std::unique_ptr<tvtest::OtherCopy> other;
        // Takes the file in one of two ways: reopen the global Db read-only, or start a second
        // process that holds a transaction named by the row.
        auto takeFile = [&] {
            if (hold == QLatin1String("read-only")) {
                Db.Close();
                Db = dao::DBEngine::OpenDatabase(path, false, true);
                return;
            }
            other = std::make_unique<tvtest::OtherCopy>(QStringLiteral("sqlite"), path);
            // The helper process must report ready and then confirm the hold before the test goes
            // on.
            QCOMPARE(other->firstLine(), QStringLiteral("ready"));
            QCOMPARE(other->ask(hold), QStringLiteral("ok 0"));
        };
        tvtest::MsgRecorder msgs;
        if (action == QLatin1String("open")) {
            takeFile();
            // When the open fails the dialog never appears, so pick returns -1, not a dialog
            // result.
            QCOMPARE(pick(city, [](PickListDialog *) {}), -1);
        } else {
            pick(city, [&](PickListDialog *d) {
                // Taken only after the dialog has opened, so the list has already been loaded from
                // a readable file.
                takeFile();
                if (action == QLatin1String("add")) {
                    typeInto(d->EnterText, QStringLiteral("Rome"));
                    QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
                    // The value stays in the box, since the add did not reach the table.
                    QCOMPARE(d->EnterText->text(), QStringLiteral("Rome"));
                } else {
                    clickEntry(d->ListItem, QStringLiteral("Paris"));
                    QTest::mouseClick(d->deleteButton, Qt::LeftButton);
                }
                // The list must match the unchanged table: no added Rome and no removed Paris.
                QCOMPARE(entries(d->ListItem), QStringList{QStringLiteral("Paris")});
                QTest::mouseClick(d->CanBut, Qt::LeftButton);
            });
        }
        QVERIFY2(msgs.lastPrompt().contains(told), qPrintable(msgs.lastPrompt()));
        // Every file fault is told with the exclamation style.
        QCOMPARE(msgs.shown().last().style & vbExclamation, int(vbExclamation));
        // Releases the other process's hold before reading the table back. In the read-only rows
        // nothing is held and this does nothing.
        other.reset();
        QCOMPARE(storedCities(), QStringList{QStringLiteral("Paris")});
    }

    void loadingStopsAtAnEmptyRow()
    {
        // The middle row has no City value, so Athens sits after an empty row.
        seedCities({QStringLiteral("Rome"), QString(), QStringLiteral("Athens")});
        QLineEdit *city = openCity(QStringLiteral("item"));
        const int result = pick(city, [&](PickListDialog *d) {
            // Loading stops at the first empty row, so rows after it are never listed.
            QCOMPARE(entries(d->ListItem), QStringList{QStringLiteral("Rome")});
            QTest::mouseClick(d->CanBut, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Rejected));
    }

    // ---- The type-ahead box on its own -----------------------------------------

    void typeAhead_data()
    {
        // Each string is set as the whole text in turn, so each one is a single text change, not a
        // run of keystrokes.
        QTest::addColumn<QStringList>("texts");     // the box's text, one change after another
        QTest::addColumn<QString>("current");       // empty: no current entry
        QTest::addColumn<QStringList>("selected");
        // Typing makes an entry current and shows it picked; a later match
        // lets the earlier one go.
        QTest::newRow("prefix") << QStringList{"pa"} << "Paris" << QStringList{"Paris"};
        QTest::newRow("letter case ignored") << QStringList{"PARM"} << "Parma" << QStringList{"Parma"};
        QTest::newRow("no match") << QStringList{"x"} << "" << QStringList{};
        // Erasing the text makes the first row of the list current.
        QTest::newRow("erased") << QStringList{"pa", ""} << "Entry 00" << QStringList{"Entry 00"};
        QTest::newRow("moves on") << QStringList{"l", "pa"} << "Paris" << QStringList{"Paris"};
        // "pax" matches nothing, so Paris stays current and picked.
        QTest::newRow("no further match") << QStringList{"pa", "pax"} << "Paris" << QStringList{"Paris"};
        QTest::newRow("whole entry") << QStringList{"Lyon"} << "Lyon" << QStringList{"Lyon"};
        // A text longer than every entry cannot be a prefix of any, so nothing becomes current.
        QTest::newRow("longer than any") << QStringList{"Parisian"} << "" << QStringList{};
    }

    void typeAhead()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, current);
        QFETCH(QStringList, selected);
        QWidget host;
        // The selector and the list share a host, so the host owns and deletes both.
        auto *selector = new ItemSelector(&host);
        auto *list = new QListWidget(&host);
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        // Only 80 pixels tall, so the matches in the middle of 63 rows start out of view.
        list->setGeometry(0, 30, 150, 80);
        for (int i = 0; i < 30; ++i)
            list->addItem(QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0')));
        list->addItems({QStringLiteral("Lyon"), QStringLiteral("Paris"), QStringLiteral("Parma")});
        for (int i = 0; i < 30; ++i)
            list->addItem(QStringLiteral("Zone %1").arg(i, 2, 10, QLatin1Char('0')));
        // Binds the selector to the list, so its box's text changes drive the list's current item
        // and selection.
        selector->SetChildCtrl(list);
        host.show();
        for (const QString &t : texts)
            selector->EnterText->setText(t);
        if (current.isEmpty()) {
            // With no match the list has no current row at all.
            QCOMPARE(list->currentRow(), -1);
        } else {
            QVERIFY(list->currentItem());
            QCOMPARE(list->currentItem()->text(), current);
            // The row at the top-left of the viewport must be the current one, so the match is
            // scrolled to the top of the view, not just into view.
            QCOMPARE(list->indexAt(QPoint(2, 2)).row(), list->currentRow());   // first visible
        }
        QCOMPARE(selectedEntries(list), selected);
    }

    void typeAheadKeepsWhatTheUserPicked()
    {
        QWidget host;
        auto *selector = new ItemSelector(&host);
        auto *list = new QListWidget(&host);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->addItems({QStringLiteral("Lyon"), QStringLiteral("Paris"), QStringLiteral("Rome")});
        selector->SetChildCtrl(list);
        // A pick made by the user before any typing.
        list->item(0)->setSelected(true);
        // "l" matches Lyon, which the user had already picked.
        selector->EnterText->setText(QStringLiteral("l"));
        selector->EnterText->setText(QStringLiteral("r"));
        // Moving on to Rome lets go only of earlier typed matches, so Lyon, picked by the user,
        // stays selected.
        QCOMPARE(selectedEntries(list), QStringList({"Lyon", "Rome"}));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Rome"));
    }

    void selectorSize()
    {
        ItemSelector selector;
        // Sizes are set in twips and converted with twipsToPx, so the comparisons use the same
        // conversion.
        QCOMPARE(selector.width(), twipsToPx(2300));
        QCOMPARE(selector.height(), twipsToPx(315));
        QCOMPARE(selector.EnterText->width(), twipsToPx(2300));
        QCOMPARE(selector.EnterText->pos(), QPoint(0, 0));
        // A resize does not change the selector's height, which stays at 315 twips.
        selector.resize(200, 90);
        QCOMPARE(selector.height(), twipsToPx(315));
        // SetWidth takes twips and widens the box along with the selector.
        selector.SetWidth(4605);
        QCOMPARE(selector.width(), twipsToPx(4605));
        QCOMPARE(selector.EnterText->width(), twipsToPx(4605));
    }
};

QTEST_MAIN(TestPickLists)
#include "tst_picklists.moc"
