// Pieces the search and list windows share.
#pragma once

#include "store/Utilities.h"

#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace dao {
class EngineError;
}

namespace tv {

class PictureForm;

// A column name as the open file spells it: name looked up (without regard
// to case) in the fields of a result set on table. Throws when it is not there.
QString fieldOf(const QString &table, const QString &name);
// The main field's column.
QString mainField();
// [name]
QString bracket(const QString &name);

QLineEdit *textBox(QWidget *parent, const char *name, const QString &tip);
// A push button that is never the default button; bold captions for the
// lists' head buttons.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip = QString(),
                    bool bold = false);
// Inserts text into a list kept in order (letter case ignored).
void addSortedItem(QListWidget *list, const QString &text);


// Goes from a list window to card: the other windows close first, while the
// card a card form shows is still the current card (its save question
// writes that card); the list keeps out of their way meanwhile. When a card
// form keeps unsaved changes, nothing moves and the list comes back.
// Otherwise the list closes and the card form shows the card.
void GoToListedCard(PictureForm *list, qint32 card);

}  // namespace tv
