// The keys users of any desktop program expect of a window and its
// buttons: Enter presses the focused button (in a dialog, Enter elsewhere
// presses its OK, the default button) and Esc presses Cancel, or closes a
// window that has no Cancel.
#pragma once

class QKeyEvent;
class QPushButton;
class QWidget;

namespace tv {

// Gives window those keys. ok becomes the default button of a dialog (in
// another window Enter keeps its own meaning, such as moving between
// fields); cancel is pressed by Esc. Either may be null.
void setWindowKeys(QWidget *window, QPushButton *ok, QPushButton *cancel);

// Enter presses the focused button; Esc closes the window (its child
// window in the main window, if it lives in one).
void closeOnEscape(QWidget *window);

// The desktop's key for opening a box's list: F4, Alt+Down or Alt+Up.
bool isOpenListKey(const QKeyEvent *key);

}  // namespace tv
