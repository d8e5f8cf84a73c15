// The card-file design windows as the rest of the program opens them.
#pragma once

#include <QString>

namespace tv {

class CreatTable;

// Hooks the design windows into the main window's commands. Call once at
// start-up, after the main window is made.
void registerDesignForms();

// File > New: opens the creation wizard for a new card file at path
// (title: its file name), as a child window of the main window brought to
// the front. A wizard already open is brought back as the user left it,
// now for this path. Returns the wizard (null without a main window).
CreatTable *showCreationWizard(const QString &path, const QString &title);

}  // namespace tv
