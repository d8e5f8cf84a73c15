// Screen positions and sizes are designed in twips; the widgets work in
// pixels. Every conversion goes through these two helpers, at a fixed
// 15 twips to the pixel (96 dots per inch).
#pragma once

namespace tv {

constexpr int TwipsPerPixel = 15;

// Twips to pixels, rounded to the nearest pixel (halves away from zero).
inline int twipsToPx(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

inline int pxToTwips(int px)
{
    return px * TwipsPerPixel;
}

}  // namespace tv
