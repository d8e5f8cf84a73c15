#include "platform/Help.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace tv {

namespace {
QPointer<QWidget> g_window;
}

QWidget *helpWindow()
{
    return g_window;
}

bool WinHelp(QWidget *owner, const QString &helpFile, int command, int context)
{
    Q_UNUSED(owner);
    const QString path = helpFile + QStringLiteral(".html");
    if (!QFileInfo(path).isFile())
        return false;

    if (!g_window) {
        // A window of its own, like the separate help viewer users know: it
        // stays open beside the program until they close it.
        auto *w = new QWidget(nullptr, Qt::Window);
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
        g_window = w;
    }
    auto *browser = g_window->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (command == HELP_CONTEXT)
        url.setFragment(QStringLiteral("topic%1").arg(context));
    browser->setSource(url);
    if (command == HELP_CONTEXT)
        browser->scrollToAnchor(url.fragment());
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}

}  // namespace tv
