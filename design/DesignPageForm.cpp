/*
 * Builds and lays out the controls that both design windows share, and places field boxes by page.
 * Captions come from a table of LabelSpec values. There are ten numbered page buttons, and a click
 * on one reports its index. OK, Cancel and Help sit along the bottom and run the handlers the
 * derived window passes in. Field boxes are filed per page in FieldPages, and a box's row is the
 * count of boxes on its page. That row is turned into a column and a top in twips, measured from
 * m_firstRow.
 */
#include "design/DesignPageForm.h"

#include "design/DesignCommon.h"
#include "platform/Help.h"
#include "platform/Placement.h"
#include "platform/Twips.h"
#include "platform/WindowKeys.h"
#include "store/Utilities.h"

#include <QPointer>
#include <QTimer>

namespace tv {

DesignPageForm::DesignPageForm(QPoint firstRow, QWidget *parent)
    : PictureForm(parent)
    , Label1(QStringLiteral("Label1"), new QLabel(this))
    , txtNamePage(QStringLiteral("txtNamePage"), new QLineEdit(this))
    , cmdPage(QStringLiteral("cmdPage"), new QPushButton(this))
    , TextIn(QStringLiteral("TextIn"), new QLineEdit(this))
    , m_firstRow(firstRow)
{
}

void DesignPageForm::showLabels(std::initializer_list<LabelSpec> specs)
{
    for (const LabelSpec &l : specs) {
        // Element 0 of Label1 already exists, so only the higher indexes are loaded. Indexes a
        // table skips are never created.
        QLabel *lab = l.index == 0 ? Label1(0) : Label1.Load(l.index);
        lab->setText(QString::fromLatin1(l.text));
        lab->setToolTip(QString::fromLatin1(l.tip));
        lab->setGeometry(twipsRect(l.left, l.top, l.width, l.height));
        lab->show();
    }
}

void DesignPageForm::makePageButtons(const std::function<QString(int)> &tipOf,
                                     const std::function<void(int)> &cmdPage_Click)
{
    // Five buttons to a row. Button k=7 gets left 4500+990*2=6480 and top 240, so it is the third
    // button of the second row.
    for (int k = 0; k < 10; ++k) {
        QPushButton *b = k == 0 ? cmdPage(0) : cmdPage.Load(k);
        b->setText(QString::number(k + 1));
        b->setGeometry(twipsRect(4500 + 990 * (k % 5), k < 5 ? 0 : 240, 1005, 255));
        b->setToolTip(tipOf(k));
        b->setFocusPolicy(Qt::StrongFocus);
        b->show();
    }
    // The handler captures the button's own index, so a click on button k calls cmdPage_Click(k)
    // and the page that opens is k+1.
    cmdPage.setSetup([this, cmdPage_Click](QPushButton *b, int index) {
        connect(b, &QPushButton::clicked, this, [cmdPage_Click, index] { cmdPage_Click(index); });
    });
}

void DesignPageForm::markPageButton(int index)
{
    // Every button is painted blue first, so the single red call after the loop decides which one
    // stands out. index must be 0..9.
    for (int k = 0; k < 10; ++k)
        setTextColour(cmdPage(k), QColor(0, 0, 255));
    setTextColour(cmdPage(index), QColor(255, 0, 0));
}

void DesignPageForm::makeButtons(const QString &okTip, const std::function<void()> &ok,
                                 const std::function<void()> &cancel)
{
    // The handler is captured by copy, so the std::function passed by reference may be a
    // temporary. All three buttons share one top (4080 twips) and one size, and differ only in
    // left.
    const auto make = [this](const char *name, const QString &caption, const QString &tip, int left,
                             const std::function<void()> &handler) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty())
            b->setToolTip(tip);
        b->setGeometry(twipsRect(left, 4080, 1095, 315));
        connect(b, &QPushButton::clicked, this, [handler] { handler(); });
        return b;
    };
    CreateData = make("CreateData", QStringLiteral("OK"), okTip, 2400, ok);
    CancelData = make("CancelData", QStringLiteral("Cancel"), QStringLiteral("Click to Exit"), 4170, cancel);
    // Enter and Escape are bound before Help exists, so only OK and Cancel take part in the window
    // keys.
    setWindowKeys(this, CreateData, CancelData);
    CmdHelp = make("CmdHelp", QStringLiteral("Help"), QString(), 5940, [this] { CmdHelp_Click(); });
}

void DesignPageForm::CmdHelp_Click()
{
    WinHelp(this, GetProgramFolder() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpCardFileDesign);
}

void DesignPageForm::TitleViewPage(qint32 page)
{
    for (int k = 0; k < 10; ++k) {
        // get() may return null for an element that was never loaded, so only existing name boxes
        // are hidden. The box of page-1 must exist.
        if (QLineEdit *box = txtNamePage.get(k))
            box->hide();
    }
    txtNamePage(page - 1)->show();
}

void DesignPageForm::placeRow(QWidget *control, qint32 row, int extraLeft)
{
    // Each step of 7 rows starts a new column. With firstRow (135,1400), row 8 gives top 3745,
    // which is above 3600, so the box moves to left 3335 and top 1400. Row 15 gives top 6090,
    // which is above 5900, so it moves to left 6535 and top 1400.
    int top = (row - 1) * 335 + m_firstRow.y();
    int left = m_firstRow.x();
    if (top > 5900) {
        left += 6400;
        top -= 4690;
    } else if (top > 3600) {
        left += 3200;
        top -= 2345;
    }
    control->move(twipsToPx(left + extraLeft), twipsToPx(top));
}

void DesignPageForm::refocusLater(QLineEdit *box)
{
    QPointer<QLineEdit> guard(box);
    // The timer carries this as context, and the QPointer turns null if box is deleted first.
    // Either way, a box or form that is gone before the zero-delay call runs is never touched.
    QTimer::singleShot(0, this, [guard] {
        if (guard) {
            guard->setFocus(Qt::OtherFocusReason);
            guard->selectAll();
        }
    });
}

void DesignPageForm::SetPosition(QWidget *control, qint32 page)
{
    try {
        // The box must already be filed on page, so the count includes it and is its own row. Any
        // error leaves the control where it was.
        placeRow(control, FieldPages.GetNum(page).value_or(0));
    } catch (...) {
    }
}

QList<QLineEdit *> DesignPageForm::pageBoxes(qint32 page) const
{
    QList<QLineEdit *> out;
    // A page outside 1..PageCount gives an empty list. Every control filed in FieldPages is taken
    // to be a QLineEdit.
    if (page < 1 || page > ptrArray::PageCount)
        return out;
    for (QWidget *w : FieldPages.colAr(page).controls())
        out.append(static_cast<QLineEdit *>(w));
    return out;
}

}  // namespace tv
