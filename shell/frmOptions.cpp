// Options window: telephone and fax fields, shortcut programs, browser and background picture.
#include "shell/frmOptions.h"

#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "shell/Main.h"
#include "shell/PictureForm.h"
#include "shell/Pictures.h"
#include "store/Global.h"
#include "store/Settings.h"
#include "store/UtilLib.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tv {

namespace {

// This is the settings section of every program-wide option here. Only the shortcut programs use
// their own "ShellApp" section.
const QString kInit = QStringLiteral("Init");
// kDefault and kNone are markers, not file names, in both the background box and the WallPap
// setting. showPreviewOf maps them to the built-in picture and to no picture.
const QString kDefault = QStringLiteral("(default)");
const QString kNone = QStringLiteral("(none)");
const QString kInternetTip = QStringLiteral("Enter your settings in order to enable you to send e-mail messages");
// Programs have no fixed extension here, so the program choosers list every file.
const QString kProgramFilter = QStringLiteral("Programs,*");

// A setting the user changed, stored at once; a store that refused it is
// told.
void storeNow(const QString &section, const QString &key, const QString &value)
{
    // storeNow reports a refused write itself, so the background and shortcut handlers that store
    // at once need no checks of their own.
    if (!SaveSetting(section, key, value))
        MsgBox(QStringLiteral("The settings could not be saved in '%1'.").arg(SettingsLocation()), vbExclamation);
}

// The program chooser of the browser and shortcut boxes.
QString chooseProgram()
{
    // Only the filter is set; the request's other members keep their defaults.
    FileDialogRequest request;
    request.filter = kProgramFilter;
    return ShowFileDialog(request);
}

// The number at the start of a text, as the option boxes read their
// values: blanks skipped, an optional sign, digits with at most one
// decimal point; no number gives 0.
double leadingNumber(const QString &text)
{
    // Some results: " 12.5% " gives 12.5, "-3abc" gives -3, "1.2.3" stops at the second point and
    // gives 1.2, and "abc" gives 0.
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString num;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        num += t[i++];
    bool point = false;
    for (; i < t.size(); ++i) {
        // The test unicode() < 128 keeps the number to the ASCII digits 0 to 9, so a digit from
        // another script ends the number.
        if (t[i].isDigit() && t[i].unicode() < 128)
            num += t[i];
        else if (t[i] == u'.' && !point) {
            point = true;
            num += t[i];
        } else
            break;
    }
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : 0.0;
}

QLineEdit *lineEdit(const char *name, const QString &tip = QString())
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(tip);
    return e;
}

QPushButton *button(const char *name, const QString &caption, const QString &tip = QString())
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    return b;
}

QLabel *label(const char *name, const QString &caption)
{
    auto *l = new QLabel(caption);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

namespace {

// Asks for the room of the whole page (a plain scroll area asks for less).
class PagesArea : public QScrollArea
{
public:
    // The hint is the page widget's own hint plus the frame on both sides. The dialog therefore
    // opens big enough to show the whole tab widget without scrolling, where the screen allows.
    QSize sizeHint() const override
    {
        const int f = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
    }
};

}  // namespace

frmOptions::frmOptions(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    // The controls are built before Form_Load, because the loading steps fill them and Form_Load
    // may call chkUseBackground_Click, which uses them.
    buildControls();
    Form_Load();
}

void frmOptions::buildControls()
{
    tabOptions = new QTabWidget;
    tabOptions->setObjectName(QStringLiteral("tabOptions"));

    // General
    auto *general = new QWidget;
    auto *g = new QGridLayout(general);
    // The three labels share the object name "Label1" and are told apart by their "Index"
    // property, set just below.
    Label1[0] = label("Label1", QStringLiteral("Tel. No. Field"));
    Label1[0]->setToolTip(QStringLiteral("Choose the Field for Telephone Number from Cards"));
    cmdListFields = new QComboBox;
    cmdListFields->setObjectName(QStringLiteral("cmdListFields"));
    cmdListFields->setToolTip(
        QStringLiteral("Choose a Card Field for Telephone No. -- This Will Enable Quick Search Identification"));
    Label1[1] = label("Label1", QStringLiteral("Fax No. Field"));
    Label1[1]->setToolTip(QStringLiteral("Choose the Field for Fax from Cards"));
    cmbListFax = new QComboBox;
    cmbListFax->setObjectName(QStringLiteral("cmbListFax"));
    cmbListFax->setToolTip(QStringLiteral("Choose Card Field for Fax "));
    Label1[2] = label("Label1", QStringLiteral("Tax%"));
    Label1[2]->setToolTip(QStringLiteral("Enter Tax Percentage"));
    txtMaam = lineEdit("txtMaam", QStringLiteral("Enter Tax Percentage. Will Appear in Prices and Price Lists"));
    for (int i = 0; i < 3; ++i)
        Label1[size_t(i)]->setProperty("Index", i);
    Frame1 = new QGroupBox(QStringLiteral("Modem settings"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *modem = new QHBoxLayout(Frame1);
    // Pointers to the members let one loop make, name and lay out opt1 to opt4. As radio buttons
    // under the same Frame1 they are exclusive among themselves.
    QRadioButton **opts[] = {&opt1, &opt2, &opt3, &opt4};
    for (int i = 0; i < 4; ++i) {
        *opts[i] = new QRadioButton(QStringLiteral("Com %1").arg(i + 1));
        (*opts[i])->setObjectName(QStringLiteral("opt%1").arg(i + 1));
        modem->addWidget(*opts[i]);
    }
    chUSA = new QCheckBox(QStringLiteral("Inside USA"));
    chUSA->setObjectName(QStringLiteral("chUSA"));
    g->addWidget(Label1[0], 0, 0);
    g->addWidget(cmdListFields, 0, 1);
    g->addWidget(Label1[1], 1, 0);
    g->addWidget(cmbListFax, 1, 1);
    g->addWidget(Label1[2], 2, 0);
    g->addWidget(txtMaam, 2, 1);
    g->addWidget(Frame1, 3, 0, 1, 2);
    g->addWidget(chUSA, 4, 0, 1, 2);
    g->setRowStretch(5, 1);
    tabOptions->addTab(general, QStringLiteral("General"));

    // Buttons
    auto *buttons = new QWidget;
    auto *b = new QGridLayout(buttons);
    auto *row = new QHBoxLayout;
    // The shortcut choices are check boxes, not radio buttons, so only one is kept ticked by hand.
    // The event filter installed here calls rButton_MouseDown on each mouse press, and that
    // unticks the other two.
    const QStyle::StandardPixmap looks[] = {QStyle::SP_FileIcon, QStyle::SP_DesktopIcon, QStyle::SP_DirIcon};
    for (int i = 0; i < 3; ++i) {
        QCheckBox *r = new QCheckBox;
        r->setObjectName(QStringLiteral("rButton"));
        r->setProperty("Index", i);
        r->setIcon(style()->standardIcon(looks[i]));
        r->setIconSize(QSize(27, 27));
        r->installEventFilter(this);
        // A click loads that choice's stored program into txtNameFile. Index i maps to ShellApp
        // key i + 1, so the first choice reads key "1".
        connect(r, &QCheckBox::clicked, this, [this, i] { rButton_Click(i); });
        rButton[size_t(i)] = r;
        row->addWidget(r);
    }
    // The first shortcut choice starts ticked, matching Form_Load, which fills txtNameFile from
    // ShellApp key "1".
    rButton[0]->setChecked(true);
    row->addStretch(1);
    txtNameFile = lineEdit("txtNameFile", QStringLiteral("File Intended for Shortcut Button"));
    cmdSearchFile = button("cmdSearchFile", QStringLiteral("File"), QStringLiteral("Click to Choose File for Shortcut Button"));
    lstIcon = new QListWidget;
    lstIcon->setObjectName(QStringLiteral("lstIcon"));
    lstIcon->setToolTip(QStringLiteral("Select Icon and Click Save"));
    lstIcon->setViewMode(QListView::IconMode);
    lstIcon->setIconSize(QSize(27, 27));
    lstIcon->setMovement(QListView::Static);
    cmdSavePath = button("cmdSavePath", QStringLiteral("Save"),
                         QStringLiteral("First Select Button, File and Icon and then Click Save"));
    b->addLayout(row, 0, 0, 1, 2);
    b->addWidget(txtNameFile, 1, 0);
    b->addWidget(cmdSearchFile, 1, 1);
    b->addWidget(lstIcon, 2, 0, 1, 2);
    b->addWidget(cmdSavePath, 3, 1);
    tabOptions->addTab(buttons, QStringLiteral("Buttons"));

    // Dialing
    auto *dialing = new QWidget;
    auto *d = new QGridLayout(dialing);
    txtArea = lineEdit("txtArea");
    txtPrefix = lineEdit("txtPrefix");
    d->addWidget(label("Label2", QStringLiteral("Area Code")), 0, 0);
    d->addWidget(txtArea, 0, 1);
    d->addWidget(label("Label3", QStringLiteral("External")), 1, 0);
    d->addWidget(txtPrefix, 1, 1);
    d->setRowStretch(2, 1);
    tabOptions->addTab(dialing, QStringLiteral("Dialing"));

    // Internet
    auto *internet = new QWidget;
    auto *n = new QGridLayout(internet);
    txtEmail = lineEdit("txtEmail", kInternetTip);
    txtMailServer = lineEdit("txtMailServer", kInternetTip);
    txtBrowser = lineEdit("txtBrowser", kInternetTip);
    // The filter watches txtBrowser's focus-out so that txtBrowser_LostFocus can clear a path that
    // is not an existing file.
    txtBrowser->installEventFilter(this);
    cmdAddFile = button("cmdAddFile", QStringLiteral("Browse..."));
    QLabel *l4 = label("Label4", QStringLiteral("Email address"));
    QLabel *l5 = label("Label5", QStringLiteral("Mail Server"));
    QLabel *l6 = label("Label6", QStringLiteral("Internet browser"));
    for (QLabel *l : {l4, l5, l6})
        l->setToolTip(kInternetTip);
    n->addWidget(l4, 0, 0);
    n->addWidget(txtEmail, 0, 1, 1, 2);
    n->addWidget(l5, 1, 0);
    n->addWidget(txtMailServer, 1, 1, 1, 2);
    n->addWidget(l6, 2, 0);
    n->addWidget(txtBrowser, 2, 1);
    n->addWidget(cmdAddFile, 2, 2);
    n->setRowStretch(3, 1);
    tabOptions->addTab(internet, QStringLiteral("Internet"));

    // Background
    auto *background = new QWidget;
    auto *k = new QGridLayout(background);
    picBackGround = new QLabel;
    picBackGround->setObjectName(QStringLiteral("picBackGround"));
    // The preview has a fixed size given in twips, 4500 by 1500: a 3-to-1 box.
    picBackGround->setFixedSize(twipsToPx(4500), twipsToPx(1500));
    picBackGround->setFrameShape(QFrame::Box);
    picBackGround->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtBackGround = lineEdit("txtBackGround", QStringLiteral("Enter your settings for changing background"));
    cmdBackGround = button("cmdBackGround", QStringLiteral("Browse..."));
    chkUseBackground = new QCheckBox(QStringLiteral("Use background"));
    chkUseBackground->setObjectName(QStringLiteral("chkUseBackground"));
    // The box starts ticked. Form_Load unticks it when the stored setting says so, and that path
    // stores the change at once.
    chkUseBackground->setChecked(true);
    k->addWidget(picBackGround, 0, 0, 1, 2);
    k->addWidget(txtBackGround, 1, 0);
    k->addWidget(cmdBackGround, 1, 1);
    k->addWidget(chkUseBackground, 2, 0, 1, 2);
    k->setRowStretch(3, 1);
    tabOptions->addTab(background, QStringLiteral("Background"));

    // Word Processor
    auto *word = new QWidget;
    auto *w = new QVBoxLayout(word);
    cmbTextEditor = new QComboBox;
    cmbTextEditor->setObjectName(QStringLiteral("cmbTextEditor"));
    w->addWidget(cmbTextEditor);
    w->addStretch(1);
    tabOptions->addTab(word, QStringLiteral("Word Processor"));

    cmdApply = button("cmdApply", QStringLiteral("Apply"), QStringLiteral("Click to Confirm "));
    EditData = button("EditData", QStringLiteral("OK"), QStringLiteral("Click OK to Confirm Settings and Exit"));
    CancelData = button("CancelData", QStringLiteral("Cancel"), QStringLiteral("Click to Exit"));
    // Enter in a box must not press a button.
    for (QPushButton *p : {cmdApply, EditData, CancelData, cmdSearchFile, cmdSavePath, cmdAddFile, cmdBackGround})
        p->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdApply);
    bottom->addWidget(EditData);
    bottom->addWidget(CancelData);

    // On a small screen (a large scale factor) the pages scroll and the
    // buttons stay in view below them.
    auto *pages = new PagesArea;
    pages->setObjectName(QStringLiteral("pagesArea"));
    pages->setFrameShape(QFrame::NoFrame);
    // With a resizable widget, PagesArea's size hint and a zero minimum, the pages can shrink into
    // a scrolling area while the row of buttons below them never scrolls.
    pages->setWidgetResizable(true);
    pages->setWidget(tabOptions);
    pages->setMinimumSize(0, 0);
    auto *top = new QVBoxLayout(this);
    top->addWidget(pages, 1);
    top->addLayout(bottom);

    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
    connect(EditData, &QPushButton::clicked, this, &frmOptions::EditData_Click);
    connect(CancelData, &QPushButton::clicked, this, &frmOptions::CancelData_Click);
    setWindowKeys(this, EditData, CancelData);
    connect(chkUseBackground, &QCheckBox::clicked, this, &frmOptions::chkUseBackground_Click);
    connect(cmdBackGround, &QPushButton::clicked, this, &frmOptions::cmdBackGround_Click);
    connect(cmdAddFile, &QPushButton::clicked, this, &frmOptions::cmdAddFile_Click);
    connect(cmdSearchFile, &QPushButton::clicked, this, &frmOptions::cmdSearchFile_Click);
    connect(cmdSavePath, &QPushButton::clicked, this, &frmOptions::cmdSavePath_Click);
    connect(txtMaam, &QLineEdit::textChanged, this, &frmOptions::txtMaam_Change);
    // Switching pages repaints the whole dialog.
    connect(tabOptions, &QTabWidget::currentChanged, this, [this] { update(); });
}

// ---------------------------------------------------------------------------
// Loading

void frmOptions::Form_Load()
{
    // Each loading step runs in its own try block and drops any exception, so one failed setting
    // leaves the others to load and the window still opens.
    auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };

    step([this] {
        if (UsaFormat)
            chUSA->setChecked(true);
    });

    // The value starts at 1, so if the step below throws before reading the setting, the next step
    // still treats the background as in use.
    int useBackground = 1;
    step([this, &useBackground] {
        const QString use = GetSetting(kInit, QStringLiteral("UseBackground"), QStringLiteral("1"));
        // The setting is read as a number and floored. "1" turns the background on, "0.9" floors
        // to 0 and turns it off, and "-0.5" floors to -1, which counts as on. A missing key reads
        // as "1".
        useBackground = int(std::floor(leadingNumber(use)));
        // The box starts ticked; switching it off here stores "(none)" at once.
        if ((useBackground != 0) != chkUseBackground->isChecked()) {
            chkUseBackground->setChecked(useBackground != 0);
            chkUseBackground_Click();
        }
    });

    // The value is captured after the step above has run, so this step sees what was read there,
    // or the default of 1.
    step([this, useBackground] {
        if (useBackground != 0) {
            // With no stored WallPap, the box shows "(default)" and the preview shows the built-in
            // picture.
            txtBackGround->setText(GetSetting(kInit, QStringLiteral("WallPap"), kDefault));
            showPreviewOf(txtBackGround->text());
        } else {
            txtBackGround->setText(kNone);
            showPreview(QPixmap());
        }
    });

    step([this] {
        QRadioButton *opts[] = {opt1, opt2, opt3, opt4};
        // A ModemPort outside 1 to 4 leaves all four port buttons unchecked.
        if (ModemPort >= 1 && ModemPort <= 4)
            opts[ModemPort - 1]->setChecked(true);
    });

    step([this] {
        cmbTextEditor->addItem(QStringLiteral("Word 7 / Office 95"));
        cmbTextEditor->addItem(QStringLiteral("Word 8 / Office 97"));
        // Both entries are added and none is chosen. An empty setting leaves none. Otherwise the
        // rounded number chooses: "0.6" picks index 1, text reads as 0 and picks index 0, and "2"
        // or "-1" leaves none.
        cmbTextEditor->setCurrentIndex(-1);
        const QString editor = GetSetting(kInit, QStringLiteral("TextEditor"));
        if (!editor.isEmpty()) {
            const double v = std::round(leadingNumber(editor));
            if (v == 0 || v == 1)
                cmbTextEditor->setCurrentIndex(int(v));
        }
    });

    step([this] {
        if (const Main *main = Main::instance()) {
            // The icon list follows main->lstImag in order, each item an icon with no text.
            for (const QPixmap &pm : main->lstImag)
                lstIcon->addItem(new QListWidgetItem(QIcon(pm), QString()));
        }
    });

    // Fields are read only when a card file is open. The call is not wrapped in a step because
    // loadCardFileFields catches its own errors.
    if (!NoDatabase && Db.isOpen())
        loadCardFileFields();

    step([this] {
        txtMaam->setText(GetSetting(kInit, QStringLiteral("MAAM")));
        // txtNameFile shows ShellApp key "1" because the first shortcut choice starts ticked.
        txtNameFile->setText(GetSetting(QStringLiteral("ShellApp"), QStringLiteral("1")));
        txtPrefix->setText(GetSetting(kInit, QStringLiteral("Outline")));
        txtArea->setText(GetSetting(kInit, QStringLiteral("AreaCode")));
        txtMailServer->setText(GetSetting(kInit, QStringLiteral("MailServer")));
        txtEmail->setText(GetSetting(kInit, QStringLiteral("EMail")));
        txtBrowser->setText(GetSetting(kInit, QStringLiteral("Browser")));
    });
}

void frmOptions::loadCardFileFields()
{
    cmdListFields->setCurrentIndex(-1);
    cmbListFax->setCurrentIndex(-1);
    try {
        // Only rows of Type 2 or 3 are offered. Each name goes into both lists in the same order,
        // so the telephone and fax lists hold the same names.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Location"), dao::dbOpenTable);
        for (; !rs.Eof(); rs.MoveNext()) {
            const int type = rs.Fields(QStringLiteral("Type")).toInt();
            if (type == 2 || type == 3) {
                const QString name = rs.Fields(QStringLiteral("Name")).toString();
                cmdListFields->addItem(name);
                cmbListFax->addItem(name);
            }
        }
        rs.Close();
    } catch (const dao::EngineError &e) {
        // Fields that cannot be read are no card file without fields: the
        // user is told, and nothing is chosen (Apply then stores no field).
        if (ShowFileFault(e)) {
            cmdListFields->clear();
            cmbListFax->clear();
            return;
        }
    } catch (...) {
    }
    // Adding the first item to an empty combo box selects it, so the choice is cleared again after
    // filling. A list then has a choice only when a stored option matches.
    cmdListFields->setCurrentIndex(-1);
    cmbListFax->setCurrentIndex(-1);

    auto select = [](QComboBox *list, const QString &key) {
        try {
            dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from tOptions where txtKey = ?"),
                                                 dao::dbOpenSnapshot, {key});
            // Exactly one stored row is needed; no row, or more than one, leaves the list without
            // a choice.
            if (rs.RecordCount() == 1) {
                const QString stored = rs.Fields(QStringLiteral("tVal")).toString().trimmed();
                for (int i = 0; i < list->count(); ++i) {
                    // Names are compared trimmed and without regard to case, and the first match
                    // wins.
                    if (list->itemText(i).trimmed().compare(stored, Qt::CaseInsensitive) == 0) {
                        list->setCurrentIndex(i);
                        break;
                    }
                }
            }
            rs.Close();
        } catch (const dao::EngineError &e) {
            // A read fault is reported, and that list keeps no choice.
            ShowFileFault(e);
        } catch (...) {
        }
    };
    select(cmdListFields, QStringLiteral("FieldDial"));
    select(cmbListFax, QStringLiteral("Fieldfax"));
}

// ---------------------------------------------------------------------------
// Apply, OK, Cancel

bool frmOptions::saveFieldOption(const QString &key, QComboBox *list, const QString &what)
{
    // A list with nothing chosen stores nothing and counts as success, so Apply goes on with the
    // other options.
    if (list->currentIndex() < 0)
        return true;
    try {
        // Checked and written in one transaction: another copy of the
        // program storing the option meanwhile never makes a second row.
        dao::inOneTransaction(Db, [&] {
            dao::Recordset found = Db.OpenRecordset(QStringLiteral("Select * from tOptions where txtKey = ?"),
                                                    dao::dbOpenSnapshot, {key});
            // One existing row is updated in place; otherwise a new row is added with the key and
            // the chosen name.
            const bool exists = found.RecordCount() == 1;
            found.Close();
            if (!exists) {
                dao::Recordset rs = Db.OpenRecordset(QStringLiteral("tOptions"), dao::dbOpenTable);
                rs.AddNew();
                rs.setValue(QStringLiteral("txtKey"), key);
                rs.setValue(QStringLiteral("tVal"), list->currentText());
                rs.Update();
                rs.Close();
            } else {
                Db.Execute(QStringLiteral("Update tOptions SET tVal = ? Where txtKey = ?"), {list->currentText(), key});
            }
        });
    } catch (const dao::EngineError &e) {
        // Only TooLong is turned into a message here. Any other engine error goes on to
        // applyOptions, which shows it and keeps the window open.
        if (e.code() != dao::EngineError::TooLong)
            throw;
        // Field names may be longer than the option's column holds.
        const dao::TableDef options = Db.TableDefs()[QStringLiteral("tOptions")];
        // The limit in the message is read from the table's own column size, so it always matches
        // the card file in use.
        MsgBox(QStringLiteral("The field \"%1\" cannot be the %2: the card file keeps a name of at most %3 characters "
                              "for it. Please choose another field.")
                   .arg(list->currentText(), what)
                   .arg(options.Fields()[QStringLiteral("tVal")].Size),
               vbExclamation);
        // false stops applyOptions before any program-wide setting is stored.
        return false;
    }
    return true;
}

void frmOptions::cmdApply_Click()
{
    applyOptions();
}

bool frmOptions::applyOptions()
{
    try {
        // The per-file options come first; without an open card file
        // the program-wide ones are stored all the same, and the user is
        // told what needs a card file.
        const bool fileOpen = !NoDatabase && Db.isOpen();
        // The fax option is saved only after the telephone option succeeded; a refused telephone
        // field stops both.
        if (fileOpen
            && (!saveFieldOption(QStringLiteral("FieldDial"), cmdListFields, QStringLiteral("telephone number field"))
                || !saveFieldOption(QStringLiteral("FieldFax"), cmbListFax, QStringLiteral("fax number field"))))
            return false;

        // Every setting is stored; one the store refused is told, and the
        // window stays open.
        bool stored = true;
        // save runs SaveSetting before the && test, so every later setting is still tried after
        // one is refused, and stored records that at least one failed.
        const auto save = [&stored](const QString &key, const QString &value) { stored = SaveSetting(kInit, key, value) && stored; };
        // An empty tax box keeps the old MAAM value. The prefix and area code, by contrast, are
        // stored even when empty, which clears them.
        if (!txtMaam->text().trimmed().isEmpty())
            save(QStringLiteral("MAAM"), txtMaam->text().trimmed());
        save(QStringLiteral("Outline"), txtPrefix->text());
        save(QStringLiteral("AreaCode"), txtArea->text());

        const QRadioButton *opts[] = {opt1, opt2, opt3, opt4};
        // The first checked port is stored as 1 to 4 and copied to ModemPort. With no port
        // checked, neither the setting nor ModemPort changes.
        for (int i = 0; i < 4; ++i) {
            if (opts[i]->isChecked()) {
                save(QStringLiteral("Modem"), QString::number(i + 1));
                ModemPort = i + 1;
                break;
            }
        }

        // An empty mail server or e-mail box keeps the stored value.
        if (!txtMailServer->text().isEmpty())
            save(QStringLiteral("MailServer"), txtMailServer->text());
        if (!txtEmail->text().isEmpty())
            save(QStringLiteral("EMail"), txtEmail->text());

        UsaFormat = chUSA->isChecked();
        // USA is stored as "TRUE" or as empty text.
        save(QStringLiteral("USA"), UsaFormat ? QStringLiteral("TRUE") : QString());
        save(QStringLiteral("Browser"), txtBrowser->text());
        // With no editor chosen, currentIndex is -1 and "-1" is stored, which Form_Load later
        // reads as no choice.
        save(QStringLiteral("TextEditor"), QString::number(cmbTextEditor->currentIndex()));

        // The main window and the background are reloaded before the stored check, so they pick up
        // what was saved even when another write was refused.
        if (Main *main = Main::instance())
            main->ResLoaderMain();
        UpdateBackground();
        if (!stored) {
            MsgBox(QStringLiteral("The settings could not be saved in '%1'.").arg(SettingsLocation()), vbExclamation);
            return false;
        }
        // Without a card file the other options still count as applied, so OK closes the window
        // after this notice.
        if (!fileOpen)
            MsgBox(QStringLiteral("The other options are stored. The telephone and fax fields are options of a "
                                  "card file: open a card file to choose them."),
                   vbOKOnly);
    } catch (const dao::EngineError &e) {
        // The card file could not take the options (another program
        // holds it): the window stays open to try again.
        MsgBox(e.description(), vbExclamation);
        return false;
    } catch (const std::exception &e) {
        // The steps done so far stay done; the window stays open.
        MsgBox(QString::fromLocal8Bit(e.what()), vbExclamation);
        return false;
    }
    return true;
}

void frmOptions::EditData_Click()
{
    // A field the card file cannot keep leaves the window open for another choice.
    if (applyOptions())
        accept();
}

void frmOptions::CancelData_Click()
{
    reject();
}

void frmOptions::UpdateBackground()
{
    Main *main = Main::instance();
    // The background is reloaded only while a card form is active, and only in the current
    // sub-window when it holds a PictureForm.
    if (!main || main->GetActive() != ActiveCardForm)
        return;
    if (QMdiSubWindow *sub = main->mdiArea()->currentSubWindow()) {
        if (auto *form = qobject_cast<PictureForm *>(sub->widget()))
            form->ResLoader();
    }
}

// ---------------------------------------------------------------------------
// Tax box

void frmOptions::txtMaam_Change()
{
    const QString t = txtMaam->text().trimmed();
    // A box whose number floors above 99 is cleared: "100" or "150%" clear, while "99.9" floors to
    // 99 and stays. Text without a number reads as 0 and stays.
    if (!t.isEmpty() && std::floor(leadingNumber(t)) > 99)
        txtMaam->clear();
}

// ---------------------------------------------------------------------------
// Background

void frmOptions::showPreview(const QPixmap &picture)
{
    picBackGround->setPixmap(picture);
}

void frmOptions::showPreviewOf(const QString &wallPap)
{
    // The two markers are checked before the text is taken as a file path.
    if (wallPap == kDefault)
        showPreview(DefaultBackground());
    else if (wallPap == kNone)
        showPreview(QPixmap());
    else
        showPreview(QPixmap(wallPap));   // a picture that cannot be read shows nothing
}

void frmOptions::chkUseBackground_Click()
{
    try {
        const bool ticked = chkUseBackground->isChecked();
        // The tick, and the WallPap marker below, are stored at once, before OK or Apply, so
        // Cancel does not undo a change made here.
        storeNow(kInit, QStringLiteral("UseBackground"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
        if (ticked) {
            // Ticking again from "(none)" returns to the built-in picture and stores "(default)".
            // Any other text keeps its path and is previewed again.
            if (txtBackGround->text() == kNone) {
                showPreview(DefaultBackground());
                txtBackGround->setText(kDefault);
                storeNow(kInit, QStringLiteral("WallPap"), kDefault);
            } else {
                showPreviewOf(txtBackGround->text());
            }
        } else {
            showPreview(QPixmap());
            txtBackGround->setText(kNone);
            storeNow(kInit, QStringLiteral("WallPap"), kNone);
        }
    } catch (...) {
    }
}

void frmOptions::cmdBackGround_Click()
{
    try {
        FileDialogRequest request;
        request.filter = QStringLiteral("(*.jpg),*.jpg|(*.bmp),*.bmp");
        request.kind = FileDialogKind::Open;
        request.directory = GetProgramFolder() + QStringLiteral("WPapers");
        const QString path = ShowFileDialog(request);
        if (path.isEmpty())
            return;   // cancelled: nothing changes
        txtBackGround->setText(path);
        // An ExistFile result above 0 counts as found. A chosen path that is missing is shown,
        // then replaced by "(none)", and "(none)" is stored.
        if (ExistFile(path) > 0) {
            showPreview(QPixmap(path));
            storeNow(kInit, QStringLiteral("WallPap"), path);
        } else {
            MsgBox(QStringLiteral("The file does not exist."), vbOKOnly);
            txtBackGround->setText(kNone);
            showPreview(QPixmap());
            storeNow(kInit, QStringLiteral("WallPap"), kNone);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Browser

void frmOptions::cmdAddFile_Click()
{
    try {
        // A cancelled chooser returns empty text and leaves the browser box as it was.
        const QString path = chooseProgram();
        if (!path.isEmpty())
            txtBrowser->setText(path);
    } catch (...) {
    }
}

void frmOptions::txtBrowser_LostFocus()
{
    // An ExistFile result below 1 counts as missing, and the box is cleared. The Browser setting
    // itself is stored only by Apply or OK.
    if (ExistFile(txtBrowser->text()) < 1)
        txtBrowser->clear();
}

// ---------------------------------------------------------------------------
// Shortcut program buttons

void frmOptions::rButton_MouseDown(int index)
{
    // This runs on the mouse press, before the click toggles the pressed box. Pressing an unticked
    // box leaves it the only one ticked; pressing the ticked one unticks it, leaving none chosen.
    for (int i = 0; i < 3; ++i) {
        if (i != index)
            rButton[size_t(i)]->setChecked(false);
    }
}

void frmOptions::rButton_Click(int index)
{
    // The stored program is loaded on each click, whether the click ticked or unticked the box.
    txtNameFile->setText(GetSetting(QStringLiteral("ShellApp"), QString::number(index + 1)));
}

void frmOptions::cmdSearchFile_Click()
{
    try {
        // A cancelled chooser returns empty text and leaves the box as it was.
        const QString path = chooseProgram();
        if (!path.isEmpty())
            txtNameFile->setText(path);
    } catch (...) {
    }
}

void frmOptions::cmdSavePath_Click()
{
    try {
        const QString path = txtNameFile->text().trimmed();
        // An empty path, or one ExistFile does not find, stores nothing and shows no message.
        if (ExistFile(path) < 1)
            return;
        // The path is stored under the key of the ticked choice, 1 to 3. With no choice ticked,
        // nothing is stored.
        for (int i = 0; i < 3; ++i) {
            if (rButton[size_t(i)]->isChecked()) {
                storeNow(QStringLiteral("ShellApp"), QString::number(i + 1), path);
                return;
            }
        }
    } catch (...) {
    }
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses on the three shortcut boxes and txtBrowser's focus-out are acted on.
    // Every event still goes to QDialog::eventFilter, so none is consumed here.
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 3; ++i) {
            if (watched == rButton[size_t(i)])
                rButton_MouseDown(i);
        }
    } else if (event->type() == QEvent::FocusOut && watched == txtBrowser) {
        txtBrowser_LostFocus();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tv
