// Date dialogs: "Set date" and the dialog that changes a shown date and time.
#include "cards/DateDialogs.h"

#include "cards/CardEditing.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"
#include "platform/WindowKeys.h"

#include <QLocale>

namespace tv {

QString defaultDateTimeText(const QDateTime &value)
{
    // The long time form without a time zone: a time of day has none.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing the 't' drops the time-zone part of the long format; for example "HH:mm:ss t"
    // becomes "HH:mm:ss ", and the trim on the next line takes off the trailing blank.
    format.remove(QLatin1Char('t'));
    const QString time = value.time().toString(format.trimmed());
    // The zero date is tested before midnight, so a value of midnight on the zero date gives the
    // time text alone, not an empty date.
    if (value.date() == TimeTn::zeroDate())
        return time;
    if (value.time() == QTime(0, 0))
        return formatShortDate(value.date());
    return formatShortDate(value.date()) + QStringLiteral(" ") + time;
}

FSetDate::FSetDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSetDate"));
    setWindowTitle(QStringLiteral("Set date"));
    // Sizes and positions are given in twips and turned into pixels; the fixed size keeps the
    // laid-out buttons in place.
    setFixedSize(twipsToPx(3720), twipsToPx(1905));

    lblChoose = new QLabel(QStringLiteral(":Choose date of birth"), this);
    lblChoose->setObjectName(QStringLiteral("lblChoose"));
    QFont bold = lblChoose->font();
    bold.setBold(true);
    lblChoose->setFont(bold);
    placeTw(lblChoose, 60, 135, 3465, 255);

    UpDate1 = new UpDate(this);
    UpDate1->setObjectName(QStringLiteral("UpDate1"));
    UpDate1->move(twipsToPx(30), twipsToPx(480));

    // All three buttons share the same left edge and size and differ only in their top. With
    // auto-default off, only the button made default (OK) takes the Enter key.
    auto button = [this](const QString &name, const QString &caption, int top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        placeTw(b, 2370, top, 1215, 360);
        return b;
    };
    cmdOK = button(QStringLiteral("cmdOK"), QStringLiteral("OK"), 480);
    cmdOK->setDefault(true);
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), 915);
    cmdClear = button(QStringLiteral("cmdClear"), QStringLiteral("Delete"), 1350);

    connect(cmdOK, &QPushButton::clicked, this, [this] { done(Chosen); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
    setWindowKeys(this, cmdOK, cmdCancel);
    // Delete ends the dialog with its own code 2, so the opener can tell it from OK and Cancel by
    // the value exec() returns.
    connect(cmdClear, &QPushButton::clicked, this, [this] { done(Cleared); });
}

// m_target is a QPointer, so if the target window is destroyed while the dialog is open, the label
// lookups return null and nothing is written.
frmChangeDate::frmChangeDate(QWidget *target, QWidget *parent) : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("frmChangeDate"));
    setWindowTitle(QString());
    setFixedSize(twipsToPx(4770), twipsToPx(2190));

    ctlUpdate = new UpDate(this);
    ctlUpdate->setObjectName(QStringLiteral("ctlUpdate"));
    ctlUpdate->move(twipsToPx(150), twipsToPx(120));
    TimeTn1 = new TimeTn(this);
    TimeTn1->setObjectName(QStringLiteral("TimeTn1"));
    TimeTn1->move(twipsToPx(2640), twipsToPx(120));

    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTw(Command1, 150, 1680, 1095, 315);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTw(Command2, 1440, 1680, 1095, 315);
    connect(Command1, &QPushButton::clicked, this, &frmChangeDate::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmChangeDate::Command2_Click);
    setWindowKeys(this, Command1, Command2);

    // A caption that is no date or time leaves the spinner as it starts.
    if (QLabel *d = dateLab())
        ctlUpdate->setValue(d->text());
    if (QLabel *t = timeLab())
        TimeTn1->setValue(t->text());
}

QLabel *frmChangeDate::dateLab() const
{
    // findChild searches all descendants of the target, not only its direct children, and returns
    // the first label with that name.
    return m_target ? m_target->findChild<QLabel *>(QStringLiteral("DateLab")) : nullptr;
}

QLabel *frmChangeDate::timeLab() const
{
    return m_target ? m_target->findChild<QLabel *>(QStringLiteral("TimeLab")) : nullptr;
}

void frmChangeDate::Command1_Click()
{
    // The date and the time are written separately; a window that lacks either label gets only the
    // other.
    if (QLabel *d = dateLab())
        d->setText(formatShortDate(ctlUpdate->Value()));
    if (QLabel *t = timeLab())
        t->setText(defaultDateTimeText(TimeTn1->Value()));
    accept();
}

void frmChangeDate::Command2_Click()
{
    // Cancel closes without touching the labels, so the target keeps what it showed.
    reject();
}

}  // namespace tv
