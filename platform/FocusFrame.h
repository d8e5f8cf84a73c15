// The focus a user can see: the control that has the keyboard focus
// (a button, a page tab, a check box, a grid's current cell, a text box, a
// drop-down list, a list without a current row) carries a
// frame two pixels wide in the palette's highlight colour, or in the text
// colour where the highlight would not stand out from the ground (a dark
// palette, a selected cell). The desktop style's own hint, often a single
// pixel of a colour close to the button's, is kept beneath it.
#pragma once

#include <QProxyStyle>

namespace tv {

class FocusFrameStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // base: the style that draws everything else (taken over); null: the
    // application's style of that moment, by name.
    explicit FocusFrameStyle(QStyle *base = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

// Relative luminance and contrast ratio as the accessibility guides count
// them: 1 for the same colour, 21 for black on white; 3 is the least they
// allow for text.
double Luminance(const QColor &c);
double ContrastRatio(const QColor &a, const QColor &b);

// The colour the focus frame is drawn in over ground in palette.
QColor focusFrameColour(const QPalette &palette, const QColor &ground);

// Installs the focus frame for the whole program (once).
void showKeyboardFocus();

}  // namespace tv
