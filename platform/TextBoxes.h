// Text boxes that keep to rules every box of their kind needs.
#pragma once

#include <QPlainTextEdit>

#include <vector>

namespace tv {

// A multi-line box for a long text (a card's comments) that shows and
// edits a text of any length in time in proportion to its length:
// - lines break at word boundaries, except in a text that holds a run
//   without a blank longer than a few lines, whose lines break anywhere
//   (breaking a line of such a run at a word boundary looks along the
//   whole run for one, line after line: time with the square of its length);
// - a line of the text longer than some thousands of characters is shown
//   in pieces, one paragraph of the box each (the box lays out and paints
//   a paragraph as a whole), never cut inside a character.
// The box gives its text back exactly as it was, but for what the user
// changed: each paragraph remembers the line break that ends it in the
// text ("\r\n", "\n", "\r", U+2029, or none after a piece of a long
// line), and no-break spaces and line separators stay what they are. So
// does what the box puts on the clipboard and what it takes from it.
class CommentBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CommentBox(QWidget *parent = nullptr);

    // Shows text in place of what the box holds.
    void setComment(const QString &text);
    // The text the box holds, with the line breaks it had.
    QString comment() const;

    // Whether text holds a run without a blank long enough to break lines
    // anywhere.
    static bool hasLongRun(QStringView text);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Text as the box shows it: its lines and pieces, one paragraph each,
    // and how the paragraphs that do not end in the box's own line break end.
    struct Shown
    {
        QString text;
        std::vector<std::pair<int, int>> ends;   // paragraph (from the first), how it ends
    };
    Shown shownFor(QStringView text) const;
    void applyEnds(int firstParagraph, const Shown &shown);
    QString textBetween(int from, int to) const;
    QStringView lineBreakAfter(int state) const;
    void breakAnywhereFor(QStringView text);

    // The line break the text uses (its first one): the one Enter types.
    int m_newline = -1;
    int m_blocks = 1;            // paragraphs after the last change
    bool m_inserting = false;    // a paste going in
};

}  // namespace tv
