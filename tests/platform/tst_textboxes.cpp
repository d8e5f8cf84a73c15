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

private:
    // Comments with characters a text box would change.
    static void specialTexts()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break spaces") << QStringLiteral("10\u00A0kg and\u00A0more");
        QTest::newRow("CR LF") << QStringLiteral("line one\r\nline two\r\n\r\nlast");
        QTest::newRow("lone CR") << QStringLiteral("one\rtwo\r");
        QTest::newRow("mixed line breaks") << QStringLiteral("a\r\nb\nc\rd\u2029e");
        QTest::newRow("line and paragraph separators") << QStringLiteral("one\u2028two\u2029three");
        QTest::newRow("tabs") << QStringLiteral("\tname:\tvalue\t");
        QTest::newRow("zero width joiner") << QStringLiteral("family \U0001F468\u200D\U0001F469\u200D\U0001F467 here");
        QTest::newRow("NUL") << QStringLiteral("before") + QChar(0) + QStringLiteral("after");
        QTest::newRow("a long line of words") << QStringLiteral("word ").repeated(2000) + u'x';
        QTest::newRow("an emoji across a piece boundary") << QString(4351, u'x') + QStringLiteral("\U0001F600") + QString(100, u'y');
        QTest::newRow("a family across a piece boundary")
            << QString(4350, u'x') + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") + QString(100, u'y') + QStringLiteral("\r\nz");
        QTest::newRow("combining marks across a piece boundary") << QString(4351, u'e') + QStringLiteral("\u0301\u0323") + QString(10, u'e');
    }

    static QString firstLineBreak(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == u'\r')
                return text.mid(i, i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1);
            if (text.at(i) == u'\n' || text.at(i) == QChar::ParagraphSeparator)
                return text.at(i);
        }
        return QStringLiteral("\n");
    }

    // Whether no paragraph of the box begins or ends inside a character as
    // the user sees it.
    static bool cutsNoCharacter(const CommentBox &box)
    {
        for (QTextBlock b = box.document()->firstBlock(); b.isValid(); b = b.next()) {
            const QString t = b.text();
            if (!t.isEmpty() && (t.front().isMark() || t.front() == QChar(0x200D) || t.front().isLowSurrogate()))
                return false;
            if (!t.isEmpty() && (t.back() == QChar(0x200D) || t.back().isHighSurrogate()))
                return false;
        }
        return true;
    }

private slots:
    void limitLeavesNoHalfCharacter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("at the end") << "" << 0 << "ABCDEFGHIJ" + smile << "ABCDEFGHIJ";
        QTest::newRow("whole") << "" << 0 << "ABCDEFGH" + smile << "ABCDEFGH" + smile;
        QTest::newRow("half a character at the cut") << "ABCDEFGHI" << 9 << "J" + smile << "ABCDEFGHIJ";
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

    // The limit counts characters as the user sees them, and a cut keeps or
    // drops each of them whole, at every limit the boxes have.
    void limitCountsCharactersAsSeen_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        const QString smile = QStringLiteral("\U0001F600");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
        const QString accented = QStringLiteral("e\u0301\u0323");
        QTest::newRow("an emoji as the tenth character") << 10 << "ABCDEFGHI" + smile << "ABCDEFGHI" + smile;
        QTest::newRow("six emoji") << 10 << smile.repeated(6) << smile.repeated(6);
        QTest::newRow("eleven emoji") << 10 << smile.repeated(11) << smile.repeated(10);
        QTest::newRow("a family last") << 7 << "ABCDEF" + family << "ABCDEF" + family;
        QTest::newRow("a family beyond the limit") << 7 << "ABCDEFG" + family << "ABCDEFG";
        QTest::newRow("families") << 7 << family.repeated(8) << family.repeated(7);
        QTest::newRow("a flag last") << 11 << "ABCDEFGHIJ" + flag << "ABCDEFGHIJ" + flag;
        QTest::newRow("a flag beyond the limit") << 11 << "ABCDEFGHIJ" + flag + flag << "ABCDEFGHIJ" + flag;
        QTest::newRow("a skin tone") << 10 << thumb.repeated(11) << thumb.repeated(10);
        QTest::newRow("combining marks") << 10 << accented.repeated(10) << accented.repeated(10);
        QTest::newRow("combining marks beyond the limit") << 10 << accented.repeated(12) << accented.repeated(10);
        QTest::newRow("a card name of emoji") << 150 << smile.repeated(150) << smile.repeated(150);
        QTest::newRow("a card name of families") << 150 << family.repeated(151) << family.repeated(150);
    }
    void limitCountsCharactersAsSeen()
    {
        QFETCH(int, limit);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        tvtest::MsgRecorder msgs;
        QLineEdit box;
        limitLength(&box, limit);
        box.insert(pasted);
        QCOMPARE(box.text(), kept);
        QCoreApplication::processEvents();
        // Told only when something was cut.
        QCOMPARE(msgs.shown().size(), kept == pasted ? 0 : 1);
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

    // Typing one letter leaves every other character of the comment as it
    // was, the line breaks it uses and the characters a box would show
    // alike; Enter types the line break the comment uses.
    void editingKeepsWhatWasNotTouched_data() { specialTexts(); }
    void editingKeepsWhatWasNotTouched()
    {
        QFETCH(QString, text);
        CommentBox box;
        box.setComment(text);
        QVERIFY(cutsNoCharacter(box));
        QCOMPARE(box.comment(), text);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&box, QStringLiteral("A"));
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&box, QStringLiteral("Z"));
        QCOMPARE(box.comment(), u'A' + text + u'Z');
        // A line break typed after the first letter, and taken out again.
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_Right);
        QTest::keyClick(&box, Qt::Key_Return);
        const QString newline = firstLineBreak(text);
        QCOMPARE(box.comment(), u'A' + newline + text + u'Z');
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.comment(), u'A' + text + u'Z');
    }

    // A change of the box's formats leaves the comment as it was.
    void formatsLeaveTheComment()
    {
        const QString text = QString(5000, u'x') + QStringLiteral("\r\ntwo\rthree\u2029four\nfive");
        CommentBox box;
        box.setComment(text);
        box.show();
        QFont font = box.document()->defaultFont();
        font.setPointSize(font.pointSize() + 4);
        box.document()->setDefaultFont(font);
        QTextCursor all(box.document());
        all.select(QTextCursor::Document);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        all.mergeCharFormat(italic);
        QCOMPARE(box.comment(), text);
    }

    // What the box puts on the clipboard is the comment's own text, and
    // pasting it over the whole comment gives the comment again.
    void copyAndPasteKeepTheComment_data() { specialTexts(); }
    void copyAndPasteKeepTheComment()
    {
        QFETCH(QString, text);
        CommentBox box;
        box.setComment(text);
        box.selectAll();
        box.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        box.paste();
        QCOMPARE(box.comment(), text);
        QVERIFY(cutsNoCharacter(box));
        // A paste in the middle of the comment goes in as it is.
        QTextCursor c = box.textCursor();
        c.setPosition(1);
        box.setTextCursor(c);
        box.paste();
        QCOMPARE(box.comment(), text.left(1) + text + text.mid(1));
        box.selectAll();
        box.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.left(1) + text + text.mid(1));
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
        QCOMPARE(pasted.comment().size(), 5000 + 11);   // a paste is shown in pieces too
    }
};

QTEST_MAIN(TestTextBoxes)
#include "tst_textboxes.moc"
