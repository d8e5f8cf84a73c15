/*
 * Opens the search windows and hands these openers to the main window and the card forms through
 * their hook tables. Each opener gets its window from Load(), which gives null when there is no
 * main window, and shows it only after that.
 */
#include "search/SearchForms.h"

#include "cards/CardEditing.h"
#include "search/QueryForms.h"
#include "search/Search.h"
#include "search/fQSearch.h"
#include "shell/FormHooks.h"

namespace tv {

fQSearch *ShowQuickSearchCards()
{
    fQSearch *form = fQSearch::Load();
    if (!form)
        return nullptr;
    // The tab is chosen before Show, so the window opens on Cards.
    form->SSTab1->setCurrentIndex(fQSearch::TabCards);
    form->Show();
    return form;
}

Search *ShowBrowseLists()
{
    Search *form = Search::Load();
    if (form)
        form->Show();
    return form;
}

void registerSearchForms()
{
    formHooks().showQuickSearchCards = [] { ShowQuickSearchCards(); };
    formHooks().showBrowseLists = [] { ShowBrowseLists(); };
    formHooks().showQueryBuilder = [] { ShowQueryBuilder(); };
    formHooks().showQueryList = [] { ShowSavedQueries(); };
    formHooks().repeatLastQuery = [] { RunLastQuery(); };
    // The card forms list the cards whose name holds the first word of the
    // name being typed.
    cardEditingHooks().quickSearchCards = [](const QString &firstWord) {
        fQSearch *form = fQSearch::Load();
        if (!form)
            return;
        form->SSTab1->setCurrentIndex(fQSearch::TabCards);
        // The text is set and the search is run before Show, so the window appears with the hits
        // already listed.
        form->txtName->setText(firstWord);
        form->cmdSearch_Click();
        form->Show();
    };
}

}  // namespace tv
