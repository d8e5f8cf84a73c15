// Colours as the program's designs give them: 24-bit values in
// blue-green-red order (255 is red, &HFF0000 blue), or a system colour in
// the form &H800000nn (nn the system colour's number, 15 the button face).
#pragma once

#include <QColor>

namespace tv {

constexpr qint32 ColorRed = 0x0000FF;
constexpr qint32 ColorBlue = 0xFF0000;
constexpr qint32 ColorWhite = 0xFFFFFF;
constexpr qint32 ColorBlack = 0x000000;
constexpr qint32 ColorDarkRed = 192;
constexpr qint32 SysColorButtonFace = qint32(0x8000000F);

// The colour a value stands for; system colours come from the
// application's palette.
QColor oleColor(qint32 value);

// The blue-green-red value of a plain colour.
qint32 toOleColor(const QColor &color);

}  // namespace tv
