// Saving and listing queries: a new query's columns and name, the saved-query list, the name dialog.
#include "search/SelectFields.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "search/ResultQuery.h"
#include "search/SearchCommon.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/SavedQueries.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace tv {

namespace {

// A list box with its name, tip and selection mode; in single-selection mode the current item is
// kept selected.
QListWidget *list(QWidget *parent, const char *name, const QString &tip, QAbstractItemView::SelectionMode mode)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setToolTip(tip);
    l->setSelectionMode(mode);
    if (mode == QAbstractItemView::SingleSelection) {
        // The row the focus frame shows is the chosen one: what OK and
        // Enter act on.
        QObject::connect(l, &QListWidget::currentItemChanged, l, [](QListWidgetItem *now) {
            // Moving with the keys changes the current item; selecting it here keeps currentItem
            // and the selection in step, which Command1_Click and cmdDel_Click both require.
            if (now && !now->isSelected())
                now->setSelected(true);
        });
    }
    return l;
}

// Shows the wait cursor for as long as it lives. restore() ends it early, before a message box;
// afterwards m_on is false, so the destructor does not pop the override a second time.
class WaitPointer
{
public:
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { restore(); }
    void restore()
    {
        if (m_on) {
            QApplication::restoreOverrideCursor();
            m_on = false;
        }
    }

private:
    bool m_on = true;
};

// The main field as MainData spells its column.
QString mainColumn()
{
    // Unlike mainField, a name that MainData lacks is returned as GetMainFieldName gave it instead
    // of throwing.
    const QString name = GetMainFieldName();
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    const int i = rs.fieldIndex(name);
    const QString found = i >= 0 ? rs.fieldName(i) : name;
    rs.Close();
    return found;
}

QString bracketed(const QString &name)
{
    // A name holding a bracket would end the bracketed SQL name early, so it raises an engine
    // error, which Ok_Click shows as a message.
    if (name.contains(u'[') || name.contains(u']'))
        throw dao::EngineError(dao::EngineError::General, QStringLiteral("Invalid name."));
    return u'[' + name + u']';
}

QString forbiddenMessage()
{
    // The forbidden characters come on a second line after a run of blanks, followed by one blank.
    return QStringLiteral("This string cannot contain any of the following characters:") + QStringLiteral("\r\n")
           + QString(23, u' ') + ForbiddenNameChars() + u' ';
}

bool hasForbiddenChar(const QString &name)
{
    // Each character is tested on its own, so one invalid character is enough to refuse the whole
    // name.
    for (QChar c : name) {
        if (IsInvalidNameChar(QString(c)))
            return true;
    }
    return false;
}

}  // namespace

// ===========================================================================
// SelectFields

SelectFields::SelectFields(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectFields"));
    setWindowTitle(QStringLiteral("Choice of Query Fields"));

    auto *lbl1 = new QLabel(QStringLiteral("General List  of Fields"), this);
    List1 = list(this, "List1",
                 QStringLiteral("Choose the Desired Fields and Transfer them with the Arrows in order to Include them in the Queries"),
                 QAbstractItemView::MultiSelection);
    auto *lbl2 = new QLabel(QStringLiteral("Query Field List"), this);
    List2 = list(this, "List2", QStringLiteral("List  of Fields that Will Appear in Your Query"), QAbstractItemView::MultiSelection);
    addItem = button(this, "addItem", QStringLiteral(">"), QStringLiteral("First Choose the Desired Fields and then Transfer the Fields with the Arrows"));
    AddAll = button(this, "AddAll", QStringLiteral("Select All"), QStringLiteral("Transfer All Fields in List to Query"));
    MinusItem = button(this, "MinusItem", QStringLiteral("<"),
                       QStringLiteral("Choose Fields and Click Arrow to Return Field from Query List  to General List"));
    RemoveAll = button(this, "RemoveAll", QStringLiteral("Clear"), QStringLiteral("Choose Fields you Wish to Delete and Click Here"));
    auto *lblName = new QLabel(QStringLiteral("Query Name"), this);
    NameQuery = new QLineEdit(this);
    NameQuery->setObjectName(QStringLiteral("NameQuery"));
    NameQuery->setToolTip(QStringLiteral("Enter Query Name"));
    Ok = button(this, "Ok", QStringLiteral("OK"), QStringLiteral("Click OK Only After Choosing Query Fields"));
    Cancel = button(this, "Cancel", QStringLiteral("Cancel"), QStringLiteral("Click to Exit "));
    CmdHelp = button(this, "CmdHelp", QStringLiteral("Help"), QStringLiteral("Click for Help"));

    auto *g = new QGridLayout(this);
    g->addWidget(lbl1, 0, 0);
    g->addWidget(lbl2, 0, 2);
    g->addWidget(List1, 1, 0, 4, 1);
    g->addWidget(addItem, 1, 1);
    g->addWidget(AddAll, 2, 1);
    g->addWidget(MinusItem, 3, 1);
    g->addWidget(RemoveAll, 4, 1);
    g->addWidget(List2, 1, 2, 4, 1);
    g->addWidget(lblName, 5, 0);
    g->addWidget(NameQuery, 5, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    buttons->addWidget(CmdHelp);
    g->addLayout(buttons, 6, 0, 1, 3);

    // Tab goes as the window reads: the field list, the buttons between
    // the lists, the query's list, its name.
    QWidget *order[] = {List1, addItem, AddAll, MinusItem, RemoveAll, List2, NameQuery, Ok, Cancel, CmdHelp};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    connect(addItem, &QPushButton::clicked, this, &SelectFields::addItem_Click);
    connect(AddAll, &QPushButton::clicked, this, &SelectFields::AddAll_Click);
    connect(MinusItem, &QPushButton::clicked, this, &SelectFields::MinusItem_Click);
    connect(RemoveAll, &QPushButton::clicked, this, &SelectFields::RemoveAll_Click);
    connect(Ok, &QPushButton::clicked, this, &SelectFields::Ok_Click);
    connect(Cancel, &QPushButton::clicked, this, &SelectFields::Cancel_Click);
    setWindowKeys(this, Ok, Cancel);
    connect(CmdHelp, &QPushButton::clicked, this, &SelectFields::CmdHelp_Click);
    // Form_Load runs from the constructor, so the field list is full before the dialog is first
    // shown.
    Form_Load();
}

void SelectFields::Form_Load()
{
    try {
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
        // Reading starts at field index 2, so MainData's first two fields never appear; Remarks
        // and every field whose name starts with s_ are left out too.
        for (int i = 2; i < rs.FieldCount(); ++i) {
            const QString name = rs.fieldName(i);
            if (name == QLatin1String("Remarks") || name.startsWith(QLatin1String("s_")))
                continue;
            addSortedItem(List1, name);
        }
        rs.Close();
        // One more entry, taken from the string table, is sorted in among the field names.
        addSortedItem(List1, LoadResString(11090));
    } catch (const dao::EngineError &e) {
        // Fields that cannot be read are no file without fields.
        if (ShowFileFault(e))
            List1->clear();
    } catch (...) {
    }
}

void SelectFields::addItem_Click()
{
    // Each selected field is copied once: a name already in List2 (exact, case-sensitive match) is
    // skipped. Either way its selection in List1 is cleared, and addSortedItem keeps List2 in
    // order.
    for (int i = 0; i < List1->count(); ++i) {
        QListWidgetItem *item = List1->item(i);
        if (!item->isSelected())
            continue;
        if (List2->findItems(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            addSortedItem(List2, item->text());
        item->setSelected(false);
    }
}

void SelectFields::AddAll_Click()
{
    // Selecting everything and then reusing addItem_Click keeps the no-duplicates rule in one
    // place.
    for (int i = 0; i < List1->count(); ++i)
        List1->item(i)->setSelected(true);
    addItem_Click();
}

void SelectFields::MinusItem_Click()
{
    // Going from the end keeps the indexes of rows not yet visited valid while rows are taken out;
    // takeItem hands the item over and delete frees it.
    for (int i = List2->count() - 1; i >= 0; --i) {
        if (List2->item(i)->isSelected())
            delete List2->takeItem(i);
    }
}

void SelectFields::RemoveAll_Click()
{
    List2->clear();
}

void SelectFields::Ok_Click()
{
    // The wait cursor lasts until the function returns; each early exit that shows a message calls
    // restore first.
    WaitPointer wait;
    try {
        // The columns always start with [Index@] and the main field, followed by List2's fields in
        // list order, so a query with no chosen fields still has two columns. Example: main column
        // Company and List2 holding City give [Index@],[Company],[City].
        QString columns = QStringLiteral("[Index@],") + bracketed(mainColumn());
        for (int i = 0; i < List2->count(); ++i)
            columns += u',' + bracketed(trimBlanks(List2->item(i)->text()));

        QString n = trimBlanks(NameQuery->text());
        if (n.isEmpty()) {
            // An empty name is replaced by a default from the string table, which also appears in
            // the box.
            NameQuery->setText(LoadResString(11183));
            n = LoadResString(11183);
        }
        // A name holding "&", brackets and the like could neither be listed
        // nor serve as a base query: refuse it like the design windows do.
        if (hasForbiddenChar(n)) {
            wait.restore();
            MsgBox(forbiddenMessage(), vbOKOnly | vbInformation);
            NameQuery->setFocus();
            return;
        }
        if (HasControlChar(n)) {
            wait.restore();
            MsgBox(ControlCharMessage(), vbOKOnly | vbInformation);
            NameQuery->setFocus();
            return;
        }
        // The subquery's name is reserved whatever its letter case; the box is emptied so the user
        // types another name.
        if (QString::compare(n, pszSubQuery, Qt::CaseInsensitive) == 0) {
            wait.restore();
            MsgBox(LoadResString(11014), vbOKOnly);
            NameQuery->clear();
            NameQuery->setFocus();
            return;
        }
        // The query is stored under the name with '&' appended; SelectNameQuery appends the same
        // suffix when it looks a title up.
        const QString stored = n + u'&';
        // The statement is SELECT, the columns, FROM MainData, then strStar as it stands.
        const QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM  MainData ") + strStar;
        bool replace = false;
        // An existing query of that name is replaced only on OK; Cancel leaves both the old query
        // and the dialog as they are.
        if (QueryExists(stored)) {
            const int answer = MsgBox(LoadResString(11072), vbOKCancel);
            wait.restore();
            if (answer == vbCancel)
                return;
            replace = true;
        }
        // The query it replaces goes in the same transaction that stores
        // the new one: on any failure it stays as it was.
        dao::inOneTransaction(Db, [&] {
            // The contains check skips the delete when the query is already gone by the time the
            // transaction runs.
            if (replace && Db.QueryDefs().contains(stored))
                Db.QueryDefs().Delete(stored);
            Db.CreateQueryDef(stored, sql);
        });
        // The last query is the new one only once it is stored.
        if (Main *main = Main::instance())
            main->szLastQuery = stored;
        // The dialog is accepted first, and only then is the stored query's result shown.
        accept();
        ShowQueryResult(stored);
    } catch (const dao::EngineError &e) {
        // Not stored (another program holds the card file, or stored the
        // name meanwhile): the dialog stays open with what was entered.
        wait.restore();
        MsgBox(e.description(), vbExclamation);
    } catch (...) {
        // the dialog stays open with what was entered
    }
}

void SelectFields::Cancel_Click()
{
    // Leaving without a query brings the card back in the main window.
    reject();
    if (Main *main = Main::instance())
        main->ShowCard();
}

void SelectFields::CmdHelp_Click()
{
    try {
        WinHelp(this, GetProgramFolder() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpQueries);
    } catch (...) {
    }
}

// ===========================================================================
// SelectNameQuery

SelectNameQuery::SelectNameQuery(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectNameQuery"));
    setWindowTitle(QStringLiteral("Query List"));
    // With a single selection and the current row kept selected, OK, Delete and a double-click all
    // act on the highlighted query.
    lstQuery = list(this, "lstQuery", QString(), QAbstractItemView::SingleSelection);
    Command1 = button(this, "Command1", QStringLiteral("OK"), QStringLiteral("Choose Name of Query and Click to View"));
    cmdDel = button(this, "cmdDel", QStringLiteral("Delete"), QStringLiteral("Choose a Query and Click to Delete"));
    Command2 = button(this, "Command2", QStringLiteral("Cancel"), QStringLiteral("Click to Exit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(cmdDel);
    buttons->addWidget(Command2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(lstQuery, 1);
    v->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &SelectNameQuery::Command1_Click);
    // A double-click runs the same code as OK.
    connect(lstQuery, &QListWidget::itemDoubleClicked, this, &SelectNameQuery::Command1_Click);
    connect(cmdDel, &QPushButton::clicked, this, &SelectNameQuery::cmdDel_Click);
    connect(Command2, &QPushButton::clicked, this, &SelectNameQuery::Command2_Click);
    setWindowKeys(this, Command1, Command2);
}

void SelectNameQuery::showEvent(QShowEvent *e)
{
    // The list is filled on the first show only. When reading fails, reject is queued rather than
    // called, so the dialog closes after showEvent has finished.
    QDialog::showEvent(e);
    // A list that could not be read is no list: the window closes again.
    if (!m_filled && !Form_Activate())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

bool SelectNameQuery::Form_Activate()
{
    // m_filled is set before the attempt, so a failed read is not tried again on a later show.
    m_filled = true;
    try {
        lstQuery->clear();
        for (const QString &title : SavedQueryTitles())
            addSortedItem(lstQuery, title);
        // The first query becomes current, which the selection hook turns into a selection, so OK
        // works at once.
        if (lstQuery->count() > 0)
            lstQuery->setCurrentRow(0);
    } catch (const dao::EngineError &e) {
        // When ShowFileFault returns true, the list is emptied and false tells showEvent to close
        // the dialog; other failures leave the dialog open with whatever was read.
        if (ShowFileFault(e)) {
            lstQuery->clear();
            return false;
        }
    } catch (...) {
    }
    return true;
}

void SelectNameQuery::Command1_Click()
{
    try {
        QListWidgetItem *item = lstQuery->currentItem();
        // Nothing happens unless the current item is also selected.
        if (!item || !item->isSelected())
            return;
        const QString stored = item->text() + u'&';
        // A saved query that fails to open is deleted from the card file, if it still exists
        // there, and removed from the list instead of being shown.
        if (QueryOpenFails(stored)) {
            if (QueryExists(stored))
                Db.QueryDefs().Delete(stored);
            delete lstQuery->takeItem(lstQuery->row(item));
            return;
        }
        // szLastQuery changes only for a query that opened.
        if (Main *main = Main::instance())
            main->szLastQuery = stored;
        accept();
        ShowQueryResult(stored);
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void SelectNameQuery::cmdDel_Click()
{
    try {
        QListWidgetItem *item = lstQuery->currentItem();
        if (!item || !item->isSelected())
            return;
        const QString stored = item->text() + u'&';
        // When the stored name no longer exists, the item stays in the list untouched.
        if (!QueryExists(stored))
            return;
        // The item leaves the list only after the delete succeeded; if the delete throws, the item
        // stays.
        Db.QueryDefs().Delete(stored);
        delete lstQuery->takeItem(lstQuery->row(item));
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void SelectNameQuery::Command2_Click()
{
    reject();
    if (Main *main = Main::instance())
        main->ShowCard();
}

// ===========================================================================
// frmSaveQuery

frmSaveQuery::frmSaveQuery(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSaveQuery"));
    setWindowTitle(QStringLiteral(" Name for Query"));
    auto *lbl = new QLabel(QStringLiteral("Name of  Query"), this);
    NameQuery = new QLineEdit(this);
    NameQuery->setObjectName(QStringLiteral("NameQuery"));
    NameQuery->setToolTip(QStringLiteral("Enter Query Name"));
    // The event filter watches the name box for characters a query name may not hold.
    NameQuery->installEventFilter(this);
    Ok = button(this, "Ok", QStringLiteral("OK"), QStringLiteral("Click OK to Confirm"));
    Cancel = button(this, "Cancel", QStringLiteral("Cancel"), QStringLiteral("Click in order to Exit this Screen"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    auto *v = new QVBoxLayout(this);
    v->addWidget(lbl);
    v->addWidget(NameQuery);
    v->addLayout(buttons);
    connect(Ok, &QPushButton::clicked, this, &frmSaveQuery::Ok_Click);
    connect(Cancel, &QPushButton::clicked, this, &frmSaveQuery::Cancel_Click);
    setWindowKeys(this, Ok, Cancel);
}

bool frmSaveQuery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NameQuery) {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // A printable key whose character is invalid marks the box, and on that key's release
            // the whole box is emptied, not just that character.
            if (!text.isEmpty() && text.at(0).isPrint() && IsInvalidNameChar(text.left(1)))
                m_refused = true;
        } else if (event->type() == QEvent::KeyRelease && m_refused) {
            m_refused = false;
            NameQuery->clear();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSaveQuery::Ok_Click()
{
    // An empty name becomes a default from the string table before the dialog is accepted.
    if (NameQuery->text().isEmpty())
        NameQuery->setText(LoadResString(11117));
    accept();
}

void frmSaveQuery::Cancel_Click()
{
    reject();
}

}  // namespace tv
