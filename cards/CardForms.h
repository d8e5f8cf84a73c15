// Registers the card forms with the main window: after this call the main
// window's ShowCard opens the card form and SetWin moves the open one.
#pragma once

namespace tv {

void registerCardForms();

}  // namespace tv
