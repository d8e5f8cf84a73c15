// Date spinner: steps a date by a day, a month or a year.
#include "cards/UpDate.h"

#include "cards/CardEditing.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>

namespace tv {

namespace {

const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);

QToolButton *arrowButton(QWidget *parent, const QString &name, Qt::ArrowType arrow, int left, int top)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    placeTw(b, left, top, 480, 408);
    return b;
}

}  // namespace

UpDate::UpDate(QWidget *parent) : QWidget(parent), m_date(QDate::currentDate())
{
    setObjectName(QStringLiteral("UpDate"));
    setFixedSize(twipsToPx(2505), twipsToPx(1425));

    DayWeek = new QLabel(this);
    DayWeek->setObjectName(QStringLiteral("DayWeek"));
    DayWeek->setFrameStyle(QFrame::Panel | QFrame::Raised);
    DayWeek->setAlignment(Qt::AlignCenter);
    QFont weekFont = DayWeek->font();
    weekFont.setPointSizeF(13.5);
    weekFont.setBold(true);
    DayWeek->setFont(weekFont);
    placeTw(DayWeek, 0, 0, 840, 1236);

    // Tab order follows creation order.
    cmdDayUp = arrowButton(this, QStringLiteral("cmdDayUp"), Qt::UpArrow, 840, 0);
    cmdMonthUp = arrowButton(this, QStringLiteral("cmdMonthUp"), Qt::UpArrow, 1310, 0);
    cmdYearUp = arrowButton(this, QStringLiteral("cmdYearUp"), Qt::UpArrow, 1775, 0);

    DayM = new QToolButton(this);
    DayM->setObjectName(QStringLiteral("DayM"));
    QFont dateFont = DayM->font();
    dateFont.setPointSize(12);
    dateFont.setBold(true);
    DayM->setFont(dateFont);
    placeTw(DayM, 840, 390, 1405, 450);

    cmdDayDown = arrowButton(this, QStringLiteral("cmdDayDown"), Qt::DownArrow, 840, 828);
    cmdMonthDown = arrowButton(this, QStringLiteral("cmdMonthDown"), Qt::DownArrow, 1310, 828);
    cmdYearDown = arrowButton(this, QStringLiteral("cmdYearDown"), Qt::DownArrow, 1775, 828);

    // Kept out of the keyboard's way: the buttons keep their own focus.
    cmdTemp = new QToolButton(this);
    cmdTemp->setObjectName(QStringLiteral("cmdTemp"));
    cmdTemp->setText(QStringLiteral("SSCommand1"));
    cmdTemp->setFocusPolicy(Qt::NoFocus);
    placeTw(cmdTemp, 840, 90, 30, 30);
    cmdTemp->lower();
    cmdTemp->hide();

    // Every button takes the focus, by Tab and by a click, and shows it;
    // Up and Down then step the column it stands in (see keyStep).
    for (QToolButton *b : {cmdDayUp, cmdMonthUp, cmdYearUp, DayM, cmdDayDown, cmdMonthDown, cmdYearDown}) {
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
    }
    // A window that gives the spinner the focus gives it to the date.
    setFocusProxy(DayM);

    connect(cmdDayUp, &QToolButton::clicked, this, [this] { step(m_date.addDays(1)); });
    connect(cmdDayDown, &QToolButton::clicked, this, [this] { step(m_date.addDays(-1)); });
    // QDate's month and year steps end on the last day of a shorter month.
    connect(cmdMonthUp, &QToolButton::clicked, this, [this] { step(m_date.addMonths(1)); });
    connect(cmdMonthDown, &QToolButton::clicked, this, [this] { step(m_date.addMonths(-1)); });
    connect(cmdYearUp, &QToolButton::clicked, this, [this] { step(m_date.addYears(1)); });
    connect(cmdYearDown, &QToolButton::clicked, this, [this] { step(m_date.addYears(-1)); });
    connect(DayM, &QToolButton::clicked, this, [this] { step(QDate::currentDate()); });

    RefreshDateDisplay();
}

QSize UpDate::sizeHint() const
{
    return {twipsToPx(2505), twipsToPx(1425)};
}

bool UpDate::setValue(const QVariant &value)
{
    QDate d;
    switch (value.typeId()) {
    case QMetaType::QDate:
        d = value.toDate();
        break;
    case QMetaType::QDateTime:
        d = value.toDateTime().date();
        break;
    case QMetaType::QString:
        d = parseShortDate(value.toString());
        break;
    default:
        break;
    }
    if (!d.isValid() || d < kFirstDate || d > kLastDate)
        return false;
    m_date = d;
    RefreshDateDisplay();
    return true;
}

void UpDate::setIsAmer(bool amer)
{
    m_isAmer = amer;
    const int dayLeft = amer ? 1310 : 840;
    const int monthLeft = amer ? 840 : 1310;
    cmdDayUp->move(twipsToPx(dayLeft), cmdDayUp->y());
    cmdDayDown->move(twipsToPx(dayLeft), cmdDayDown->y());
    cmdMonthUp->move(twipsToPx(monthLeft), cmdMonthUp->y());
    cmdMonthDown->move(twipsToPx(monthLeft), cmdMonthDown->y());
}

QString UpDate::weekdayName(const QDate &date)
{
    // The desktop's own short weekday names ("Sat", "Sa.", ...).
    const int dow = date.dayOfWeek();   // 1 = Monday .. 7 = Sunday
    return dow >= 1 && dow <= 7 ? QLocale::system().dayName(dow, QLocale::ShortFormat) : QString();
}

void UpDate::step(const QDate &next)
{
    // A step that would leave the calendar's range keeps the date.
    if (next.isValid() && next >= kFirstDate && next <= kLastDate)
        m_date = next;
    RefreshDateDisplay();
    emit Change();
}

void UpDate::RefreshDateDisplay()
{
    DayM->setText(formatShortDate(m_date));
    // The date shows whole: its face grows smaller where the desktop's date
    // form is wider than the button, down to a face that still reads.
    QFont face = DayM->font();
    face.setPointSizeF(12);
    DayM->setFont(face);
    while (DayM->sizeHint().width() > DayM->width() && face.pointSizeF() > 6.5) {
        face.setPointSizeF(face.pointSizeF() - 0.5);
        DayM->setFont(face);
    }
    DayWeek->setText(weekdayName(m_date));
}

bool UpDate::keyStep(QObject *column, const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    int sign = 0;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        sign = 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        sign = -1;
        break;
    default:
        return false;
    }
    if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
        if (mods == Qt::NoModifier)
            step(m_date.addMonths(sign));
        else if (mods == Qt::ControlModifier)
            step(m_date.addYears(sign));
        else
            return false;
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    // Up and Down step the column the focus stands in; on the date itself
    // (and the day column) they step the day.
    if (column == cmdMonthUp || column == cmdMonthDown)
        step(m_date.addMonths(sign));
    else if (column == cmdYearUp || column == cmdYearDown)
        step(m_date.addYears(sign));
    else
        step(m_date.addDays(sign));
    return true;
}

bool UpDate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (keyStep(watched, key))
        return true;
    // Enter on a button of the spinner is the window's Enter (its default
    // button), never a press of the button: Enter after stepping the date
    // must not set today.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        for (QPushButton *b : window()->findChildren<QPushButton *>()) {
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                b->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tv
