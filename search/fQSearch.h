// Quick search: finds cards by name, contacts by name, and telephone numbers.
// Quick search: find cards by name, contacts by first or last name, and
// telephone numbers in the contact columns and in the card field the
// file's options name for the telephone. From the card list the user goes
// straight to a card.
//
// Other windows drive it through its public members: the card forms load
// it, select the "Cards" tab through SSTab1, put a name into txtName, call
// cmdSearch_Click and show it.
#pragma once

#include "shell/PictureForm.h"

#include "platform/RecordsetModel.h"
#include "platform/ToggleHeads.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariantList>
#include <QWidget>

#include <functional>

namespace tv {

class fQSearch : public PictureForm
{
    Q_OBJECT
public:
    // Tabs of SSTab1.
    enum Tab { TabTelephone = 0, TabContacts = 1, TabCards = 2 };

    explicit fQSearch(QWidget *parent = nullptr);
    ~fQSearch() override;

    // The window while it is loaded; Load() makes it (as a child window of
    // the main window, not yet shown) when it is not.
    static fQSearch *instance();
    static fQSearch *Load();

    // ---- Interface ------------------------------------------------------
    void cmdSearch_Click();     // the card search
    void initFlxCard();
    void initFlxAgent();
    void GridInit();
    void FTelephGridInit();

    // ---- Commands -------------------------------------------------------
    void cmdFindFirst_Click();
    void cmdFindSName_Click();
    void cmdFindNumber_Click();
    void cmdCard_Click(int index, bool pressed);
    void cmdAgent_Click(int index, bool pressed);
    void flxCard_DblClick();
    void cmdToCard_Click();
    void CmdHelp_Click();

    // ---- Controls -------------------------------------------------------
    QTabWidget *SSTab1 = nullptr;
    // Tab 0 "Telephone No."
    QLabel *Label1_0 = nullptr, *Label1_1 = nullptr, *Label1_2 = nullptr;
    QLineEdit *txtTeleph = nullptr;
    QPushButton *cmdFindNumber = nullptr;
    FlexGrid *gridNumber = nullptr;
    FlexGrid *gridFTel = nullptr;
    QPushButton *cmdCardTeleph = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *OPTcARD = nullptr, *OPTaG = nullptr;
    QPushButton *cmdPrtAll = nullptr;
    QPushButton *CmdHelp2 = nullptr;
    // Tab 1 "Contacts"
    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *txtAgent = nullptr, *txtSname = nullptr;
    QPushButton *cmdFindFirst = nullptr, *cmdFindSName = nullptr;
    ToggleHeads *cmdAgent = nullptr;
    FlexGrid *flxAgent = nullptr;
    QPushButton *cmdToAgent = nullptr, *cmdPrintAgent = nullptr, *CmdHelp = nullptr;
    // Tab 2 "Cards"
    QLineEdit *txtName = nullptr;
    QPushButton *cmdSearch = nullptr;
    ToggleHeads *cmdCard = nullptr;
    FlexGrid *flxCard = nullptr;
    QPushButton *cmdToCard = nullptr, *cmdPrint = nullptr, *CmdHelp1_0 = nullptr;

    // ---- State ------------------------------------------------------------
    // The last contact search (without ORDER BY) and the values bound to it;
    // emptied when a contact search starts and when the window unloads.
    QString strAgentQuery;
    QVariantList strAgentParams;
    // ORDER BY clause of every later contact search; set by the last-name
    // search and kept for the rest of the program run.
    static QString strAgentOrder;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void buildTelephoneTab(QWidget *page);
    void buildContactsTab(QWidget *page);
    void buildCardsTab(QWidget *page);
    void Form_Load();
    void SSTab1_Click(int tab);
    bool refuseApostrophe(QLineEdit *box);
    void contactSearch(QLineEdit *box, bool byLastName);
    // Shows a search's rows in grid; no row says "Text not found.", and a
    // result set that cannot be opened leaves the grid empty.
    void showFound(FlexGrid *grid, const std::function<dao::RowList()> &open);

    // The card file could not be read as the window loaded (the user was
    // told): Load() offers no window.
    bool m_unreadable = false;

    static QPointer<fQSearch> s_instance;
};

}  // namespace tv
