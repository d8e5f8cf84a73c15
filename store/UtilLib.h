// File test and card-number conversion used before opening files and
// storing typed card numbers.
#pragma once

#include <QString>
#include <optional>

namespace tv {

// Greater than 0 when path names an existing file; 0 when it does not
// (an empty path or a folder counts as missing).
qint32 ExistFile(const QString &path);

// The card number a typed text denotes, as a 32-bit integer.
//
// Rule: leading white space is skipped, then an optional "+" or "-", then
// the decimal digits 0-9 up to the first other character; whatever follows
// is ignored. No digits give 0 ("abc", "", "-" all give 0; "3.5" gives 3,
// " -12x" gives -12). A number outside -2147483648..2147483647 gives 0; it
// never wraps around.
qint32 AtoLong(const QString &text);

// The strict form used to check a typed card number: optional white space
// around, an optional "+" or "-", and one or more decimal digits 0-9 with
// nothing else, within -2147483648..2147483647. Anything else gives
// nullopt. Whenever this accepts a text, AtoLong gives the same number.
std::optional<qint32> ParseCardNumber(const QString &text);

// The number a text starts with: blanks and tabs, a sign, digits 0-9, a
// decimal part and an exponent ("e" or "E" with its own sign and digits,
// left out when no digit follows); whatever follows is ignored. 0 when the
// text starts with no number or the number is beyond a double.
double LeadingNumber(const QString &text);

}  // namespace tv
