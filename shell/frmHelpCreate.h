// Creation hint: advice on designing a card file, shown after File > New.
// Advice on designing a card file, shown after File > New has opened the
// creation wizard while ShowCreateHint is set.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tv {

class frmHelpCreate : public QDialog
{
    Q_OBJECT
public:
    explicit frmHelpCreate(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *lblMessage = nullptr;
    QPushButton *EditData = nullptr;
};

// Shows the creation hint modally.
void ShowCreateHintWindow();

}  // namespace tv
