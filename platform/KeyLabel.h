// A picture or text label that works as a button from the keyboard too:
// Tab reaches it (a mouse click never takes the focus, so edit commands
// still go to the control that had it), the focus frame shows on it, its
// name (its tool tip) shows beside it while it has the keyboard focus, so
// the user knows what it does, and Space or Enter presses it.
#pragma once

#include <QLabel>

namespace tv {

class KeyLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KeyLabel(QWidget *parent = nullptr);

signals:
    // Space or Enter while it has the focus.
    void pressed();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

// The name tag: the tool tip of w shown in a small box just below it (above
// it at the window's bottom edge) while w has the keyboard focus, so that a
// control known only by its picture tells what it is. Unlike a tool tip it
// stays while keys are pressed. One tag at a time; hideNameTag(w) takes it
// away if it is w's.
void showNameTag(QWidget *w);
void hideNameTag(QWidget *w);
// The tag on show, if any.
QLabel *shownNameTag();

}  // namespace tv
