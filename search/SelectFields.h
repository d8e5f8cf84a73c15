// Saving and listing queries: a new query's columns and name, the saved-query list, the name dialog.
// Saving and listing queries: the column-and-name dialog SelectFields that
// stores the builder's new query and opens its results, the saved-query
// list SelectNameQuery, and the name dialog frmSaveQuery.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tv {

class SelectFields : public QDialog
{
    Q_OBJECT
public:
    explicit SelectFields(QWidget *parent = nullptr);

    // Set by the builder before the dialog is shown.
    QString strStar;       // the WHERE text
    QString pszSubQuery;   // title of the base query, empty when none

    void addItem_Click();
    void AddAll_Click();
    void MinusItem_Click();
    void RemoveAll_Click();
    void Ok_Click();
    void Cancel_Click();
    void CmdHelp_Click();

    QListWidget *List1 = nullptr;
    QListWidget *List2 = nullptr;
    QPushButton *addItem = nullptr;
    QPushButton *AddAll = nullptr;
    QPushButton *MinusItem = nullptr;
    QPushButton *RemoveAll = nullptr;
    QLineEdit *NameQuery = nullptr;
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *CmdHelp = nullptr;

private:
    void Form_Load();
};

class SelectNameQuery : public QDialog
{
    Q_OBJECT
public:
    explicit SelectNameQuery(QWidget *parent = nullptr);

    // Fills the list; false when the card file could not be read (the user
    // was told) and there is no list to offer.
    bool Form_Activate();
    void Command1_Click();   // OK: view the selected query
    void cmdDel_Click();     // Delete
    void Command2_Click();   // Cancel

    QListWidget *lstQuery = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *Command2 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_filled = false;
};

class frmSaveQuery : public QDialog
{
    Q_OBJECT
public:
    explicit frmSaveQuery(QWidget *parent = nullptr);

    void Ok_Click();
    void Cancel_Click();

    QLineEdit *NameQuery = nullptr;
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_refused = false;
};

}  // namespace tv
