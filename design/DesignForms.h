// The card-file design windows as the rest of the program opens them.
#pragma once

#include <QString>

namespace tv {

class CreatTable;
class fEditLab;

// Hooks the design windows into the main window's commands. Call once at
// start-up, after the main window is made.
void registerDesignForms();

// File > New: opens the creation wizard for a new card file at path
// (title: its file name), as a child window of the main window brought to
// the front. A wizard already open is brought back as the user left it,
// now for this path. Returns the wizard (null without a main window).
CreatTable *showCreationWizard(const QString &path, const QString &title);

// The field editor of the open card file, as a child window of the main
// window (the main window's hook showFieldEditor). Every other window is
// closed first, each card form asking to save its changes; while a card
// still holds unsaved changes, or without an open card file, nothing opens
// and the result is null. An editor already open is closed and loaded
// afresh from the file.
fEditLab *showFieldEditor();

// The contact-type list editor EnterType, as a modal dialog (no command of
// the main window opens it).
void showContactTypeEditor();

}  // namespace tv
