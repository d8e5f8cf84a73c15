#include "shell/PictureForm.h"

#include "shell/Main.h"

#include <QPainter>

namespace tv {

void PictureForm::ResLoader()
{
    const Main *main = Main::instance();
    m_background = main && main->pMainPic ? main->pMainPic->picture() : QPixmap();
    update();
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
