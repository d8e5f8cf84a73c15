/*
 * Builds a row of checkable tool buttons that act as a group of toggles, and sizes them either to
 * fixed widths or to the columns of a followed table. A click reaches onClicked, which, when it
 * leaves the button checked, releases the others through setPressed before emitting Click, so a
 * listener sees the group already settled. layoutButtons is the one place that sets the buttons'
 * geometry. It runs again on show, resize and move, and on the followed header's resize, count and
 * geometry changes and on horizontal scrolling. m_fixedPx holds one width per button and is read
 * only while no grid is followed.
 */
#include "platform/ToggleHeads.h"

#include "platform/Twips.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace tv {

ToggleHeads::ToggleHeads(const QString &name, int count, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    int height = 0;
    for (int i = 0; i < count; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setAutoExclusive(false);
        // Reached with Tab and pressed with Space; a click leaves the focus
        // where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, i](bool checked) { onClicked(i, checked); });
        m_buttons.append(b);
        // Every button starts 1000 twips wide, (1000 + 7) / 15 = 67 pixels, until setWidthsTwips
        // or a followed grid says otherwise.
        m_fixedPx.append(twipsToPx(1000));
        height = qMax(height, b->sizeHint().height());
    }
    // The row is as tall as the tallest button's size hint, and layoutButtons gives every button
    // that full height.
    setFixedHeight(height);
    layoutButtons();
}

QToolButton *ToggleHeads::button(int index) const
{
    // An index out of range gives null, so isPressed, setPressed and click ignore it.
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

bool ToggleHeads::isPressed(int index) const
{
    const QToolButton *b = button(index);
    return b && b->isChecked();
}

int ToggleHeads::pressedIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isChecked())
            return i;
    }
    return -1;
}

void ToggleHeads::setPressed(int index, bool pressed)
{
    QToolButton *b = button(index);
    if (!b)
        return;
    if (pressed) {
        // Only pressing releases the others; releasing a button touches no other, so the group may
        // end with none pressed.
        for (QToolButton *other : std::as_const(m_buttons)) {
            if (other != b)
                other->setChecked(false);
        }
    }
    b->setChecked(pressed);
}

void ToggleHeads::click(int index)
{
    if (QToolButton *b = button(index))
        b->click();
}

void ToggleHeads::onClicked(int index, bool checked)
{
    // The buttons are not auto-exclusive, so Qt releases nothing itself; a click that unchecks the
    // pressed button is only reported.
    if (checked)
        setPressed(index, true);
    emit Click(index, checked);
}

void ToggleHeads::setWidthsTwips(const QList<int> &twips)
{
    // Widths past the button count are ignored, and buttons without a width keep their old one.
    for (int i = 0; i < m_fixedPx.size() && i < twips.size(); ++i)
        m_fixedPx[i] = twipsToPx(twips.at(i));
    layoutButtons();
}

void ToggleHeads::followColumns(QTableView *grid)
{
    if (m_grid)
        disconnect(m_grid->horizontalHeader(), nullptr, this, nullptr);
    m_grid = grid;
    if (grid) {
        QHeaderView *h = grid->horizontalHeader();
        connect(h, &QHeaderView::sectionResized, this, &ToggleHeads::layoutButtons);
        connect(h, &QHeaderView::sectionCountChanged, this, &ToggleHeads::layoutButtons);
        connect(h, &QHeaderView::geometriesChanged, this, &ToggleHeads::layoutButtons);
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ToggleHeads::layoutButtons);
    }
    layoutButtons();
}

void ToggleHeads::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    layoutButtons();
}

void ToggleHeads::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutButtons();
}

void ToggleHeads::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    layoutButtons();
}

void ToggleHeads::layoutButtons()
{
    const int h = height();
    int x = 0;
    if (m_grid) {
        // Line up with the grid's columns wherever the grid stands.
        const QHeaderView *header = m_grid->horizontalHeader();
        for (int i = 0; i < m_buttons.size(); ++i) {
            // A button with no column of its own gets width 0 and is hidden; with 3 buttons and 2
            // columns, button 2 stands zero wide at column 1's right edge.
            const bool column = i < header->count();
            const int w = column ? header->sectionSize(i) : 0;
            // The section's viewport position shrinks as the grid scrolls, and mapping through
            // global coordinates brings it into this widget's own coordinates, so the buttons move
            // with the columns.
            const int left =
                column ? mapFromGlobal(header->mapToGlobal(QPoint(header->sectionViewportPosition(i), 0))).x() : x;
            m_buttons.at(i)->setGeometry(left, 0, w, h);
            m_buttons.at(i)->setVisible(w > 0);
            x = left + w;
        }
        // Columns scrolled off to the left can leave x negative, hence the floor of 0.
        setMinimumWidth(qMax(0, x));
        return;
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setGeometry(x, 0, m_fixedPx.at(i), h);
        x += m_fixedPx.at(i);
    }
    setMinimumWidth(x);
}

}  // namespace tv
