// Query criterion dialogs: the conditions on a text, number or yes/no field, and the value picker.
#include "search/QueryCriteria.h"

#include "cards/ItemSelector.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "search/QueryN.h"
#include "search/SearchCommon.h"
#include "shell/StringTable.h"
#include "store/Global.h"
#include "platform/WindowKeys.h"
#include "store/Utilities.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tv {

// Holds the SelectQ built last. QPointer turns null when that dialog is destroyed. EnterQuery
// finds its owner through instance().
QPointer<SelectQ> SelectQ::s_instance;

namespace {

// Shown when any of the five entry boxes holds an apostrophe. Command1_Click then refuses to fill
// the builder list until it is removed.
const QString kApostrophe = QStringLiteral("This string cannot contain the apostrophe ( ' ) character");

// Inserts text into a list kept in order (letter case ignored).
// The value table of a text field: "<field>T" with one column named like the field.
dao::Recordset openValueTable(const QString &field)
{
    // For a field "City", the table read is "CityT". A name holding a bracket is refused with
    // NotFound, since it could not stand inside the [ ] quoting of the query; the callers catch
    // this.
    const QString table = field + QStringLiteral("T");
    if (table.contains(u'[') || table.contains(u']'))
        throw dao::EngineError(dao::EngineError::NotFound, QStringLiteral("No value table."));
    return Db.OpenRecordset(QStringLiteral("Select * from [") + table + u']', dao::dbOpenSnapshot);
}

}  // namespace

// Returns the combo box at position i of the open query builder, or null when no builder is open,
// in which case callers leave the list alone.
QComboBox *builderList(int i)
{
    QueryN *builder = QueryN::instance();
    return builder ? builder->lstElement->get(i) : nullptr;
}

// ===========================================================================
// SelectQ

SelectQ::SelectQ(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectQ"));
    setWindowTitle(QStringLiteral("Contents of Card Field"));
    s_instance = this;

    lblName[0] = new QLabel(QStringLiteral("Fields:"), this);
    lblName[0]->setObjectName(QStringLiteral("lblName(0)"));
    lblName[0]->setToolTip(QStringLiteral("Choose Fields for Query not Included In List"));
    lblName[1] = new QLabel(QStringLiteral("Query Fields"), this);
    lblName[1]->setObjectName(QStringLiteral("lblName(1)"));
    lblName[1]->setToolTip(QStringLiteral("Choice of Data for Query"));

    auto *boxes = new QVBoxLayout;
    boxes->addWidget(lblName[0]);
    // Five entry boxes, each filtered by this dialog, so that a double click on one opens the
    // value picker for that box.
    for (int k = 0; k < 5; ++k) {
        txtSelect[k] = new QLineEdit(this);
        txtSelect[k]->setObjectName(QStringLiteral("txtSelect(%1)").arg(k));
        txtSelect[k]->setToolTip(QStringLiteral("Enter Query Field and Click OK / Double Click to View Multi-Variable"));
        txtSelect[k]->installEventFilter(this);
        boxes->addWidget(txtSelect[k]);
    }
    boxes->addStretch(1);

    itmsel = new QLineEdit(this);
    itmsel->setObjectName(QStringLiteral("itmsel"));
    itmsel->setFixedWidth(twipsToPx(4605));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // In MultiSelection mode each click toggles an item, so several stored values can be chosen
    // for the query together.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setToolTip(QStringLiteral("Choose Query Fields and Click OK"));
    List1->setFixedWidth(twipsToPx(4605));
    auto *right = new QVBoxLayout;
    right->addWidget(lblName[1]);
    right->addWidget(itmsel);
    right->addWidget(List1, 1);

    Command1 = button(this, "Command1", QStringLiteral("OK"), QStringLiteral("Choose the Fields Required for the Query and Click OK"));
    Command2 = button(this, "Command2", QStringLiteral("Cancel"), QStringLiteral("Click to Exit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto *top = new QHBoxLayout;
    top->addLayout(boxes);
    top->addLayout(right);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addLayout(buttons);

    // Typing in itmsel moves the type-ahead search over List1, through itmsel_Change.
    m_typeAhead = new ListTypeAhead(this);
    m_typeAhead->setList(List1);
    connect(itmsel, &QLineEdit::textChanged, this, &SelectQ::itmsel_Change);
    connect(Command1, &QPushButton::clicked, this, &SelectQ::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &SelectQ::Command2_Click);
    setWindowKeys(this, Command1, Command2);
}

// Clears the static pointer only when it still points at this dialog, so a newer SelectQ stays
// registered.
SelectQ::~SelectQ()
{
    if (s_instance == this)
        s_instance = nullptr;
}

SelectQ *SelectQ::instance()
{
    return s_instance.data();
}

// Fills List1 from the value table of the field named in strStrok, which must be set before the
// call. If the table cannot be opened or read, the list keeps what was added so far.
void SelectQ::Form_Load()
{
    try {
        dao::Recordset rs = openValueTable(strStrok);
        bool havePrevious = false;
        QString previous;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QVariant v = rs.Fields(0);
            if (v.isNull() || !v.isValid())
                continue;
            const QString trimmed = trimBlanks(v.toString());
            // previous is updated for every non-null row, including rows left out, so only
            // adjacent repeats are caught. For example, rows "A", "A ", "B", "A" add A, B and then
            // A a second time.
            const bool repeat = havePrevious && trimmed == previous;
            havePrevious = true;
            previous = trimmed;
            if (trimmed.isEmpty() || v.toString() == QLatin1String("*") || repeat)
                continue;
            // The untrimmed text is added, so stored blanks stay part of the value.
            addSortedItem(List1, v.toString());
        }
        rs.Close();
    } catch (...) {
        // a missing value table leaves the list as read so far
    }
}

void SelectQ::itmsel_Change(const QString &text)
{
    m_typeAhead->find(text);
}

// A double click on one of the five boxes is consumed here and opens the picker. Every other event
// goes on to QDialog.
bool SelectQ::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int k = 0; k < 5; ++k) {
            if (watched == txtSelect[k]) {
                txtSelect_DblClick(k);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// CurFieldIndex tells the picker which box to write back into, so it is set before the picker
// loads. An error from the picker is swallowed, and this dialog stays open.
void SelectQ::txtSelect_DblClick(int k)
{
    try {
        CurFieldIndex = k;
        EnterQuery picker(this);
        picker.Form_Load();
        execModal(&picker);
    } catch (...) {
    }
}

// Checks all five boxes for an apostrophe before touching the builder list, so a refusal leaves
// that list as it was.
void SelectQ::Command1_Click()
{
    try {
        for (int k = 0; k < 5; ++k) {
            if (txtSelect[k]->text().contains(u'\'')) {
                MsgBox(kApostrophe, vbOKOnly);
                txtSelect[k]->setFocus();
                txtSelect[k]->selectAll();
                return;
            }
        }
        // Replaces the builder's list at intNum with the non-blank box texts followed by the
        // selected List1 items. The dialog closes even if filling it throws.
        if (QComboBox *list = builderList(intNum)) {
            list->clear();
            for (int k = 0; k < 5; ++k) {
                if (!trimBlanks(txtSelect[k]->text()).isEmpty())
                    addSortedItem(list, txtSelect[k]->text());
            }
            for (int i = 0; i < List1->count(); ++i) {
                if (List1->item(i)->isSelected())
                    addSortedItem(list, List1->item(i)->text());
            }
            // Only a list with entries gets a current item.
            if (list->count() > 0)
                list->setCurrentIndex(0);
        }
    } catch (...) {
    }
    accept();
}

void SelectQ::Command2_Click()
{
    reject();
}

// ===========================================================================
// EnterQuery

EnterQuery::EnterQuery(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EnterQuery"));
    setWindowTitle(QStringLiteral("Choose a Multi-Variable Query"));
    ListItem = new QListWidget(this);
    ListItem->setObjectName(QStringLiteral("ListItem"));
    ListItem->setSelectionMode(QAbstractItemView::MultiSelection);
    Command3 = button(this, "Command3", QStringLiteral("OK"), QStringLiteral("Choose Item and Click to Update"));
    CanBut = button(this, "CanBut", QStringLiteral("Cancel"), QStringLiteral("Click to Exit with No Changes"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command3);
    buttons->addWidget(CanBut);
    auto *v = new QVBoxLayout(this);
    v->addWidget(ListItem, 1);
    v->addLayout(buttons);
    connect(Command3, &QPushButton::clicked, this, &EnterQuery::Command3_Click);
    connect(CanBut, &QPushButton::clicked, this, &EnterQuery::CanBut_Click);
    setWindowKeys(this, Command3, CanBut);
}

// Does nothing while no SelectQ exists. Unlike SelectQ::Form_Load, the first Null ends loading,
// and blanks, "*" and repeats are all added.
void EnterQuery::Form_Load()
{
    try {
        SelectQ *owner = SelectQ::instance();
        if (!owner)
            return;
        dao::Recordset rs = openValueTable(owner->strStrok);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QVariant v = rs.Fields(0);
            if (v.isNull() || !v.isValid())
                break;   // a Null value ends the loading
            addSortedItem(ListItem, v.toString());
        }
        rs.Close();
    } catch (...) {
    }
}

// Joins every selected item with two blanks after each, then passes the result through trimBlanks
// into the owner's box. The index check keeps the write inside the five boxes, and nothing is
// written unless a row is current.
void EnterQuery::Command3_Click()
{
    SelectQ *owner = SelectQ::instance();
    if (owner && ListItem->currentRow() >= 0 && CurFieldIndex >= 0 && CurFieldIndex < 5) {
        QString joined;
        for (int i = 0; i < ListItem->count(); ++i) {
            if (ListItem->item(i)->isSelected())
                joined += ListItem->item(i)->text() + QStringLiteral("  ");
        }
        owner->txtSelect[CurFieldIndex]->setText(trimBlanks(joined));
    }
    accept();
}

void EnterQuery::CanBut_Click()
{
    reject();
}

// ===========================================================================
// Number box

namespace {

// The digits of a whole number written with blanks or the digit-group
// separators of the user's locale; empty when text is something else.
std::optional<QString> wholeNumberDigits(const QString &text)
{
    // The group separator may be longer than one character, and it is skipped whole. With "," as
    // the separator, "1,234 567" gives "1234567", "12a" gives nothing, and "" gives an empty
    // string rather than nothing.
    const QString group = QLocale().groupSeparator();
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (!group.isEmpty() && QStringView(text).sliced(i).startsWith(group))
            i += group.size() - 1;
        else if (!c.isSpace())
            return std::nullopt;
    }
    return digits;
}

class WholeNumber : public QValidator
{
public:
    using QValidator::QValidator;
    // Input made only of digits, blanks and separators is accepted and rewritten to its bare
    // digits, with the cursor at the end. Anything else is Invalid, which makes QLineEdit emit
    // inputRejected.
    State validate(QString &input, int &pos) const override
    {
        const std::optional<QString> digits = wholeNumberDigits(input);
        if (!digits)
            return Invalid;
        if (*digits != input) {
            input = *digits;
            pos = int(input.size());
        }
        return Acceptable;
    }
};

}  // namespace

DigitBox::DigitBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new WholeNumber(this));
    // Every rejected input reaches refused, which decides whether the user is told.
    connect(this, &QLineEdit::inputRejected, this, &DigitBox::refused);
}

QString DigitBox::notANumber()
{
    return QStringLiteral("Please enter a whole number (digits only).");
}

void DigitBox::refused()
{
    // A key typed is taken back without a word; a paste or a drop is told.
    if ((m_pressed && !m_pasteKey) || m_telling)
        return;
    // The message is queued, so it appears after QLineEdit has finished with the rejected input.
    // m_telling stops a second rejection from queuing another message meanwhile.
    m_telling = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_telling = false;
            // A text the program put in stays to be told at OK.
            if (!wholeNumberDigits(text()))
                return;
            MsgBox(notANumber(), vbOKOnly);
            setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// m_before keeps the text from the first press of a held key until its release. m_pasteKey marks
// whether the last press was the Paste shortcut.
void DigitBox::keyPressEvent(QKeyEvent *e)
{
    if (!m_pressed) {
        m_before = text();
        m_pressed = true;
    }
    m_pasteKey = e->matches(QKeySequence::Paste);
    QLineEdit::keyPressEvent(e);
}

void DigitBox::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    if (e->isAutoRepeat())
        return;
    // A digit from the main key row may change the text. After any other key that changed it, the
    // text from before the press is put back on release.
    const bool digit = e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9 && !(e->modifiers() & Qt::KeypadModifier);
    // A paste by its keys is held to the number rule, not taken back.
    if (m_pressed && !digit && !m_pasteKey && text() != m_before)
        setText(m_before);
    // Both flags are reset only on a release that is not an auto-repeat, so a held key keeps its
    // first m_before.
    m_pressed = false;
    m_pasteKey = false;
}

// ===========================================================================
// frmSelNum

frmSelNum::frmSelNum(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelNum"));
    setWindowTitle(QStringLiteral("Choice of Numerical Data"));
    auto *h = new QHBoxLayout;
    const QString frameTip = QStringLiteral(
        "Determine values less than or greater than the required number. Use of both tables will allow you to determine "
        "double limits such as <5 and >10.");
    // Two identical frames, one per limit. The first fills cmbEx and txtValue, and the second
    // fills cmbEx1 and txtValue1.
    for (int k = 0; k < 2; ++k) {
        auto *frame = new QGroupBox(QStringLiteral("Determine Numerical Limits"), this);
        frame->setObjectName(QStringLiteral("Frame1(%1)").arg(k));
        frame->setToolTip(frameTip);
        lblName[k] = new QLabel(QStringLiteral("Name of Field"), frame);
        lblName[k]->setObjectName(QStringLiteral("lblName(%1)").arg(k));
        auto *cmb = new QComboBox(frame);
        cmb->setObjectName(k == 0 ? QStringLiteral("cmbEx") : QStringLiteral("cmbEx1"));
        cmb->setEditable(false);
        cmb->addItems({QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("=")});
        // No comparison is chosen at start, so currentIndex is -1 and the limit counts as unset.
        cmb->setCurrentIndex(-1);
        cmb->setToolTip(QStringLiteral("Select <,>, ="));
        auto *box = new DigitBox(frame);
        box->setObjectName(k == 0 ? QStringLiteral("txtValue") : QStringLiteral("txtValue1"));
        box->setToolTip(QStringLiteral("Enter Number"));
        auto *g = new QGridLayout(frame);
        g->addWidget(lblName[k], 0, 0, 1, 2);
        g->addWidget(cmb, 1, 0);
        g->addWidget(box, 1, 1);
        h->addWidget(frame);
        (k == 0 ? cmbEx : cmbEx1) = cmb;
        (k == 0 ? txtValue : txtValue1) = box;
    }
    cmdOK = button(this, "cmdOK", QStringLiteral("OK"), QStringLiteral("Choose the Required Values and Click OK"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Cancel"), QStringLiteral("Click to Exit "));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(h);
    v->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmSelNum::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelNum::cmdCancel_Click);
    setWindowKeys(this, cmdOK, cmdCancel);
}

void frmSelNum::cmdOK_Click()
{
    const std::pair<QComboBox *, QLineEdit *> limits[] = {{cmbEx, txtValue}, {cmbEx1, txtValue1}};
    // A limit is a comparison and a whole number; one without the other is
    // told, never left out without a word. An empty dialog clears the
    // field's criterion.
    for (const auto &[cmb, box] : limits) {
        // Text that is not a whole number, or a comparison chosen with a blank number, is told and
        // focuses the box.
        const std::optional<QString> digits = wholeNumberDigits(box->text());
        const bool chosen = cmb->currentIndex() >= 0;
        const bool blank = digits && digits->isEmpty();
        if (!digits || (chosen && blank)) {
            MsgBox(DigitBox::notANumber(), vbOKOnly);
            box->setFocus();
            box->selectAll();
            return;
        }
        // A number given without a comparison is told and focuses the comparison.
        if (!chosen && !blank) {
            MsgBox(QStringLiteral("Please choose a comparison (>, < or =) for the number %1.").arg(*digits), vbOKOnly);
            cmb->setFocus();
            return;
        }
    }
    try {
        if (QComboBox *list = builderList(intIndex)) {
            list->clear();
            for (const auto &[cmb, box] : limits) {
                // Only limits with both a comparison and a number reach the list. Choosing "<"
                // with 5 and ">" with 10 gives the two items "< 5" and "> 10".
                const std::optional<QString> number = wholeNumberDigits(box->text());
                if (cmb->currentIndex() < 0 || !number || number->isEmpty())
                    continue;
                addSortedItem(list, cmb->currentText() + u' ' + *number);
                // Set after each add, so the first item in sorted order is current whichever limit
                // came last.
                list->setCurrentIndex(0);
            }
        }
    } catch (...) {
    }
    accept();
}

void frmSelNum::cmdCancel_Click()
{
    reject();
}

// ===========================================================================
// frmBoolSel

frmBoolSel::frmBoolSel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBoolSel"));
    setWindowTitle(QStringLiteral("Choose Yes/No"));
    cBool1 = new QCheckBox(this);
    cBool1->setObjectName(QStringLiteral("cBool1"));
    cmdOK = button(this, "cmdOK", QStringLiteral("OK"), QStringLiteral("Click to Confirm Setting"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *v = new QVBoxLayout(this);
    v->addWidget(cBool1);
    v->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmBoolSel::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBoolSel::cmdCancel_Click);
    setWindowKeys(this, cmdOK, cmdCancel);
}

// Replaces the builder list with one resource string, chosen by whether the box is checked, and
// makes it current.
void frmBoolSel::cmdOK_Click()
{
    if (QComboBox *list = builderList(intIndex)) {
        list->clear();
        list->addItem(LoadResString(cBool1->isChecked() ? 11067 : 11068));
        list->setCurrentIndex(0);
    }
    accept();
}

// Unlike cmdOK, Cancel empties the builder list at intIndex after closing, so the field is left
// with no yes/no criterion.
void frmBoolSel::cmdCancel_Click()
{
    reject();
    if (QComboBox *list = builderList(intIndex))
        list->clear();
}

}  // namespace tv
