// Type-ahead box: typing selects the first list entry that begins with the typed text.
#include "cards/ItemSelector.h"

#include "platform/Twips.h"

#include <QKeyEvent>
#include <QResizeEvent>

namespace tv {

ItemSelector::ItemSelector(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ItemSelector"));
    EnterText = new QLineEdit(this);
    EnterText->setObjectName(QStringLiteral("EnterText"));
    EnterText->move(0, 0);
    EnterText->installEventFilter(this);
    connect(EnterText, &QLineEdit::textChanged, this, &ItemSelector::EnterText_Change);
    setFocusProxy(EnterText);
    setFixedHeight(twipsToPx(HeightTw));
    resize(twipsToPx(DefaultWidthTw), twipsToPx(HeightTw));
    EnterText->resize(twipsToPx(DefaultWidthTw), twipsToPx(HeightTw));
}

QSize ItemSelector::sizeHint() const
{
    return {EnterText->width(), twipsToPx(HeightTw)};
}

void ItemSelector::SetWidth(int newwidth)
{
    const int px = twipsToPx(newwidth);
    EnterText->resize(px, EnterText->height());
    resize(px, height());
    setMinimumWidth(px);
    updateGeometry();
}

void ItemSelector::SetChildCtrl(QListWidget *lContr)
{
    m_typeAhead.setList(lContr);
}

void ItemSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    EnterText->resize(EnterText->width(), twipsToPx(HeightTw));
}

bool ItemSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EnterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit OnPressEnter();
            return true;   // the dialog's buttons do not see it
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ItemSelector::EnterText_Change(const QString &text)
{
    m_typeAhead.find(text);
}

ListTypeAhead::ListTypeAhead(QObject *parent) : QObject(parent) {}

void ListTypeAhead::setList(QListWidget *list)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_typedPick = QPersistentModelIndex();
    // An entry the user presses is the user's pick from then on.
    if (list)
        connect(list, &QListWidget::itemPressed, this, [this] { m_typedPick = QPersistentModelIndex(); });
}

void ListTypeAhead::find(const QString &text)
{
    QListWidget *list = m_list;
    if (!list)
        return;
    const int k = int(text.size());
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (item->text().left(k).compare(text, Qt::CaseInsensitive) != 0)
            continue;
        QItemSelectionModel *sel = list->selectionModel();
        const QModelIndex index = list->model()->index(i, 0);
        if (list->selectionMode() == QAbstractItemView::SingleSelection) {
            sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
        // Where several entries can be picked, the match is shown picked
        // too, so that the user sees what OK and Delete act on; the entry
        // an earlier match picked is let go again, while what the user
        // picked stays.
        QListWidgetItem *previous = m_typedPick.isValid() ? list->item(m_typedPick.row()) : nullptr;
        if (previous != item) {
            m_typedPick = QPersistentModelIndex();
            if (previous)
                previous->setSelected(false);
        }
        if (!item->isSelected()) {
            item->setSelected(true);
            m_typedPick = QPersistentModelIndex(index);
        }
        sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        list->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return;
    }
}

}  // namespace tv
