// The program's help: its own help file (an HTML page beside the program,
// one anchor "topicNNN" for each context number) shown in a help window.
#pragma once

#include <QString>

class QWidget;

namespace tv {

// Help contexts of the program's areas.
enum HelpContext {
    HelpCardFileDesign = 113,
    HelpCardForms = 118,
    HelpQueries = 122,
    HelpSearch = 147,
    HelpImport = 152,
};

// Commands of WinHelp that the program uses.
enum HelpCommand { HELP_CONTEXT = 1, HELP_FINDER = 11 };

// Opens helpFile (without extension: ".html" is added) at the topic of
// context, or at its contents for HELP_FINDER, in the one help window.
// Returns false, showing nothing, when the file is missing.
bool WinHelp(QWidget *owner, const QString &helpFile, int command, int context = 0);

// The help window, while it is open (tests look at it).
QWidget *helpWindow();

}  // namespace tv
