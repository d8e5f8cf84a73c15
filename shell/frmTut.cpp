// Welcome window: shown when no card file is open; leads to File > New or to the samples.
#include "shell/frmTut.h"

#include "platform/MsgBox.h"
#include "shell/FHelpSamples.h"
#include "shell/Main.h"
#include "store/Global.h"
#include "platform/WindowKeys.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Builds a read-only text panel with no frame and no scroll bar whose viewport paints no
// background of its own, so the text shows on its group box's background like a label.
QPlainTextEdit *textBox(const char *name, const QString &text)
{
    auto *t = new QPlainTextEdit(text);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(true);
    t->setFrameShape(QFrame::NoFrame);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->viewport()->setAutoFillBackground(false);
    // Text to read, not a stop for Tab: the focus goes from button to button.
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}

// Sets the object name as well as the caption, so the button can be found by name with findChild.
QPushButton *button(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// Lays out three group boxes: the welcome text across the top, then the sample-file box with
// Samples under its text and the new-database box with OK under its text side by side, and Cancel
// alone at the bottom right.
frmTut::frmTut(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTut"));
    setWindowTitle(QStringLiteral("Telvora"));
    setModal(true);

    Frame1 = new QGroupBox(QStringLiteral("Welcome to Telvora!"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtMessage = textBox("txtMessage",
                         QStringLiteral("Telvora works with database files.\n"
                                        "You may now create different files suitable for various needs.\n"
                                        "Please choose from the two options below: \n"));
    Frame2 = new QGroupBox(QStringLiteral("Open Sample File"));
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Text2 = textBox("Text2", QStringLiteral("\n"
                                            "Open a sample file which has \n"
                                            "been prepared to make your \n"
                                            "first steps easier.\n"
                                            "\n"
                                            "In order to view the sample \n"
                                            "files click \"Samples\".\n"));
    Frame3 = new QGroupBox(QStringLiteral("New database"));
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Text1 = textBox("Text1", QStringLiteral("\n"
                                            "Create a new file and \n"
                                            "name it.\n"
                                            "\n"
                                            "\n"
                                            "In order to create your new \n"
                                            "file click \"OK\".\n"));
    cmdSamples = button("cmdSamples", QStringLiteral("&Samples"));
    EditData = button("EditData", QStringLiteral("&OK"));
    CancelData = button("CancelData", QStringLiteral("&Cancel"));
    // As the dialog's default button, OK is the one Enter presses.
    EditData->setDefault(true);

    (new QVBoxLayout(Frame1))->addWidget(txtMessage);
    auto *left = new QVBoxLayout(Frame2);
    left->addWidget(Text2);
    left->addWidget(cmdSamples);
    auto *right = new QVBoxLayout(Frame3);
    right->addWidget(Text1);
    right->addWidget(EditData);
    auto *frames = new QHBoxLayout;
    frames->addWidget(Frame2);
    frames->addWidget(Frame3);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CancelData);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame1);
    top->addLayout(frames);
    top->addLayout(bottom);
    resize(520, 380);

    connect(EditData, &QPushButton::clicked, this, &frmTut::EditData_Click);
    connect(cmdSamples, &QPushButton::clicked, this, &frmTut::cmdSamples_Click);
    connect(CancelData, &QPushButton::clicked, this, &frmTut::CancelData_Click);
    setWindowKeys(this, EditData, CancelData);
    EditData->setFocus(Qt::OtherFocusReason);   // the default button starts with the focus
}

// Raises the shared ShowCreateHint flag before accepting, so the File > New that ShowWelcome runs
// next comes with the creation hint.
void frmTut::EditData_Click()
{
    ShowCreateHint = true;
    m_choice = ChoseNewFile;
    accept();
}

// Leaves ShowCreateHint as it was; only the choice is recorded before the window is accepted.
void frmTut::cmdSamples_Click()
{
    m_choice = ChoseSamples;
    accept();
}

// Clears ShowCreateHint and keeps the choice at ChoseNothing, so ShowWelcome starts nothing once
// the window is rejected.
void frmTut::CancelData_Click()
{
    ShowCreateHint = false;
    m_choice = ChoseNothing;
    reject();
}

void ShowWelcome()
{
    // Starts as ChoseNothing, so closing the window any other way, such as by its title bar, also
    // leads to nothing, because m_choice keeps its initial ChoseNothing.
    frmTut::Choice choice = frmTut::ChoseNothing;
    {
        frmTut tut(Main::instance());
        execModal(&tut);
        // The choice is copied out here because tut is destroyed at the closing brace.
        choice = tut.choice();
    }
    // The welcome window is closed before what it leads to starts.
    if (choice == frmTut::ChoseNewFile) {
        // Without a main window instance, File > New is skipped and the welcome choice has no
        // effect.
        if (Main *main = Main::instance())
            main->file_new_Click();
    } else if (choice == frmTut::ChoseSamples) {
        ShowSamples();
    }
}

}  // namespace tv
