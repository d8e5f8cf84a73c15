// Questions about the open card file's design and cards.
#pragma once

#include <QString>

namespace tv {

// A stored query named like the trimmed name, in any letter case.
bool QueryExists(const QString &name);
// A table whose trimmed name equals the trimmed name exactly (case matters).
bool TableExists(const QString &name);
// Name of the main field, or "" when it cannot be read (never throws).
QString GetMainFieldName();
// Location.Type of the first design row named name (any letter case); -1 when none.
qint32 GetFieldType(const QString &name);
// The card's name; "" when there is no such card or the name is empty.
QString GetCardName(qint32 card);
// Highest card number plus one, 1 for a file without cards. Throws
// dao::EngineError (Overflow) when the highest number is the largest one.
qint32 GetNextCardIndex();
// Smallest positive card number no card uses.
qint32 GetFirstFreeIndex();
bool CardExists(qint32 card);
// Called after every creation or opening of a card file: makes the lookup
// indexes the program's lookups need where they are missing (a file that
// cannot take them works without them).
void OnDatabaseOpened();
// Makes the lookup index on card names in column field where it is missing,
// outside a transaction only; a file that cannot take it is left as it is.
void EnsureNameIndex(const QString &field);
// Makes the indexes of text found anywhere in a card's name and telephone
// number and in a contact's names and numbers (the searches for similar
// names, Quick Search and the telephone search use them) where they are
// missing or out of date; a file that cannot take them is left as it is.
void EnsureFindIndexes();

}  // namespace tv
