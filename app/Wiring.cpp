/*
 * Registers the card, search, design and shell windows in that order, then calls ShowLongWork, all
 * in one call.
 */
#include "app/Wiring.h"

#include "cards/CardForms.h"
#include "design/DesignForms.h"
#include "platform/LongWork.h"
#include "search/SearchForms.h"
#include "shell/ShellWindows.h"

namespace tv {

void wireWindows()
{
    registerCardForms();
    registerSearchForms();
    registerDesignForms();
    registerShellWindows();
    ShowLongWork();
}

}  // namespace tv
