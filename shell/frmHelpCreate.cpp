// Creation hint: advice on designing a card file, shown after File > New.
#include "shell/frmHelpCreate.h"

#include "platform/MsgBox.h"
#include "shell/Main.h"
#include "platform/WindowKeys.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace tv {

// The hint is a dialog with a fixed line of text above a framed block of advice and a single OK
// button that accepts it. ShowCreateHintWindow runs it modally.
frmHelpCreate::frmHelpCreate(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelpCreate"));
    setWindowTitle(QStringLiteral("Telvora"));

    // With plain text and word wrap, the line is never read as rich text and folds to the dialog's
    // width.
    Label1 = new QLabel(QStringLiteral("You can open up to 100 categories, divided into 10 pages of information. "));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Frame1 = new QGroupBox;
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblMessage = new QLabel;
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);   // the text holds "<" and ">"
    lblMessage->setWordWrap(true);
    EditData = new QPushButton(QStringLiteral("OK"));
    EditData->setObjectName(QStringLiteral("EditData"));
    EditData->setDefault(true);

    (new QVBoxLayout(Frame1))->addWidget(lblMessage);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(EditData);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addWidget(Frame1);
    top->addLayout(bottom);

    // The advice is one plain-text string: the items are joined with newlines, and each empty
    // QString gives a blank line between groups.
    lblMessage->setText(QStringList{
        QStringLiteral("Each category has four types of fields: text, number, yes/no, date."),
        QStringLiteral("Your database has a direct effect on your future queries."),
        QString(),
        QStringLiteral("Always use text fields  for texts and for numbers (such as telephone numbers etc.)"),
        QStringLiteral("Use number fields only if you wish to use the parameters of  <,>,= in your queries."),
        QStringLiteral("Use yes/no fields for yes/no queries."),
        QString(),
        QStringLiteral("Determine the number of fields per page."),
        QStringLiteral("Enter categories."),
        QStringLiteral("Determine fields."),
        QStringLiteral("Select new page."),
        QString(),
        QStringLiteral("Click OK after completing your selections for all the pages."),
        QString(),
        QStringLiteral("After creating a file, select Options from the main screen menu and enter your"),
        QStringLiteral("settings."),
    }.join(u'\n'));

    // OK only accepts the dialog. setWindowKeys gets no cancel button, so EditData is the only
    // button handed to it.
    connect(EditData, &QPushButton::clicked, this, &QDialog::accept);
    setWindowKeys(this, EditData, nullptr);
}

void ShowCreateHintWindow()
{
    // The dialog lives on the stack, under the main window, and is destroyed when the function
    // returns after the modal run.
    frmHelpCreate hint(Main::instance());
    execModal(&hint);
}

}  // namespace tv
