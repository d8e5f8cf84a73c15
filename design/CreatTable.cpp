// Creation wizard ("Create Card Fields"): designs the fields of a new card file and builds the file.
#include "design/CreatTable.h"

#include "platform/LengthLimit.h"
#include "platform/Help.h"

#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "design/DesignCommon.h"
#include "platform/Twips.h"
#include "platform/engine/Dao.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tv {

namespace {

// Where the first row of a page stands, in twips; the type list stands
// 1400 right of its box.
constexpr int RowLeft = 45;
constexpr int RowTop = 1485;
constexpr int TypeListOffset = 1400;

}  // namespace

// Makes every control in twips and wires its signals, then runs Form_Load. Only row 0 of TextIn
// and lstTypeField exists now; further rows are loaded by cmdChangeNumF_Click.
CreatTable::CreatTable(QWidget *parent)
    : DesignPageForm(QPoint(RowLeft, RowTop), parent)
    , lstTypeField(QStringLiteral("lstTypeField"), new QComboBox(this))
{
    setObjectName(QStringLiteral("CreatTable"));
    setWindowTitle(QStringLiteral("Create Card Fields"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twipsToPx(9615), twipsToPx(4785));

    showLabels({
        {0, "Field Name", "Determine Field Names as They Should Appear on Cards", 45, 1200, 1395, 255},
        {1, "Field Type", "The Field Type You Choose Will Influence the Nature of Your Query", 1425, 1200, 1260, 255},
        {2, "Main Name", "The Name of the Main Field Will Appear on All Pages of the Card", 4500, 660, 1005, 255},
        {3, "Page Name", "Page Name", 1620, 0, 1050, 285},
        {4, "Page number", "", 60, 30, 1125, 195},
    });

    // Shows the current page number in red; Form_Load and cmdPage_Click write it.
    lblCurPage = new QLabel(this);
    lblCurPage->setObjectName(QStringLiteral("lblCurPage"));
    lblCurPage->setGeometry(twipsRect(1215, 30, 165, 165));
    setTextColour(lblCurPage, QColor(255, 0, 0));

    QLineEdit *page0 = txtNamePage(0);
    page0->setToolTip(QStringLiteral("Enter Page Name"));
    limitLength(page0, PageNameLength);
    page0->setGeometry(twipsRect(2670, 0, 1425, 285));

    // k is zero-based, so k = 4 gives "Sheet 5". Buttons 2 and 9 take their own wording. A click
    // passes the same zero-based index to cmdPage_Click.
    makePageButtons(
        [](int k) {
            if (k == 2)
                return QStringLiteral("Click to Create Card Fields for Card 3");
            if (k == 9)
                return QStringLiteral("Click to Create Card  Fields for Sheet 10");
            return QStringLiteral("Click to Create Card Fields for Sheet %1").arg(k + 1);
        },
        [this](int index) { cmdPage_Click(index); });

    txtScrol = new QLineEdit(this);
    txtScrol->setObjectName(QStringLiteral("txtScrol"));
    txtScrol->setToolTip(QStringLiteral("Enter Number of Fields per Page"));
    txtScrol->setGeometry(twipsRect(60, 668, 375, 360));
    txtScrol->installEventFilter(this);
    // Typed digits set the count as the scroll bar does; Enter applies it.
    txtScrol->setValidator(new QIntValidator(0, MaxRowsPerPage, txtScrol));
    // Text that is not a number, such as an empty box, leaves the scroll bar as it was.
    connect(txtScrol, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int count = text.toInt(&ok);
        if (!ok)
            return;
        // Example: typing 30 puts 21 back in the box, selected, and the scroll bar goes to 0.
        if (count > MaxRowsPerPage) {
            txtScrol->setText(QString::number(MaxRowsPerPage));   // as many as a page holds
            txtScrol->selectAll();
        }
        // The blocker stops VScroll1_Change from rewriting the box while the user is typing in it.
        const QSignalBlocker quiet(VScroll1);
        // The scroll bar runs upside down: for a typed 5 its value is 21 - 5 = 16.
        VScroll1->setValue(MaxRowsPerPage - std::min(count, int(MaxRowsPerPage)));
    });
    connect(txtScrol, &QLineEdit::returnPressed, this, [this] { cmdChangeNumF_Click(); });

    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(twipsRect(420, 660, 225, 375));
    // Value 0 stands for 21 rows and value 21 for none, so the top of the bar means the most rows.
    VScroll1->setRange(0, MaxRowsPerPage);
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(1);
    VScroll1->setFocusPolicy(Qt::StrongFocus);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });

    cmdChangeNumF = new QPushButton(QStringLiteral("No. of fields per page"), this);
    cmdChangeNumF->setObjectName(QStringLiteral("cmdChangeNumF"));
    cmdChangeNumF->setToolTip(QStringLiteral("Determine the Number of Fields per Page and Click to View"));
    cmdChangeNumF->setGeometry(twipsRect(690, 660, 1995, 375));
    connect(cmdChangeNumF, &QPushButton::clicked, this, [this] { cmdChangeNumF_Click(); });

    MainName = new QLineEdit(this);
    MainName->setObjectName(QStringLiteral("MainName"));
    MainName->setToolTip(QStringLiteral("Enter Main Field Name -- This Will Appear on Each Page"));
    MainName->setGeometry(twipsRect(5520, 660, 1400, 285));
    limitLength(MainName, MainNameLength);
    MainName->installEventFilter(this);
    // 13 is the carriage-return code that MainName_KeyPress treats as Enter.
    connect(MainName, &QLineEdit::returnPressed, this, [this] { MainName_KeyPress(13); });

    QLineEdit *box0 = TextIn(0);
    box0->setToolTip(QStringLiteral("Enter Field Name"));
    box0->setGeometry(twipsRect(45, RowTop, 1400, 315));
    limitLength(box0, FieldNameLength);
    // Row 0 stays hidden until a page is shown; Form_Activate and cmdPage_Click show the rows of
    // the current page.
    box0->hide();
    // Each box TextIn loads later gets the name-length limit, the event filter for its lost-focus
    // check, and Enter handling through TextIn_KeyPress.
    TextIn.setSetup([this](QLineEdit *box, int index) {
        limitLength(box, FieldNameLength);
        box->installEventFilter(this);
        connect(box, &QLineEdit::returnPressed, this, [this, index] { TextIn_KeyPress(index, 13); });
    });

    QComboBox *list0 = lstTypeField(0);
    // Not editable, so only the four types from fillTypeList can be chosen.
    list0->setEditable(false);
    list0->setToolTip(QStringLiteral("Choose Field Type -- This Will Influence the Nature of Your Query"));
    list0->setGeometry(twipsRect(1440, RowTop, 1245, 315));
    list0->hide();

    makeButtons(QStringLiteral("Click OK After Determining All Fields for Your Cards"), [this] { CreateData_Click(); },
                [this] { CancelData_Click(); });

    // Runs last, because it needs every control above to exist.
    Form_Load();
}

CreatTable::~CreatTable() = default;

// ---------------------------------------------------------------------------
// Load, activation, unload

void CreatTable::Form_Load()
{
    try {
        ResLoader();
        // Page-name boxes 1 to 9 are made here, one for each of the ten sheets apart from the
        // first.
        for (int k = 1; k < 10; ++k)
            limitLength(txtNamePage.Load(k), PageNameLength);   // hidden copies; page 1's box stays visible
        // Index 0 is taken by the row made in the constructor, so the next row loaded gets 1.
        NextIndex = 1;
        FieldPages.Add(1, TextIn(0));
        fillTypeList(lstTypeField(0));
        TypePages.Add(1, lstTypeField(0));
        CurPage = 1;
        lblCurPage->setText(QStringLiteral("1"));
        // PageFields[k - 1] points at the row collection of page k, so ClearClean can walk every
        // page.
        for (int k = 1; k <= ptrArray::PageCount; ++k)
            PageFields[k - 1] = &FieldPages.colAr(k);
    } catch (...) {
    }
    // Runs even when loading fails, so the Tab order covers whatever was made.
    setKeyboardOrder();
}

void CreatTable::setKeyboardOrder()
{
    QList<QWidget *> order;
    for (int k : txtNamePage.loadedIndexes())
        order << txtNamePage(k);
    for (int k : cmdPage.loadedIndexes())
        order << cmdPage(k);
    order << txtScrol << VScroll1 << cmdChangeNumF << MainName;
    // Rows are taken page by page, so Tab passes through page 1's rows before page 2's, whichever
    // page is on show.
    for (int page = 1; page <= ptrArray::PageCount; ++page) {
        for (QWidget *box : FieldPages.colAr(page).controls())
            order << box << lstTypeField.get(ControlArrayBase::indexOf(box));
    }
    order << CreateData << CancelData << CmdHelp;
    chainTabOrder(order);
}

// Each time the wizard becomes the active window it shows the page being
// edited with its rows and its row count. Rows the user typed are never
// reset here: a return from another window finds the wizard as it was left.
void CreatTable::Form_Activate()
{
    try {
        // A page with no rows yet shows a count of 0.
        const qint32 count = FieldPages.GetNum(CurPage).value_or(0);
        showCount(count);
        // Everything is hidden first, so that only the rows of CurPage are visible.
        FieldPages.HideAll();
        TypePages.HideAll();
        FieldPages.Show(CurPage);
        TypePages.Show(CurPage);
    } catch (...) {
    }
}

void CreatTable::Form_Unload()
{
    // The two collections are cleared in separate try blocks, so a failure in the first still lets
    // the second be cleared.
    try {
        TypePages.ClearAll();
    } catch (...) {
    }
    try {
        FieldPages.ClearAll();
    } catch (...) {
    }
}

void CreatTable::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The hook is connected only once, however often the window is shown again.
    if (!m_activateHooked) {
        m_activateHooked = true;
        // Without an MDI subwindow as parent, only the first showing runs Form_Activate.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            connect(sub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                        // Runs only when the window changes from inactive to active, not on every
                        // state change.
                        if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive))
                            Form_Activate();
                    });
        }
        // The first showing counts as the first activation.
        Form_Activate();
    }
}

void CreatTable::closeEvent(QCloseEvent *e)
{
    // Runs on every close: OK, Cancel, or the window frame.
    Form_Unload();
    // Closed without making a file: the strip, blanked while the wizard was
    // open, shows the open file's current card again.
    if (!m_built) {
        if (Main *m = Main::instance())
            m->ShowStripCard();
    }
    e->accept();
}

void CreatTable::ClearPage(qint32)
{
}

void CreatTable::LoadCont()
{
}

// ---------------------------------------------------------------------------
// Pages and rows

void CreatTable::fillTypeList(QComboBox *list)
{
    // Cleared first, so filling the same list again does not add the items twice.
    list->clear();
    list->addItem(LoadResString(11008));
    list->addItem(LoadResString(11009));
    list->addItem(LoadResString(11010));
    list->addItem(QStringLiteral("Date"));
    // The position in this list is the type number collectDesign stores; position 3 is Date.
    list->setCurrentIndex(FieldText);
}

// Puts the rows of every page back in their places after rows were
// dropped from the middle of a page. The designed row keeps its own place.
void CreatTable::relayoutRows()
{
    for (int page = 1; page <= ptrArray::PageCount; ++page) {
        const QList<QWidget *> boxes = FieldPages.colAr(page).controls();
        for (int pos = 0; pos < boxes.size(); ++pos) {
            const int index = ControlArrayBase::indexOf(boxes.at(pos));
            // Row 0 keeps the place it was given in the constructor.
            if (index <= 0)
                continue;
            // pos + 1 is the row number on the page. Example: if page 2 held boxes 8, 9 and 10 and
            // 9 was dropped, box 10 moves from row 3 to row 2, and its list moves with it,
            // TypeListOffset to the right.
            placeRow(boxes.at(pos), pos + 1, 0);
            if (QComboBox *list = lstTypeField.get(index))
                placeRow(list, pos + 1, TypeListOffset);
        }
    }
}

void CreatTable::showCount(qint32 count)
{
    // A count of 5 sets the value to 16. The valueChanged signal then writes "5" through
    // VScroll1_Change, and the next line writes it again.
    VScroll1->setValue(MaxRowsPerPage - count);
    txtScrol->setText(QString::number(count));
}

qint32 CreatTable::countBoxValue() const
{
    bool ok = false;
    const qint32 r = txtScrol->text().trimmed().toInt(&ok);
    // Empty or non-numeric text throws; callers end in catch (...), which abandons the change they
    // were making.
    if (!ok)
        throw std::runtime_error("count box holds no number");
    return r;
}

void CreatTable::cmdPage_Click(int index)
{
    try {
        // index comes from the page button and is zero-based; CurPage and the page collections
        // count from 1.
        CurPage = index + 1;
        TitleViewPage(index + 1);
        FieldPages.HideAll();
        TypePages.HideAll();
        FieldPages.Show(index + 1);
        TypePages.Show(index + 1);
        showCount(FieldPages.GetNum(CurPage).value_or(0));
        lblCurPage->setText(QString::number(index + 1));
        markPageButton(index);
    } catch (...) {
    }
}

void CreatTable::VScroll1_Change()
{
    // Example: a value of 16 shows "5".
    txtScrol->setText(QString::number(MaxRowsPerPage - VScroll1->value()));
}

void CreatTable::txtScrol_GotFocus()
{
    // The count is typed over; Up and Down step it as the scroll bar does.
    QMetaObject::invokeMethod(txtScrol, [box = QPointer<QLineEdit>(txtScrol)] {
        if (box)
            box->selectAll();
    }, Qt::QueuedConnection);
}

void CreatTable::cmdChangeNumF_Click()
{
    try {
        // total counts rows on every page; n counts only those on the current page.
        const qint32 total = FieldPages.GetCount();
        qint32 n = FieldPages.GetNum(CurPage).value_or(0);
        if (total > MaxDesignFields || n > MaxRowsPerPage)
            return;
        const qint32 r = countBoxValue();
        const qint32 d = r - n;
        // If the request would bring the total above MaxDesignFields - 1, the count box is lowered
        // by the excess over MaxDesignFields, so the total ends at MaxDesignFields. A request
        // reaching exactly MaxDesignFields is left as it was asked.
        if (total + d > MaxDesignFields - 1)
            showCount(r - (total + d - MaxDesignFields));
        // Page 1 never drops below one row, because row 0 belongs to it.
        if (CurPage == 1 && countBoxValue() == 0)
            showCount(1);

        // Read again, because showCount above may have changed the count box.
        n = FieldPages.GetNum(CurPage).value_or(0);
        const qint32 wanted = countBoxValue();
        if (wanted == n)
            return;
        if (wanted > n) {
            for (qint32 row = n; row < wanted; ++row) {
                // Each new row takes a fresh index from NextIndex. That index is never handed out
                // again, even after rows are removed.
                const int i = NextIndex;
                QLineEdit *box = TextIn.Load(i);
                QComboBox *list = lstTypeField.Load(i);
                fillTypeList(list);
                box->clear();
                FieldPages.Add(CurPage, box);
                TypePages.Add(CurPage, list);
                // The list is placed at the row number just added to the page; SetPosition places
                // the box beside it.
                placeRow(list, FieldPages.GetNum(CurPage).value_or(0), TypeListOffset);
                SetPosition(box, CurPage);
                ++NextIndex;
            }
        } else {
            // Example: n = 5 and wanted = 3 give two removals from the current page.
            for (qint32 row = wanted; row < n; ++row) {
                FieldPages.Remove(CurPage);
                TypePages.Remove(CurPage);
            }
        }
        FieldPages.Show(CurPage);
        TypePages.Show(CurPage);
    } catch (...) {
    }
    // The Tab order is rebuilt, because rows may have been added or removed.
    setKeyboardOrder();
}

void CreatTable::ClearClean()
{
    try {
        for (int page = 1; page <= ptrArray::PageCount; ++page) {
            // The entries are held in a local list, so the removals below do not change what the
            // loop walks.
            const QList<PtrPage::Entry> entries = PageFields[page - 1]->entries();
            for (const PtrPage::Entry &entry : entries) {
                auto *box = qobject_cast<QLineEdit *>(entry.control.data());
                if (box && !box->text().trimmed().isEmpty())
                    continue;
                const int index = entry.key.toInt();
                // Row 0's controls are never unloaded; the row is only taken off its page.
                if (index != 0) {
                    if (TextIn.isLoaded(index))
                        TextIn.Unload(index);
                    if (lstTypeField.isLoaded(index))
                        lstTypeField.Unload(index);
                }
                FieldPages.colAr(page).Remove(entry.key);
                TypePages.colAr(page).Remove(entry.key);
            }
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Name checks

bool CreatTable::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusIn && watched == txtScrol) {
        // Each time the count box gets the focus, its text is selected so the next digits replace
        // it.
        txtScrol_GotFocus();
    } else if (e->type() == QEvent::KeyPress && watched == txtScrol) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Up lowers the bar's value and so raises the count: from 5 (value 16), Up gives value
            // 15 and a count of 6. The event is then consumed, so the line edit does not handle
            // the key itself.
            VScroll1->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                      : QAbstractSlider::SliderSingleStepAdd);
            txtScrol->selectAll();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // A message box or another program taking the focus is no move to
        // another control of the wizard; nor is a click on Cancel, which
        // drops the design unchecked.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        // m_checking keeps a check that is already running from starting another check on the
        // focus change its own message box causes.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_checking
            && QApplication::focusWidget() != CancelData) {
            if (watched == MainName) {
                MainName_LostFocus();
            } else if (auto *box = qobject_cast<QLineEdit *>(watched);
                       box && ControlArrayBase::arrayOf(box) == &TextIn) {
                TextIn_LostFocus(ControlArrayBase::indexOf(box));
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool CreatTable::hasForbiddenChar(QLineEdit *box)
{
    const QString text = box->text();
    // Stops at the first forbidden character, after one message.
    for (const QChar c : text) {
        if (IsInvalidNameChar(QString(c))) {
            MsgBox(forbiddenCharsMessage(), vbOKOnly);
            refocus(box);
            return true;
        }
    }
    if (HasControlChar(text)) {
        MsgBox(ControlCharMessage(), vbOKOnly);
        refocus(box);
        return true;
    }
    return false;
}

// Gives the focus back to a name box once the focus move that ran the
// check is over.
void CreatTable::refocus(QLineEdit *box)
{
    noteRefusal();
    refocusLater(box);
}

void CreatTable::showIndexNameRefused(QLineEdit *box)
{
    MsgBox(LoadResString(11014), vbInformation, LoadResString(11012));
    refocus(box);
}

// A name refused as the focus left its box stops the click that moved the
// focus: OK must not build from a design the user was just told is wrong.
void CreatTable::noteRefusal()
{
    // A second refusal in the same pass does not schedule another reset.
    if (m_nameRefused)
        return;
    m_nameRefused = true;
    // The zero-delay timer clears the flag once control returns to the event loop.
    QTimer::singleShot(0, this, [this] { m_nameRefused = false; });
}

void CreatTable::MainName_LostFocus()
{
    if (m_checking)
        return;
    m_checking = true;
    try {
        // The do-while(false) lets each failed test break out to the line that clears m_checking.
        do {
            if (hasForbiddenChar(MainName))
                break;
            // A refused name stays in its box, picked out, for the user to mend.
            if (MainName->text() == QLatin1String("Index@")) {
                showIndexNameRefused(MainName);
                break;
            }
            const QString text = MainName->text();
            // An empty name is not checked here; OK refuses an empty main name.
            if (text.isEmpty())
                break;
            bool exists = false;
            // The main name is compared, ignoring letter case, with every row on every page.
            for (PtrPage *page : FieldPages.colMain()) {
                for (QWidget *w : page->controls()) {
                    if (static_cast<QLineEdit *>(w)->text().compare(text, Qt::CaseInsensitive) == 0)
                        exists = true;
                }
            }
            if (exists) {
                MsgBox(nameExistsMessage(), vbOKOnly);
                refocus(MainName);
            }
        } while (false);
    } catch (...) {
    }
    m_checking = false;
}

void CreatTable::TextIn_LostFocus(int index)
{
    if (m_checking)
        return;
    m_checking = true;
    try {
        QLineEdit *box = TextIn(index);
        do {
            if (hasForbiddenChar(box))
                break;
            // A refused name stays in its box, picked out, for the user to mend.
            if (box->text() == QLatin1String("Index@")) {
                showIndexNameRefused(box);
                break;
            }
            const QString text = box->text();
            if (text.isEmpty())
                break;
            // The same name as typed; names equal in other letter case are
            // refused by OK, which holds them to the card file's own rule.
            bool taken = text == MainName->text();
            for (PtrPage *page : FieldPages.colMain()) {
                for (QWidget *w : page->controls()) {
                    // The box's own text is not counted, so a name never clashes with itself.
                    if (w != box && static_cast<QLineEdit *>(w)->text() == text)
                        taken = true;
                }
            }
            if (taken) {
                MsgBox(nameExistsMessage(), vbOKOnly);
                refocus(box);
            }
        } while (false);
    } catch (...) {
    }
    m_checking = false;
}

void CreatTable::MainName_KeyPress(int keyAscii)
{
    if (keyAscii != 13)
        return;
    try {
        QLineEdit *first = TextIn(0);
        // Row 0 is visible only while page 1 is shown; on any other page the key does nothing.
        if (first->isVisible())
            first->setFocus(Qt::TabFocusReason);
    } catch (...) {
    }
}

void CreatTable::TextIn_KeyPress(int index, int keyAscii)
{
    if (keyAscii != 13)
        return;
    try {
        FieldPages.SetNext(qint16(index), CurPage);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// OK, Cancel, Help

CardFileDesign CreatTable::collectDesign(QList<int> *boxOf) const
{
    CardFileDesign design;
    design.mainField = MainName->text();
    for (int k = 0; k < ptrArray::PageCount; ++k) {
        // get returns null for page-name boxes that were never loaded, and those leave the page
        // name unset.
        if (QLineEdit *box = txtNamePage.get(k))
            design.pageNames[k] = box->text();
    }
    for (int page = 1; page <= ptrArray::PageCount; ++page) {
        // Pages go in order and rows in page order. Because of this, entry i of design.fields and
        // entry i of boxOf describe the same row, which CreateData_Click relies on to find the row
        // at fault.
        for (QLineEdit *box : pageBoxes(page)) {
            if (box->text().trimmed().isEmpty())
                continue;
            const int index = ControlArrayBase::indexOf(box);
            const QComboBox *list = lstTypeField.get(index);
            // -1 is stored when the row has no type list.
            design.fields.append({page, box->text(), list ? list->currentIndex() : -1});
            if (boxOf)
                boxOf->append(index);
        }
    }
    return design;
}

void CreatTable::focusField(QLineEdit *box)
{
    for (int page = 1; page <= ptrArray::PageCount; ++page) {
        // The box's page is shown first so the focus lands on a visible box. Example: a box on
        // page 3 while page 1 is shown calls cmdPage_Click(2). MainName is on no page and gets the
        // focus directly.
        if (pageBoxes(page).contains(box)) {
            if (page != CurPage)
                cmdPage_Click(page - 1);
            break;
        }
    }
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

// Closes every window but the main window and this one, each in its own
// way (a card form asks whether to save its changes). False when one of
// them stays open.
bool CreatTable::closeOtherWindows()
{
    Main *m = Main::instance();
    // Without a main window, nothing else is open, so this counts as success.
    return m ? m->CloseChildWindowsExcept(this) : true;
}

void CreatTable::closeWizard()
{
    // Inside an MDI subwindow, the subwindow is closed so that its frame goes too.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// Checks the design, closes the other windows, writes the card file, opens it as the current file,
// and then closes the wizard. Every early return first calls done, which clears m_building.
void CreatTable::CreateData_Click()
{
    // m_building stops a second click from the nested event loops of the message boxes.
    // m_nameRefused stops the click whose focus change just refused a name.
    if (m_building || m_nameRefused)
        return;
    // Message boxes and the closing of other windows may destroy the wizard, so done touches
    // members only while self is still set.
    QPointer<CreatTable> self(this);
    m_building = true;
    auto done = [&self] {
        if (self)
            self->m_building = false;
    };

    if (MainName->text().trimmed().isEmpty()) {
        MsgBox(LoadResString(11011), vbInformation, LoadResString(11012));
        MainName->setFocus(Qt::OtherFocusReason);
        done();
        return;
    }
    if (TextIn(0)->text().trimmed().isEmpty()) {
        MsgBox(LoadResString(11013), vbInformation, LoadResString(11012));
        focusField(TextIn(0));
        done();
        return;
    }

    // Blank rows are dropped and the rest closed up first, so the collected design and the rows on
    // screen match with no gaps.
    ClearClean();
    relayoutRows();
    showCount(FieldPages.GetNum(CurPage).value_or(0));

    QList<int> boxOf;
    const CardFileDesign design = collectDesign(&boxOf);
    try {
        CheckCardFileDesign(design);
    } catch (const DesignError &err) {
        MsgBox(err.message(), vbInformation);
        if (err.field() == DesignError::MainFieldAtFault)
            focusField(MainName);
        else if (err.field() >= 0 && err.field() < boxOf.size())
            focusField(TextIn(boxOf.at(err.field())));
        done();
        return;
    }

    // The other windows close before the new file is made, so that a card
    // form saving its changes on the way out saves them to its own file.
    if (!closeOtherWindows() || !self) {
        done();
        return;
    }

    // Copied into locals, because the wizard may be gone by the time they are used below.
    const QString path = MyPassCreate;
    const QString title = lDatabase;
    try {
        WriteCardFile(path, design);
    } catch (const DesignError &err) {
        MsgBox(err.message(), vbInformation);
        done();
        return;
    } catch (const dao::EngineError &err) {
        MsgBox(QStringLiteral("The card file could not be created.\r\n") + err.description(), vbExclamation);
        done();
        return;
    }

    try {
        AdoptNewCardFile(path);
    } catch (const dao::EngineError &err) {
        // A file that was made but cannot be opened is deleted rather than left behind.
        QFile::remove(path);
        MsgBox(QStringLiteral("The new card file could not be opened.\r\n") + err.description(), vbExclamation);
        done();
        return;
    }

    // The wizard goes with every other window; from here on only locals
    // are used, since the wizard may already be gone.
    Main *m = Main::instance();
    // Set before closing, so closeEvent does not bring back the old file's card in the strip.
    m_built = true;
    closeWizard();
    if (m)
        m->UnloadChildForms();
    // With no title, the file name is taken from the path: ".../new.crd" gives "new.crd".
    CurrentDbTitle = title.isEmpty() ? QFileInfo(path).fileName() : title;
    CurrentDbPath = path;
    if (m) {
        m->setWindowTitle(CurrentDbPath);
        m->ClientLab->setText(QString());
        m->NumberLab->setText(QString());
    }
    NoDatabase = false;
    if (m)
        m->NewCard();
    CurrentCardIndex = 1;
}

void CreatTable::CancelData_Click()
{
    try {
        // Closing with m_built still false lets closeEvent show the open file's current card in
        // the strip again.
        closeWizard();
    } catch (...) {
    }
}

}  // namespace tv
