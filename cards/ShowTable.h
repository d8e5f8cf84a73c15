// Card form ("Customer Cards"): shows one card page by page and saves the user's changes.
// The card form: the child window "Customer Cards" that shows the current
// card page by page and stores the user's changes with OK.
#pragma once

#include "cards/CardEditing.h"
#include "store/StoredCard.h"

#include <QPixmap>

#include <array>
#include <optional>

namespace tv {

class ShowTable : public CardEditor
{
    Q_OBJECT
public:
    explicit ShowTable(QWidget *parent = nullptr);
    ~ShowTable() override;

    // The one open card form, or null.
    static ShowTable *instance();
    // Opens the card form as a child window of the main window on
    // CurrentCardIndex (or brings the open one to the front).
    static ShowTable *Open();

    QLabel *Label1;
    QLabel *IndexText;   // the card number, read only

    // Registries of the captions and of the inputs.
    ptrArray &ShowCapArray() { return m_captions; }
    ptrArray &ShowElemArray() { return m_inputs; }

    // The designed field controls the expanded comments box hides:
    // NameText(0), NameCheck(0), NameNumber(0).
    std::array<bool, 3> blnHiddenFirst{};

    // Loads the window: field controls, page 1, the current card.
    void Form_Load();
    void SetColorB(int Index) override;

    // Moves the form to card ind (or its nearest neighbour), asking first
    // to save changes. 1 when a card was shown, 0 otherwise; on 0 the form
    // still shows the card it showed before, unchanged.
    qint32 ShowIndex(qint32 ind, ptrArray &colShow);
    qint32 ShowIndex(qint32 ind) { return ShowIndex(ind, m_inputs); }

    SaveOutcome EditData_Click() override;
    void CancelData_Click();

    // The card whose stored values the controls show, if any.
    std::optional<qint32> shownCard() const { return m_shownCard; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void afterPageChange() override;
    void afterExpand() override;
    void afterCollapse() override;

private:
    std::array<QWidget *, 3> coverable() const;
    void cover();

    std::optional<qint32> m_shownCard;
    // The card as it was read for showing: a save stores nothing when the
    // stored card is no longer this one.
    StoredCard m_shown;
};

}  // namespace tv
