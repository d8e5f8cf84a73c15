#include "search/SearchCommon.h"

#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "store/DesignQueries.h"
#include "store/Global.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>

namespace tv {

QString fieldOf(const QString &table, const QString &name)
{
    dao::Recordset rs = Db.OpenRecordset(table, dao::dbOpenTable);
    const int i = rs.fieldIndex(name);
    const QString found = i >= 0 ? rs.fieldName(i) : QString();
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
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    return b;
}

void addSortedItem(QListWidget *list, const QString &text)
{
    // In the order of the card file's texts, as every list of the program
    // sorts ("Ärger" and "ägypten" under A); after the equal ones.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (dao::text::compareTexts(list->item(mid)->text(), text) > 0)
            high = mid;
        else
            low = mid + 1;
    }
    list->insertItem(low, text);
}

void GoToListedCard(PictureForm *list, qint32 card)
{
    Main *main = Main::instance();
    if (!main)
        return;
    QPointer<PictureForm> self(list);
    QPointer<QWidget> frame(list->frameWindow());
    const bool wasShown = frame && !frame->isHidden();
    if (frame)
        frame->hide();
    main->UnloadChildForms();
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

}  // namespace tv
