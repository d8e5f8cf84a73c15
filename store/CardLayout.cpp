#include "store/CardLayout.h"

#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "store/Global.h"

#include <stdexcept>
#include <string>

namespace tv {

namespace {
enum RowType { TypeMain = 0, TypePage = 1, TypeText = 2, TypeNumber = 3, TypeYesNo = 4, TypeDate = 5 };

constexpr int FirstTopTw = 960;
constexpr int RowStepTw = 300;
constexpr int LastTopTw = 2900;      // a top beyond this starts a new column
constexpr int InputLeftTw = 1215;
constexpr int LabelLeftTw = 200;
constexpr int ColumnStepTw = 3120;
constexpr int LabelShiftTw = 150;    // labels of later columns stand this much further left
constexpr int TabGapTw = 2450;       // between the card-number box and the first tab
constexpr int TabStepTw = 1000;
constexpr int TabRowTopTw = 255;
constexpr int TabsInFirstRow = 4;    // created tabs beside Tab(0)
constexpr int CheckWidthTw = 190;

QString nameOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        throw std::runtime_error("Invalid use of Null");
    return v.toString();
}

void setLeftTop(QWidget *w, int leftTw, int topTw)
{
    w->move(twipsToPx(leftTw), twipsToPx(topTw));
}

void setWidthTw(QWidget *w, int widthTw)
{
    w->resize(twipsToPx(widthTw), w->height());
}

void setButtonFace(QWidget *w)
{
    setColourPair(w, w->backgroundRole(), SysColorButtonFace, w->foregroundRole(), SysColorButtonText);
    w->setAutoFillBackground(true);
}

// Calls a method without arguments of a control the layout knows only as a
// widget (the card forms' date control). A control without that method is a
// fault of the form that handed it over, and ends the layout.
void callControl(QWidget *w, const char *method)
{
    if (!QMetaObject::invokeMethod(w, method, Qt::DirectConnection))
        throw std::runtime_error(std::string("The control has no method ") + method);
}

// Step 1: a label and an input per field row, registered on its page.
void loadFields(CardFieldForm &form, ptrArray &captions, ptrArray &inputs)
{
    int n = 0;
    for (int p = 1; p <= ptrArray::PageCount; ++p) {
        dao::Recordset rs = Db.OpenRecordset(
            QStringLiteral("SELECT * FROM Location where Type > 1 AND Tab = %1").arg(p), dao::dbOpenDynaset);
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint32 tab = rs.Fields(QStringLiteral("Tab")).toInt();
            const qint32 type = rs.Fields(QStringLiteral("Type")).toInt();
            QLabel *label = n != 0 ? form.NameLab->Load(n) : (*form.NameLab)(0);
            label->setText(nameOf(rs.Fields(QStringLiteral("Name"))));
            captions.Add(tab, label);

            QWidget *input = nullptr;
            switch (type) {
            case TypeText:
                input = n != 0 ? form.NameText->Load(n) : (*form.NameText)(0);
                break;
            case TypeNumber:
                input = n != 0 ? form.NameNumber->Load(n) : (*form.NameNumber)(0);
                break;
            case TypeYesNo: {
                QCheckBox *check = (*form.NameCheck)(0);
                if (n != 0) {
                    check = form.NameCheck->Load(n);
                    setWidthTw(check, CheckWidthTw);
                    if (form.Name == QLatin1String("ShowTable"))
                        setButtonFace(check);
                }
                input = check;
                break;
            }
            case TypeDate: {
                QWidget *date = n != 0 ? form.NameDate->loadElement(n) : form.NameDate->at(0);
                if (form.Name == QLatin1String("ShowTable"))
                    callControl(date, "SetBackGround");
                if (form.Name == QLatin1String("EditTable"))
                    callControl(date, "SetForeColor");
                date->resize((*form.NameNumber)(0)->width(), date->height());
                input = date;
                break;
            }
            default:
                break;   // a row of another type gets its label only
            }
            if (input)
                inputs.Add(tab, input);
            ++n;
        }
        rs.Close();
    }
}

// The designed inputs that field 0 does not use belong to no page; they
// must not stand on every page.
void hideUnusedDesignInputs(CardFieldForm &form, const ptrArray &inputs)
{
    QWidget *used = nullptr;
    for (const PtrPage *page : inputs.colMain()) {
        for (QWidget *w : page->controls()) {
            if (ControlArrayBase::indexOf(w) == 0)
                used = w;
        }
    }
    const QList<QWidget *> designed = {form.NameText->get(0), form.NameNumber->get(0), form.NameCheck->get(0),
                                       form.NameDate->element(0)};
    for (QWidget *w : designed) {
        if (w && w != used)
            w->setVisible(false);
    }
}

// Step 2: one tab per page with fields, four beside Tab(0), the rest in a
// second row under it.
void placeTabs(CardFieldForm &form, const ptrArray &inputs)
{
    if (!form.txtSeek)
        throw std::runtime_error("The card-number box is missing");
    QPushButton *tab0 = (*form.Tab)(0);
    const int seekRight = pxToTwips(form.txtSeek->x()) + pxToTwips(form.txtSeek->width());
    tab0->move(twipsToPx(seekRight + TabGapTw), tab0->y());
    tab0->setVisible(true);

    const int tab0Left = pxToTwips(tab0->x());
    int nextLeft = tab0Left + TabStepTw;
    int rowTop = 0;
    int created = 0;
    for (int k = 1; k <= 9; ++k) {
        if (inputs.GetNum(k + 1).value_or(0) == 0)
            continue;
        QPushButton *tab = form.Tab->Load(k);
        setLeftTop(tab, nextLeft, rowTop);
        tab->setVisible(true);
        nextLeft += TabStepTw;
        if (++created == TabsInFirstRow) {
            rowTop = TabRowTopTw;
            nextLeft = tab0Left;
        }
    }
}

// Step 3: the main field's caption and the page names on the tabs; a tab
// without a name shows its page number.
void captionTabs(CardFieldForm &form)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT * FROM Location where Type < 2  "), dao::dbOpenDynaset);
    form.NameCard->setText(nameOf(rs.Fields(QStringLiteral("Name"))));
    for (rs.MoveNext(); !rs.Eof(); rs.MoveNext()) {
        const QVariant name = rs.Fields(QStringLiteral("Name"));
        if (name.isNull())
            continue;
        // A page-name row of a page without fields has no tab to caption.
        const QVariant page = rs.Fields(QStringLiteral("Tab"));
        if (page.isNull())
            continue;
        if (QPushButton *tab = form.Tab->get(page.toInt() - 1))
            tab->setText(name.toString());
    }
    rs.Close();

    for (int k = 0; k <= 9; ++k) {
        QPushButton *tab = form.Tab->get(k);
        if (tab && tab->text().trimmed().isEmpty())
            tab->setText(QString::number(k + 1));
    }
}

// Steps 4 and 5: columns of seven fields; labels of later columns stand
// 150 twips further left.
void placeInputs(const ptrArray &inputs)
{
    for (const PtrPage *page : inputs.colMain()) {
        const int w = CardPageWidthStep(page->Count());
        int top = FirstTopTw;
        int left = InputLeftTw;
        for (QWidget *control : page->controls()) {
            setLeftTop(control, left, top);
            if (control->objectName() == QLatin1String("NameText"))
                setWidthTw(control, pxToTwips(control->width()) + w);
            top += RowStepTw;
            if (top > LastTopTw) {
                top = FirstTopTw;
                left += ColumnStepTw + w;
            }
        }
    }
}

void placeLabels(const ptrArray &captions)
{
    for (const PtrPage *page : captions.colMain()) {
        const int w = CardPageWidthStep(page->Count());
        int top = FirstTopTw;
        int left = LabelLeftTw;
        int shift = 0;
        for (QWidget *label : page->controls()) {
            setLeftTop(label, left - shift, top);
            top += RowStepTw;
            if (top > LastTopTw) {
                top = FirstTopTw;
                left += ColumnStepTw + w;
                shift = LabelShiftTw;
            }
        }
    }
}
}  // namespace

int CardPageWidthStep(int count)
{
    if (count < 8)
        return 6120;
    if (count < 15)
        return 1500;
    return 0;
}

void LoadCardFieldControls(CardFieldForm &form, ptrArray &captions, ptrArray &inputs)
{
    if (!form.NameLab || !form.NameText || !form.NameNumber || !form.NameCheck || !form.NameDate || !form.Tab
        || !form.NameCard)
        return;
    try {
        loadFields(form, captions, inputs);
    } catch (const std::exception &) {
        hideUnusedDesignInputs(form, inputs);
        return;
    }
    hideUnusedDesignInputs(form, inputs);
    try {
        placeTabs(form, inputs);
        captionTabs(form);
        placeInputs(inputs);
        placeLabels(captions);
    } catch (const std::exception &) {
        // The layout ends here; what was made so far stays.
    }
}

}  // namespace tv
