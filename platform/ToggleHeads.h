// Sortable column heads: a row of two or three three-dimensional toggle
// buttons standing directly above a grid's columns, each as wide as the
// column below it. The buttons behave like option buttons: pressing one
// releases the others. Every click reports the button's index and its new
// state; clicking the pressed button releases it, so a group may stand
// with no button pressed. Hosts act only on a click that leaves a button
// pressed.
//
//     auto *heads = new ToggleHeads(QStringLiteral("cmdCard"), 2, this);
//     heads->followColumns(grid);
//     heads->setPressed(0, true);
//     connect(heads, &ToggleHeads::Click, this, [](int index, bool pressed) { ... });
//
// The buttons are named like a control array: "cmdCard(0)", "cmdCard(1)".
#pragma once

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QTableView;

namespace tv {

class ToggleHeads : public QWidget
{
    Q_OBJECT
public:
    ToggleHeads(const QString &name, int count, QWidget *parent = nullptr);

    int count() const { return int(m_buttons.size()); }
    QToolButton *button(int index) const;

    bool isPressed(int index) const;
    // Index of the pressed button, -1 when none is.
    int pressedIndex() const;
    // Sets a button's state without reporting a click; pressing it
    // releases the others.
    void setPressed(int index, bool pressed);
    // As the user clicking the button.
    void click(int index);

    // Fixed widths in twips, one per button, for heads that follow no grid.
    void setWidthsTwips(const QList<int> &twips);
    // Keeps each button as wide as the grid's column of the same index and
    // in line with it while the columns are resized or scrolled. The heads
    // should stand directly above the grid, with the same left edge.
    void followColumns(QTableView *grid);

signals:
    void Click(int index, bool pressed);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    void onClicked(int index, bool checked);
    void layoutButtons();

    QList<QToolButton *> m_buttons;
    QList<int> m_fixedPx;
    QPointer<QTableView> m_grid;
};

}  // namespace tv
