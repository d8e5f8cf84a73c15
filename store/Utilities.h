// Small shared procedures: the program folder, the folder part of a path,
// a pause that keeps the windows alive, edit commands to the focused
// control, repainting the main window and starting outside programs.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QWidget;
namespace dao {
class EngineError;
}

namespace tv {

// Edit commands of the Edit menu, numbered like the window messages the
// card file's users know them by.
enum EditCommand {
    EM_UNDO = 199,
    WM_CUT = 768,
    WM_COPY = 769,
    WM_PASTE = 770,
    WM_CLEAR = 771,
    EM_SETSEL = 177,   // select the whole text
};

// Waits the given number of seconds while the windows keep working.
// Measured on a monotonic clock, so a pause across midnight (or a change
// of the system clock) still lasts as long as asked.
void Pause(qint32 seconds);

// Starts shortcut program 1, 2 or 3 (settings "ShellApp", key "1".."3";
// when empty, the desktop's text editor, paint program or file manager)
// and minimises the main window. A program that cannot be started shows
// "The program you requested is not installed.".
void RunShortcutProgram(qint32 n);

// The program started by shortcut button n when the settings name none;
// empty when the desktop offers none.
QString DefaultShortcutProgram(qint32 n);

// Starts an outside program without a shell and without waiting.
// Returns false when it cannot be started.
bool StartProgram(const QString &program, const QStringList &arguments = {});

// text without its leading and trailing blanks (spaces only: a tab, a line
// break or another kind of space stays).
QString trimBlanks(const QString &text);

// The folder part of a path, up to and including its last "/"; empty for a
// path without "/" and for a blank path.
QString GetFolderOfPath(const QString &path);

// The folder of the running program file, with a trailing "/".
QString GetProgramFolder();

// Asks the main window to repaint itself.
void RepaintMain();

// Sends an edit command (EditCommand) to the control that has the keyboard
// focus. Controls that know no such command, or no focus at all, ignore it.
void SendEditCommand(qint32 message);

// The main window, as RepaintMain and RunShortcutProgram reach it.
void SetUtilitiesMainWindow(QWidget *main);
QWidget *UtilitiesMainWindow();

// A card number as the strip and the card form show it ("###,###,###"):
// digits in groups of three with the system's group separator (or the
// given locale's); 0 shows as the empty text.
QString FormatCardNumber(qint64 n);
QString FormatCardNumber(qint64 n, const QLocale &locale);

// Tells the user when e is a card file that cannot be read or written
// (another program holds it, it is damaged or unreadable, it was replaced
// on disk): a list, a search or a lookup never looks empty, shorter or
// unfound because of it. Returns whether it told; other errors are left to
// the caller.
bool ShowFileFault(const dao::EngineError &e);

}  // namespace tv
