/*
 * Tests ExistFile and two number parsers. ExistFile is positive only for a file that exists, gives
 * 0 for a missing path, an empty path or a folder, and resolves a relative path against the
 * current folder. AtoLong reads an optional sign and digits after leading blanks and stops at the
 * first other character. It gives 0 when there are no digits or the value leaves the 32-bit range.
 * ParseCardNumber takes only the whole text, blanks around allowed, and returns no value
 * otherwise.
 */
#include "store/UtilLib.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestUtilLib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void existFile()
    {
        tvtest::TempFolder folder;
        const QString file = folder.path(QStringLiteral("Shop.ddb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QVERIFY(tv::ExistFile(file) > 0);
        QCOMPARE(tv::ExistFile(folder.path(QStringLiteral("Missing.ddb"))), 0);
        QCOMPARE(tv::ExistFile(QString()), 0);
        QCOMPARE(tv::ExistFile(folder.root()), 0);
        // A relative path is taken from the current folder.
        const QString old = QDir::currentPath();
        QDir::setCurrent(folder.root());
        QVERIFY(tv::ExistFile(QStringLiteral("Shop.ddb")) > 0);
        QDir::setCurrent(old);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("atoLong");
        QTest::addColumn<bool>("strict");   // ParseCardNumber accepts it (with the same value)

        QTest::newRow("plain") << "42" << 42 << true;
        QTest::newRow("blanks around") << "  17  " << 17 << true;
        QTest::newRow("tab before") << "\t8" << 8 << true;
        QTest::newRow("plus") << "+5" << 5 << true;
        QTest::newRow("minus") << "-12" << -12 << true;
        QTest::newRow("zero") << "0" << 0 << true;
        QTest::newRow("leading zeros") << "007" << 7 << true;
        QTest::newRow("max") << "2147483647" << 2147483647 << true;
        QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1) << true;
        // One past the int maximum: AtoLong gives 0, not a clamped value.
        QTest::newRow("above max") << "2147483648" << 0 << false;
        QTest::newRow("below min") << "-2147483649" << 0 << false;
        QTest::newRow("huge") << "99999999999999999999999" << 0 << false;
        // AtoLong stops at "." and keeps 3. Likewise, "1e3" gives 1 and "12abc" gives 12.
        QTest::newRow("decimal") << "3.5" << 3 << false;
        QTest::newRow("trailing text") << "12abc" << 12 << false;
        QTest::newRow("inner blank") << "1 2" << 1 << false;
        QTest::newRow("letters") << "abc" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("blanks") << "   " << 0 << false;
        QTest::newRow("sign only") << "-" << 0 << false;
        // A blank between the sign and the digits means no number at all, so both give 0.
        QTest::newRow("blank after sign") << "- 5" << 0 << false;
        QTest::newRow("two signs") << "+-5" << 0 << false;
        QTest::newRow("exponent") << "1e3" << 1 << false;
        QTest::newRow("hex") << "0x10" << 0 << false;
        // Only ASCII digits count, so Arabic-Indic and full-width digits give 0.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << 0 << false;
        QTest::newRow("full-width digits") << QString::fromUtf8("\uff11") << 0 << false;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, atoLong);
        QFETCH(bool, strict);

        QCOMPARE(tv::AtoLong(text), atoLong);
        const std::optional<qint32> parsed = tv::ParseCardNumber(text);
        QCOMPARE(parsed.has_value(), strict);
        // Whenever the strict parser accepts a text, it agrees with AtoLong's value.
        if (parsed)
            QCOMPARE(*parsed, tv::AtoLong(text));
    }
};

QTEST_MAIN(TestUtilLib)
#include "tst_utillib.moc"
