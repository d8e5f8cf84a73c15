#include "shell/PictureForm.h"

#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "shell/Main.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTextEdit>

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
    // The light ground goes on below the picture too.
    setAutoFillBackground(!m_background.isNull());
    for (QWidget *w : findChildren<QWidget *>())
        readOnGround(w);
    update();
}

// On the light ground of the picture a caption stands on a plate of that
// ground wherever it lies, over the picture or beside it, and a box
// without colours of its own is white with black text, as on a light
// desktop.
void PictureForm::readOnGround(QWidget *w)
{
    if (m_background.isNull())
        return;
    if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        w->setAutoFillBackground(true);
        return;
    }
    const bool box = (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget())
                      && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                     || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
    if (box && !w->testAttribute(Qt::WA_SetPalette))
        setColourPair(w, QPalette::Base, ColorWhite, QPalette::Text, ColorBlack);
}

bool PictureForm::event(QEvent *event)
{
    // Controls made after the picture (the field rows) read on it too.
    if (event->type() == QEvent::ChildPolished) {
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            readOnGround(w);
            for (QWidget *inner : w->findChildren<QWidget *>())
                readOnGround(inner);
        }
    }
    return QWidget::event(event);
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
