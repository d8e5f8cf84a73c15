// Samples window ("Open Samples"): opens one of the prepared sample card files.
#include "shell/FHelpSamples.h"

#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"
#include "store/UtilLib.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace tv {

namespace {

// Holds the folder that SetSamplesFolder stores. As a function-local static it starts empty, which
// SamplesFolder reads as "use the default place".
QString &samplesFolderOverride()
{
    static QString folder;
    return folder;
}

// One sample card: its number, name and field values by field name
// (fields left out stay empty).
struct SampleCard
{
    // Written as the card's Index@ value.
    qint32 number;
    QString name;
    std::map<QString, QVariant> values;
    // Written to the Remarks column; when empty, a single blank is stored instead, as for text
    // fields.
    QString remarks;
};

// A sample card file: its file name in the samples folder, the design that WriteCardFile builds
// the empty file from, and the cards added afterwards.
struct Sample
{
    QString fileName;
    CardFileDesign design;
    QList<SampleCard> cards;
};

// Builds both samples afresh on every call. Dates are counted from today, so a file written now
// shows visits and call-backs in the coming days and orders in the past ones.
QList<Sample> samples()
{
    using V = QVariant;
    QList<Sample> out;

    Sample customers;
    customers.fileName = QStringLiteral("Customers.ddb");
    customers.design.mainField = QStringLiteral("Company");
    customers.design.pageNames[0] = QStringLiteral("General");
    customers.design.pageNames[1] = QStringLiteral("Sales");
    // Each entry gives the page the field sits on, its name and its type; card values name their
    // fields with these same strings.
    customers.design.fields = {
        {1, QStringLiteral("City"), FieldText},
        {1, QStringLiteral("Telephone"), FieldText},
        {1, QStringLiteral("Fax"), FieldText},
        {1, QStringLiteral("Employees"), FieldNumber},
        {1, QStringLiteral("Active customer"), FieldYesNo},
        {1, QStringLiteral("Next visit"), FieldDate},
        {2, QStringLiteral("Product line"), FieldText},
        {2, QStringLiteral("Annual orders"), FieldNumber},
        {2, QStringLiteral("Last order"), FieldDate},
    };
    const QDate today = QDate::currentDate();
    // Cards may leave fields out: card 2 has no Fax, Next visit or Last order, and writeSample
    // then stores a blank, false or nothing for them, by field type.
    customers.cards = {
        {1, QStringLiteral("Northwind Office Supply"),
         {{QStringLiteral("City"), V(QStringLiteral("Springfield"))},
          {QStringLiteral("Telephone"), V(QStringLiteral("555-0142"))},
          {QStringLiteral("Fax"), V(QStringLiteral("555-0143"))},
          {QStringLiteral("Employees"), V(48)},
          {QStringLiteral("Active customer"), V(true)},
          {QStringLiteral("Next visit"), V(today.addDays(14))},
          {QStringLiteral("Product line"), V(QStringLiteral("Paper and toner"))},
          {QStringLiteral("Annual orders"), V(12500.0)},
          {QStringLiteral("Last order"), V(today.addDays(-20))}},
         QStringLiteral("Prefers calls in the morning.")},
        {2, QStringLiteral("Blue Harbor Travel"),
         {{QStringLiteral("City"), V(QStringLiteral("Riverside"))},
          {QStringLiteral("Telephone"), V(QStringLiteral("555-0178"))},
          {QStringLiteral("Employees"), V(12)},
          {QStringLiteral("Active customer"), V(true)},
          {QStringLiteral("Product line"), V(QStringLiteral("Brochures"))},
          {QStringLiteral("Annual orders"), V(3200.0)}},
         QString()},
        {3, QStringLiteral("Greenfield Garden Centre"),
         {{QStringLiteral("City"), V(QStringLiteral("Springfield"))},
          {QStringLiteral("Telephone"), V(QStringLiteral("555-0110"))},
          {QStringLiteral("Fax"), V(QStringLiteral("555-0111"))},
          {QStringLiteral("Employees"), V(7)},
          {QStringLiteral("Active customer"), V(false)},
          {QStringLiteral("Product line"), V(QStringLiteral("Seasonal catalogue"))}},
         QStringLiteral("Asked to be called again in spring.")},
        {4, QStringLiteral("Summit Engineering"),
         {{QStringLiteral("City"), V(QStringLiteral("Lakewood"))},
          {QStringLiteral("Telephone"), V(QStringLiteral("555-0199"))},
          {QStringLiteral("Employees"), V(230)},
          {QStringLiteral("Active customer"), V(true)},
          {QStringLiteral("Next visit"), V(today.addDays(30))},
          {QStringLiteral("Product line"), V(QStringLiteral("Paper and toner"))},
          {QStringLiteral("Annual orders"), V(48000.0)},
          {QStringLiteral("Last order"), V(today.addDays(-3))}},
         QString()},
    };
    out.append(customers);

    Sample prospects;
    prospects.fileName = QStringLiteral("Prospects.ddb");
    prospects.design.mainField = QStringLiteral("Name");
    prospects.design.pageNames[0] = QStringLiteral("Contact");
    prospects.design.fields = {
        {1, QStringLiteral("Telephone"), FieldText},
        {1, QStringLiteral("Source"), FieldText},
        {1, QStringLiteral("Interested"), FieldYesNo},
        {1, QStringLiteral("Call back"), FieldDate},
    };
    prospects.cards = {
        {1, QStringLiteral("Anna Berg"),
         {{QStringLiteral("Telephone"), V(QStringLiteral("555-0120"))},
          {QStringLiteral("Source"), V(QStringLiteral("Trade fair"))},
          {QStringLiteral("Interested"), V(true)},
          {QStringLiteral("Call back"), V(today.addDays(2))}},
         QString()},
        {2, QStringLiteral("Carlos Mendes"),
         {{QStringLiteral("Telephone"), V(QStringLiteral("555-0135"))},
          {QStringLiteral("Source"), V(QStringLiteral("Web site"))},
          {QStringLiteral("Interested"), V(false)}},
         QStringLiteral("Send the price list first.")},
    };
    out.append(prospects);
    return out;
}

// Builds the empty file from the design, adds one MainData row per card, then fills the pick-list
// table of each text field. On any failure the file is closed and deleted and the exception passes
// on, so no half-written sample stays behind to be listed later as present.
void writeSample(const QString &path, const Sample &sample)
{
    WriteCardFile(path, sample.design);
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    try {
        std::map<QString, std::set<QString>> listValues;
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
        for (const SampleCard &card : sample.cards) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Index@"), card.number);
            rs.setValue(sample.design.mainField, card.name);
            for (const DesignField &f : sample.design.fields) {
                const auto it = card.values.find(f.name);
                // Text, yes/no and the other types are stored differently; see each branch.
                if (f.type == FieldText) {
                    // No text column takes the empty string: an empty field is one blank.
                    const QString v = it == card.values.end() ? QString() : it->second.toString();
                    rs.setValue(f.name, v.isEmpty() ? QStringLiteral(" ") : v);
                    // Only non-empty text goes into the pick list. The std::set keeps each value
                    // once, in sorted order: City in the customers sample gives Lakewood,
                    // Riverside, Springfield, with Springfield stored once although two cards use
                    // it.
                    if (!v.isEmpty())
                        listValues[f.name].insert(v);
                } else if (f.type == FieldYesNo) {
                    // A yes/no field left out is stored as false rather than left unset.
                    rs.setValue(f.name, it != card.values.end() && it->second.toBool());
                } else if (it != card.values.end()) {
                    // Number and date fields are set only when the card gives a value.
                    rs.setValue(f.name, it->second);
                }
            }
            rs.setValue(QStringLiteral("Remarks"), card.remarks.isEmpty() ? QStringLiteral(" ") : card.remarks);
            rs.Update();
        }
        rs.Close();
        // The values offered by each text field's pick list.
        for (const auto &[field, values] : listValues) {
            // Each pick list is the table named after the field plus "T", for example City →
            // "CityT", with a column named like the field.
            dao::Recordset list = db.OpenRecordset(field + u'T', dao::dbOpenTable);
            for (const QString &v : values) {
                list.AddNew();
                list.setValue(field, v);
                list.Update();
            }
            list.Close();
        }
    } catch (...) {
        db.Close();
        // The file is removed only after the database is closed.
        QFile::remove(path);
        throw;
    }
    db.Close();
}

}  // namespace

// A sample file already in the folder is kept as it is and listed; only missing files are written.
QStringList EnsureSampleFiles(const QString &folder)
{
    QStringList out;
    QDir dir(folder);
    // If the folder cannot be made, the list is empty.
    if (!dir.exists() && !QDir().mkpath(folder))
        return out;
    for (const Sample &s : samples()) {
        const QString path = dir.filePath(s.fileName);
        if (!QFileInfo::exists(path)) {
            try {
                writeSample(path, s);
            } catch (...) {
                // A sample that failed is left out of the list; the remaining ones are still
                // tried.
                continue;
            }
        }
        out << path;
    }
    return out;
}

QString SamplesFolder()
{
    // An override set by SetSamplesFolder wins; empty means the default.
    QString folder = samplesFolderOverride();
    if (folder.isEmpty()) {
        folder = GetProgramFolder() + QStringLiteral("Samples");
        const QFileInfo programFolder(GetProgramFolder());
        // The user's data folder is used only when the program folder has no Samples entry yet and
        // cannot be written. An existing Samples folder is kept even if it is read-only.
        if (!QFileInfo::exists(folder) && !programFolder.isWritable())
            folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Samples");
    }
    // Callers join file names directly onto the result, so it always ends in "/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void SetSamplesFolder(const QString &folder)
{
    samplesFolderOverride() = folder;
}

// ---------------------------------------------------------------------------

FHelpSamples::FHelpSamples(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FHelpSamples"));
    setWindowTitle(QStringLiteral("Open Samples"));
    setModal(true);

    Text1 = new QPlainTextEdit(QStringList{
        QStringLiteral("You may select one of the sample files which have been "),
        QStringLiteral("prepared to make your first steps easier."),
        QString(),
        QStringLiteral("You may add or delete fields in these files according to your "),
        QStringLiteral("own specifications."),
        QString(),
        QStringLiteral("We have entered sample data in these files. "),
        QStringLiteral("You may delete cards and tailor the file to meet your own "),
        QStringLiteral("needs."),
        QString(),
        QStringLiteral("You may view these files again at any time by selecting "),
        QStringLiteral("\"Help\" from the menu and clicking \"Samples\"."),
        QString(),
        QStringLiteral("You may always open and plan new files according to your own specifications."),
        QString(),
    }.join(u'\n'));
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    cmdOK = new QPushButton(QStringLiteral("&OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Text1);
    top->addLayout(bottom);
    resize(520, 340);

    connect(cmdOK, &QPushButton::clicked, this, &FHelpSamples::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FHelpSamples::cmdCancel_Click);
    setWindowKeys(this, cmdOK, cmdCancel);
}

void FHelpSamples::cmdOK_Click()
{
    // The dialog closes after OpenSampleFile whatever happened there, including a cancelled file
    // choice or a refused file.
    OpenSampleFile();
    accept();
}

void FHelpSamples::cmdCancel_Click()
{
    // Setting ShowCreateHint makes file_new_Click show the file-creation hint after a new file is
    // chosen.
    ShowCreateHint = true;
    reject();
}

void FHelpSamples::OpenSampleFile()
{
    // Without a main window nothing can be opened, so the command does nothing.
    Main *main = Main::instance();
    if (!main)
        return;
    try {
        // The files are written before the file dialog opens so that it finds them in the folder
        // it starts in.
        EnsureSampleFiles(SamplesFolder());
        const QString path = ShowFileDialog({QStringLiteral("Open Sample"), QStringLiteral("Database,*.ddb|*.ddb"),
                                             FileDialogKind::Open, SamplesFolder()});
        if (path.trimmed().isEmpty())
            return;   // cancelled: nothing changes
        // The result is not checked: the recent-file list is stored and reloaded either way, and a
        // refused file shows no message because OpenCardFile passes tellRefusal as false.
        OpenCardFile(path);
        SaveRecentFiles();
        LoadRecentFiles(main);
    } catch (...) {
    }
}

bool FHelpSamples::OpenCardFile(const QString &path)
{
    // A file the engine refuses leaves the card file open before, and its
    // windows, as they were; a card form that keeps its unsaved changes
    // stays with the file it shows.
    Main *main = Main::instance();
    // ExistFile must report at least 1; OpenDataFile then opens the file and shows its first card,
    // or keeps the previous file open.
    return main && ExistFile(path) >= 1 && main->OpenDataFile(path, false);
}

void ShowSamples()
{
    // Created on the stack with the main window as parent; execModal runs it to completion before
    // it goes out of scope.
    FHelpSamples samples(Main::instance());
    execModal(&samples);
}

}  // namespace tv
