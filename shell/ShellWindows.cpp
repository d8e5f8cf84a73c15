/*
 * Connects the main window's hooks for its small windows to the matching Show functions, and shows
 * the options dialog.
 */
#include "shell/ShellWindows.h"

#include "platform/MsgBox.h"
#include "shell/FHelpSamples.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "shell/frmAbout.h"
#include "shell/frmBrowser.h"
#include "shell/frmHelpCreate.h"
#include "shell/frmOptions.h"
#include "shell/frmTut.h"

namespace tv {

void registerShellWindows()
{
    // Each hook calls its function anew, so every use opens a fresh window.
    formHooks().showWelcome = [] { ShowWelcome(); };
    formHooks().showCreateHint = [] { ShowCreateHintWindow(); };
    formHooks().showOptions = [] { ShowOptions(); };
    formHooks().showSamples = [] { ShowSamples(); };
    formHooks().showAbout = [] { ShowAbout(); };
    formHooks().showProductInfo = [] { ShowProductInfo(); };
}

void ShowOptions()
{
    // The dialog is a local object parented to the main window and is destroyed when ShowOptions
    // returns.
    frmOptions options(Main::instance());
    execModal(&options);
}

}  // namespace tv
