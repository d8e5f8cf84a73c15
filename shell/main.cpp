#include "cards/CardForms.h"
#include "design/DesignForms.h"
#include "search/SearchForms.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"
#include "store/CardFileFormat.h"
#include "platform/Placement.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QFont>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The engine learns the card file's format before any file is opened.
    tv::DescribeCardFiles();
    QApplication::setApplicationName(QStringLiteral("Telvora"));
    QApplication::setOrganizationName(QStringLiteral("Telvora"));
    QApplication::setApplicationVersion(QStringLiteral(TELVORA_VERSION));
    // The face the windows are laid out for, and captions kept whole.
    tv::setProgramLook(app);
    // The end sequence decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    tv::Main main;
    // The windows the main window opens hook themselves in.
    tv::registerCardForms();
    tv::registerSearchForms();
    tv::registerDesignForms();
    tv::registerShellWindows();
    main.Form_Load();
    main.show();

    // For screenshots: TELVORA_SCREENSHOT=<file.png> saves the main window,
    // its frame and title bar included, after it has settled and ends the
    // program without touching the card file. TELVORA_SCREENSHOT_WINDOW
    // (card, quicksearch or wizard) opens that window first and saves the
    // whole screen.
    const QString shot = qEnvironmentVariable("TELVORA_SCREENSHOT");
    if (!shot.isEmpty()) {
        const QString window = qEnvironmentVariable("TELVORA_SCREENSHOT_WINDOW");
        QTimer::singleShot(1000, &main, [&main, window] {
            if (window == QLatin1String("quicksearch"))
                main.ltTool_ButtonClick(0);
            else if (window == QLatin1String("wizard"))
                tv::showCreationWizard(QDir::temp().filePath(QStringLiteral("New.ddb")), QStringLiteral("New.ddb"));
        });
        QTimer::singleShot(2500, &main, [&main, shot, window] {
            if (window.isEmpty()) {
                const QRect frame = main.frameGeometry();
                main.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(shot);
            } else
                QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
