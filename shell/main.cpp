#include "cards/CardForms.h"
#include "design/DesignForms.h"
#include "search/SearchForms.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvora"));
    QApplication::setOrganizationName(QStringLiteral("Telvora"));
    QApplication::setApplicationVersion(QStringLiteral(TELVORA_VERSION));
    // The windows are laid out in twips for an 8-point face.
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    QApplication::setFont(font);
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

    // For screenshots: TELVORA_SCREENSHOT=<file.png> saves the main window
    // after it has settled and ends the program without touching the card file.
    const QString shot = qEnvironmentVariable("TELVORA_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &main, [&main, shot] {
            main.grab().save(shot);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
