// The main window's size and place, and keeping child windows within reach
// in its child-window area.
#pragma once

#include <QObject>
#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace tv {

// The main window's size as designed (9,600 x 7,350 twips).
QSize mainWindowSpecifiedSize();

// Scrolls the child-window area so that w (a control of a child window)
// shows whole, as far as the area is large enough; its left and top edges
// come first.
void scrollChildAreaTo(QMdiArea *area, QWidget *w);

// A child window that was just shown moves up and left only as far as
// needed to show whole in the area, never beyond its top-left corner, so
// that its title bar is always in view.
void placeChildInView(QMdiArea *area, QMdiSubWindow *sub);

// A child window laid out by a layout grows when its contents need more
// room than it has (a larger face given while it shows), so that nothing
// in it is squeezed; the child-window area scrolls to what lies beyond.
void growChildToItsContents(QMdiSubWindow *sub);

// Keeps the size the user gives the main window. The designed size is
// applied when the window is made and at activation only while the user
// has not resized or maximized the window in this run; the window's place
// is stored at the end ("Load"/"Window") and restored at the next start.
class MainSizeKeeper : public QObject
{
    Q_OBJECT
public:
    explicit MainSizeKeeper(QWidget *window);

    // The user resized or maximized the window in this run, or the last
    // run's own size was restored.
    bool userSized() const { return m_userSized; }
    // The designed size, unless the user chose one.
    void applySpecifiedSize();
    // The size the window opens at: the designed one, as far as the screen
    // holds it.
    QSize startSize() const;
    void restore();
    void store() const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QWidget *m_window;
    bool m_userSized = false;
    bool m_applying = false;
};

}  // namespace tv
