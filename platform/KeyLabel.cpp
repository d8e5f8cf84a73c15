/*
 * Keeps one name-tag label for whichever widget has the keyboard focus, and a label that works as
 * a keyboard button. The tag is a single QLabel held by a guarded pointer, made again whenever the
 * widget to tag sits in another top-level window. showNameTag places it and records the widget it
 * serves, and hideNameTag hides it only for that widget. KeyLabel calls both from its focus
 * events, emits pressed on Space or Enter, and paints the focus frame over itself while it has the
 * focus.
 */
#include "platform/KeyLabel.h"

#include "platform/FocusFrame.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace tv {

namespace {

QPointer<QLabel> &nameTag()
{
    // A QPointer, so a tag deleted along with its window reads as null here instead of dangling.
    static QPointer<QLabel> tag;
    return tag;
}

}  // namespace

void showNameTag(QWidget *w)
{
    if (!w || w->toolTip().isEmpty())
        return;
    QWidget *top = w->window();
    QLabel *tag = nameTag();
    // The tag is a child of one window, so it is made anew (and the old one deleted) when none
    // exists or w lives in another window.
    if (!tag || tag->parentWidget() != top) {
        delete tag;
        tag = new QLabel(top);
        tag->setObjectName(QStringLiteral("nameTag"));
        tag->setForegroundRole(QPalette::ToolTipText);
        tag->setBackgroundRole(QPalette::ToolTipBase);
        tag->setAutoFillBackground(true);
        tag->setFrameStyle(QFrame::Box | QFrame::Plain);
        tag->setMargin(2);
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        nameTag() = tag;
    }
    tag->setText(w->toolTip());
    tag->adjustSize();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    int y = at.y() + w->height() + 2;
    // For example, with a window 300 high, a widget ending at 290 and a tag 20 high, y = 292 and
    // 312 > 300, so the tag goes above the widget.
    if (y + tag->height() > top->height())
        y = at.y() - tag->height() - 2;
    const int x = qBound(0, at.x(), qMax(0, top->width() - tag->width()));
    tag->move(x, qMax(0, y));
    // Recording the owner lets hideNameTag ignore the focus loss of a widget the tag no longer
    // belongs to.
    tag->setProperty("owner", QVariant::fromValue(static_cast<QObject *>(w)));
    tag->raise();
    tag->show();
}

void hideNameTag(QWidget *w)
{
    QLabel *tag = nameTag();
    if (tag && tag->property("owner").value<QObject *>() == w)
        tag->hide();
}

QLabel *shownNameTag()
{
    QLabel *tag = nameTag();
    return tag && tag->isVisible() ? tag : nullptr;
}

KeyLabel::KeyLabel(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void KeyLabel::keyPressEvent(QKeyEvent *e)
{
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad flag is masked off so keypad Enter counts, while Ctrl+Space and the like still
    // reach QLabel.
    if (press && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        if (!e->isAutoRepeat())
            emit pressed();
        return;
    }
    QLabel::keyPressEvent(e);
}

void KeyLabel::focusInEvent(QFocusEvent *e)
{
    QLabel::focusInEvent(e);
    // No tag when the focus only comes back because the window was activated again or a popup
    // closed.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        showNameTag(this);
    update();
}

void KeyLabel::focusOutEvent(QFocusEvent *e)
{
    QLabel::focusOutEvent(e);
    hideNameTag(this);
    update();
}

void KeyLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(this);
    QColor ground = palette().color(backgroundRole());
    p.setPen(QPen(focusFrameColour(palette(), ground), 2));
    p.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on its line, so insetting by 1 keeps the whole frame inside the
    // label.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace tv
