// Placing and sizing the controls of every window. Positions and sizes are
// designed in twips (platform/Twips.h converts them); this is the one home
// of the rule that turns them into a control's place and keeps its text
// whole: a rectangle in twips, the face the designs are drawn for, and the
// sizing rule applied as controls show.
#pragma once

#include "platform/Twips.h"

#include <QList>
#include <QRect>

class QApplication;
class QWidget;

namespace tv {

// A rectangle given in twips, in pixels.
QRect twipsRect(int left, int top, int width, int height);

// Places w at a rectangle given in twips. Its text is kept whole by the
// sizing rule once it shows.
void placeTw(QWidget *w, int left, int top, int width, int height);

// The sizing rule for a caption (label, button, check box, option button)
// or a box's value that is wider than its control: the control grows to the
// right as far as the room to its right allows (up to the next visible
// control beside it or the edge of its window); if that is not enough, a
// caption's face shrinks step by step, down to 6 points. Controls that a
// layout sizes are left to the layout. Returns true when the text fits.
bool fitText(QWidget *w);

// The width the text of w needs (caption and frame, indicator or margins
// included); 0 for a control without text to keep whole.
int textWidthNeeded(const QWidget *w);

// Sets the Tab order of a window's controls to the order given; controls
// outside it keep their places. A compound control (one that passes its
// focus to a box inside it) moves with the controls inside it. Set it again
// whenever controls are made: a control made later comes last.
void chainTabOrder(const QList<QWidget *> &controls);

// A window larger than the screen it opens on (a large scale factor on a
// small screen) is made as small as the screen's free area, or as small as
// its contents allow, and moved wholly onto it, its buttons with it.
void fitToScreen(QWidget *window);

// The program's face (8 points, a narrow face where the desktop has one:
// the designs are drawn for it) and the sizing rule, applied to every
// control as it shows and whenever its text changes.
void setProgramLook(QApplication &app);

}  // namespace tv
