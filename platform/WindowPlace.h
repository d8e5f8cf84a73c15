// Where a separate window of the program opens: over the window that
// opened it, whole on that window's screen.
#pragma once

class QWidget;

namespace tv {

// The outermost window that w belongs to (w's own window when nothing
// owns that one).
QWidget *outermostWindow(QWidget *w);

// Centres window over owner (its frame included, as far as it is known
// before the window is shown) and then moves it so that it lies whole
// inside the free area of owner's screen. Without an owner the window is
// centred on the primary screen.
void centreOverOwner(QWidget *window, QWidget *owner);

}  // namespace tv
