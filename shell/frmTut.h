// Welcome window: shown when no card file is open; leads to File > New or to the samples.
// The welcome window shown when the program starts without a card file:
// it leads to File > New or to the sample files.
#pragma once

#include <QDialog>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace tv {

class frmTut : public QDialog
{
    Q_OBJECT
public:
    enum Choice { ChoseNothing, ChoseNewFile, ChoseSamples };

    explicit frmTut(QWidget *parent = nullptr);

    // What the user chose; the opener acts on it once the window is closed.
    Choice choice() const { return m_choice; }

    QGroupBox *Frame1 = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QGroupBox *Frame2 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPushButton *cmdSamples = nullptr;
    QPushButton *EditData = nullptr;
    QPushButton *CancelData = nullptr;

    void EditData_Click();
    void cmdSamples_Click();
    void CancelData_Click();

private:
    Choice m_choice = ChoseNothing;
};

// Shows the welcome window modally and carries out the choice: OK runs
// File > New (with the creation hint), Samples opens the samples window.
void ShowWelcome();

}  // namespace tv
