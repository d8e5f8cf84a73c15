// Pieces the design windows share.
#pragma once

#include "platform/Placement.h"

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

namespace tv {

// Sets the caption colour of a button or label.
void setTextColour(QWidget *w, const QColor &c);

// The message of a name holding a forbidden character: the list of the
// 25 characters on its second line.
QString forbiddenCharsMessage();

// The message of a name the card file already has.
QString nameExistsMessage();

}  // namespace tv
