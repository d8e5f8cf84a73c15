// Contact-type list editor ("Nature of Connection"): the types of contact and the active one.
#include "design/EnterType.h"

#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "platform/engine/Dao.h"
#include "store/Global.h"
#include "platform/WindowKeys.h"

namespace tv {

namespace {

const QString TypesTable = QStringLiteral("TCoop");

}  // namespace

EnterType::EnterType(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EnterType"));
    setWindowTitle(QStringLiteral("Nature of Connection"));
    resize(twipsToPx(4200), twipsToPx(3300));

    // Sorting is on, so added types fall into alphabetical place instead of being appended.
    ListItem = new QListWidget(this);
    ListItem->setObjectName(QStringLiteral("ListItem"));
    ListItem->setSortingEnabled(true);
    ListItem->setGeometry(twipsRect(120, 120, 2400, 2500));

    EnterText = new QLineEdit(this);
    EnterText->setObjectName(QStringLiteral("EnterText"));
    EnterText->setGeometry(twipsRect(120, 2760, 2400, 315));
    connect(EnterText, &QLineEdit::returnPressed, this, [this] {
        // Enter on a blank entry does nothing; anything else goes through Add with its checks.
        if (!EnterText->text().trimmed().isEmpty())
            Command1_Click();
    });

    auto button = [this](QPushButton *&b, const char *name, const char *text, const char *tip, int top) {
        b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        // Auto-default is off, so QDialog does not make a focused button the default. Enter is
        // then left to the keys set by setWindowKeys and to EnterText's own handler.
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(2700, top, 1335, 375));
    };
    button(Command1, "Command1", "Add", "Enter Nature of Connection and Click Here", 120);
    button(Command2, "Command2", "Delete", "Nature of Connection  that You Wish to Delete", 600);
    button(cmdOK, "cmdOK", "OK", "Click to Confirm Changes", 1080);
    button(CanBut, "CanBut", "Cancel", "Click to Exit with No Changes", 1560);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(CanBut, &QPushButton::clicked, this, [this] { CanBut_Click(); });
    setWindowKeys(this, cmdOK, CanBut);

    // The list is filled once, at construction, from every row of TCoop.
    Form_Load();
}

void EnterType::Form_Load()
{
    // Any failure while reading leaves the list with the rows read so far, with no message.
    try {
        dao::Recordset rs = Db.OpenRecordset(TypesTable);
        for (; !rs.Eof(); rs.MoveNext())
            ListItem->addItem(rs.Fields(QStringLiteral("Type")).toString());
        rs.Close();
    } catch (...) {
    }
}

void EnterType::Command1_Click()
{
    const QString text = EnterText->text();
    // The apostrophe is refused before the blank check, so a text of only an apostrophe still gets
    // the message.
    if (text.contains(QLatin1Char('\''))) {
        MsgBox(QStringLiteral("This string cannot contain the apostrophe ( ' ) character"), vbOKOnly);
        EnterText->setFocus(Qt::OtherFocusReason);
        EnterText->selectAll();
        return;
    }
    if (text.trimmed().isEmpty())
        return;
    try {
        dao::Recordset rs = Db.OpenRecordset(TypesTable);
        bool listed = false;
        // The scan stops at the first exact, case-sensitive match. A type that is already stored
        // is neither added nor cleared from the box, and no message is shown.
        for (; !rs.Eof() && !listed; rs.MoveNext())
            listed = rs.Fields(QStringLiteral("Type")).toString() == text;
        if (!listed) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Type"), text);
            // The list gets the entry only after Update succeeds, so a failed write never shows a
            // type the table lacks.
            rs.Update();
            ListItem->addItem(text);
            EnterText->clear();
        }
        rs.Close();
    } catch (const dao::EngineError &e) {
        // Not stored: the list shows what the card file holds.
        MsgBox(e.description(), vbExclamation);
    } catch (const std::exception &e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbExclamation);
    }
}

void EnterType::Command2_Click()
{
    QListWidgetItem *item = ListItem->currentItem();
    if (!item)
        return;
    try {
        dao::Recordset rs = Db.OpenRecordset(TypesTable);
        for (; !rs.Eof(); rs.MoveNext()) {
            // Only the first row whose Type equals the item text is deleted. If no row matches,
            // the item stays in the list.
            if (rs.Fields(QStringLiteral("Type")).toString() == item->text()) {
                rs.Delete();
                rs.Close();
                // takeItem only removes the item from the list widget, so it is deleted here to
                // free it.
                delete ListItem->takeItem(ListItem->row(item));
                return;
            }
        }
        rs.Close();
    } catch (const dao::EngineError &e) {
        // Not deleted: the list shows what the card file holds.
        MsgBox(e.description(), vbExclamation);
    } catch (const std::exception &e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbExclamation);
    }
}

void EnterType::cmdOK_Click()
{
    QListWidgetItem *selected = ListItem->currentItem();
    // A current item that is not selected (for example after a click that deselected it) counts as
    // no choice, so every row is then marked inactive.
    if (selected && !selected->isSelected())
        selected = nullptr;
    const QString chosen = selected ? selected->text() : QString();
    try {
        if (Db.isOpen()) {
            // The active type is one row's mark: all of them are stored in
            // one transaction, or none.
            dao::inOneTransaction(Db, [&] {
                dao::Recordset rs = Db.OpenRecordset(TypesTable);
                for (; !rs.Eof(); rs.MoveNext()) {
                    rs.Edit();
                    // Each row's Activ becomes true only for the chosen type. With "b" chosen out
                    // of rows a, b and c, only b ends up true.
                    rs.setValue(QStringLiteral("Activ"), selected && rs.Fields(QStringLiteral("Type")).toString() == chosen);
                    rs.Update();
                }
                rs.Close();
            });
        }
    } catch (const dao::EngineError &e) {
        // Not stored (another program holds the card file): the window
        // stays open to try again.
        MsgBox(e.description(), vbExclamation);
        return;
    } catch (const std::exception &e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbExclamation);
        return;
    }
    // TypeCoop changes only after the marks are stored, or when no card file is open; a failure
    // returns above and leaves it unchanged.
    TypeCoop = chosen;
    accept();
}

void EnterType::CanBut_Click()
{
    // Cancel rejects only the active-type choice. Additions and deletions were already written and
    // stay.
    reject();
}

}  // namespace tv
