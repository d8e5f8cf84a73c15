// The frame the two design windows (the creation wizard and the field
// editor) share: field boxes filed page by page over ten pages, a name box
// and a page button for each page, captions placed from a table, and OK,
// Cancel and Help along the bottom.
#pragma once

#include "shell/PictureForm.h"

#include "platform/ControlArray.h"
#include "store/PtrArray.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QPushButton>

#include <functional>
#include <initializer_list>

namespace tv {

class DesignPageForm : public PictureForm
{
public:
    // Shows the name box of page (1..10) and hides the other nine.
    void TitleViewPage(qint32 page);
    // Places a field box of page by the number of boxes now on the page.
    void SetPosition(QWidget *control, qint32 page);
    // Opens the help on designing a card file.
    void CmdHelp_Click();

    qint32 currentPage() const { return CurPage; }
    // The field boxes of page (1..10) in row order.
    QList<QLineEdit *> pageBoxes(qint32 page) const;

    // --- Controls both windows carry ---
    ControlArray<QLabel> Label1;
    ControlArray<QLineEdit> txtNamePage;
    ControlArray<QPushButton> cmdPage;
    ControlArray<QLineEdit> TextIn;
    QLabel *lblCurPage = nullptr;
    QPushButton *CreateData = nullptr;
    QPushButton *CancelData = nullptr;
    QPushButton *CmdHelp = nullptr;

protected:
    // firstRow: where the first field box of a page stands, in twips.
    DesignPageForm(QPoint firstRow, QWidget *parent);

    // One caption of Label1: its element, text, tip and rectangle in twips.
    struct LabelSpec
    {
        int index;
        const char *text;
        const char *tip;
        int left, top, width, height;
    };
    // Loads (past element 0), fills, places and shows the captions.
    void showLabels(std::initializer_list<LabelSpec> specs);
    // The ten page buttons "1".."10", two rows of five from the top right;
    // button k takes tipOf(k) as its tip, and a click runs cmdPage_Click.
    void makePageButtons(const std::function<QString(int)> &tipOf, const std::function<void(int)> &cmdPage_Click);
    // The page of button index is the one shown: its caption red, the
    // others blue.
    void markPageButton(int index);
    // OK (with its tip) and Cancel, running their handlers, and Help along
    // the bottom, OK and Cancel as the window's Enter and Escape buttons.
    void makeButtons(const QString &okTip, const std::function<void()> &ok, const std::function<void()> &cancel);
    // Places control by row (1..21) of a page: rows stand 335 twips apart
    // in three columns of seven, each control extraLeft right of its row's
    // start.
    void placeRow(QWidget *control, qint32 row, int extraLeft = 0);
    // Gives the focus back to box, its text selected, once the focus move
    // that ran a check on it is over.
    void refocusLater(QLineEdit *box);

    qint32 CurPage = 1;
    ptrArray FieldPages;
    ptrArray TypePages;

private:
    QPoint m_firstRow;
};

}  // namespace tv
