// Registers the windows of the search folder with the main window.
#pragma once

namespace tv {

class fQSearch;
class Search;

// Sets the main window's hooks that open the search windows: quick search
// on its "Cards" tab and the browse lists, as child windows of the main
// window.
void registerSearchForms();

// Opens quick search (or brings the open one to the front) on its "Cards"
// tab; null when there is no main window.
fQSearch *ShowQuickSearchCards();

// Opens the browse lists (or brings the open window to the front); null
// when there is no main window. The main window's "List of
// Customers/Contacts" calls it once a card file holding cards is open.
Search *ShowBrowseLists();

}  // namespace tv
