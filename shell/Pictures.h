// The main window's pictures: tool-bar buttons from the desktop's icon
// theme (with drawn stand-ins where the theme has none) and the built-in
// background, drawn by the program itself.
#pragma once

#include "shell/ToolBarCtrl.h"

#include <QIcon>
#include <QPixmap>

namespace tv {

enum class ToolBarKind { Small, Large };       // ltTool (26 px), tool (52 px)
enum class ButtonLook { Rest, Hover, Pressed };

// The pictures of one bar in one look, one per button in button order.
ImageList ToolBarPictures(ToolBarKind bar, ButtonLook look);

// Buttons of each bar.
constexpr int SmallToolBarButtons = 25;
constexpr int LargeToolBarButtons = 13;
constexpr int SmallToolBarEdge = 26;
constexpr int LargeToolBarEdge = 52;

// The 8 icons of 27 x 27 pixels the options window offers.
ImageList OptionIcons();

// The built-in background picture of the strip.
QPixmap DefaultBackground();

// The program's own icon (a card file), drawn in several sizes.
QIcon ProgramIcon();

// The picture of the reminder switch: a bell.
QPixmap ReminderPicture(int edge);

// An arrow picture for the strip's next/previous buttons.
QPixmap ArrowPicture(bool up, int width, int height);

}  // namespace tv
