// Text boxes: a length limit never leaves half a character, and a comment
// box breaks the lines of a long run without blanks anywhere, so that
// showing and editing it takes time in proportion to its length.
#include "TestSupport.h"
#include "platform/LengthLimit.h"
#include "platform/TextBoxes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextBlock>
#include <QtTest>

using namespace tv;

class TestTextBoxes : public QObject
{
    Q_OBJECT

private slots:
    void limitLeavesNoHalfCharacter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("at the end") << "" << 0 << "ABCDEFGHI" + smile << "ABCDEFGHI";
        QTest::newRow("whole") << "" << 0 << "ABCDEFGH" + smile << "ABCDEFGH" + smile;
        QTest::newRow("half a character at the cut") << "ABCDEFGH" << 8 << "I" + smile << "ABCDEFGHI";
    }
    void limitLeavesNoHalfCharacter()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        tvtest::MsgRecorder msgs;
        QLineEdit box;
        limitLength(&box, 10);
        box.setText(before);
        box.setCursorPosition(cursor);
        box.insert(pasted);
        QCOMPARE(box.text(), after);
        QCoreApplication::processEvents();   // the cut is told
    }

    void longRunsBreakAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("anywhere");
        QTest::newRow("words") << QStringLiteral("lorem ipsum dolor ").repeated(2000) << false;
        QTest::newRow("a long run") << QStringLiteral("Note: ") + QString(300, u'x') << true;
        QTest::newRow("runs between line breaks") << QStringLiteral("%1\n").arg(QString(200, u'x')).repeated(50) << false;
        QTest::newRow("one megabyte in one run") << QString(1 << 20, u'y') << true;
        QTest::newRow("long lines and short ones") << QStringLiteral("a\n%1\nb\n\n%2\n").arg(QString(9000, u'q'), QStringLiteral("w ").repeated(5000))
                                                   << true;
        QTest::newRow("emoji at the cut") << QStringLiteral("\U0001F600").repeated(5000) << true;
    }
    void longRunsBreakAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, anywhere);
        CommentBox box;
        box.setComment(QStringLiteral("x ").repeated(400));
        QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        box.setComment(text);
        QCOMPARE(box.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(box.comment(), text);
        // The next comment is broken as it needs.
        box.setComment(QStringLiteral("short"));
        QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // A long line shown in pieces: a line break typed inside a piece is the
    // comment's own, and a piece joined to the one before leaves the
    // comment as it was.
    void editingLongLinesKeepsTheComment()
    {
        CommentBox box;
        const QString text = QStringLiteral("word ").repeated(3000);
        box.setComment(text);
        QVERIFY(box.document()->blockCount() > 1);
        QTextCursor c(box.document()->findBlockByNumber(1));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        const int at = c.position() - 1;   // in the comment: one break less before it
        c.insertText(QStringLiteral("\n"));
        QCOMPARE(box.comment(), text.left(at) + u'\n' + text.mid(at));
        c.setPosition(box.document()->findBlockByNumber(1).position());
        c.deletePreviousChar();
        QCOMPARE(box.comment(), text.left(at) + u'\n' + text.mid(at));
    }

    // A run made long by typing or by a paste breaks anywhere from then on.
    void editingMakesARunLong()
    {
        CommentBox box;
        box.setComment(QStringLiteral("short words"));
        box.moveCursor(QTextCursor::End);
        box.insertPlainText(QString(250, u'z'));
        QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        box.insertPlainText(QString(10, u'z'));
        QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);

        CommentBox pasted;
        pasted.setComment(QStringLiteral("short words"));
        QGuiApplication::clipboard()->setText(QString(5000, u'p'));
        pasted.moveCursor(QTextCursor::End);
        pasted.paste();
        QCOMPARE(pasted.wordWrapMode(), QTextOption::WrapAnywhere);
        QCOMPARE(pasted.toPlainText().size(), 5000 + 11);
    }
};

QTEST_MAIN(TestTextBoxes)
#include "tst_textboxes.moc"
