#include "shell/PictureForm.h"

#include "platform/FixedColours.h"
#include "shell/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

namespace tv {

bool closedForGood(const QWidget *window)
{
    if (!window)
        return true;
    const QWidget *frame = window;
    if (auto *sub = qobject_cast<const QMdiSubWindow *>(window->parentWidget()))
        frame = sub;
    // Closing hides the window and hands it over for destruction (the
    // close clears its delete-on-close mark as it does so).
    return frame->isHidden();
}

void PictureForm::ResLoader()
{
    const Main *main = Main::instance();
    m_background = main && main->pMainPic ? main->pMainPic->picture() : QPixmap();
    keepPictureReadable(this, !m_background.isNull());
    update();
}

QWidget *PictureForm::frameWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub;
    return window();
}

void PictureForm::Show()
{
    QWidget *frame = frameWindow();
    frame->show();
    show();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        frame->raise();
        frame->activateWindow();
    }
}

void PictureForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_background.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

}  // namespace tv
