// Query criterion dialogs: the conditions on a text, number or yes/no field, and the value picker.
// The criterion dialogs of the query builder: SelectQ for a text field
// (free texts and the field's stored values), the value picker EnterQuery
// it opens from a free-text box, frmSelNum for a number field (up to two
// limits) and frmBoolSel for a yes/no field. On OK each rewrites the
// builder's list lstElement(i) of its field; none writes to the card file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace tv {

class ListTypeAhead;

class QueryN;

// The builder's list of field i, or null when the builder or the list is gone.
QComboBox *builderList(int i);

class SelectQ : public QDialog
{
    Q_OBJECT
public:
    explicit SelectQ(QWidget *parent = nullptr);
    ~SelectQ() override;
    static SelectQ *instance();

    // Set by the builder before Form_Load: the field and its index.
    QString strStrok;
    qint32 intNum = 0;

    // Fills List1 from the field's value table.
    void Form_Load();
    void Command1_Click();   // OK
    void Command2_Click();   // Cancel
    void txtSelect_DblClick(int k);

    QLineEdit *txtSelect[5] = {};
    QListWidget *List1 = nullptr;
    QLineEdit *itmsel = nullptr;   // type-ahead over List1
    QLabel *lblName[2] = {};
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void itmsel_Change(const QString &text);
    ListTypeAhead *m_typeAhead = nullptr;
    static QPointer<SelectQ> s_instance;
};

class EnterQuery : public QDialog
{
    Q_OBJECT
public:
    explicit EnterQuery(QWidget *parent = nullptr);

    void Form_Load();
    void Command3_Click();   // OK
    void CanBut_Click();     // Cancel

    QListWidget *ListItem = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *CanBut = nullptr;
};

// A box for whole numbers: a key released outside the main keyboard's
// digit keys takes back what that key did. A number that comes in other
// ways (pasted, dropped) is taken without the blanks and digit-group
// separators it may hold (" 42", "1,000", "1 000"); any other text is
// refused with a word.
class DigitBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DigitBox(QWidget *parent = nullptr);

    // What the user is told of a text that is no whole number.
    static QString notANumber();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    void refused();

    QString m_before;
    bool m_pressed = false;
    bool m_pasteKey = false;
    bool m_telling = false;
};

class frmSelNum : public QDialog
{
    Q_OBJECT
public:
    explicit frmSelNum(QWidget *parent = nullptr);

    qint32 intIndex = 0;

    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel *lblName[2] = {};
    QComboBox *cmbEx = nullptr;
    QComboBox *cmbEx1 = nullptr;
    DigitBox *txtValue = nullptr;
    DigitBox *txtValue1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
};

class frmBoolSel : public QDialog
{
    Q_OBJECT
public:
    explicit frmBoolSel(QWidget *parent = nullptr);

    qint32 intIndex = 0;

    void cmdOK_Click();
    void cmdCancel_Click();

    QCheckBox *cBool1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
};

}  // namespace tv
