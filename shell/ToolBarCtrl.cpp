// Picture tool bar: a row of the main window's picture buttons.
#include "shell/ToolBarCtrl.h"

#include "platform/KeyLabel.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QStyle>

namespace tv {

namespace {

// The keyboard focus on a button of the bar: a dotted frame of black on
// white, which shows on light and dark pictures alike.
void paintFocusFrame(QWidget *button)
{
    QPainter p(button);
    const QRect frame = button->rect().adjusted(1, 1, -2, -2);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(frame);
}

// The overflow button, focused as the picture buttons are.
class OverflowButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QToolButton::paintEvent(e);
        if (hasFocus())
            paintFocusFrame(this);
    }
};

}  // namespace

MyToolBarCtrl::MyToolBarCtrl(QWidget *parent)
    : QWidget(parent)
    , m_cursor([] { return QCursor::pos(); })
{
    setMouseTracking(true);
    m_buttons.append(new ToolBarButton(this, 0));

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("overflowMenu"));
    m_more = new OverflowButton(this);
    m_more->setObjectName(QStringLiteral("overflowButton"));
    m_more->setToolTip(QStringLiteral("More Buttons"));
    m_more->setAccessibleName(m_more->toolTip());
    m_more->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, this));
    m_more->setFocusPolicy(Qt::TabFocus);   // as the buttons: never taken by a click
    m_more->installEventFilter(this);
    connect(m_more, &QToolButton::clicked, this, &MyToolBarCtrl::showOverflowMenu);
    m_more->hide();
    watchParent();
}

MyToolBarCtrl::~MyToolBarCtrl()
{
    // The buttons go first, while the pictures they may still ask for (a
    // focused button leaving its hover look) are alive.
    const QList<ToolBarButton *> buttons = m_buttons;
    m_buttons.clear();
    qDeleteAll(buttons);
}

QLabel *MyToolBarCtrl::button(int i) const
{
    return (i >= 0 && i < m_buttons.size()) ? m_buttons.at(i) : nullptr;
}

void MyToolBarCtrl::SetImageList(const ImageList &list)
{
    m_hover = list;
    LayoutButtons();
}

void MyToolBarCtrl::setCount(int n)
{
    m_count = n;
    LayoutButtons();
}

void MyToolBarCtrl::SetToolTipText(const QStringList &tips)
{
    for (int k = 0; k < tips.size() && k < m_count && k < m_buttons.size(); ++k) {
        m_buttons.at(k)->setToolTip(tips.at(k));
        m_buttons.at(k)->setAccessibleName(tips.at(k));
    }
}

// Shows picture i + 1 of a 1-based list on button i; a missing picture
// leaves the button as it was.
void MyToolBarCtrl::showPicture(int i, const ImageList &list)
{
    if (i < 0 || i >= m_buttons.size() || i >= list.size())
        return;
    m_buttons.at(i)->setPixmap(list.at(i));
}

void MyToolBarCtrl::LayoutButtons()
{
    ToolBarButton *first = m_buttons.first();
    showPicture(0, m_rest);
    first->setGeometry(0, 0, mIcoWidth, mIcoWidth);
    for (int i = 1; i < m_count; ++i) {
        if (i >= m_buttons.size()) {
            auto *b = new ToolBarButton(this, i);
            b->setGeometry(0, first->y(), first->width(), first->height());
            // Tab meets it right after the button before it.
            QWidget::setTabOrder(m_buttons.last(), b);
            m_buttons.append(b);
        }
        ToolBarButton *b = m_buttons.at(i);
        showPicture(i, m_rest);
        const QLabel *prev = m_buttons.at(i - 1);
        b->move(prev->x() + prev->width() + mX, b->y());
        b->setVisible(true);
    }
    if (m_count >= 1) {
        const QLabel *last = m_buttons.at(m_count - 1);
        resize(last->x() + last->width() + mX, first->height() + mX);
    } else {
        resize(width(), first->height() + mX);
    }
    fitToRoom();
}

void MyToolBarCtrl::fitToRoom()
{
    const int n = std::min(m_count, int(m_buttons.size()));
    if (n < 1 || !m_more)
        return;
    const QLabel *last = m_buttons.at(n - 1);
    const int whole = last->x() + last->width() + mX;
    const int room = parentWidget() ? parentWidget()->width() - x() : whole;
    int shown = n;
    const int moreWidth = style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, this);
    if (whole > room) {
        shown = 0;
        while (shown < n && m_buttons.at(shown)->x() + m_buttons.at(shown)->width() + mX + moreWidth <= room)
            ++shown;
    }
    for (int i = 0; i < n; ++i)
        m_buttons.at(i)->setVisible(i < shown);
    const int height = m_buttons.first()->height() + mX;
    if (shown == n) {
        m_more->hide();
        resize(whole, height);
        return;
    }
    const int left = shown > 0 ? m_buttons.at(shown - 1)->x() + m_buttons.at(shown - 1)->width() + mX : 0;
    m_more->setGeometry(left, 0, moreWidth, m_buttons.first()->height());
    m_more->setIconSize(QSize(moreWidth, moreWidth));
    QWidget::setTabOrder(m_buttons.last(), m_more);   // the keyboard meets it after the buttons
    m_more->show();
    resize(left + moreWidth + mX, height);
}

QList<int> MyToolBarCtrl::overflowIndexes() const
{
    QList<int> out;
    if (m_more->isHidden())
        return out;
    for (int i = 0; i < std::min(m_count, int(m_buttons.size())); ++i)
        if (m_buttons.at(i)->isHidden())
            out.append(i);
    return out;
}

// Under the overflow button, one item per button behind it: its rest
// picture and its tool tip as text; choosing it is a click on the button.
void MyToolBarCtrl::showOverflowMenu()
{
    m_menu->clear();
    for (int i : overflowIndexes()) {
        const QLabel *b = m_buttons.at(i);
        // A button without a tool tip is named by its accessible name.
        const QString text = b->toolTip().isEmpty() ? b->accessibleName() : b->toolTip();
        QAction *a = m_menu->addAction(QIcon(b->pixmap()), text);
        a->setObjectName(QStringLiteral("button%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { buttonClicked(i); });
    }
    if (!m_menu->isEmpty())
        m_menu->exec(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

// The room is the parent's width right of the bar.
void MyToolBarCtrl::watchParent()
{
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool MyToolBarCtrl::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange) {
        watchParent();
        fitToRoom();
    }
    return QWidget::event(e);
}

void MyToolBarCtrl::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    fitToRoom();
}

bool MyToolBarCtrl::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_watched && e->type() == QEvent::Resize) {
        fitToRoom();
    } else if (watched == m_more && e->type() == QEvent::KeyPress) {
        // In the ring of the buttons: the arrows move on, Enter opens it.
        const int position = std::min(m_count, int(m_buttons.size()));
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            focusButton(position, -1);
            return true;
        case Qt::Key_Right:
            focusButton(position, 1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            showOverflowMenu();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void MyToolBarCtrl::HighlightButton(int i)
{
    if (i == m_hot)
        return;
    if (m_hot > -1) {
        showPicture(m_hot, m_rest);
        if (m_hot < MaxButtons)
            m_hoverFlags[size_t(m_hot)] = false;
    }
    if (i == -1)
        return;
    if (i < 0 || i >= MaxButtons)
        return;   // beyond the hover flags: no hover look
    if (!m_hoverFlags[size_t(i)]) {
        showPicture(i, m_hover);
        m_hot = i;
        m_hoverFlags[size_t(i)] = true;
    }
}

bool MyToolBarCtrl::cursorOutside() const
{
    const QPoint p = mapFromGlobal(m_cursor());
    return p.x() < 3 || p.y() < 3 || p.x() > width() || p.y() > height();
}

void MyToolBarCtrl::cursorLeft()
{
    HighlightButton(-1);
    m_hot = -1;
}

void MyToolBarCtrl::leaveEvent(QEvent *e)
{
    // Sent once the cursor is beyond the bar and its buttons (moving from
    // the bar onto a button leaves nothing), and after a drag out of the
    // bar at the release.
    cursorLeft();
    QWidget::leaveEvent(e);
}

// Moves the keyboard focus from button `from` by `step`, wrapping around
// the bar's visible buttons and the overflow button after them (at
// position count).
void MyToolBarCtrl::focusButton(int from, int step)
{
    const int n = std::min(m_count, int(m_buttons.size()));
    const int stops = n + 1;
    for (int k = 1; k <= stops; ++k) {
        const int i = ((from + step * k) % stops + stops) % stops;
        QWidget *w = i < n ? static_cast<QWidget *>(m_buttons.at(i)) : m_more;
        if (w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void MyToolBarCtrl::mouseMoveEvent(QMouseEvent *e)
{
    // Over the bar between or beside the buttons.
    if (m_hot > -1) {
        showPicture(m_hot, m_rest);
        if (m_hot < MaxButtons)
            m_hoverFlags[size_t(m_hot)] = false;
        m_hot = -1;
    }
    QWidget::mouseMoveEvent(e);
}

void MyToolBarCtrl::buttonPressed(int i)
{
    showPicture(i, m_down);
}

void MyToolBarCtrl::buttonMoved(int i)
{
    if (cursorOutside())
        cursorLeft();   // the bar's left and top edge count as outside
    else
        HighlightButton(i);
}

void MyToolBarCtrl::buttonReleased(int i)
{
    if (cursorOutside())
        HighlightButton(-1);
    else
        showPicture(i, m_hover);
}

void MyToolBarCtrl::buttonClicked(int i)
{
    emit ButtonClick(short(i));
}

void MyToolBarCtrl::buttonFocused(int i, bool in)
{
    // The focused button wears its hover look, as under the cursor.
    if (in)
        showPicture(i, m_hover);
    else if (!hoverFlag(i))   // unless the cursor is over it
        showPicture(i, m_rest);
}

ToolBarButton::ToolBarButton(MyToolBarCtrl *bar, int index)
    : QLabel(bar)
    , m_bar(bar)
    , m_index(index)
{
    setMouseTracking(true);
    setScaledContents(true);
    setFocusPolicy(Qt::TabFocus);
}

void ToolBarButton::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!e->isAutoRepeat())
            m_bar->buttonClicked(m_index);
        e->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        m_bar->focusButton(m_index, 1);
        e->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        m_bar->focusButton(m_index, -1);
        e->accept();
        return;
    default:
        QLabel::keyPressEvent(e);
    }
}

void ToolBarButton::focusInEvent(QFocusEvent *e)
{
    QLabel::focusInEvent(e);
    m_bar->buttonFocused(m_index, true);
    // The pictures alone do not tell the buttons apart: the keyboard user
    // sees the button's name as the mouse user sees its tool tip.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        showNameTag(this);
}

void ToolBarButton::focusOutEvent(QFocusEvent *e)
{
    QLabel::focusOutEvent(e);
    m_bar->buttonFocused(m_index, false);
    hideNameTag(this);
}

void ToolBarButton::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    paintFocusFrame(this);
}

void ToolBarButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        m_bar->buttonPressed(m_index);
    }
    e->accept();
}

void ToolBarButton::mouseMoveEvent(QMouseEvent *e)
{
    m_bar->buttonMoved(m_index);
    e->accept();
}

void ToolBarButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_bar->buttonReleased(m_index);
    // A click is a press and a release on the same button.
    if (wasPressed && rect().contains(e->position().toPoint()))
        m_bar->buttonClicked(m_index);
    e->accept();
}

}  // namespace tv
