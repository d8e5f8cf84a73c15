// The main window's small windows: options, welcome, samples, creation
// hint, about box and product information.
#pragma once

namespace tv {

// Hooks the welcome window and the creation hint into the main window.
void registerShellWindows();

// Options > Options: the options dialog, modal.
void ShowOptions();
// Help > About Telvora: the about box, not modal.
void ShowAbout();
// The product-information window, a child window of the main window.
void ShowProductInfo();
// Help > Samples: the samples window, modal.
void ShowSamples();
// The welcome window, modal, and what it leads to.
void ShowWelcome();
// The creation hint, modal.
void ShowCreateHintWindow();

}  // namespace tv
