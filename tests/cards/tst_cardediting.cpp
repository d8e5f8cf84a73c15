// Pieces of the card editing both card forms share: the agent list of the
// reminder hand-over, the number a number box holds and how a stored
// number is shown.
#include "TestSupport.h"
#include "cards/CardEditing.h"

#include <QListWidget>
#include <QtTest>

using namespace tv;

class TestCardEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void fillListFromCommaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::newRow("empty") << QString() << QStringList{} << -1;
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringList{} << -1;
        QTest::newRow("one") << QStringLiteral("Ann") << QStringList{"Ann"} << 0;
        QTest::newRow("two") << QStringLiteral("Ann, Bob") << QStringList{"Ann", " Bob"} << 0;
        QTest::newRow("trailing comma") << QStringLiteral("Ann,Bob,") << QStringList{"Ann", "Bob"} << -1;
        QTest::newRow("two commas") << QStringLiteral("Ann,,Bob") << QStringList{"Ann", "", "Bob"} << 0;
        QTest::newRow("leading comma") << QStringLiteral(",Bob") << QStringList{"", "Bob"} << 0;
    }
    void fillListFromCommaText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QListWidget list;
        FillListFromCommaText(&list, text);
        QStringList got;
        for (int i = 0; i < list.count(); ++i)
            got << list.item(i)->text();
        QCOMPARE(got, items);
        QCOMPARE(list.currentRow(), selected);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << QStringLiteral("42") << 42.0;
        QTest::newRow("twelve digits") << QStringLiteral("999999999999") << 999999999999.0;
        QTest::newRow("blanks and sign") << QStringLiteral("  -12.5kg") << -12.5;
        QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0;
        QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
        QTest::newRow("sign only") << QStringLiteral("-") << 0.0;
        QTest::newRow("endless exponent") << QStringLiteral("1e999") << 0.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(LeadingNumber(text), value);
    }

    void numberText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("twelve-digit double") << QVariant(123456789012.0) << QStringLiteral("123456789012");
        QTest::newRow("large double") << QVariant(1e20) << QStringLiteral("100000000000000000000");
        QTest::newRow("fraction") << QVariant(0.1) << QStringLiteral("0.1");
        QTest::newRow("negative") << QVariant(-2.5) << QStringLiteral("-2.5");
        QTest::newRow("long") << QVariant(qint32(2147483647)) << QStringLiteral("2147483647");
        QTest::newRow("minus zero") << QVariant(-0.0) << QStringLiteral("0");
    }
    void numberText()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QCOMPARE(NumberText(stored), shown);
    }

    void kindOfControlByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("text") << QStringLiteral("NameText") << int(CardEditor::KindText);
        QTest::newRow("check") << QStringLiteral("NameCheck") << int(CardEditor::KindCheck);
        QTest::newRow("number") << QStringLiteral("NameNumber") << int(CardEditor::KindNumber);
        QTest::newRow("date") << QStringLiteral("NameDate") << int(CardEditor::KindDate);
        QTest::newRow("text before date") << QStringLiteral("DateText") << int(CardEditor::KindText);
        QTest::newRow("other") << QStringLiteral("NameLab") << int(CardEditor::KindNone);
    }
    void kindOfControlByName()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QWidget w;
        w.setObjectName(name);
        QCOMPARE(int(CardEditor::kindOf(&w)), kind);
    }
};

QTEST_MAIN(TestCardEditing)
#include "tst_cardediting.moc"
