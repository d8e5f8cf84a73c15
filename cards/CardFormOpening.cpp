/*
 * Brings an open card form forward, or hosts and shows a new one: as a child window when
 * Main::instance() exists, and otherwise as a loose window that deletes itself on close.
 */
#include "cards/CardFormOpening.h"

#include "shell/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tv {

namespace {

void activate(QMdiSubWindow *sub)
{
    Main *main = Main::instance();
    if (main && main->mdiArea()->activeSubWindow() != sub)
        main->mdiArea()->setActiveSubWindow(sub);
}

}  // namespace

void bringCardFormForward(QWidget *open, bool showLoose)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
        sub->show();
        activate(sub);
    } else if (showLoose) {
        open->show();
        open->raise();
        open->activateWindow();
    }
}

QMdiSubWindow *hostCardForm(QWidget *form)
{
    if (Main *main = Main::instance())
        return main->AddChild(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    return nullptr;
}

void showCardForm(QWidget *form, QMdiSubWindow *sub)
{
    if (!sub) {
        form->show();
        return;
    }
    // The guard goes null if showing the child window destroyed the form, and then the child
    // window is not activated.
    QPointer<QWidget> guard(form);
    sub->show();
    if (guard)
        activate(sub);
}

}  // namespace tv
