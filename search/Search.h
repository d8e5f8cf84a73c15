// Browse lists ("Search"): every card and every contact, sorted by column and searched row by row.
// The browse lists: every card (number and name) and every contact (card
// number, first name, last name) of the open card file, each loaded by its
// "Data" button, sorted by its column heads and searched row by row (find
// first, find next, find previous). From the card list the user goes to a
// card. The window reads the card file and writes nothing.
//
// The lists are lazy: a list of every card opens with its first screen of
// rows and reads others only as they are shown; a find asks the card file
// for the next hit in the list's order and reads only the rows around it.
#pragma once

#include "shell/PictureForm.h"

#include "platform/RecordsetModel.h"
#include "platform/ToggleHeads.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

namespace tv {

// Looks for text (ignoring letter case, as the card file ignores it) in
// column col of the grid's rows startRow to the last row of its list; a
// list over the card file is searched by the engine, without reading the
// rows passed over. On a hit the cell becomes the grid's current and only selected
// cell, its row is scrolled to the top, hitRow/hitCol receive it and the
// result is 1; otherwise 0 and nothing changes.
qint32 GridFindNext(qint32 col, const QString &text, qint32 startRow, FlexGrid *grid, qint32 &hitRow, qint32 &hitCol);
// The same search upward, from row hitRow - 1 to row 1 (never the header
// row). row is the caller's stored row and is not read.
qint32 GridFindPrevious(qint32 col, const QString &text, qint32 row, FlexGrid *grid, qint32 &hitRow, qint32 &hitCol);

// The number a text begins with, read the way the find boxes read it:
// blanks, tabs and line feeds are skipped (also between digits), "&H" and
// "&O" start hexadecimal and octal numbers, reading stops at the first
// character that cannot continue the number; 0 when no number starts it.
double FindTextNumber(const QString &text);

class Search : public PictureForm
{
    Q_OBJECT
public:
    // Tabs of SSTab1.
    enum Tab { TabContacts = 0, TabCards = 1 };

    explicit Search(QWidget *parent = nullptr);
    ~Search() override;

    // The window while it is loaded; Load() makes it (as a child window of
    // the main window, not yet shown) when it is not.
    static Search *instance();
    static Search *Load();

    // ---- Interface ------------------------------------------------------
    void initFlxCard();
    void initFlxAgent();

    // ---- Commands -------------------------------------------------------
    void cmdGetDataCard_Click();
    void cmdGetDataAgent_Click();
    void cmdCard_Click(int index, bool pressed);
    void cmdAgent_Click(int index, bool pressed);
    void cmdSearch_Click();       // find first / next in the card list
    void cmdFindFirst_Click();    // find first / next in the contact list
    void cmdFindPrev_Click();     // find previous in the card list
    void cmdPrev_Click();         // find previous in the contact list
    void flxCard_DblClick();
    void cmdToCard_Click();
    void cmdToAgent_Click();
    void CmdHelp_Click();

    // ---- Controls -------------------------------------------------------
    QTabWidget *SSTab1 = nullptr;
    // Tab 1 "Cards"
    QPushButton *cmdGetDataCard = nullptr;
    QLineEdit *txtName = nullptr;
    QPushButton *cmdSearch = nullptr, *cmdFindPrev = nullptr;
    ToggleHeads *cmdCard = nullptr;
    FlexGrid *flxCard = nullptr;
    QPushButton *cmdToCard = nullptr, *CmdHelp1 = nullptr, *cmdPrint = nullptr;
    // Tab 0 "Contacts"
    QPushButton *cmdGetDataAgent = nullptr;
    QLineEdit *txtAgent = nullptr;
    QPushButton *cmdFindFirst = nullptr, *cmdPrev = nullptr;
    ToggleHeads *cmdAgent = nullptr;
    FlexGrid *flxAgent = nullptr;
    QPushButton *cmdToAgent = nullptr, *CmdHelp = nullptr, *cmdPrintAgent = nullptr;

    // ---- Find state of each list ------------------------------------------
    struct FindState
    {
        qint32 col = 0;       // column of the last hit
        qint32 row = 0;       // grid row of the last hit (0: none)
        bool fresh = false;   // the next find starts from the top
        QString text;         // the last find text, as typed
        void reset()
        {
            fresh = true;
            col = 0;
            row = 0;
        }
    };
    FindState cardFind;    // lngCardCol, lngCardRow, blnCardNew, strCardFind
    FindState agentFind;   // lngAgentCol, lngAgentRow, blnAgentNew, strAgentFind

private:
    void buildCardsTab(QWidget *page);
    void buildContactsTab(QWidget *page);
    void Form_Load();
    void Form_Activate();
    void SSTab1_Click(int tab);
    // Find first / next and find previous, shared by the two lists.
    void findNext(FlexGrid *grid, QLineEdit *box, FindState &state, qint32 column, QPushButton *prevButton);
    void findPrevious(FlexGrid *grid, FindState &state, QPushButton *prevButton);

    static QPointer<Search> s_instance;
};

}  // namespace tv
