// Creation wizard ("Create Card Fields"): designs the fields of a new card file and builds the file.
// The creation wizard: collects the design of a new card file (the main
// field's name and, for each of ten sheets, a sheet name and up to 21 field
// rows of a name and a type) and, on OK, builds the card file and makes it
// the open card file.
//
// The main window's File > New chooses the path and opens the wizard
// through showCreationWizard (design/DesignForms.h).
#pragma once

#include "design/DesignPageForm.h"

#include "store/CardFileBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <array>

namespace tv {

class CreatTable : public DesignPageForm
{
    Q_OBJECT
public:
    static constexpr int MaxRowsPerPage = 21;
    static constexpr int MainNameLength = 11;
    static constexpr int FieldNameLength = 10;
    static constexpr int PageNameLength = 7;

    explicit CreatTable(QWidget *parent = nullptr);
    ~CreatTable() override;

    // Set by the opener before the wizard is shown.
    QString MyPassCreate;   // full path of the card file to create
    QString lDatabase;      // its file name

    // Drops the rows whose name is empty or blanks only, on every page.
    void ClearClean();
    // Kept for the window's interface; does nothing.
    void ClearPage(qint32 page);
    // Kept for the window's interface; does nothing.
    void LoadCont();

    // The design as the rows now stand (rows with a blank name left out).
    // boxOf, when given, receives the TextIn index of each design field.
    CardFileDesign collectDesign(QList<int> *boxOf = nullptr) const;

    // --- Event handlers ---
    void cmdPage_Click(int index);
    void cmdChangeNumF_Click();
    void VScroll1_Change();
    void txtScrol_GotFocus();
    void MainName_KeyPress(int keyAscii);
    void MainName_LostFocus();
    void TextIn_KeyPress(int index, int keyAscii);
    void TextIn_LostFocus(int index);
    void CreateData_Click();
    void CancelData_Click();

    // --- Controls ---
    QLineEdit *txtScrol = nullptr;
    QScrollBar *VScroll1 = nullptr;
    QPushButton *cmdChangeNumF = nullptr;
    QLineEdit *MainName = nullptr;
    ControlArray<QComboBox> lstTypeField;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();

    void fillTypeList(QComboBox *list);
    // The Tab order: the page names and page buttons, the row count, the
    // main name, the rows page by page (each name before its type), the
    // buttons. Set again whenever rows are made.
    void setKeyboardOrder();
    void relayoutRows();
    void showCount(qint32 count);
    qint32 countBoxValue() const;
    bool hasForbiddenChar(QLineEdit *box);
    void refocus(QLineEdit *box);
    void showIndexNameRefused(QLineEdit *box);
    void noteRefusal();
    void focusField(QLineEdit *box);
    bool closeOtherWindows();
    void closeWizard();

    std::array<PtrPage *, ptrArray::PageCount> PageFields{};
    qint32 NextIndex = 1;

    bool m_checking = false;
    bool m_building = false;
    bool m_built = false;   // the new card file was made: the strip is the new file's
    bool m_nameRefused = false;
    bool m_activateHooked = false;
};

}  // namespace tv
