// A child window that shows the main window's background picture behind
// its controls (its ResLoader copies the picture when the window loads).
#pragma once

#include <QPixmap>
#include <QWidget>

namespace tv {

// Whether a window (or the child-window frame it lives in) was closed and
// only waits to be destroyed: such a window must not be shown again.
bool closedForGood(const QWidget *window);

class PictureForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Takes the main window's background picture (none when it has none).
    void ResLoader();

    // The frame the window lives in: its child-window frame in the main
    // window, or the window itself.
    QWidget *frameWindow();
    // Shows the window and makes it the active one.
    void Show();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void readOnGround(QWidget *w);

    QPixmap m_background;
};

}  // namespace tv
