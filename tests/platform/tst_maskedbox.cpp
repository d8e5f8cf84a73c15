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

// Each row sets its masks in turn. "kept" tells whether the validator that exists after the last
// mask is the same object made for the first mask, and "typed" is then checked against the last
// mask.
void MaskEdBoxTest::sameMaskKeepsItsValidator_data()
{
    QTest::addColumn<QStringList>("masks");   // set in turn
    QTest::addColumn<bool>("kept");            // the first mask's validator in use at the end
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    const QString number = QStringLiteral("999999999999");
    QTest::newRow("the same number mask") << QStringList{number, number} << true << "123" << true;
    QTest::newRow("the same mask refuses letters") << QStringList{number, number} << true << "12a" << false;
    QTest::newRow("cleared and set again, as a card is shown") << QStringList{number, QString(), number} << true << "12a" << false;
    QTest::newRow("cleared") << QStringList{number, QString()} << false << "any text" << true;
    QTest::newRow("another mask") << QStringList{number, QStringLiteral("???")} << false << "abc" << true;
    QTest::newRow("another mask and back") << QStringList{number, QStringLiteral("???"), number} << false << "123" << true;
}

void MaskEdBoxTest::sameMaskKeepsItsValidator()
{
    QFETCH(QStringList, masks);
    QFETCH(bool, kept);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    tv::MaskEdBox box;
    box.setMask(masks.first());
    // A QPointer turns null if changing the mask deletes the first validator. The !first.isNull()
    // test below therefore counts a deleted validator as not kept, without comparing against a
    // dangling pointer.
    const QPointer<const QValidator> first = box.validator();
    for (const QString &mask : masks.mid(1))
        box.setMask(mask);
    QCOMPARE(!first.isNull() && box.validator() == first.data(), kept);
    QCOMPARE(box.Mask(), masks.last());
    int at = 0;
    // A cleared mask leaves no validator, so any text counts as accepted. "at" is the cursor
    // position that validate takes by reference.
    const bool ok = !box.validator() || box.validator()->validate(typed, at) == QValidator::Acceptable;
    QCOMPARE(ok, accepted);
}

QTEST_MAIN(MaskEdBoxTest)
#include "tst_maskedbox.moc"
