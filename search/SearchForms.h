// Registers the windows of the search folder with the main window.
#pragma once

namespace tv {

class fQSearch;

// Sets the main window's hooks that open the search windows: quick search
// on its "Cards" tab, as a child window of the main window.
void registerSearchForms();

// Opens quick search (or brings the open one to the front) on its "Cards"
// tab; null when there is no main window.
fQSearch *ShowQuickSearchCards();

}  // namespace tv
