/*
 * Tests the settings functions: GetSetting and SaveSetting by section and key, and the loading of
 * Modem and USA from the Init section into tv::ModemPort and tv::UsaFormat. They also cover the
 * four recent-file slots File0 to File3, shown through a RecentFilesMenu and saved from
 * tv::CurrentDbPath. init clears those keys and globals before each test, so a data row never sees
 * values left by an earlier row.
 */
#include "store/Global.h"
#include "store/Settings.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <QtTest>

namespace {

// Records what the recent-file loader shows.
class FakeRecentMenu : public tv::RecentFilesMenu
{
public:
    // The fake records calls instead of building menu entries. Items are keyed by slot index, so a
    // skipped slot shows up as a missing key.
    void showRecentSeparator() override { separatorShown = true; }
    void showRecentItem(int i, const QString &path) override { items[i] = path; }
    void hideRecentItem(int i) override { items.remove(i); }
    void hideRecentSeparator() override { separatorShown = false; }

    bool separatorShown = false;
    QMap<int, QString> items;
};

const QString Init = QStringLiteral("Init");

// Always writes all four slots. paths.value(i) gives an empty string beyond the list's end, so a
// short list clears the rest.
void storeRecent(const QStringList &paths)
{
    for (int i = 0; i < 4; ++i)
        tv::SaveSetting(Init, QStringLiteral("File%1").arg(i), paths.value(i));
}

QStringList readRecent()
{
    QStringList paths;
    // "<unset>" would show a slot never written. After storeRecent every slot exists, so the
    // expected lists hold empty strings instead.
    for (int i = 0; i < 4; ++i)
        paths << tv::GetSetting(Init, QStringLiteral("File%1").arg(i), QStringLiteral("<unset>"));
    return paths;
}

}  // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void init()
    {
        // Empties both keys. An empty value reads back as empty, not as the default.
        for (const QString &key : {QStringLiteral("Modem"), QStringLiteral("USA")})
            tv::SaveSetting(Init, key, QString());
        storeRecent({});
        // Resets the globals, so a row that expects the value to stay 0 really tests that nothing
        // was written.
        tv::ModemPort = 0;
        tv::UsaFormat = false;
        tv::CurrentDbPath.clear();
    }

    void missingKeyGivesDefault()
    {
        QCOMPARE(tv::GetSetting(QStringLiteral("Load"), QStringLiteral("Never"), QStringLiteral("(default)")),
                 QStringLiteral("(default)"));
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("1"), QStringLiteral("/usr/bin/gedit"));
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("1")), QStringLiteral("/usr/bin/gedit"));
        // A cleared key reads as empty, not as the default.
        tv::SaveSetting(QStringLiteral("ShellApp"), QStringLiteral("1"), QString());
        QCOMPARE(tv::GetSetting(QStringLiteral("ShellApp"), QStringLiteral("1"), QStringLiteral("x")), QString());
    }

    void startup_data()
    {
        QTest::addColumn<QString>("modem");
        QTest::addColumn<QString>("usa");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("usaFormat");

        // An empty Modem gives port 2. Text that is not a number, or too large for an int, leaves
        // the 0 from init. "3.7" gives 3, and " 1 " gives 1. USA gives true only in the "TRUE"
        // row.
        QTest::newRow("first run") << "" << "" << 2 << false;
        QTest::newRow("port 4") << "4" << "TRUE" << 4 << true;
        QTest::newRow("fraction rounds down") << "3.7" << "" << 3 << false;
        QTest::newRow("blanks around") << " 1 " << "  " << 1 << false;
        QTest::newRow("not a number keeps 0") << "COM1" << "" << 0 << false;
        QTest::newRow("too large keeps 0") << "1e20" << "" << 0 << false;
    }

    void startup()
    {
        QFETCH(QString, modem);
        QFETCH(QString, usa);
        QFETCH(int, port);
        QFETCH(bool, usaFormat);
        tv::SaveSetting(Init, QStringLiteral("Modem"), modem);
        tv::SaveSetting(Init, QStringLiteral("USA"), usa);

        FakeRecentMenu menu;
        tv::LoadStartupSettings(&menu);
        QCOMPARE(tv::ModemPort, port);
        QCOMPARE(tv::UsaFormat, usaFormat);
        // With every recent slot empty, no separator and no item is shown.
        QVERIFY(!menu.separatorShown);
        QVERIFY(menu.items.isEmpty());
    }

    void loadRecentKeepsPositions()
    {
        // Empty slots are skipped, but filled ones keep their own index, 1 and 3. A separator
        // shows because at least one is filled.
        storeRecent({QString(), QStringLiteral("/a/B.ddb"), QString(), QStringLiteral("/a/D.ddb")});
        FakeRecentMenu menu;
        tv::LoadRecentFiles(&menu);
        QVERIFY(menu.separatorShown);
        const QMap<int, QString> expected = {{1, QStringLiteral("/a/B.ddb")}, {3, QStringLiteral("/a/D.ddb")}};
        QCOMPARE(menu.items, expected);
    }

    void saveRecent_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("after");

        const QStringList abcd = {"A", "B", "C", "D"};
        // The current path moves to the front and is removed from where it was, and the list is
        // cut at four. Paths that differ only in case count as different. Empty slots close up,
        // and with no file open an empty front slot pushes the others back.
        QTest::newRow("reopen C") << abcd << "C" << QStringList{"C", "A", "B", "D"};
        QTest::newRow("new E drops D") << abcd << "E" << QStringList{"E", "A", "B", "C"};
        QTest::newRow("reopen A of two") << QStringList{"A", "B"} << "A" << QStringList{"A", "B", "", ""};
        QTest::newRow("case differs") << QStringList{"a", "B"} << "A" << QStringList{"A", "a", "B", ""};
        QTest::newRow("gaps close") << QStringList{"", "B", "", "D"} << "E" << QStringList{"E", "B", "D", ""};
        QTest::newRow("no file open") << QStringList{"A", "B"} << "" << QStringList{"", "A", "B", ""};
        QTest::newRow("first run") << QStringList{} << "A" << QStringList{"A", "", "", ""};
    }

    void saveRecent()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, current);
        QFETCH(QStringList, after);
        storeRecent(before);
        tv::CurrentDbPath = current;

        tv::SaveRecentFiles();
        QCOMPARE(readRecent(), after);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
