// Guards for names: the characters a field, page or query name may not
// hold, and the checks of a card's name against the names of the cards
// already stored.
#pragma once

#include <QString>

#include <optional>

namespace tv {

// The 25 characters no field, page or saved-query name may hold.
QString ForbiddenNameChars();

// Whether s occurs in the forbidden characters (callers pass one
// character; the empty text counts as found).
bool IsInvalidNameChar(const QString &s);

// Whether a name holds a control character (NUL, a tab, a line break and
// the like), which no field or saved-query name can hold, and what the
// design and query windows then say.
bool HasControlChar(const QString &name);
QString ControlCharMessage();

// Whether a card other than except (any card, when none) has the name
// value (trimmed, compared without regard to case) in column field. Engine
// errors pass on.
bool NameTaken(const QString &value, const QString &field, std::optional<qint64> except = std::nullopt);

// What the card form and the new-card form say of a name another card has.
QString TakenNameEdit();
QString TakenNameNew();

// Whether a card other than CurrentCardIndex has the name value (trimmed,
// compared without regard to case) in column field. On a duplicate, value
// is cleared and "This name already exists!" is shown. A check that cannot
// run gives false.
bool CheckNameUniqueEdit(QString &value, const QString &field);

// Whether any card has the name value. On a duplicate, value is cleared
// and "This name already exists! " is shown. A check that cannot run
// gives false.
bool CheckNameUniqueNew(QString &value, const QString &field);

// Whether a card other than CurrentCardIndex has a name that contains the
// first word of value (the text before its first blank). A check that
// cannot run gives false.
bool HasSimilarNameEdit(const QString &value, const QString &field);

// Whether any card has a name that contains the first word of value.
bool HasSimilarNameNew(const QString &value, const QString &field);

}  // namespace tv
