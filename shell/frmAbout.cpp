// About box: the product's title and version.
#include "shell/frmAbout.h"

#include "platform/MsgBox.h"
#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "shell/Pictures.h"
#include "shell/StringTable.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVersionNumber>

namespace tv {

// The box is a top-level window of its own (Qt::Window) under the given parent. It is not modal,
// and WA_DeleteOnClose destroys it on close, which is why ShowAbout keeps only a guarded pointer
// to it.
frmAbout::frmAbout(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Telvora Minova"));
    setAttribute(Qt::WA_DeleteOnClose);

    Picture1 = new QLabel;
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // The default background is scaled until its shorter side is 96 pixels, keeping its shape, and
    // then cut to the top-left 96 by 96 square. A 192 by 128 picture becomes 144 by 96 and loses
    // its right 48 columns.
    Picture1->setPixmap(DefaultBackground().scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                            .copy(0, 0, 96, 96));
    Picture1->setFixedSize(96, 96);
    lblTitle = new QLabel;
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    // The title font is the label's own size times 1.4, in bold: a 10-point font gives 14 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblTitle->setFont(big);
    lblDescription = new QLabel(QStringLiteral("Card-file database for marketing and telemarketing offices:\n"
                                               "design your own customer cards, keep them up to date,\n"
                                               "find them again and query them."));
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    txtDisclaimer = new QPlainTextEdit(QStringLiteral(
        "This program is provided as is, without warranty of any kind. Keep copies of your card files; "
        "the program compacts the open card file every time it ends."));
    txtDisclaimer->setObjectName(QStringLiteral("txtDisclaimer"));
    txtDisclaimer->setReadOnly(true);
    txtDisclaimer->setMaximumHeight(70);
    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."));
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    auto *text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblDescription);
    text->addStretch(1);
    auto *head = new QHBoxLayout;
    head->addWidget(Picture1, 0, Qt::AlignTop);
    head->addLayout(text, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(txtDisclaimer, 1);
    bottom->addLayout(buttons);
    auto *top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addLayout(bottom);

    // The title is set after the font. The version is read only here, when the box is built.
    lblTitle->setText(TitleText());

    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    // The OK button fills both roles that setWindowKeys takes; the box has no separate cancel
    // button.
    setWindowKeys(this, cmdOK, cmdOK);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

QString frmAbout::TitleText()
{
    QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    // An empty or unreadable application version gives a null QVersionNumber, which is replaced by
    // 1.0.0. "2.5" parses with a micro version of 0 and shows as v2.5.0.
    if (v.isNull())
        v = QVersionNumber(1, 0, 0);
    return QStringLiteral("Telvora  Minova v%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QStringList frmAbout::SysInfoCandidates()
{
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
            QStringLiteral("lshw-gtk")};
}

QString frmAbout::FindSysInfoTool()
{
    // Names are tried in list order and the first one found on the PATH wins, so an earlier tool
    // is used even when later ones are also installed.
    for (const QString &name : SysInfoCandidates()) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void frmAbout::StartSysInfo()
{
    // An exception while finding or starting the tool is dropped and treated like a failed start:
    // both end in the same message below.
    try {
        const QString tool = FindSysInfoTool();
        if (!tool.isEmpty() && StartProgram(tool))
            return;
    } catch (...) {
    }
    // InitResources runs before LoadResString reads the message text.
    InitResources();
    MsgBox(LoadResString(11066), vbOKOnly);
}

void ShowAbout()
{
    // There is one box per process. The guarded pointer goes null once the box has been deleted on
    // close, and when closedForGood reports the old box gone, a new one is built under the main
    // window.
    static QPointer<frmAbout> box;
    if (closedForGood(box))
        box = new frmAbout(Main::instance());
    // show, raise and activateWindow together bring an open box to the front and give it the
    // focus, instead of opening a second box.
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace tv
