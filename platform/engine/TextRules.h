// How card files compare text: without regard to letter case, accented
// Latin letters included ("É" equals "é", but "é" is not "e"), and how a
// Like pattern matches ("*", "?", "#", "[a-z]", "[!0-9]").
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;

namespace dao::text {

// Lower-case form of a code point (Latin-1 and Latin Extended-A letters
// fold; everything else stays as it is).
char32_t foldCase(char32_t c);

// Sort order: letters first by their base letter, then by accent; case
// never counts. Returns <0, 0 or >0 like memcmp.
int compare(const char *a, size_t na, const char *b, size_t nb);

// Whether subject matches a Like pattern (both UTF-8).
bool likeMatch(const std::string &pattern, const char *subject, size_t n);

// Registers the collation "JETNOCASE" and the like() function on a
// connection.
void registerOn(sqlite3 *db);

// Name of the collation the SQL translation attaches to text comparisons.
inline const char *const CollationName = "JETNOCASE";

}  // namespace dao::text
