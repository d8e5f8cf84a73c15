// Card form ("Customer Cards"): shows one card page by page and saves the user's changes.
#include "cards/ShowTable.h"

#include "cards/CardFormOpening.h"
#include "platform/MsgBox.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "shell/CardLookup.h"
#include "shell/Main.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Reminders.h"
#include "store/Utilities.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

namespace tv {

namespace {

// The card form most recently built; instance() hands it out. Being a QPointer, it reads null once
// that form is destroyed, and closeEvent clears it earlier, but only while it still names the form
// being closed.
QPointer<ShowTable> g_cardForm;

// Settings the shared CardEditor base reads for this form: its name, colours and messages, the
// twips geometry of the comments box expanded and collapsed, the edit-form name checks, and the
// EnterShow pick list for text fields.
CardFormTraits cardFormTraits()
{
    CardFormTraits t;
    t.formName = QStringLiteral("ShowTable");
    t.focusColours = true;
    t.nameChangedFlag = true;
    t.descrMarksChanged = true;
    t.clearInactiveReminders = true;
    t.similarFirstLine = QStringLiteral("Cards with similar names exist in the file ");
    t.similarSecondLine = QStringLiteral("Press \"Enter\" to view a list of similar names.");
    t.similarTitle = QStringLiteral("Check name of card");
    t.designChanged = QStringLiteral("The design of the card file was changed by someone else since this card was shown; "
                                     "your changes were not saved. They are still on the form: click Cancel to see the "
                                     "card in the new design, then make them again.");
    t.tabForeColor = ColorBlue;
    t.expandedTop = 960;
    t.expandedHeight = 3040;
    t.collapsedTop = 3330;
    t.collapsedHeight = 670;
    t.checkNameUnique = &CheckNameUniqueEdit;
    t.hasSimilarName = &HasSimilarNameEdit;
    t.pickList = &CardEditingHooks::enterShow;
    return t;
}

// One field of a card as read from its row, before any control changes.
struct ReadField
{
    // KindNone marks a control that holds no stored value; its column and value stay empty, but it
    // still keeps its place in the list.
    QWidget *control = nullptr;
    CardEditor::FieldKind kind = CardEditor::KindNone;
    QString column;
    QVariant value;
    // Set only by readReminders, and only for a date field that holds a date; otherwise the
    // reminder stays off and agents stays empty.
    bool reminder = false;
    QString agents;
};

// The reminder state of the card's date fields that hold a date: a
// reminder is on when the card's reminder row has a date in the field's
// column. A file whose reminder table lacks a field's columns fails.
void readReminders(QList<ReadField> &fields, const StoredRow &reminder)
{
    // Fields that are not dates, or whose date is null, are skipped, so no reminder columns are
    // needed for them.
    for (ReadField &f : fields) {
        if (f.kind != CardEditor::KindDate || isNullValue(f.value))
            continue;
        const QString agentsColumn = f.column + QStringLiteral("Agents");
        // Both the field's column and its column with "Agents" added must exist; a field "Due"
        // needs "Due" and "DueAgents". The error thrown is caught by ShowIndex like any engine
        // error, before any control has changed.
        if (reminder.indexOf(f.column) < 0 || reminder.indexOf(agentsColumn) < 0)
            throw dao::EngineError(dao::EngineError::NotFound,
                                   QStringLiteral("The reminder table has no column for field '%1'.").arg(f.column));
        // The agents column is read only when the reminder is on, so an off reminder always leaves
        // agents empty.
        f.reminder = !isNullValue(reminder.value(f.column));
        if (f.reminder)
            f.agents = reminder.value(agentsColumn).toString();
    }
}

}  // namespace

ShowTable::ShowTable(QWidget *parent)
    : CardEditor(cardFormTraits(), parent)
    , Label1(new QLabel(QStringLiteral("Card No:"), this))
    , IndexText(new QLabel(this))
{
    // The newest form replaces any earlier one as the form instance() returns.
    g_cardForm = this;
    setWindowTitle(QStringLiteral("Customer Cards"));
    Label1->setObjectName(QStringLiteral("Label1"));
    IndexText->setObjectName(QStringLiteral("IndexText"));
    IndexText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    IndexText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(Label1, 200, 0, 1020, 255);
    placeTw(IndexText, 1215, 0, 810, 285);   // whole below the window's title bar
    NameCard->move(twipsToPx(200), twipsToPx(600));
    placeTw(NameRecord, 1215, 600, 7095, 285);
    NameRecord->setToolTip(QStringLiteral("Name of Customer/Name of Card"));
    setColours(NameRecord, SysColorButtonFace, ColorRed);
    Tab(0)->setToolTip(QStringLiteral("Data Sheet for Card"));
    NameText(0)->setToolTip(QStringLiteral("Click to Receive Update Card Screen"));
    setColours(NameText(0), SysColorButtonFace, ColorRed);
    NameNumber(0)->setToolTip(QStringLiteral("Numerical Field"));
    NameCheck(0)->setToolTip(QStringLiteral("Yes/No Field"));
    DescrText->setToolTip(QStringLiteral("Comments on Customer"));
    EditData->setToolTip(QStringLiteral("Click OK to Save Changes"));
    CancelData->setToolTip(QStringLiteral("Click Cancel to Exit with No Changes"));
    CmdHelp->setToolTip(QStringLiteral("Click for Help"));
    connect(CancelData, &QPushButton::clicked, this, whileOpen([this] { CancelData_Click(); }));
    resize(twipsToPx(9480), twipsToPx(4740));
}

ShowTable::~ShowTable() = default;

ShowTable *ShowTable::instance()
{
    return g_cardForm.data();
}

ShowTable *ShowTable::Open()
{
    return openCardForm<ShowTable>(false, [](ShowTable *, QMdiSubWindow *) {});
}

void ShowTable::Form_Load()
{
    // An empty MainData ends loading before any field is loaded or card shown. Engine errors go to
    // ShowFileFault; any other failure is dropped.
    try {
        NameDate(0)->SetBackGround();
        ResLoader();
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData"), dao::dbOpenSnapshot);
        const bool empty = rs.Eof();
        rs.Close();
        if (empty)
            return;
        LoadFields();
        ShowIndex(CurrentCardIndex, m_inputs);
        SetColorB(0);
        // Called after ShowIndex, so filling the controls does not leave the form marked as
        // changed.
        setChanged(false);
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void ShowTable::SetColorB(int Index)
{
    CardEditor::SetColorB(Index);
}

// ---------------------------------------------------------------------------
// Showing a card

qint32 ShowTable::ShowIndex(qint32 ind, ptrArray &colShow)
{
    // AskSaveChanges can show messages; if the form is destroyed meanwhile, self reads null and no
    // member is touched again.
    QPointer<ShowTable> self(this);
    if (!AskSaveChanges())
        return 0;   // the save the user asked for did not go through
    if (!self)
        return 0;

    // Everything is read first; the controls change only once the whole
    // card could be read, so a failure leaves the form on the card it showed.
    qint32 found = 0;
    QString name;
    QVariant remarks;
    QList<ReadField> fields;
    StoredCard shown;
    try {
        std::optional<qint32> card = FindCardNear(ind, CurrentCardIndex);
        // The fallback runs only when the card asked for is the current one itself. Any other card
        // that is not found returns 0 and leaves the form as it was.
        if (!card && ind == CurrentCardIndex) {
            // The first card in the order the file stores them.
            dao::Recordset first = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
            if (!first.Eof())
                card = first.Fields(QStringLiteral("Index@")).toInt();
            first.Close();
        }
        if (!card)
            return 0;
        found = *card;

        shown = ReadStoredCard(found);
        const StoredRow &rs = shown.card;
        // The card can vanish between being found and being read; that also returns 0.
        if (!rs.exists)
            return 0;
        // The name column is the one NameCard's text names; a null name shows as an empty box.
        const QVariant stored = rs.value(NameCard->text());
        name = isNullValue(stored) ? QString() : stored.toString();
        // k counts every control on every page, KindNone ones included, so NameLab(k) stays paired
        // with the k-th control.
        int k = 0;
        for (const PtrPage *page : colShow.colMain()) {
            for (QWidget *control : page->controls()) {
                ReadField f;
                f.control = control;
                f.kind = kindOf(control);
                if (f.kind != KindNone) {
                    const QString F = NameLab(k)->text();
                    f.column = F;
                    f.value = rs.value(F);
                }
                fields.append(f);
                ++k;
            }
        }
        remarks = rs.value(QStringLiteral("Remarks"));
        readReminders(fields, shown.reminder);
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
        return 0;
    } catch (...) {
        return 0;
    }

    // From here on the controls change; everything they need was read above without error.
    DescrText->setComment(QString());
    CurrentCardIndex = found;
    const QString number = FormatCardNumber(found);
    IndexText->setText(number);
    NameRecord->setText(name);
    // Without a main window the card still shows; only its name and number labels go unset.
    Main *main = Main::instance();
    if (main) {
        main->ClientLab->setText(name);
        main->NumberLab->setText(number);
    }
    for (const ReadField &f : fields) {
        switch (f.kind) {
        case KindText:
            static_cast<QLineEdit *>(f.control)->setText(shownText(f.value));
            break;
        case KindCheck:
            // A null value shows unchecked.
            static_cast<QCheckBox *>(f.control)->setChecked(!isNullValue(f.value) && f.value.toBool());
            break;
        case KindNumber: {
            auto *box = static_cast<MaskEdBox *>(f.control);
            // The mask is off while the stored number is written and set again afterwards.
            box->setMask(QString());
            box->setText(isNullValue(f.value) ? QString() : NumberText(f.value));
            box->setMask(QStringLiteral("999999999999"));
            break;
        }
        case KindDate: {
            auto *date = static_cast<DateCtrl *>(f.control);
            date->setText(QString());
            if (!isNullValue(f.value)) {
                // A date-time keeps only its date; other values are passed on unchanged.
                const QVariant v = f.value.typeId() == QMetaType::QDateTime ? QVariant(f.value.toDateTime().date()) : f.value;
                date->setText(v);
            }
            // Set even for an empty date (off, no agents), so nothing carries over from the card
            // shown before.
            date->setIsActive(f.reminder);
            date->strAgents = f.agents;
            break;
        }
        case KindNone:
            break;
        }
    }
    showComments(remarks);
    // Records which card the controls hold and how it was stored; EditData_Click saves into that
    // card and compares against that stored state.
    m_shownCard = found;
    m_shown = shown;
    if (main) {
        // A failure to load the agents is dropped: the card is already shown.
        try {
            main->LoadCardAgents();
        } catch (...) {
        }
    }
    setChanged(false);
    blnNameChanged = false;
    return 1;
}

// ---------------------------------------------------------------------------
// Saving

SaveOutcome ShowTable::EditData_Click()
{
    // The controls hold the stored values of the card shown; that is the
    // card they are written back into.
    if (!m_shownCard)
        return SaveOutcome::NoCard;
    // The card saved is the one shown, not whatever CurrentCardIndex names by now.
    const qint32 card = *m_shownCard;
    QPointer<ShowTable> self(this);
    // Shows why the save failed, moves focus to the faulty field if the form still exists, and
    // reports Failed.
    auto fail = [&](const QString &why) {
        MsgBox(why, vbOKOnly);
        if (self)
            focusFaultField();
        return SaveOutcome::Failed;
    };

    CurrentCardIndex = card;

    const QString name = trimBlanks(NameRecord->text());
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("Enter name of card."), vbOKOnly);
        if (self)
            NameRecord->setFocus(Qt::OtherFocusReason);
        return SaveOutcome::Refused;
    }
    if (refuseApostrophe(NameRecord))
        return SaveOutcome::Refused;
    const QString mainField = NameCard->text();
    // Empties the name box, focuses it and tells the user the name is taken.
    auto refuseName = [&] {
        NameRecord->setText(QString());
        NameRecord->setFocus(Qt::OtherFocusReason);
        MsgBox(TakenNameEdit(), vbOKOnly);
        return SaveOutcome::Refused;
    };

    // The card's row and its reminder rows are stored together or not at
    // all, and only over the card as it was shown: what another copy of the
    // program stored meanwhile is never overwritten. The name is checked
    // there, and only there: on a large file the check reads every card.
    StoredCard saved;
    bool nameTaken = false;
    // A refusal thrown inside storeCard stores nothing. A taken name throws an empty refusal;
    // nameTaken, checked before failure, makes the taken-name message show instead of that empty
    // text.
    const std::optional<QString> failure = storeCard([&](dao::Recordset &row) {
        if (NameTaken(name, mainField, card)) {
            nameTaken = true;
            throw SaveRefusal(QString());
        }
        // Any difference between the stored card and the one shown refuses the save, so changes
        // made elsewhere are never overwritten.
        const StoredCard now = ReadStoredCard(card);
        if (!now.card.exists)
            throw SaveRefusal(QStringLiteral("This card was deleted by someone else since it was shown; your changes "
                                             "were not saved. They are still on the form: click Cancel to leave the "
                                             "card."));
        if (now != m_shown)
            throw SaveRefusal(QStringLiteral("This card was changed by someone else since it was shown; your changes "
                                             "were not saved. They are still on the form: click Cancel to see the "
                                             "stored card, then make them again."));
        row = Db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ?"), dao::dbOpenDynaset,
                               {QVariant(card)});
        row.Edit();
        row.setValue(mainField, name);
        WriteFields(row, card);
        row.Update();
        row.Close();
        // Read inside storeCard, after the write, so m_shown matches exactly what was stored.
        saved = ReadStoredCard(card);
    });
    if (nameTaken)
        return self ? refuseName() : SaveOutcome::Refused;
    if (failure)
        return fail(*failure);
    // The card was stored even though the form has since been destroyed.
    if (!self)
        return SaveOutcome::Saved;
    m_shown = saved;
    // Cleared before ShowIndex, whose first step is AskSaveChanges.
    setChanged(false);
    ShowIndex(card, m_inputs);
    return SaveOutcome::Saved;
}

void ShowTable::CancelData_Click()
{
    QPointer<ShowTable> self(this);
    // This reason makes closeEvent skip AskSaveChanges, so Cancel drops the edits without asking.
    strCloseReason = QStringLiteral("CancelData");
    const bool closed = closeWindow();
    if (self)
        strCloseReason.clear();
    if (!closed && self) {
        // Cannot happen: the Cancel close never asks.
        return;
    }
    if (self)
        blnChanged = false;
    // CardDirty is cleared and the main window asked to show the card even when the form itself is
    // already gone.
    CardDirty = false;
    if (Main *main = Main::instance())
        main->ShowCard();
}

void ShowTable::closeEvent(QCloseEvent *event)
{
    // Any close other than Cancel offers to save first; if that save does not go through, the
    // window stays open.
    if (strCloseReason != QLatin1String("CancelData") && !AskSaveChanges()) {
        event->ignore();   // the edits could not be saved: the window stays
        return;
    }
    // Drops the field tables and forgets the card shown, so nothing is saved into it later.
    m_inputs.ClearAll();
    m_captions.ClearAll();
    m_shownCard.reset();
    m_shown = {};
    if (g_cardForm == this)
        g_cardForm = nullptr;   // a new card form may open before this one is gone
    event->accept();
}

// ---------------------------------------------------------------------------
// Comments box covering the designed field controls

std::array<QWidget *, 3> ShowTable::coverable() const
{
    // The controls of page 0 that the expanded comments box lies over.
    return {NameText(0), NameCheck(0), NameNumber(0)};
}

void ShowTable::afterExpand()
{
    // Only controls visible now are hidden and marked, so afterCollapse shows again just those and
    // leaves hidden ones hidden.
    const auto controls = coverable();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!controls[i]->isHidden()) {
            controls[i]->hide();
            blnHiddenFirst[i] = true;
        }
    }
}

void ShowTable::afterCollapse()
{
    const auto controls = coverable();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (blnHiddenFirst[i]) {
            controls[i]->show();
            blnHiddenFirst[i] = false;
        }
    }
}

void ShowTable::afterPageChange()
{
    // The marks are reset on a page change; if the box is expanded, the controls visible now are
    // hidden and marked again.
    blnHiddenFirst = {};
    if (blnExpanded)
        afterExpand();
}

}  // namespace tv
