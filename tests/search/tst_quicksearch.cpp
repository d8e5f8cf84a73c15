/*
 * Drives the quick search window through its card, contact and telephone tabs against a small card
 * file built fresh for every test, and checks the rows each grid shows, their order and the
 * messages the user sees. init writes the file with openFixture and addRow, clears the static
 * contact order and creates a new fQSearch; cleanup deletes it, resets the form hooks and closes
 * the file, so no state passes between tests. Searches start by pressing Return in a box or by
 * calling a click handler, and column0, rowTexts and tvtest::MsgRecorder read the results back.
 */
#include "TestSupport.h"
#include "platform/Help.h"
#include "platform/engine/Dao.h"
#include "search/SearchForms.h"
#include "search/fQSearch.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

#include <sqlite3.h>

using tv::fQSearch;
using tv::FlexGrid;

namespace {

// One MainData row: n goes into Index@ and name into Company, the design's main field.
struct CardRow
{
    qint32 n;
    // A phone of a single blank is still written, because addRow skips only values whose text is
    // empty; cards 3 to 10 thus get a blank Phone rather than an unset one.
    QString name, phone;
};

// Names chosen for the pattern characters users type.
const QList<CardRow> kCards = {
    {1, QStringLiteral("Zeta Acme"), QStringLiteral("555-0101")},
    {2, QStringLiteral("acme trading"), QStringLiteral("777-1234")},
    {3, QStringLiteral("Beta 50% Off"), QStringLiteral(" ")},
    {4, QStringLiteral("under_score"), QStringLiteral(" ")},
    {5, QStringLiteral("Star*Corp"), QStringLiteral(" ")},
    {6, QStringLiteral("Hash#9"), QStringLiteral(" ")},
    {7, QStringLiteral("O'Neil Bros"), QStringLiteral(" ")},
    {8, QStringLiteral("Acme Ltd"), QStringLiteral(" ")},
    {10, QStringLiteral("Bracket[x]"), QStringLiteral(" ")},
};

// One Agent row tied to a card by number; card 99 has no card in kCards, so the telephone search
// shows its card name as empty.
struct ContactRow
{
    qint32 card;
    // first is stored in Name and last in the column named 1, as openFixture maps them.
    QString first, last;
    QString tel1, tel2, cell, fax;   // columns 7, 8, 9, 10
};

// The phones are spread over tel1, tel2, cell and fax so each telephone column gets hit: 555-12
// fits John by tel1, Ghost by tel2 and Johnny by fax.
const QList<ContactRow> kContacts = {
    {1, QStringLiteral("John"), QStringLiteral("Smith"), QStringLiteral("555-1234"), {}, {}, {}},
    {2, QStringLiteral("Jane"), QStringLiteral("Doe"), {}, {}, QStringLiteral("555-9876"), {}},
    {99, QStringLiteral("Ghost"), QStringLiteral("Nobody"), {}, QStringLiteral("555-1299"), {}, {}},
    {3, QStringLiteral("Johnny"), QStringLiteral("Adams"), {}, {}, {}, QStringLiteral("555-1277")},
    {8, QStringLiteral("Anna"), QStringLiteral("Zorn"), QStringLiteral("999"), {}, {}, {}},
};

// Appends one row through a table-type recordset, setting only values whose text is not empty; an
// empty QString or null variant leaves that column at its default, while an integer always has
// non-empty text and is set.
void addRow(const QString &table, const QVariantMap &values)
{
    dao::Recordset rs = tv::Db.OpenRecordset(table, dao::dbOpenTable);
    rs.AddNew();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().toString().isEmpty())
            rs.setValue(it.key(), it.value());
    }
    rs.Update();
    rs.Close();
}

// Deletes any earlier row for key before adding the new one, so tOptions holds one row per key.
void setOption(const QString &key, const QString &value)
{
    tv::Db.Execute(QStringLiteral("Delete * from tOptions WHERE txtKey = ?"), {key});
    addRow(QStringLiteral("tOptions"), {{QStringLiteral("txtKey"), key}, {QStringLiteral("tVal"), value}});
}

// A card file with the cards and contacts above, open as the program's file.
void openFixture(const QString &path)
{
    // Company is the main field and Phone and City are two text fields; Phone is the field that
    // FieldDial names below.
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.fields = {{1, QStringLiteral("Phone"), tv::FieldText}, {1, QStringLiteral("City"), tv::FieldText}};
    // The file is written and then adopted as the open file; addRow works through tv::Db, so the
    // rows can only be added after this.
    tv::WriteCardFile(path, d);
    tv::AdoptNewCardFile(path);
    for (const CardRow &c : kCards)
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), c.n}, {QStringLiteral("Company"), c.name},
                                            {QStringLiteral("Phone"), c.phone}, {QStringLiteral("City"), QStringLiteral(" ")},
                                            {QStringLiteral("Remarks"), QStringLiteral(" ")}});
    // Contacts are added in kContacts order, the order the telephone test expects its matches in.
    for (const ContactRow &c : kContacts)
        addRow(QStringLiteral("Agent"), {{QStringLiteral("Index"), c.card}, {QStringLiteral("Name"), c.first},
                                         {QStringLiteral("1"), c.last}, {QStringLiteral("7"), c.tel1},
                                         {QStringLiteral("8"), c.tel2}, {QStringLiteral("9"), c.cell},
                                         {QStringLiteral("10"), c.fax}});
    // FieldDial names the card field the telephone search looks in; telephoneWithoutUsableOption
    // removes it or changes it.
    setOption(QStringLiteral("FieldDial"), QStringLiteral("Phone"));
}

// Column 0 of every data row read so far, after reading them all.
QList<int> column0(FlexGrid *g)
{
    g->model()->fetchAll();
    QList<int> out;
    // Row 0 holds the column titles, so data starts at row 1; a cell that is not a number reads as
    // 0.
    for (int r = 1; r < g->Rows(); ++r)
        out.append(g->TextMatrix(r, 0).toInt());
    return out;
}

// Texts of every column of one row; row 0 gives the titles, which the tests compare with the
// designed headers.
QStringList rowTexts(FlexGrid *g, int row)
{
    QStringList out;
    for (int c = 0; c < g->Cols(); ++c)
        out.append(g->TextMatrix(row, c));
    return out;
}

// Card numbers in kCards order, 1 to 8 and then 10, the order a search lists them in when nothing
// else orders them.
QList<int> allCards()
{
    QList<int> out;
    for (const CardRow &c : kCards)
        out.append(c.n);
    return out;
}

// Message texts the tests expect for a refused apostrophe and for a card or contact search that
// finds nothing.
const QString kApostrophe = QStringLiteral("This string cannot contain the apostrophe ( ' ) character");
const QString kTextNotFound = QStringLiteral("Text not found.");

// A card form stand-in: closing it saves its card (the current card) when
// it holds changes, or refuses to close and keeps them.
class CardForm : public QWidget
{
public:
    // refuse decides what closing does while tv::CardDirty is set; with the flag clear the window
    // always closes.
    explicit CardForm(bool refuse) : m_refuse(refuse) { setObjectName(QStringLiteral("ShowTable")); }

protected:
    // The save goes to tv::CurrentCardIndex as it is at the moment of closing, so goToCard can
    // tell whether the window closed before the current card changed.
    void closeEvent(QCloseEvent *e) override
    {
        if (tv::CardDirty && m_refuse) {
            // Ignoring the event keeps the window open and tv::CardDirty set, which is how
            // goToCard sees that the jump to another card is called off.
            e->ignore();
            return;
        }
        if (tv::CardDirty) {
            tv::Db.Execute(QStringLiteral("Update MainData SET [Company] = ? WHERE [Index@] = ?"),
                           {QStringLiteral("Saved by the form"), tv::CurrentCardIndex});
            // Clearing the flag marks the card saved, so a second close writes nothing.
            tv::CardDirty = false;
        }
        e->accept();
    }

private:
    bool m_refuse;
};

// Reads a card's Company straight from the database, apart from any grid; an unknown number gives
// an empty string.
QString cardNameOf(qint32 n)
{
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select [Company] from MainData where [Index@] = ?"), {n});
    const QString name = rs.Eof() ? QString() : rs.Fields(0).toString();
    rs.Close();
    return name;
}

}  // namespace

// Each test slot runs between init and cleanup; a _data slot feeds rows to the slot of the same
// name.
class TestQuickSearch : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    // Counts the files written so each test gets a new one, cards1.ddb, cards2.ddb and so on, in
    // the temporary folder.
    int m_file = 0;
    // A QPointer because some tests let the program close and delete the window; it then reads as
    // null and the delete in cleanup does nothing.
    QPointer<fQSearch> m_form;

    fQSearch *form() { return m_form.data(); }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        // Closing first keeps a file left open by a failed test from staying the program's file.
        tvtest::closeCardFile();
        openFixture(m_folder.path(QStringLiteral("cards%1.ddb").arg(++m_file)));
        // strAgentOrder is static, so a sort chosen in one test would otherwise order the contacts
        // of the next.
        fQSearch::strAgentOrder.clear();
        // The window is created on its own, outside tv::Main; tests that need the main window
        // delete it and open their own.
        m_form = new fQSearch;
    }
    void cleanup()
    {
        delete m_form.data();
        // Resets the hooks that later tests set, whose lambdas capture locals that are gone once
        // the test ends.
        tv::formHooks() = {};
        tvtest::closeCardFile();
    }

    // ---- The window -----------------------------------------------------

    void windowAsLoaded()
    {
        // The window opens on the Cards tab with the first button of each sort group pressed, so
        // cards and contacts start out ordered by number.
        QCOMPARE(form()->windowTitle(), QStringLiteral("Quick Search"));
        QCOMPARE(form()->objectName(), QStringLiteral("fQSearch"));
        auto *tabs = form()->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Telephone No."));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Contacts"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Cards"));
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(form()->cmdCard->isPressed(0));
        QVERIFY(form()->cmdAgent->isPressed(0));
        // The third card column has no title; the second column's title is the design's main
        // field.
        QCOMPARE(rowTexts(form()->flxCard, 0), (QStringList{"No.", "Company", ""}));
        QCOMPARE(rowTexts(form()->flxAgent, 0), (QStringList{"Number ", "Name ", "Last Name"}));
        QCOMPARE(rowTexts(form()->gridNumber, 0), (QStringList{"No. ", "Card Name ", "Name ", "Last Name ", "Telephone 1 ",
                                                               "Telephone 2 ", "Cellular ", "Fax"}));
        QCOMPARE(rowTexts(form()->gridFTel, 0), (QStringList{"No. ", "Card Name ", "Telephone "}));
        // Widths are in the unit that setWidthTwips takes; gridNumber's designed width gives 1619
        // for column 1, as gridInitFollowsTheGridsWidth checks again.
        QCOMPARE(form()->flxCard->ColWidth(1), 3900);
        QCOMPARE(form()->gridNumber->ColWidth(1), 1619);
        QCOMPARE(form()->gridNumber->ColWidth(4), 1200);
        QCOMPARE(form()->gridNumber->ColWidth(7), 1400);
        QCOMPARE(form()->gridFTel->ColWidth(1), 3135);
    }

    // tip is always compared, but text only for buttons and labels, so the caption given for a
    // line edit is not checked.
    void controlsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("txtTeleph") << "txtTeleph" << "" << "Enter Telephone Number or Part  of Number and Click Here";
        QTest::newRow("cmdFindNumber") << "cmdFindNumber" << "Search" << "First Enter Number and Click to Search";
        QTest::newRow("Label1(1)") << "Label1(1)" << "Telephone from Contact  List" << "";
        QTest::newRow("OPTaG") << "OPTaG" << "Contact  List" << "Print Telephone Numbers from Contact Fields";
        QTest::newRow("cmdFindFirst") << "cmdFindFirst" << "Search"
                                      << "Click to View Requested Contact  -- Each Click Will Show Additional Options";
        QTest::newRow("Label2") << "Label2" << "Search  by First Name" << "Enter First Name of Contact Only";
        QTest::newRow("cmdAgent(1)") << "cmdAgent(1)" << "First Name" << "Click to Order Contacts  According to First Name";
        QTest::newRow("cmdSearch") << "cmdSearch" << "&Search"
                                   << "Click to View Card Options -- Each Click Will Show Additional Options";
        QTest::newRow("cmdCard(1)") << "cmdCard(1)" << "Name" << "Click to Order Cards Alphabetically";
        QTest::newRow("cmdToCard") << "cmdToCard" << "Card" << "Choose Card and Click to View";
        QTest::newRow("CmdHelp1(0)") << "CmdHelp1(0)" << "Help" << "";
    }
    void controlsByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        // Names are looked up exactly as they stand, brackets included.
        QWidget *w = form()->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->toolTip(), tip);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
        else if (auto *l = qobject_cast<QLabel *>(w))
            QCOMPARE(l->text(), text);
        // Every row also checks that the four grids exist, so a missing grid fails whichever row
        // runs.
        for (const char *grid : {"flxCard", "flxAgent", "gridNumber", "gridFTel"})
            QVERIFY(form()->findChild<FlexGrid *>(QString::fromLatin1(grid)));
    }

    // ---- Cards ----------------------------------------------------------

    void cardSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("cards");
        // Matching ignores letter case and looks for the text anywhere in the name: acme finds
        // Zeta Acme, acme trading and Acme Ltd.
        QTest::newRow("part of a name, any case") << "acme" << QList<int>{1, 2, 8};
        QTest::newRow("blanks around") << "  ACME  " << QList<int>{1, 2, 8};
        QTest::newRow("empty lists every card") << "" << allCards();
        QTest::newRow("blanks list every card") << "   " << allCards();
        // % and _ find only the names that hold them (cards 3 and 4), so they are not taken as SQL
        // wildcards.
        QTest::newRow("percent is literal") << "%" << QList<int>{3};
        QTest::newRow("underscore is literal") << "_" << QList<int>{4};
        // * matches any text and ? any one character, so either one alone lists every card.
        QTest::newRow("star is a pattern") << "*" << allCards();
        QTest::newRow("question mark is a pattern") << "?" << allCards();
        // # matches one digit: Beta 50% Off and Hash#9 hold digits, and no other name does.
        QTest::newRow("hash is any digit") << "#" << QList<int>{3, 6};
        // The ? stands for the c of acme, so cards 1, 2 and 8 are found.
        QTest::newRow("pattern inside") << "a?m" << QList<int>{1, 2, 8};
        // An unmatched [ is looked for as a plain character and finds Bracket[x].
        QTest::newRow("lone bracket") << "[" << QList<int>{10};
        QTest::newRow("nothing found") << "no such card" << QList<int>{};
    }
    void cardSearch()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, cards);
        // Recording starts before the search, so every message the search causes is counted.
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(text);
        QTest::keyClick(form()->txtName, Qt::Key_Return);
        QCOMPARE(column0(form()->flxCard), cards);
        // A search that finds nothing shows one exclamation message; one that finds cards shows
        // none.
        if (cards.isEmpty()) {
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.lastPrompt(), kTextNotFound);
            QCOMPARE(msgs.shown().last().style, int(tv::vbExclamation));
        } else {
            QCOMPARE(msgs.shown().size(), 0);
            // The first data row's name must equal the database's, so the grid shows the Company
            // of the right card.
            QCOMPARE(form()->flxCard->TextMatrix(1, 1), cardNameOf(cards.first()));
        }
        // The title keeps the main field's name after a search.
        QCOMPARE(form()->flxCard->TextMatrix(0, 1), QStringLiteral("Company"));
    }

    // Every search looks for the text as typed: only blanks are trimmed (a
    // tab, a line break or another kind of space is looked for), half a
    // character is looked for as U+FFFD (never as a "?" wildcard) and a
    // NUL stays in the text.
    void textsAreSearchedAsTyped_data()
    {
        QTest::addColumn<QString>("box");   // cards, first, last, phone
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("cards");
        QTest::addColumn<QString>("message");
        // The telephone tab shows this text instead of kTextNotFound.
        const QString phoneNotFound = QStringLiteral("Number not found.");
        QTest::newRow("cards: tab before a name") << "cards" << "\tAcme" << QList<int>{} << kTextNotFound;
        // A lone tab is not trimmed: it finds card 11, whose name holds a tab and which the test
        // adds itself.
        QTest::newRow("cards: a lone tab") << "cards" << "\t" << QList<int>{11} << "";
        QTest::newRow("cards: line break") << "cards" << "\r\nAcme" << QList<int>{} << kTextNotFound;
        QTest::newRow("cards: no-break space") << "cards" << "\u00A0Acme" << QList<int>{} << kTextNotFound;
        QTest::newRow("cards: ideographic space") << "cards" << "Acme\u3000" << QList<int>{} << kTextNotFound;
        // Plain blanks are trimmed, leaving Acme and so cards 1, 2 and 8, as in cardSearch.
        QTest::newRow("cards: blanks") << "cards" << "  Acme " << QList<int>{1, 2, 8} << "";
        QTest::newRow("cards: lone surrogate") << "cards" << QStringLiteral("\xD800") << QList<int>{} << kTextNotFound;
        QTest::newRow("cards: surrogate inside") << "cards" << QStringLiteral("a\xDC00m") << QList<int>{} << kTextNotFound;
        // A whole emoji finds card 13, whose name ends with the same emoji.
        QTest::newRow("cards: whole emoji") << "cards" << "\U0001F600" << QList<int>{13} << "";
        // l, NUL, N finds card 12, whose name holds a NUL between Nul and Name.
        QTest::newRow("cards: NUL") << "cards" << QStringLiteral("l") + QChar(0) + u'N' << QList<int>{12} << "";
        QTest::newRow("first name: tab") << "first" << "\t" << QList<int>{} << kTextNotFound;
        QTest::newRow("first name: line break") << "first" << "\r\n" << QList<int>{} << kTextNotFound;
        QTest::newRow("first name: lone surrogate") << "first" << QStringLiteral("J\xD800") << QList<int>{} << kTextNotFound;
        QTest::newRow("last name: tab") << "last" << "\tDoe" << QList<int>{} << kTextNotFound;
        QTest::newRow("last name: blanks") << "last" << " Doe  " << QList<int>{2} << "";
        QTest::newRow("phone: tab") << "phone" << "\t0101" << QList<int>{} << phoneNotFound;
        QTest::newRow("phone: lone surrogate") << "phone" << QStringLiteral("555\xD800") << QList<int>{} << phoneNotFound;
    }
    void textsAreSearchedAsTyped()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QList<int>, cards);
        QFETCH(QString, message);
        // Cards 11 to 13 exist only in this test, since each init builds a new file.
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), 11}, {QStringLiteral("Company"), QStringLiteral("Tab\tName")}});
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), 12}, {QStringLiteral("Company"), QStringLiteral("Nul") + QChar(0) + QStringLiteral("Name")}});
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), 13}, {QStringLiteral("Company"), QStringLiteral("Smile \U0001F600")}});
        tvtest::MsgRecorder msgs;
        // box picks the edit; the phone tab's card results land in gridFTel, and both name boxes
        // fill flxAgent.
        QLineEdit *edit = box == u"cards" ? form()->txtName : box == u"first" ? form()->txtAgent
                        : box == u"last"  ? form()->txtSname : form()->txtTeleph;
        FlexGrid *grid = box == u"cards" ? form()->flxCard : box == u"phone" ? form()->gridFTel : form()->flxAgent;
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        // An empty message means none is expected, and lastPrompt is then compared with an empty
        // string.
        QCOMPARE(msgs.lastPrompt(), message);
        QCOMPARE(column0(grid), cards);
    }

    void apostropheIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("cards") << "txtName";
        QTest::newRow("first name") << "txtAgent";
        QTest::newRow("last name") << "txtSname";
        QTest::newRow("telephone") << "txtTeleph";
    }
    void apostropheIsRefused()
    {
        QFETCH(QString, box);
        // A first search fills the card list, so the test can show that the refused search leaves
        // it alone.
        form()->txtName->setText(QStringLiteral("acme"));
        form()->cmdSearch_Click();
        // The window must be shown and exposed, and the box's tab made current, before the box can
        // hold focus.
        form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        auto *edit = form()->findChild<QLineEdit *>(box);
        form()->SSTab1->setCurrentWidget(edit->parentWidget());
        // The text holds an apostrophe, and the search is refused whatever else it holds.
        edit->setText(QStringLiteral("O'Neil 5555"));
        tvtest::MsgRecorder msgs;
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), kApostrophe);
        // Plain OK style, unlike the exclamation shown when text is not found.
        QCOMPARE(msgs.shown().last().style, int(tv::vbOKOnly));
        QCOMPARE(edit->text(), QStringLiteral("O'Neil 5555"));
        // The whole text is selected and the box keeps focus, ready for the user to type over it.
        QCOMPARE(edit->selectedText(), edit->text());
        QVERIFY(edit->hasFocus());
        // Nothing was searched: the card list is as it was.
        QCOMPARE(column0(form()->flxCard), (QList<int>{1, 2, 8}));
    }

    void cardSort_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("sortText");   // the box's text when the button is pressed
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("cards");
        // Sorted by name regardless of case: Acme Ltd, acme trading, Zeta Acme.
        QTest::newRow("alphabetically") << "acme" << "acme" << 1 << QList<int>{8, 2, 1};
        QTest::newRow("by number") << "acme" << "acme" << 0 << QList<int>{1, 2, 8};
        // The sort searches again with the box's current trimmed text: o finds Beta 50% Off,
        // O'Neil Bros, Star*Corp and under_score, listed by name.
        QTest::newRow("text changed after the search") << "acme" << "   o" << 1 << QList<int>{3, 7, 5, 4};
        // The sort accepts an apostrophe that the search refuses, and O'Neil finds card 7.
        QTest::newRow("apostrophe typed after the search") << "Bros" << "O'Neil" << 1 << QList<int>{7};
        // The apostrophes are matched as characters of the name, so nothing is found and no
        // message is shown.
        QTest::newRow("apostrophe that matches nothing") << "acme" << "x' OR 'a'='a" << 1 << QList<int>{};
    }
    void cardSort()
    {
        QFETCH(QString, searchText);
        QFETCH(QString, sortText);
        QFETCH(int, button);
        QFETCH(QList<int>, cards);
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(searchText);
        form()->cmdSearch_Click();
        // Messages from the first search are dropped so that only the sort's are counted.
        msgs.clear();
        form()->txtName->setText(sortText);
        // A pressed button is released first so that the click presses it; a click on a pressed
        // button releases it, as cardSortThatDoesNothing shows.
        if (form()->cmdCard->isPressed(button))
            form()->cmdCard->setPressed(button, false);
        form()->cmdCard->click(button);
        QVERIFY(form()->cmdCard->isPressed(button));
        QCOMPARE(column0(form()->flxCard), cards);
        QCOMPARE(msgs.shown().size(), 0);
        // The sorted list shows every column of the cards; two are titled.
        QCOMPARE(form()->flxCard->Cols(), 5);
        QCOMPARE(rowTexts(form()->flxCard, 0), (QStringList{"No.", "Company", "", "", ""}));
    }

    void cardSortThatDoesNothing_data()
    {
        QTest::addColumn<QString>("sortText");
        QTest::addColumn<bool>("releaseClick");
        // A blank box gives the sort nothing to look for, so the list from the search stays.
        QTest::newRow("blank box") << "   " << false;
        // With the button already pressed the click releases it, and a release sorts nothing.
        QTest::newRow("click that releases the button") << "o" << true;
    }
    void cardSortThatDoesNothing()
    {
        QFETCH(QString, sortText);
        QFETCH(bool, releaseClick);
        form()->txtName->setText(QStringLiteral("acme"));
        form()->cmdSearch_Click();
        form()->txtName->setText(sortText);
        form()->cmdCard->setPressed(1, releaseClick);
        form()->cmdCard->click(1);
        QCOMPARE(column0(form()->flxCard), (QList<int>{1, 2, 8}));
        // Three columns show the list is still the search's, not the five of a sort.
        QCOMPARE(form()->flxCard->Cols(), 3);
    }

    // An error inside the card search never leaves the list on a result
    // set that failed to open; an error in the sort leaves the list alone.
    void failedCardSearchShowsAnEmptyList()
    {
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("acme"));
        form()->cmdSearch_Click();
        QCOMPARE(column0(form()->flxCard), (QList<int>{1, 2, 8}));
        // The design now names a main field the cards table lacks.
        tv::Db.Execute(QStringLiteral("Update Location SET [Name] = 'Gone' WHERE [Type] = 0"));
        // The sort fails on the missing field and leaves the list from the earlier search as it
        // was.
        form()->cmdCard->click(1);
        QCOMPARE(column0(form()->flxCard), (QList<int>{1, 2, 8}));
        msgs.clear();
        // The search fails as well; the grid is left with its titles only, unbound and on row 0,
        // and the user sees the not-found message.
        form()->cmdSearch_Click();
        QCOMPARE(form()->flxCard->Rows(), 1);
        QVERIFY(!form()->flxCard->model()->isBound());
        QCOMPARE(form()->flxCard->Row(), 0);
        QCOMPARE(msgs.lastPrompt(), kTextNotFound);
        // Going to a card from the empty list does nothing.
        tv::CurrentCardIndex = 5;
        // Row 0 is the title row, so there is no card to go to.
        form()->flxCard_DblClick();
        QCOMPARE(tv::CurrentCardIndex, 5);
    }

    // A card file that cannot be read (another program holds it) is said
    // so: never "not found", never an empty list without a word.
    void readErrorIsNoTextNotFound_data()
    {
        QTest::addColumn<QString>("box");   // cards, contacts, phone
        QTest::addColumn<QString>("table");   // whose reads fail
        QTest::newRow("cards") << "cards" << "MainData";
        QTest::newRow("contacts") << "contacts" << "Agent";
        QTest::newRow("telephone numbers") << "phone" << "Agent";
    }
    void readErrorIsNoTextNotFound()
    {
        QFETCH(QString, box);
        QFETCH(QString, table);
        tvtest::MsgRecorder msgs;
        // The guard clears the fault even when a failing QCOMPARE returns early, so later tests
        // read normally.
        const auto noFault = qScopeGuard([] { dao::testing::setReadFault({}); });
        // Every read whose SQL names the table gets SQLITE_BUSY, while all other SQL runs as
        // usual.
        dao::testing::setReadFault([table](const QString &sql) { return sql.contains(table) ? SQLITE_BUSY : 0; });
        QLineEdit *edit = box == QLatin1String("cards") ? form()->txtName : box == QLatin1String("contacts") ? form()->txtAgent : form()->txtTeleph;
        // 555-1 has five characters, enough for the telephone length check; j is enough for a name
        // search.
        edit->setText(box == QLatin1String("phone") ? QStringLiteral("555-1") : QStringLiteral("j"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Exactly one message, and it names the lock rather than saying nothing was found.
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
    }

    // ---- Contacts -----------------------------------------------------------

    void contactSearch_data()
    {
        QTest::addColumn<QStringList>("searches");   // "F:text" first name, "L:text" last name
        QTest::addColumn<QList<int>>("cards");
        QTest::addColumn<QString>("firstRow");
        // A first-name search lists by card number: John (1) and then Johnny (3).
        QTest::newRow("first name") << QStringList{"F:john"} << QList<int>{1, 3} << "1|John|Smith";
        // Doe, Nobody and Zorn hold an o and are listed by last name; Ghost's card 99 has no card
        // but is still listed.
        QTest::newRow("last name, ordered by it") << QStringList{"L:o"} << QList<int>{2, 99, 8} << "2|Jane|Doe";
        // zzz finds nothing but sets the order to last name, so j then lists Adams, Doe, Smith.
        QTest::newRow("first name after a last-name search keeps its order")
            << QStringList{"L:zzz", "F:j"} << QList<int>{3, 2, 1} << "3|Johnny|Adams";
        QTest::newRow("blanks around") << QStringList{"F:  JOHN "} << QList<int>{1, 3} << "1|John|Smith";
        // ? and * act as patterns: only Jane has n as its third letter.
        QTest::newRow("pattern characters") << QStringList{"F:J?n*"} << QList<int>{2} << "2|Jane|Doe";
    }
    void contactSearch()
    {
        QFETCH(QStringList, searches);
        QFETCH(QList<int>, cards);
        QFETCH(QString, firstRow);
        tvtest::MsgRecorder msgs;
        for (const QString &s : searches) {
            // F: entries go to the first-name box and any other to the last-name box; the
            // two-character prefix is cut off.
            QLineEdit *box = s.startsWith(u'F') ? form()->txtAgent : form()->txtSname;
            box->setText(s.mid(2));
            QTest::keyClick(box, Qt::Key_Return);
        }
        QCOMPARE(column0(form()->flxAgent), cards);
        QCOMPARE(rowTexts(form()->flxAgent, 1).join(u'|'), firstRow);
        QCOMPARE(msgs.shown().size(), searches.size() - 1);   // only the "zzz" search finds nothing
    }

    void contactSearchWithNothingToFind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("message");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "    " << false;
        QTest::newRow("not found") << "Xavier" << true;
    }
    void contactSearchWithNothingToFind()
    {
        QFETCH(QString, text);
        QFETCH(bool, message);
        // A first search for j lists cards 1, 2 and 3 and sets strAgentQuery.
        form()->txtAgent->setText(QStringLiteral("j"));
        form()->cmdFindFirst_Click();
        tvtest::MsgRecorder msgs;
        form()->txtAgent->setText(text);
        // Empty or blank text runs no search and leaves list and query as they were; text that
        // finds nothing empties both and shows a message.
        form()->cmdFindFirst_Click();
        QCOMPARE(msgs.shown().size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(msgs.lastPrompt(), kTextNotFound);
            QCOMPARE(msgs.shown().last().style, int(tv::vbExclamation));
            QCOMPARE(form()->flxAgent->Rows(), 1);
        } else {
            QCOMPARE(column0(form()->flxAgent), (QList<int>{1, 2, 3}));
        }
        // The sort buttons act only on a search that ran.
        QVERIFY(form()->strAgentQuery.isEmpty() != message);
    }

    void contactSort_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("cards");
        QTest::newRow("card number") << 0 << QList<int>{1, 2, 3};
        // By first name: Jane, John, Johnny.
        QTest::newRow("first name") << 1 << QList<int>{2, 1, 3};
        // By last name: Adams, Doe, Smith.
        QTest::newRow("last name") << 2 << QList<int>{3, 2, 1};
    }
    void contactSort()
    {
        QFETCH(int, button);
        QFETCH(QList<int>, cards);
        form()->txtAgent->setText(QStringLiteral("j"));
        form()->cmdFindFirst_Click();
        // Released first so the click presses the button.
        form()->cmdAgent->setPressed(button, false);
        form()->cmdAgent->click(button);
        QCOMPARE(column0(form()->flxAgent), cards);
        QCOMPARE(rowTexts(form()->flxAgent, 0), (QStringList{"Number ", "Name ", "Last Name"}));
        // A later search keeps no sort of the buttons.
        form()->cmdFindFirst_Click();
        QCOMPARE(column0(form()->flxAgent), (QList<int>{1, 2, 3}));
    }

    void contactSortBeforeAnySearchDoesNothing()
    {
        tvtest::MsgRecorder msgs;
        // init cleared the static order and no search has run, so the sort has no query and the
        // grid keeps only its titles.
        form()->cmdAgent->click(2);
        QCOMPARE(form()->flxAgent->Rows(), 1);
        QCOMPARE(msgs.shown().size(), 0);
    }

    void lastNameSearchAfterwardsSortedByFirstName()
    {
        form()->txtSname->setText(QStringLiteral("o"));
        // The last-name search lists Doe, Nobody and Zorn; button 1, unpressed since init, then
        // orders them by first name.
        form()->cmdFindSName_Click();
        form()->cmdAgent->click(1);
        QCOMPARE(column0(form()->flxAgent), (QList<int>{8, 99, 2}));   // Anna, Ghost, Jane
    }

    // ---- Telephone numbers ----------------------------------------------------

    void telephoneSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("contactRows");
        QTest::addColumn<QList<int>>("cardRows");
        QTest::addColumn<QString>("message");
        // Rows read as No., Card Name, Name, Last Name, Telephone 1, Telephone 2, Cellular, Fax;
        // no card Phone holds 555-12, so gridFTel stays empty.
        QTest::newRow("contacts, one without a card")
            << "555-12"
            << QStringList{"1|Zeta Acme|John|Smith|555-1234|||", "99||Ghost|Nobody||555-1299||",
                           "3|Beta 50% Off|Johnny|Adams||||555-1277"}
            << QList<int>{} << "";
        QTest::newRow("cellular") << "9876" << QStringList{"2|acme trading|Jane|Doe|||555-9876|"} << QList<int>{} << "";
        // 0101 appears only in card 1's Phone, the field FieldDial names, so only gridFTel gets a
        // row.
        QTest::newRow("card field only") << "0101" << QStringList{} << QList<int>{1} << "";
        // Trimmed to 1234, it fits John's telephone 1 and card 2's Phone 777-1234.
        QTest::newRow("both") << " 1234 " << QStringList{"1|Zeta Acme|John|Smith|555-1234|||"} << QList<int>{2} << "";
        // The five characters pass the four-character check, then 9 alone is looked for: Jane's
        // cellular, Ghost's telephone 2 and Anna's 999.
        QTest::newRow("four blanks and a digit") << "    9"
                                                 << QStringList{"2|acme trading|Jane|Doe|||555-9876|", "99||Ghost|Nobody||555-1299||",
                                                                "8|Acme Ltd|Anna|Zorn|999|||"}
                                                 << QList<int>{} << "";
        QTest::newRow("nothing") << "4242" << QStringList{} << QList<int>{} << "Number not found.";
        // % is looked for as a character, so no number fits.
        QTest::newRow("percent is literal") << "55%5" << QStringList{} << QList<int>{} << "Number not found.";
    }
    void telephoneSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, contactRows);
        QFETCH(QList<int>, cardRows);
        QFETCH(QString, message);
        tvtest::MsgRecorder msgs;
        form()->txtTeleph->setText(text);
        QTest::keyClick(form()->txtTeleph, Qt::Key_Return);
        // Whole rows are compared for gridNumber, since the card name and each telephone column
        // show where the match came from.
        QStringList rows;
        for (int r = 1; r < form()->gridNumber->Rows(); ++r)
            rows.append(rowTexts(form()->gridNumber, r).join(u'|'));
        QCOMPARE(rows, contactRows);
        QCOMPARE(column0(form()->gridFTel), cardRows);
        if (message.isEmpty()) {
            QCOMPARE(msgs.shown().size(), 0);
        } else {
            QCOMPARE(msgs.lastPrompt(), message);
            QCOMPARE(msgs.shown().last().style, int(tv::vbExclamation));
        }
        QCOMPARE(rowTexts(form()->gridFTel, 0), (QStringList{"No. ", "Card Name ", "Telephone "}));
        // The telephone cell must show the model's text for the first row unchanged.
        if (!cardRows.isEmpty())
            QCOMPARE(form()->gridFTel->TextMatrix(1, 2), form()->gridFTel->model()->cellText(0, 2));
    }

    void telephoneTextTooShort()
    {
        form()->txtTeleph->setText(QStringLiteral("555-12"));
        // A first search fills gridNumber with three contacts plus its title row.
        form()->cmdFindNumber_Click();
        tvtest::MsgRecorder msgs;
        // Three characters, the blank counted, are fewer than the four asked for, so the grid
        // keeps its four rows.
        form()->txtTeleph->setText(QStringLiteral(" 12"));
        form()->cmdFindNumber_Click();
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Enter at least 4 digits."));
        QCOMPARE(msgs.shown().last().style, int(tv::vbOKOnly));
        QCOMPARE(form()->gridNumber->Rows(), 4);
    }

    // Without a usable "FieldDial" option only the contacts are searched
    // and the card list keeps what it showed.
    void telephoneWithoutUsableOption_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("no option") << "";
        QTest::newRow("other letter case") << "phone";
        QTest::newRow("no such field") << "Fax";
    }
    void telephoneWithoutUsableOption()
    {
        QFETCH(QString, option);
        form()->txtTeleph->setText(QStringLiteral("0101"));
        form()->cmdFindNumber_Click();
        // With Phone as the option, 0101 finds card 1.
        QCOMPARE(column0(form()->gridFTel), (QList<int>{1}));
        // No row at all; phone differs from the field's name in letter case; Fax is not a card
        // field.
        if (option.isEmpty())
            tv::Db.Execute(QStringLiteral("Delete * from tOptions"));
        else
            setOption(QStringLiteral("FieldDial"), option);
        tvtest::MsgRecorder msgs;
        form()->txtTeleph->setText(QStringLiteral("1234"));
        // 1234 finds John among the contacts, so no message is shown even though the cards were
        // not searched.
        form()->cmdFindNumber_Click();
        QCOMPARE(column0(form()->gridFTel), (QList<int>{1}));
        QCOMPARE(form()->gridNumber->Rows(), 2);
        QCOMPARE(msgs.shown().size(), 0);
    }

    // With no telephone field chosen the cards cannot be searched: the user
    // is told what is missing, not that the number is nowhere.
    void telephoneWithoutChosenFieldSaysWhatIsMissing_data() { telephoneWithoutUsableOption_data(); }
    void telephoneWithoutChosenFieldSaysWhatIsMissing()
    {
        QFETCH(QString, option);
        if (option.isEmpty())
            tv::Db.Execute(QStringLiteral("Delete * from tOptions"));
        else
            setOption(QStringLiteral("FieldDial"), option);
        tvtest::MsgRecorder msgs;
        form()->txtTeleph->setText(QStringLiteral("0101"));   // on card 1 only
        form()->cmdFindNumber_Click();
        // With no contact holding 0101, the one message names the missing field instead of Number
        // not found.
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("No telephone field is chosen; choose one in Options > Options."));
        QCOMPARE(msgs.shown().last().style, int(tv::vbExclamation));
    }

    void gridInitFollowsTheGridsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("second");
        // The designed width gives the column widths that windowAsLoaded reads.
        QTest::newRow("designed") << 7275 << 1619;
        QTest::newRow("wider") << 8000 << 1800;
        // The row names say these widths put column 1 exactly halfway, once rounding down and once
        // up; both give the even 1620.
        QTest::newRow("half rounds to even, down") << 7282 << 1620;
        QTest::newRow("half rounds to even, up") << 7278 << 1620;
    }
    void gridInitFollowsTheGridsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, second);
        form()->gridNumber->setWidthTwips(width);
        // GridInit sets the widths again from the grid's current width, and column 0 stays 600
        // whatever that width is.
        form()->GridInit();
        QCOMPARE(form()->gridNumber->ColWidth(0), 600);
        QCOMPARE(form()->gridNumber->ColWidth(1), second);
    }

    // Each tab's Help opens the help window at the search topic.
    void helpOpensTheSearchTopic()
    {
        // The help file the program looks for beside itself.
        const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Telvora.html");
        // The file is written only when absent, and the guard removes it only then, so a help file
        // already beside the program is left as it was.
        const bool made = !QFileInfo::exists(file);
        if (made) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A small page holding one named anchor and the word Search.
            f.write("<html><body><a name=\"topic147\"></a>Search</body></html>");
        }
        const auto removeMade = qScopeGuard([&] {
            if (made)
                QFile::remove(file);
        });
        for (const char *name : {"CmdHelp", "CmdHelp1(0)", "CmdHelp2"}) {
            // Deleting the help window first makes each click create it anew, so every button is
            // checked on its own.
            delete tv::helpWindow();
            form()->findChild<QPushButton *>(QString::fromLatin1(name))->click();
            QVERIFY2(tv::helpWindow(), name);
        }
    }

    // ---- Going to a card --------------------------------------------------------

    void goToCard_data()
    {
        QTest::addColumn<bool>("dirtyForm");
        QTest::addColumn<bool>("refuses");
        QTest::newRow("no other window") << false << false;
        QTest::newRow("card form saves its card first") << true << false;
        QTest::newRow("card form keeps its changes") << true << true;
    }
    void goToCard()
    {
        QFETCH(bool, dirtyForm);
        QFETCH(bool, refuses);
        // The window from init is dropped; this test opens quick search through the form hooks, as
        // the program does.
        delete m_form.data();
        tv::Main main;
        QList<qint32> cardFormOn;
        // The hook records which card the card form is shown on instead of opening one.
        tv::formHooks().showCardForm = [&cardFormOn] { cardFormOn.append(tv::CurrentCardIndex); };
        tv::registerSearchForms();
        tv::CurrentCardIndex = 5;
        QPointer<QMdiSubWindow> cardForm;
        if (dirtyForm) {
            // The dirty card form lives in the main window's MDI area beside quick search.
            cardForm = main.AddChild(new CardForm(refuses));
            cardForm->show();
            tv::CardDirty = true;
        }
        tv::formHooks().showQuickSearchCards();
        m_form = fQSearch::instance();
        QVERIFY(form());
        QCOMPARE(form()->SSTab1->currentIndex(), 2);
        form()->txtName->setText(QStringLiteral("acme"));
        form()->cmdSearch_Click();
        // Rows 1 to 3 hold cards 1, 2 and 8, so row 3 is card 8.
        form()->flxCard->setRow(3);   // card 8
        {
            // Signals are blocked so filling txtSeek starts nothing in the main window; the test
            // later checks that the jump empties it.
            QSignalBlocker quiet(main.txtSeek);
            main.txtSeek->setText(QStringLiteral("12"));
        }
        form()->cmdToCard->click();
        // Windows closed by the jump are deleted later; flushing deferred deletes lets the
        // QPointers turn null now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Refused: the jump is called off, the card stays 5, no card form is shown and quick
        // search stays open.
        if (refuses) {
            QCOMPARE(tv::CurrentCardIndex, 5);
            QVERIFY(cardFormOn.isEmpty());
            QVERIFY(cardForm);
            QVERIFY(form());
            QVERIFY(!form()->parentWidget()->isHidden());
            QCOMPARE(cardNameOf(5), QStringLiteral("Star*Corp"));
        } else {
            // The jump goes to card 8, shows the card form once on it and closes both quick search
            // and the dirty card form.
            QCOMPARE(tv::CurrentCardIndex, 8);
            QCOMPARE(cardFormOn, QList<qint32>{8});
            QVERIFY(!form());
            QVERIFY(!cardForm);
            // A save the closing card form made went to its own card.
            QCOMPARE(cardNameOf(5), dirtyForm ? QStringLiteral("Saved by the form") : QStringLiteral("Star*Corp"));
            QCOMPARE(cardNameOf(8), QStringLiteral("Acme Ltd"));
        }
        // txtSeek is emptied whether or not the jump went ahead.
        QCOMPARE(main.txtSeek->text(), QString());
        delete m_form.data();
    }

    void doubleClickWithoutDataRowDoesNothing()
    {
        tv::Main main;
        int shown = 0;
        tv::formHooks().showCardForm = [&shown] { ++shown; };
        tv::CurrentCardIndex = 5;
        tvtest::MsgRecorder msgs;
        form()->txtName->setText(QStringLiteral("no such card"));
        // The search finds nothing, so the grid has only its title row and the double click has no
        // card to go to.
        form()->cmdSearch_Click();
        form()->flxCard_DblClick();
        QCOMPARE(tv::CurrentCardIndex, 5);
        QCOMPARE(shown, 0);
    }

    // Opened while another program holds the card file, quick search says
    // so, once, and offers no window with nothing in it.
    void openingAHeldFileIsTold()
    {
        delete m_form.data();
        tv::Main main;
        tv::registerSearchForms();
        // A second process opens the same database file; its first line says it is ready.
        tvtest::OtherCopy other(QStringLiteral("sqlite"), tv::Db.Name());
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        // An exclusive transaction in that process holds the file, so reads from this one fail.
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        tvtest::MsgRecorder msgs;
        // The request shows one lock message and creates neither the window nor an MDI child.
        main.ClientLab_DblClick();
        QVERIFY(!fQSearch::instance());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 0);
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
        // Free again, it opens.
        QCOMPARE(other.ask(QStringLiteral("rollback")), QStringLiteral("ok 0"));
        main.ClientLab_DblClick();
        m_form = fQSearch::instance();
        QVERIFY(form());
    }

    // The main window's card-name double click opens quick search on its
    // "Cards" tab, as one of its child windows; a second request reuses it.
    void openedByTheMainWindow()
    {
        delete m_form.data();
        tv::Main main;
        tv::registerSearchForms();
        main.ClientLab_DblClick();
        m_form = fQSearch::instance();
        QVERIFY(form());
        QCOMPARE(form()->SSTab1->currentIndex(), 2);
        auto *sub = qobject_cast<QMdiSubWindow *>(form()->parentWidget());
        QVERIFY(sub);
        QCOMPARE(sub->mdiArea(), main.mdiArea());
        // The main window records quick search as its active form.
        QCOMPARE(main.GetActive(), qint32(tv::ActiveQuickSearch));
        // Moving to another tab first shows that the second request brings the Cards tab back.
        form()->SSTab1->setCurrentIndex(0);
        tv::formHooks().showQuickSearchCards();
        QCOMPARE(fQSearch::instance(), form());
        QCOMPARE(form()->SSTab1->currentIndex(), 2);
        // Still one child window, so the existing one was reused.
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        // Closing the window forgets the contact search.
        form()->txtAgent->setText(QStringLiteral("j"));
        form()->cmdFindFirst_Click();
        // A search has run, so there is a contact query for the close to forget.
        QVERIFY(!form()->strAgentQuery.isEmpty());
        // Closing the MDI child deletes quick search once deferred deletes are run.
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!fQSearch::instance());
    }
};

// Creates the application object the widgets need and runs every test slot in order.
QTEST_MAIN(TestQuickSearch)
#include "tst_quicksearch.moc"
