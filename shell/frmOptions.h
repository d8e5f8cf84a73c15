// Options window: telephone and fax fields, shortcut programs, browser and background picture.
// The Options dialog: card-file fields for telephone and fax, tax, modem
// port, the shortcut program buttons, dialling, internet, background
// picture and word processor. Most values are stored by Apply or OK; the
// background picture and the shortcut programs are stored the moment they
// change.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tv {

class frmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);

    // Gives the card form the main window's current background when it is
    // the active child window.
    void UpdateBackground();

    // Controls (tests drive them).
    QTabWidget *tabOptions = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *EditData = nullptr;
    QPushButton *CancelData = nullptr;
    // General
    std::array<QLabel *, 3> Label1{};
    QComboBox *cmdListFields = nullptr;
    QComboBox *cmbListFax = nullptr;
    QLineEdit *txtMaam = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *opt1 = nullptr, *opt2 = nullptr, *opt3 = nullptr, *opt4 = nullptr;
    QCheckBox *chUSA = nullptr;
    // Buttons
    std::array<QCheckBox *, 3> rButton{};
    QLineEdit *txtNameFile = nullptr;
    QPushButton *cmdSearchFile = nullptr;
    QListWidget *lstIcon = nullptr;
    QPushButton *cmdSavePath = nullptr;
    // Dialing
    QLineEdit *txtArea = nullptr;
    QLineEdit *txtPrefix = nullptr;
    // Internet
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtMailServer = nullptr;
    QLineEdit *txtBrowser = nullptr;
    QPushButton *cmdAddFile = nullptr;
    // Background
    QLabel *picBackGround = nullptr;
    QLineEdit *txtBackGround = nullptr;
    QPushButton *cmdBackGround = nullptr;
    QCheckBox *chkUseBackground = nullptr;
    // Word Processor
    QComboBox *cmbTextEditor = nullptr;

    // Event procedures.
    void cmdApply_Click();
    void EditData_Click();
    void CancelData_Click();
    void chkUseBackground_Click();
    void cmdBackGround_Click();
    void cmdAddFile_Click();
    void txtBrowser_LostFocus();
    void cmdSearchFile_Click();
    void cmdSavePath_Click();
    void rButton_MouseDown(int index);
    void rButton_Click(int index);
    void txtMaam_Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void Form_Load();
    void loadCardFileFields();
    void showPreview(const QPixmap &picture);
    void showPreviewOf(const QString &wallPap);
    // Stores the field chosen in list under key; false when the card file
    // refused its name (the user was told).
    bool saveFieldOption(const QString &key, QComboBox *list, const QString &what);
    // Apply; false when a chosen field was refused or the settings store
    // refused the options (the user was told).
    bool applyOptions();
};

}  // namespace tv
