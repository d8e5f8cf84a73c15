// The card file the card-form tests share, and small helpers over it.
#pragma once

#include "TestSupport.h"
#include "cards/CardEditing.h"
#include "platform/engine/Dao.h"
#include "shell/FormHooks.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QLineEdit>
#include <QVariant>
#include <QtTest>

namespace tvtest {

// Main field "Company"; page 1: City (text), Amount (number), Paid (yes/no),
// Visit (date); page 2: Notes (text).
inline tv::CardFileDesign cardFormDesign()
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    d.pageNames[1] = QStringLiteral("More");
    d.fields = {{1, QStringLiteral("City"), tv::FieldText},
                {1, QStringLiteral("Amount"), tv::FieldNumber},
                {1, QStringLiteral("Paid"), tv::FieldYesNo},
                {1, QStringLiteral("Visit"), tv::FieldDate},
                {2, QStringLiteral("Notes"), tv::FieldText}};
    return d;
}

// Adds card n, named "Card <n>", to the open card file, with values by column.
inline void addCard(qint32 n, const QVariantMap &values = {})
{
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), n);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Card %1").arg(n));
    for (auto it = values.begin(); it != values.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.Update();
    rs.Close();
}

// What card's column holds in the file.
inline QVariant stored(qint32 card, const QString &column)
{
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ?"),
                                             dao::dbOpenSnapshot, {QVariant(card)});
    const QVariant v = rs.Eof() ? QVariant() : rs.Fields(column);
    rs.Close();
    return v;
}

// Types text over what box holds, as a user would.
inline void replaceText(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Closes what a card-form test opened: the main window with its forms, the
// windows' hooks, the card file and its folder.
template <class Window>
inline void tearDownCardTest(Window *&main, TempFolder *&folder)
{
    delete main;
    main = nullptr;
    tv::formHooks() = {};
    tv::cardEditingHooks() = {};
    closeCardFile();
    delete folder;
    folder = nullptr;
}

}  // namespace tvtest
