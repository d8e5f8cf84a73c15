// Text boxes that keep to rules every box of their kind needs.
#pragma once

#include <QPlainTextEdit>

namespace tv {

// A multi-line box for a long text (a card's comments) that shows and
// edits a text of any length in time in proportion to its length: lines
// break at word boundaries, except in a text that holds a run without a
// blank longer than a few lines, whose lines break anywhere. (Breaking a
// line of such a run at a word boundary looks along the whole run for one,
// line after line, which takes time with the square of its length.)
class CommentBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CommentBox(QWidget *parent = nullptr);

    // Shows text in place of what the box holds.
    void setComment(const QString &text);

    // Whether text holds a run without a blank long enough to break lines
    // anywhere.
    static bool hasLongRun(QStringView text);

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    void breakAnywhereFor(QStringView text);
};

}  // namespace tv
