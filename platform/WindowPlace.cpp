/*
 * outermostWindow climbs from a widget's window through the windows of its parents, and
 * centreOverOwner sizes and moves a window so that it lies within the available area of its
 * owner's screen.
 */
#include "platform/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tv {

QWidget *outermostWindow(QWidget *w)
{
    QWidget *top = w ? w->window() : nullptr;
    // Each step takes the parent's window, so a dialog owned by a dialog owned by the main window
    // reaches the main window.
    while (top && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

void centreOverOwner(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();

    // The frame a window manager puts around it, judged by the owner's.
    QMargins frame;
    if (owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        // The margins stay zero when there is no visible owner, and then only the client size is
        // placed.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    QSize outerSize = window->size().grownBy(frame);
    // Too large for the screen: it shrinks to the free area.
    if (outerSize.width() > free.width() || outerSize.height() > free.height()) {
        // Each side is cut separately: a 2000x900 outer size on a 1920x1040 free area becomes
        // 1920x900.
        outerSize = outerSize.boundedTo(free.size());
        window->resize(outerSize.shrunkBy(frame));
    }
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : free;
    QRect r(QPoint(0, 0), outerSize);
    r.moveCenter(over.center());
    // Because outerSize fits the free area, the upper bound is never below the lower one; with
    // free x from 0 to 1919, a width of 800 and a centred left of 1500, left becomes 1120.
    r.moveLeft(std::clamp(r.left(), free.left(), free.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), free.top(), free.bottom() + 1 - r.height()));
    window->move(r.topLeft());
}

}  // namespace tv
