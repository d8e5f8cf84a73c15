// The one way the program shows message boxes and modal dialogs.
//
// Windows never call QMessageBox::exec or QDialog::exec themselves: they go
// through MsgBox and execModal, so that a test can see every message and
// answer every dialog without a person at the screen.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QMessageBox;
class QWidget;

namespace tv {

// Buttons, icons and results, numbered as the program's message texts use them.
enum MsgStyle {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgResult { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// The application's title, used by message boxes without a title of their own.
QString appTitle();

// Shows a message box. title: null QString for the application's title;
// an empty (non-null) QString gives an empty title.
int MsgBox(const QString &prompt, int style = vbOKOnly, const QString &title = QString());

// The answer Esc (or the box's close button) gives a box of style: Cancel
// where the box has it, OK where OK is its only button, and none (0) on a
// Yes/No question, whose No may drop what the user typed: Esc leaves such
// a question open until Yes or No is chosen.
int escapeAnswer(int style);

// Fills box as MsgBox shows it: title, text, icon and buttons.
void prepareMessageBox(QMessageBox &box, const QString &prompt, int style, const QString &title);

// True while a message box is up (or being answered): the window it took
// the focus from has not been left for another one.
bool messageShowing();

// Runs a dialog modally and returns its result code.
int execModal(QDialog *dialog);

// The program's one file dialog. kind: Open for a file that must exist,
// New for a name that may not exist yet (".ddb" is added to a name
// without an extension). Returns the full path, or an empty string when
// the user cancels.
enum class FileDialogKind { Open, New };
struct FileDialogRequest
{
    QString title;
    QString filter;   // "Database,*.ddb|*.ddb" style: description, patterns
    FileDialogKind kind = FileDialogKind::Open;
    QString directory;   // folder the dialog starts in; empty: where it was last
};
QString ShowFileDialog(const FileDialogRequest &request);

// What was shown, for a test's answerer.
struct ShownMessage
{
    QString prompt;
    int style = 0;
    QString title;   // as it appears on the box (the application title filled in)
};

namespace testing {
// While an answerer is set, MsgBox shows nothing and returns what it answers.
// PressEscape answers as the user pressing Esc on the box would.
using MsgAnswerer = std::function<int(const ShownMessage &)>;
constexpr int PressEscape = -1;
void setMsgAnswerer(MsgAnswerer answerer);
// While a dialog answerer is set, execModal shows the dialog without a
// modal loop and returns what the answerer returns (it may fill the dialog,
// click its buttons and so on).
using DialogAnswerer = std::function<int(QDialog *)>;
void setDialogAnswerer(DialogAnswerer answerer);
// While a file answerer is set, ShowFileDialog returns what it answers.
using FileAnswerer = std::function<QString(const FileDialogRequest &)>;
void setFileAnswerer(FileAnswerer answerer);
}  // namespace testing

}  // namespace tv
