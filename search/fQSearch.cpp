// Quick search: finds cards by name, contacts by name, and telephone numbers.
#include "search/fQSearch.h"
#include "search/SearchCommon.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "shell/Main.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <cmath>

namespace tv {

// Shared by every fQSearch window for the whole run. An empty value adds no ORDER BY, so a
// first-name search made before any last-name search comes back in the engine's own order.
QString fQSearch::strAgentOrder;
// A QPointer becomes null when the window it points to is destroyed, so instance() and Load()
// never hand out a deleted window.
QPointer<fQSearch> fQSearch::s_instance;

namespace {

// Shown by showFound both when a search finds no row and when its list cannot be opened for a
// reason other than a file fault.
const QString kTextNotFound = QStringLiteral("Text not found.");

// The Like pattern that finds text anywhere in a value. The user's "*",
// "?" and "#" keep their pattern meaning; the text travels as a bound
// value, never inside the SQL text.
QVariant anywhere(const QString &text)
{
    // Wraps the trimmed text in stars for LIKE, so "ann" becomes "*ann*" and matches "Joanne" as
    // well as "Ann". The result is passed as a bound parameter.
    return QVariant(u'*' + text + u'*');
}

// Makes a named caption for a tab page. The tooltip is set only when one is given, so an empty tip
// leaves the label without one.
QLabel *label(QWidget *parent, const char *name, const QString &caption, const QString &tip = QString())
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        l->setToolTip(tip);
    return l;
}

}  // namespace

// ===========================================================================
// Window

fQSearch::fQSearch(QWidget *parent) : PictureForm(parent)
{
    setObjectName(QStringLiteral("fQSearch"));
    setWindowTitle(QStringLiteral("Quick Search"));
    // Set before the tabs and Form_Load run, so instance() already returns this window while it is
    // being built.
    s_instance = this;

    // The pages are added in the order of the Tab enum (Telephone 0, Contacts 1, Cards 2).
    // SSTab1_Click and Form_Load rely on those indexes matching.
    SSTab1 = listTabs(this, {{QStringLiteral("Telephone No."), [this](QWidget *page) { buildTelephoneTab(page); }},
                             {QStringLiteral("Contacts"), [this](QWidget *page) { buildContactsTab(page); }},
                             {QStringLiteral("Cards"), [this](QWidget *page) { buildCardsTab(page); }}});
    // 7900 by 7400 twips is turned into pixels for the starting size.
    resize(twipsToPx(7900), twipsToPx(7400));

    // Connected before Form_Load, so Form_Load's switch to the Cards tab can reach SSTab1_Click
    // and put the focus in txtName.
    connect(SSTab1, &QTabWidget::currentChanged, this, &fQSearch::SSTab1_Click);
    Form_Load();
}

fQSearch::~fQSearch()
{
    // Drops the last contact search, as closeEvent also does, so no later sort-head click reuses
    // it.
    strAgentQuery.clear();
    strAgentParams.clear();
}

void fQSearch::buildTelephoneTab(QWidget *page)
{
    Label1_0 = label(page, "Label1(0)", QStringLiteral("Requested Tel. No."));
    txtTeleph = textBox(page, "txtTeleph", QStringLiteral("Enter Telephone Number or Part  of Number and Click Here"));
    cmdFindNumber = button(page, "cmdFindNumber", QStringLiteral("Search"), QStringLiteral("First Enter Number and Click to Search"));
    Label1_1 = label(page, "Label1(1)", QStringLiteral("Telephone from Contact  List"));
    gridNumber = listGrid(page, "gridNumber");
    // The contact-number grid starts with no manual rows; cmdFindNumber_Click resets it to zero
    // again before each search adds its rows.
    gridNumber->model()->setManualRows(0);
    // GridInit splits this 7275-twip width among the columns.
    gridNumber->setWidthTwips(7275);
    Label1_2 = label(page, "Label1(2)", QStringLiteral("Telephone from Cards"));
    gridFTel = listGrid(page, "gridFTel");
    gridFTel->setWidthTwips(7275);
    cmdCardTeleph = button(page, "cmdCardTeleph", QStringLiteral("Card"), QStringLiteral("Choose Item and Click to View Card"));
    Frame1 = new QGroupBox(page);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    OPTcARD = new QRadioButton(QStringLiteral("Cards"), Frame1);
    OPTcARD->setObjectName(QStringLiteral("OPTcARD"));
    OPTcARD->setToolTip(QStringLiteral("Click to Receive Telephone Numbers from Card Fields"));
    OPTaG = new QRadioButton(QStringLiteral("Contact  List"), Frame1);
    OPTaG->setObjectName(QStringLiteral("OPTaG"));
    OPTaG->setToolTip(QStringLiteral("Print Telephone Numbers from Contact Fields"));
    cmdPrtAll = button(Frame1, "cmdPrtAll", QStringLiteral("Print"),
                       QStringLiteral("First Choose Telephone List and Click to View Print Options"));
    // The choices keep their captions whole: the frame widens rather than cut them.
    for (QRadioButton *option : {OPTcARD, OPTaG})
        option->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The two list choices and the Print button sit in one row inside the frame.
    auto *fh = new QHBoxLayout(Frame1);
    fh->addWidget(OPTcARD);
    fh->addWidget(OPTaG);
    fh->addWidget(cmdPrtAll);
    CmdHelp2 = button(page, "CmdHelp2", QStringLiteral("Help"), QStringLiteral("Click for Help"));

    // Top to bottom: the search row, the contact-number grid (twice the stretch), the card-number
    // grid, then the buttons.
    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    top->addWidget(Label1_0);
    top->addWidget(txtTeleph, 1);
    top->addWidget(cmdFindNumber);
    v->addLayout(top);
    v->addWidget(Label1_1);
    v->addWidget(gridNumber, 2);
    v->addWidget(Label1_2);
    v->addWidget(gridFTel, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cmdCardTeleph);
    bottom->addWidget(Frame1);
    bottom->addStretch(1);
    bottom->addWidget(CmdHelp2);
    v->addLayout(bottom);

    // Pressing Enter in the box runs the same search as the button.
    connect(txtTeleph, &QLineEdit::returnPressed, this, &fQSearch::cmdFindNumber_Click);
    connect(cmdFindNumber, &QPushButton::clicked, this, &fQSearch::cmdFindNumber_Click);
    // Both lists hold the card number in their first column.
    for (FlexGrid *grid : {gridNumber, gridFTel})
        connect(grid, &FlexGrid::DblClick, this, [this, grid] { GoToCardOfRow(this, grid); });
    // All three Help buttons go to CmdHelp_Click.
    connect(CmdHelp2, &QPushButton::clicked, this, &fQSearch::CmdHelp_Click);
}

void fQSearch::buildContactsTab(QWidget *page)
{
    Label2 = label(page, "Label2", QStringLiteral("Search  by First Name"), QStringLiteral("Enter First Name of Contact Only"));
    txtAgent = textBox(page, "txtAgent", QStringLiteral("Enter First Name of Contact  or Part of Name and Click to Search"));
    cmdFindFirst = button(page, "cmdFindFirst", QStringLiteral("Search"),
                          QStringLiteral("Click to View Requested Contact  -- Each Click Will Show Additional Options"));
    Label3 = label(page, "Label3", QStringLiteral("Search by Last Name"), QStringLiteral("Enter Last Name of Contact"));
    txtSname = textBox(page, "txtSname", QStringLiteral("Enter Last Name of Contact and Click to View Options"));
    cmdFindSName = button(page, "cmdFindSName", QStringLiteral("Search"),
                          QStringLiteral("Click to View Requested Contact -- Each Click Will Show Additional Options"));
    // Heads 0, 1 and 2 are the indexes cmdAgent_Click turns into card number, first name and last
    // name order.
    cmdAgent = sortHeads(page, "cmdAgent", {QStringLiteral("No."), QStringLiteral("First Name"), QStringLiteral("Last Name")},
                         {QStringLiteral("Click to Order Contacts According to Card No."),
                          QStringLiteral("Click to Order Contacts  According to First Name"),
                          QStringLiteral("Click to Order Contacts According to Last  Name")},
                         {700, 1910, 1965}, 0);
    flxAgent = listGrid(page, "flxAgent");
    cmdToAgent = button(page, "cmdToAgent", QStringLiteral("Contacts"), QStringLiteral("Choose Name of  Card and Click to View Contact Card"));
    cmdPrintAgent = button(page, "cmdPrintAgent", QStringLiteral("Print"), QStringLiteral("Click to Print"));
    CmdHelp = button(page, "CmdHelp", QStringLiteral("Help"), QStringLiteral("Click to Help"));

    auto *v = new QVBoxLayout(page);
    auto *first = new QHBoxLayout;
    first->addWidget(Label2);
    first->addWidget(txtAgent, 1);
    first->addWidget(cmdFindFirst);
    v->addLayout(first);
    auto *last = new QHBoxLayout;
    last->addWidget(Label3);
    last->addWidget(txtSname, 1);
    last->addWidget(cmdFindSName);
    v->addLayout(last);
    // The sort heads sit above flxAgent, and that block takes all the spare height of the page.
    v->addWidget(headedGrid(page, cmdAgent, flxAgent, false), 1);
    v->addLayout(listButtonRow(cmdToAgent, cmdPrintAgent, CmdHelp));

    connect(txtAgent, &QLineEdit::returnPressed, this, &fQSearch::cmdFindFirst_Click);
    connect(txtSname, &QLineEdit::returnPressed, this, &fQSearch::cmdFindSName_Click);
    connect(cmdFindFirst, &QPushButton::clicked, this, &fQSearch::cmdFindFirst_Click);
    connect(cmdFindSName, &QPushButton::clicked, this, &fQSearch::cmdFindSName_Click);
    connect(cmdAgent, &ToggleHeads::Click, this, &fQSearch::cmdAgent_Click);
    // A contact's row opens the card the contact belongs to.
    connect(flxAgent, &FlexGrid::DblClick, this, [this] { GoToCardOfRow(this, flxAgent); });
    connect(CmdHelp, &QPushButton::clicked, this, &fQSearch::CmdHelp_Click);
}

void fQSearch::buildCardsTab(QWidget *page)
{
    txtName = textBox(page, "txtName", QStringLiteral("Enter Name of Customer or Part of Name and Click to View Options"));
    cmdSearch = button(page, "cmdSearch", QStringLiteral("&Search"),
                       QStringLiteral("Click to View Card Options -- Each Click Will Show Additional Options"));
    // In cmdCard_Click, head 0 sorts by card number and head 1 by the main name field.
    cmdCard = sortHeads(page, "cmdCard", {QStringLiteral("No."), QStringLiteral("Name")},
                        {QStringLiteral("Click to Order Cards According to Card No."),
                         QStringLiteral("Click to Order Cards Alphabetically")},
                        {700, 3855}, 0);
    flxCard = listGrid(page, "flxCard");
    cmdToCard = button(page, "cmdToCard", QStringLiteral("Card"), QStringLiteral("Choose Card and Click to View"));
    cmdPrint = button(page, "cmdPrint", QStringLiteral("Print"), QStringLiteral("Click to Print"));
    CmdHelp1_0 = button(page, "CmdHelp1(0)", QStringLiteral("Help"));

    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    top->addWidget(txtName, 1);
    top->addWidget(cmdSearch);
    v->addLayout(top);
    v->addWidget(headedGrid(page, cmdCard, flxCard, false), 1);
    v->addLayout(listButtonRow(cmdToCard, cmdPrint, CmdHelp1_0));

    connect(txtName, &QLineEdit::returnPressed, this, &fQSearch::cmdSearch_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &fQSearch::cmdSearch_Click);
    connect(cmdCard, &ToggleHeads::Click, this, &fQSearch::cmdCard_Click);
    connect(flxCard, &FlexGrid::DblClick, this, &fQSearch::flxCard_DblClick);
    connect(cmdToCard, &QPushButton::clicked, this, &fQSearch::cmdToCard_Click);
    setWindowKeys(this, nullptr, nullptr);
    connect(CmdHelp1_0, &QPushButton::clicked, this, &fQSearch::CmdHelp_Click);
}

void fQSearch::Form_Load()
{
    // A card file that cannot be read is told at once, after one wait for
    // the program that holds it, and the window is not offered as if the
    // file held nothing to search.
    try {
        // Called here only to learn early whether the card file can be read; its value is not
        // kept.
        mainField();
    } catch (const dao::EngineError &e) {
        // Only a fault that ShowFileFault reports, by returning true, marks the window unreadable
        // and skips the grid setup. Any other exception lets loading go on.
        if (ShowFileFault(e)) {
            m_unreadable = true;
            return;
        }
    } catch (...) {
    }
    // Each step runs whatever the step before it met.
    using Step = void (fQSearch::*)();
    // The resources load first, then the four grid formats.
    for (Step step : std::initializer_list<Step>{&fQSearch::ResLoader, &fQSearch::initFlxCard, &fQSearch::GridInit,
                                                 &fQSearch::FTelephGridInit, &fQSearch::initFlxAgent}) {
        try {
            (this->*step)();
        } catch (...) {
        }
    }
    // The window opens on the Cards tab, which is the one other forms search through.
    SSTab1->setCurrentIndex(TabCards);
}

void fQSearch::closeEvent(QCloseEvent *e)
{
    // Like the destructor: once the window closes, the sort heads have no contact search to
    // repeat.
    strAgentQuery.clear();
    strAgentParams.clear();
    e->accept();
}

fQSearch *fQSearch::instance()
{
    // Null once the window has been destroyed, and before it is first built.
    return s_instance.data();
}

fQSearch *fQSearch::Load()
{
    // A window that is already loaded is reused, so at most one quick search exists at a time.
    if (s_instance)
        return s_instance.data();
    Main *main = Main::instance();
    // With no main window there is nothing to put the child window into, and none is made.
    if (!main)
        return nullptr;
    auto *form = new fQSearch;
    if (form->m_unreadable) {
        delete form;   // the user was told why
        return nullptr;
    }
    // Handed to the main window as a child but not shown; the caller shows it.
    main->AddChild(form);
    return form;
}

void fQSearch::SSTab1_Click(int tab)
{
    // Each tab starts where typing is expected: its search box.
    if (tab == TabTelephone)
        txtTeleph->setFocus();
    else if (tab == TabContacts)
        txtAgent->setFocus();
    else if (tab == TabCards)
        txtName->setFocus();
}

bool fQSearch::refuseApostrophe(QLineEdit *box)
{
    // With no apostrophe the box is left alone. A true result tells the caller to stop, with the
    // box's text selected for retyping.
    if (!box->text().contains(u'\''))
        return false;
    MsgBox(QStringLiteral("This string cannot contain the apostrophe ( ' ) character"), vbOKOnly);
    box->setFocus();
    box->selectAll();
    return true;
}

// ===========================================================================
// Grid formats

void fQSearch::initFlxCard()
{
    try {
        const QString m = mainField();
        // The second heading is the name of the card file's main field itself, so it follows the
        // file.
        flxCard->setFormatString(QStringLiteral("No.|") + m + u'|');
        // 680 twips for the number and 3900 for the name, left-aligned like text.
        flxCard->setColWidth(0, 680);
        flxCard->setColWidth(1, 3900);
        flxCard->setColAlignment(0, Qt::AlignLeft);
    } catch (...) {
    }
}

void fQSearch::initFlxAgent()
{
    // The three headings follow the column order of the contact query: card number, first name,
    // last name.
    flxAgent->setFormatString(QStringLiteral("Number |Name |Last Name"));
    flxAgent->setColWidth(0, 680);
    flxAgent->setColWidth(1, 1900);
    flxAgent->setColWidth(2, 2000);
    flxAgent->setColAlignment(0, Qt::AlignLeft);
}

void fQSearch::GridInit()
{
    // Eight headings, in the order of the eight fields the telephone query reads.
    gridNumber->setFormatString(
        QStringLiteral("No. |Card Name |Name |Last Name |Telephone 1 |Telephone 2 |Cellular |Fax"));
    gridNumber->setColWidth(0, 600);
    // The card-name column takes a quarter of what is left beside the number.
    const double second = (gridNumber->WidthTwips() - gridNumber->ColWidth(0)) / 4.0 - 50;
    // With the width of 7275 set in buildTelephoneTab: (7275 − 600) / 4 − 50 = 1618.75, which
    // rounds to 1619 twips.
    gridNumber->setColWidth(1, int(std::nearbyint(second)));
    // From the third column on, each starts at 1400 twips; Cols() comes from the format string.
    for (int c = 2; c < gridNumber->Cols(); ++c)
        gridNumber->setColWidth(c, 1400);
    // Column 4, "Telephone 1", is trimmed from 1400 to 1200 twips.
    gridNumber->setColWidth(4, gridNumber->ColWidth(4) - 200);
    for (int c = 0; c < gridNumber->Cols(); ++c)
        gridNumber->setColAlignment(c, Qt::AlignLeft);
}

void fQSearch::FTelephGridInit()
{
    gridFTel->setFormatString(QStringLiteral("No. |Card Name |Telephone "));
    // Fixes the grid at the three headed columns: card number, card name, telephone.
    gridFTel->setCols(3);
    gridFTel->setColWidth(0, 600);
    gridFTel->setColWidth(1, 3135);
    gridFTel->setColWidth(2, 1200);
    for (int c = 0; c < gridFTel->Cols(); ++c)
        gridFTel->setColAlignment(c, Qt::AlignLeft);
}

// ===========================================================================
// Card search and sort

void fQSearch::cmdSearch_Click()
{
    // An apostrophe stops the search before any query is made.
    if (refuseApostrophe(txtName))
        return;
    // A fault that ShowFileFault reports ends the search; any other failure of mainField lets it
    // go on.
    QString m;
    try {
        m = mainField();
    } catch (const dao::EngineError &e) {
        if (ShowFileFault(e))
            return;
    } catch (...) {
    }
    // Leading and trailing blanks are trimmed before the text is wrapped in stars.
    const QString text = trimBlanks(txtName->text());

    // Reads only the card number and the main field, filtered on that same field.
    showFound(flxCard, [&] {
        return Db.OpenQueryList(QStringLiteral("Select [Index@],") + bracket(m) + QStringLiteral(" from MainData where ")
                                    + bracket(m) + QStringLiteral(" LIKE ?"),
                                QVariantList{anywhere(text)});
    });
    // Reapplied after the grid has taken its new rows (or been cleared), so the headings and
    // widths hold either way.
    initFlxCard();
}

void fQSearch::showFound(FlexGrid *grid, const std::function<dao::RowList()> &open)
{
    // Start values for the case where open() throws before any row is read.
    dao::RowList list;
    bool empty = true;
    bool opened = false;
    try {
        // open() runs the caller's query; an exception here means the list was never opened.
        list = open();
        empty = list.IsEmpty();   // its first row read; the rest as shown
        opened = true;
    } catch (const dao::EngineError &e) {
        // A file that cannot be read is no text that was not found.
        if (e.isFileFault()) {
            ShowFileFault(e);
            // After a file fault the grid is cleared and no "Text not found." follows.
            grid->model()->clear();
            return;
        }
    } catch (...) {
    }
    // Any failure other than a file fault is told as text not found, just as an empty result is.
    if (!opened || empty)
        MsgBox(kTextNotFound, vbOKOnly | vbExclamation);
    // A list that failed to open is never shown: the list is empty.
    if (opened)
        grid->model()->setRowList(list);
    else
        grid->model()->clear();
}

void fQSearch::cmdCard_Click(int index, bool pressed)
{
    try {
        // With the box empty, a click on a head does nothing.
        const QString text = trimBlanks(txtName->text());
        if (text.isEmpty())
            return;
        const QString m = mainField();
        // Releasing a head leaves the list as it is.
        if (!pressed)
            return;
        // Head 0 sorts by card number; any other index sorts by the main field.
        const QString key = index == 0 ? QStringLiteral("[Index@]") : bracket(m);
        // The box's text now, which may have changed since the search; it
        // reaches the engine as a bound value whatever it holds.
        dao::RowList list = Db.OpenQueryList(QStringLiteral("Select * from MainData where ") + bracket(m)
                                                 + QStringLiteral(" LIKE ? ORDER BY ") + key,
                                             QVariantList{anywhere(text)});
        // The sorted rows replace the list from the search, and the format is then set again.
        flxCard->model()->setRowList(list);
        initFlxCard();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

// ===========================================================================
// Contacts

void fQSearch::cmdFindFirst_Click()
{
    contactSearch(txtAgent, false);
}

void fQSearch::cmdFindSName_Click()
{
    contactSearch(txtSname, true);
}

void fQSearch::contactSearch(QLineEdit *box, bool byLastName)
{
    if (refuseApostrophe(box))
        return;
    // Cleared before the empty-text check, so an empty box also leaves the sort heads with nothing
    // to repeat.
    strAgentQuery.clear();
    strAgentParams.clear();
    const QString text = trimBlanks(box->text());
    if (text.isEmpty())
        return;
    QString n, l;
    // Reads the names of the first-name field "Name" and the last-name field "1" of the Agent
    // table. A reported file fault ends the search with the query still cleared.
    for (auto [column, name] : {std::pair{&n, QStringLiteral("Name")}, std::pair{&l, QStringLiteral("1")}}) {
        try {
            *column = fieldOf(QStringLiteral("Agent"), name);
        } catch (const dao::EngineError &e) {
            if (ShowFileFault(e))
                return;
        } catch (...) {
        }
    }
    // The search box chooses the filtered column; both columns are always read for the grid.
    const QString f = byLastName ? l : n;
    // For example, a last-name search for "Smi" filters the last-name field with the bound value
    // "*Smi*" and selects the card number, first name and last name.
    strAgentQuery = QStringLiteral("Select [Index],") + bracket(n) + u',' + bracket(l) + QStringLiteral(" from Agent WHERE ")
                    + bracket(f) + QStringLiteral(" LIKE ?");
    strAgentParams = {anywhere(text)};
    // Only the last-name search sets the order, and the static keeps it, so a later first-name
    // search is also sorted by last name.
    if (byLastName)
        strAgentOrder = QStringLiteral(" ORDER BY ") + bracket(l);

    // Sort-head clicks later repeat the stored query and values with their own ORDER BY, and
    // ignore strAgentOrder.
    showFound(flxAgent, [&] { return Db.OpenQueryList(strAgentQuery + strAgentOrder, strAgentParams); });
    initFlxAgent();
}

void fQSearch::cmdAgent_Click(int index, bool pressed)
{
    // There is nothing to sort until a contact search has stored its query.
    if (strAgentQuery.isEmpty())
        return;
    try {
        if (pressed) {
            // Literal column names by head index: card number, first name, last name.
            static const char *const keys[] = {"[Index]", "[Name]", "[1]"};
            // An index outside the three heads is ignored.
            if (index < 0 || index > 2)
                return;
            dao::RowList list = Db.OpenQueryList(strAgentQuery + QStringLiteral(" ORDER BY ") + QLatin1String(keys[index]),
                                                 strAgentParams);
            flxAgent->model()->setRowList(list, true);
        }
        // Runs on release too, so the grid's format is set again either way.
        initFlxAgent();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

// ===========================================================================
// Telephone numbers

void fQSearch::cmdFindNumber_Click()
{
    if (refuseApostrophe(txtTeleph))
        return;
    // Counts the characters as typed, before blanks are trimmed.
    if (txtTeleph->text().size() < 4) {
        MsgBox(QStringLiteral("Enter at least 4 digits."), vbOKOnly);
        return;
    }
    // One pattern is bound to all four placeholders of the contact query and to the one in the
    // card query.
    const QVariant pattern = anywhere(trimBlanks(txtTeleph->text()));
    try {
        // Contact part: every contact with the text in one of its numbers,
        // with the name of its card read in the same statement (empty when
        // the contact's card number names no card).
        const QString m = mainField();
        // The LEFT JOIN keeps contacts whose card number has no card. The selected fields line up
        // with the eight headings that GridInit sets.
        dao::Recordset rs = Db.OpenRecordset(
            QStringLiteral("Select a.[Index], c.") + bracket(m)
                + QStringLiteral(", a.[Name], a.[1], a.[7], a.[8], a.[9], a.[10] From Agent AS a "
                                 "LEFT JOIN MainData AS c ON c.[Index@] = a.[Index] "
                                 "WHERE a.[8] Like ? OR a.[9] Like ? OR a.[10] Like ? OR a.[7] Like ?"),
            dao::dbOpenSnapshot, QVariantList{pattern, pattern, pattern, pattern});
        // Kept so the card part can decide which message, if any, to show.
        const bool contactFound = !rs.Eof();
        RecordsetModel *rows = gridNumber->model();
        // Reset before this search's rows are added.
        rows->setManualRows(0);
        QVector<QVector<QVariant>> hits;
        for (; !rs.Eof(); rs.MoveNext()) {
            QVector<QVariant> cells(8);
            for (int c = 0; c < 8; ++c)
                cells[c] = rs.Fields(c);
            cells[1] = RecordsetModel::displayText(cells[1]);   // no card: an empty name
            hits.append(std::move(cells));
        }
        // Every hit is added at once, after the whole result has been read.
        rows->addRows(std::move(hits));
        rs.Close();
        GridInit();

        // Card part: the card field the options name for the telephone.
        QString p;
        // The option row keyed "FieldDial" holds, in tVal, the card field that holds the telephone
        // number.
        dao::Recordset opt = Db.OpenRecordset(QStringLiteral("Select * from tOptions WHERE txtKey = ?"), dao::dbOpenSnapshot,
                                              QVariantList{QStringLiteral("FieldDial")});
        // With no such row, p stays empty and the card part is skipped.
        if (!opt.Eof())
            p = opt.Fields(QStringLiteral("tVal")).toString();
        opt.Close();
        // The name is used only if it equals a MainData field, because it goes into the SQL text
        // rather than being bound.
        if (!p.isEmpty()) {
            bool named = false;
            // A plain scan of the table's fields; named stays true once a match is found.
            for (const dao::Field &f : Db.TableDefs()[QStringLiteral("MainData")].Fields())
                named = named || f.Name == p;
            if (!named)
                p.clear();
        }
        if (p.isEmpty()) {
            // The cards could not be searched: say so rather than that the
            // number is nowhere.
            if (!contactFound)
                MsgBox(QStringLiteral("No telephone field is chosen; choose one in Options > Options."),
                       vbOKOnly | vbExclamation);
            FTelephGridInit();
            return;
        }
        // Reads the card number, the main field and the telephone field, matching the three
        // columns of gridFTel.
        dao::RowList cards = Db.OpenQueryList(QStringLiteral("Select [Index@],") + bracket(m) + u',' + bracket(p)
                                                  + QStringLiteral(" from MainData Where ") + bracket(p) + QStringLiteral(" Like ?"),
                                              QVariantList{pattern});
        const bool cardFound = !cards.IsEmpty();
        gridFTel->model()->setRowList(cards);
        // "Number not found." is shown only when both the contacts and the cards came back empty.
        if (!contactFound && !cardFound)
            MsgBox(QStringLiteral("Number not found."), vbOKOnly | vbExclamation);
        // Sets the format after the rows are in, as GridInit does for the contact grid.
        FTelephGridInit();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

// ===========================================================================
// Going to a card

void fQSearch::flxCard_DblClick()
{
    GoToCardOfRow(this, flxCard);
}

void fQSearch::cmdToCard_Click()
{
    // Opens the card of the chosen row, as a double-click on flxCard does.
    flxCard_DblClick();
    // The window may be gone by now; only the main window is touched.
    ClearSeekBox();
}

void fQSearch::CmdHelp_Click()
{
    // The one help entry for all three tabs.
    ShowSearchHelp(this);
}

}  // namespace tv
