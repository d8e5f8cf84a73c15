// Samples window ("Open Samples"): opens one of the prepared sample card files.
// The samples window: opens one of the prepared sample card files from
// the folder "Samples" under the program folder and shows it in the card
// form. The sample files are written by the card-file builder the first
// time they are needed.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace tv {

class FHelpSamples : public QDialog
{
    Q_OBJECT
public:
    explicit FHelpSamples(QWidget *parent = nullptr);

    QPlainTextEdit *Text1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void OpenSampleFile();
    bool OpenCardFile(const QString &path);
};

// Shows the samples window modally (Help > Samples, the welcome window).
void ShowSamples();

// The folder of the sample card files, with a trailing "/": "Samples"
// under the program folder, or under the user's data folder when the
// program folder cannot be written.
QString SamplesFolder();
// Puts the sample files in another folder (tests); empty goes back to the default.
void SetSamplesFolder(const QString &folder);

// Writes every sample card file missing from folder; returns the full
// paths of the sample files that are there afterwards. A sample that
// cannot be written is left out.
QStringList EnsureSampleFiles(const QString &folder);

}  // namespace tv
