// Product-information window: what the larger product offers.
#include "shell/frmBrowser.h"

#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "shell/StringTable.h"
#include "store/Utilities.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextEdit>

namespace tv {

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

}  // namespace

frmBrowser::frmBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("Telvora"));
    resize(560, 380);
    Text1 = new QTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setPlainText(QStringLiteral("Telvora"));
    Form_Load();
}

QString frmBrowser::InfoFilePath()
{
    return GetProgramFolder() + QStringLiteral("TelvoraInfo.html");
}

void frmBrowser::Form_Load()
{
    // A missing or unreadable file beside the program falls back to the
    // built-in text.
    QString html = readText(InfoFilePath());
    if (html.trimmed().isEmpty()) {
        InitResources();
        html = readText(QStringLiteral(":/TelvoraInfo.html"));
    }
    if (!html.trimmed().isEmpty())
        Text1->setHtml(html);
}

void frmBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Text1->setGeometry(0, 0, width(), height());
}

void ShowProductInfo()
{
    Main *main = Main::instance();
    if (!main)
        return;
    static QPointer<frmBrowser> window;
    // A window closed a moment ago (the guarded buttons close the child
    // windows first) is still there until it is destroyed: a new one shows.
    if (closedForGood(window)) {
        window = new frmBrowser;
        main->AddChild(window);
    }
    if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->show();
        main->mdiArea()->setActiveSubWindow(sub);
    }
    window->show();
}

}  // namespace tv
