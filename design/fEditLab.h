// Field editor ("Add/Delete File Fields"): names pages, adds and deletes fields of the open card file.
// The field editor: shows the fields of the open card file page by page,
// names pages, adds a field to the page shown and deletes a field of it.
// Every change is written to the card file at once (design/FieldChanges.h),
// so OK and Cancel only return to the card view.
//
// The main window opens it through showFieldEditor (design/DesignForms.h).
#pragma once

#include "design/DesignPageForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class QMdiSubWindow;

namespace tv {

class fEditLab : public DesignPageForm
{
    Q_OBJECT
public:
    static constexpr int MaxFields = 100;
    static constexpr int MaxRowsPerPage = 21;
    static constexpr int FieldNameLength = 10;

    explicit fEditLab(QWidget *parent = nullptr);
    ~fEditLab() override;

    // The field editor while one is open.
    static fEditLab *instance();

    // Kept for the window's interface; does nothing.
    void ClearClean();
    // Whether c is one of the characters names may not hold.
    bool CheckChar(const QString &c) const;
    // Kept for the window's interface; does nothing.
    void LoadCont();
    // Creates and fills the field boxes from the design rows.
    void LoadEditFields();

    // --- Event handlers ---
    void cmdPage_Click(int index);
    void cmdNamePage_Click();
    void NewField_LostFocus();
    void TextIn_GotFocus(int index);
    void cmdAdd_Click();
    void cmdDel_Click();
    void CreateData_Click();
    void CancelData_Click();

    // --- Controls ---
    QPushButton *cmdNamePage = nullptr;
    QLineEdit *NewField = nullptr;
    QComboBox *lstType = nullptr;
    QPushButton *cmdAdd = nullptr;
    QComboBox *lstDelName = nullptr;
    QPushButton *cmdDel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();

    void showForbiddenChars(QLineEdit *box);
    bool closeOtherWindows();
    void closeEditor();
    QMdiSubWindow *subWindow() const;

    qint32 NextIndex = 0;
    QString ForbiddenChars;

    bool m_activateHooked = false;
    bool m_busy = false;
    bool m_checkingName = false;
    bool m_nameRefused = false;
};

}  // namespace tv
