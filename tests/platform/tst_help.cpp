// The help window opens the program's help file at a topic.
#include "platform/Help.h"
#include "TestSupport.h"

#include <QFile>
#include <QTextBrowser>
#include <QtTest>

class HelpTest : public QObject
{
    Q_OBJECT
private slots:
    void opensTheTopicOfAContext();
    void missingFileShowsNothing();
};

void HelpTest::opensTheTopicOfAContext()
{
    tvtest::TempFolder dir;
    QFile f(dir.path(QStringLiteral("Telvora.html")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body><h1>Top</h1><a name=\"topic147\"></a><p>Searching</p></body></html>");
    f.close();
    QVERIFY(tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 147));
    QVERIFY(tv::helpWindow());
    auto *browser = tv::helpWindow()->findChild<QTextBrowser *>(QStringLiteral("HelpText"));
    QCOMPARE(browser->source().fragment(), QStringLiteral("topic147"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Searching")));
    // A second call reuses the one window.
    QWidget *first = tv::helpWindow();
    QVERIFY(tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 113));
    QCOMPARE(tv::helpWindow(), first);
    first->close();
}

void HelpTest::missingFileShowsNothing()
{
    tvtest::TempFolder dir;
    QVERIFY(!tv::WinHelp(nullptr, dir.path(QStringLiteral("Telvora")), tv::HELP_CONTEXT, 118));
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
