#include "platform/TextBoxes.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>

#include <optional>

namespace tv {

namespace {
// Longer than a few lines of the box at any width it takes.
constexpr qsizetype LongRun = 256;
// A long line is shown in pieces of about this length, cut after a blank
// where one comes soon enough.
constexpr qsizetype PieceLength = 4096;

// How a paragraph of the box ends in the text (its user state). A new
// paragraph (Enter, or one the box does not know) ends in the box's own
// line break.
enum End { OwnBreak = -1, GoesOn = 1, Lf = 2, CrLf = 3, Cr = 4, ParagraphBreak = 5 };
}  // namespace

CommentBox::CommentBox(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int removed, int added) {
        // A change of formats only (the same length, the same paragraphs)
        // moves no text.
        const int blocks = document()->blockCount();
        const bool moved = removed != added || blocks != m_blocks || m_inserting;
        m_blocks = blocks;
        if (added <= 0 || !moved)
            return;
        // A paragraph split by an edit keeps how it ended in its first
        // part, where the edit's own line break now stands: the ending
        // goes to the last part.
        QTextBlock first = document()->findBlock(pos);
        QTextBlock last = document()->findBlock(pos + added);
        if (first.isValid() && last.isValid() && first != last) {
            last.setUserState(first.userState());
            first.setUserState(OwnBreak);
        }
        // Typing can grow a run until it is long: the block it stands in is
        // looked at after each change.
        if (wordWrapMode() == QTextOption::WrapAnywhere)
            return;
        if (last.isValid() && last.length() > LongRun)
            breakAnywhereFor(last.text());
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

QStringView CommentBox::lineBreakAfter(int state) const
{
    switch (state) {
    case GoesOn: return {};
    case Lf: return u"\n";
    case CrLf: return u"\r\n";
    case Cr: return u"\r";
    case ParagraphBreak: return u"\u2029";
    default: return m_newline == OwnBreak ? QStringView(u"\n") : lineBreakAfter(m_newline);
    }
}

CommentBox::Shown CommentBox::shownFor(QStringView text) const
{
    Shown shown;
    shown.text.reserve(text.size() + text.size() / PieceLength + 1);
    const int own = m_newline == OwnBreak ? Lf : m_newline;
    std::optional<QTextBoundaryFinder> characters;   // made when a line is long
    int paragraph = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int end = 0;
        if (c == u'\r')
            end = i + 1 < text.size() && text.at(i + 1) == u'\n' ? CrLf : Cr;
        else if (c == u'\n')
            end = Lf;
        else if (c == QChar::ParagraphSeparator)
            end = ParagraphBreak;
        if (end) {
            if (end != own)
                shown.ends.emplace_back(paragraph, end);
            ++paragraph;
            shown.text += u'\n';
            if (end == CrLf)
                ++i;
            length = 0;
            continue;
        }
        if (length >= PieceLength && (text.at(i - 1) == u' ' || length >= PieceLength + LongRun)) {
            // A piece ends between two characters as the user sees them.
            if (!characters)
                characters.emplace(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
            characters->setPosition(int(i));
            if (characters->isAtBoundary()) {
                shown.ends.emplace_back(paragraph++, GoesOn);
                shown.text += u'\n';
                length = 0;
            }
        }
        shown.text += c;
        ++length;
    }
    return shown;
}

void CommentBox::applyEnds(int firstParagraph, const Shown &shown)
{
    QTextBlock block = document()->findBlockByNumber(firstParagraph);
    int n = 0;
    for (const auto &[paragraph, end] : shown.ends) {
        for (; n < paragraph && block.isValid(); ++n)
            block = block.next();
        if (block.isValid())
            block.setUserState(end);
    }
}

void CommentBox::setComment(const QString &text)
{
    // The way lines break is settled before the text is laid out.
    setWordWrapMode(hasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Enter types the line break the text uses.
    m_newline = OwnBreak;
    for (qsizetype i = 0; i < text.size() && m_newline == OwnBreak; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n')
            m_newline = Lf;
        else if (c == QChar::ParagraphSeparator)
            m_newline = ParagraphBreak;
        else if (c == u'\r')
            m_newline = i + 1 < text.size() && text.at(i + 1) == u'\n' ? CrLf : Cr;
    }
    const Shown shown = shownFor(text);
    setPlainText(shown.text);
    applyEnds(0, shown);
}

QString CommentBox::textBetween(int from, int to) const
{
    QString text;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int start = qMax(from, b.position()) - b.position();
        const int end = b.position() + b.length() - 1;   // where its paragraph break stands
        const QString line = b.text();
        text += QStringView(line).sliced(start, qMin(to, end) - b.position() - start);
        if (end < to)
            text += lineBreakAfter(b.userState());
    }
    return text;
}

QString CommentBox::comment() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QMimeData *CommentBox::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(c.selectionStart(), c.selectionEnd()));
    return data;
}

bool CommentBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void CommentBox::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (wordWrapMode() != QTextOption::WrapAnywhere)
        breakAnywhereFor(text);
    // The text goes in as it is, its line breaks and pieces as setComment()
    // shows them.
    QTextCursor c = textCursor();
    const int first = document()->findBlock(c.selectionStart()).blockNumber();
    const Shown shown = shownFor(text);
    m_inserting = true;
    c.insertText(shown.text);
    m_inserting = false;
    applyEnds(first, shown);
    setTextCursor(c);
    ensureCursorVisible();
}

}  // namespace tv
