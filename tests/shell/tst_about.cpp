// The about box and the product-information window.
#include "TestSupport.h"

#include "platform/MsgBox.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"
#include "shell/frmAbout.h"
#include "shell/frmBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace tvtest;

class TestAbout : public QObject
{
    Q_OBJECT

    std::unique_ptr<tv::Main> main;

private slots:
    // Runs once before any test: settings are isolated before the shared Main is built and loaded,
    // so everything Form_Load reads or writes comes after the isolation.
    void initTestCase()
    {
        isolateSettings();
        main = std::make_unique<tv::Main>();
        main->Form_Load();
    }
    // Destroys the shared main window only after every test function has run.
    void cleanupTestCase() { main.reset(); }

    // The title keeps three version parts: "3.1" gains a ".0" to give "v3.1.0", and an empty
    // application version gives "v1.0.0".
    void title_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::newRow("2.4.5") << "2.4.5" << "Telvora  Minova v2.4.5";
        QTest::newRow("two parts") << "3.1" << "Telvora  Minova v3.1.0";
        QTest::newRow("none set") << "" << "Telvora  Minova v1.0.0";
    }
    void title()
    {
        QFETCH(QString, version);
        QFETCH(QString, title);
        // The version must be set before the box is built, since its label is read straight after
        // construction.
        QCoreApplication::setApplicationVersion(version);
        tv::frmAbout box;
        QCOMPARE(box.lblTitle->text(), title);
        QCOMPARE(box.windowTitle(), QStringLiteral("About Telvora Minova"));
    }

    // A separate window that leaves the main window usable; asked again,
    // the open box comes back instead of a second one.
    void aboutIsOneModelessWindow()
    {
        // Called twice: the second call must bring back the box already open rather than make
        // another.
        tv::ShowAbout();
        tv::ShowAbout();
        QList<tv::frmAbout *> boxes;
        // Only visible boxes are counted, so a hidden box left over from an earlier test does not
        // raise the count.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<tv::frmAbout *>(w); b && b->isVisible())
                boxes << b;
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0]->isWindow());
        QVERIFY(!boxes[0]->isModal());
        // The box must not be placed in the main window's MDI area.
        QCOMPARE(main->mdiArea()->subWindowList().size(), 0);
        boxes[0]->cmdOK->click();
        QVERIFY(!boxes[0]->isVisible());
    }

    // Without a system-information tool the box says so and starts nothing.
    void sysInfoUnavailable()
    {
        // An empty folder as the only PATH entry leaves no system-information tool to find.
        TempFolder empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.root()));
        MsgRecorder msgs;
        tv::frmAbout box;
        box.cmdSysInfo->click();
        // PATH is restored before any comparison, so a failing QCOMPARE cannot return with PATH
        // still changed.
        qputenv("PATH", path);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("The system information is temporarily unavailable."));
        QCOMPARE(msgs.shown().last().title, QStringLiteral("Telvora"));
    }

    // A tool on the PATH is started, with no message.
    void sysInfoStartsTool()
    {
        TempFolder bin;
        const QString tool = bin.path(tv::frmAbout::SysInfoCandidates().first());
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A script that exits at once, so the tool that gets started ends by itself.
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        // The owner-execute bit is what lets the PATH lookup accept the file as a tool.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.root()));
        QCOMPARE(tv::frmAbout::FindSysInfoTool(), tool);
        MsgRecorder msgs;
        tv::frmAbout box;
        box.cmdSysInfo->click();
        qputenv("PATH", path);
        QVERIFY(msgs.shown().isEmpty());
    }

    // A child window of the main window whose text fills it at every size;
    // without the file beside the program it shows the built-in text.
    void productInformation()
    {
        // Precondition: with no information file beside the program, the built-in text is used.
        QVERIFY(!QFile::exists(tv::frmBrowser::InfoFilePath()));
        // The main window is shown and exposed first, so the child window gets real geometry to
        // check.
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        tv::ShowProductInfo();
        tv::ShowProductInfo();
        QList<tv::frmBrowser *> windows;
        for (QMdiSubWindow *s : main->mdiArea()->subWindowList())
            if (auto *b = qobject_cast<tv::frmBrowser *>(s->widget()))
                windows << b;
        QCOMPARE(windows.size(), 1);
        tv::frmBrowser *info = windows[0];
        QVERIFY(info->Text1->toPlainText().contains(QStringLiteral("Telvora Minova")));
        QVERIFY(info->Text1->isReadOnly());
        // Both growing and shrinking sizes are tried; the text widget must cover the whole window
        // each time.
        for (const QSize size : {QSize(300, 200), QSize(640, 480), QSize(120, 90)}) {
            info->resize(size);
            QCOMPARE(info->Text1->geometry(), info->rect());
        }
        // Closes the child windows so later tests start with an empty MDI area.
        main->UnloadChildForms();
    }

    // Asked for again right after it was closed (a guarded tool-bar button
    // closes the child windows first), the window shows every time: the
    // closed one, about to go, is not the one shown.
    void shownOnEveryPress_data()
    {
        // "left N" or "main N" names a tool bar and a button index; "about" closes the about box
        // and asks for it again.
        QTest::addColumn<QString>("how");
        QTest::newRow("left tool bar, guarded") << "left 3";
        QTest::newRow("left tool bar, guarded, other") << "left 9";
        QTest::newRow("main tool bar, guarded") << "main 1";
        QTest::newRow("about box closed and asked for") << "about";
    }
    void shownOnEveryPress()
    {
        QFETCH(QString, how);
        tv::registerShellWindows();   // the tool-bar buttons reach the window through its hook
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        auto visibleInfo = [this] {
            int n = 0;
            for (QMdiSubWindow *s : main->mdiArea()->subWindowList())
                if (qobject_cast<tv::frmBrowser *>(s->widget()) && s->isVisible())
                    ++n;
            return n;
        };
        auto visibleAbout = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<tv::frmAbout *>(w) && w->isVisible())
                    ++n;
            return n;
        };
        for (int press = 1; press <= 3; ++press) {
            if (how == QLatin1String("about")) {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *b = qobject_cast<tv::frmAbout *>(w); b && b->isVisible())
                        b->cmdOK->click();
                tv::ShowAbout();
            } else {
                // The index is the second word, so "left 9" clicks button 9 of the left tool bar.
                const short index = short(how.section(QLatin1Char(' '), 1).toInt());
                if (how.startsWith(QLatin1String("left")))
                    main->ltTool_ButtonClick(index);
                else
                    main->tool_ButtonClick(index);
            }
            // Flushing deferred deletes removes windows that were closed and queued for deletion;
            // if the window just shown were one of them, it would vanish here and the count would
            // drop to 0.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            if (how == QLatin1String("about"))
                QVERIFY2(visibleAbout() == 1, qPrintable(QStringLiteral("press %1: %2 shown").arg(press).arg(visibleAbout())));
            else
                QVERIFY2(visibleInfo() == 1, qPrintable(QStringLiteral("press %1: %2 shown").arg(press).arg(visibleInfo())));
        }
        // Closes the child windows and any about box, so nothing is left open after the test.
        main->UnloadChildForms();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<tv::frmAbout *>(w))
                w->close();
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
