// Finding the card to show for a requested card number: the card itself,
// else the nearest card in the direction of travel, else the nearest card
// on the other side.
#pragma once

#include <QtGlobal>

#include <optional>

namespace tv {

// The three lookups, each one seek on the unique index of Index@ (one "?":
// the card number).
extern const char *const ExactCardSql;
extern const char *const NearestAboveSql;
extern const char *const NearestBelowSql;

// Looks up card n in MainData of Db, moving from card current:
// n > current: n, else the nearest above n, else the nearest below n;
// n < current: n, else the nearest below n, else the nearest above n;
// n == current: n only.
// Returns the found Index@, or nothing. Engine errors pass on.
std::optional<qint32> FindCardNear(qint32 n, qint32 current);

}  // namespace tv
