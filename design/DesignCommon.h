// Pieces the design windows share.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

namespace tv {

// A rectangle given in twips, in pixels.
QRect twipsRect(int left, int top, int width, int height);

// Sets the caption colour of a button or label.
void setTextColour(QWidget *w, const QColor &c);

// The message of a name holding a forbidden character: the list of the
// 25 characters on its second line.
QString forbiddenCharsMessage();

// The message of a name the card file already has.
QString nameExistsMessage();

}  // namespace tv
