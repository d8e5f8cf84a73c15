// Date dialogs: "Set date" and the dialog that changes a shown date and time.
// Two small dialogs around the spinners. FSetDate offers a date (its
// label asks for a date of birth); frmChangeDate edits the date and the
// time that a window shows in its labels DateLab and TimeLab.
#pragma once

#include "cards/TimeSpin.h"
#include "cards/UpDate.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tv {

class FSetDate : public QDialog
{
    Q_OBJECT
public:
    // How the dialog was left; the date stays in UpDate1 for the opener.
    enum Result { Cancelled = QDialog::Rejected, Chosen = QDialog::Accepted, Cleared = 2 };

    explicit FSetDate(QWidget *parent = nullptr);

    QLabel *lblChoose;
    UpDate *UpDate1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QPushButton *cmdClear;
};

class frmChangeDate : public QDialog
{
    Q_OBJECT
public:
    // target: the window whose labels DateLab and TimeLab the dialog
    // edits. Without such labels the dialog reads and writes nothing.
    explicit frmChangeDate(QWidget *target, QWidget *parent = nullptr);

    UpDate *ctlUpdate;
    TimeTn *TimeTn1;
    QPushButton *Command1;   // OK
    QPushButton *Command2;   // Cancel

    void Command1_Click();
    void Command2_Click();

private:
    QLabel *dateLab() const;
    QLabel *timeLab() const;

    QPointer<QWidget> m_target;
};

// A date-time as text the way the platform writes one by default: a time
// standing on the zero date as a time alone, a time of midnight as a date
// alone, else the date and the time.
QString defaultDateTimeText(const QDateTime &value);

}  // namespace tv
