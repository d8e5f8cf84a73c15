#include "platform/TextBoxes.h"

#include <QMimeData>
#include <QTextBlock>

namespace tv {

namespace {
// Longer than a few lines of the box at any width it takes.
constexpr qsizetype LongRun = 256;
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
    setPlainText(text);
}

void CommentBox::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && wordWrapMode() != QTextOption::WrapAnywhere)
        breakAnywhereFor(source->text());
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace tv
