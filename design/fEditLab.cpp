// Field editor ("Add/Delete File Fields"): names pages, adds and deletes fields of the open card file.
#include "design/fEditLab.h"

#include "design/DesignForms.h"
#include "design/FieldChanges.h"
#include "platform/LengthLimit.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "design/DesignCommon.h"
#include "platform/Twips.h"
#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tv {

namespace {

// Null whenever no editor exists: the QPointer clears itself when the editor is deleted, and
// closeEvent clears it too.
QPointer<fEditLab> g_editor;

// Where the first field box of a page stands, in twips.
constexpr int RowLeft = 135;
constexpr int RowTop = 1400;

}  // namespace

// The field boxes' first row is placed at (RowLeft, RowTop); from there placeRow spreads rows of
// 335 twips into three columns.
fEditLab::fEditLab(QWidget *parent) : DesignPageForm(QPoint(RowLeft, RowTop), parent)
{
    setObjectName(QStringLiteral("fEditLab"));
    setWindowTitle(QStringLiteral("Add/Delete File Fields"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twipsToPx(9480), twipsToPx(5250));
    // Registered at construction, so instance() finds the editor while it is still being built.
    g_editor = this;

    // Label1 element 2 is never loaded here. The other captions take indexes 0, 1, 3, 4 and 5.
    showLabels({
        {0, "Field Name :", "", 150, 1110, 1125, 255},
        {1, "Field Type", "Enter Field Type", 1545, 1110, 945, 255},
        {3, "Page Name:", "", 150, 240, 1380, 285},
        {4, "Page Number :", "", 4500, 750, 1065, 195},
        {5, "Field:", "Name of Field You Wish to Delete", 6480, 720, 570, 285},
    });

    QLineEdit *page0 = txtNamePage(0);
    page0->setToolTip(QStringLiteral("Enter Name of Page"));
    page0->setGeometry(twipsRect(1545, 240, 1020, 285));
    setTextColour(page0, QColor(255, 0, 0));

    cmdNamePage = new QPushButton(QStringLiteral("Apply"), this);
    cmdNamePage->setObjectName(QStringLiteral("cmdNamePage"));
    cmdNamePage->setToolTip(QStringLiteral("Click to Enter New Page Name"));
    cmdNamePage->setGeometry(twipsRect(2595, 240, 975, 285));
    connect(cmdNamePage, &QPushButton::clicked, this, [this] { cmdNamePage_Click(); });

    makePageButtons([](int k) { return QStringLiteral("Click to Create Card  Fields for Sheet %1").arg(k + 1); },
                    [this](int index) { cmdPage_Click(index); });

    lblCurPage = new QLabel(this);
    lblCurPage->setObjectName(QStringLiteral("lblCurPage"));
    lblCurPage->move(twipsToPx(5865), twipsToPx(690));
    setTextColour(lblCurPage, QColor(255, 0, 0));

    NewField = new QLineEdit(this);
    NewField->setObjectName(QStringLiteral("NewField"));
    NewField->setToolTip(QStringLiteral("Enter Name of Field You Wish to Add"));
    NewField->setGeometry(twipsRect(150, 690, 1390, 315));
    limitLength(NewField, FieldNameLength);
    // The filter lets Enter add the field and lets a focus loss run the forbidden-character check,
    // both in eventFilter.
    NewField->installEventFilter(this);

    lstType = new QComboBox(this);
    lstType->setObjectName(QStringLiteral("lstType"));
    lstType->setEditable(false);
    lstType->setToolTip(QStringLiteral("Choose Type of Field. Your Choice Will Influence Query Options"));
    lstType->setGeometry(twipsRect(1545, 690, 1020, 315));

    cmdAdd = new QPushButton(QStringLiteral("Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setToolTip(QStringLiteral("Click to Enter New Name"));
    cmdAdd->setGeometry(twipsRect(2595, 690, 975, 285));
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });

    lstDelName = new QComboBox(this);
    lstDelName->setObjectName(QStringLiteral("lstDelName"));
    lstDelName->setEditable(false);
    lstDelName->setGeometry(twipsRect(7035, 720, 1425, 315));

    cmdDel = new QPushButton(QStringLiteral("Delete"), this);
    cmdDel->setObjectName(QStringLiteral("cmdDel"));
    cmdDel->setToolTip(QStringLiteral("Click to Delete Field"));
    cmdDel->setGeometry(twipsRect(8475, 720, 975, 285));
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });

    // Box 0 always holds the file's first field, is placed at the first row of page 1, and is
    // filed there by Form_Load.
    QLineEdit *box0 = TextIn(0);
    box0->setToolTip(QStringLiteral("Enter Field Name"));
    box0->setGeometry(twipsRect(150, RowTop, 1390, 315));
    box0->setReadOnly(true);
    // Every later field box is read-only and filtered, so focusing it is caught in eventFilter and
    // sent on by TextIn_GotFocus.
    TextIn.setSetup([this](QLineEdit *box, int) {
        box->setReadOnly(true);
        box->installEventFilter(this);
    });

    makeButtons(QStringLiteral("Click OK to Save Changes"), [this] { CreateData_Click(); }, [this] { CancelData_Click(); });

    Form_Load();
}

fEditLab::~fEditLab() = default;

// Null when no editor is open, or after it has been closed.
fEditLab *fEditLab::instance()
{
    return g_editor.data();
}

// ---------------------------------------------------------------------------
// Load, activation, unload

void fEditLab::Form_Load()
{
    try {
        ResLoader();
        lstType->clear();
        // The item order fixes the type code passed on: the combo's index is the type given to
        // CheckNewFieldName and AddDesignField.
        lstType->addItems({QStringLiteral("Text"), QStringLiteral("Number"), QStringLiteral("Yes/No"),
                           QStringLiteral("Date")});
        lstType->setCurrentIndex(FieldText);
        // The nine extra name boxes exist from now on, so TitleViewPage and txtNamePage(page - 1)
        // find every page's box.
        for (int k = 1; k < 10; ++k)
            txtNamePage.Load(k);   // hidden copies; page 1's box stays visible
        FieldPages.Add(1, TextIn(0));
        CurPage = 1;
        lblCurPage->setText(QStringLiteral("1"));
        // The forbidden characters are read once here, and CheckChar uses this copy afterwards.
        ForbiddenChars = ForbiddenNameChars();
        LoadEditFields();
        setTextColour(cmdPage(0), QColor(255, 0, 0));
    } catch (...) {
    }
}

void fEditLab::LoadEditFields()
{
    try {
        // Any failure leaves the boxes read so far in place, with no message.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT * FROM Location where Type > 1 "));
        for (int i = 0; !rs.Eof(); rs.MoveNext(), ++i) {
            QLineEdit *box = TextIn(0);
            // The first field row fills box 0, which Form_Load already filed on page 1. Every
            // later row gets its own box on its Tab page. For example, the first field found for
            // page 3 gets GetNum(3)=1 and so stands on row 1.
            if (i > 0) {
                const qint32 tab = rs.Fields(QStringLiteral("Tab")).toInt();
                box = TextIn.Load(i);
                FieldPages.Add(tab, box);
                SetPosition(box, tab);
            }
            box->setText(rs.Fields(QStringLiteral("Name")).toString());
        }
        rs.Close();
    } catch (...) {
    }
}

// Each time the editor becomes the active child window it shows page 1.
void fEditLab::Form_Activate()
{
    try {
        FieldPages.Show(1);
        // NextIndex becomes the count of filed boxes, the next unused TextIn index. With 5 fields
        // loaded (indexes 0..4), the next added box takes 5.
        NextIndex = FieldPages.GetCount();
        cmdPage_Click(0);
    } catch (...) {
    }
}

void fEditLab::Form_Unload()
{
    try {
        // Clears the page filing; the boxes themselves go with the window.
        FieldPages.ClearAll();
    } catch (...) {
    }
}

void fEditLab::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The connection is made on the first show only; later shows just fall through.
    if (m_activateHooked)
        return;
    m_activateHooked = true;
    if (QMdiSubWindow *sub = subWindow()) {
        if (QMdiArea *area = sub->mdiArea()) {
            // Only a change between child windows counts: returning from a
            // message box keeps the page the user is on.
            auto last = std::make_shared<QPointer<QMdiSubWindow>>(sub);
            connect(area, &QMdiArea::subWindowActivated, this, [this, sub, last](QMdiSubWindow *w) {
                if (!w)
                    return;
                // fromOther is read before last is overwritten. Reactivating the editor right
                // after itself, as happens when a message box closes, therefore does not reset it
                // to page 1.
                const bool fromOther = *last != sub;
                *last = w;
                if (w == sub && fromOther)
                    Form_Activate();
            });
        }
    }
    // The first showing counts as the first activation.
    Form_Activate();
}

void fEditLab::closeEvent(QCloseEvent *e)
{
    // Only the editor that is still registered clears the pointer, so a newer editor stays
    // findable.
    if (g_editor == this)
        g_editor = nullptr;
    Form_Unload();
    e->accept();
}

QMdiSubWindow *fEditLab::subWindow() const
{
    // Null when the editor is not inside an MDI sub window.
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void fEditLab::closeEditor()
{
    // Inside an MDI area the frame is closed, so the frame goes together with the editor.
    if (QMdiSubWindow *sub = subWindow())
        sub->close();
    else
        close();
}

void fEditLab::ClearClean()
{
}

void fEditLab::LoadCont()
{
}

// ---------------------------------------------------------------------------
// Pages

bool fEditLab::CheckChar(const QString &c) const
{
    // An empty string is never forbidden.
    return !c.isEmpty() && ForbiddenChars.contains(c);
}

void fEditLab::cmdPage_Click(int index)
{
    try {
        NewField->setFocus(Qt::OtherFocusReason);
        // Buttons are numbered from 0 and pages from 1: button index 2 opens page 3.
        const qint32 page = index + 1;
        CurPage = page;
        TitleViewPage(page);
        FieldPages.HideAll();
        FieldPages.Show(page);
        lblCurPage->setText(QString::number(page));
        lblCurPage->adjustSize();

        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT * FROM Location WHERE Type = 1 AND Tab = ?"),
                                             QVariantList{page});
        if (!rs.Eof()) {
            const QVariant name = rs.Fields(QStringLiteral("Name"));
            // The page's name box keeps whatever text it had when the page has no name row or its
            // name is null.
            if (!name.isNull())
                txtNamePage(index)->setText(name.toString());
        }
        rs.Close();

        lstDelName->clear();
        dao::Recordset fields = Db.OpenRecordset(QStringLiteral("SELECT Name FROM Location WHERE Type > 1 AND Tab = ?"),
                                                 QVariantList{page});
        for (; !fields.Eof(); fields.MoveNext())
            lstDelName->addItem(fields.Fields(0).toString());
        fields.Close();
        // With nothing chosen, Delete asks for a field instead of taking the first one listed.
        lstDelName->setCurrentIndex(-1);   // no field is chosen yet

        markPageButton(index);
    } catch (const dao::EngineError &err) {
        MsgBox(err.description(), vbOKOnly);
    } catch (...) {
    }
}

void fEditLab::cmdNamePage_Click()
{
    try {
        // The page comes from lblCurPage's text, not from CurPage. A label that does not parse
        // gives 0 and the method returns.
        const qint32 page = lblCurPage->text().toInt();
        if (page < 1 || page > ptrArray::PageCount)
            return;
        QLineEdit *box = txtNamePage(page - 1);
        const QString name = box->text().trimmed();
        if (name.isEmpty())
            return;
        dao::Recordset fields = Db.OpenRecordset(QStringLiteral("SELECT Name FROM Location WHERE Type > 1 AND Tab = ?"),
                                                 QVariantList{page});
        const bool hasFields = !fields.Eof();
        fields.Close();
        // A page with no field may not be named: the typed name is wiped and nothing is written.
        if (!hasFields) {
            box->clear();
            return;
        }
        // Characters are counted, not bytes; a name longer than the engine's default text size is
        // refused before the transaction.
        if (dao::text::characterCount(name) > dao::DefaultTextSize) {
            MsgBox(QStringLiteral("A page name can have at most %1 characters.").arg(dao::DefaultTextSize), vbOKOnly);
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return;
        }
        // Checked and written in one transaction: another copy of the
        // program naming the page meanwhile never makes a second row.
        dao::inOneTransaction(Db, [&] {
            dao::Recordset rows = Db.OpenRecordset(QStringLiteral("SELECT * FROM Location WHERE Type = 1 AND Tab = ?"),
                                                   QVariantList{page});
            const bool hasRow = !rows.Eof();
            rows.Close();
            if (hasRow)
                Db.Execute(QStringLiteral("UPDATE Location SET [Name] = ? WHERE Type = 1 AND Tab = ?"), {name, page});
            else
                Db.Execute(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES (?, ?, 1)"), {name, page});
        });
    } catch (const dao::EngineError &err) {
        MsgBox(err.description(), vbOKOnly);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Name boxes

bool fEditLab::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && watched == NewField) {
        // Enter in the name box adds the field, as Add does.
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Keypad Enter counts as Enter, but any other modifier (such as Shift) lets the key
        // through. A handled Enter returns true, so the line edit never sees it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && (static_cast<QKeyEvent *>(e)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            cmdAdd_Click();
            return true;
        }
    } else if (e->type() == QEvent::FocusIn) {
        // A focus gain on any TextIn element, the first included, is reported with that element's
        // index.
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && ControlArrayBase::arrayOf(box) == &TextIn)
            TextIn_GotFocus(ControlArrayBase::indexOf(box));
    } else if (e->type() == QEvent::FocusOut && watched == NewField) {
        // A message box or another program taking the focus is no move to
        // another control of the editor; nor is a click on Cancel.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && QApplication::focusWidget() != CancelData)
            NewField_LostFocus();
    }
    // Every event not consumed above goes on to the base filter.
    return PictureForm::eventFilter(watched, e);
}

void fEditLab::showForbiddenChars(QLineEdit *box)
{
    MsgBox(forbiddenCharsMessage(), vbOKOnly);
    // The focus is given back only after the message box has closed and the focus change that
    // raised the check is over.
    refocusLater(box);
}

void fEditLab::NewField_LostFocus()
{
    // Re-entry while the message box is up returns at once, so one bad name raises one message.
    if (m_checkingName)
        return;
    m_checkingName = true;
    const QString text = NewField->text();
    for (const QChar c : text) {
        if (CheckChar(QString(c))) {
            // The click that moved the focus (Add) must not run on a name
            // the user was just told is wrong.
            m_nameRefused = true;
            // The zero-delay timer clears the flag on a later pass of the event loop, after the
            // click that moved the focus has been handled.
            QTimer::singleShot(0, this, [this] { m_nameRefused = false; });
            showForbiddenChars(NewField);
            break;
        }
    }
    m_checkingName = false;
}

// The focus is moved on a later pass of the event loop, not inside the focus event itself.
void fEditLab::TextIn_GotFocus(int)
{
    // The boxes only show the fields: the focus moves on at once.
    QTimer::singleShot(0, this, [this] { cmdPage(0)->setFocus(Qt::OtherFocusReason); });
}

// ---------------------------------------------------------------------------
// Adding and deleting fields

// Closes every other window of the program before the design changes; a
// card form asks to save its changes first. False when a window stayed
// open or a card still holds unsaved changes.
bool fEditLab::closeOtherWindows()
{
    // Without a main window, the only test is that no card holds unsaved changes.
    Main *m = Main::instance();
    return m ? m->CloseChildWindowsExcept(this) : !CardDirty;
}

void fEditLab::cmdAdd_Click()
{
    // m_busy blocks a second Add or a Delete while message boxes or window closing run events.
    // m_nameRefused blocks the Add click that follows a refused name.
    if (m_busy || m_nameRefused)
        return;
    m_busy = true;
    QPointer<fEditLab> self(this);
    // self is checked because closing other windows or a message box may delete the editor. done
    // only touches members when the editor still exists.
    auto done = [&self] {
        if (self)
            self->m_busy = false;
    };
    try {
        NewField->setFocus(Qt::OtherFocusReason);
        // One field short of MaxFields is the last count at which a field may still be added.
        if (FieldPages.GetCount() > MaxFields - 1) {
            MsgBox(QStringLiteral("You have 100 fields in file") + QStringLiteral("\r\n")
                       + QStringLiteral("In order to add a field you must delete one or more fields."),
                   vbOKOnly);
            done();
            return;
        }
        // A full page (MaxRowsPerPage boxes) refuses the field with no message.
        if (FieldPages.GetNum(CurPage).value_or(0) > MaxRowsPerPage - 1) {
            done();
            return;
        }

        // With no type chosen, the field is a text field.
        const int type = lstType->currentIndex() < 0 ? int(FieldText) : lstType->currentIndex();
        const QString name = NewField->text().trimmed();
        switch (CheckNewFieldName(name, type)) {
        case NewFieldNameProblem::Empty:
            done();
            return;
        case NewFieldNameProblem::ForbiddenChar:
            showForbiddenChars(NewField);
            done();
            return;
        case NewFieldNameProblem::ControlChar:
            MsgBox(ControlCharMessage(), vbOKOnly);
            NewField->setFocus(Qt::OtherFocusReason);
            done();
            return;
        case NewFieldNameProblem::Taken:
            MsgBox(nameExistsMessage(), vbOKOnly);
            NewField->clear();
            NewField->setFocus(Qt::OtherFocusReason);
            done();
            return;
        case NewFieldNameProblem::None:
            break;
        }

        // No card may be shown, or held half-edited, while the design changes.
        if (!closeOtherWindows() || !self) {
            done();
            return;
        }
        const qint32 page = CurPage;
        // The file is changed before any control, so a thrown error leaves both the file and the
        // window as they were.
        AddDesignField(name, page, type);

        QLineEdit *box = TextIn.Load(NextIndex);
        box->setText(name);
        box->show();
        // The box is filed before SetPosition, so the page's count includes it. A fourth field on
        // the page gets row 4.
        FieldPages.Add(page, box);
        SetPosition(box, page);
        ++NextIndex;
        FieldPages.Show(page);
        lstDelName->addItem(name);
        lstDelName->setCurrentIndex(-1);
        NewField->clear();
    } catch (const dao::EngineError &e) {
        // The change was rolled back: the card file is as it was, and the
        // user is told why nothing was added.
        if (self && !ShowFileFault(e)) {
            // NewField still holds the refused name, because it is cleared only after a successful
            // add.
            MsgBox(QStringLiteral("The field \"%1\" was not added: %2").arg(NewField->text().trimmed(), e.description()),
                   vbOKOnly);
            if (self)
                NewField->setFocus(Qt::OtherFocusReason);
        }
    } catch (...) {
        if (self) {
            MsgBox(QStringLiteral("The field \"%1\" was not added.").arg(NewField->text().trimmed()), vbOKOnly);
            if (self)
                NewField->setFocus(Qt::OtherFocusReason);
        }
    }
    done();
}

void fEditLab::cmdDel_Click()
{
    if (m_busy)
        return;
    const QString name = lstDelName->currentText();
    // The first field is refused before the selection check, and is recognised by its text in box
    // 0.
    if (name == TextIn(0)->text()) {
        MsgBox(QStringLiteral("You can't delete the first field!"), vbOKOnly);
        return;
    }
    if (lstDelName->currentIndex() < 0) {
        MsgBox(QStringLiteral("Please select name of field."), vbOKOnly);
        return;
    }
    // The page is read before other windows close and the editor is replaced, so it can be shown
    // again afterwards.
    const qint32 page = lblCurPage->text().toInt();
    if (MsgBox(QStringLiteral("Do you wish to delete this field?"), vbOKCancel, QStringLiteral("")) != vbOK)
        return;

    m_busy = true;
    QPointer<fEditLab> self(this);
    // No deletion starts while a card window stays open or a card holds unsaved changes.
    if (!closeOtherWindows() || !self) {
        if (self)
            m_busy = false;
        return;
    }
    try {
        DeleteDesignField(name);
    } catch (const dao::EngineError &err) {
        MsgBox(err.description(), vbOKOnly);
        if (self)
            m_busy = false;
        return;
    } catch (const std::exception &err) {
        MsgBox(QString::fromLocal8Bit(err.what()), vbOKOnly);
        if (self)
            m_busy = false;
        return;
    }
    // The entry is removed only after the file change has committed.
    lstDelName->removeItem(lstDelName->currentIndex());

    // The main window brings up a freshly loaded editor; this one goes.
    if (Main *m = Main::instance()) {
        // The main window brings up a freshly loaded editor in place of this one.
        m->WhatWasCmdEditFieldsClick();
    } else {
        closeEditor();
    }
    // Events are run so the close and the new editor's showing are handled before instance() is
    // read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    fEditLab *editor = fEditLab::instance();
    // With a card file open and no editor left, one is opened here.
    if (!editor && !NoDatabase)
        editor = showFieldEditor();   // a file without cards: the editor stays at hand
    // Only a different editor, and only for a valid page, is sent back to the page the field was
    // deleted from.
    if (editor && editor != self.data() && page >= 1 && page <= ptrArray::PageCount)
        editor->cmdPage_Click(page - 1);
    if (self)
        m_busy = false;
}

// ---------------------------------------------------------------------------
// OK, Cancel, Help

void fEditLab::CreateData_Click()
{
    Main *m = Main::instance();
    if (!m)
        return;
    // OK leaves the editor open; it shows the card, and a new card is started when
    // ClearMainIfNoCards returns 1.
    m->ShowCard();
    if (m->ClearMainIfNoCards() == 1)
        m->NewCard();
}

void fEditLab::CancelData_Click()
{
    // The main window is fetched before the editor closes; the editor then closes first and the
    // card is shown after.
    Main *m = Main::instance();
    closeEditor();
    if (!m)
        return;
    m->ShowCard();
    if (m->ClearMainIfNoCards() == 1)
        m->NewCard();
}

}  // namespace tv
