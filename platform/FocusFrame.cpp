#include "platform/FocusFrame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tv {

double Luminance(const QColor &c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

constexpr int FrameWidth = 2;

void drawFrame(QPainter *painter, const QRect &rect, const QColor &colour)
{
    if (rect.width() < 2 * FrameWidth + 1 || rect.height() < 2 * FrameWidth + 1)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    QPen pen(colour, FrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    // A pen of two pixels centred on the inner rectangle covers it whole.
    painter->drawRect(QRectF(rect).adjusted(FrameWidth / 2.0, FrameWidth / 2.0, -FrameWidth / 2.0,
                                            -FrameWidth / 2.0));
    painter->restore();
}

// A list (not the list of an open drop-down): its edge leaves room for
// the focus frame between the edge and the rows.
bool hasFocusRoom(const QWidget *widget)
{
    return qobject_cast<const QListView *>(widget) && widget->window()->windowType() != Qt::Popup;
}

}  // namespace

QColor focusFrameColour(const QPalette &palette, const QColor &ground)
{
    const QColor candidates[] = {palette.color(QPalette::Highlight), palette.color(QPalette::ButtonText),
                                 palette.color(QPalette::Text), palette.color(QPalette::HighlightedText)};
    QColor best = candidates[0];
    if (ContrastRatio(best, ground) >= 3.0)
        return best;
    for (const QColor &c : candidates)
        if (ContrastRatio(c, ground) > ContrastRatio(best, ground))
            best = c;
    return best;
}

FocusFrameStyle::FocusFrameStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name()))
{
}

int FocusFrameStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_DefaultFrameWidth && hasFocusRoom(widget))
        return base + FrameWidth;
    return base;
}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == PE_PanelLineEdit) {
        // A text box: the frame just inside its edge, around the text. A
        // box inside another control (a spin box, an editable list) leaves
        // it to that control.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const auto *box = qobject_cast<const QLineEdit *>(widget);
        if (box && (option->state & State_HasFocus) && box->hasFrame() && !qobject_cast<const QComboBox *>(box->parentWidget()))
            drawFrame(painter, option->rect.adjusted(1, 1, -1, -1),
                      focusFrameColour(option->palette, option->palette.color(QPalette::Base)));
        return;
    }
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Buttons draw their own frame below (drawControl); this one serves
    // the others: page tabs, check boxes, a grid's current cell.
    QColor ground = option->palette.color(QPalette::Window);
    if (const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
        focus && focus->backgroundColor.isValid())
        ground = focus->backgroundColor;
    if (qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget))
        return;
    drawFrame(painter, option->rect, focusFrameColour(option->palette, ground));
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{

    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) && hasFocusRoom(widget)) {
        // A list with no current row (an empty one) has no row to frame:
        // the frame goes around the list, inside its edge.
        if (!static_cast<const QAbstractItemView *>(widget)->currentIndex().isValid()) {
            const int edge = QProxyStyle::pixelMetric(PM_DefaultFrameWidth, option, widget);
            drawFrame(painter, option->rect.adjusted(edge, edge, -edge, -edge),
                      focusFrameColour(option->palette, option->palette.color(QPalette::Base)));
        }
        return;
    }
    if (element != CE_PushButton || !(option->state & State_HasFocus))
        return;
    // Inside the button's edge, around its caption: seen on every palette
    // and apart from the default button's outline.
    const QColor ground = option->palette.color(QPalette::Button);
    const int inset = option->rect.height() < 24 ? 1 : 3;   // the small page buttons: just inside the edge
    drawFrame(painter, option->rect.adjusted(inset, inset, -inset, -inset), focusFrameColour(option->palette, ground));
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && (option->state & State_HasFocus)) {
        // A list to pick from, chosen item or none: inside its edge.
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        const QColor ground = option->palette.color(combo && combo->editable ? QPalette::Base : QPalette::Button);
        drawFrame(painter, option->rect.adjusted(2, 2, -2, -2), focusFrameColour(option->palette, ground));
        return;
    }
    if (control != CC_ToolButton || !(option->state & State_HasFocus))
        return;
    const QColor ground = option->palette.color(QPalette::Button);
    drawFrame(painter, option->rect.adjusted(2, 2, -2, -2), focusFrameColour(option->palette, ground));
}

void showKeyboardFocus()
{
    if (qobject_cast<FocusFrameStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusFrameStyle);
}

}  // namespace tv
