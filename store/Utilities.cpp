/*
 * Gathers helpers the windows share: a pause that keeps handling events, finding and launching
 * outside programs for shortcut buttons 1 to 3, string helpers for blanks and folders, routing
 * Edit-menu commands to whichever text control has focus, grouping card numbers in threes, and
 * reporting card-file faults. The only shared state is a guarded pointer to the main window.
 * SetUtilitiesMainWindow stores it, and RepaintMain and RunShortcutProgram read it. Until it is
 * set, or after that window is destroyed, both skip the window.
 */
#include "store/Utilities.h"

#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "store/Settings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <QThread>
#include <QWidget>

#include <type_traits>

namespace tv {

namespace {

// A function-local static is built on first use. QPointer turns null when the widget is destroyed,
// so each reader tests it before use.
QPointer<QWidget> &mainWindowRef()
{
    static QPointer<QWidget> w;
    return w;
}

// Runs one edit command on a text control of one of the known kinds.
template <typename Edit>
void applyTextEdit(Edit *e, qint32 message)
{
    // Numbers outside the six known commands fall to the default branch and change nothing.
    switch (message) {
    case EM_UNDO: e->undo(); break;
    case WM_CUT: e->cut(); break;
    case WM_COPY: e->copy(); break;
    case WM_PASTE: e->paste(); break;
    case EM_SETSEL: e->selectAll(); break;
    case WM_CLEAR:
        // Clear removes the selection only, like the Delete key.
        if constexpr (std::is_same_v<Edit, QLineEdit>) {
            if (e->hasSelectedText())
                e->del();
        } else {
            e->textCursor().removeSelectedText();
        }
        break;
    default: break;
    }
}

}  // namespace

void Pause(qint32 seconds)
{
    // The product is taken in 64 bits so large second counts cannot overflow. Zero or negative
    // seconds skip the loop at once; 3 seconds gives 3000 ms.
    const qint64 wanted = qint64(seconds) * 1000;
    QElapsedTimer clock;   // monotonic: unaffected by midnight or clock changes
    clock.start();
    while (clock.elapsed() < wanted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Each sleep lasts at most 10 ms, so events are handled about a hundred times a second.
        // The last sleep is cut to what remains, so with 4 ms left the loop sleeps 4 ms.
        const qint64 left = wanted - clock.elapsed();
        if (left > 0)
            QThread::msleep(ulong(qMin<qint64>(left, 10)));
    }
}

QString DefaultShortcutProgram(qint32 n)
{
    QStringList candidates;
    // Any n other than 1, 2 or 3 returns empty text.
    switch (n) {
    case 1:
        candidates = {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("mousepad"),
                      QStringLiteral("kwrite"), QStringLiteral("xed"), QStringLiteral("pluma"),
                      QStringLiteral("leafpad")};
        break;
    case 2:
        candidates = {QStringLiteral("pinta"), QStringLiteral("kolourpaint"), QStringLiteral("drawing"),
                      QStringLiteral("mtpaint"), QStringLiteral("gimp")};
        break;
    case 3:
        candidates = {QStringLiteral("nautilus"), QStringLiteral("thunar"), QStringLiteral("dolphin"),
                      QStringLiteral("nemo"), QStringLiteral("caja"), QStringLiteral("pcmanfm")};
        break;
    default:
        return QString();
    }
    // The list order is the preference: the first name found on the search path wins, and its full
    // path is returned.
    for (const QString &c : candidates) {
        const QString found = QStandardPaths::findExecutable(c);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

bool StartProgram(const QString &program, const QStringList &arguments)
{
    // A blank command is refused before QProcess is asked, so it reports failure like a program
    // that cannot start.
    if (program.trimmed().isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

void RunShortcutProgram(qint32 n)
{
    // The setting lives in group "ShellApp" under n written in decimal. Empty text falls back to
    // the desktop default, and when both are empty the start fails and the message below is shown.
    QString command = GetSetting(QStringLiteral("ShellApp"), QString::number(n).trimmed());
    if (command.isEmpty())
        command = DefaultShortcutProgram(n);
    if (!StartProgram(command)) {
        MsgBox(QStringLiteral("The program you requested is not installed."), vbOKOnly);
        return;
    }
    if (QWidget *main = mainWindowRef())
        main->showMinimized();
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only U+0020 counts as a blank. "  a b  " becomes "a b", and an all-blank text gives empty
    // text because begin meets end.
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString GetFolderOfPath(const QString &path)
{
    if (path.trimmed().isEmpty())
        return QString();
    // Only "/" separates folders, so "C:\x" gives empty text. "/home/u/cards.ddb" gives
    // "/home/u/".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return path.left(slash + 1);
}

QString GetProgramFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    // The slash is added only when missing, so callers can append a file name directly.
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

void RepaintMain()
{
    if (QWidget *main = mainWindowRef())
        main->repaint();
}

void SendEditCommand(qint32 message)
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return;
    // Each text class has its own undo, cut and paste, so the widget's real type is found before
    // the shared template is used.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return applyTextEdit(e, message);
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return applyTextEdit(e, message);
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return applyTextEdit(e, message);
    // Spin boxes, date boxes and editable combo boxes edit through an inner line.
    if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)) {
        if (auto *e = w->findChild<QLineEdit *>())
            applyTextEdit(e, message);
    }
}

void SetUtilitiesMainWindow(QWidget *main)
{
    mainWindowRef() = main;
}

QWidget *UtilitiesMainWindow()
{
    return mainWindowRef();
}

QString FormatCardNumber(qint64 n)
{
    return FormatCardNumber(n, QLocale::system());
}

QString FormatCardNumber(qint64 n, const QLocale &locale)
{
    if (n == 0)
        return QString();
    // Some locales have no group separator, so a comma is used instead.
    QString sep = locale.groupSeparator();
    if (sep.isEmpty())
        sep = QStringLiteral(",");
    const QString digits = QString::number(n < 0 ? -n : n);
    QString out;
    const qsizetype len = digits.size();
    for (qsizetype i = 0; i < len; ++i) {
        // A separator goes before digit i when the digits left are a multiple of three. For
        // 1234567 (length 7) that happens at i=1 (6 left) and i=4 (3 left), giving "1,234,567".
        if (i > 0 && (len - i) % 3 == 0)
            out += sep;
        out += digits.at(i);
    }
    return n < 0 ? QStringLiteral("-") + out : out;
}

bool ShowFileFault(const dao::EngineError &e)
{
    // Faults that are not file faults show nothing and return false.
    if (!e.isFileFault())
        return false;
    MsgBox(e.description(), vbExclamation);
    return true;
}

}  // namespace tv
