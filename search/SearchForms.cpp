#include "search/SearchForms.h"

#include "search/fQSearch.h"
#include "shell/FormHooks.h"

namespace tv {

fQSearch *ShowQuickSearchCards()
{
    fQSearch *form = fQSearch::Load();
    if (!form)
        return nullptr;
    form->SSTab1->setCurrentIndex(fQSearch::TabCards);
    form->Show();
    return form;
}

void registerSearchForms()
{
    formHooks().showQuickSearchCards = [] { ShowQuickSearchCards(); };
}

}  // namespace tv
