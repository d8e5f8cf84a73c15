/*
 * Backs the card editing window: a form whose field controls (text, number, check and date boxes,
 * grouped on tab pages) are laid out from the card file's design and then written back into a
 * record. LoadFields builds the controls and records the design it used. The event filter and the
 * wired signals track edits through setChanged and check boxes as the focus leaves them. A save
 * goes through storeCard, which refuses to write if the design has changed since loading.
 * WriteFields turns each control into a column value and marks the control it is working on, so
 * that focusFaultField can bring a refused field back into view. Dialogs, pick lists and quick
 * search are reached only through the hooks in cardEditingHooks.
 */
#include "cards/CardEditing.h"

#include "platform/Help.h"
#include "platform/LengthLimit.h"
#include "store/Utilities.h"

#include "platform/MsgBox.h"
#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "platform/ShortDate.h"
#include "platform/Placement.h"
#include "platform/WindowKeys.h"
#include "shell/Main.h"
#include "store/CardLayout.h"
#include "store/Global.h"
#include "store/Reminders.h"
#include "store/StoredCard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QStyle>

#include <cmath>
#include <limits>

namespace tv {

CardEditingHooks &cardEditingHooks()
{
    // One set of hooks for the whole program; a hook left empty makes its feature do nothing,
    // which lets the form run on its own.
    static CardEditingHooks hooks;
    return hooks;
}


// ---------------------------------------------------------------------------
// Helpers

QStringList CommaTextItems(const QString &text, bool *selectFirst)
{
    QStringList items;
    if (selectFirst)
        *selectFirst = false;
    QString s = text;
    // Text is cut at each comma. The last piece counts only if no comma follows it: "a,b,c" gives
    // a, b, c with selectFirst set, while "a,b," or "a,b, " stops after b with selectFirst left
    // false. Empty or blank text gives no items.
    while (!s.trimmed().isEmpty()) {
        const qsizetype p = s.indexOf(u',');
        if (p < 0) {
            items.append(s);
            if (selectFirst)
                *selectFirst = true;
            break;
        }
        items.append(s.left(p));
        s = s.mid(p + 1);
    }
    return items;
}

void FillListFromCommaText(QListWidget *list, const QString &text)
{
    bool selectFirst = false;
    const QStringList items = CommaTextItems(text, &selectFirst);
    list->addItems(items);
    // The first row is selected only when the text did not end in a comma and at least one item
    // was added.
    if (selectFirst && list->count() > 0)
        list->setCurrentRow(0);
}

QString NumberText(const QVariant &v)
{
    // Integer variants are printed exactly through toLongLong, so they are never rounded the way a
    // double can be.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that is not a number at all is shown as its own text.
    if (!ok)
        return v.toString();
    // The shortest text that reads back as the same number, in plain digits.
    QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
    // A negative zero prints as "-0", which is shown as 0. Other values come out in plain digits
    // with no exponent: 1e20 becomes "100000000000000000000", and 2.50 becomes "2.5".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}


// ---------------------------------------------------------------------------
// The window

CardEditor::CardEditor(const CardFormTraits &traits, QWidget *parent)
    : PictureForm(parent)
    , NameCard(new QLabel(this))
    , NameRecord(new QLineEdit(this))
    , DescrText(new CommentBox(this))
    , NameLab(QStringLiteral("NameLab"), new QLabel(this))
    , NameText(QStringLiteral("NameText"), new QLineEdit(this))
    , NameNumber(QStringLiteral("NameNumber"), new MaskEdBox(this))
    , NameCheck(QStringLiteral("NameCheck"), new QCheckBox(this))
    , NameDate(QStringLiteral("NameDate"), new DateCtrl(this))
    , Tab(QStringLiteral("Tab"), new QPushButton(this))
    , cmdEdUp(new QToolButton(this))
    , cmdEdDwn(new QToolButton(this))
    , EditData(new QPushButton(QStringLiteral("OK"), this))
    , CancelData(new QPushButton(QStringLiteral("Cancel"), this))
    , CmdHelp(new QPushButton(QStringLiteral("Help"), this))
    , m_traits(traits)
{
    // The window's object name comes from the traits, so a single class can serve more than one
    // kind of card form.
    setObjectName(traits.formName);
    NameCard->setObjectName(QStringLiteral("NameCard"));
    NameRecord->setObjectName(QStringLiteral("NameRecord"));
    DescrText->setObjectName(QStringLiteral("DescrText"));
    cmdEdUp->setObjectName(QStringLiteral("cmdEdUp"));
    cmdEdDwn->setObjectName(QStringLiteral("cmdEdDwn"));
    EditData->setObjectName(QStringLiteral("EditData"));
    CancelData->setObjectName(QStringLiteral("CancelData"));
    CmdHelp->setObjectName(QStringLiteral("CmdHelp"));

    // The designed elements 0; the layout places them and loads the others.
    placeTw(NameText(0), 1215, 960, 1815, 285);
    // Element 0 of each control array is only a template: it is given its size and place here and
    // then hidden. The loaded elements copied from it are the ones the user sees.
    placeTw(NameNumber(0), 1215, 960, 1815, 285);
    NameNumber(0)->setMask(QStringLiteral("999999999999"));
    placeTw(NameCheck(0), 1215, 960, 1815, 255);
    placeTw(NameDate(0), 1215, 960, 1920, 285);
    placeTw(NameLab(0), 200, 960, 1000, 255);
    placeTw(Tab(0), 0, 0, 1000, 255);
    Tab(0)->setFocusPolicy(Qt::TabFocus);
    for (QWidget *w : {static_cast<QWidget *>(NameText(0)), static_cast<QWidget *>(NameNumber(0)),
                       static_cast<QWidget *>(NameCheck(0)), static_cast<QWidget *>(NameDate(0)),
                       static_cast<QWidget *>(NameLab(0)), static_cast<QWidget *>(Tab(0))})
        w->hide();

    // The arrows start in the collapsed state: up is shown and down is hidden. cmdEdUp_Click and
    // cmdEdDwn_Click swap the two.
    placeTw(DescrText, 200, 3330, 9205, 670);
    DescrText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescrText->setTabChangesFocus(true);
    placeTw(cmdEdUp, 9090, 4020, 285, 285);
    placeTw(cmdEdDwn, 8790, 4020, 285, 285);
    cmdEdUp->setArrowType(Qt::UpArrow);
    cmdEdDwn->setArrowType(Qt::DownArrow);
    cmdEdUp->show();
    cmdEdDwn->hide();
    placeTw(EditData, 200, 4140, 1095, 315);
    placeTw(CancelData, 1830, 4140, 1095, 315);
    placeTw(CmdHelp, 3465, 4140, 1095, 315);
    // Enter presses the focused button, Esc is Cancel.
    setWindowKeys(this, EditData, CancelData);

    wireControls();
}

CardEditor::~CardEditor()
{
    // A form going with unsaved changes takes its part of CardDirty along.
    if (CardDirty && blnChanged)
        CardDirty = false;
}

void CardEditor::wireControls()
{
    NameRecord->installEventFilter(this);
    connect(NameRecord, &QLineEdit::textChanged, this, [this] {
        // A name change is recorded separately, so that NameRecord_LostFocus runs its name checks
        // only after a real edit, for forms whose traits ask for this.
        if (m_traits.nameChangedFlag)
            blnNameChanged = true;
        setChanged(true);
    });
    connect(DescrText, &QPlainTextEdit::textChanged, this, [this] {
        // Some forms do not count an edit of the comment box as a change to the card.
        if (m_traits.descrMarksChanged)
            setChanged(true);
    });

    // Each setup runs as an element of its array is loaded, so every field control gets the filter
    // and the change signals whenever it is created.
    NameText.setSetup([this](QLineEdit *e, int) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { setChanged(true); });
    });
    NameNumber.setSetup([this](MaskEdBox *e, int) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { setChanged(true); });
        connect(e, &MaskEdBox::keyRefused, this, [this, e](const QString &typed) { tellRefusedNumber(e, typed); });
    });
    NameCheck.setSetup([this](QCheckBox *c, int) {
        c->installEventFilter(this);
        connect(c, &QCheckBox::clicked, this, [this] { setChanged(true); });
    });
    NameDate.setSetup([this](DateCtrl *d, int n) {
        connect(d, &DateCtrl::Change, this, [this] { setChanged(true); });
        connect(d, &DateCtrl::Click, this, whileOpen([this, n] { NameDate_Click(n); }));
        connect(d, &DateCtrl::OpenRequested, this, whileOpen([this, n] { NameDate_Click(n); }));
        // Return in a date box moves on to the next field in the same way as in the other boxes.
        connect(d, &DateCtrl::KeyPress, this, [this, d](qint16 &KeyAscii) {
            if (KeyAscii == 13)
                enterPressed(d);
        });
    });
    Tab.setSetup([this](QPushButton *b, int k) {
        // Reached by Tab, not taken by a click (the box being edited keeps
        // the focus while the page changes).
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, whileOpen([this, k] { Tab_Click(k); }));
    });

    // A click whose press closed the window (a check on leaving a box)
    // finds it closed on release: it does nothing.
    connect(cmdEdUp, &QToolButton::clicked, this, whileOpen([this] { cmdEdUp_Click(); }));
    connect(cmdEdDwn, &QToolButton::clicked, this, whileOpen([this] { cmdEdDwn_Click(); }));
    connect(EditData, &QPushButton::clicked, this, whileOpen([this] { EditData_Click(); }));
    connect(CmdHelp, &QPushButton::clicked, this, whileOpen([this] { CmdHelp_Click(); }));
}

bool CardEditor::event(QEvent *e)
{
    const bool result = PictureForm::event(e);
    // Only a close that was accepted marks the window closed; a close that was refused, for
    // example by a save question, leaves it working.
    if (e->type() == QEvent::Close && e->isAccepted())
        m_closed = true;
    return result;
}

CardEditor::FieldKind CardEditor::kindOf(const QWidget *control)
{
    // The kind is read from the object name, in this order: "NameText" is text, "NameCheck" is a
    // check, "NameNumber" matches "Num", and "NameDate" is a date. A null control or any other
    // name gives KindNone.
    const QString name = control ? control->objectName() : QString();
    if (name.contains(QLatin1String("Text")))
        return KindText;
    if (name.contains(QLatin1String("Check")))
        return KindCheck;
    if (name.contains(QLatin1String("Num")))
        return KindNumber;
    if (name.contains(QLatin1String("Date")))
        return KindDate;
    return KindNone;
}

QList<QWidget *> CardEditor::fieldInputs() const
{
    QList<QWidget *> out;
    // The inputs of every page, page after page. WriteFields pairs the k-th of them with the k-th
    // caption label, so this order has to match the order of the labels.
    for (const PtrPage *page : m_inputs.colMain())
        out.append(page->controls());
    return out;
}

void CardEditor::setChanged(bool changed)
{
    // The window's own flag and the shared CardDirty always move together.
    blnChanged = changed;
    CardDirty = changed;
}

int CardEditor::nameColumnSize() const
{
    try {
        const QString mainField = NameCard->text();
        const dao::TableDef cards = Db.TableDefs()[QStringLiteral("MainData")];
        const dao::FieldCollection fields = cards.Fields();
        if (mainField.isEmpty() || !fields.contains(mainField))
            return 0;
        const dao::Field field = fields[mainField];
        // Only a text column has a length. A declared size of 0 or less falls back to
        // dao::DefaultTextSize.
        return field.Type == dao::dbText ? (field.Size > 0 ? field.Size : dao::DefaultTextSize) : 0;
    } catch (...) {
        return 0;
    }
}

void CardEditor::LoadFields()
{
    CardFieldForm form;
    form.Name = m_traits.formName;
    form.NameLab = &NameLab;
    form.NameText = &NameText;
    form.NameNumber = &NameNumber;
    form.NameCheck = &NameCheck;
    form.NameDate = &NameDate;
    form.Tab = &Tab;
    form.NameCard = NameCard;
    // The search box of the main window is passed in only when a main window exists.
    form.txtSeek = Main::instance() ? Main::instance()->txtSeek : nullptr;
    // Read before the design rows: a change between the two can only make
    // a save be refused, never let one through.
    m_design = CardColumns();
    LoadCardFieldControls(form, m_captions, m_inputs);
    limitTypedLength(NameRecord, nameColumnSize());
    CurPage = 1;
    // Everything is hidden first, so that after a reload only page 1 remains visible.
    m_captions.HideAll();
    m_inputs.HideAll();
    m_captions.Show(1);
    m_inputs.Show(1);
    // Raised last, so the comment box and its arrows stay above the field controls that have just
    // been loaded, which matters when the box is expanded over them.
    DescrText->raise();
    cmdEdUp->raise();
    cmdEdDwn->raise();
    setKeyboardOrder();
}

void CardEditor::setKeyboardOrder()
{
    // The keyboard order is: the leading controls, the name, the fields of every page, the tab
    // buttons, the comment box, the two arrows and then OK, Cancel and Help.
    QList<QWidget *> order = leadingControls();
    order << NameRecord;
    order << fieldInputs();
    for (int k : Tab.loadedIndexes())
        order << Tab(k);
    order << DescrText << cmdEdUp << cmdEdDwn << EditData << CancelData << CmdHelp;
    chainTabOrder(order);
}

// ---------------------------------------------------------------------------
// Events

bool CardEditor::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // After the window has closed, late events go straight to the base class, so none of the
    // checks below run on a closing form.
    if (!w || m_closed)
        return QWidget::eventFilter(watched, event);
    // The name box is handled separately even though its object name would otherwise make it match
    // a kind.
    const FieldKind kind = w == NameRecord ? KindNone : kindOf(w);
    const int n = ControlArrayBase::indexOf(w);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (kind == KindText && w != NameRecord && isOpenListKey(ke)) {
            NameText_DblClick(n);   // the field's pick list, as for a double click
            return true;
        }
        // Return in the name box jumps to the first field of the current page; in a field it moves
        // to the next one. The key is not consumed here.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (w == NameRecord)
                m_inputs.SetFirst(CurPage);
            else
                enterPressed(w);
        } else if (kind == KindCheck && ke->key() == Qt::Key_Space) {
            // Space toggles the check from the keyboard, so it is counted as a change here as
            // well.
            setChanged(true);
        }
        break;
    }
    case QEvent::FocusIn:
        if (w == NameRecord)
            NameRecord_GotFocus();
        else if (kind == KindText)
            NameText_GotFocus(n);
        break;
    case QEvent::FocusOut: {
        // Only a move of the focus inside the window counts as leaving the
        // box: not a message box or another window taking the focus, and
        // not a move to Cancel, which drops the changes (the checks guard
        // saving only, and a message would swallow the click).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || focusGoesToCancel())
            break;
        if (w == NameRecord)
            NameRecord_LostFocus();
        else if (kind == KindText)
            NameText_LostFocus(n);
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (kind == KindText && w != NameRecord) {
            NameText_DblClick(n);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool CardEditor::focusGoesToCancel() const
{
    return QApplication::focusWidget() == CancelData;
}

void CardEditor::enterPressed(QWidget *control)
{
    // Controls that are not part of an array give a negative index and are ignored.
    const int n = ControlArrayBase::indexOf(control);
    if (n >= 0)
        m_inputs.SetNext(qint16(n), CurPage);
}

void CardEditor::setEditColours(QWidget *box)
{
    // Focus colours are used only for forms whose traits ask for them.
    if (m_traits.focusColours)
        setColours(box, ColorWhite, ColorBlack);
}

void CardEditor::setLeaveColours(QWidget *box)
{
    if (m_traits.focusColours)
        setColours(box, SysColorButtonFace, ColorDarkRed);
}

void CardEditor::NameRecord_GotFocus()
{
    setEditColours(NameRecord);
    // Each visit to the name box starts without a recorded change, so leaving the box untouched
    // skips the uniqueness and similarity checks.
    blnNameChanged = false;
}

void CardEditor::NameText_GotFocus(int n)
{
    if (QLineEdit *box = NameText.get(n))
        setEditColours(box);
}

void setColours(QWidget *w, qint32 back, qint32 fore)
{
    setColourPair(w, QPalette::Base, back, QPalette::Text, fore);
}

std::optional<QString> CardEditor::storeCard(const std::function<void(dao::Recordset &rs)> &write)
{
    // Cleared first, so that a fault from an earlier save cannot be focused after a failure that
    // has nothing to do with a field.
    m_faultField = nullptr;
    try {
        Db.BeginTrans();
    } catch (const dao::EngineError &e) {
        // If the transaction cannot begin, its message is returned before any record is opened.
        return e.description();
    }
    dao::Recordset rs;
    try {
        // The field controls name the columns of the design they were laid
        // out from; another copy of the program may have changed it since.
        if (CardColumns() != m_design)
            throw SaveRefusal(m_traits.designChanged);
        write(rs);
        Db.CommitTrans();
        // std::nullopt means the record is saved; any string returned is the message to show the
        // user.
        return std::nullopt;
    } catch (const std::exception &e) {
        // The cancel and the rollback each swallow their own errors, so the first failure stays
        // the one that is reported.
        try {
            if (rs.isOpen())
                rs.CancelUpdate();
        } catch (...) {
        }
        try {
            if (Db.inTransaction())
                Db.Rollback();
        } catch (...) {
        }
        // A refusal carries a message written for the user, and an engine error carries its
        // description; anything else falls back to what().
        if (const auto *refusal = dynamic_cast<const SaveRefusal *>(&e))
            return refusal->message();
        const auto *engine = dynamic_cast<const dao::EngineError *>(&e);
        return engine ? engine->description() : QString::fromLocal8Bit(e.what());
    }
}

// A number box takes digits only: what it refused is told once the key is
// done (once for keys that come together), and the focus stays in the box.
void CardEditor::tellRefusedNumber(QLineEdit *box, const QString &typed)
{
    // Keys refused one after another before the queued call runs produce a single message, which
    // names the first text refused.
    if (m_numberRefusalPending)
        return;
    m_numberRefusalPending = true;
    // The box may be deleted before the queued call runs; the guard makes the refocus skip it if
    // so.
    QPointer<QLineEdit> guard(box);
    QMetaObject::invokeMethod(
        this,
        [this, guard, typed] {
            m_numberRefusalPending = false;
            if (m_closed)
                return;
            MsgBox(QStringLiteral("\"%1\" was not taken: a number field holds a whole number of up to 12 digits, "
                                  "without a sign, a decimal separator or digit groups.")
                       .arg(typed),
                   vbOKOnly | vbInformation);
            if (guard)
                guard->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool CardEditor::refuseApostrophe(QLineEdit *box)
{
    if (!box->text().contains(u'\''))
        return false;
    QPointer<QLineEdit> guard(box);
    MsgBox(QStringLiteral("This string cannot contain the apostrophe ( ' ) character"), vbOKOnly);
    // Back into the box with its whole text selected, once the box has
    // finished losing the focus (which would clear the selection).
    auto back = [guard] {
        if (!guard)
            return;
        guard->setFocus(Qt::OtherFocusReason);
        guard->setSelection(0, int(guard->text().size()));
    };
    // The box is refocused at once and again once the queue runs, because the box that is still
    // losing the focus would otherwise clear the selection just set.
    back();
    QMetaObject::invokeMethod(box, back, Qt::QueuedConnection);
    return true;
}

void CardEditor::NameText_LostFocus(int n)
{
    QLineEdit *box = NameText.get(n);
    if (!box)
        return;
    // A refused box keeps its edit colours, since the focus is sent back into it.
    if (!refuseApostrophe(box))
        setLeaveColours(box);
}

void CardEditor::NameRecord_LostFocus()
{
    // The message boxes and hooks below may close and delete this window; each step afterwards
    // checks self first.
    QPointer<CardEditor> self(this);
    if (refuseApostrophe(NameRecord))
        return;
    setLeaveColours(NameRecord);
    if (trimBlanks(NameRecord->text()).isEmpty())
        return;
    // Forms that track name changes skip the checks when the name was not edited during this
    // visit.
    if (m_traits.nameChangedFlag && !blnNameChanged)
        return;
    try {
        QString value = NameRecord->text();
        const QString field = NameCard->text();
        // When the uniqueness hook reports a clash, the name is cleared and the focus is kept in
        // the box.
        if (m_traits.checkNameUnique && m_traits.checkNameUnique(value, field)) {
            if (!self)
                return;
            NameRecord->setText(QString());
            NameRecord->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!self || !m_traits.hasSimilarName || !m_traits.hasSimilarName(NameRecord->text(), field))
            return;
        const int answer = MsgBox(m_traits.similarFirstLine + QStringLiteral("\r\n") + m_traits.similarSecondLine,
                                  vbOKCancel, m_traits.similarTitle);
        if (!self || answer != vbOK)
            return;
        const QString text = NameRecord->text();
        // Quick search is given the text up to the first blank: "North Star Ltd" searches for
        // "North".
        const qsizetype blank = text.indexOf(u' ');
        const QString firstWord = blank >= 0 ? text.left(blank) : text;
        auto quickSearch = cardEditingHooks().quickSearchCards;
        if (!quickSearch)
            return;   // no quick search registered (tests of the card form alone)
        // A window that stays open (its save did not go through) keeps the
        // user with the card; quick search would hide that.
        if (!closeForQuickSearch())
            return;
        quickSearch(firstWord);
    } catch (...) {
    }
}

bool CardEditor::closeForQuickSearch()
{
    // Closing here goes through the normal close path, so a save question or a refused save can
    // keep the window open.
    return closeWindow();
}

bool CardEditor::closeWindow()
{
    // Inside an MDI area the sub-window frame is what gets closed, so that the frame goes too; the
    // result says whether the close was accepted.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub->close();
    return close();
}

void CardEditor::Tab_Click(int k)
{
    try {
        m_captions.HideAll();
        m_inputs.HideAll();
        // Tab buttons count from 0 and pages from 1: tab k shows page k + 1.
        m_captions.Show(k + 1);
        m_inputs.Show(k + 1);
        CurPage = k + 1;
        keepCoveredFieldsOffTab();
        // Every tab gets its normal colours back before the chosen one is marked red.
        for (int i : Tab.loadedIndexes())
            setColourPair(Tab(i), QPalette::Button, SysColorButtonFace, QPalette::ButtonText, m_traits.tabForeColor);
        SetColorB(k);
        // Errors from switching page are swallowed, so a click on a tab never escapes as an
        // exception.
        afterPageChange();
    } catch (...) {
    }
}

void CardEditor::SetColorB(int k)
{
    if (QPushButton *tab = Tab.get(k))
        setColourPair(tab, QPalette::Button, SysColorButtonFace, QPalette::ButtonText, ColorRed);
}

void CardEditor::cmdEdUp_Click()
{
    blnExpanded = true;
    // The expanded and collapsed places of the comment box come from the traits, since each form
    // lays them out differently.
    placeTw(DescrText, 200, m_traits.expandedTop, 9205, m_traits.expandedHeight);
    DescrText->raise();
    afterExpand();
    keepCoveredFieldsOffTab();
    cmdEdUp->hide();
    cmdEdDwn->show();
    cmdEdDwn->raise();
}

void CardEditor::cmdEdDwn_Click()
{
    blnExpanded = false;
    placeTw(DescrText, 200, m_traits.collapsedTop, 9205, m_traits.collapsedHeight);
    afterCollapse();
    keepCoveredFieldsOffTab();
    cmdEdUp->show();
    cmdEdUp->raise();
    cmdEdDwn->hide();
}

void CardEditor::keepCoveredFieldsOffTab()
{
    // Both rectangles are mapped into the window's own coordinates, so field controls on different
    // parents can be compared with each other.
    const QRect box(DescrText->mapTo(this, QPoint(0, 0)), DescrText->size());
    for (QWidget *input : fieldInputs()) {
        QWidget *target = input;
        // For a date control, the inner date box is the part that takes the focus, so its policy
        // is the one changed.
        if (auto *date = qobject_cast<DateCtrl *>(input))
            target = date->DateVal();
        const QRect at(input->mapTo(this, QPoint(0, 0)), input->size());
        // While the comment box is expanded, fields it covers drop out of Tab; once it is
        // collapsed, every field can take the focus again.
        target->setFocusPolicy(blnExpanded && box.intersects(at) ? Qt::NoFocus : Qt::StrongFocus);
    }
}

void CardEditor::focusFaultField()
{
    QPointer<QWidget> field = m_faultField;
    // Taken and cleared at once, so each fault is focused only once.
    m_faultField = nullptr;
    if (!field || m_closed)
        return;
    // The page holding the field is found first and shown if it is not the current one, because a
    // field on a hidden page cannot take the focus.
    for (int page = 1; page <= ptrArray::PageCount; ++page) {
        if (m_inputs.colAr(page).controls().contains(field.data())) {
            if (page != CurPage)
                Tab_Click(page - 1);
            break;
        }
    }
    if (blnExpanded && field != NameRecord) {
        const QRect box(DescrText->mapTo(this, QPoint(0, 0)), DescrText->size());
        // A field still covered by the expanded comment box, or still hidden, makes the box
        // collapse before the focus is moved.
        if (box.intersects(QRect(field->mapTo(this, QPoint(0, 0)), field->size())) || field->isHidden())
            cmdEdDwn_Click();
    }
    // Checked again because switching page or collapsing the box runs other code that may have
    // deleted the field.
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    // A compound control passes the focus to its proxy, so the selection is made in the proxy's
    // text.
    if (auto *box = qobject_cast<QLineEdit *>(field->focusProxy() ? field->focusProxy() : field.data()))
        box->selectAll();
}

void CardEditor::CmdHelp_Click()
{
    WinHelp(this, GetProgramFolder() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpCardForms);
}

void CardEditor::NameDate_Click(int n)
{
    DateCtrl *ctrl = NameDate.get(n);
    if (!ctrl)
        return;
    ReminderRequest request;
    request.mDataObject = ctrl;
    // A blank date box sends a request with no date; the active state and agents are passed on
    // only along with a date.
    if (!ctrl->Text().trimmed().isEmpty()) {
        request.hasDate = true;
        request.orderPressed = ctrl->IsActive();
        request.date = parseShortDate(ctrl->Text());
        request.agents = ctrl->strAgents;
    }
    auto showReminder = cardEditingHooks().showReminder;
    if (!showReminder)
        return;   // no reminder dialog registered (tests of the card form alone)
    QPointer<CardEditor> self(this);
    const bool wasActive = ctrl->IsActive();
    const QString agents = ctrl->strAgents;
    showReminder(request);
    // Switching the reminder on or off (or changing its agents) changes
    // the card even when the date text stays the same.
    if (self && request.mDataObject && (ctrl->IsActive() != wasActive || ctrl->strAgents != agents))
        setChanged(true);
}

void CardEditor::NameText_DblClick(int n)
{
    // The field index is set before the hook runs, so the pick list knows which field it is
    // filling.
    CurFieldIndex = n;
    if (!m_traits.pickList)
        return;
    // The traits choose the hook by pointer to member, so each form can open its own pick list
    // through the shared set of hooks.
    auto pick = cardEditingHooks().*(m_traits.pickList);
    if (pick)
        pick(*this);
}

bool CardEditor::AskSaveChanges()
{
    // True lets the caller go on, for example to close. False keeps the window open because the
    // save did not go through.
    if (!blnChanged)
        return true;
    QPointer<CardEditor> self(this);
    const int answer = MsgBox(QStringLiteral("Do you wish to save changes?"), vbYesNo);
    // If the message box outlived the window, there is nothing left to save or to keep open.
    if (!self)
        return true;
    if (answer == vbYes) {
        beforeAskedSave();
        const SaveOutcome outcome = EditData_Click();
        if (!self)
            return true;
        if (outcome == SaveOutcome::Refused || outcome == SaveOutcome::Failed)
            return false;   // the user was told why; the edits stay
    }
    // Answering No, or a save that went through, leaves the card with no pending changes.
    setChanged(false);
    return true;
}

// ---------------------------------------------------------------------------
// Write-back

void CardEditor::WriteFields(dao::Recordset &rs, qint32 card)
{
    int k = 0;
    for (QWidget *control : fieldInputs()) {
        // Set before each column is written, so a refusal or a conversion error thrown for this
        // control leaves it marked for focusFaultField.
        m_faultField = control;   // a refusal below names this field
        // The caption at the same position gives the column name, so controls and labels must line
        // up one to one.
        QLabel *label = NameLab.get(k);
        const QString F = label ? label->text() : QString();
        switch (kindOf(control)) {
        case KindText: {
            rs.setValue(F, storedText(static_cast<QLineEdit *>(control)->text()));
            break;
        }
        case KindCheck:
            rs.setValue(F, static_cast<QCheckBox *>(control)->isChecked());
            break;
        case KindNumber: {
            auto *box = static_cast<MaskEdBox *>(control);
            // A blank number box leaves the column as it is rather than writing 0.
            if (box->text().trimmed().isEmpty())
                break;
            const double v = LeadingNumber(box->text());
            const int col = rs.fieldIndex(F);
            // A Long column is checked after rounding: 3000000000 is above 2147483647 and is
            // refused with the number in plain digits, while 2147483647.4 rounds down and passes.
            if (col >= 0 && rs.fieldType(col) == dao::dbLong
                && (std::nearbyint(v) < double(std::numeric_limits<qint32>::min())
                    || std::nearbyint(v) > double(std::numeric_limits<qint32>::max())))
                throw dao::EngineError(
                    dao::EngineError::Overflow,
                    QStringLiteral("The number %1 is too large for field '%2', which holds whole numbers from "
                                   "-2,147,483,648 to 2,147,483,647.")
                        .arg(NumberText(v), F));
            rs.setValue(F, v);
            break;
        }
        case KindDate: {
            auto *date = static_cast<DateCtrl *>(control);
            const QString text = date->Text();
            // An empty date is stored as null, not as a blank.
            if (text.isEmpty()) {
                rs.setValue(F, QVariant());
                break;
            }
            const QDate value = parseShortDate(text);
            if (!value.isValid())
                throw dao::EngineError(dao::EngineError::Conversion,
                                       QStringLiteral("'%1' is not a date, which field '%2' needs.").arg(text, F));
            // A switched-on reminder must lie after today, typed or set in
            // the Date Setting dialog; a date as it was shown stays.
            if (date->IsActive() && date->Typed() && value <= QDate::currentDate())
                throw SaveRefusal(QStringLiteral("Please select a different date!"));
            rs.setValue(F, value);
            // A reminder with no agents named is given the current agent before it is stored.
            if (date->strAgents.trimmed().isEmpty())
                date->strAgents = CurrentAgentName;
            if (date->IsActive())
                SaveReminderDate(F, card, text, date->strAgents);
            else if (m_traits.clearInactiveReminders)
                ClearReminderDate(F, card, text, date->strAgents);
            break;
        }
        case KindNone:
            break;
        }
        ++k;
    }
    // Cleared once all field controls are written, so a fault in the comments is not blamed on the
    // last field.
    m_faultField = nullptr;
    QString comments = DescrText->comment();
    // When the comment still matches what showComments displayed, the stored text is written back
    // unchanged, rather than the box's own version of it.
    if (m_storedComments && comments == m_storedComments->second)
        comments = m_storedComments->first;   // not edited: as stored, line breaks included
    rs.setValue(QStringLiteral("Remarks"), storedText(comments));
}

// The file keeps one blank for an empty text or comment (its text columns
// take no empty string); the boxes show and give back only what the user
// typed.
QString CardEditor::storedText(const QString &shown)
{
    // An empty text is stored as one blank; shownText turns it back, so "" becomes " " and returns
    // as "".
    return shown.isEmpty() ? QStringLiteral(" ") : shown;
}

QString CardEditor::shownText(const QVariant &stored)
{
    // Both null and a lone blank show as an empty box.
    if (isNullValue(stored))
        return QString();
    const QString text = stored.toString();
    return text == QLatin1String(" ") ? QString() : text;
}

void CardEditor::showComments(const QVariant &stored)
{
    // The previous pair is always dropped. A null value neither changes the box nor stores a pair,
    // so WriteFields then saves whatever the box holds.
    m_storedComments.reset();
    if (isNullValue(stored))
        return;
    DescrText->setComment(shownText(stored));
    // Stored as a pair of the original value and its form as shown, which WriteFields compares
    // with to tell whether the comment was edited.
    m_storedComments.emplace(stored.toString(), DescrText->comment());
}

}  // namespace tv
