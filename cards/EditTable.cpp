// New-card form ("Create a New Customer Card"): takes a new card and adds it to the card file.
#include "cards/EditTable.h"

#include "cards/CardFormOpening.h"
#include "cards/ShowTable.h"
#include "platform/MsgBox.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "shell/Main.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Reminders.h"
#include "store/UtilLib.h"
#include "store/Utilities.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

#include <algorithm>

namespace tv {

namespace {

QPointer<EditTable> g_newCardForm;

const char *const CardNumberRule =
    "Please enter a card number: a whole number other than 0, from -2,147,483,648 to 2,147,483,647.";

CardFormTraits newCardFormTraits()
{
    CardFormTraits t;
    t.formName = QStringLiteral("EditTable");
    t.focusColours = false;
    t.nameChangedFlag = false;
    t.descrMarksChanged = false;
    t.clearInactiveReminders = false;
    t.similarFirstLine = QStringLiteral("Cards with similar names exist in the file");
    t.similarSecondLine = QStringLiteral("Click \"OK\" to view a list of similar names.");
    t.similarTitle = QStringLiteral("Check names");
    t.designChanged = QStringLiteral("The design of the card file was changed by someone else since this form was "
                                     "opened; the card was not saved. What you entered is still on the form: click "
                                     "Cancel and open the form again to enter the card in the new design.");
    t.tabForeColor = ColorBlack;
    t.expandedTop = 970;
    t.expandedHeight = 3060;
    t.collapsedTop = 3360;
    t.collapsedHeight = 670;
    t.checkNameUnique = &CheckNameUniqueNew;
    t.hasSimilarName = &HasSimilarNameNew;
    t.pickList = &CardEditingHooks::enterItem;
    return t;
}

// The number proposed for a new card: the one after the highest; when the
// highest is the largest card number there is, the lowest free one.
qint32 proposedCardNumber()
{
    try {
        return GetNextCardIndex();
    } catch (const dao::EngineError &e) {
        if (e.code() != dao::EngineError::Overflow)
            throw;
    }
    return GetFirstFreeIndex();
}

}  // namespace

EditTable::EditTable(QWidget *parent)
    : CardEditor(newCardFormTraits(), parent)
    , cmdGetEmpty(new QPushButton(QStringLiteral("Card No."), this))
    , IndexText(new QLineEdit(this))
{
    g_newCardForm = this;
    setWindowTitle(QStringLiteral("Create a New Customer Card"));
    cmdGetEmpty->setObjectName(QStringLiteral("cmdGetEmpty"));
    IndexText->setObjectName(QStringLiteral("IndexText"));
    placeTw(cmdGetEmpty, 200, 0, 1020, 270);
    cmdGetEmpty->setToolTip(QStringLiteral("Click to Receive the Lowest Available Number"));
    placeTw(IndexText, 1215, 0, 810, 285);
    IndexText->setToolTip(QStringLiteral("Current Customer Card No."));
    NameCard->move(twipsToPx(195), twipsToPx(600));
    placeTw(NameRecord, 1215, 600, 7215, 285);
    NameRecord->setToolTip(QStringLiteral("Name of Customer Card Will Appear on All Pages"));
    setColours(NameRecord, ColorWhite, ColorBlack);
    Tab(0)->setToolTip(QStringLiteral("Click to Receive an Additional Data Sheet"));
    NameText(0)->setToolTip(QStringLiteral("Click to Receive Update Card Screen"));
    setColours(NameText(0), ColorWhite, ColorBlack);
    NameNumber(0)->setToolTip(QStringLiteral("Numerical Field"));
    setColours(NameNumber(0), ColorWhite, ColorBlack);
    NameCheck(0)->setToolTip(QStringLiteral("Yes/No Field"));
    DescrText->setToolTip(QStringLiteral(
        "Enter General Comments for Customer Card -- These Comments Will Appear on All Data Sheets"));
    EditData->setToolTip(QStringLiteral("Click OK to Confirm Your Changes"));
    CancelData->setToolTip(QStringLiteral("Click to Exit"));

    setKeyboardOrder();

    IndexText->installEventFilter(this);
    NameLab.setSetup([this](QLabel *label, int) { label->installEventFilter(this); });
    connect(cmdGetEmpty, &QPushButton::clicked, this, whileOpen([this] { cmdGetEmpty_Click(); }));
    connect(CancelData, &QPushButton::clicked, this, whileOpen([this] { CancelData_Click(); }));
    resize(twipsToPx(9480), twipsToPx(4725));
}

EditTable::~EditTable() = default;

EditTable *EditTable::instance()
{
    return g_newCardForm.data();
}

EditTable *EditTable::Open()
{
    // Asked again while one is open (the main window asks whenever the file
    // holds no card): the open one comes to the front.
    return openCardForm<EditTable>(true, [](EditTable *form, QMdiSubWindow *sub) {
        // Inside the main window: 2450 twips from its top, at its left edge.
        Main *main = Main::instance();
        const int top = twipsToPx(2450) - main->mdiArea()->mapTo(main, QPoint(0, 0)).y();
        sub->move(0, std::max(0, top));
        form->watchActivation(sub);
    });
}

void EditTable::watchActivation(QMdiSubWindow *sub)
{
    Main *main = Main::instance();
    if (!main)
        return;
    QPointer<QMdiSubWindow> mine(sub);
    // The window is activated when the user comes to it from another child
    // window; the main window losing and regaining the focus (a message
    // box, another program) is no new activation.
    connect(main->mdiArea(), &QMdiArea::subWindowActivated, this, [this, mine](QMdiSubWindow *w) {
        if (!w || !mine)
            return;
        if (w != mine) {
            m_active = false;
            return;
        }
        if (m_active)
            return;
        m_active = true;
        Form_Activate();
    });
}

bool EditTable::event(QEvent *e)
{
    const bool r = CardEditor::event(e);
    // A new-card form outside the main window is activated as a window.
    if (e->type() == QEvent::WindowActivate && isWindow() && !m_active) {
        m_active = true;
        Form_Activate();
    } else if (e->type() == QEvent::WindowDeactivate && isWindow()) {
        m_active = false;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Loading and activation

void EditTable::Form_Load()
{
    ResLoader();
    blnNoReopen = false;
    if (NoDatabase)
        return;
    try {
        m_freeNumber = proposedCardNumber();
        IndexText->setText(QString::number(*m_freeNumber));
        LoadFields();
        SetColorB(0);
    } catch (const dao::EngineError &e) {
        // A form without number or fields says why.
        ShowFileFault(e);
    } catch (...) {
    }
    setChanged(false);
}

void EditTable::Form_Activate()
{
    NameRecord->setFocus(Qt::OtherFocusReason);
    if (Main *main = Main::instance(); main && main->DelCard)
        main->DelCard->setEnabled(false);
    setChanged(false);
}

void EditTable::ShowMainString()
{
    Main *main = Main::instance();
    if (!main)
        return;
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData Where [Index@] = ?"),
                                         dao::dbOpenDynaset, {QVariant(CurrentCardIndex)});
    const QVariant name = rs.Fields(GetMainFieldName());   // no card: the strip keeps what it shows
    const QVariant number = rs.Fields(QStringLiteral("Index@"));
    rs.Close();
    main->ClientLab->setText(isNullValue(name) ? QString() : name.toString());
    main->NumberLab->setText(FormatCardNumber(number.toLongLong()));
    main->LoadCardAgents();
}

// ---------------------------------------------------------------------------
// The card number

std::optional<qint32> EditTable::typedCardNumber() const
{
    const std::optional<qint32> n = ParseCardNumber(IndexText->text());
    if (!n || *n == 0)
        return std::nullopt;
    return n;
}

void EditTable::cmdGetEmpty_Click()
{
    try {
        m_freeNumber = GetFirstFreeIndex();
        IndexText->setText(QString::number(*m_freeNumber));
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void EditTable::IndexText_LostFocus()
{
    QPointer<EditTable> self(this);
    const std::optional<qint32> n = typedCardNumber();
    if (!n) {
        // No card number: the text stays as typed; OK tells the user.
        NameRecord->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        if (!CardExists(*n)) {
            m_freeNumber = *n;
            return;   // the focus goes where the user moved it
        }
        IndexText->clear();
        MsgBox(QStringLiteral("This number already exists!"), vbOKOnly);
        if (!self)
            return;
        m_freeNumber = proposedCardNumber();
        IndexText->setText(QString::number(*m_freeNumber));
    } catch (const dao::EngineError &e) {
        // A number that could not be looked up is not taken for a free one.
        if (ShowFileFault(e) && self)
            m_freeNumber.reset();
    } catch (...) {
    }
    if (self)
        NameRecord->setFocus(Qt::OtherFocusReason);
}

void EditTable::refuseCardNumber()
{
    QPointer<EditTable> self(this);
    MsgBox(QString::fromLatin1(CardNumberRule), vbOKOnly);
    if (!self)
        return;
    IndexText->setFocus(Qt::OtherFocusReason);
    IndexText->selectAll();
}

// ---------------------------------------------------------------------------
// Events of this window's own

bool EditTable::eventFilter(QObject *watched, QEvent *e)
{
    // A closing window loses its focus as it goes: that is no leaving of a
    // box by the user, and its checks do not run.
    if (e->type() == QEvent::FocusOut && (m_inUnload || m_closed))
        return QWidget::eventFilter(watched, e);
    if (watched == IndexText) {
        if (e->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !focusGoesToCancel())
                IndexText_LostFocus();
        }
        return CardEditor::eventFilter(watched, e);
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && e->type() == QEvent::MouseButtonDblClick && ControlArrayBase::arrayOf(w) == &NameLab) {
        NameLab_DblClick(ControlArrayBase::indexOf(w));
        return true;
    }
    if (w && e->type() == QEvent::KeyRelease && ControlArrayBase::arrayOf(w) == &NameNumber)
        NameNumber_KeyUp(static_cast<MaskEdBox *>(w), static_cast<QKeyEvent *>(e));
    return CardEditor::eventFilter(watched, e);
}

// A double click on a field's label does what a double click on the field
// itself would: the reminder dialog of a date field, the pick list of a
// text field.
void EditTable::NameLab_DblClick(int n)
{
    const QList<QWidget *> inputs = fieldInputs();
    if (n < 0 || n >= inputs.size())
        return;
    switch (kindOf(inputs.at(n))) {
    case KindDate:
        NameDate_Click(n);
        break;
    case KindText:
        NameText_DblClick(n);
        break;
    default:
        break;
    }
}

// A character the number box refuses still replaces what was selected, as
// typing over a selection does.
void EditTable::NameNumber_KeyUp(MaskEdBox *box, QKeyEvent *key)
{
    const QString typed = key->text();
    if (typed.size() != 1 || !typed.at(0).isPrint() || typed.at(0).isDigit())
        return;
    if (box->hasSelectedText())
        box->del();
}

// ---------------------------------------------------------------------------
// Saving

void EditTable::beforeAskedSave()
{
    blnNoReopen = true;
}

SaveOutcome EditTable::EditData_Click()
{
    QPointer<EditTable> self(this);
    auto fail = [&](const QString &why) {
        MsgBox(why, vbOKOnly);
        if (self)
            focusFaultField();
        return SaveOutcome::Failed;
    };

    const QString name = trimBlanks(NameRecord->text());
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("Please specify main field name."), vbOKOnly);
        if (self)
            NameRecord->setFocus(Qt::OtherFocusReason);
        return SaveOutcome::Refused;
    }
    if (refuseApostrophe(NameRecord))
        return SaveOutcome::Refused;
    std::optional<qint32> number = typedCardNumber();
    if (!number) {
        refuseCardNumber();
        return SaveOutcome::Refused;
    }
    const QString mainField = NameCard->text();
    try {
        if (CardExists(*number)) {
            if (number == m_freeNumber)
                return refuseTakenNumber(*number);
            number = GetFirstFreeIndex();
            IndexText->setText(QString::number(*number));
        }
    } catch (const dao::EngineError &e) {
        return fail(e.description());
    }
    const qint32 card = *number;

    // The card's row and its reminder rows are stored together or not at
    // all, under a number and a name no other card took in the meantime
    // (the name is checked there alone: on a large file the check reads
    // every card).
    bool taken = false;
    bool nameTaken = false;
    const std::optional<QString> failure = storeCard([&](dao::Recordset &rs) {
        if (NameTaken(name, mainField)) {
            nameTaken = true;
            throw SaveRefusal(QString());
        }
        if (CardExists(card)) {
            taken = true;
            throw SaveRefusal(QString());
        }
        // A new card starts without reminders: a row an older file kept for
        // this number is no reminder of this card.
        DeleteReminderRows(card);
        rs = Db.OpenRecordset(QStringLiteral("Select * from MainData"), dao::dbOpenDynaset);
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), card);
        rs.setValue(mainField, name);
        WriteFields(rs, card);
        rs.Update();
        rs.Close();
    });
    if (nameTaken) {
        MsgBox(TakenNameNew(), vbOKOnly);
        return SaveOutcome::Refused;
    }
    if (taken)
        return refuseTakenNumber(card);
    if (failure)
        return fail(*failure);

    CurrentCardIndex = card;
    if (!self)
        return SaveOutcome::Saved;
    setChanged(false);
    if (m_inUnload)
        return SaveOutcome::Saved;   // the closing that asked goes on by itself
    const bool reopen = !blnNoReopen;
    closeWindow();
    if (reopen) {
        ShowTable *open = ShowTable::instance();
        if (ShowTable *form = ShowTable::Open(); form && form == open)
            form->ShowIndex(card);   // the card form was open already: it moves to the new card
    }
    return SaveOutcome::Saved;
}

SaveOutcome EditTable::refuseTakenNumber(qint32 taken)
{
    try {
        m_freeNumber = proposedCardNumber();
        IndexText->setText(QString::number(*m_freeNumber));
    } catch (const dao::EngineError &) {
        m_freeNumber.reset();
        IndexText->clear();
    }
    MsgBox(QStringLiteral("Card number %1 was taken by someone else since it was offered; this card was not stored. "
                          "Your entries are still on the form, and the card number box now shows a free number: "
                          "click OK to store the card under it.")
               .arg(taken),
           vbOKOnly);
    return SaveOutcome::Refused;
}

void EditTable::CancelData_Click()
{
    QPointer<EditTable> self(this);
    strCloseReason = QStringLiteral("CancelData");
    closeWindow();
    if (self) {
        strCloseReason.clear();
        blnChanged = false;
    }
    CardDirty = false;
    if (Main *main = Main::instance()) {
        main->ShowCard();
        if (main->ClearMainIfNoCards() == 1)
            main->NewCard();
    }
}

void EditTable::closeEvent(QCloseEvent *event)
{
    if (m_inUnload) {
        event->ignore();
        return;
    }
    m_inUnload = true;
    QPointer<EditTable> self(this);
    if (strCloseReason != QLatin1String("CancelData")) {
        if (blnChanged && trimBlanks(NameRecord->text()).isEmpty()) {
            MsgBox(QStringLiteral("Please enter a name for your main field."), vbOKOnly);
            if (self)
                m_inUnload = false;
            event->ignore();
            return;
        }
        if (!AskSaveChanges()) {
            if (self)
                m_inUnload = false;
            event->ignore();   // the save the user asked for did not go through: the edits stay
            return;
        }
        if (!self) {
            event->accept();
            return;
        }
    }
    try {
        m_inputs.ClearAll();
    } catch (...) {
    }
    try {
        m_captions.ClearAll();
    } catch (...) {
    }
    if (Main *main = Main::instance(); main && main->DelCard)
        main->DelCard->setEnabled(true);
    try {
        ShowMainString();
    } catch (...) {
    }
    if (g_newCardForm == this)
        g_newCardForm = nullptr;   // a new one may open before this one is gone
    m_active = false;
    m_inUnload = false;
    m_closed = true;
    event->accept();
}

}  // namespace tv
