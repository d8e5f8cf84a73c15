#include "shell/MainWindowPlace.h"

#include "platform/Twips.h"
#include "store/Settings.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace tv {

namespace {

const QString kLoadSection = QStringLiteral("Load");
const QString kWindowKey = QStringLiteral("Window");

}  // namespace

QSize mainWindowSpecifiedSize()
{
    return QSize(twipsToPx(9600), twipsToPx(7350));
}

void scrollChildAreaTo(QMdiArea *area, QWidget *w)
{
    QWidget *view = area->viewport();
    if (!w || !view->isAncestorOf(w))
        return;
    const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
    const QRect shown = view->rect();
    // Towards the far edge only as far as keeps the near edge in view.
    auto shift = [](int low, int high, int shownLow, int shownHigh) {
        if (high > shownHigh)
            return std::min(high - shownHigh, low - shownLow);
        if (low < shownLow)
            return low - shownLow;
        return 0;
    };
    const int dx = shift(r.left(), r.right(), shown.left(), shown.right());
    const int dy = shift(r.top(), r.bottom(), shown.top(), shown.bottom());
    if (dx)
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
    if (dy)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
}

void placeChildInView(QMdiArea *area, QMdiSubWindow *sub)
{
    if (!sub->isVisible() || (sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        return;
    const QRect view = area->viewport()->rect();
    QRect r = sub->geometry();
    if (r.right() > view.right())
        r.moveRight(view.right());
    if (r.bottom() > view.bottom())
        r.moveBottom(view.bottom());
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.top() < 0)
        r.moveTop(0);
    if (r.topLeft() != sub->pos())
        sub->move(r.topLeft());
}

namespace {

class ChildGrower : public QObject
{
public:
    explicit ChildGrower(QMdiSubWindow *sub) : QObject(sub), m_sub(sub) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, [this] { grow(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void grow()
    {
        m_pending = false;
        QWidget *form = m_sub->widget();
        if (!form || !form->layout() || (m_sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
            return;
        const QSize need = form->minimumSizeHint();
        const QSize more(std::max(0, need.width() - form->width()), std::max(0, need.height() - form->height()));
        if (more.width() == 0 && more.height() == 0)
            return;
        m_sub->resize(m_sub->size() + more);
    }

    QMdiSubWindow *m_sub;
    bool m_pending = false;
};

}  // namespace

void growChildToItsContents(QMdiSubWindow *sub)
{
    if (sub->widget())
        sub->widget()->installEventFilter(new ChildGrower(sub));
}

MainSizeKeeper::MainSizeKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

// The designed size, or as much of it as the free area of the window's
// screen holds with room for the window manager's title bar and edges (a
// large scale factor on a small screen).
QSize MainSizeKeeper::startSize() const
{
    QSize size = mainWindowSpecifiedSize();
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size() - QSize(8, 32));
    return size;
}

void MainSizeKeeper::applySpecifiedSize()
{
    if (m_userSized || (m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    m_applying = true;
    const QSize size = startSize();
    m_window->resize(size);
    // Whole on the screen: a window cut down to the screen starts at its
    // free area's corner.
    if (size != mainWindowSpecifiedSize()) {
        if (const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            if (!free.contains(QRect(m_window->pos(), size)))
                m_window->move(free.topLeft());
        }
    }
    m_applying = false;
}

bool MainSizeKeeper::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_window && !m_applying) {
        const Qt::WindowStates state = m_window->windowState();
        if (e->type() == QEvent::Resize) {
            // A size the program did not ask for, while the window shows,
            // is the user's (a window manager answers the program's own
            // request later, with the size asked for).
            const QSize size = static_cast<QResizeEvent *>(e)->size();
            if (m_window->isVisible() && size != startSize() && !(state & Qt::WindowMinimized))
                m_userSized = true;
        } else if (e->type() == QEvent::WindowStateChange && (state & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            m_userSized = true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// "Load"/"Window": left, top, width and height of the window's inner area
// in pixels, and 1 when it was maximized.
void MainSizeKeeper::restore()
{
    const QStringList parts = GetSetting(kLoadSection, kWindowKey).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 5)
        return;
    int v[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    const QRect r(v[0], v[1], v[2], v[3]);
    if (r.width() < 100 || r.height() < 100)
        return;
    m_applying = true;
    // The place only when its top still lies on a screen: a screen may be gone.
    if (const QScreen *screen = QGuiApplication::screenAt(QPoint(r.center().x(), r.top())))
        m_window->setGeometry(QRect(r.topLeft(), r.size().boundedTo(screen->availableGeometry().size())));
    else
        m_window->resize(r.size());
    if (v[4] == 1)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    m_applying = false;
    m_userSized = r.size() != startSize() || v[4] == 1;
}

void MainSizeKeeper::store() const
{
    const Qt::WindowStates state = m_window->windowState();
    const QRect r = (state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) ? m_window->normalGeometry()
                                                                                                 : m_window->geometry();
    if (!r.isValid())
        return;
    SaveSetting(kLoadSection, kWindowKey,
                QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())
                    .arg((state & Qt::WindowMaximized) ? 1 : 0));
}

}  // namespace tv
