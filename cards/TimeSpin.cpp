// Time and duration spinners: step a time of day or a duration by minutes, quarter hours and hours.
#include "cards/TimeSpin.h"

#include "cards/CardEditing.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QMouseEvent>

namespace tv {

namespace {

// Builds one face button at a position given in twips. With Qt::NoArrow the button keeps no arrow,
// so it can carry a text caption such as the "0" or the display. Every face button takes focus by
// Tab and by click, but the event filter hands that focus on to cmdTemp.
QToolButton *faceButton(QWidget *parent, const QString &name, Qt::ArrowType arrow, int left, int top, int width,
                        int height)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    if (arrow != Qt::NoArrow)
        b->setArrowType(arrow);
    b->setFocusPolicy(Qt::StrongFocus);
    placeTw(b, left, top, width, height);
    return b;
}

// The range a TimeTn value must stay in: setValue refuses a value outside it, and minute and hour
// steps that would leave it keep the old value.
const QDateTime kFirst(QDate(100, 1, 1), QTime(0, 0));
const QDateTime kLast(QDate(9999, 12, 31), QTime(23, 59, 59));

}  // namespace

// The formats are tried in order and the first that reads wins. For example, "9:05 PM" fails "h:m"
// and "h:m:s" and is then read by "h:m AP" as 21:05. A text that matches no format gives an
// invalid QTime.
QTime parseTimeText(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"h:m", "h:m:s", "h:m AP", "h:m:s AP", "h:m ap", "h:m:s ap"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return {};
}

// Minutes 0 to 14 give 15, 15 to 29 give 30, and 30 to 44 give 45. Minutes 45 to 59 give 0.
int SpinFace::quarterUp(int minute)
{
    return minute < 15 ? 15 : minute < 30 ? 30 : minute < 45 ? 45 : 0;
}

// A minute already on a quarter goes to the previous one: 15 gives 0 and 30 gives 15. Minute 0
// gives 45, and 20 gives 15.
int SpinFace::quarterDown(int minute)
{
    if (minute == 0)
        return 45;
    return minute <= 15 ? 0 : minute <= 30 ? 15 : minute <= 45 ? 30 : 45;
}

// The Layout values are twips for the sizes and positions that differ between the two spinners.
// The button width is fixed at 1935 twips.
SpinFace::SpinFace(const QString &name, const Layout &l, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setFixedSize(twipsToPx(1935), twipsToPx(l.designHeight));

    // Tab order follows creation order.
    cmdNull = faceButton(this, QStringLiteral("cmdNull"), Qt::NoArrow, 0, 0, 624, l.nullHeight);
    cmdNull->setText(QStringLiteral("0"));
    QFont nullFont = cmdNull->font();
    nullFont.setPointSize(18);
    cmdNull->setFont(nullFont);
    cmdHoUp = faceButton(this, QStringLiteral("cmdHoUp"), Qt::UpArrow, 612, 0, 444, 420);
    cmdQuUp = faceButton(this, QStringLiteral("cmdQuUp"), Qt::UpArrow, 1030, 0, l.quWidth, 420);
    cmdMinUp = faceButton(this, QStringLiteral("cmdMinUp"), Qt::UpArrow, l.minLeft, 0, l.minWidth, 420);
    Minutes = faceButton(this, QStringLiteral("Minutes"), Qt::NoArrow, 612, 408, l.minutesWidth, l.minutesHeight);
    QFont minutesFont = Minutes->font();
    minutesFont.setPointSizeF(13.5);
    Minutes->setFont(minutesFont);
    cmdHoDown = faceButton(this, QStringLiteral("cmdHoDown"), Qt::DownArrow, 612, l.downTop, 444, 420);
    cmdQuDown = faceButton(this, QStringLiteral("cmdQuDown"), Qt::DownArrow, 1030, l.downTop, l.quWidth, 420);
    cmdMinDown = faceButton(this, QStringLiteral("cmdMinDown"), Qt::DownArrow, l.minLeft, l.downTop, l.minWidth, 420);
    // A small button lowered beneath the face buttons. It is the target the event filter moves
    // focus to.
    cmdTemp = faceButton(this, QStringLiteral("cmdTemp"), Qt::NoArrow, 612, 0, 24, 24);
    cmdTemp->setText(QStringLiteral("SSCommand1"));
    cmdTemp->lower();

    // The timer is started only by a left press on an hour button and stopped by its release, both
    // in eventFilter.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(150);

    // cmdTemp gets no filter, so its own focus-in is not passed on again.
    for (QToolButton *b : {cmdNull, cmdHoUp, cmdQuUp, cmdMinUp, Minutes, cmdHoDown, cmdQuDown, cmdMinDown})
        b->installEventFilter(this);

    // The face only wires the buttons; each subclass decides what the steps do to its value.
    connect(cmdMinUp, &QToolButton::clicked, this, [this] { minuteStep(1); });
    connect(cmdMinDown, &QToolButton::clicked, this, [this] { minuteStep(-1); });
    connect(cmdQuUp, &QToolButton::clicked, this, [this] { quarterStep(true); });
    connect(cmdQuDown, &QToolButton::clicked, this, [this] { quarterStep(false); });
    connect(cmdHoUp, &QToolButton::clicked, this, [this] { hourClick(true); });
    connect(cmdHoDown, &QToolButton::clicked, this, [this] { hourClick(false); });
    connect(cmdNull, &QToolButton::clicked, this, [this] { nullClick(); });
    connect(Minutes, &QToolButton::clicked, this, [this] { minutesClick(); });
    connect(Timer1, &QTimer::timeout, this, &SpinFace::Timer1_Timer);
}

// clicked fires on release, after the timer has already ticked during a hold. A press released
// before the first 150 ms tick has no repeat flag and steps once here.
void SpinFace::hourClick(bool up)
{
    // The press held long enough to repeat has stepped already.
    if (m_repeated) {
        m_repeated = false;
        return;
    }
    hourStep(up);
}

// The flag is set only when the step did something. When TCount refuses to step down from "00:00",
// the release click therefore tries the step itself.
void SpinFace::Timer1_Timer()
{
    if (hourStep(m_direction))
        m_repeated = true;
}

// On focus-in, focus moves to cmdTemp. A left press on an hour button records the direction and
// starts the repeat. Any release on an hour button stops it.
bool SpinFace::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        cmdTemp->setFocus(Qt::OtherFocusReason);
        break;
    case QEvent::MouseButtonPress:
        if ((watched == cmdHoUp || watched == cmdHoDown)
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_direction = watched == cmdHoUp;
            Timer1->start();
        }
        break;
    case QEvent::MouseButtonRelease:
        // Wherever the pointer is let go.
        if (watched == cmdHoUp || watched == cmdHoDown)
            Timer1->stop();
        break;
    default:
        break;
    }
    // The filter never consumes the event, so the button still sees its press and release and
    // emits clicked.
    return QWidget::eventFilter(watched, event);
}

// ---- TimeTn -------------------------------------------------------------------

TimeTn::TimeTn(QWidget *parent)
    : SpinFace(QStringLiteral("TimeTn"), {1236, 450, 1470, 450, 1308, 415, 810, 1230}, parent)
{
    // The spinner starts on the current hour and minute, with seconds dropped, on the zero date.
    const QTime now = QTime::currentTime();
    m_value = QDateTime(zeroDate(), QTime(now.hour(), now.minute()));
    Redraw();
}

bool TimeTn::setValue(const QVariant &value)
{
    QDateTime v;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        v = value.toDateTime();
        break;
    case QMetaType::QDate:
        v = QDateTime(value.toDate(), QTime(0, 0));
        break;
    case QMetaType::QTime:
        v = QDateTime(zeroDate(), value.toTime());
        break;
    // A text is tried as a time, then as a date, and then as a date and a time separated by the
    // first blank.
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (const QTime t = parseTimeText(text); t.isValid()) {
            v = QDateTime(zeroDate(), t);
            break;
        }
        if (const QDate d = parseShortDate(text); d.isValid()) {
            v = QDateTime(d, QTime(0, 0));
            break;
        }
        // A date followed by a time.
        const qsizetype blank = text.indexOf(u' ');
        if (blank > 0) {
            const QDate d = parseShortDate(text.left(blank));
            const QTime t = parseTimeText(text.mid(blank + 1));
            if (d.isValid() && t.isValid())
                v = QDateTime(d, t);
        }
        break;
    }
    default:
        break;
    }
    // On refusal m_value and the display stay as they were.
    if (!v.isValid() || v < kFirst || v > kLast)
        return false;
    m_value = v;
    Minutes->setText(m_value.toString(QStringLiteral("hh:mm")));
    return true;
}

// addSecs carries into the date, so 23:59 plus one minute gives 00:00 on the next day. The display
// is redrawn even when the step was refused.
void TimeTn::minuteStep(int minutes)
{
    const QDateTime next = m_value.addSecs(qint64(minutes) * 60);
    if (next >= kFirst && next <= kLast)
        m_value = next;
    Redraw();
}

// The minute difference is added to the value. For example, 10:20 up gives a target of 30 and
// becomes 10:30; down gives 15 and becomes 10:15.
void TimeTn::quarterStep(bool up)
{
    const int m = m_value.time().minute();
    const int target = up ? quarterUp(m) : quarterDown(m);
    m_value = m_value.addSecs(qint64(target - m) * 60);
    Redraw();
}

// This returns true even when the range check kept the value, so a held hour button keeps marking
// the repeat.
bool TimeTn::hourStep(bool up)
{
    const QDateTime next = m_value.addSecs(up ? 3600 : -3600);
    if (next >= kFirst && next <= kLast)
        m_value = next;
    Redraw();
    return true;
}

void TimeTn::nullClick()
{
    m_value = QDateTime(zeroDate(), QTime::currentTime());
    // The time is rebuilt from hour, minute and second, which drops the milliseconds of the
    // current time.
    m_value.setTime(QTime(m_value.time().hour(), m_value.time().minute(), m_value.time().second()));
    Redraw();
}

void TimeTn::minutesClick()
{
    // This switches the display between 24-hour "hh:mm" and the AM/PM form; for example, 14:05
    // shows as "02:05 PM".
    m_long = !m_long;
    Redraw();
}

void TimeTn::Redraw()
{
    Minutes->setText(m_value.toString(m_long ? QStringLiteral("hh:mm AP") : QStringLiteral("hh:mm")));
}

// ---- TCount -------------------------------------------------------------------

TCount::TCount(QWidget *parent)
    : SpinFace(QStringLiteral("TCount"), {1330, 444, 1450, 444, 1280, 510, 910, 1335}, parent)
{
    Redraw();
}

// The text is not checked. A text that is no time counts as 0 minutes on the next step.
void TCount::setValue(const QVariant &value)
{
    m_value = value.toString();
    Redraw();
}

// For example, "1:30" gives 90.
int TCount::minutesOfDay() const
{
    // A text that is no time counts from "00:00".
    const QTime t = parseTimeText(m_value);
    return t.isValid() ? t.hour() * 60 + t.minute() : 0;
}

void TCount::store(int minutes)
{
    // C++ % keeps the sign of the dividend, hence the added 1440. For example, -60 becomes 1380,
    // which is "23:00", and 1500 becomes 60, which is "01:00".
    minutes = ((minutes % 1440) + 1440) % 1440;
    m_value = QTime(minutes / 60, minutes % 60).toString(QStringLiteral("hh:mm"));
    Redraw();
}

void TCount::minuteStep(int minutes)
{
    // The guard compares the stored text, and a step always stores "hh:mm" text.
    if (minutes < 0 && m_value == QLatin1String("00:00"))
        return;
    store(minutesOfDay() + minutes);
}

void TCount::quarterStep(bool up)
{
    // The step replaces the minute part within the hour. For example, "1:20" up gives 80 - 20 + 30
    // = 90, which is "01:30".
    const int total = minutesOfDay();
    const int m = total % 60;
    store(total - m + (up ? quarterUp(m) : quarterDown(m)));
}

bool TCount::hourStep(bool up)
{
    // Returning false stops a held down press from marking the repeat.
    if (!up && m_value == QLatin1String("00:00"))
        return false;
    store(minutesOfDay() + (up ? 60 : -60));
    return true;
}

void TCount::nullClick()
{
    m_value = QStringLiteral("00:00");
    Redraw();
}

void TCount::Redraw()
{
    // A value that reads as a time is shown normalised to "hh:mm"; any other text is shown as
    // stored.
    const QTime t = parseTimeText(m_value);
    Minutes->setText(t.isValid() ? t.toString(QStringLiteral("hh:mm")) : m_value);
}

}  // namespace tv
