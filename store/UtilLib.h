// File test and card-number conversion used before opening files and
// storing typed card numbers.
#pragma once

#include <QString>
#include <optional>

namespace tv {

// Greater than 0 when path names an existing file; 0 when it does not
// (an empty path counts as missing).
qint32 ExistFile(const QString &path);

// The card number a typed text denotes, as a 32-bit integer.
qint32 AtoLong(const QString &text);

}  // namespace tv
