// Date field control: the date box of a card's date field with its reminder mark.
#include "cards/DateCtrl.h"

#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"
#include "platform/WindowKeys.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace tv {

namespace {
// Sizes are in twips and become pixels through twipsToPx. With the 495-twip indicator shown, the
// date box starts 510 twips in, which leaves a 15-twip gap.
constexpr int DateValWidthTw = 1920;
constexpr int DateValHeightTw = 285;
constexpr int PictureWidthTw = 495;
constexpr int PictureGapTw = 510;   // DateVal's left edge while the indicator shows

// The 32 x 16 reminder indicator: a small alarm clock on a yellow note.
QPixmap indicatorBitmap()
{
    QPixmap pm(32, 16);
    pm.fill(QColor(255, 255, 192));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.drawRect(0, 0, 31, 15);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::red, 1.5));
    p.drawEllipse(QPointF(16, 8.5), 5.5, 5.5);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(16, 8.5), QPointF(16, 5));
    p.drawLine(QPointF(16, 8.5), QPointF(18.5, 8.5));
    p.setPen(QPen(Qt::red, 1.5));
    p.drawLine(QPointF(11, 3), QPointF(13, 1.5));
    p.drawLine(QPointF(21, 3), QPointF(19, 1.5));
    return pm;
}

// Turns the character a KeyPress handler returned back into a key code for the event that replaces
// the typed one. Backspace (8), Enter (13) and Escape (27) map to their keys. Other characters are
// upper-cased, and a code from 0x20 to 0xFF is used as the key itself: 'a' (97) becomes 'A'
// (0x41), which is Qt::Key_A. Anything else is Key_unknown.
Qt::Key keyForCharacter(char16_t c)
{
    switch (c) {
    case 8: return Qt::Key_Backspace;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    default: break;
    }
    const QChar upper = QChar(c).toUpper();
    if (upper.unicode() >= 0x20 && upper.unicode() <= 0xFF)
        return Qt::Key(upper.unicode());
    return Qt::Key_unknown;
}
}  // namespace

DateCtrl::DateCtrl(QWidget *parent)
    : QWidget(parent), m_dateVal(new QLineEdit(this)), m_picture(new QLabel(this)),
      m_backColor(ColorWhite), m_foreColor(ColorRed)
{
    // Both parts start at the control's top left; layoutParts then decides whether the indicator
    // shows and where the date box sits.
    m_dateVal->setObjectName(QStringLiteral("DateVal"));
    m_dateVal->setGeometry(0, 0, twipsToPx(DateValWidthTw), twipsToPx(DateValHeightTw));
    m_dateVal->installEventFilter(this);
    applyColors();

    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setPixmap(indicatorBitmap());
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setGeometry(0, 0, twipsToPx(PictureWidthTw), twipsToPx(DateValHeightTw));
    m_picture->installEventFilter(this);
    m_picture->hide();

    // Change fires for every text change, including setText. m_typed is set only by textEdited,
    // which QLineEdit raises for user edits alone.
    connect(m_dateVal, &QLineEdit::textChanged, this, [this] { emit Change(); });
    connect(m_dateVal, &QLineEdit::textEdited, this, [this] { m_typed = true; });

    setFocusProxy(m_dateVal);
    // Takes its place in a window's Tab order (which passes over controls
    // that take no focus); the focus itself goes to the date box.
    setFocusPolicy(Qt::StrongFocus);
    resize(twipsToPx(DateValWidthTw), twipsToPx(DateValHeightTw));
    layoutParts();
}

QSize DateCtrl::sizeHint() const
{
    return QSize(twipsToPx(DateValWidthTw), twipsToPx(DateValHeightTw));
}

QString DateCtrl::Text() const
{
    return m_dateVal->text();
}

void DateCtrl::setText(const QVariant &vNewValue)
{
    QString text;
    // A QDate or QDateTime is shown as a short date, and any other valid value through toString.
    // An invalid QVariant leaves the box empty.
    if (vNewValue.typeId() == QMetaType::QDate)
        text = formatShortDate(vNewValue.toDate());
    else if (vNewValue.typeId() == QMetaType::QDateTime)
        text = formatShortDate(vNewValue.toDateTime().date());
    else if (vNewValue.isValid())
        text = vNewValue.toString();
    // Cleared first so that a value set from code never counts as typed.
    m_typed = false;
    m_dateVal->setText(text);
}

void DateCtrl::setIsActive(const QVariant &vNewValue)
{
    // Only a Bool true, or a number equal to -1, turns the mark on. A value of 1, or the string
    // "-1", leaves it off.
    bool on = false;
    switch (vNewValue.typeId()) {
    case QMetaType::Bool: on = vNewValue.toBool(); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: on = vNewValue.toDouble() == -1.0; break;
    default: break;
    }
    m_active = on;
    layoutParts();
}

bool DateCtrl::Locked() const
{
    return m_dateVal->isReadOnly();
}

void DateCtrl::setLocked(const QVariant &vNewValue)
{
    m_dateVal->setReadOnly(vNewValue.toBool());
}

void DateCtrl::setBackColor(const QVariant &vNewValue)
{
    // A Bool and anything outside INT32_MIN..UINT32_MAX is ignored. In-range values keep their 32
    // bits, so 4294967295 (0xFFFFFFFF) is stored as -1.
    if (vNewValue.typeId() == QMetaType::Bool)
        return;
    bool ok = false;
    const qint64 v = vNewValue.toLongLong(&ok);
    if (!ok || v < qint64(INT32_MIN) || v > qint64(UINT32_MAX))
        return;
    m_backColor = qint32(quint32(v));
    applyColors();
}

void DateCtrl::SetBackGround()
{
    m_backColor = SysColorButtonFace;
    applyColors();
}

void DateCtrl::SetForeColor()
{
    m_foreColor = ColorBlack;
    applyColors();
}

void DateCtrl::applyColors()
{
    setColourPair(m_dateVal, QPalette::Base, m_backColor, QPalette::Text, m_foreColor);
}

void DateCtrl::layoutParts()
{
    // The date box keeps its height. With the mark on it moves right by the gap and narrows to
    // fill the rest, and qMax keeps that width at zero or more on a very narrow control.
    const int height = m_dateVal->height();
    if (m_active) {
        const int gap = twipsToPx(PictureGapTw);
        m_picture->move(0, 0);
        m_dateVal->setGeometry(gap, 0, qMax(0, width() - gap), height);
        m_picture->show();
    } else {
        m_dateVal->setGeometry(0, 0, width(), height);
        m_picture->hide();
    }
}

void DateCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void DateCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // A release inside the control raises Click. The release that ends a double-click is swallowed
    // through m_skipClick, so a double-click gives one Click and then DblClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (m_skipClick)
            m_skipClick = false;
        else
            emit Click();
    }
    QWidget::mouseReleaseEvent(event);
}

void DateCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_skipClick = true;
        emit DblClick();
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool DateCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_picture) {
        // The indicator raises nothing, and its clicks do not reach the
        // control's bare surface beneath it.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }
    if (watched != m_dateVal)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // This is the same click logic as on the bare surface, but false is returned so the line
        // edit still gets every mouse event.
        if (me->button() == Qt::LeftButton && m_dateVal->rect().contains(me->position().toPoint())) {
            if (m_skipClick)
                m_skipClick = false;
            else
                emit Click();
        }
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_skipClick = true;
            emit DblClick();
        }
        return false;
    case QEvent::KeyPress:
        // The open-list key raises OpenRequested and is consumed, so the box never sees it.
        if (isOpenListKey(static_cast<QKeyEvent *>(event))) {
            emit OpenRequested();
            return true;
        }
        return handleKey(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool DateCtrl::handleKey(QKeyEvent *event)
{
    // The replacement event sent to m_dateVal passes through this filter again; the flag lets it
    // through untouched instead of raising KeyPress a second time.
    if (m_forwardingKey)
        return false;
    const QString text = event->text();
    // Only single-character keys other than Tab and Backtab reach the KeyPress handler, which may
    // change keyAscii. If it sets keyAscii to 0 the key is swallowed. If it leaves it unchanged
    // the key goes through. Any other value replaces the key: 'a' changed to 65 is sent as Key_A
    // with text "A".
    if (text.size() != 1 || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    const char16_t typed = text.at(0).unicode();
    qint16 keyAscii = qint16(typed);
    emit KeyPress(keyAscii);
    const char16_t result = char16_t(quint16(keyAscii));
    if (result == 0)
        return true;
    if (result == typed)
        return false;
    QKeyEvent changed(QEvent::KeyPress, keyForCharacter(result), event->modifiers(), QString(QChar(result)));
    m_forwardingKey = true;
    QCoreApplication::sendEvent(m_dateVal, &changed);
    m_forwardingKey = false;
    return true;
}

}  // namespace tv
