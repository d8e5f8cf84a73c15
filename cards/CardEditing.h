// The editing behaviour the card form (ShowTable) and the new-card form
// (EditTable) share: the named controls, the field controls laid out from
// the design, change tracking, Enter moves, the checks on leaving a box,
// page tabs, the comments box, the hand-over to the reminder dialog, the
// ask-to-save box and the write-back of the field controls into a MainData
// row.
//
// A form derives from CardEditor, passes its CardFormTraits (where the two
// forms differ) and provides its save (EditData_Click); the rest is here.
#pragma once

#include "shell/PictureForm.h"

#include <functional>
#include <optional>

#include "cards/DateCtrl.h"
#include "platform/ControlArray.h"
#include "platform/MaskEdBox.h"
#include "platform/TextBoxes.h"
#include "platform/engine/Dao.h"
#include "store/PtrArray.h"
#include "store/UtilLib.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QListWidget;

namespace tv {

class CardEditor;

// What the reminder dialog (frmReminder) is handed when a date field is
// clicked. The dialog edits mDataObject (Text, IsActive, strAgents) and
// nothing else; the card form stores the reminder at its next save.
struct ReminderRequest
{
    QPointer<DateCtrl> mDataObject;   // the date control the dialog edits
    bool hasDate = false;             // the control holds a (non-blank) text
    bool orderPressed = false;        // cmdOrder starts pressed (the reminder is on)
    QDate date;                       // for mDate; invalid when the text is no date
    QString agents;                   // for FillListFromCommaText(ListCollab, agents)
};

// Windows of other parts that the card forms open. Each stays empty (and
// the gesture does nothing) until the window's code registers itself.
struct CardEditingHooks
{
    // The value pick-list dialog of a text field, modal: EnterShow for the
    // card form, EnterItem for the new-card form. It reads
    // form.NameLab(CurFieldIndex) and fills form.NameText(CurFieldIndex).
    std::function<void(CardEditor &form)> enterShow;
    std::function<void(CardEditor &form)> enterItem;
    // The reminder dialog frmReminder, modal.
    std::function<void(const ReminderRequest &request)> showReminder;
    // Quick search on its cards tab with txtName = firstWord, its search
    // run, shown as a child window.
    std::function<void(const QString &firstWord)> quickSearchCards;
};
CardEditingHooks &cardEditingHooks();

// Adds the comma-separated parts of text to list, unchanged; the first
// item is selected when the last part has no comma after it.
void FillListFromCommaText(QListWidget *list, const QString &text);
// The same parts as FillListFromCommaText would add, and whether it would
// select the first item.
QStringList CommaTextItems(const QString &text, bool *selectFirst = nullptr);

// A stored number as a number box shows it: in full, never with an exponent.
QString NumberText(const QVariant &v);

// Where the two card forms differ.
struct CardFormTraits
{
    QString formName;                 // "ShowTable" or "EditTable"
    bool focusColours = false;        // name and text boxes white while edited, dark red after
    bool nameChangedFlag = false;     // the name checks run only after the name was changed
    bool descrMarksChanged = false;   // a change of the comments makes the card changed
    bool clearInactiveReminders = false;   // the save clears the reminder of a field whose reminder is off
    QString similarFirstLine;         // first line of the similar-names box
    QString similarSecondLine;
    QString similarTitle;
    QString designChanged;            // why a save into a design changed since loading is refused
    qint32 tabForeColor = 0;          // text colour of the tabs of the pages not shown
    int expandedTop = 960, expandedHeight = 3040;   // comments box, twips
    int collapsedTop = 3330, collapsedHeight = 670;
    bool (*checkNameUnique)(QString &value, const QString &field) = nullptr;
    bool (*hasSimilarName)(const QString &value, const QString &field) = nullptr;
    std::function<void(CardEditor &)> CardEditingHooks::*pickList = nullptr;
};

// Stops a save with a message for the user; nothing of the save is
// stored.
class SaveRefusal : public std::runtime_error
{
public:
    explicit SaveRefusal(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};


// How a save ended.
enum class SaveOutcome {
    Saved,       // the card is stored
    NoCard,      // there is nothing to store into (the card no longer exists)
    Refused,     // a check refused it; the user was told
    Failed,      // the engine failed; the user was told, nothing was stored
};

class CardEditor : public PictureForm
{
    Q_OBJECT
public:
    enum FieldKind { KindNone, KindText, KindCheck, KindNumber, KindDate };

    CardEditor(const CardFormTraits &traits, QWidget *parent = nullptr);
    ~CardEditor() override;

    const CardFormTraits &traits() const { return m_traits; }

    // --- Controls both forms carry ---
    QLabel *NameCard;
    QLineEdit *NameRecord;
    CommentBox *DescrText;
    ControlArray<QLabel> NameLab;
    ControlArray<QLineEdit> NameText;
    ControlArray<MaskEdBox> NameNumber;
    ControlArray<QCheckBox> NameCheck;
    ControlArray<DateCtrl> NameDate;
    ControlArray<QPushButton> Tab;
    QToolButton *cmdEdUp;
    QToolButton *cmdEdDwn;
    QPushButton *EditData;
    QPushButton *CancelData;
    QPushButton *CmdHelp;

    // --- Window state ---
    bool blnChanged = false;
    qint32 CurPage = 1;
    QString strCloseReason;
    bool blnExpanded = false;

    // The kind of input a control is, told by its name.
    static FieldKind kindOf(const QWidget *control);
    // The inputs in field order (page 1 first, each page in design order).
    QList<QWidget *> fieldInputs() const;

    // blnChanged and CardDirty together.
    void setChanged(bool changed);

    // --- Shared events ---
    void Tab_Click(int k);
    void cmdEdUp_Click();
    void cmdEdDwn_Click();
    void CmdHelp_Click();
    void NameDate_Click(int n);
    void NameText_DblClick(int n);

    // Offers unsaved edits for saving. Returns false when the user chose
    // to save and the save did not go through: the edits are kept and the
    // caller must not drop them (not close, not move).
    bool AskSaveChanges();

    // The form's save (OK).
    virtual SaveOutcome EditData_Click() = 0;
    // Marks the tab of page k + 1 as the one shown.
    virtual void SetColorB(int k);

protected:
    // The registries of the field controls.
    ptrArray m_captions;
    ptrArray m_inputs;

    // Lays out the field controls of the open card file and shows page 1.
    // The design they were laid out from is kept: a save is refused once
    // another copy of the program has changed it.
    void LoadFields();
    // How many characters the card name's column holds (0 when unknown):
    // what the user puts into the name box is held to it.
    int nameColumnSize() const;

    // The keyboard order: the controls before the name box (leadingControls),
    // the name, every field in field order (the walk meets those of the page
    // shown), the comments, the buttons. Set whenever field controls are
    // made: a control made later would otherwise come last.
    void setKeyboardOrder();
    virtual QList<QWidget *> leadingControls() const { return {}; }

    // Writes every field control into the row being edited or added, and
    // the reminder rows of the date fields for card.
    void WriteFields(dao::Recordset &rs, qint32 card);

    // Stores a card in one transaction: write opens the card's row, fills
    // it (WriteFields) and updates it; it throws SaveRefusal to stop. On any
    // failure nothing is stored and the reason is returned.
    std::optional<QString> storeCard(const std::function<void(dao::Recordset &rs)> &write);

    // Runs before the ask-to-save box's Yes runs the save.
    virtual void beforeAskedSave() {}
    // Runs after a page change (the card form covers its fields again).
    virtual void afterPageChange() {}
    // The comments box was expanded or collapsed.
    virtual void afterExpand() {}
    virtual void afterCollapse() {}
    // Closes the window for quick search; false when it stayed open.
    virtual bool closeForQuickSearch();

    // Closes the window (its child window in the main window, if any).
    // Returns false when it refused to close.
    bool closeWindow();

    // Checks of the boxes on leaving.
    bool refuseApostrophe(QLineEdit *box);
    // The focus is moving to Cancel (a click on it): the box left runs no
    // checks.
    bool focusGoesToCancel() const;
    void NameText_LostFocus(int n);
    void NameRecord_LostFocus();
    void NameRecord_GotFocus();
    void NameText_GotFocus(int n);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

    void setEditColours(QWidget *box);
    void setLeaveColours(QWidget *box);

    bool blnNameChanged = false;
    // The window has closed and is going: what still reaches it (the rest
    // of a click whose first half closed it, a focus change) does nothing.
    bool m_closed = false;
    // A handler of a control's signal that runs only while the window is open.
    template <typename Fn>
    auto whileOpen(Fn handler)
    {
        return [this, handler] {
            if (!m_closed)
                handler();
        };
    }

    // After a refused save the message named a field (or the card's
    // name): the focus goes there, its page shown and the comments box
    // drawn back when it covers it. Runs once per refusal.
    void focusFaultField();
    // The field control a save stopped at (set while WriteFields runs).
    QPointer<QWidget> m_faultField;

    // Shows the comments of a stored card (Null: none) and remembers them,
    // so that a save of comments the user did not edit stores them exactly
    // as they were.
    void showComments(const QVariant &stored);
    // A text or comment as the file stores it, from what its box shows, and
    // the other way round.
    static QString storedText(const QString &shown);
    static QString shownText(const QVariant &stored);

private:
    void wireControls();
    void tellRefusedNumber(QLineEdit *box, const QString &typed);
    bool m_numberRefusalPending = false;
    // Fields under the expanded comments box take no Tab focus.
    void keepCoveredFieldsOffTab();
    void enterPressed(QWidget *control);

    CardFormTraits m_traits;
    // MainData's columns when the field controls were laid out (CardColumns).
    QStringList m_design;
    // The comments as stored and as the box shows them (line breaks become
    // the box's own); nothing while the box shows no stored comments.
    std::optional<std::pair<QString, QString>> m_storedComments;
};

// Positions a widget from twips.
void placeTw(QWidget *w, int left, int top, int width, int height);

// Sets a box's background and text colours (blue-green-red values).
void setColours(QWidget *w, qint32 back, qint32 fore);

// An empty column value (Null).
inline bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

}  // namespace tv
