/*
 * Holds the program's single FormHooks set, created on first use.
 */
#include "shell/FormHooks.h"

namespace tv {

FormHooks &formHooks()
{
    static FormHooks hooks;
    return hooks;
}

}  // namespace tv
