/*
 * Shows message boxes, modal dialogs and file dialogs, or hands each to a test's answerer instead.
 * Each answerer is a function-local static std::function, and while it is non-empty it replaces
 * the window entirely. MsgBox counts the boxes that are up for messageShowing. It turns the style
 * bits into an icon, buttons and Esc behaviour through prepareMessageBox and escapeAnswer, then
 * maps the pressed button back to a vb result. execModal fits the dialog to the screen before
 * either showing it or handing it to an answerer.
 */
#include "platform/MsgBox.h"

#include "platform/Placement.h"

#include "platform/FileDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>

namespace tv {

namespace {
testing::MsgAnswerer &msgAnswerer()
{
    static testing::MsgAnswerer a;
    return a;
}
testing::DialogAnswerer &dialogAnswerer()
{
    static testing::DialogAnswerer a;
    return a;
}
testing::FileAnswerer &fileAnswerer()
{
    static testing::FileAnswerer a;
    return a;
}
}  // namespace

QString appTitle()
{
    return QStringLiteral("Telvora");
}

void testing::setMsgAnswerer(MsgAnswerer answerer)
{
    msgAnswerer() = std::move(answerer);
}

void testing::setDialogAnswerer(DialogAnswerer answerer)
{
    dialogAnswerer() = std::move(answerer);
}

void testing::setFileAnswerer(FileAnswerer answerer)
{
    fileAnswerer() = std::move(answerer);
}

void prepareFileDialog(QFileDialog &dialog, const FileDialogRequest &request)
{
    // "Description,*.a;*.b|..." → "Description (*.a *.b);;..."
    QStringList filters;
    // For example, "Database,*.ddb;*.db|All,*.*" gives "Database (*.ddb *.db)" and "All (*.*)"; a
    // part without exactly one comma is dropped.
    for (const QString &part : request.filter.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(u',');
        if (pair.size() == 2)
            filters << QStringLiteral("%1 (%2)").arg(pair[0], QString(pair[1]).replace(u';', u' '));
    }
    dialog.setWindowTitle(request.title);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    dialog.setNameFilters(filters);
    // The caller asks again about a name that is taken.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (request.kind == FileDialogKind::New) {
        // A name for a file still to be made: a save dialog.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
        dialog.setDefaultSuffix(QStringLiteral("ddb"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
}

QString ShowFileDialog(const FileDialogRequest &request)
{
    // The answerer's string is returned as is; no dialog is made or fitted to the screen.
    if (fileAnswerer())
        return fileAnswerer()(request);

    QFileDialog dialog(QApplication::activeWindow());
    prepareFileDialog(dialog, request);
    fitToScreen(&dialog);
    // A cancelled dialog, or one that selected nothing, gives the empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

namespace {

// Swallows Esc and the close button of a question that has no answer for them.
class KeepQuestionOpen : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Events of any object other than the box that owns this filter pass through untouched.
        if (watched != parent())
            return false;
        // An ignored Close keeps the window up; accepting the Esc ShortcutOverride also stops any
        // shortcut bound to Esc from firing.
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                e->accept();
                return true;
            }
        }
        return false;
    }
};

int &messagesUp()
{
    static int up = 0;
    return up;
}
}  // namespace

bool messageShowing()
{
    return messagesUp() > 0;
}

int escapeAnswer(int style)
{
    // The low three bits hold the button set and 0x70 the icon; for example, vbYesNoCancel |
    // vbQuestion = 35, and 35 & 7 = 3, which gives Cancel.
    switch (style & 0x7) {
    case vbOKOnly: return vbOK;
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel: return vbCancel;
    default: return 0;   // Yes/No, Abort/Retry/Ignore: every answer decides something
    }
}

void prepareMessageBox(QMessageBox &box, const QString &prompt, int style, const QString &title)
{
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (style & 0x7) {
    case vbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case vbAbortRetryIgnore: box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore); break;
    case vbYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case vbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case vbRetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (escapeAnswer(style)) {
    case vbOK: box.setEscapeButton(QMessageBox::Ok); break;
    case vbCancel: box.setEscapeButton(QMessageBox::Cancel); break;
    default:
        // No button answers Esc or the close button: the question stays
        // until the user chooses (a desktop would take No for Esc).
        box.installEventFilter(new KeepQuestionOpen(&box));
        break;
    }
}

int MsgBox(const QString &prompt, int style, const QString &title)
{
    // A null title becomes the application's title, while an empty non-null title is kept as
    // empty.
    ShownMessage m{prompt, style, title.isNull() ? appTitle() : title};
    ++messagesUp();
    // The guard lowers the count on every return, the answerer's paths included.
    const auto down = qScopeGuard([] { --messagesUp(); });
    if (msgAnswerer()) {
        // Esc on a box without an answer for it leaves the question up:
        // it is asked again.
        int answer = msgAnswerer()(m);
        // On a style with an Esc answer, PressEscape returns that answer; otherwise the question
        // is put to the answerer again until it gives a real answer.
        while (answer == testing::PressEscape) {
            if (const int escape = escapeAnswer(style))
                return escape;
            answer = msgAnswerer()(m);
        }
        return answer;
    }

    QMessageBox box(QApplication::activeWindow());
    prepareMessageBox(box, prompt, style, m.title);
    switch (box.exec()) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Cancel: return vbCancel;
    case QMessageBox::Abort: return vbAbort;
    case QMessageBox::Retry: return vbRetry;
    case QMessageBox::Ignore: return vbIgnore;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    // Any other result, such as a box closed some other way, counts as OK on an OK-only box and as
    // Cancel otherwise.
    default: return (style & 0x7) == vbOKOnly ? vbOK : vbCancel;
    }
}

int execModal(QDialog *dialog)
{
    fitToScreen(dialog);
    if (dialogAnswerer()) {
        // Shown without a modal loop so the answerer can work with it, then hidden once its code
        // comes back.
        dialog->show();
        const int r = dialogAnswerer()(dialog);
        dialog->hide();
        return r;
    }
    return dialog->exec();
}

}  // namespace tv
