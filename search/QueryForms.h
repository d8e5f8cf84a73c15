// What the main window calls to open the query windows.
#pragma once

#include <QString>

namespace tv {

class QueryN;
class ResultQuery;

// Loads the query builder (or brings the open one to the front) and shows it.
QueryN *ShowQueryBuilder();

// Shows the saved-query list SelectNameQuery, modal.
void ShowSavedQueries();

// Closes the saved-query list when it is open.
void CloseSavedQueries();

// Repeats the last query stored or viewed (Main::szLastQuery): shows its
// result window when the saved query still opens and selects from the
// cards. Returns the window, or null when nothing was shown.
ResultQuery *RunLastQuery();

}  // namespace tv
