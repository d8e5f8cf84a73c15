/*
 * Turns colour values into QColors that stay readable on a dark desktop. A value with the high bit
 * set counts as a system colour. lightOleColor passes fixed colours, and every value on a light
 * desktop, to oleColor. Otherwise it maps the low byte to a classic light colour. The other two
 * functions build a palette from these colours and set it on the widget.
 */
#include "platform/FixedColours.h"

#include "platform/OleColor.h"

#include <QApplication>
#include <QWidget>

namespace tv {

namespace {

bool isSystemColour(qint32 value)
{
    // Cast to unsigned because a system colour is negative as qint32.
    return quint32(value) & 0x80000000u;
}

}  // namespace

QColor lightOleColor(qint32 value)
{
    // A light desktop gives its own colours; a dark one the classic light ones.
    if (!isSystemColour(value) || QApplication::palette().color(QPalette::Window).lightness() >= 128)
        return oleColor(value);
    // For example, SysColorWindowText has low byte 8 and gives black. Unlisted indexes get the
    // button-face grey.
    switch (quint32(value) & 0xFFu) {
    case 5: return QColor(0xFF, 0xFF, 0xFF);     // window background
    case 8: return QColor(0x00, 0x00, 0x00);     // window text
    case 13: return QColor(0x00, 0x78, 0xD7);    // highlight
    case 14: return QColor(0xFF, 0xFF, 0xFF);    // highlighted text
    case 16: return QColor(0xA0, 0xA0, 0xA0);    // button shadow
    case 17: return QColor(0x6D, 0x6D, 0x6D);    // grey text
    case 18: return QColor(0x00, 0x00, 0x00);    // button text
    case 20: return QColor(0xFF, 0xFF, 0xFF);    // button highlight
    case 15:                                     // button face
    default: return QColor(0xF0, 0xF0, 0xF0);
    }
}

void setColourPair(QWidget *w, QPalette::ColorRole back, qint32 backValue, QPalette::ColorRole fore, qint32 foreValue)
{
    // One fixed colour pins both, so a fixed red text is never drawn on a dark desktop's
    // background.
    const bool followDesktop = isSystemColour(backValue) && isSystemColour(foreValue);
    QPalette pal = w->palette();
    pal.setColor(back, followDesktop ? oleColor(backValue) : lightOleColor(backValue));
    pal.setColor(fore, followDesktop ? oleColor(foreValue) : lightOleColor(foreValue));
    w->setPalette(pal);
}

void keepPictureReadable(QWidget *w, bool picture)
{
    const QPalette desktop = QApplication::palette();
    QPalette pal = w->palette();
    // With the picture, both roles take light values whatever the desktop; without it they copy
    // the application palette.
    pal.setColor(QPalette::Window, picture ? lightOleColor(SysColorButtonFace) : desktop.color(QPalette::Window));
    pal.setColor(QPalette::WindowText, picture ? lightOleColor(SysColorWindowText) : desktop.color(QPalette::WindowText));
    w->setPalette(pal);
}

}  // namespace tv
