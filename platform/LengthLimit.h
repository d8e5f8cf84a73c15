// A text box that holds at most a number of characters and says so when
// a text put into it (typed, pasted or dropped) had to be cut to fit.
#pragma once

class QLineEdit;

namespace tv {

// Limits box to maxLength characters as the user sees them (an emoji, a
// flag, a letter with its accents each count once and are never cut
// apart). A longer text is cut to fit and the user is told, once the edit
// is done.
void limitLength(QLineEdit *box, int maxLength);

// The same for what the user types, pastes or drops only: a text the
// program puts in (a stored value shown) is left as it is. Called again,
// it changes the limit; 0 lifts it.
void limitTypedLength(QLineEdit *box, int maxLength);

}  // namespace tv
