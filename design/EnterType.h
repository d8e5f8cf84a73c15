// Contact-type list editor ("Nature of Connection"): the types of contact and the active one.
// The contact-type list editor: maintains the table TCoop of the open card
// file (one row per type of contact, Activ marking the active one). Add
// and Delete write at once; OK marks the selected type as the active one.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tv {

class EnterType : public QDialog
{
    Q_OBJECT
public:
    explicit EnterType(QWidget *parent = nullptr);

    // The type selected when OK was clicked (empty when none was); for a
    // window that wants to know which type became the active one.
    QString TypeCoop;

    void Command1_Click();   // Add
    void Command2_Click();   // Delete
    void cmdOK_Click();
    void CanBut_Click();

    QListWidget *ListItem = nullptr;
    QLineEdit *EnterText = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *CanBut = nullptr;

private:
    void Form_Load();
};

}  // namespace tv
