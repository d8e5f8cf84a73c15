/*
 * Puts an event filter object on a window, parented to it so it lives as long as the window, and
 * lets it handle key presses the window itself receives. Enter or Return clicks the focused push
 * or tool button inside the window. Esc clicks the given cancel button, or with closeOnEscape
 * closes the window or the MDI subwindow holding it. setWindowKeys and closeOnEscape differ only
 * in what Esc does; isOpenListKey is a separate test of a key event.
 */
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tv {

namespace {

// Watches the keys that reach the window (those its focused control did
// not use itself).
class WindowKeys : public QObject
{
public:
    WindowKeys(QWidget *window, QPushButton *cancel, bool closeOnEsc)
        : QObject(window), m_cancel(cancel), m_closeOnEsc(closeOnEsc)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != parent() || e->type() != QEvent::KeyPress)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(e);
        // Any modifier but the keypad flag lets the key pass, so keypad Enter counts while
        // Ctrl+Enter or Shift+Esc keep their own meaning.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            QWidget *focus = QApplication::focusWidget();
            auto *button = qobject_cast<QAbstractButton *>(focus);
            if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
                || !window->isAncestorOf(button))
                return false;   // a dialog presses its default button itself
            if (button->isEnabled())
                button->click();
            // A disabled focused button still takes the Enter, so the key goes nowhere else.
            return true;
        }
        case Qt::Key_Escape:
            if (m_cancel) {
                if (m_cancel->isEnabled() && m_cancel->isVisible())
                    m_cancel->click();
                // With a cancel button given, Esc is taken even while that button is disabled or
                // hidden, and never falls back to closing the window.
                return true;
            }
            if (m_closeOnEsc) {
                if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
                    sub->close();
                else
                    window->close();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Once the cancel button is deleted this reads null, and Esc falls through to m_closeOnEsc,
    // which setWindowKeys leaves false.
    QPointer<QPushButton> m_cancel;
    bool m_closeOnEsc;
};

}  // namespace

void setWindowKeys(QWidget *window, QPushButton *ok, QPushButton *cancel)
{
    // Only a dialog gets a default button; in another window Enter outside a button keeps its own
    // meaning.
    if (ok && qobject_cast<QDialog *>(window))
        ok->setDefault(true);
    new WindowKeys(window, cancel, false);
}

void closeOnEscape(QWidget *window)
{
    new WindowKeys(window, nullptr, true);
}

bool isOpenListKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // F4 counts only alone, and Up or Down only with Alt alone.
    if (key->key() == Qt::Key_F4)
        return mods == Qt::NoModifier;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)
        return mods == Qt::AltModifier;
    return false;
}

}  // namespace tv
