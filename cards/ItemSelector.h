// Type-ahead box: typing selects the first list entry that begins with the typed text.
// The type-ahead box over a list: typing makes the first list entry that
// begins with the typed text (letter case ignored) the list's current
// entry and its first visible one. The value pick-list dialogs and the
// text-criterion dialog carry it.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

namespace tv {

// The search behind a type-ahead box: find(text) makes the first entry of
// the list that begins with text (letter case ignored) current, first
// visible and shown picked.
class ListTypeAhead : public QObject
{
    Q_OBJECT
public:
    explicit ListTypeAhead(QObject *parent = nullptr);
    void setList(QListWidget *list);
    void find(const QString &text);

private:
    QPointer<QListWidget> m_list;
    // The entry the typing itself picked (not the user), if any.
    QPersistentModelIndex m_typedPick;
};

class ItemSelector : public QWidget
{
    Q_OBJECT
public:
    // Height of the control, twips; it keeps it whatever its host sets.
    static constexpr int HeightTw = 315;
    static constexpr int DefaultWidthTw = 2300;

    explicit ItemSelector(QWidget *parent = nullptr);

    // The width of the control and its text box, twips.
    void SetWidth(int newwidth);
    // The list the typing searches.
    void SetChildCtrl(QListWidget *lContr);

    QLineEdit *EnterText;

    QSize sizeHint() const override;

signals:
    // Enter was pressed in the text box.
    void OnPressEnter();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EnterText_Change(const QString &text);

    ListTypeAhead m_typeAhead;
};

}  // namespace tv
