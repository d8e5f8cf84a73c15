// The help window opens the program's help file at a topic.
#include "platform/Help.h"
#include "platform/ShortDate.h"
#include "TestSupport.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

// Qt Test runs these slots in the order declared here. Each test that opens the help window closes
// it before ending, so the next one starts without it.
class HelpTest : public QObject
{
    Q_OBJECT
private slots:
    void opensTheTopicOfAContext();
    void missingFileShowsNothing();
    void eachWindowOpensItsOwnSection_data();
    void eachWindowOpensItsOwnSection();
    void contentsLinksReachASection();
    void escapeClosesTheWindow();
    void helpSaysWhatIsSo();
};

namespace {
// The program's own help file, as it ships.
QString shippedHelp()
{
    // QFINDTESTDATA gives an empty string when the file cannot be found, which is why
    // eachWindowOpensItsOwnSection checks for an empty path before opening it.
    return QFINDTESTDATA("../../resources/help/Telvora.html");
}
}  // namespace

void HelpTest::opensTheTopicOfAContext()
{
    tvtest::TempFolder dir;
    QFile f(dir.path(QStringLiteral("Telvora.html")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body><h1>Top</h1><a name=\"topic147\"></a><p>Searching</p></body></html>");
    f.close();
    // WinHelp is given the path without ".html" and still finds Telvora.html. Context 147 has to
    // land on the anchor "topic147" written above.
    QVERIFY(tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 147));
    QVERIFY(tv::helpWindow());
    auto *browser = tv::helpWindow()->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QCOMPARE(browser->source().fragment(), QStringLiteral("topic147"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Searching")));
    // A second call reuses the one window.
    QWidget *first = tv::helpWindow();
    // The file has no "topic113" anchor, yet the call still succeeds. The test checks only that it
    // returns true and that the window is the same pointer as before.
    QVERIFY(tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 113));
    QCOMPARE(tv::helpWindow(), first);
    first->close();
}

void HelpTest::missingFileShowsNothing()
{
    tvtest::TempFolder dir;
    // The folder is empty, so there is no Telvora.html, and WinHelp must report failure.
    QVERIFY(!tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 118));
}

void HelpTest::eachWindowOpensItsOwnSection_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("anchor");
    // The anchor is "topic<context>", or "topic<context>-<window>" for windows that have their own
    // section. For example, "fEditLab" with context 113 expects "topic113-fEditLab".
    QTest::newRow("wizard") << "CreatTable" << 113 << "topic113";
    QTest::newRow("field editor") << "fEditLab" << 113 << "topic113-fEditLab";
    QTest::newRow("card form") << "ShowTable" << 118 << "topic118";
    QTest::newRow("new-card form") << "EditTable" << 118 << "topic118";
    QTest::newRow("quick search") << "fQSearch" << 147 << "topic147";
    QTest::newRow("browse lists") << "Search" << 147 << "topic147-Search";
    QTest::newRow("query builder") << "QueryN" << 122 << "topic122";
    QTest::newRow("query fields") << "SelectFields" << 122 << "topic122-SelectFields";
}

void HelpTest::eachWindowOpensItsOwnSection()
{
    QFETCH(QString, window);
    QFETCH(int, context);
    QFETCH(QString, anchor);
    const QString file = shippedHelp();
    QVERIFY(!file.isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // The anchor is looked for in the shipped file first, so a failure here names the missing
    // anchor rather than a wrong browser fragment.
    QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(anchor)), qPrintable(anchor));

    // The Help button sits inside the window; its owner is the window.
    QWidget form;
    form.setObjectName(window);
    auto *inner = new QWidget(&form);
    // The anchor follows the object name of the top-level form, not the inner widget passed in.
    // chopped(5) removes ".html".
    QVERIFY(tv::WinHelp(inner, file.chopped(5), tv::HELP_CONTEXT, context));
    auto *browser = tv::helpWindow()->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QCOMPARE(browser->source().fragment(), anchor);
    tv::helpWindow()->close();
}

void HelpTest::contentsLinksReachASection()
{
    QFile f(shippedHelp());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    // Every in-page link target must have a matching name= anchor. The count at the end makes sure
    // the pattern matched at least one link, since a loop that runs zero times would pass.
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(target)), qPrintable(target));
    }
    QVERIFY(links > 0);
}

// Esc closes the help window, wherever its focus is.
void HelpTest::escapeClosesTheWindow()
{
    // HELP_FINDER opens the file without a context number.
    QVERIFY(tv::WinHelp(nullptr, shippedHelp().chopped(5), tv::HELP_FINDER));
    QPointer<QWidget> window = tv::helpWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *browser = window->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Escape);
    // Esc may close the window later rather than at once, so the check is retried. The QPointer
    // becomes null only once the window has been destroyed.
    QTRY_VERIFY(!window);
}

// Every typed date the help shows is read as the date it stands for, on
// the desktop order it is shown for; the search patterns it lists include
// the bracketed character lists.
void HelpTest::helpSaysWhatIsSo()
{
    QFile f(shippedHelp());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // Only code elements that begin with a digit are taken as dates. Each one must read as 28
    // February 2027 in at least one of the three locales.
    const QRegularExpression example(QStringLiteral("<code>([0-9][0-9A-Za-z ./-]*)</code>"));
    int dates = 0;
    for (auto it = example.globalMatch(html); it.hasNext(); ++dates) {
        const QString text = it.next().captured(1);
        bool read = false;
        for (const char *locale : {"en_GB", "en_US", "C"})
            read = read || tv::parseShortDate(text, QLocale(QString::fromLatin1(locale))) == QDate(2027, 2, 28);
        QVERIFY2(read, qPrintable(text));
    }
    QVERIFY(dates >= 4);
    // The literal "[...]" must appear, so the listed patterns include bracketed character lists.
    QVERIFY(html.contains(QStringLiteral("<code>[...]</code>")));
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
