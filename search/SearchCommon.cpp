/*
 * Shared pieces of the search and list windows: lookups of column names in the open card file,
 * builders that make a list window's tabs, grids, sort heads and button rows, ordered insertion
 * into list and combo boxes, and the step from a list row to the card form. The builders only
 * create and arrange widgets; none of them connects a signal. listTabs adds every page before
 * building any of them. GoToListedCard closes the other child windows before it changes
 * CurrentCardIndex, so their save questions still see the old card.
 */
#include "search/SearchCommon.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/RecordsetModel.h"
#include "platform/ToggleHeads.h"
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "store/DesignQueries.h"
#include "store/Global.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv {

QString fieldOf(const QString &table, const QString &name)
{
    dao::Recordset rs = Db.OpenRecordset(table, dao::dbOpenTable);
    const int i = rs.fieldIndex(name);
    const QString found = i >= 0 ? rs.fieldName(i) : QString();
    // The recordset is closed before the throw, so a missing name does not leave the table open.
    rs.Close();
    if (i < 0)
        throw dao::EngineError(dao::EngineError::NotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    return found;
}

QString mainField()
{
    // Read as GetMainFieldName reads it, but a file that cannot be read is
    // said so (after one wait for the program that holds it), never taken
    // for a file without a main field.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * FROM Location where Tab = 0 AND Type = 0"));
    // An empty result passes an empty name on to fieldOf, which throws unless MainData has a field
    // of that name.
    const QString name = rs.Eof() ? QString() : rs.Fields(QStringLiteral("Name")).toString();
    rs.Close();
    return fieldOf(QStringLiteral("MainData"), name);
}

QString bracket(const QString &name)
{
    return u'[' + name + u']';
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &tip)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(tip);
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip, bool bold)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    // Without auto-default, a button that gets focus does not become the dialog's default, so
    // Enter does not press whichever button last had focus.
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    return b;
}

QTabWidget *listTabs(QWidget *form, const QList<ListTab> &tabs)
{
    auto *tabWidget = new QTabWidget(form);
    tabWidget->setObjectName(QStringLiteral("SSTab1"));
    QList<QWidget *> pages;
    for (const ListTab &tab : tabs) {
        // Pages are made without a parent; addTab reparents each one into the tab widget.
        pages.append(new QWidget);
        tabWidget->addTab(pages.last(), tab.first);
    }
    // Builders run only after every page is in place, so each builder runs with all tabs already
    // in SSTab1.
    for (qsizetype i = 0; i < tabs.size(); ++i)
        tabs.at(i).second(pages.at(i));
    // The tab widget alone fills form through this layout; form must not already have a layout.
    auto *v = new QVBoxLayout(form);
    v->addWidget(tabWidget);
    return tabWidget;
}

FlexGrid *listGrid(QWidget *parent, const char *name)
{
    auto *g = new FlexGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

ToggleHeads *sortHeads(QWidget *parent, const char *name, const QStringList &captions, const QStringList &tips,
                       const QList<int> &widthsTwips, int pressed)
{
    auto *heads = new ToggleHeads(QString::fromLatin1(name), int(captions.size()), parent);
    // tips must hold at least as many entries as captions, since tips.at(i) is read for each
    // caption.
    for (int i = 0; i < captions.size(); ++i) {
        heads->button(i)->setText(captions.at(i));
        heads->button(i)->setToolTip(tips.at(i));
    }
    heads->setWidthsTwips(widthsTwips);
    heads->setPressed(pressed, true);
    return heads;
}

QWidget *headedGrid(QWidget *parent, ToggleHeads *heads, FlexGrid *grid, bool fixedSize)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    heads->setParent(box);
    grid->setParent(box);
    // With fixedSize, heads and grid keep their own size hints and sit at the left; otherwise the
    // grid gets stretch 1 and all the spare height.
    if (fixedSize) {
        v->addWidget(heads, 0, Qt::AlignLeft);
        v->addWidget(grid, 0, Qt::AlignLeft);
    } else {
        v->addWidget(heads);
        v->addWidget(grid, 1);
    }
    heads->followColumns(grid);
    return box;
}

QHBoxLayout *listButtonRow(QPushButton *go, QPushButton *print, QPushButton *help)
{
    auto *row = new QHBoxLayout;
    row->addWidget(go);
    row->addWidget(print);
    // The stretch pushes help to the right edge.
    row->addStretch(1);
    row->addWidget(help);
    return row;
}

namespace {

// Where text goes in a list kept in order: in the order of the card file's
// texts, as every list of the program sorts ("Ärger" and "ägypten" under
// A), after the equal ones.
template <class TextAt>
int sortedPosition(int count, TextAt textAt, const QString &text)
{
    // Binary search for the first item that sorts after text; the items must already be in that
    // order. Example: items A, B, B, C and text B: mid 2 (B) is not greater, so low becomes 3; mid
    // 3 (C) is greater, so high becomes 3; the result is 3, right after the last B.
    int low = 0;
    int high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (dao::text::compareTexts(textAt(mid), text) > 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

}  // namespace

void addSortedItem(QListWidget *list, const QString &text)
{
    list->insertItem(sortedPosition(list->count(), [list](int i) { return list->item(i)->text(); }, text), text);
}

int addSortedItem(QComboBox *list, const QString &text)
{
    const int pos = sortedPosition(list->count(), [list](int i) { return list->itemText(i); }, text);
    list->insertItem(pos, text);
    return pos;
}

void GoToListedCard(PictureForm *list, qint32 card)
{
    Main *main = Main::instance();
    // Without a main window there is nowhere to show a card, so nothing happens.
    if (!main)
        return;
    // The QPointers let the later steps check whether the list and its frame still exist after
    // UnloadChildForms.
    QPointer<PictureForm> self(list);
    QPointer<QWidget> frame(list->frameWindow());
    const bool wasShown = frame && !frame->isHidden();
    // The list is hidden while the other windows close, and wasShown records whether to bring it
    // back.
    if (frame)
        frame->hide();
    main->UnloadChildForms();
    // CardDirty still set means a card form kept unsaved changes: the current card stays, and the
    // list comes back only if it still exists and was on screen before.
    if (CardDirty) {
        if (self && frame && wasShown)
            self->Show();
        return;
    }
    CurrentCardIndex = card;
    if (frame)
        frame->close();
    main->ShowCard();
}

void GoToCardOfRow(PictureForm *list, FlexGrid *grid)
{
    // Any exception, such as a card file that cannot be read, is swallowed, and the move simply
    // does not happen.
    try {
        // Row 0 is the header row, so fewer than two rows means no data, and grid row r is model
        // row r - 1.
        if (grid->Rows() < 2 || grid->Row() < 1)
            return;
        bool ok = false;
        const qint64 wide = grid->model()->cell(grid->Row() - 1, 0).toLongLong(&ok);
        // A cell that is not a number, or whose number lies outside qint32, is ignored rather than
        // cut down to fit.
        if (!ok || wide < INT32_MIN || wide > INT32_MAX)
            return;
        GoToListedCard(list, qint32(wide));
    } catch (...) {
    }
}

void ClearSeekBox()
{
    if (Main *main = Main::instance())
        main->txtSeek->clear();
}

void ShowSearchHelp(QWidget *window)
{
    try {
        // Failures of the help call are swallowed, so they never reach the caller.
        WinHelp(window, GetProgramFolder() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpSearch);
    } catch (...) {
    }
}

}  // namespace tv
