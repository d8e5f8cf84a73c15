#include "cards/CardForms.h"

#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "shell/FormHooks.h"

namespace tv {

void registerCardForms()
{
    FormHooks &hooks = formHooks();
    hooks.showCardForm = [] { ShowTable::Open(); };
    hooks.cardFormShowIndex = [](qint32 ind) {
        if (ShowTable *form = ShowTable::instance())
            form->ShowIndex(ind, form->ShowElemArray());
    };
    hooks.showNewCardForm = [] { EditTable::Open(); };
}

}  // namespace tv
