// Text boxes that keep to rules every box of their kind needs.
#pragma once

#include <QPlainTextEdit>

namespace tv {

// A multi-line box for a long text (a card's comments) that shows and
// edits a text of any length in time in proportion to its length:
// - lines break at word boundaries, except in a text that holds a run
//   without a blank longer than a few lines, whose lines break anywhere
//   (breaking a line of such a run at a word boundary looks along the
//   whole run for one, line after line: time with the square of its length);
// - a line of the text longer than some thousands of characters is shown
//   in pieces, one paragraph of the box each (the box lays out and paints
//   a paragraph as a whole), which comment() joins again.
class CommentBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CommentBox(QWidget *parent = nullptr);

    // Shows text in place of what the box holds.
    void setComment(const QString &text);
    // The text the box holds (as toPlainText() gives it), without the
    // paragraph breaks the box put into long lines itself.
    QString comment() const;

    // Whether text holds a run without a blank long enough to break lines
    // anywhere.
    static bool hasLongRun(QStringView text);

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    void breakAnywhereFor(QStringView text);
};

}  // namespace tv
