// Date Setting: a date field's date with its reminder and the reminder's agents.
#include "cards/frmReminder.h"

#include "cards/CardEditing.h"
#include "platform/MsgBox.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "shell/Pictures.h"
#include "platform/WindowKeys.h"

namespace tv {

namespace {

// Auto-default is off, so a button that takes the focus does not become the dialog's default
// button. Buttons are 1095 by 375 twips.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, int left, int top)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    placeTw(b, left, top, 1095, 375);
    return b;
}

}  // namespace

frmReminder::frmReminder(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(QStringLiteral("Date Setting"));
    setFixedSize(twipsToPx(4200), twipsToPx(2850));

    mDate = new UpDate(this);
    mDate->setObjectName(QStringLiteral("mDate"));
    mDate->move(twipsToPx(120), twipsToPx(120));

    lblReminder = new QLabel(QStringLiteral("Reminder"), this);
    lblReminder->setObjectName(QStringLiteral("lblReminder"));
    placeTw(lblReminder, 2760, 120, 1300, 255);

    cmdOrder = new QToolButton(this);
    cmdOrder->setObjectName(QStringLiteral("cmdOrder"));
    // The checked state is the reminder's on or off state, and it is what cmdOK_Click stores.
    cmdOrder->setCheckable(true);
    cmdOrder->setAutoFillBackground(true);
    cmdOrder->setToolTip(QStringLiteral("Click to Set  Reminder -- The Button Turns Red When Activated."));
    placeTw(cmdOrder, 2760, 420, 495, 495);
    cmdOrder->setIcon(ReminderPicture(64));
    // This uses the size placeTw has just set, so the icon fits 8 pixels inside the button.
    cmdOrder->setIconSize(cmdOrder->size() - QSize(8, 8));

    lblAgent = new QLabel(QStringLiteral("Agent"), this);
    lblAgent->setObjectName(QStringLiteral("lblAgent"));
    lblAgent->setToolTip(QStringLiteral(" View List of Selected Agents"));
    placeTw(lblAgent, 120, 1680, 1300, 255);

    ListCollab = new QComboBox(this);
    ListCollab->setObjectName(QStringLiteral("ListCollab"));
    ListCollab->setEditable(false);
    ListCollab->setToolTip(QStringLiteral("Click to View List of  Selected Agents"));
    placeTw(ListCollab, 120, 1950, 2505, 315);

    cmdAddAgents = makeButton(this, QStringLiteral("cmdAddAgents"), QStringLiteral("Edit"), 2760, 1950);
    cmdAddAgents->setToolTip(QStringLiteral("Click to Select Agents to Receive Reminders"));
    cmdOK = makeButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"), 120, 2400);
    cmdDelete = makeButton(this, QStringLiteral("cmdDelete"), QStringLiteral("Delete"), 1500, 2400);
    cmdCancel = makeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), 2880, 2400);
    cmdCancel->setToolTip(QStringLiteral("Click to Exit with No Changes"));

    // The colour follows the state however it was set.
    connect(cmdOrder, &QToolButton::toggled, this, &frmReminder::cmdOrder_Click);
    connect(cmdAddAgents, &QPushButton::clicked, this, &frmReminder::cmdAddAgents_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmReminder::cmdOK_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmReminder::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReminder::cmdCancel_Click);
    setWindowKeys(this, cmdOK, cmdCancel);
    // toggled is not emitted while building the dialog, so this call paints the unchecked colour
    // once.
    cmdOrder_Click();
    // The dialog opens where the keys change the date (Up, Down, Page Up,
    // Page Down); Enter then presses OK.
    mDate->setFocus(Qt::OtherFocusReason);
}

// Both roles are set because autoFillBackground paints the Window role and the button face uses
// the Button role.
void frmReminder::cmdOrder_Click()
{
    QPalette pal = cmdOrder->palette();
    const QColor c = oleColor(cmdOrder->isChecked() ? ColorRed : SysColorButtonFace);
    pal.setColor(QPalette::Button, c);
    pal.setColor(QPalette::Window, c);
    cmdOrder->setPalette(pal);
}

void frmReminder::preset(const ReminderRequest &request)
{
    // The control is taken even for a field without a date, so OK and Delete still write back to
    // it.
    mDataObject = request.mDataObject;
    if (!request.hasDate)
        return;
    // The button is only ever checked here, never cleared; setChecked emits toggled, which
    // repaints it red.
    if (request.orderPressed)
        cmdOrder->setChecked(true);
    // A text that is no date leaves the spinner on today.
    if (request.date.isValid())
        mDate->setValue(request.date);
    bool selectFirst = false;
    const QStringList items = CommaTextItems(request.agents, &selectFirst);
    ListCollab->addItems(items);
    // Index -1 leaves no agent shown until the list is opened.
    ListCollab->setCurrentIndex(selectFirst && !items.isEmpty() ? 0 : -1);
}

void frmReminder::cmdOK_Click()
{
    const bool on = cmdOrder->isChecked();
    const QDate today = QDate::currentDate();
    // With the reminder on, the date must be later than today, so today itself is refused. The
    // dialog then stays open. With the reminder off, any date passes.
    if (on && mDate->Value() <= today) {
        MsgBox(QStringLiteral("Please select a different date!"), vbOKOnly);
        return;
    }
    // The QPointer is null once the control is gone; then nothing is written, but the dialog still
    // closes with accept.
    if (DateCtrl *ctrl = mDataObject) {
        ctrl->setText(mDate->Value());
        QString agents;
        // Every item is joined, not only the shown one; for example, items "A" and "B" give "A,B".
        for (int i = 0; i < ListCollab->count(); ++i) {
            if (agents.isEmpty())
                agents = ListCollab->itemText(i);
            else
                agents += QStringLiteral(",") + ListCollab->itemText(i);
        }
        ctrl->strAgents = agents;
        ctrl->setIsActive(on);
    }
    accept();
}

void frmReminder::cmdDelete_Click()
{
    // Delete empties the field's date and agents and switches its reminder off.
    if (DateCtrl *ctrl = mDataObject) {
        ctrl->strAgents.clear();
        ctrl->setText(QString());
        ctrl->setIsActive(false);
    }
    accept();
}

void frmReminder::cmdCancel_Click()
{
    reject();
}

void ShowReminderDialog(const ReminderRequest &request)
{
    // The dialog is owned by the window that holds the clicked control, or has no owner when there
    // is no control.
    QWidget *owner = request.mDataObject ? request.mDataObject->window() : nullptr;
    frmReminder dialog(owner);
    // The request is applied before the dialog is shown modally; the dialog lives on the stack
    // until execModal returns.
    dialog.preset(request);
    execModal(&dialog);
}

}  // namespace tv
