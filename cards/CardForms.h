// Registers the card forms with the main window: after this call the main
// window's ShowCard opens the card form, SetWin moves the open one and
// NewCard opens the new-card form.
#pragma once

namespace tv {

void registerCardForms();

}  // namespace tv
