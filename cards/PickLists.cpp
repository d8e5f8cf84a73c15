// Value pick lists ("Update Card Fields"): pick, add and delete the listed values of a text field.
#include "cards/PickLists.h"

#include "cards/CardEditing.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "store/Global.h"
#include "platform/WindowKeys.h"
#include "store/Utilities.h"

#include <QKeyEvent>

namespace tv {

namespace {

const QString kApostropheMessage = QStringLiteral("This string cannot contain the apostrophe ( ' ) character");

// Tells the user why a change of the value table was not saved when the
// card file itself refused it (held by another program, damaged,
// read-only); other refusals stay silent. Returns whether it told.
bool tellRefusedChange(const dao::EngineError &e)
{
    if (ShowFileFault(e))
        return true;
    if (e.code() != dao::EngineError::ReadOnly)
        return false;
    MsgBox(e.description(), vbExclamation);
    return true;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QString &tip,
                        int left, int top)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Enter in a text box belongs to it (Add, the type-ahead); elsewhere it
    // presses OK, the dialog's default button.
    b->setAutoDefault(false);
    placeTw(b, left, top, 1215, 375);
    return b;
}

}  // namespace

PickListDialog::PickListDialog(CardEditor &form, const QString &objectName, const QString &deleteName,
                               const QString &okTip, const QString &cancelTip, QWidget *parent)
    : QDialog(parent), m_form(&form), m_fieldIndex(CurFieldIndex)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Update Card Fields"));
    setFixedSize(twipsToPx(4020), twipsToPx(4020));

    ItemSelector1 = new ItemSelector(this);
    ItemSelector1->setObjectName(QStringLiteral("ItemSelector1"));
    ItemSelector1->move(twipsToPx(120), twipsToPx(120));

    ListItem = new QListWidget(this);
    ListItem->setObjectName(QStringLiteral("ListItem"));
    ListItem->setSortingEnabled(true);
    ListItem->setSelectionMode(QAbstractItemView::MultiSelection);
    placeTw(ListItem, 120, 480, 2300, 3000);

    EnterText = new QLineEdit(this);
    EnterText->setObjectName(QStringLiteral("EnterText"));
    EnterText->setToolTip(QStringLiteral("Enter Data and Click Here"));
    placeTw(EnterText, 120, 3570, 2300, 315);
    EnterText->installEventFilter(this);

    cmdAdd = makeButton(this, QStringLiteral("cmdAdd"), QStringLiteral("Add"),
                        QStringLiteral("Enter Data and Click Here"), 2640, 3540);
    deleteButton = makeButton(this, deleteName, QStringLiteral("Delete"),
                              QStringLiteral("Choose Item and Click to Delete"), 2640, 480);
    Command3 = makeButton(this, QStringLiteral("Command3"), QStringLiteral("OK"), okTip, 2640, 1980);
    CanBut = makeButton(this, QStringLiteral("CanBut"), QStringLiteral("Cancel"), cancelTip, 2640, 2460);

    connect(cmdAdd, &QPushButton::clicked, this, &PickListDialog::cmdAdd_Click);
    connect(deleteButton, &QPushButton::clicked, this, &PickListDialog::Delete_Click);
    connect(Command3, &QPushButton::clicked, this, &PickListDialog::Command3_Click);
    connect(CanBut, &QPushButton::clicked, this, &PickListDialog::CanBut_Click);
    // Enter in the type-ahead box takes what the typing found, as OK.
    connect(ItemSelector1, &ItemSelector::OnPressEnter, this, &PickListDialog::Command3_Click);
    setWindowKeys(this, Command3, CanBut);

    if (QLabel *lab = form.NameLab.get(m_fieldIndex))
        m_field = lab->text();
    Form_Load();
}

void PickListDialog::Form_Load()
{
    ItemSelector1->SetChildCtrl(ListItem);
    // Reading stops at the first row that cannot be listed; the entries
    // read until then stay. A card file that cannot be read is told, and
    // the list is not offered as if it held no more than was read.
    try {
        dao::Recordset rs = Db.OpenRecordset(valueTable(), dao::dbOpenTable);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QVariant v = rs.Fields(m_field);
            if (isNullValue(v))
                break;
            ListItem->addItem(v.toString());
        }
        rs.Close();
    } catch (const dao::EngineError &e) {
        if (ShowFileFault(e)) {
            ListItem->clear();
            m_loaded = false;
        }
    } catch (const std::exception &) {
    }
}

bool PickListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EnterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdAdd_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PickListDialog::cmdAdd_Click()
{
    const QString text = EnterText->text();
    if (text.contains(u'\'')) {
        MsgBox(kApostropheMessage, vbOKOnly);
        EnterText->setFocus();
        EnterText->selectAll();
        return;
    }
    if (trimBlanks(text).isEmpty())
        return;

    try {
        if (isListed(text))
            return;
    } catch (const dao::EngineError &e) {
        // Without the check a value could be listed twice.
        if (ShowFileFault(e) || failureEndsAdd())
            return;
    } catch (const std::exception &) {
        if (failureEndsAdd())
            return;
    }

    // The entry is listed only once its row is stored.
    try {
        dao::Recordset rs = Db.OpenRecordset(valueTable(), dao::dbOpenTable);
        rs.AddNew();
        rs.setValue(m_field, text);
        rs.Update();
        rs.Close();
    } catch (const dao::EngineError &e) {
        tellRefusedChange(e);
        return;
    } catch (const std::exception &) {
        return;
    }
    ListItem->addItem(text);
    EnterText->clear();
}

void PickListDialog::Delete_Click()
{
    const int row = ListItem->currentRow();
    if (row < 0)
        return;
    const QString entry = ListItem->item(row)->text();
    // The current entry need not be the one the user looks at: name it.
    if (MsgBox(QStringLiteral("Do you wish to delete \"%1\" from the list?").arg(entry), vbOKCancel | vbQuestion)
        != vbOK)
        return;
    try {
        Db.Execute(QStringLiteral("Delete * from [") + valueTable() + QStringLiteral("] WHERE [") + m_field
                       + QStringLiteral("] = ?"),
                   {QVariant(entry)});
    } catch (const dao::EngineError &e) {
        tellRefusedChange(e);
        return;
    } catch (const std::exception &) {
        return;
    }
    delete ListItem->takeItem(row);
}

void PickListDialog::Command3_Click()
{
    if (ListItem->currentRow() >= 0) {
        QString joined;
        for (int i = 0; i < ListItem->count(); ++i) {
            if (ListItem->item(i)->isSelected())
                joined += ListItem->item(i)->text() + QStringLiteral("  ");
        }
        QLineEdit *box = m_form ? m_form->NameText.get(m_fieldIndex) : nullptr;
        if (!box)
            return;   // nothing to write into: the dialog stays open
        box->setText(trimBlanks(joined));
    }
    accept();
}

void PickListDialog::CanBut_Click()
{
    reject();
}

EnterItem::EnterItem(CardEditor &form, QWidget *parent)
    : PickListDialog(form, QStringLiteral("EnterItem"), QStringLiteral("Command2"),
                     QStringLiteral("Choose Data and Click to Update"),
                     QStringLiteral("Click to Exit with No Changes"), parent)
{
    Command2 = deleteButton;
}

bool EnterItem::isListed(const QString &text)
{
    dao::Recordset rs = Db.OpenRecordset(valueTable(), dao::dbOpenTable);
    bool found = false;
    for (; !rs.Eof() && !found; rs.MoveNext()) {
        const QVariant v = rs.Fields(fieldName());
        found = !isNullValue(v) && v.toString() == text;
    }
    rs.Close();
    return found;
}

EnterShow::EnterShow(CardEditor &form, QWidget *parent)
    : PickListDialog(form, QStringLiteral("EnterShow"), QStringLiteral("cmdDel"),
                     QStringLiteral("Choose Items and Click to Update"), QString(), parent)
{
    cmdDel = deleteButton;
}

bool EnterShow::isListed(const QString &text)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from [") + valueTable()
                                             + QStringLiteral("] WHERE [") + fieldName() + QStringLiteral("] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(trimBlanks(text))});
    const bool found = !rs.Eof();
    rs.Close();
    return found;
}

}  // namespace tv
