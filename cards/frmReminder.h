// Date Setting: a date field's date with its reminder and the reminder's agents.
// "Date Setting": the date of a card's date field with its reminder (on
// or off) and the reminder's agents. The dialog edits only the date
// control it is given (mDataObject); the card form stores the reminder
// when it saves the card.
#pragma once

#include "cards/DateCtrl.h"
#include "cards/UpDate.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tv {

struct ReminderRequest;

class frmReminder : public QDialog
{
    Q_OBJECT
public:
    explicit frmReminder(QWidget *parent = nullptr);

    // The date control being edited; set by the opener.
    QPointer<DateCtrl> mDataObject;

    UpDate *mDate;
    QToolButton *cmdOrder;      // pressed: the reminder is on
    QComboBox *ListCollab;      // the agents, one per item
    QPushButton *cmdAddAgents;
    QPushButton *cmdOK;
    QPushButton *cmdDelete;
    QPushButton *cmdCancel;
    QLabel *lblAgent;
    QLabel *lblReminder;

    // Takes over what the card form hands over for a clicked date field:
    // the control, and for a field with a date its reminder state, date
    // and agents.
    void preset(const ReminderRequest &request);

    void cmdOK_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void cmdAddAgents_Click() {}

private:
    void cmdOrder_Click();
};

// Opens the dialog modally for a clicked date field.
void ShowReminderDialog(const ReminderRequest &request);

}  // namespace tv
