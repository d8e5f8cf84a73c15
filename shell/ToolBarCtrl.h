// Picture tool bar: a row of the main window's picture buttons.
// The picture tool bar: a row of square picture buttons, each with a rest,
// a hover and a pressed picture. A click raises ButtonClick with the
// button's 0-based index; the owner decides what the button does.
//
// The row never reaches beyond the right edge of the bar's parent: the
// buttons that find no room there wait behind a narrow overflow button at
// the end of the row, which lists them in a menu. It is reached with the
// mouse and the keyboard as the buttons are, and goes as soon as the room
// grows enough for the whole row.
#pragma once

#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>

namespace tv {

// A 1-based list of pictures of one size: picture k belongs to button k - 1.
using ImageList = QList<QPixmap>;

class ToolBarButton;

class MyToolBarCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxButtons = 100;

    explicit MyToolBarCtrl(QWidget *parent = nullptr);
    ~MyToolBarCtrl() override;

    short mX = 0;          // gap between buttons, also added once to the bar's size
    short mIcoWidth = 0;   // edge of every square button, in pixels

    void SetImageList(const ImageList &list);   // hover pictures, then layout
    int count() const { return m_count; }
    void setCount(int n);                        // then layout
    void setImageList(const ImageList &list) { m_hover = list; }   // hover pictures, no layout
    void setImagesNorm(const ImageList &list) { m_rest = list; }   // rest pictures, no layout
    void setImagesDown(const ImageList &list) { m_down = list; }   // pressed pictures, no layout
    void SetToolTipText(const QStringList &tips);

    // Introspection for the main window and its tests.
    int buttonCount() const { return int(m_buttons.size()); }   // buttons made so far
    QLabel *button(int i) const;
    int hotIndex() const { return m_hot; }
    bool hoverFlag(int i) const { return i >= 0 && i < MaxButtons && m_hoverFlags[size_t(i)]; }
    // The overflow button and the buttons waiting behind it, in order
    // (none while the whole row has room).
    QToolButton *overflowButton() const { return m_more; }
    QList<int> overflowIndexes() const;
    QMenu *overflowMenu() const { return m_menu; }
    // The cursor left the bar (its leave event): no button keeps its hover
    // look. Nothing polls the cursor, so an idle bar never wakes the
    // program.
    void cursorLeft();

    // Where the cursor is, in screen pixels (the desktop's cursor unless a
    // test supplies its own).
    void setCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

signals:
    void ButtonClick(short index);

protected:
    void leaveEvent(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class ToolBarButton;
    void focusButton(int from, int step);
    void LayoutButtons();
    // Shows the buttons that have room within the parent and puts the
    // others behind the overflow button; sizes the bar.
    void fitToRoom();
    void watchParent();
    void showOverflowMenu();
    void HighlightButton(int i);
    bool cursorOutside() const;
    void showPicture(int i, const ImageList &list);

    void buttonPressed(int i);
    void buttonMoved(int i);
    void buttonReleased(int i);
    void buttonClicked(int i);
    void buttonFocused(int i, bool in);

    QList<ToolBarButton *> m_buttons;
    ImageList m_hover, m_rest, m_down;
    int m_count = 0;
    int m_hot = 0;
    std::array<bool, MaxButtons> m_hoverFlags{};
    std::function<QPoint()> m_cursor;
    QToolButton *m_more = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_watched = nullptr;   // the parent whose width is the room
};

// One picture box of the bar; it reports press, move, release and click.
// It is also reached with the keyboard: Tab (never a mouse click, so edit
// commands still reach the control that had the focus) or the arrow keys
// move between the buttons, and Space or Enter presses one.
class ToolBarButton : public QLabel
{
    Q_OBJECT
public:
    ToolBarButton(MyToolBarCtrl *bar, int index);
    int index() const { return m_index; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    MyToolBarCtrl *m_bar;
    int m_index;
    bool m_pressed = false;
};

}  // namespace tv
