// About box: the product's title and version.
// The about box: product title and version, and a button that starts the
// desktop's system-information tool. A window of its own that does not
// block the main window.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tv {

class frmAbout : public QWidget
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Starts the system-information tool, or says it is unavailable.
    void StartSysInfo();

    // "Telvora  Minova v" and the program's version as major.minor.revision
    // (the application version; "1.0.0" when none is set).
    static QString TitleText();

    // The system-information tools looked for on the PATH, in order.
    static QStringList SysInfoCandidates();
    // The first of them found; empty when there is none.
    static QString FindSysInfoTool();

    QLabel *Picture1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *txtDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
};

// Shows the about box (not modal); an open one comes to the front.
void ShowAbout();

}  // namespace tv
