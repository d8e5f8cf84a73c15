// The program's string table (ids 11001 to 11193).
#pragma once

#include <QString>

namespace tv {

// The text of string id; the empty text for an id the table lacks.
QString LoadResString(int id);

// Makes the built-in resources (strings, icon names) reachable; called by
// every reader of them, harmless to call again.
void InitResources();

}  // namespace tv
