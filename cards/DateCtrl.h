// Date field control: the date box of a card's date field with its reminder mark.
// The date box of a card's date field, with the reminder indicator that
// stands at its left edge while the field has an active reminder.
//
// The control also carries the reminder state of its field for the card
// forms (IsActive, strAgents); it stores nothing itself. The forms read
// that state when they save a card and set it when they show one; the
// reminder dialog edits it.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace tv {

class DateCtrl : public QWidget
{
    Q_OBJECT
    // Not stored: a new control (also one loaded into an indexed set)
    // starts from the defaults, never from another control's state.
    Q_PROPERTY(QString Text READ Text STORED false)
    Q_PROPERTY(bool IsActive READ IsActive STORED false)

public:
    explicit DateCtrl(QWidget *parent = nullptr);

    // Not used by the control; kept for its hosts.
    QStringList colAgents;
    // The agents to remind, joined by ","; the hosts read and write it.
    QString strAgents;

    QString Text() const;
    // Dates are shown in the short date form with four-digit years; Null
    // gives the empty text; any other value its text form.
    void setText(const QVariant &vNewValue);

    // Whether the user typed the text (rather than the program setting it).
    bool Typed() const { return m_typed; }

    bool IsActive() const { return m_active; }
    // True (a Boolean True or the number -1) switches the reminder on and
    // shows the indicator; any other value switches it off.
    void setIsActive(const QVariant &vNewValue);

    bool Locked() const;
    void setLocked(const QVariant &vNewValue);

    // Background colour of the date box, as a blue-green-red value (or a
    // system colour, &H800000nn). A value that is no colour is ignored.
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(const QVariant &vNewValue);

    // Date box background = the system's button face. Invokable: the card
    // layout, which knows the control only as a widget, calls both.
    Q_INVOKABLE void SetBackGround();
    // Date box text colour = black.
    Q_INVOKABLE void SetForeColor();

    QLineEdit *DateVal() const { return m_dateVal; }
    QLabel *Picture1() const { return m_picture; }

    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();
    // A character typed in the date box; setting KeyAscii to 0 drops it,
    // another value types that character instead.
    void KeyPress(qint16 &KeyAscii);
    void Change();
    // The desktop's key for opening a list (F4, Alt+Down) in the date box:
    // the forms open Date Setting as for a click.
    void OpenRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();
    void applyColors();
    bool handleKey(QKeyEvent *event);

    QLineEdit *m_dateVal;
    QLabel *m_picture;
    bool m_active = false;
    bool m_typed = false;
    qint32 m_backColor;
    qint32 m_foreColor;
    bool m_skipClick = false;    // the release that ends a double click
    bool m_forwardingKey = false;
};

}  // namespace tv
