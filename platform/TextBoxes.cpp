#include "platform/TextBoxes.h"

#include <QMimeData>
#include <QTextBlock>

namespace tv {

namespace {
// Longer than a few lines of the box at any width it takes.
constexpr qsizetype LongRun = 256;
// A long line is shown in pieces of about this length, cut after a blank
// where one comes soon enough.
constexpr qsizetype PieceLength = 4096;
// The paragraph state of a piece that goes on with the line before it.
constexpr int GoesOn = 1;
}  // namespace

CommentBox::CommentBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Typing can grow a run until it is long: the block it stands in is
    // looked at after each change.
    connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
        if (added <= 0 || wordWrapMode() == QTextOption::WrapAnywhere)
            return;
        const QTextBlock block = document()->findBlock(pos);
        if (block.isValid() && block.length() > LongRun)
            breakAnywhereFor(block.text());
    });
}

bool CommentBox::hasLongRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > LongRun)
            return true;
    }
    return false;
}

void CommentBox::breakAnywhereFor(QStringView text)
{
    if (hasLongRun(text))
        setWordWrapMode(QTextOption::WrapAnywhere);
}

void CommentBox::setComment(const QString &text)
{
    // The way lines break is settled before the text is laid out.
    setWordWrapMode(hasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString shown;
    std::vector<int> pieces;   // paragraphs that go on with the one before
    shown.reserve(text.size() + text.size() / PieceLength + 1);
    int paragraph = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            // A paragraph of the box ends here ("\r\n" ends one).
            if (c != u'\n' || i == 0 || text.at(i - 1) != u'\r')
                ++paragraph;
            length = -1;
        } else if (length >= PieceLength && !c.isLowSurrogate()
                   && (text.at(i - 1) == u' ' || length >= PieceLength + LongRun)) {
            shown += u'\n';
            pieces.push_back(++paragraph);
            length = 0;
        }
        shown += c;
        ++length;
    }
    setPlainText(shown);
    if (pieces.empty())
        return;
    QTextBlock block = document()->firstBlock();
    int n = 0;
    for (const int piece : pieces) {
        for (; n < piece && block.isValid(); ++n)
            block = block.next();
        if (block.isValid())
            block.setUserState(GoesOn);
    }
}

QString CommentBox::comment() const
{
    bool pieces = false;
    for (QTextBlock b = document()->firstBlock(); b.isValid() && !pieces; b = b.next())
        pieces = b.userState() == GoesOn;
    if (!pieces)
        return toPlainText();
    QString text;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b != document()->firstBlock() && b.userState() != GoesOn)
            text += u'\n';
        text += b.text();
    }
    // As toPlainText() gives them.
    for (QChar &c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

void CommentBox::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && wordWrapMode() != QTextOption::WrapAnywhere)
        breakAnywhereFor(source->text());
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace tv
