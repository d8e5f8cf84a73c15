// What the user sees while the card file does work that runs over every
// row and cannot be made shorter (an index made the first time a file is
// opened or a list sorted): the hourglass pointer, and a progress window
// when the work reads enough rows to take more than about a second.
#pragma once

namespace tv {

// Has the engine tell its long work to the window; called once at start.
void ShowLongWork();

// Rows from which a progress window is shown (fewer take under a second).
inline constexpr long long LongWorkRows = 200000;

}  // namespace tv
