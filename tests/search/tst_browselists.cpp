/*
 * Tests the Search window's two browse lists, cards and contacts: loading with "Data", sorting
 * with the heads, finding with ">>" and "<<", going to a card, help, and opening from the main
 * window. Before each slot init closes any card file, writes a new one at a fresh path with
 * openFixture and makes a new Search; cleanup deletes it, resets the form hooks and closes the
 * file. Slots that need other rows delete the form, close the file and build their own fixture
 * before making a new Search. Messages go to a tvtest::MsgRecorder, so prompts are checked instead
 * of shown, and the form's FindState fields (row, col, text, fresh) are read directly.
 */
#include "TestSupport.h"
#include "platform/Help.h"
#include "platform/engine/Dao.h"
#include "search/Search.h"
#include "search/SearchForms.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QScopeGuard>
#include <QtTest>

#include <sqlite3.h>

using tv::FlexGrid;
using tv::Search;

namespace {

// One card as openFixture writes it: its number goes into the "Index@" field and its name into
// "Company".
struct CardRow
{
    qint32 n;
    QString name;
};

// Stored out of number order; 12, 112 and 120 all hold "12".
const QList<CardRow> kCards = {
    {30, QStringLiteral("Zebra Stripes")}, {1, QStringLiteral("Acme Ltd")},     {112, QStringLiteral("Mango")},
    {2, QStringLiteral("acme trading")},   {120, QStringLiteral("Aardvark")},   {3, QStringLiteral("Beta Corp")},
    {7, QStringLiteral("Model 0.6")},      {12, QStringLiteral("Zebra")},       {8, QStringLiteral("Release 0.5")},
    {500, QStringLiteral("Zz 12 Zebra &HC -3")},
};
// The numbers of kCards in ascending order, which is the card list after the number head is
// pressed.
const QList<int> kByNumber = {1, 2, 3, 7, 8, 12, 30, 112, 120, 500};
// kCards by name with letter case ignored: Aardvark (120), Acme Ltd (1), acme trading (2), Beta
// Corp (3), Mango (112), Model 0.6 (7), Release 0.5 (8), Zebra (12), Zebra Stripes (30), Zz...
// (500); "acme l" comes before "acme t".
const QList<int> kByName = {120, 1, 2, 3, 112, 7, 8, 12, 30, 500};

// One contact: the card it belongs to, its first name and its last name; a null last name is left
// out of the stored row.
struct ContactRow
{
    qint32 card;
    QString first, last;
};

// By first name these give Anna (8), Jane (2), John (1), Johnny (3), Smithers (12); by last name
// Adams (3), Doe (2), Jones (12), Smith (1), Zorn (8), the orders sortList expects.
const QList<ContactRow> kContacts = {
    {8, QStringLiteral("Anna"), QStringLiteral("Zorn")},    {1, QStringLiteral("John"), QStringLiteral("Smith")},
    {12, QStringLiteral("Smithers"), QStringLiteral("Jones")}, {2, QStringLiteral("Jane"), QStringLiteral("Doe")},
    {3, QStringLiteral("Johnny"), QStringLiteral("Adams")},
};

// The exact texts of the three find messages: no hit, ">>" past the last hit, and "<<" before the
// first hit.
const QString kNotThere = QStringLiteral("The text does not exist!");
const QString kEnd = QStringLiteral("You have reached the end of the text.");
const QString kBeginning = QStringLiteral("You have reached the beginning of the text.");

// Adds exactly one row per call: AddNew, each field set by its name, then Update.
void addRow(dao::Recordset &rs, const QVariantMap &values)
{
    rs.AddNew();
    for (auto it = values.begin(); it != values.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.Update();
}

// Letter case beyond ASCII and sort keys held by several rows, in stored
// order. By name: Alpha, Ärger, ärger Bau, then the four Deltas in stored
// order (1, 9, 7, 6), then σοφία before ΣΟΦΙΑ (equal but for the accent,
// which orders them).
const QList<CardRow> kCaseCards = {
    {5, QStringLiteral("Ärger")}, {1, QStringLiteral("Delta")},     {9, QStringLiteral("delta")},
    {3, QStringLiteral("ΣΟΦΙΑ")}, {7, QStringLiteral("Delta")},     {2, QStringLiteral("ärger Bau")},
    {8, QStringLiteral("σοφία")}, {4, QStringLiteral("Alpha")},     {6, QStringLiteral("DELTA")},
};
// The card numbers, top to bottom, of kCaseCards once the name head is pressed.
const QList<int> kCaseCardsByName = {4, 5, 2, 1, 9, 7, 6, 8, 3};

// By last name: no last name first, then the three Müllers in stored order.
// By first name: Anna, Bernd, Carl, Eva, Öle, Σίσυφος.
const QList<ContactRow> kCaseContacts = {
    {4, QStringLiteral("Öle"), QStringLiteral("Müller")},   {1, QStringLiteral("Anna"), QStringLiteral("MÜLLER")},
    {2, QStringLiteral("Bernd"), QStringLiteral("Schmidt")}, {3, QStringLiteral("Eva"), QStringLiteral("müller")},
    {5, QStringLiteral("Σίσυφος"), QStringLiteral("Zeta")},  {6, QStringLiteral("Carl"), QString()},
};
// Card numbers by last name: Carl (6, no last name), the Müllers 4, 1, 3, Schmidt (2), Zeta (5).
const QList<int> kCaseContactsByLast = {6, 4, 1, 3, 2, 5};
// Card numbers by first name: Anna 1, Bernd 2, Carl 6, Eva 3, Öle 4, Σίσυφος 5.
const QList<int> kCaseContactsByFirst = {1, 2, 6, 3, 4, 5};

// A card file with the cards and contacts given (or `generated` cards named
// "Card <n>", stored out of number order), open as the program's file. A
// contact without a last name has none stored.
void openFixture(const QString &path, int generated = 0, const QList<CardRow> &cardRows = kCards,
                 const QList<ContactRow> &contactRows = kContacts)
{
    // The file is written from this design and adopted as the program's card file before any row
    // is added to it.
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.fields = {{1, QStringLiteral("City"), tv::FieldText}};
    tv::WriteCardFile(path, d);
    tv::AdoptNewCardFile(path);
    // All cards and contacts go in under one transaction, committed at the end.
    tv::Db.BeginTrans();
    dao::Recordset cards = tv::Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    auto card = [&cards](qint32 n, const QString &name) {
        // Each card also gets a single blank in "City" and "Remarks".
        addRow(cards, {{QStringLiteral("Index@"), n}, {QStringLiteral("Company"), name},
                       {QStringLiteral("City"), QStringLiteral(" ")}, {QStringLiteral("Remarks"), QStringLiteral(" ")}});
    };
    if (generated > 0) {
        // A step prime to the count visits every number once.
        for (int i = 0; i < generated; ++i) {
            // With 2000 cards: i = 0 gives 1, i = 1 gives 1 + 7919 % 2000 = 1920, i = 2 gives 1 +
            // 15838 % 2000 = 1839; 7919 is prime and divides neither 2000 nor 5000, so each number
            // from 1 to the count comes up exactly once.
            const int n = 1 + int((qint64(i) * 7919) % generated);
            card(n, QStringLiteral("Card %1").arg(n));
        }
    } else {
        for (const CardRow &c : cardRows)
            card(c.n, c.name);
    }
    cards.Close();
    dao::Recordset agents = tv::Db.OpenRecordset(QStringLiteral("Agent"), dao::dbOpenTable);
    for (const ContactRow &c : contactRows) {
        // "Index" holds the card the contact belongs to; "Activ" is stored as false for every
        // contact.
        QVariantMap values{{QStringLiteral("Index"), c.card}, {QStringLiteral("Name"), c.first}, {QStringLiteral("Activ"), false}};
        // Field "1" gets the last name only when it is not null, so a contact like Carl in
        // kCaseContacts has none stored.
        if (!c.last.isNull())
            values.insert(QStringLiteral("1"), c.last);
        addRow(agents, values);
    }
    agents.Close();
    tv::Db.CommitTrans();
}

// Column 0 of every data row, after reading them all.
QList<int> column0(FlexGrid *g)
{
    // fetchAll reads every row first, so the loop sees the whole list and not only the rows read
    // so far; row 0 holds the heads, so data rows start at 1.
    g->model()->fetchAll();
    QList<int> out;
    for (int r = 1; r < g->Rows(); ++r)
        out.append(g->TextMatrix(r, 0).toInt());
    return out;
}

// A sorted copy, for checking which rows were loaded whatever their order.
QList<int> sorted(QList<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

QStringList rowTexts(FlexGrid *g, int row)
{
    QStringList out;
    for (int c = 0; c < g->Cols(); ++c)
        out.append(g->TextMatrix(row, c));
    return out;
}

// The hit a find left: the grid's current cell, which is also the only
// selected cell.
QPoint currentCell(FlexGrid *g)
{
    // Gives {-1, -1} when there is no current cell, {-2, -2} when the selection is not exactly
    // that one cell, and otherwise the column and the model row plus one, the row number
    // TextMatrix and the find state use.
    const QModelIndex ix = g->currentIndex();
    if (!ix.isValid())
        return {-1, -1};
    const QModelIndexList sel = g->selectionModel()->selectedIndexes();
    if (sel.size() != 1 || sel.first() != ix)
        return {-2, -2};
    return {ix.column(), ix.row() + 1};
}

// Presses a sort head the way the user does, from released.
void pressHead(tv::ToggleHeads *heads, int button)
{
    // A click on a pressed head releases it, so the head is released first and the click then
    // always presses it.
    heads->setPressed(button, false);
    heads->click(button);
}

// A card form stand-in: closing it saves its card (the current card) when
// it holds changes, or refuses to close and keeps them.
class CardForm : public QWidget
{
public:
    explicit CardForm(bool refuse) : m_refuse(refuse) { setObjectName(QStringLiteral("ShowTable")); }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // A refusing form with changes ignores the close: the window stays open and tv::CardDirty
        // stays true.
        if (tv::CardDirty && m_refuse) {
            e->ignore();
            return;
        }
        if (tv::CardDirty) {
            // Saves into the row of tv::CurrentCardIndex at the time of the close; goToCard checks
            // that this lands on card 3, so the form must close before the current card changes.
            tv::Db.Execute(QStringLiteral("Update MainData SET [Company] = ? WHERE [Index@] = ?"),
                           {QStringLiteral("Saved by the form"), tv::CurrentCardIndex});
            // Cleared after the save, so a later close saves nothing again.
            tv::CardDirty = false;
        }
        e->accept();
    }

private:
    bool m_refuse;
};

QString cardNameOf(qint32 n)
{
    // An unknown card number gives a null string.
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select [Company] from MainData where [Index@] = ?"), {n});
    const QString name = rs.Eof() ? QString() : rs.Fields(0).toString();
    rs.Close();
    return name;
}

}  // namespace

class TestBrowseLists : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    // Counts the files made, so each call of nextFile gives a new path: browse1.ddb, browse2.ddb,
    // and so on.
    int m_file = 0;
    // A QPointer, so form() turns null once the Search window is deleted, which goToCard and
    // openedByTheMainWindow check.
    QPointer<Search> m_form;

    Search *form() { return m_form.data(); }
    QString nextFile() { return m_folder.path(QStringLiteral("browse%1.ddb").arg(++m_file)); }

    // The card list loaded and ordered by card number.
    void cardsByNumber()
    {
        // "Data" loads the card list; pressHead then orders it by number.
        form()->cmdGetDataCard->click();
        pressHead(form()->cmdCard, 0);
    }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        // Any card file a slot left open is closed first; openFixture with its defaults then holds
        // kCards and kContacts.
        tvtest::closeCardFile();
        openFixture(nextFile());
        m_form = new Search;
    }
    void cleanup()
    {
        // The form is deleted before its card file is closed, and the hooks are reset so no lambda
        // that captured a finished slot's locals is left in them.
        delete m_form.data();
        tv::formHooks() = {};
        tvtest::closeCardFile();
    }

    // ---- The window -----------------------------------------------------

    void windowAsLoaded()
    {
        QCOMPARE(form()->windowTitle(), QStringLiteral("Search"));
        QCOMPARE(form()->objectName(), QStringLiteral("Search"));
        QCOMPARE(form()->SSTab1->count(), 2);
        QCOMPARE(form()->SSTab1->tabText(0), QStringLiteral("Contacts"));
        QCOMPARE(form()->SSTab1->tabText(1), QStringLiteral("Cards"));
        // The window opens on the card tab, index 1, with the name head pressed on the cards and
        // the number head on the contacts.
        QCOMPARE(form()->SSTab1->currentIndex(), 1);
        QVERIFY(form()->cmdCard->isPressed(1));
        QVERIFY(form()->cmdAgent->isPressed(0));
        // The find buttons of both tabs are off until a list is loaded, and each is bold.
        for (QPushButton *b : {form()->cmdSearch, form()->cmdFindPrev, form()->cmdFindFirst, form()->cmdPrev}) {
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            QVERIFY(b->font().bold());
        }
        // The card list's heads are set; both lists are empty until "Data".
        QCOMPARE(rowTexts(form()->flxCard, 0), (QStringList{"No. ", "Company ", ""}));
        QCOMPARE(form()->flxCard->Rows(), 1);
        QCOMPARE(form()->flxAgent->Rows(), 1);
        QCOMPARE(form()->flxCard->ColWidth(0), 680);
        QCOMPARE(form()->flxCard->ColWidth(1), 3800);
        QCOMPARE(form()->flxCard->WidthTwips(), 4335);
    }

    void controlsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        // Tips are compared exactly, trailing blank and doubled blanks included.
        QTest::newRow("cmdGetDataCard")
            << "cmdGetDataCard" << "Data"
            << "Click to Receive Data -- Please Keep in Mind that The Length of Time Depends on the Number of Cards in the File ";
        QTest::newRow("txtName") << "txtName" << "" << "Enter Name of Card or Part of Name and Click to View Options";
        QTest::newRow("cmdSearch") << "cmdSearch" << ">>" << "Enter Name of Company or Part of Name and Click to View Next Option";
        QTest::newRow("cmdFindPrev") << "cmdFindPrev" << "<<" << "Click to View Previous Option";
        QTest::newRow("cmdCard(0)") << "cmdCard(0)" << "No." << "Click to Order Cards by Card Number";
        QTest::newRow("cmdCard(1)") << "cmdCard(1)" << "Name" << "Click to Order Cards Alphabetically";
        QTest::newRow("cmdToCard") << "cmdToCard" << "Card" << "Choose the Desired Card and Click to View Card";
        QTest::newRow("CmdHelp1") << "CmdHelp1" << "Help" << "Click for Help";
        QTest::newRow("cmdPrint") << "cmdPrint" << "Print" << "Click to View Print Options";
        QTest::newRow("cmdGetDataAgent")
            << "cmdGetDataAgent" << "Data"
            << "Click to Receive Data -- Please Remember that the Length of Waiting Time Depends on the Number of Cards in the File";
        QTest::newRow("txtAgent") << "txtAgent" << "" << "Enter Name of Contact  or Part  of Name and Click to View Options";
        QTest::newRow("cmdFindFirst") << "cmdFindFirst" << ">>" << "Enter Name of Contact and Click to View Options";
        QTest::newRow("cmdPrev") << "cmdPrev" << "<<" << "Click to View Previous Option";
        QTest::newRow("cmdAgent(2)") << "cmdAgent(2)" << "Last Name" << "Click to Order Contacts by Family Name";
        QTest::newRow("cmdToAgent")
            << "cmdToAgent" << "Contact"
            << "Choose the Desired Contact and Click to View Card or Double Click Name of Contact";
        QTest::newRow("CmdHelp") << "CmdHelp" << "Help" << "Click for Help";
        QTest::newRow("cmdPrintAgent") << "cmdPrintAgent" << "Print" << "Click to View Print Options";
    }
    void controlsByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        // Each control is found by its object name, so a renamed control fails here.
        QWidget *w = form()->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->toolTip(), tip);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
        // Both grids are also looked up by name.
        for (const char *grid : {"flxCard", "flxAgent"})
            QVERIFY(form()->findChild<FlexGrid *>(QString::fromLatin1(grid)));
    }

    // ---- Loading and sorting ------------------------------------------------

    void loadLists()
    {
        // Loading the cards turns ">>" on but leaves "<<" off, and presses the number head
        // although the name head was pressed when the window opened.
        form()->cmdGetDataCard->click();
        QVERIFY(form()->cmdSearch->isEnabled());
        QVERIFY(!form()->cmdFindPrev->isEnabled());
        QVERIFY(form()->cmdCard->isPressed(0));
        QCOMPARE(sorted(column0(form()->flxCard)), kByNumber);
        QCOMPARE(form()->flxCard->Cols(), 3);
        QCOMPARE(rowTexts(form()->flxCard, 0), (QStringList{"No. ", "Company ", ""}));
        // Each row's name is checked against the card file itself by its number.
        for (int r = 1; r < form()->flxCard->Rows(); ++r)
            QCOMPARE(form()->flxCard->TextMatrix(r, 1), cardNameOf(form()->flxCard->TextMatrix(r, 0).toInt()));

        // The last-name head is pressed before loading; loading the contacts presses the number
        // head again.
        form()->cmdAgent->setPressed(2, true);
        form()->cmdGetDataAgent->click();
        QVERIFY(form()->cmdFindFirst->isEnabled());
        QVERIFY(!form()->cmdPrev->isEnabled());
        QVERIFY(form()->cmdAgent->isPressed(0));
        // The contact list holds the cards of kContacts, 1, 2, 3, 8 and 12.
        QCOMPARE(sorted(column0(form()->flxAgent)), (QList<int>{1, 2, 3, 8, 12}));
        QCOMPARE(rowTexts(form()->flxAgent, 0), (QStringList{"No. ", "Name ", "Last Name"}));
        // Widths are in twips; the last-name column is 1900.
        QCOMPARE(form()->flxAgent->ColWidth(2), 1900);
    }

    void sortList_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("cards by number") << false << 0 << kByNumber;
        QTest::newRow("cards by name") << false << 1 << kByName;
        QTest::newRow("contacts by number") << true << 0 << QList<int>{1, 2, 3, 8, 12};
        QTest::newRow("contacts by first name") << true << 1 << QList<int>{8, 2, 1, 3, 12};
        QTest::newRow("contacts by last name") << true << 2 << QList<int>{3, 2, 12, 1, 8};
    }
    void sortList()
    {
        QFETCH(bool, contacts);
        QFETCH(int, button);
        QFETCH(QList<int>, order);
        // Each row tests one list: its grid, its heads and its "Data" button.
        FlexGrid *grid = contacts ? form()->flxAgent : form()->flxCard;
        tv::ToggleHeads *heads = contacts ? form()->cmdAgent : form()->cmdCard;
        (contacts ? form()->cmdGetDataAgent : form()->cmdGetDataCard)->click();
        pressHead(heads, button);
        QVERIFY(heads->isPressed(button));
        QCOMPARE(column0(grid), order);
        QCOMPARE(grid->Cols(), 3);
        QCOMPARE(grid->TextMatrix(0, 0), QStringLiteral("No. "));
        // Releasing the pressed head keeps the order.
        heads->click(button);
        QVERIFY(!heads->isPressed(button));
        QCOMPARE(column0(grid), order);
    }

    void sortOfAnEmptyListDoesNothing()
    {
        tvtest::MsgRecorder msgs;
        // Heads clicked before "Data": neither list gets bound, neither find state turns fresh,
        // and no message comes up.
        form()->cmdCard->click(0);
        form()->cmdAgent->click(2);
        QVERIFY(!form()->flxCard->model()->isBound());
        QVERIFY(!form()->flxAgent->model()->isBound());
        QVERIFY(!form()->cardFind.fresh);
        QVERIFY(!form()->agentFind.fresh);
        QCOMPARE(msgs.shown().size(), 0);
    }

    // A failed load or sort ends the command and leaves the list as it was.
    void databaseErrorsLeaveTheList()
    {
        tvtest::MsgRecorder msgs;
        cardsByNumber();
        // Changing this Location row is what makes the sort and the reload below fail; the number
        // order must remain and no message is shown.
        tv::Db.Execute(QStringLiteral("Update Location SET [Name] = 'Gone' WHERE [Type] = 0"));
        pressHead(form()->cmdCard, 1);
        QCOMPARE(column0(form()->flxCard), kByNumber);
        form()->cmdGetDataCard->click();
        QCOMPARE(column0(form()->flxCard), kByNumber);
        QCOMPARE(msgs.shown().size(), 0);
    }

    // A list of a card file that cannot be read (another program holds it)
    // says so, never comes up empty without a word.
    void readErrorIsShownNotAnEmptyList_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::newRow("cards") << false;
        QTest::newRow("contacts") << true;
    }
    void readErrorIsShownNotAnEmptyList()
    {
        QFETCH(bool, contacts);
        tvtest::MsgRecorder msgs;
        // The guard clears the read fault when the slot ends, even when a check returns early.
        const auto noFault = qScopeGuard([] { dao::testing::setReadFault({}); });
        // Every SQL text naming MainData or Agent fails with SQLITE_BUSY; any other SQL runs
        // normally.
        dao::testing::setReadFault([](const QString &sql) { return sql.contains(QLatin1String("MainData")) || sql.contains(QLatin1String("Agent")) ? SQLITE_BUSY : 0; });
        (contacts ? form()->cmdGetDataAgent : form()->cmdGetDataCard)->click();
        // Exactly one message, and it names the lock.
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
    }

    // ---- Finding ----------------------------------------------------------------

    void findFirst_data()
    {
        // Rows of this table: "12" in name order hits Aardvark (120) first, the first row by name
        // whose number holds "12".
        QTest::addColumn<int>("order");     // head pressed before the find
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("card");      // card of the hit row; 0: none
        QTest::addColumn<int>("column");
        QTest::newRow("12 in number order") << 0 << "12" << 12 << 0;
        QTest::newRow("12 in name order") << 1 << "12" << 120 << 0;
        // "12 Zebra" reads as a number, so the number column is searched for the whole text, and
        // no number holds it, although card 500's name does.
        QTest::newRow("a number and a word search the numbers") << 0 << "12 Zebra" << 0 << 0;
        QTest::newRow("0.6 rounds to 1: numbers") << 0 << "0.6" << 0 << 0;
        // "0.6" rounds to 1, so numbers are searched and none holds it; "0.5" rounds to 0, so
        // names are searched and "Release 0.5" (card 8) is hit.
        QTest::newRow("0.5 rounds to 0: names") << 0 << "0.5" << 8 << 1;
        // "&HC" reads as a number, so card 500's name, which holds "&HC", is never searched.
        QTest::newRow("hexadecimal number") << 0 << "&HC" << 0 << 0;
        QTest::newRow("negative number: names") << 0 << "-3" << 500 << 1;
        QTest::newRow("any letter case") << 0 << "MANGO" << 112 << 1;
        QTest::newRow("trailing blank kept") << 0 << "zebra " << 30 << 1;
        // The leading blanks are kept in the text, so "  mango" matches no name.
        QTest::newRow("leading blanks kept") << 0 << "  mango" << 0 << 1;
        QTest::newRow("pattern characters are plain text") << 0 << "Z*" << 0 << 1;
    }
    void findFirst()
    {
        QFETCH(int, order);
        QFETCH(QString, text);
        QFETCH(int, card);
        QFETCH(int, column);
        form()->cmdGetDataCard->click();
        pressHead(form()->cmdCard, order);
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(text);
        form()->cmdSearch->click();
        // The find state keeps the text exactly as typed.
        QCOMPARE(form()->cardFind.text, text);
        if (card == 0) {
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), kNotThere);
            QCOMPARE(msgs.shown().last().style, int(tv::vbOKOnly));
            // A find without a hit leaves the state fresh at row 0, so the next ">>" starts again
            // from the top.
            QVERIFY(form()->cardFind.fresh);
            QCOMPARE(form()->cardFind.row, 0);
            return;
        }
        QCOMPARE(msgs.shown().size(), 0);
        const QPoint hit = currentCell(form()->flxCard);
        QCOMPARE(hit.x(), column);
        // The number column and its sort button stay in view.
        QCOMPARE(form()->flxCard->horizontalScrollBar()->value(), 0);
        QCOMPARE(form()->flxCard->TextMatrix(hit.y(), 0).toInt(), card);
        QCOMPARE(form()->cardFind.row, hit.y());
        QCOMPARE(form()->cardFind.col, column);
        QVERIFY(!form()->cardFind.fresh);
        // The first hit of a new find leaves "<<" as it was.
        QVERIFY(!form()->cmdFindPrev->isEnabled());
    }

    void blankFindTextDoesNothing()
    {
        cardsByNumber();
        // The current row is moved to 4 first, so the check below shows a blank text moves
        // nothing.
        form()->flxCard->setRow(4);
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("   "));
        form()->cmdSearch->click();
        QCOMPARE(msgs.shown().size(), 0);
        QCOMPARE(form()->flxCard->Row(), 4);
        // A text of blanks only counts as no text: the state stays fresh and its text is stored
        // empty.
        QVERIFY(form()->cardFind.fresh);
        QVERIFY(form()->cardFind.text.isEmpty());
    }

    // ">>" and "<<" walk the hits, with the end and beginning messages.
    void findNextAndPrevious()
    {
        cardsByNumber();   // 1 Acme Ltd, 2 acme trading, 3 Beta Corp, ...
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("acme"));
        // One click and what must follow it: the current row, the message (empty when none) and
        // whether "<<" is on.
        struct Step
        {
            QPushButton *button;
            int row;             // current row afterwards
            QString message;
            bool prevEnabled;
        };
        // "acme" in number order hits rows 1 and 2: ">>" to each, ">>" past row 2 gives the end
        // message and stays, "<<" back to 1, "<<" again gives the beginning message and turns off,
        // then ">>" goes to 2 again.
        const QList<Step> steps = {
            {form()->cmdSearch, 1, {}, false},
            {form()->cmdSearch, 2, {}, true},
            {form()->cmdSearch, 2, kEnd, true},
            {form()->cmdFindPrev, 1, {}, true},
            {form()->cmdFindPrev, 1, kBeginning, false},
            {form()->cmdSearch, 2, {}, true},
        };
        for (int i = 0; i < steps.size(); ++i) {
            const Step &s = steps.at(i);
            // Cleared before each click, so lastPrompt is empty when the click shows nothing.
            msgs.clear();
            s.button->click();
            // The step number is the failure message, telling which step went wrong.
            const QByteArray at = QByteArray::number(i);
            QVERIFY2(currentCell(form()->flxCard) == QPoint(1, s.row), at);
            QVERIFY2(form()->cardFind.row == s.row, at);
            QVERIFY2(msgs.lastPrompt() == s.message, at);
            QVERIFY2(form()->cmdFindPrev->isEnabled() == s.prevEnabled, at);
        }
    }

    void typingStartsAgainFromTheTop()
    {
        cardsByNumber();   // ... 6: 12 Zebra, 7: 30 Zebra Stripes
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("zebra"));
        form()->cmdSearch->click();
        form()->cmdSearch->click();
        // Two ">>" have walked to row 7, 30 Zebra Stripes.
        QCOMPARE(form()->cardFind.row, 7);
        // Typing in the box makes the next ">>" start from the top again: "zebr" hits row 6 and
        // does not go on below row 7.
        QTest::keyClick(form()->txtName, Qt::Key_Backspace);
        QCOMPARE(form()->txtName->text(), QStringLiteral("zebr"));
        form()->cmdSearch->click();
        QCOMPARE(form()->cardFind.row, 6);
        QCOMPARE(msgs.shown().size(), 0);
    }

    void sortStartsAgainFromTheTop()
    {
        cardsByNumber();
        form()->txtName->setText(QStringLiteral("acme"));
        form()->cmdSearch->click();
        form()->cmdSearch->click();
        QVERIFY(form()->cmdFindPrev->isEnabled());
        // A new sort starts the find again: "<<" at once gives the beginning message and turns
        // off, and ">>" then hits row 2, Acme Ltd, since row 1, Aardvark, does not hold "acme".
        pressHead(form()->cmdCard, 1);   // Aardvark, Acme Ltd, acme trading, ...
        tvtest::MsgRecorder msgs;
        form()->cmdFindPrev->click();
        QCOMPARE(msgs.lastPrompt(), kBeginning);
        QVERIFY(!form()->cmdFindPrev->isEnabled());
        msgs.clear();
        form()->cmdSearch->click();
        QCOMPARE(currentCell(form()->flxCard), QPoint(1, 2));
        QCOMPARE(msgs.shown().size(), 0);
    }

    void contactFindColumn_data()
    {
        QTest::addColumn<int>("head");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("column");
        // The number and first-name heads search first names: "smith" hits Smithers (card 12) in
        // column 1, not Smith.
        QTest::newRow("number head: first names") << 0 << "smith" << 12 << 1;
        QTest::newRow("first-name head: first names") << 1 << "smith" << 12 << 1;
        // Only the last-name head searches last names: "smith" hits Smith (card 1), and "jo" hits
        // Jones, row 3 by last name.
        QTest::newRow("last-name head: last names") << 2 << "smith" << 1 << 2;
        QTest::newRow("last names only under their head") << 2 << "jo" << 12 << 2;
        QTest::newRow("first names otherwise") << 0 << "jo" << 1 << 1;
        // A text that reads as a number searches the card numbers under any head.
        QTest::newRow("a number: card numbers") << 2 << "12" << 12 << 0;
    }
    void contactFindColumn()
    {
        QFETCH(int, head);
        QFETCH(QString, text);
        QFETCH(int, card);
        QFETCH(int, column);
        form()->cmdGetDataAgent->click();
        pressHead(form()->cmdAgent, head);
        tvtest::MsgRecorder msgs;
        form()->txtAgent->setText(text);
        form()->cmdFindFirst->click();
        QCOMPARE(msgs.shown().size(), 0);
        const QPoint hit = currentCell(form()->flxAgent);
        QCOMPARE(hit.x(), column);
        QCOMPARE(form()->flxAgent->TextMatrix(hit.y(), 0).toInt(), card);
        // The contact list keeps its own find state.
        QCOMPARE(form()->agentFind.row, hit.y());
        // The card list's find state is left at row 0.
        QCOMPARE(form()->cardFind.row, 0);
    }

    void contactFindNextAndPrevious()
    {
        form()->cmdGetDataAgent->click();
        // "john" hits rows 3 and 4 by first name, John and Johnny.
        pressHead(form()->cmdAgent, 1);   // Anna, Jane, John, Johnny, Smithers
        tvtest::MsgRecorder msgs;
        form()->txtAgent->setText(QStringLiteral("john"));
        form()->cmdFindFirst->click();
        form()->cmdFindFirst->click();
        QCOMPARE(currentCell(form()->flxAgent), QPoint(1, 4));
        QVERIFY(form()->cmdPrev->isEnabled());
        form()->cmdPrev->click();
        QCOMPARE(currentCell(form()->flxAgent), QPoint(1, 3));
        QCOMPARE(msgs.shown().size(), 0);
        form()->cmdPrev->click();
        QCOMPARE(msgs.lastPrompt(), kBeginning);
        QVERIFY(!form()->cmdPrev->isEnabled());
    }

    // ">>" to the end and "<<" back to the beginning, in a list sorted by a
    // head whose column holds the same key in several rows (those keep their
    // stored order) and letters of other scripts in either case.
    void findWalksTheSortedOrder_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<int>("head");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("rows");   // rows hit, top to bottom
        // Each row lists every row hit, top to bottom; "delta" hits the four Deltas, rows 4 to 7,
        // in their stored order.
        QTest::newRow("cards, name, duplicates") << false << 1 << "delta" << 1 << QList<int>{4, 5, 6, 7};
        QTest::newRow("cards, name, upper case finds lower") << false << 1 << "ÄRGER" << 1 << QList<int>{2, 3};
        QTest::newRow("cards, name, lower case finds upper") << false << 1 << "ä" << 1 << QList<int>{2, 3};
        // "a" hits Alpha, ärger Bau (through "Bau") and the Deltas, but not Ärger in row 2.
        QTest::newRow("cards, name, a is not ä") << false << 1 << "a" << 1 << QList<int>{1, 3, 4, 5, 6, 7};
        QTest::newRow("cards, name, Greek small") << false << 1 << "σοφ" << 1 << QList<int>{8, 9};
        QTest::newRow("cards, name, Greek capital") << false << 1 << "ΣΟΦ" << 1 << QList<int>{8, 9};
        // In number order, cards 1 to 9 fill rows 1 to 9, so "DELTA" hits cards 1, 6, 7 and 9.
        QTest::newRow("cards, number") << false << 0 << "DELTA" << 1 << QList<int>{1, 6, 7, 9};
        QTest::newRow("contacts, last name, duplicates") << true << 2 << "mü" << 2 << QList<int>{2, 3, 4};
        QTest::newRow("contacts, last name, capitals") << true << 2 << "MÜLLER" << 2 << QList<int>{2, 3, 4};
        QTest::newRow("contacts, first name") << true << 1 << "öL" << 1 << QList<int>{5};
        QTest::newRow("contacts, first name, Greek") << true << 1 << "σ" << 1 << QList<int>{6};
        // Head -1 leaves the contacts in the order "Data" loaded them; card 3 is stored fourth, so
        // "3" hits row 4 in the number column.
        QTest::newRow("contacts, stored order, card numbers") << true << -1 << "3" << 0 << QList<int>{4};
    }
    void findWalksTheSortedOrder()
    {
        QFETCH(bool, contacts);
        QFETCH(int, head);
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(QList<int>, rows);
        // This slot needs its own rows: the default form and file go, and the case fixture opens
        // at a new path with a new Search.
        delete m_form.data();
        tvtest::closeCardFile();
        openFixture(nextFile(), 0, kCaseCards, kCaseContacts);
        m_form = new Search;
        FlexGrid *grid = contacts ? form()->flxAgent : form()->flxCard;
        QLineEdit *box = contacts ? form()->txtAgent : form()->txtName;
        QPushButton *next = contacts ? form()->cmdFindFirst : form()->cmdSearch;
        QPushButton *prev = contacts ? form()->cmdPrev : form()->cmdFindPrev;
        // The find state of the list under test, read after each click.
        Search::FindState &state = contacts ? form()->agentFind : form()->cardFind;
        (contacts ? form()->cmdGetDataAgent : form()->cmdGetDataCard)->click();
        if (head >= 0)
            pressHead(contacts ? form()->cmdAgent : form()->cmdCard, head);
        // The order is checked before any find, so a wrong sort is told apart from a wrong find.
        if (contacts && head == 1)
            QCOMPARE(column0(grid), kCaseContactsByFirst);
        else if (contacts && head == 2)
            QCOMPARE(column0(grid), kCaseContactsByLast);
        else if (!contacts && head == 1)
            QCOMPARE(column0(grid), kCaseCardsByName);

        tvtest::MsgRecorder msgs;
        box->setText(text);
        for (int i = 0; i < rows.size(); ++i) {
            next->click();
            const QByteArray at = "down " + QByteArray::number(i);
            QVERIFY2(msgs.shown().isEmpty(), at + msgs.lastPrompt().toUtf8());
            QVERIFY2(currentCell(grid) == QPoint(column, rows.at(i)), at);
            QVERIFY2(state.row == rows.at(i) && state.col == column, at);
            // Each hit cell holds the text with letter case ignored.
            QVERIFY2(grid->TextMatrix(rows.at(i), column).contains(text, Qt::CaseInsensitive), at);
        }
        // One ">>" past the last hit gives the end message and leaves the last hit current.
        next->click();
        QCOMPARE(msgs.lastPrompt(), kEnd);
        QCOMPARE(currentCell(grid), QPoint(column, rows.last()));
        msgs.clear();
        // Back up from the second-to-last hit to the first, with no message on the way.
        for (int i = int(rows.size()) - 2; i >= 0; --i) {
            prev->click();
            const QByteArray at = "up " + QByteArray::number(i);
            QVERIFY2(msgs.shown().isEmpty(), at);
            QVERIFY2(currentCell(grid) == QPoint(column, rows.at(i)), at);
            QVERIFY2(state.row == rows.at(i), at);
        }
        // "<<" comes on with the second hit of a find.
        QCOMPARE(prev->isEnabled(), rows.size() > 1);
        prev->click();
        // With one hit "<<" is off, and a click on it shows nothing; lastPrompt is empty since the
        // recorder was cleared.
        QCOMPARE(msgs.lastPrompt(), rows.size() > 1 ? kBeginning : QString());
        QVERIFY(!prev->isEnabled());
        QCOMPARE(currentCell(grid), QPoint(column, rows.first()));
    }

    // A find looks for the text as typed: a text of other white space than
    // blanks is looked for, half a character is looked for as U+FFFD (never
    // as a "?" wildcard), a NUL stays in the text; in the list as loaded
    // and in a sorted one.
    void findsTextAsTyped_data()
    {
        QTest::addColumn<int>("head");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("card");   // 0: none
        // Each case runs twice: head -1 keeps the list as loaded, head 1 sorts it by name.
        for (int head : {-1, 1}) {
            const QByteArray order = head < 0 ? "as loaded: " : "by name: ";
            // The tab hits card 2, "Tab\tName"; the ideographic space matches no name, as no name
            // holds one.
            QTest::newRow(order + "a lone tab") << head << "\t" << 2;
            QTest::newRow(order + "ideographic space") << head << "\u3000" << 0;
            // A lone surrogate is looked for as U+FFFD, which no name holds, so no hit, never one
            // found through a "?".
            QTest::newRow(order + "lone surrogate") << head << QStringLiteral("\xD800") << 0;
            QTest::newRow(order + "surrogate inside") << head << QStringLiteral("A\xDC00m") << 0;
            QTest::newRow(order + "whole emoji") << head << "\U0001F600" << 4;
            // The NUL is kept in the text, so "l", NUL, "N" hits card 3, whose name holds the NUL.
            QTest::newRow(order + "NUL") << head << QStringLiteral("l") + QChar(0) + u'N' << 3;
        }
    }
    void findsTextAsTyped()
    {
        QFETCH(int, head);
        QFETCH(QString, text);
        QFETCH(int, card);
        delete m_form.data();
        tvtest::closeCardFile();
        const QList<CardRow> cards = {{5, QStringLiteral("Zeta")}, {1, QStringLiteral("Acme Ltd")}, {2, QStringLiteral("Tab\tName")},
                                      {3, QStringLiteral("Nul") + QChar(0) + QStringLiteral("Name")},
                                      {4, QStringLiteral("Smile \U0001F600")}};
        openFixture(nextFile(), 0, cards);
        m_form = new Search;
        form()->cmdGetDataCard->click();
        if (head >= 0)
            pressHead(form()->cmdCard, head);
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(text);
        form()->cmdSearch->click();
        QCOMPARE(msgs.lastPrompt(), card ? QString() : kNotThere);
        if (card)
            QCOMPARE(form()->flxCard->TextMatrix(currentCell(form()->flxCard).y(), 0).toInt(), card);
    }

    // A text no row of the column holds: the message of a new find, and
    // nothing moves.
    void findWithoutHit_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<QString>("text");
        // "Ärgér" finds nothing since é is not e; "D*a" finds nothing since "*" is plain text.
        QTest::newRow("cards: e is not é") << false << "Ärgér";
        QTest::newRow("cards: pattern characters") << false << "D*a";
        // Under the last-name head "Bernd", a first name, is not looked for.
        QTest::newRow("contacts: last names only under their head") << true << "Bernd";
    }
    void findWithoutHit()
    {
        QFETCH(bool, contacts);
        QFETCH(QString, text);
        delete m_form.data();
        tvtest::closeCardFile();
        openFixture(nextFile(), 0, kCaseCards, kCaseContacts);
        m_form = new Search;
        FlexGrid *grid = contacts ? form()->flxAgent : form()->flxCard;
        (contacts ? form()->cmdGetDataAgent : form()->cmdGetDataCard)->click();
        pressHead(contacts ? form()->cmdAgent : form()->cmdCard, contacts ? 2 : 1);
        // Row 3 is made current first, so the check below shows that a find without a hit moves
        // nothing.
        grid->setRow(3);
        tvtest::MsgRecorder msgs;
        (contacts ? form()->txtAgent : form()->txtName)->setText(text);
        (contacts ? form()->cmdFindFirst : form()->cmdSearch)->click();
        QCOMPARE(msgs.lastPrompt(), kNotThere);
        QCOMPARE(grid->Row(), 3);
        QVERIFY((contacts ? form()->agentFind : form()->cardFind).fresh);
    }

    // A hit far down a long list is shown without reading the rows above
    // it, and the rows around it are the right ones.
    void findFarDownReadsOnlyAroundTheHit_data()
    {
        QTest::addColumn<int>("head");
        QTest::newRow("by number") << 0;
        QTest::newRow("by name") << 1;
    }
    void findFarDownReadsOnlyAroundTheHit()
    {
        QFETCH(int, head);
        // 5000 generated cards, stored in the scattered order of openFixture.
        constexpr int kMany = 5000;
        delete m_form.data();
        tvtest::closeCardFile();
        openFixture(nextFile(), kMany);
        m_form = new Search;
        // The window is shown and exposed, so the grid has a viewport whose top row can be
        // checked.
        form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        FlexGrid *grid = form()->flxCard;
        form()->cmdGetDataCard->click();
        pressHead(form()->cmdCard, head);
        // By name "Card 1", "Card 10", "Card 100", "Card 1000", "Card 1001" ...,
        // "Card 999": card 4900 stands where the sorted texts put it.
        QStringList names;
        for (int n = 1; n <= kMany; ++n)
            names << QStringLiteral("Card %1").arg(n);
        names.sort();
        // In number order card 4900 is on row 4900; by name, its row is its index in the sorted
        // names plus one.
        const int row = head == 0 ? 4900 : int(names.indexOf(QStringLiteral("Card 4900"))) + 1;
        // In both orders the hit lies more than 4000 rows down.
        QVERIFY(row > 4000);
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("card 4900"));
        form()->cmdSearch->click();
        QCOMPARE(msgs.shown().size(), 0);
        QCOMPARE(currentCell(grid), QPoint(1, row));
        QCOMPARE(grid->TextMatrix(row, 0), QStringLiteral("4900"));
        // Lets the scroll to the hit happen before rowAt is read.
        QCoreApplication::processEvents();
        // rowAt counts model rows, so row - 1 at the top means the hit is shown as the list's top
        // row.
        QCOMPARE(grid->rowAt(0), row - 1);
        // Fewer than 2000 of the 5000 rows have been read.
        QVERIFY2(grid->model()->fetchedRows() < 2000, QByteArray::number(grid->model()->fetchedRows()));
        // The grid holds every row of the list, read or not.
        QCOMPARE(grid->Rows(), kMany + 1);
        // The rows shown around the hit follow on from it.
        for (int r = row - 3; r <= row + 3; ++r)
            QCOMPARE(grid->TextMatrix(r, 1), head == 0 ? QStringLiteral("Card %1").arg(r) : names.at(r - 1));
        // ">>" goes on below and "<<" back up, still without reading it all.
        form()->cmdSearch->click();
        QCOMPARE(msgs.lastPrompt(), kEnd);
        form()->txtName->setText(QStringLiteral("card 490"));
        form()->cmdSearch->click();
        // "card 490" hits Card 490 first and then Card 4900, next to it in either order.
        const int first = head == 0 ? 490 : int(names.indexOf(QStringLiteral("Card 490"))) + 1;
        QCOMPARE(form()->cardFind.row, first);
        form()->cmdSearch->click();
        QCOMPARE(form()->cardFind.row, row);
        form()->cmdFindPrev->click();
        QCOMPARE(form()->cardFind.row, first);
        QVERIFY2(grid->model()->fetchedRows() < 2000, QByteArray::number(grid->model()->fetchedRows()));
    }

    // A list of many cards opens with its first rows only; a find shows the
    // hit at the top of the list, and one without a hit reads no rows.
    void findReadsALongListAsItGoes()
    {
        delete m_form.data();
        tvtest::closeCardFile();
        // 2000 generated cards.
        openFixture(nextFile(), 2000);
        m_form = new Search;
        form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        cardsByNumber();
        // After loading, not every row has been read and the model is not at its end.
        QVERIFY(form()->flxCard->model()->fetchedRows() < 2000);
        QVERIFY(!form()->flxCard->model()->atEnd());
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("card 1500"));
        form()->cmdSearch->click();
        QCOMPARE(currentCell(form()->flxCard), QPoint(1, 1500));
        QCoreApplication::processEvents();
        // The hit, row 1500, is the top row; rowAt counts model rows, hence 1499.
        QCOMPARE(form()->flxCard->rowAt(0), 1499);
        // "card 150" is in the names of cards 150 and 1500 to 1509.
        form()->txtName->setText(QStringLiteral("card 150"));
        form()->cmdSearch->click();
        QCOMPARE(form()->cardFind.row, 150);
        for (int expected : {1500, 1501, 1502}) {
            form()->cmdSearch->click();
            QCOMPARE(form()->cardFind.row, expected);
        }
        form()->cmdFindPrev->click();
        // "<<" goes back from 1502 to 1501.
        QCOMPARE(form()->cardFind.row, 1501);
        form()->txtName->setText(QStringLiteral("no such card"));
        form()->cmdSearch->click();
        QCOMPARE(msgs.lastPrompt(), kNotThere);
        // A find without a hit still leaves the model short of its end.
        QVERIFY(!form()->flxCard->model()->atEnd());
    }

    void findTextNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Each text and the number FindTextNumber reads from it: a number ends at the first
        // letter.
        QTest::newRow("whole") << "12" << 12.0;
        QTest::newRow("then a word") << "12 abc" << 12.0;
        // Blanks, tabs and line breaks between digits are dropped, so " 1 2\t3\n" gives 123.
        QTest::newRow("blanks between digits") << " 1 2\t3\n" << 123.0;
        QTest::newRow("decimal") << "0.6" << 0.6;
        QTest::newRow("sign") << "-3" << -3.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // D marks an exponent as E does: 2d2 is 200.
        QTest::newRow("D exponent") << "2d2" << 200.0;
        QTest::newRow("hexadecimal") << "&Hff" << 255.0;
        // Four hexadecimal digits read as a signed 16-bit value, so &HFFFF is -1.
        QTest::newRow("16-bit hexadecimal is signed") << "&HFFFF" << -1.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        // A text with no number gives 0, including "-" alone and "&" before plain digits.
        QTest::newRow("ampersand alone") << "&12" << 0.0;
    }
    void findTextNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The doubles are compared exactly.
        QCOMPARE(tv::FindTextNumber(text), value);
    }

    // ---- Going to a card ----------------------------------------------------------

    void goToCard_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<bool>("dirtyForm");
        QTest::addColumn<bool>("refuses");
        QTest::newRow("Card button") << false << false << false;
        QTest::newRow("double click") << true << false << false;
        QTest::newRow("card form saves its card first") << false << true << false;
        QTest::newRow("card form keeps its changes") << false << true << true;
    }
    void goToCard()
    {
        QFETCH(bool, doubleClick);
        QFETCH(bool, dirtyForm);
        QFETCH(bool, refuses);
        delete m_form.data();
        // A local main window, so the Search window and the card form open inside it; the hook
        // records tv::CurrentCardIndex each time the card form would be shown.
        tv::Main main;
        main.show();
        QList<qint32> cardFormOn;
        tv::formHooks().showCardForm = [&cardFormOn] { cardFormOn.append(tv::CurrentCardIndex); };
        // Card 3, Beta Corp, is the card the open card form holds.
        tv::CurrentCardIndex = 3;
        QPointer<QMdiSubWindow> cardForm;
        if (dirtyForm) {
            // The card form opens as a child window, and with tv::CardDirty set its close must
            // save or refuse.
            cardForm = main.AddChild(new CardForm(refuses));
            cardForm->show();
            tv::CardDirty = true;
        }
        m_form = tv::ShowBrowseLists();
        QVERIFY(form());
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        form()->cmdGetDataCard->click();
        form()->txtName->setText(QStringLiteral("mango"));
        // "mango" makes Mango, card 112, the current row.
        form()->cmdSearch->click();
        {
            // Signals are blocked, so setting "12" in the number box triggers nothing of its own.
            QSignalBlocker quiet(main.txtSeek);
            main.txtSeek->setText(QStringLiteral("12"));
        }
        if (doubleClick) {
            FlexGrid *g = form()->flxCard;
            const QRect cell = g->visualRect(g->currentIndex());
            // Double click on the middle of the current cell, the hit.
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            form()->cmdToCard->click();
        }
        // Deferred deletes are delivered, so windows that closed are gone and their QPointers null
        // before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A refusing card form: the current card stays 3, the card form is never shown, both
        // windows stay and card 3 is unchanged.
        if (refuses) {
            QCOMPARE(tv::CurrentCardIndex, 3);
            QVERIFY(cardFormOn.isEmpty());
            QVERIFY(cardForm);
            QVERIFY(form());
            QVERIFY(!form()->parentWidget()->isHidden());
            QCOMPARE(cardNameOf(3), QStringLiteral("Beta Corp"));
        } else {
            // Otherwise card 112 becomes current, the card form is shown once on it, and both the
            // Search window and the old card form are gone.
            QCOMPARE(tv::CurrentCardIndex, 112);
            QCOMPARE(cardFormOn, QList<qint32>{112});
            QVERIFY(!form());
            QVERIFY(!cardForm);
            // A save the closing card form made went to its own card.
            QCOMPARE(cardNameOf(3), dirtyForm ? QStringLiteral("Saved by the form") : QStringLiteral("Beta Corp"));
            QCOMPARE(cardNameOf(112), QStringLiteral("Mango"));
        }
        // The number box is cleared (by the Card button, or by the card view).
        QCOMPARE(main.txtSeek->text(), QString());
        delete m_form.data();
    }

    void goToCardWithoutDataRowDoesNothing()
    {
        tv::Main main;
        int shown = 0;
        tv::formHooks().showCardForm = [&shown] { ++shown; };
        tv::CurrentCardIndex = 3;
        // No list is loaded, so neither a double click nor the Card button goes to any card.
        form()->flxCard_DblClick();
        form()->cmdToCard->click();
        QCOMPARE(tv::CurrentCardIndex, 3);
        QCOMPARE(shown, 0);
    }

    // The contact list's button only clears the number box.
    void contactButtonClearsTheNumberBox()
    {
        tv::Main main;
        int shown = 0;
        tv::formHooks().showCardForm = [&shown] { ++shown; };
        // The contact list is loaded and row 2 made current before the button is clicked.
        form()->cmdGetDataAgent->click();
        form()->flxAgent->setRow(2);
        {
            QSignalBlocker quiet(main.txtSeek);
            main.txtSeek->setText(QStringLiteral("12"));
        }
        tv::CurrentCardIndex = 3;
        form()->cmdToAgent->click();
        // The number box is cleared, while the current card, the card form and the Search window
        // all stay as they were.
        QCOMPARE(main.txtSeek->text(), QString());
        QCOMPARE(tv::CurrentCardIndex, 3);
        QCOMPARE(shown, 0);
        QVERIFY(form());
    }

    void helpOpensTheSearchTopic()
    {
        // A help file with the anchor is made next to the program only if none is there, and the
        // guard removes it afterwards.
        const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Telvora.html");
        const bool made = !QFileInfo::exists(file);
        if (made) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html><body><a name=\"topic147\"></a>Search</body></html>");
        }
        const auto removeMade = qScopeGuard([&] {
            if (made)
                QFile::remove(file);
        });
        for (QPushButton *b : {form()->CmdHelp, form()->CmdHelp1}) {
            // Any help window is deleted first, so each button's click must open one of its own.
            delete tv::helpWindow();
            b->click();
            QVERIFY2(tv::helpWindow(), qPrintable(b->objectName()));
        }
    }

    // The main window's "List of Customers/Contacts" opens the lists only
    // on an open card file that holds cards.
    void openedByTheToolBar_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("opens");
        QTest::newRow("cards") << "cards" << true;
        QTest::newRow("no card") << "empty" << false;
        QTest::newRow("no card file") << "none" << false;
    }
    void openedByTheToolBar()
    {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        delete m_form.data();
        // Three setups: "cards" keeps the fixture, "empty" deletes every card, "none" closes the
        // card file.
        if (file == QLatin1String("empty"))
            tv::Db.Execute(QStringLiteral("Delete * from MainData"));
        else if (file == QLatin1String("none"))
            tvtest::closeCardFile();
        tv::Main main;
        // The search forms are registered before the tool bar click goes through Main.
        tv::registerSearchForms();
        tvtest::MsgRecorder msgs;
        main.ltTool_ButtonClick(19);
        // Search::instance() tells whether the click brought a Search window up.
        m_form = Search::instance();
        QCOMPARE(bool(form()), opens);
        if (opens) {
            QCOMPARE(main.GetActive(), qint32(tv::ActiveSearch));
            QCOMPARE(form()->SSTab1->currentIndex(), 1);
        }
        // No message comes up in any of the three cases, including those that open nothing.
        QCOMPARE(msgs.shown().size(), 0);
    }

    // The window opens as a child window of the main window, one at a time.
    void openedByTheMainWindow()
    {
        delete m_form.data();
        tv::Main main;
        m_form = tv::ShowBrowseLists();
        QVERIFY(form());
        QCOMPARE(Search::instance(), form());
        // The form's parent is a child window in the main window's MDI area.
        auto *sub = qobject_cast<QMdiSubWindow *>(form()->parentWidget());
        QVERIFY(sub);
        QCOMPARE(sub->mdiArea(), main.mdiArea());
        QCOMPARE(main.GetActive(), qint32(tv::ActiveSearch));
        // The focus waits on the "Data" button of the tab shown.
        QCOMPARE(form()->focusWidget(), form()->cmdGetDataCard);
        form()->SSTab1->setCurrentIndex(0);
        QCOMPARE(form()->focusWidget(), form()->cmdGetDataAgent);
        // A second call gives the same form and adds no child window.
        QCOMPARE(tv::ShowBrowseLists(), form());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        // Closing the child window, once deferred deletes are delivered, leaves no Search
        // instance.
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Search::instance());
    }
};

QTEST_MAIN(TestBrowseLists)
#include "tst_browselists.moc"
