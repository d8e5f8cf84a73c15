// Pieces the search and list windows share.
#pragma once

#include "store/Utilities.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace dao {
class EngineError;
}

namespace tv {

class FlexGrid;
class PictureForm;
class ToggleHeads;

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
// One tab of a list window: its caption and what builds its page.
using ListTab = std::pair<QString, std::function<void(QWidget *page)>>;
// The tabs (SSTab1) that fill a list window: every page added in order,
// then each built.
QTabWidget *listTabs(QWidget *form, const QList<ListTab> &tabs);

// A grid of a list window.
FlexGrid *listGrid(QWidget *parent, const char *name);
// The sort heads of a list: one toggle button a column with its caption
// and tip, widths in twips, button pressed down.
ToggleHeads *sortHeads(QWidget *parent, const char *name, const QStringList &captions, const QStringList &tips,
                       const QList<int> &widthsTwips, int pressed);
// The heads directly above their grid: both at their own size, left
// aligned (fixedSize), or the grid taking the room the tab gives.
QWidget *headedGrid(QWidget *parent, ToggleHeads *heads, FlexGrid *grid, bool fixedSize);
// The bottom row of a list tab: go to the row's card or contact, print,
// and help at the right.
QHBoxLayout *listButtonRow(QPushButton *go, QPushButton *print, QPushButton *help);

// Inserts text into a list kept in order (letter case ignored), after the
// items equal to it; the combo box's form returns where it went.
void addSortedItem(QListWidget *list, const QString &text);
int addSortedItem(QComboBox *list, const QString &text);


// Goes from a list window to card: the other windows close first, while the
// card a card form shows is still the current card (its save question
// writes that card); the list keeps out of their way meanwhile. When a card
// form keeps unsaved changes, nothing moves and the list comes back.
// Otherwise the list closes and the card form shows the card.
void GoToListedCard(PictureForm *list, qint32 card);
// GoToListedCard for the card of the grid's current row (its first column
// holds the card number); nothing when no row is current or the card file
// cannot be read.
void GoToCardOfRow(PictureForm *list, FlexGrid *grid);
// Empties the main window's seek box, as a list's card and contact buttons do.
void ClearSeekBox();
// The help of the search and list windows.
void ShowSearchHelp(QWidget *window);

}  // namespace tv
