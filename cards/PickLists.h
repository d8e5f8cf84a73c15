// Value pick lists ("Update Card Fields"): pick, add and delete the listed values of a text field.
// The value pick-list dialogs of a text field, "Update Card Fields":
// EnterShow for the card form, EnterItem for the new-card form. Both list
// the field's value table (the table named after the field with "T"
// added), add values to it, delete values from it and put the selected
// values into the field's box on OK.
//
// The opener sets CurFieldIndex first; the dialog reads the field's name
// from form.NameLab(CurFieldIndex) and writes form.NameText(CurFieldIndex).
#pragma once

#include "cards/ItemSelector.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace tv {

class CardEditor;

class PickListDialog : public QDialog
{
    Q_OBJECT
public:
    ItemSelector *ItemSelector1;
    QListWidget *ListItem;
    QLineEdit *EnterText;
    QPushButton *cmdAdd;
    QPushButton *deleteButton;   // Command2 (EnterItem) or cmdDel (EnterShow)
    QPushButton *Command3;       // OK
    QPushButton *CanBut;         // Cancel

    // The field served and its value table.
    QString fieldName() const { return m_field; }
    QString valueTable() const { return m_field + QStringLiteral("T"); }

    // False when the card file could not be read (the user was told): the
    // dialog has nothing sound to offer and is not shown.
    bool loaded() const { return m_loaded; }

    void cmdAdd_Click();
    void Delete_Click();
    void Command3_Click();
    void CanBut_Click();

protected:
    PickListDialog(CardEditor &form, const QString &objectName, const QString &deleteName,
                   const QString &okTip, const QString &cancelTip, QWidget *parent);

    // Whether text is already in the value table. Throws what the engine
    // throws.
    virtual bool isListed(const QString &text) = 0;
    // Whether a failure of the duplicate test ends the Add.
    virtual bool failureEndsAdd() const = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();

    QPointer<CardEditor> m_form;
    int m_fieldIndex;
    QString m_field;
    bool m_loaded = true;
};

// The new-card form's pick list: a value counts as listed only when a row
// holds exactly the text typed (same letters, same case, same blanks).
class EnterItem : public PickListDialog
{
    Q_OBJECT
public:
    explicit EnterItem(CardEditor &form, QWidget *parent = nullptr);
    QPushButton *Command2;

protected:
    bool isListed(const QString &text) override;
    bool failureEndsAdd() const override { return true; }
};

// The card form's pick list: a value counts as listed when a row equals
// the trimmed text in the engine's comparison (letter case ignored).
class EnterShow : public PickListDialog
{
    Q_OBJECT
public:
    explicit EnterShow(CardEditor &form, QWidget *parent = nullptr);
    QPushButton *cmdDel;

protected:
    bool isListed(const QString &text) override;
    bool failureEndsAdd() const override { return false; }
};

}  // namespace tv
