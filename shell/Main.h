// Main window: menus, picture tool bars, current-card strip and the area the other windows open in.
// The multiple-document main window: menu bar, the two picture tool bars,
// the current-card strip and the child-window area. It is the hub the
// other windows call back into (ShowCard, NewCard, SetWin, GetActive and
// the current-card procedures).
#pragma once

#include "shell/EndSequence.h"
#include "shell/ToolBarCtrl.h"
#include "store/Settings.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QMdiArea;

namespace dao {
class Database;
}
class QMdiSubWindow;
class QMenu;

namespace tv {

// The picture box across the top: shows the background picture and holds
// the tool bars and the strip.
class PicturePanel : public QWidget
{
    Q_OBJECT
public:
    explicit PicturePanel(QWidget *parent = nullptr);
    const QPixmap &picture() const { return m_picture; }
    void setPicture(const QPixmap &pm);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap m_picture;
};

// Kinds of active child window (GetActive).
enum ActiveKind {
    ActiveNone = 0,
    ActiveCardForm = 2,      // "ShowTable"
    ActiveTelefon = 3,
    ActiveDial = 4,
    ActiveMeet = 5,
    ActiveAgent = 6,
    ActiveListTelephone = 7,
    ActiveQuickSearch = 8,   // "fQSearch"
    ActiveSearch = 9,        // "Search"
    ActivePrintFile = 10,
    ActiveSendEmail = 11,
};

class Main : public QMainWindow, public RecentFilesMenu
{
    Q_OBJECT
public:
    explicit Main(QWidget *parent = nullptr);
    ~Main() override;

    // The program's one main window (null before it is made).
    static Main *instance();

    // Start-up: tool bars, background, settings, the last card file and card.
    void Form_Load();

    // Makes the card file at path the open card file (Db, CurrentDbPath,
    // CurrentDbTitle, NoDatabase, caption). A file the engine refuses
    // changes nothing: the file open before stays open and named.
    bool OpenCardFile(const QString &path, QString *error = nullptr);

    // --- File commands ---
    void open_new_Click();              // File > Open
    void hShortName_Click(short index); // a recent-file item
    void file_new_Click();              // File > New
    bool CreateData();                  // chooses the new file and opens the wizard; false when cancelled
    void Repair_Click();                // File > Repair File
    // Opens the card file at path as the open card file and shows it; a
    // file the engine refuses changes nothing (a message names it unless
    // tellRefusal is false): the windows of the file open before close
    // only once it is taken.
    bool OpenDataFile(const QString &path, bool tellRefusal = true);

    // The child windows (and other windows of the program) in the order the
    // closing of child windows visits them.
    QList<QWidget *> childForms() const;

    // --- Services to other windows ---
    void ShowCard();
    void NewCard();
    void SetWin(qint32 ind, qint32 wind);
    qint32 GetActive() const;
    QString GetDirectoryProg() const;
    void ResLoaderMain();
    void WhatWasCmdEditFieldsClick();
    void ClearpMainPic();
    // The strip shows the current card of the open card file again (blank
    // when there is none), leaving the windows as they are.
    void ShowStripCard();
    QString szLastQuery;            // stored name of the last query shown
    PicturePanel *pMainPic = nullptr;

    // --- Current-card procedures ---
    void GoToCard(qint32 n);
    void LoadCardAgents();          // engine errors pass to the caller
    void FillAgentPhones(QComboBox *contactBox, QComboBox *phoneBox);
    qint32 ClearMainIfNoCards();
    void UnloadChildForms();
    // The same, leaving the window keep (or the child-window frame it lives
    // in) open. True when no other window is left and no card holds
    // unsaved changes.
    bool CloseChildWindowsExcept(QWidget *keep);

    // --- Commands ---
    void exit_Click();              // File > Quit: the end sequence at once
    void DelCard_Click();           // File > Delete Card
    void cmdUp_Click();
    void cmdDown_Click();
    void txtSeek_Change();
    void ClientLab_DblClick();
    void AgentLab_Click();
    void TimeLab_Click();
    void ltTool_ButtonClick(short index);
    void tool_ButtonClick(short index);

    // Menu commands of the Tools, Options and Help menus.
    void hHelpExport_Click();
    void mnuOptions_Click();
    void HelpM_Click();
    void hVideoHelp_Click();
    void mnuSamples_Click();
    void mInternet_Click();
    void About_Click();
    void RepeatLastQuery();
    void RunCalculator();

    // Kept for callers of the larger product; they do nothing.
    void EmailShow() {}
    void ListTelephoneShow() {}
    void OrderTelCalls() {}
    void Connections() {}
    void ProductsShow() {}
    void ContactsShow() {}
    QVariant qvMakeReplica() { return {}; }

    // The maker's web address, shown by the Help menu's web item.
    static QString WebAddress();

    // The keyboard's way around the main window: Ctrl+F6 / Ctrl+Tab to the
    // next child window (with Shift to the one before), Ctrl+F4 closes the
    // active one, F6 / Shift+F6 move the focus between the parts of the
    // window (the active child window, the small tool bar, the large tool
    // bar, the card strip), F10 opens the menu bar.
    void nextChildWindow(int step);
    void closeActiveChild();
    void focusNextPart(int step);
    void openMenuBar();

    // The child-window area; other windows add themselves with AddChild.
    QMdiArea *mdiArea() const { return m_mdi; }
    QMdiSubWindow *AddChild(QWidget *form);

    // A number-box text: the card number it asks for, or nothing when the
    // box must be cleared. Whole numbers beyond 32 bits are not numbers here.
    static std::optional<qint32> SeekNumber(const QString &text);

    // The end sequence, and how it ends the process (tests replace both).
    void CloseProgram();
    EndSequenceHooks endHooks;
    std::function<void()> endProcess;
    bool isEnding() const { return m_ending; }

    // RecentFilesMenu
    void showRecentSeparator() override;
    void showRecentItem(int i, const QString &path) override;
    void hideRecentItem(int i) override;
    void hideRecentSeparator() override;

    // Strip controls.
    QLabel *NumberLab = nullptr;
    QLabel *cmdUp = nullptr;
    QLineEdit *txtSeek = nullptr;
    QLabel *cmdDown = nullptr;
    QLabel *ClientLab = nullptr;
    QLabel *TimeLab = nullptr;
    QComboBox *AgentLab = nullptr;
    QComboBox *TelephonList = nullptr;
    MyToolBarCtrl *ltTool = nullptr;
    MyToolBarCtrl *tool = nullptr;
    bool intStoper = false;         // the stopwatch runs
    ImageList lstImag;              // the 8 icons the options window offers (27 x 27)

    // Menu items other windows switch or tests look at.
    QAction *DelCard = nullptr;
    QAction *hSep = nullptr;
    std::array<QAction *, 4> hShortName{};
    QAction *menuItem(const QString &name) const;   // by its object name

    bool welcomeShown() const { return m_welcomeShown; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildMenus();
    void buildStrip();
    void buildToolBars();
    void buildWindowKeys();
    bool focusChildWindow(QMdiSubWindow *sub);
    // Makes db, opened from path, the open card file.
    void adoptCardFile(const dao::Database &db, const QString &path);
    void showCardInStrip();   // name, number and contacts of CurrentCardIndex
    void Form_Activate();
    bool fileOpen() const;
    void updateClock();
    bool guardButton();
    bool readyForCardWindow();

    QMdiArea *m_mdi = nullptr;
    QTimer m_clock;
    QDateTime m_stopwatchStart;
    bool m_welcomeShown = false;
    bool m_ending = false;
    bool m_loaded = false;
};

}  // namespace tv
