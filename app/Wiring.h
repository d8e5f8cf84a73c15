// The program's wiring: every window hooked into the main window's commands
// and into the other windows that open it, as the program has them.
#pragma once

namespace tv {

// Registers the card forms, the search windows, the design windows and the
// main window's small windows. Call once at start-up, after the main window
// is made (tests call it before they make theirs).
void wireWindows();

}  // namespace tv
