// The card form the window benchmarks measure: the one open, or a new one
// opened by the main window on the given card.
#pragma once

#include "cards/ShowTable.h"
#include "shell/Main.h"
#include "store/Global.h"

namespace bench {

inline tv::ShowTable *cardForm(tv::Main *main, qint32 firstCard)
{
    tv::ShowTable *f = tv::ShowTable::instance();
    if (!f && main) {
        tv::CurrentCardIndex = firstCard;
        main->ShowCard();
        f = tv::ShowTable::instance();
    }
    return f;
}

}  // namespace bench
