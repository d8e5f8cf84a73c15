#include "platform/Placement.h"

#include "platform/FocusFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace tv {

namespace {

constexpr qreal SmallestFace = 6.0;   // points

QString plainCaption(const QString &text)
{
    QString s = text;
    // A mnemonic "&" is not drawn; "&&" draws one.
    s.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(QChar(1), u'&');
    return s;
}

int widestLine(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// A control whose text the rule keeps whole, and that no layout sizes.
bool ruled(const QWidget *w)
{
    if (!w || w->isWindow() || !w->parentWidget() || w->parentWidget()->layout())
        return false;
    if (qobject_cast<const QToolButton *>(w))
        return false;
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w)
           || qobject_cast<const QLineEdit *>(w);
}

// How far to the right w may grow: to the next visible control beside it
// (one that overlaps its rows and starts to its right) or the parent's edge.
int roomRight(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    int limit = parent->contentsRect().right() + 1;
    const QRect g = w->geometry();
    for (const QObject *o : parent->children()) {
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!s || s == w || s->isWindow() || !s->isVisibleTo(parent))
            continue;
        const QRect sg = s->geometry();
        if (sg.left() <= g.left() || sg.top() > g.bottom() || sg.bottom() < g.top())
            continue;
        if (sg.left() < g.right() + 1)
            continue;   // already overlapping: it does not limit the caption
        limit = std::min(limit, sg.left() - 1);
    }
    return limit - g.left();
}

// How much of w's width shows: a control stacked above it that starts
// inside it (to the right of its left edge, on its rows) hides the rest.
int shownWidth(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    const QRect g = w->geometry();
    int shown = g.width();
    bool above = false;
    for (const QObject *o : parent->children()) {
        if (o == w) {
            above = true;
            continue;
        }
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!above || !s || s->isWindow() || !s->isVisibleTo(parent))
            continue;
        const QRect sg = s->geometry();
        if (sg.left() <= g.left() || sg.left() > g.right() || sg.top() > g.bottom() || sg.bottom() < g.top())
            continue;
        shown = std::min(shown, sg.left() - g.left());
    }
    return shown;
}

// How far down w may grow: to the next visible control below it (one that
// overlaps its columns and starts below its top) or the parent's edge.
int roomBelow(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    int limit = parent->contentsRect().bottom() + 1;
    const QRect g = w->geometry();
    for (const QObject *o : parent->children()) {
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!s || s == w || s->isWindow() || !s->isVisibleTo(parent))
            continue;
        const QRect sg = s->geometry();
        if (sg.top() <= g.top() || sg.left() > g.right() || sg.right() < g.left())
            continue;
        if (sg.top() < g.bottom() + 1)
            continue;   // already overlapping: it does not limit the caption
        limit = std::min(limit, sg.top());
    }
    return limit - g.top();
}

// The height a caption's face needs.
int textHeightNeeded(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || textWidthNeeded(w) == 0)
        return 0;
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        const QMargins m = label->contentsMargins();
        return w->fontMetrics().height() + 2 * label->margin() + m.top() + m.bottom();
    }
    return w->fontMetrics().height();
}

}  // namespace

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

int textWidthNeeded(const QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return 0;
        QString text = label->text();
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setHtml(text);
            text = doc.toPlainText();
        } else if (label->buddy()) {
            text = plainCaption(text);
        }
        int indent = label->indent();
        if (indent < 0)
            indent = label->frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2 : 0;
        const QMargins m = label->contentsMargins();
        return widestLine(fm, text) + 2 * label->margin() + indent + m.left() + m.right();
    }
    if (const auto *box = qobject_cast<const QCheckBox *>(w))
        return box->text().isEmpty() ? 0 : box->sizeHint().width();
    if (const auto *option = qobject_cast<const QRadioButton *>(w))
        return option->text().isEmpty() ? 0 : option->sizeHint().width();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return 0;
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        return widestLine(fm, plainCaption(button->text())) + margin + 2 * frame;
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal)
            return 0;
        const QMargins m = edit->contentsMargins() + edit->textMargins();
        const int frame = edit->hasFrame() ? w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) : 0;
        // The line edit keeps a small margin on each side of its text.
        return fm.horizontalAdvance(edit->text()) + m.left() + m.right() + 2 * frame + 4 + 1;
    }
    return 0;
}

bool fitText(QWidget *w)
{
    if (!ruled(w))
        return true;
    int need = textWidthNeeded(w);
    int high = textHeightNeeded(w);
    if (need <= shownWidth(w) && high <= w->height())
        return true;
    if (need > w->width()) {
        const int room = roomRight(w);
        if (room > w->width())
            w->resize(std::min(need, room), w->height());
    }
    // A caption taller than its control (a larger face) takes the room
    // below it that nothing else uses.
    if (high > w->height()) {
        const int room = roomBelow(w);
        if (room > w->height())
            w->resize(w->width(), std::min(high, room));
    }
    if (need <= shownWidth(w) && high <= w->height())
        return true;
    // A box's value is the user's: it is never drawn smaller.
    if (qobject_cast<QLineEdit *>(w))
        return false;
    // No more room: a smaller face, down to the smallest that still reads.
    QFont f = w->font();
    qreal size = f.pointSizeF();
    if (size <= 0)
        return false;
    const int shown = shownWidth(w);
    while ((need > shown || high > w->height()) && size - 0.5 >= SmallestFace) {
        size -= 0.5;
        f.setPointSizeF(size);
        w->setFont(f);
        need = textWidthNeeded(w);
        high = textHeightNeeded(w);
    }
    return need <= shown && high <= w->height();
}

namespace {

// Applies the sizing rule when a control shows and when the texts of a
// container's controls change (a visible control whose text changes asks
// its container to lay it out again).
class TextFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        // A face that changes while the control shows (the desktop's
        // settings give the program another one) is fitted as on showing.
        const bool refit = type == QEvent::Show
                           || (type == QEvent::FontChange && watched->isWidgetType()
                               && static_cast<QWidget *>(watched)->isVisible());
        if ((refit || type == QEvent::LayoutRequest) && !m_busy && watched->isWidgetType()) {
            m_busy = true;
            auto *w = static_cast<QWidget *>(watched);
            if (refit)
                fitText(w);
            if (!w->layout()) {
                for (QObject *o : w->children()) {
                    auto *c = qobject_cast<QWidget *>(o);
                    if (c && !c->isWindow() && c->isVisibleTo(w))
                        fitText(c);
                }
            }
            m_busy = false;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_busy = false;
};

}  // namespace

namespace {

// The classes of controls a desktop theme may give fonts of their own
// (larger than the program's, say): in the fixed layouts they keep the
// program's face, or their captions would be cut.
const char *const kThemedClasses[] = {
    "QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QToolButton", "QLineEdit", "QComboBox",
    "QComboLineEdit", "QComboMenuItem", "QAbstractItemView", "QListView", "QHeaderView", "QTabBar",
    "QGroupBox", "QAbstractSpinBox", "QTextEdit", "QPlainTextEdit"};

void applyProgramFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    font.setStretch(QFont::SemiCondensed);
    QApplication::setFont(font);
    for (const char *name : kThemedClasses)
        QApplication::setFont(font, name);
}

// A desktop theme that changes gives its classes their fonts again: the
// program's face is put back once the change has gone round.
class ThemeFontKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::ThemeChange && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, [this] {
                applyProgramFont();
                m_pending = false;
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_pending = false;
};

}  // namespace

void setProgramLook(QApplication &app)
{
    // The windows are laid out in twips for an 8-point face; a narrow one
    // where the desktop has it.
    applyProgramFont();
    static ThemeFontKeeper *keeper = nullptr;
    if (!keeper) {
        keeper = new ThemeFontKeeper(&app);
        app.installEventFilter(keeper);
    }
    showKeyboardFocus();
    static TextFitter *fitter = nullptr;
    if (!fitter) {
        fitter = new TextFitter(&app);
        app.installEventFilter(fitter);
    }
}

void fitToScreen(QWidget *window)
{
    QWidget *anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the window manager's title bar and edges. Where the window
    // goes on the screen its dialog code decides (it keeps it on the screen).
    const QSize free = screen->availableGeometry().size() - QSize(8, 32);
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    const QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    if (size.width() <= free.width() && size.height() <= free.height())
        return;
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    window->resize(size.boundedTo(free).expandedTo(least));
}

void chainTabOrder(const QList<QWidget *> &controls)
{
    QWidget *previous = nullptr;
    for (QWidget *control : controls) {
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace tv
