// Browse lists ("Search"): every card and every contact, sorted by column and searched row by row.
#include "search/Search.h"
#include "search/SearchCommon.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tv {

// Holds the one open search window; Load() returns it while it exists. A QPointer clears itself
// when the form is destroyed, so the default destructor needs no clean-up here.
QPointer<Search> Search::s_instance;

// ===========================================================================
// Finding a text in a grid

namespace {

void showHit(FlexGrid *grid, qint32 row, qint32 col)
{
    // Hit rows count from 1, as the grid's TextMatrix does, where row 0 is the header row. The
    // model has no header row, so grid row 5 is model row 4.
    const QModelIndex ix = grid->model()->index(row - 1, col);
    grid->setCurrentIndex(ix);
    if (QItemSelectionModel *sel = grid->selectionModel())
        sel->select(ix, QItemSelectionModel::ClearAndSelect);
    // The row comes to the top with the grid's first column (the card
    // number and its sort button) in view; sideways only as far as the hit
    // needs.
    grid->scrollTo(grid->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
    // After the row is scrolled to column 0, a hit column whose left edge lies beyond the
    // viewport's right edge is scrolled into view as well. A column already visible keeps the card
    // number in sight.
    if (grid->columnViewportPosition(col) >= grid->viewport()->width())
        grid->scrollTo(ix, QAbstractItemView::EnsureVisible);
}

// Other grids are searched here row by row, reading on as they go, with
// the card file's own rule (a Like pattern that holds the text literally).
qint32 findInRows(RecordsetModel *model, qint32 col, const QString &text, qint32 from, bool down)
{
    // The pattern is built once per search. The text is escaped so that its own wildcard
    // characters match literally, then wrapped in '*' so that it is found anywhere in the cell.
    // For example, "ab" becomes a pattern that matches "Cabin".
    const std::string pattern = dao::utf8(u'*' + dao::LikeEscape(text) + u'*').toStdString();
    // Steps one row down or up from `from`. Going up, the loop ends after row 1.
    for (qint32 row = from; row >= 1; row += down ? 1 : -1) {
        // Going down, rows not yet read are fetched as the search passes the loaded count, so a
        // find can reach the end of a long list. Going up never fetches, because every row above
        // `from` is already loaded.
        while (down && row > model->rowCount() && model->canFetchMore())
            model->fetchMore();
        // Past the last row, with nothing left to fetch, there is no hit.
        if (row > model->rowCount())
            break;
        const QByteArray cell = dao::utf8(model->cellText(row - 1, col));
        if (dao::text::likeMatch(pattern, cell.constData(), size_t(cell.size())))
            return row;
    }
    // 0 stands for no hit, since grid rows start at 1.
    return 0;
}

// The hit row from row `from` on, 0 for none: a list over the card file
// is searched by the engine in the list's order.
qint32 findRow(FlexGrid *grid, qint32 col, const QString &text, qint32 from, bool down)
{
    RecordsetModel *model = grid->model();
    // Row lists are searched by the engine from a model row. Subtracting 1 from `from` and adding
    // 1 to the answer keeps the grid's 1-based counting, and any answer below 0 maps to a value
    // below 1, which takeHit reads as no hit.
    if (model->isRowList())
        return model->findText(col, text, from - 1, down) + 1;
    return findInRows(model, col, text, from, down);
}

// Shows the hit, if any, and hands it back as the find procedures do.
qint32 takeHit(FlexGrid *grid, qint32 found, qint32 col, qint32 &hitRow, qint32 &hitCol)
{
    // When nothing is found, hitRow and hitCol keep the last real hit, so a later search continues
    // from it.
    if (found < 1)
        return 0;
    showHit(grid, found, col);
    hitCol = col;
    hitRow = found;
    return 1;
}

}  // namespace

// Returns 1 and moves the selection on a hit, 0 otherwise. A missing grid or an out-of-range
// column gives 0 and leaves the hit outputs as they were. A startRow below 1 is raised to 1.
qint32 GridFindNext(qint32 col, const QString &text, qint32 startRow, FlexGrid *grid, qint32 &hitRow, qint32 &hitCol)
{
    if (!grid || col < 0 || col >= grid->Cols())
        return 0;
    return takeHit(grid, findRow(grid, col, text, qMax<qint32>(startRow, 1), true), col, hitRow, hitCol);
}

// The row parameter is unused. The search starts at the row above the last hit, hitRow - 1,
// limited to the rows loaded. A last hit at row 1, or a hitRow of 0, gives from < 1 and so no
// search.
qint32 GridFindPrevious(qint32 col, const QString &text, qint32 /*row*/, FlexGrid *grid, qint32 &hitRow, qint32 &hitCol)
{
    if (!grid || col < 0 || col >= grid->Cols())
        return 0;
    const qint32 from = qMin<qint32>(hitRow - 1, grid->model()->rowCount());
    if (from < 1)
        return 0;
    return takeHit(grid, findRow(grid, col, text, from, false), col, hitRow, hitCol);
}

// Reads the number at the start of a find text. Spaces, tabs and newlines are dropped anywhere in
// it, and parsing stops at the first character that cannot continue the number. For example, "1
// 000x" reads 1000, "1,5" reads 1 and "Main" reads 0.
double FindTextNumber(const QString &text)
{
    QByteArray s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        // A non-ASCII character becomes a byte that is neither a digit, a sign nor a letter, so it
        // ends the number instead of being misread.
        s.append(c.unicode() < 128 ? char(c.unicode()) : '\x7f');
    }
    // "&H" starts a hexadecimal number and "&O" an octal one. "&" followed by anything else gives
    // 0.
    if (s.size() >= 2 && s.at(0) == '&') {
        // OR with 0x20 lower-cases ASCII letters, so "&H" and "&h" are read alike.
        const char kind = char(s.at(1) | 0x20);
        if (kind != 'h' && kind != 'o')
            return 0;
        const int base = kind == 'h' ? 16 : 8;
        quint64 v = 0;
        for (int i = 2; i < s.size(); ++i) {
            const char c = char(s.at(i) | 0x20);
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = 10 + c - 'a';
            // The first character that is not a digit of the base ends the number, so "&H1G" reads
            // 1 and "&O78" reads 7.
            if (d < 0 || d >= base)
                break;
            v = v * quint64(base) + quint64(d);
            // A value past 32 bits is returned unsigned at once, with no wrap-around.
            if (v > 0xFFFFFFFFull)
                return double(v);
        }
        // Like the platform's literals: up to 16 bits and up to 32 bits are
        // signed numbers of that size.
        if (v <= 0xFFFF)
            return double(qint16(quint16(v)));
        // For example, "&HFFFF" is 65535, which is read as a 16-bit value and gives -1. "&H10000"
        // stays 65536, and "&HFFFFFFFF" gives -1 as a 32-bit value.
        return double(qint32(quint32(v)));
    }
    // Sign, digits, a decimal part and an exponent ("D" serves as "E").
    QByteArray num;
    int i = 0;
    // A sign is optional, and only one sign is taken.
    if (i < s.size() && (s.at(i) == '+' || s.at(i) == '-'))
        num.append(s.at(i++));
    bool digits = false;
    while (i < s.size() && std::isdigit(uchar(s.at(i)))) {
        num.append(s.at(i++));
        digits = true;
    }
    if (i < s.size() && s.at(i) == '.') {
        num.append(s.at(i++));
        while (i < s.size() && std::isdigit(uchar(s.at(i)))) {
            num.append(s.at(i++));
            digits = true;
        }
    }
    // A sign or point with no digit, such as "+" or ".", gives 0. "-.5" still reads -0.5.
    if (!digits)
        return 0;
    // "D" and "d" are accepted as the exponent mark, and each mark is written as "e" for strtod.
    if (i < s.size() && (s.at(i) == 'e' || s.at(i) == 'E' || s.at(i) == 'd' || s.at(i) == 'D')) {
        QByteArray exp("e");
        int j = i + 1;
        if (j < s.size() && (s.at(j) == '+' || s.at(j) == '-'))
            exp.append(s.at(j++));
        bool expDigits = false;
        while (j < s.size() && std::isdigit(uchar(s.at(j)))) {
            exp.append(s.at(j++));
            expDigits = true;
        }
        // An exponent mark with no digits is left out, so "12E" and "12D+" both read 12.
        if (expDigits)
            num.append(exp);
    }
    // num now holds only a sign, digits, a point and an "e" exponent, so strtod reads all of it.
    return std::strtod(num.constData(), nullptr);
}

// ===========================================================================
// Window

namespace {

// Both lists: 4335 x 3555 twips, one cell at a time selected.
FlexGrid *grid(QWidget *parent, const char *name)
{
    // Widths and heights are given in twips and converted to pixels.
    FlexGrid *g = listGrid(parent, name);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setWidthTwips(4335);
    g->setFixedHeight(twipsToPx(3555));
    return g;
}

// Data, the find box and the two find buttons in one row.
QHBoxLayout *findRow(QPushButton *data, QLineEdit *box, QPushButton *next, QPushButton *prev)
{
    auto *h = new QHBoxLayout;
    h->addWidget(data);
    h->addWidget(box, 1);
    // "<<" is placed before ">>" on screen, although the parameters take the next button before
    // the previous one.
    h->addWidget(prev);
    h->addWidget(next);
    return h;
}

}  // namespace

Search::Search(QWidget *parent) : PictureForm(parent)
{
    setObjectName(QStringLiteral("Search"));
    setWindowTitle(QStringLiteral("Search"));
    // Set before the tabs are built, so instance() already finds the form while it loads.
    s_instance = this;

    SSTab1 = listTabs(this, {{QStringLiteral("Contacts"), [this](QWidget *page) { buildContactsTab(page); }},
                             {QStringLiteral("Cards"), [this](QWidget *page) { buildCardsTab(page); }}});
    resize(twipsToPx(4950), twipsToPx(5850));

    connect(SSTab1, &QTabWidget::currentChanged, this, &Search::SSTab1_Click);
    // Runs in the constructor, so the card list has its headings before any data is loaded.
    Form_Load();
}

Search::~Search() = default;

void Search::buildCardsTab(QWidget *page)
{
    cmdGetDataCard = button(page, "cmdGetDataCard", QStringLiteral("Data"),
                            QStringLiteral("Click to Receive Data -- Please Keep in Mind that The Length of Time Depends "
                                           "on the Number of Cards in the File "));
    txtName = textBox(page, "txtName", QStringLiteral("Enter Name of Card or Part of Name and Click to View Options"));
    cmdSearch = button(page, "cmdSearch", QStringLiteral(">>"),
                       QStringLiteral("Enter Name of Company or Part of Name and Click to View Next Option"), true);
    // Both find buttons stay off until there is something to search. ">>" comes on with Data, and
    // "<<" comes on only after a repeated ">>" finds a further hit.
    cmdSearch->setEnabled(false);
    cmdFindPrev = button(page, "cmdFindPrev", QStringLiteral("<<"), QStringLiteral("Click to View Previous Option"), true);
    cmdFindPrev->setEnabled(false);
    cmdCard = sortHeads(page, "cmdCard", {QStringLiteral("No."), QStringLiteral("Name")},
                        {QStringLiteral("Click to Order Cards by Card Number"), QStringLiteral("Click to Order Cards Alphabetically")},
                        {705, 3630}, 1);
    flxCard = grid(page, "flxCard");
    cmdToCard = button(page, "cmdToCard", QStringLiteral("Card"), QStringLiteral("Choose the Desired Card and Click to View Card"));
    CmdHelp1 = button(page, "CmdHelp1", QStringLiteral("Help"), QStringLiteral("Click for Help"));
    cmdPrint = button(page, "cmdPrint", QStringLiteral("Print"), QStringLiteral("Click to View Print Options"));

    auto *v = new QVBoxLayout(page);
    v->addLayout(findRow(cmdGetDataCard, txtName, cmdSearch, cmdFindPrev));
    v->addWidget(headedGrid(page, cmdCard, flxCard, true), 1);
    v->addLayout(listButtonRow(cmdToCard, cmdPrint, CmdHelp1));

    connect(cmdGetDataCard, &QPushButton::clicked, this, &Search::cmdGetDataCard_Click);
    // Any edit of the find text resets cardFind, so a changed text does not go on from the old
    // text's hit.
    connect(txtName, &QLineEdit::textChanged, this, [this] { cardFind.reset(); });
    connect(cmdSearch, &QPushButton::clicked, this, &Search::cmdSearch_Click);
    connect(cmdFindPrev, &QPushButton::clicked, this, &Search::cmdFindPrev_Click);
    connect(cmdCard, &ToggleHeads::Click, this, &Search::cmdCard_Click);
    connect(flxCard, &FlexGrid::DblClick, this, &Search::flxCard_DblClick);
    connect(cmdToCard, &QPushButton::clicked, this, &Search::cmdToCard_Click);
    setWindowKeys(this, nullptr, nullptr);
    connect(CmdHelp1, &QPushButton::clicked, this, &Search::CmdHelp_Click);
}

void Search::buildContactsTab(QWidget *page)
{
    cmdGetDataAgent = button(page, "cmdGetDataAgent", QStringLiteral("Data"),
                             QStringLiteral("Click to Receive Data -- Please Remember that the Length of Waiting Time "
                                            "Depends on the Number of Cards in the File"));
    txtAgent = textBox(page, "txtAgent", QStringLiteral("Enter Name of Contact  or Part  of Name and Click to View Options"));
    cmdFindFirst = button(page, "cmdFindFirst", QStringLiteral(">>"), QStringLiteral("Enter Name of Contact and Click to View Options"), true);
    cmdFindFirst->setEnabled(false);
    cmdPrev = button(page, "cmdPrev", QStringLiteral("<<"), QStringLiteral("Click to View Previous Option"), true);
    cmdPrev->setEnabled(false);
    cmdAgent = sortHeads(page, "cmdAgent", {QStringLiteral("No."), QStringLiteral("First Name"), QStringLiteral("Last Name")},
                         {QStringLiteral("Click to Order Contacts by Number"), QStringLiteral("Click to Order Contacts by First Name"),
                          QStringLiteral("Click to Order Contacts by Family Name")},
                         {705, 1905, 1710}, 0);
    flxAgent = grid(page, "flxAgent");
    cmdToAgent = button(page, "cmdToAgent", QStringLiteral("Contact"),
                        QStringLiteral("Choose the Desired Contact and Click to View Card or Double Click Name of Contact"));
    CmdHelp = button(page, "CmdHelp", QStringLiteral("Help"), QStringLiteral("Click for Help"));
    cmdPrintAgent = button(page, "cmdPrintAgent", QStringLiteral("Print"), QStringLiteral("Click to View Print Options"));

    auto *v = new QVBoxLayout(page);
    v->addLayout(findRow(cmdGetDataAgent, txtAgent, cmdFindFirst, cmdPrev));
    v->addWidget(headedGrid(page, cmdAgent, flxAgent, true), 1);
    v->addLayout(listButtonRow(cmdToAgent, cmdPrintAgent, CmdHelp));

    connect(cmdGetDataAgent, &QPushButton::clicked, this, &Search::cmdGetDataAgent_Click);
    connect(txtAgent, &QLineEdit::textChanged, this, [this] { agentFind.reset(); });
    connect(cmdFindFirst, &QPushButton::clicked, this, &Search::cmdFindFirst_Click);
    connect(cmdPrev, &QPushButton::clicked, this, &Search::cmdPrev_Click);
    connect(cmdAgent, &ToggleHeads::Click, this, &Search::cmdAgent_Click);
    // A contact's row opens the card the contact belongs to.
    connect(flxAgent, &FlexGrid::DblClick, this, [this] { GoToCardOfRow(this, flxAgent); });
    connect(cmdToAgent, &QPushButton::clicked, this, &Search::cmdToAgent_Click);
    connect(CmdHelp, &QPushButton::clicked, this, &Search::CmdHelp_Click);
}

void Search::Form_Load()
{
    try {
        ResLoader();
    } catch (...) {
    }
    // Sets the card list's headings and widths before Data fills the list.
    initFlxCard();
    SSTab1->setCurrentIndex(TabCards);
}

void Search::Form_Activate()
{
    if (SSTab1->currentIndex() == TabCards)
        cmdGetDataCard->setFocus();
}

void Search::SSTab1_Click(int tab)
{
    if (tab == TabContacts)
        cmdGetDataAgent->setFocus();
    else if (tab == TabCards)
        cmdGetDataCard->setFocus();
}

Search *Search::instance()
{
    return s_instance.data();
}

Search *Search::Load()
{
    // Only one search window is kept: a second Load returns the first.
    if (s_instance)
        return s_instance.data();
    Main *main = Main::instance();
    if (!main)
        return nullptr;
    auto *form = new Search;
    QMdiSubWindow *sub = main->AddChild(form);
    // windowStateChanged also fires for other changes of state. Only a change from inactive to
    // active calls Form_Activate.
    connect(sub, &QMdiSubWindow::windowStateChanged, form, [form](Qt::WindowStates before, Qt::WindowStates now) {
        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
            form->Form_Activate();
    });
    return form;
}

// ===========================================================================
// Formats

void Search::initFlxCard()
{
    try {
        const QString m = mainField();
        // The heading string is split at "|" into the number column and the main field's column,
        // and column widths are in twips.
        flxCard->setFormatString(LoadResString(11047) + QStringLiteral(" |") + m + QStringLiteral(" |"));
        flxCard->setColWidth(0, 680);
        flxCard->setColAlignment(0, Qt::AlignLeft);
        flxCard->setColWidth(1, 3800);
    } catch (...) {
    }
}

void Search::initFlxAgent()
{
    flxAgent->setFormatString(LoadResString(11182));
    flxAgent->setColAlignment(0, Qt::AlignLeft);
    flxCard->setColAlignment(0, Qt::AlignLeft);
    flxAgent->setColWidth(0, 680);
    flxAgent->setColWidth(1, 1900);
    flxAgent->setColWidth(2, 1900);
}

// ===========================================================================
// Loading and sorting the lists

void Search::cmdGetDataCard_Click()
{
    try {
        cmdSearch->setEnabled(true);
        // The list comes back in stored order: a find goes on from its top.
        if (flxCard->Rows() >= 2)
            cardFind.reset();
        // The number head is pressed to match the stored order in which the new list arrives.
        cmdCard->setPressed(0, true);
        const QString m = mainField();
        // Reads the card number column Index@ and the main field of every card, in stored order.
        flxCard->model()->setRowList(Db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), m}));
        initFlxCard();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void Search::cmdGetDataAgent_Click()
{
    try {
        if (flxAgent->Rows() >= 2)
            agentFind.reset();
        cmdAgent->setPressed(0, true);
        cmdFindFirst->setEnabled(true);
        const QString n = fieldOf(QStringLiteral("Agent"), QStringLiteral("Name"));
        const QString l = fieldOf(QStringLiteral("Agent"), QStringLiteral("1"));
        flxAgent->model()->setRowList(Db.OpenRowList(QStringLiteral("Agent"), {QStringLiteral("Index"), n, l}));
        initFlxAgent();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void Search::cmdCard_Click(int index, bool pressed)
{
    try {
        // A list of only the header row has nothing to sort, and its find state is kept.
        if (flxCard->Rows() < 2)
            return;
        cardFind.reset();
        const QString m = mainField();
        // Releasing a head, or an index other than 0 or 1, leaves the order as it is, but the find
        // state has already been reset.
        if (!pressed || index < 0 || index > 1)
            return;
        const QString key = index == 0 ? QStringLiteral("Index@") : m;
        // The same cards in another order: counted already.
        flxCard->model()->setRowList(Db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), m}, key), true);
        initFlxCard();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void Search::cmdAgent_Click(int index, bool pressed)
{
    try {
        if (flxAgent->Rows() < 2)
            return;
        agentFind.reset();
        // Only a pressed head from 0 to 2 re-sorts the list. The headings are set again whatever
        // the case.
        if (pressed && index >= 0 && index <= 2) {
            static const char *const keys[] = {"Index", "Name", "1"};
            flxAgent->model()->setRowList(Db.OpenRowList(QStringLiteral("Agent"),
                                                         {QStringLiteral("Index"), QStringLiteral("Name"), QStringLiteral("1")},
                                                         QLatin1String(keys[index])),
                                          true);
        }
        initFlxAgent();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

// ===========================================================================
// Finding

namespace {

// A find text whose leading number is 1 or more looks in the number column.
bool findsNumber(const QString &text)
{
    // The number is rounded first. "0.6" rounds to 1 and searches the number column, while "0.4"
    // or "&H0" searches by name. "12 Main" reads 12, because spaces are dropped, so it searches
    // the number column.
    return std::nearbyint(FindTextNumber(text)) >= 1;
}

}  // namespace

void Search::findNext(FlexGrid *list, QLineEdit *box, FindState &state, qint32 column, QPushButton *prevButton)
{
    state.text = box->text();
    // A continued search stays in the column of the last hit (state.col) and starts at the row
    // after it. The column argument applies only to a fresh search.
    if (!state.fresh) {
        qint32 found = 0;
        try {
            found = GridFindNext(state.col, state.text, state.row + 1, list, state.row, state.col);
        } catch (...) {
        }
        if (found)
            prevButton->setEnabled(true);
        else
            MsgBox(LoadResString(11171), vbOKOnly);
    } else {
        // A fresh search clears the last hit and starts at row 1 in the chosen column.
        state.col = 0;
        state.row = 0;
        qint32 found = 0;
        try {
            found = GridFindNext(column, state.text, 1, list, state.row, state.col);
        } catch (...) {
        }
        // The first hit marks the state as continued. Only hits after it turn on the previous
        // button.
        if (found)
            state.fresh = false;
        else
            MsgBox(LoadResString(11170), vbOKOnly);
    }
}

void Search::findPrevious(FlexGrid *list, FindState &state, QPushButton *prevButton)
{
    try {
        // With no earlier hit, a message is shown and the previous button turns off. state.row
        // keeps the hit it had.
        if (!GridFindPrevious(state.col, state.text, state.row, list, state.row, state.col)) {
            MsgBox(LoadResString(11162), vbOKOnly);
            prevButton->setEnabled(false);
        }
    } catch (...) {
    }
}

void Search::cmdSearch_Click()
{
    if (trimBlanks(txtName->text()).isEmpty())
        return;
    findNext(flxCard, txtName, cardFind, findsNumber(txtName->text()) ? 0 : 1, cmdFindPrev);
}

void Search::cmdFindFirst_Click()
{
    if (trimBlanks(txtAgent->text()).isEmpty())
        return;
    // A number searches column 0. Otherwise the pressed First or Last Name head picks column 1 or
    // 2, and column 1 is the default.
    qint32 column = 1;
    if (findsNumber(txtAgent->text()))
        column = 0;
    else if (cmdAgent->isPressed(1))
        column = 1;
    else if (cmdAgent->isPressed(2))
        column = 2;
    findNext(flxAgent, txtAgent, agentFind, column, cmdPrev);
}

void Search::cmdFindPrev_Click()
{
    findPrevious(flxCard, cardFind, cmdFindPrev);
}

void Search::cmdPrev_Click()
{
    findPrevious(flxAgent, agentFind, cmdPrev);
}

// ===========================================================================
// Going to a card

void Search::flxCard_DblClick()
{
    GoToCardOfRow(this, flxCard);
}

void Search::cmdToCard_Click()
{
    // Goes to the card of the selected row in the same way a double click does.
    flxCard_DblClick();
    // The window may be gone by now; only the main window is touched.
    ClearSeekBox();
}

void Search::cmdToAgent_Click()
{
    ClearSeekBox();
}

void Search::CmdHelp_Click()
{
    ShowSearchHelp(this);
}

}  // namespace tv
