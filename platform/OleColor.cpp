/*
 * Turns the designs' 32-bit colour values into QColor and back. With the top bit set, the low byte
 * picks a role of the application's palette, and numbers not listed give the button colour.
 * Otherwise the bytes from the lowest up are red, green and blue.
 */
#include "platform/OleColor.h"

#include <QApplication>
#include <QPalette>

namespace tv {

QColor oleColor(qint32 value)
{
    const quint32 v = quint32(value);
    if (v & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (v & 0xFFu) {
        case 5: return pal.color(QPalette::Base);          // window background
        case 8: return pal.color(QPalette::Text);          // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 16: return pal.color(QPalette::Dark);         // button shadow
        case 17: return pal.color(QPalette::PlaceholderText);  // grey text
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);        // button highlight
        case 15:                                           // button face
        default: return pal.color(QPalette::Button);
        }
    }
    // Example: 0xFF0000 gives red 0, green 0 and blue 255.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 toOleColor(const QColor &color)
{
    return qint32(color.red() | (color.green() << 8) | (color.blue() << 16));
}

}  // namespace tv
