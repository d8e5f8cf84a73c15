/*
 * Tests for the store utilities: folder paths, edit commands, pausing, shortcut programs and card
 * number formatting. GetFolderOfPath and GetProgramFolder are checked against fixed paths and the
 * application's own folder. SendEditCommand is checked on whatever widget has focus, so each of
 * those tests shows a window and waits for focus first. Pause is checked to keep events running.
 * RunShortcutProgram reads its program path from the ShellApp settings, and these tests save that
 * setting before each call. The main window given to SetUtilitiesMainWindow is cleared again
 * before the local window it points to is destroyed.
 */
#include "TestSupport.h"
#include "store/Settings.h"
#include "store/Utilities.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

class TestUtilities : public QObject
{
    Q_OBJECT
private slots:
    // Runs before any test saves a setting, so the ShellApp entries written below go wherever
    // isolateSettings sends the settings.
    void initTestCase() { tvtest::isolateSettings(); }

    // The expected folder keeps everything up to and including the last forward slash, so
    // "/home/ann/" stays whole and "/" stays "/".
    void folderOfPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("full path") << "/home/ann/Cards/Shop.ddb" << "/home/ann/Cards/";
        QTest::newRow("bare file name") << "Shop.ddb" << "";
        // Blanks alone count as having no folder, the same as a bare file name.
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("folder only") << "/home/ann/" << "/home/ann/";
        // This path has no forward slash, so nothing comes before one and the folder is empty.
        QTest::newRow("backslash is no separator") << "C:\\Cards\\Shop.ddb" << "";
    }
    void folderOfPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(tv::GetFolderOfPath(path), folder);
    }

    void programFolder()
    {
        const QString folder = tv::GetProgramFolder();
        // The folder ends with a slash, so a file name can be appended directly: a program in
        // "/opt/x/bin" gives "/opt/x/bin/".
        QVERIFY(folder.endsWith(u'/'));
        QCOMPARE(folder, QCoreApplication::applicationDirPath() + u'/');
    }

    void editCommandsOnLineEdit_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("expected");   // text afterwards
        QTest::addColumn<QString>("clipboard");  // clipboard afterwards
        // The box holds "hello world" with "world" selected; the clipboard holds "X".
        QTest::newRow("cut") << int(tv::WM_CUT) << "hello " << "world";
        // Copy leaves the text as it was and puts the selected "world" on the clipboard.
        QTest::newRow("copy") << int(tv::WM_COPY) << "hello world" << "world";
        // Paste replaces the selected "world" with the clipboard's "X".
        QTest::newRow("paste") << int(tv::WM_PASTE) << "hello X" << "X";
        // Clear deletes the selection but leaves the clipboard holding "X".
        QTest::newRow("clear") << int(tv::WM_CLEAR) << "hello " << "X";
        // A number that is no known command changes neither the text nor the clipboard.
        QTest::newRow("unknown message") << 12345 << "hello world" << "X";
    }
    void editCommandsOnLineEdit()
    {
        QFETCH(int, message);
        QFETCH(QString, expected);
        QFETCH(QString, clipboard);
        QMainWindow w;
        auto *edit = new QLineEdit(&w);
        w.setCentralWidget(edit);
        w.show();
        // SendEditCommand acts on the focused widget, and focus arrives through the event loop, so
        // QTRY_COMPARE below waits until the edit holds it.
        QApplication::setActiveWindow(&w);
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        edit->setText(QStringLiteral("hello world"));
        // Selects the five characters from position 6 of "hello world", which is "world".
        edit->setSelection(6, 5);
        // The clipboard is set last with a known value, so each row can tell whether the command
        // read it, replaced it or left it alone.
        QApplication::clipboard()->setText(QStringLiteral("X"));
        tv::SendEditCommand(message);
        QCOMPARE(edit->text(), expected);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    void selectAllAndUndo()
    {
        QMainWindow w;
        auto *edit = new QPlainTextEdit(&w);
        w.setCentralWidget(edit);
        w.show();
        QApplication::setActiveWindow(&w);
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        // EM_SETSEL is expected to select the whole text, which here is the typed "abc".
        tv::SendEditCommand(tv::EM_SETSEL);
        QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("abc"));
        // Undo is expected to take back the typing, which leaves the box empty.
        tv::SendEditCommand(tv::EM_UNDO);
        QCOMPARE(edit->toPlainText(), QString());
    }

    // The spin box has focus, and the commands must still reach the text inside it: select all,
    // then copy, puts "123" on the clipboard.
    void editCommandReachesSpinBoxText()
    {
        QMainWindow w;
        auto *spin = new QSpinBox(&w);
        spin->setRange(0, 1000);
        spin->setValue(123);
        w.setCentralWidget(spin);
        w.show();
        QApplication::setActiveWindow(&w);
        spin->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), spin);
        tv::SendEditCommand(tv::EM_SETSEL);
        tv::SendEditCommand(tv::WM_COPY);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123"));
    }

    void editCommandWithoutFocusIsIgnored()
    {
        // With no active window and no focus widget, the paste has no target and is dropped.
        QApplication::setActiveWindow(nullptr);
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        tv::SendEditCommand(tv::WM_PASTE);   // must not crash
    }

    void pauseKeepsEventsRunning()
    {
        bool fired = false;
        // A zero-delay timer can only fire while events are processed, so fired being true shows
        // that Pause ran the event loop.
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        tv::Pause(1);
        QVERIFY(fired);
        // Pause takes its argument in seconds: Pause(1) lasts at least 1000 ms.
        QVERIFY(clock.elapsed() >= 1000);
    }

    void pauseOfNothing_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }
    // Zero or negative seconds return almost at once, well under a second.
    void pauseOfNothing()
    {
        QFETCH(int, seconds);
        QElapsedTimer clock;
        clock.start();
        tv::Pause(seconds);
        QVERIFY(clock.elapsed() < 1000);
    }

    void shortcutProgramMissing()
    {
        QMainWindow w;
        w.show();
        // Registered so RunShortcutProgram has a main window to act on. It is cleared at the end
        // because w is destroyed when the test ends.
        tv::SetUtilitiesMainWindow(&w);
        // Program 2 is read from section ShellApp, key "2"; the path given does not exist.
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("2"), QStringLiteral("/nonexistent/program"));
        tvtest::MsgRecorder rec;
        tv::RunShortcutProgram(2);
        QCOMPARE(rec.shown().size(), 1);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The program you requested is not installed."));
        QCOMPARE(rec.shown().first().title, QStringLiteral("Telvora"));
        // A missing program leaves the main window as it was: it is not minimised.
        QVERIFY(!(w.windowState() & Qt::WindowMinimized));
        tv::SetUtilitiesMainWindow(nullptr);
    }

    void shortcutProgramStartsAndMinimises()
    {
        QMainWindow w;
        w.show();
        tv::SetUtilitiesMainWindow(&w);
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("1"), QStringLiteral("/bin/true"));
        tvtest::MsgRecorder rec;
        tv::RunShortcutProgram(1);
        QVERIFY(rec.shown().isEmpty());
        // A program that starts minimises the registered main window.
        QVERIFY(w.windowState() & Qt::WindowMinimized);
        tv::SetUtilitiesMainWindow(nullptr);
    }

    void shortcutSettingIsNotAShellCommand()
    {
        // A setting is one program path; shell syntax in it starts nothing.
        tvtest::TempFolder dir;
        const QString marker = dir.path(QStringLiteral("made"));
        // The whole value, "/bin/true; touch <marker>", is taken as one program path. No such file
        // exists, so the message appears and no marker file is made.
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("3"), QStringLiteral("/bin/true; touch ") + marker);
        tvtest::MsgRecorder rec;
        tv::RunShortcutProgram(3);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The program you requested is not installed."));
        QVERIFY(!QFile::exists(marker));
    }

    void shortcutOutOfRange()
    {
        tvtest::MsgRecorder rec;
        // No ShellApp entry 7 was saved, so the program counts as not installed.
        tv::RunShortcutProgram(7);
        QCOMPARE(rec.lastPrompt(), QStringLiteral("The program you requested is not installed."));
    }

    // The card number in the groups of the locale asked for; the strip and
    // the forms ask the desktop's.
    void cardNumberFormat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        const QString us = QStringLiteral("en_US");
        QTest::newRow("small") << us << qint64(12) << "12";
        QTest::newRow("thousands") << us << qint64(1234567) << "1,234,567";
        QTest::newRow("exact group") << us << qint64(100000) << "100,000";
        // The largest 32-bit signed value is grouped in threes like any other number.
        QTest::newRow("largest") << us << qint64(2147483647) << "2,147,483,647";
        QTest::newRow("negative") << us << qint64(-4500) << "-4,500";
        // Zero formats as an empty string, not as "0".
        QTest::newRow("zero shows nothing") << us << qint64(0) << "";
        QTest::newRow("German") << QStringLiteral("de_DE") << qint64(1234567) << "1.234.567";
        // The French grouping uses U+202F, the narrow no-break space, between groups.
        QTest::newRow("French") << QStringLiteral("fr_FR") << qint64(-1234567) << "-1\u202F234\u202F567";
        // The C locale groups digits with commas, the same as en_US.
        QTest::newRow("C") << QStringLiteral("C") << qint64(1234567) << "1,234,567";
    }
    void cardNumberFormat()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(tv::FormatCardNumber(n, QLocale(locale)), text);
    }

    // Without a locale named, the desktop's is asked.
    void cardNumberFormatFollowsTheDesktop()
    {
        // Without a locale argument, the result matches the system locale's.
        QCOMPARE(tv::FormatCardNumber(1234567), tv::FormatCardNumber(1234567, QLocale::system()));
        // Removing the system locale's group separator leaves just the digits.
        QCOMPARE(tv::FormatCardNumber(1234567).remove(QLocale::system().groupSeparator()), QStringLiteral("1234567"));
    }
};

// QTEST_MAIN builds a QApplication, which the clipboard, widgets and focus tests need.
QTEST_MAIN(TestUtilities)
#include "tst_utilities.moc"
