// The message boxes' Esc: it answers Cancel where a box has it, and never
// answers a Yes/No question (its No drops what the user typed): the
// question stays open until Yes or No is chosen.
#include "TestSupport.h"
#include "platform/MsgBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

using namespace tv;

class TestMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void escape_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("escape");   // the answer Esc gives; 0: the box stays open
        QTest::newRow("OK") << int(vbOKOnly) << int(vbOK);
        QTest::newRow("OK/Cancel") << int(vbOKCancel | vbQuestion) << int(vbCancel);
        QTest::newRow("Yes/No/Cancel") << int(vbYesNoCancel) << int(vbCancel);
        QTest::newRow("Retry/Cancel") << int(vbRetryCancel) << int(vbCancel);
        QTest::newRow("Yes/No") << int(vbYesNo) << 0;
        QTest::newRow("Yes/No, a question") << int(vbYesNo | vbQuestion) << 0;
    }
    // The box on the screen: Esc and its close button.
    void escape()
    {
        QFETCH(int, style);
        QFETCH(int, escape);
        QCOMPARE(escapeAnswer(style), escape);
        for (const bool closeButton : {false, true}) {
            QMessageBox box;
            prepareMessageBox(box, QStringLiteral("Do you wish to save changes?"), style, QStringLiteral("Telvora"));
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            if (closeButton)
                box.close();
            else
                QTest::keyClick(&box, Qt::Key_Escape);
            if (escape == 0) {
                QVERIFY(box.isVisible());
                QCOMPARE(box.clickedButton(), nullptr);
                // The question is still answered by its buttons.
                box.button(QMessageBox::Yes)->click();
                QVERIFY(!box.isVisible());
                QCOMPARE(box.result(), int(QMessageBox::Yes));
            } else {
                QVERIFY(!box.isVisible());
                const auto expected = escape == vbOK ? QMessageBox::Ok : QMessageBox::Cancel;
                QCOMPARE(box.clickedButton(), box.button(expected));
            }
        }
    }

    // A test's answerer pressing Esc gets what the box would give; on a
    // Yes/No question it is asked again.
    void answererPressingEscape()
    {
        tvtest::MsgRecorder msgs;
        msgs.answer(testing::PressEscape);
        QCOMPARE(MsgBox(QStringLiteral("Delete?"), vbOKCancel), int(vbCancel));
        QCOMPARE(msgs.shown().size(), 1);
        msgs.clear();
        msgs.answer(testing::PressEscape);
        msgs.answer(testing::PressEscape);
        msgs.answer(vbNo);
        QCOMPARE(MsgBox(QStringLiteral("Do you wish to save changes?"), vbYesNo), int(vbNo));
        QCOMPARE(msgs.shown().size(), 3);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
