// How card files compare text: without regard to letter case, in every
// script ("É" equals "é", "Ж" equals "ж", but "é" is not "e"), and how a
// Like pattern matches ("*", "?", "#", "[a-z]", "[!0-9]").
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <vector>

struct sqlite3;

namespace dao::text {

// Orders of text a card file's indexes may be built in: LatinOrder folds
// case and groups accented letters only for Latin letters (files written
// before every script was folded); ScriptOrder does so for every letter of
// the Basic Multilingual Plane and folds case beyond it, but folds three
// Latin letters unlike Unicode ("İ" as "ı", "ſ" and "µ" as themselves);
// CurrentOrder is ScriptOrder with those three folded as Unicode folds them.
enum TextOrder { LatinOrder = 1, ScriptOrder = 2, CurrentOrder = 3 };

// Case-folded form of a code point ("É" → "é", "Ж" → "ж", "Σ" → "σ").
char32_t foldCase(char32_t c);

// Case-folded form of a text, code point by code point as foldCase():
// two names are the same name to the engine when their folded forms are equal.
QString foldText(QStringView text);

// Sort order: letters first by their base letter, then by accent; case
// never counts. Returns <0, 0 or >0 like memcmp.
int compare(const char *a, size_t na, const char *b, size_t nb, int order = CurrentOrder);

// Whether subject matches a Like pattern (both UTF-8).
bool likeMatch(const std::string &pattern, const char *subject, size_t n);

// The runs of plain characters a Like pattern holds between its
// wildcards, classes and "?"/"#", each folded as the file's text order
// (order) folds: every text the pattern matches holds each run, folded.
std::vector<std::u32string> likeLiteralRuns(const std::string &pattern, int order = CurrentOrder);

// Every character that folds to c in the given text order, c first (c
// being a folded character).
const std::u32string &sameFolding(char32_t c, int order = CurrentOrder);

// Number of characters in text as the user sees them (grapheme clusters:
// an emoji, a flag, a letter with its accents, a family joined by
// zero-width joiners each count once). Text columns and boxes count so.
qsizetype characterCount(QStringView text);

// Length in UTF-16 units of the first n characters of text (all of text
// when it holds fewer), so that a cut never parts a character.
qsizetype firstCharacters(QStringView text, qsizetype n);

// compare() for two texts as Qt holds them, in the current order: the
// order every sorted list of the program shows.
int compareTexts(QStringView a, QStringView b);

// Registers the collation "JETNOCASE" and the like() function on a
// connection. Both follow *order (a TextOrder) when order is given, so
// that a connection can keep reading indexes built in an older order and
// "=" and Like fold letters alike; order must outlive the connection.
void registerOn(sqlite3 *db, const int *order = nullptr);

// Name of the collation the SQL translation attaches to text comparisons.
inline const char *const CollationName = "JETNOCASE";

}  // namespace dao::text
