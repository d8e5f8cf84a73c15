// New-card form ("Create a New Customer Card"): takes a new card and adds it to the card file.
// The new-card form: the child window "Create a New Customer Card" in
// which the user makes a card. It proposes a card number, takes the name,
// the fields of every page, the comments and the reminders, and on OK adds
// the card and opens the card form on it.
#pragma once

#include "cards/CardEditing.h"

#include <QPixmap>

#include <optional>

class QMdiSubWindow;

namespace tv {

class EditTable : public CardEditor
{
    Q_OBJECT
public:
    explicit EditTable(QWidget *parent = nullptr);
    ~EditTable() override;

    // The one open new-card form, or null.
    static EditTable *instance();
    // Opens the new-card form as a child window of the main window. When
    // one is open already, that one comes to the front instead.
    static EditTable *Open();

    QPushButton *cmdGetEmpty;
    QLineEdit *IndexText;   // the card number, editable

    // Set when the ask-to-save box runs the save: the save then does not
    // open the card form.
    bool blnNoReopen = false;

    // Loads the window: the proposed number, the field controls, page 1.
    void Form_Load();
    // Every time the window becomes the active one.
    void Form_Activate();
    // Shows CurrentCardIndex in the main window's strip. Engine errors
    // pass to the caller.
    void ShowMainString();

    SaveOutcome EditData_Click() override;
    void CancelData_Click();
    void cmdGetEmpty_Click();
    void IndexText_LostFocus();

    // The card number the box holds, read by the one rule every use of
    // the box follows; nothing when the text is no card number.
    std::optional<qint32> typedCardNumber() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void beforeAskedSave() override;
    QList<QWidget *> leadingControls() const override { return {cmdGetEmpty, IndexText}; }

private:
    void NameLab_DblClick(int n);
    void NameNumber_KeyUp(MaskEdBox *box, QKeyEvent *key);
    void watchActivation(QMdiSubWindow *sub);
    void refuseCardNumber();

    // Offers a free card number after the one in the box was taken.
    SaveOutcome refuseTakenNumber(qint32 taken);

    // The card number this form last found free (proposed at load, by
    // cmdGetEmpty or after a refusal, or checked on leaving the box): when
    // that number is taken at OK, someone else took it meanwhile.
    std::optional<qint32> m_freeNumber;
    bool m_inUnload = false;   // the close is running (the save must not close again)
    bool m_active = false;     // the window is the active child window
};

}  // namespace tv
