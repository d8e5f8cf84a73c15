// Windows that the main window opens but that live in other folders (the
// card forms, search, design and information windows). Each folder
// registers its openers here at start-up (see app/Wiring.h); a hook left
// empty, as in tests of the main window alone, makes its command do nothing.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tv {

struct FormHooks
{
    // The card form ShowTable: open it (as a child window) on CurrentCardIndex.
    std::function<void()> showCardForm;
    // ShowTable.ShowIndex(ind, ShowTable.ShowElemArray): move the open card
    // form to card ind (asking to save first); used by SetWin.
    std::function<void(qint32 ind)> cardFormShowIndex;
    // A card was deleted: a card form showing it drops its unsaved edits,
    // which belong to a card that is gone, so that it closes without asking.
    std::function<void(qint32 card)> cardDeleted;
    // The new-card form EditTable, as a child window.
    std::function<void()> showNewCardForm;
    // Quick search fQSearch on its tab 2 ("Cards"), as a child window.
    std::function<void()> showQuickSearchCards;
    // File > New: the creation wizard CreatTable for a new card file at path
    // (title: its file name), as a child window.
    std::function<void(const QString &path, const QString &title)> showCreationWizard;
    // The field editor fEditLab, as a child window.
    std::function<void()> showFieldEditor;
    // The welcome window frmTut, modal (through execModal).
    std::function<void()> showWelcome;
    // The file-creation hint frmHelpCreate, modal, after File > New.
    std::function<void()> showCreateHint;
    // The query builder QueryN, as a child window.
    std::function<void()> showQueryBuilder;
    // The saved-query list SelectNameQuery, modal.
    std::function<void()> showQueryList;
    // The last query again (Main::szLastQuery) in the result window.
    std::function<void()> repeatLastQuery;
    // The browse-and-find lists Search, as a child window.
    std::function<void()> showBrowseLists;
    // The options window frmOptions, modal.
    std::function<void()> showOptions;
    // The sample files window FHelpSamples, modal.
    std::function<void()> showSamples;
    // The about box frmAbout, not modal.
    std::function<void()> showAbout;
    // The product-information window frmBrowser, as a child window.
    std::function<void()> showProductInfo;
};

// The one set of hooks of the program.
FormHooks &formHooks();

}  // namespace tv
