// The masked box: what its mask lets through, and its validator kept for
// as long as the mask stays the same.
#include "platform/MaskEdBox.h"

#include <QPointer>
#include <QValidator>
#include <QtTest>

class MaskEdBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void sameMaskKeepsItsValidator_data();
    void sameMaskKeepsItsValidator();
};

void MaskEdBoxTest::sameMaskKeepsItsValidator_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the same number mask") << "999999999999" << "999999999999" << true << "123" << true;
    QTest::newRow("the same mask refuses letters") << "999999999999" << "999999999999" << true << "12a" << false;
    QTest::newRow("another mask") << "999999999999" << "???" << false << "abc" << true;
    QTest::newRow("no mask after a mask") << "999" << "" << false << "any text" << true;
}

void MaskEdBoxTest::sameMaskKeepsItsValidator()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, kept);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    tv::MaskEdBox box;
    box.setMask(first);
    const QPointer<const QValidator> before = box.validator();
    box.setMask(second);
    QCOMPARE(!before.isNull() && box.validator() == before.data(), kept);
    QCOMPARE(box.Mask(), second);
    int at = 0;
    const bool ok = !box.validator() || box.validator()->validate(typed, at) == QValidator::Acceptable;
    QCOMPARE(ok, accepted);
}

QTEST_MAIN(MaskEdBoxTest)
#include "tst_maskedbox.moc"
