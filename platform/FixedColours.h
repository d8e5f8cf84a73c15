// Colours that read the same on a light or a dark desktop. Where a design
// fixes a colour (the red text of a field, a page tab's caption, the
// background picture behind labels), the colour it is read against is
// fixed too.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace tv {

constexpr qint32 SysColorButtonText = qint32(0x80000012);
constexpr qint32 SysColorWindowText = qint32(0x80000008);

// The colour a value stands for on a light desktop, the one the designs
// were drawn for: on a dark desktop a system colour takes its classic
// light value (see oleColor for the values).
QColor lightOleColor(qint32 value);

// Gives w a background (role back) and a text colour (role fore) that are
// read together. While both are system colours they follow the desktop;
// once either is a fixed colour (a red text, a white box) both are fixed,
// the system one taking its light value.
void setColourPair(QWidget *w, QPalette::ColorRole back, qint32 backValue, QPalette::ColorRole fore, qint32 foreValue);

// The colours of a window that shows the background picture behind its
// labels (picture true): its background and label text take the light
// desktop's colours, so the labels read on the picture and beside it on
// any desktop. Without the picture it follows the desktop.
void keepPictureReadable(QWidget *w, bool picture);

}  // namespace tv
