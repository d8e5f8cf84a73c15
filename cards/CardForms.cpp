/*
 * Fills the main window's form hooks and the card-editing hooks with lambdas. They open the card
 * form and the new-card form, move the open card form to an index, react to a deleted card, and
 * run the pick-list and reminder dialogs modally.
 */
#include "cards/CardForms.h"

#include "cards/CardEditing.h"
#include "cards/EditTable.h"
#include "cards/PickLists.h"
#include "cards/frmReminder.h"
#include "platform/MsgBox.h"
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
    hooks.cardDeleted = [](qint32 card) {
        // When the deleted card is the one the card form shows, its changed state is cleared, so
        // the removed card's edits are not offered for saving.
        if (ShowTable *form = ShowTable::instance(); form && form->shownCard() == card)
            form->setChanged(false);
    };
    hooks.showNewCardForm = [] { EditTable::Open(); };

    CardEditingHooks &editing = cardEditingHooks();
    editing.enterShow = [](CardEditor &form) {
        EnterShow dialog(form, form.window());
        // A pick-list dialog that did not load is never shown.
        if (dialog.loaded())
            execModal(&dialog);
    };
    editing.enterItem = [](CardEditor &form) {
        EnterItem dialog(form, form.window());
        if (dialog.loaded())
            execModal(&dialog);
    };
    editing.showReminder = [](const ReminderRequest &request) { ShowReminderDialog(request); };
}

}  // namespace tv
