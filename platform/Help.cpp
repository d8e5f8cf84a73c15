#include "platform/Help.h"

#include "platform/WindowKeys.h"
#include "platform/WindowPlace.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace tv {

namespace {

QPointer<QWidget> g_window;

// The anchor a context opens at. A window may have a section of its own
// within its area's topic, named "topicNNN-<window name>"; the nearest such
// window among the owner and its parents wins, else the topic itself.
QString anchorFor(const QString &path, int context, const QWidget *owner)
{
    const QString topic = QStringLiteral("topic%1").arg(context);
    QFile file(path);
    if (!owner || !file.open(QIODevice::ReadOnly))
        return topic;
    const QString html = QString::fromUtf8(file.readAll());
    for (const QWidget *w = owner; w; w = w->parentWidget()) {
        if (w->objectName().isEmpty())
            continue;
        const QString section = topic + u'-' + w->objectName();
        if (html.contains(QStringLiteral("name=\"%1\"").arg(section)))
            return section;
    }
    return topic;
}

}  // namespace

QWidget *helpWindow()
{
    return g_window;
}

bool WinHelp(QWidget *owner, const QString &helpFile, int command, int context)
{
    const QString path = helpFile + QStringLiteral(".html");
    if (!QFileInfo(path).isFile())
        return false;

    if (!g_window) {
        // A window of its own, like the separate help viewer users know: it
        // stays open beside the program until they close it, and opens over
        // the program's main window.
        QWidget *main = outermostWindow(owner);
        auto *w = new QWidget(main, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setObjectName(QStringLiteral("HelpWindow"));
        w->setWindowTitle(QStringLiteral("Telvora Help"));
        auto *browser = new QTextBrowser(w);
        browser->setObjectName(QStringLiteral("HelpText"));
        browser->setOpenExternalLinks(false);
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        w->resize(640, 520);
        closeOnEscape(w);
        centreOverOwner(w, main);
        g_window = w;
    }
    auto *browser = g_window->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (command == HELP_CONTEXT)
        url.setFragment(anchorFor(path, context, owner));
    browser->setSource(url);
    if (command == HELP_CONTEXT)
        browser->scrollToAnchor(url.fragment());
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}

}  // namespace tv
