// Main window: menus, picture tool bars, current-card strip and the area the other windows open in.
#include "shell/Main.h"

#include "platform/ShortDate.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "shell/CardLookup.h"
#include "shell/FormHooks.h"
#include "shell/MainWindowPlace.h"
#include "platform/FixedColours.h"
#include "platform/KeyLabel.h"
#include "shell/Pictures.h"
#include "shell/EndSequence.h"
#include "store/Settings.h"
#include "store/CardFileBuilder.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/UtilLib.h"
#include "store/Utilities.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tv {

namespace {

// The window that Main::instance() returns. The constructor sets it, and a destructor clears it
// only when it still points at that window, so a later Main is not cleared by an earlier one's
// destruction.
Main *g_main = nullptr;

// Shows the hourglass while it lives.
struct BusyPointer
{
    // Each instance pushes one override cursor and its destructor pops it, so the normal pointer
    // comes back on every way out of the scope, returns and exceptions included.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

QString textOf(const QVariant &v)
{
    // A null or invalid field value reads as empty text, never as a type's default string.
    return v.isNull() || !v.isValid() ? QString() : v.toString();
}

// Text of a settings value as a whole number; nothing when it is none.
std::optional<qint32> wholeNumber(const QString &text)
{
    // The text must parse as a finite number: " 12 " gives 12, while "abc", "inf" or an empty
    // setting give nothing.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const double r = std::nearbyint(d);   // halves to even
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4. A value such as
    // "3000000000" lies beyond qint32 and gives nothing instead of wrapping.
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

// A long item of a narrow box shows its beginning.
void showTextFromStart(QComboBox *box)
{
    // Only editable boxes have a line edit; for the others this does nothing.
    if (QLineEdit *edit = box->lineEdit())
        edit->setCursorPosition(0);
}

// Runs a window hook, if that window is part of the program; an error ends
// the command.
template <typename Hook, typename... A>
void runHook(const Hook &hook, const A &...args)
{
    // Every exception from the hook is swallowed, so a failing window ends only its own command.
    // An unset hook does nothing.
    try {
        if (hook)
            hook(args...);
    } catch (...) {
    }
}

// The open child windows, in the order they were opened.
QList<QMdiSubWindow *> childWindowsInOrder(const QMdiArea *area)
{
    QList<QMdiSubWindow *> out;
    // Hidden frames are skipped; the window-key commands count only the windows that can be seen.
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden())
            out.append(sub);
    return out;
}

// The kind codes of the child windows by their names.
qint32 kindOfName(const QString &name)
{
    // Built once. GetActive maps a window's object name to its kind code here.
    static const QHash<QString, qint32> kinds = {
        {QStringLiteral("ShowTable"), ActiveCardForm},     {QStringLiteral("Telefon"), ActiveTelefon},
        {QStringLiteral("Dial"), ActiveDial},              {QStringLiteral("Meet"), ActiveMeet},
        {QStringLiteral("Agent"), ActiveAgent},            {QStringLiteral("ListTelephone"), ActiveListTelephone},
        {QStringLiteral("fQSearch"), ActiveQuickSearch},   {QStringLiteral("Search"), ActiveSearch},
        {QStringLiteral("frmPrintFile"), ActivePrintFile}, {QStringLiteral("frmSendEmail"), ActiveSendEmail},
    };
    // Names not in the table give ActiveNone.
    return kinds.value(name, ActiveNone);
}

}  // namespace

// ---------------------------------------------------------------------------

PicturePanel::PicturePanel(QWidget *parent)
    : QWidget(parent)
{
    // With auto-fill on, the panel's background colour fills whatever part the picture leaves
    // uncovered.
    setAutoFillBackground(true);
}

void PicturePanel::setPicture(const QPixmap &pm)
{
    m_picture = pm;
    update();
}

void PicturePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The picture is drawn at the top-left corner at its own size, neither scaled nor tiled.
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

// ---------------------------------------------------------------------------

Main::Main(QWidget *parent)
    : QMainWindow(parent)
    , endProcess([] { QCoreApplication::exit(0); })
{
    // Set first, so that code run by the build steps below can already reach the window through
    // instance().
    g_main = this;
    SetUtilitiesMainWindow(this);
    setObjectName(QStringLiteral("Main"));
    // Every window of the program, and its child windows, wear its icon.
    QApplication::setWindowIcon(ProgramIcon());
    setWindowTitle(QStringLiteral("Telvora"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pMainPic = new PicturePanel(central);
    pMainPic->setObjectName(QStringLiteral("pMainPic"));
    // The picture panel's height is fixed in twips; the tool bars and the strip are placed in
    // twips inside it.
    pMainPic->setFixedHeight(twipsToPx(1635));
    layout->addWidget(pMainPic);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    // A child window larger than the area stays whole: the area scrolls to it.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_mdi, 1);
    // The control that takes the focus comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only real controls inside the area's viewport cause a scroll; a child window's frame
        // taking the focus does not.
        if (now && !qobject_cast<QMdiSubWindow *>(now) && m_mdi->viewport()->isAncestorOf(now))
            scrollChildAreaTo(m_mdi, now);
    });
    setCentralWidget(central);

    // The tool bars and the strip are children of pMainPic, so both come after it; buildStrip also
    // starts the clock.
    buildMenus();
    buildToolBars();
    buildStrip();
    buildWindowKeys();
    (new MainSizeKeeper(this))->applySpecifiedSize();
}

// Clears g_main only when it still points at this window.
Main::~Main()
{
    if (g_main == this)
        g_main = nullptr;
}

Main *Main::instance()
{
    return g_main;
}

void Main::buildMenus()
{
    // One menu entry: object name, caption, shortcut and how it starts out.
    struct Item
    {
        const char *name;
        const char *caption;
        QKeySequence shortcut;
        enum { Enabled, Disabled, Hidden, Separator, Menu } state;
    };
    using S = decltype(Item::state);
    // Separators are added through addSeparator but still get the object name, so menuItem can
    // find them by name too.
    auto add = [](QMenu *menu, const Item &it) {
        QAction *a = it.state == S(Item::Separator) ? menu->addSeparator() : menu->addAction(QString::fromUtf8(it.caption));
        a->setObjectName(QString::fromLatin1(it.name));
        if (!it.shortcut.isEmpty())
            a->setShortcut(it.shortcut);
        if (it.state == S(Item::Disabled))
            a->setEnabled(false);
        if (it.state == S(Item::Hidden))
            a->setVisible(false);
        return a;
    };
    // The name goes on both the menu and its menu-bar action; menuItem searches QAction children,
    // so it finds the menu through that action.
    auto menu = [this](const char *name, const char *caption) {
        QMenu *m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };

    QMenu *file = menu("file", "&File");
    QAction *openFile = add(file, {"open_new", "Open", QKeySequence(Qt::CTRL | Qt::Key_O), Item::Enabled});
    QAction *newFile = add(file, {"file_new", "New", QKeySequence(Qt::CTRL | Qt::Key_N), Item::Enabled});
    add(file, {"mPrint", "Print", {}, Item::Hidden});
    add(file, {"mnuMakeReplica", "Make Replica...", QKeySequence(Qt::CTRL | Qt::Key_R), Item::Disabled});
    add(file, {"mnuSynchronize", "Synchronization...", {}, Item::Disabled});
    add(file, {"mnuResolveConflicts", "Resolve Conflicts...", {}, Item::Disabled});
    add(file, {"mnuImportFile", "Import Data from file...", QKeySequence(Qt::CTRL | Qt::Key_I), Item::Disabled});
    QAction *repair = add(file, {"Repair", "Repair File", {}, Item::Enabled});
    DelCard = add(file, {"DelCard", "Delete Card", QKeySequence(Qt::CTRL | Qt::Key_D), Item::Enabled});
    add(file, {"aa", "-", {}, Item::Separator});
    QAction *quit = add(file, {"exit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), Item::Enabled});
    // Stays hidden until showRecentSeparator; it separates Quit from the recent files.
    hSep = add(file, {"hSep", "-", {}, Item::Separator});
    hSep->setVisible(false);
    // Four recent-file entries with empty captions, shown by showRecentItem when a file is listed
    // at that place.
    for (int i = 0; i < 4; ++i) {
        hShortName[size_t(i)] = file->addAction(QString());
        hShortName[size_t(i)]->setObjectName(QStringLiteral("hShortName(%1)").arg(i));
        hShortName[size_t(i)]->setVisible(false);
    }
    connect(quit, &QAction::triggered, this, &Main::exit_Click);
    connect(openFile, &QAction::triggered, this, &Main::open_new_Click);
    connect(newFile, &QAction::triggered, this, &Main::file_new_Click);
    connect(repair, &QAction::triggered, this, &Main::Repair_Click);
    // Each lambda captures its own i, so entry i reports index i to hShortName_Click.
    for (int i = 0; i < 4; ++i)
        connect(hShortName[size_t(i)], &QAction::triggered, this, [this, i] { hShortName_Click(short(i)); });
    connect(DelCard, &QAction::triggered, this, &Main::DelCard_Click);

    QMenu *edit = menu("hEdit", "&Edit");
    // Each edit entry is paired with the edit message that SendEditCommand sends; 0 marks entries
    // that send none.
    const std::pair<Item, int> edits[] = {
        {{"hCancel", "Undo", {}, Item::Enabled}, EM_UNDO},
        {{"qweqew", "-", {}, Item::Separator}, 0},
        {{"hCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), Item::Enabled}, WM_CUT},
        {{"hCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), Item::Enabled}, WM_COPY},
        {{"hPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), Item::Enabled}, WM_PASTE},
        {{"hDel", "Delete", QKeySequence(Qt::Key_Delete), Item::Enabled}, WM_CLEAR},
        {{"asdfsdff", "-", {}, Item::Separator}, 0},
        {{"hSelAll", "Select All", {}, Item::Enabled}, EM_SETSEL},
        {{"kljh", "-", {}, Item::Separator}, 0},
        {{"hCopyAgent", "Copy Contact", {}, Item::Disabled}, 0},
        {{"hPasteAgent", "Paste Contact", {}, Item::Disabled}, 0},
    };
    for (const auto &[item, message] : edits) {
        QAction *a = add(edit, item);
        // Separators and the two disabled contact entries get no handler.
        if (message != 0) {
            // The focused control answers the shortcut keys itself.
            a->setShortcutContext(Qt::WidgetShortcut);
            connect(a, &QAction::triggered, this, [message] { SendEditCommand(message); });
        }
    }

    QMenu *tools = menu("Tools", "&Tools");
    add(tools, {"ImportExcel", "Import Data from EXCEL", {}, Item::Disabled});
    add(tools, {"ExportNames", "Export Field Names to EXCEL", {}, Item::Disabled});
    add(tools, {"adasdad", "-", {}, Item::Separator});
    add(tools, {"hImpProd", "Import Product Data from EXCEL", {}, Item::Disabled});
    add(tools, {"hImpFields", "Export Product Field Names to EXCEL", {}, Item::Disabled});
    add(tools, {"jhg", "-", {}, Item::Separator});
    connect(add(tools, {"hHelpExport", "Help on Import Data", {}, Item::Enabled}), &QAction::triggered, this,
            &Main::hHelpExport_Click);

    QMenu *options = menu("Options", "&Options");
    connect(add(options, {"mnuOptions", "Options", {}, Item::Enabled}), &QAction::triggered, this, &Main::mnuOptions_Click);

    QMenu *help = menu("About1", "&Help");
    connect(add(help, {"HelpM", "Help Topics", QKeySequence(Qt::Key_F1), Item::Enabled}), &QAction::triggered, this,
            &Main::HelpM_Click);
    connect(add(help, {"hVideoHelp", "&Video Help", {}, Item::Enabled}), &QAction::triggered, this, &Main::hVideoHelp_Click);
    connect(add(help, {"mnuSamples", "&Samples", {}, Item::Enabled}), &QAction::triggered, this, &Main::mnuSamples_Click);
    // The caption is set after creation, from WebAddress.
    QAction *web = add(help, {"mInternet", "", {}, Item::Enabled});
    web->setText(WebAddress());
    connect(web, &QAction::triggered, this, &Main::mInternet_Click);
    add(help, {"mnuEmailUs", "&E-mail Us...", {}, Item::Enabled});
    add(help, {"gfhgh", "-", {}, Item::Separator});
    connect(add(help, {"About", "About Telvora", {}, Item::Enabled}), &QAction::triggered, this, &Main::About_Click);
}

void Main::buildWindowKeys()
{
    // Ctrl+F6 and Ctrl+Tab go forward through the child windows and the Shift forms go back; plain
    // F6 moves between the parts of the main window.
    const std::pair<QKeySequence, std::function<void()>> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { nextChildWindow(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { nextChildWindow(1); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), [this] { nextChildWindow(-1); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { nextChildWindow(-1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { closeActiveChild(); }},
        {QKeySequence(Qt::Key_F6), [this] { focusNextPart(1); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { focusNextPart(-1); }},
        {QKeySequence(Qt::Key_F10), [this] { openMenuBar(); }},
    };
    for (const auto &[sequence, command] : keys) {
        auto *shortcut = new QShortcut(sequence, this);
        // The keys work whenever the main window is active, whatever control inside it has the
        // focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    }
}

bool Main::focusChildWindow(QMdiSubWindow *sub)
{
    // Hidden frames and frames without a form are refused, so callers can try another target.
    if (!sub || sub->isHidden() || !sub->widget())
        return false;
    m_mdi->setActiveSubWindow(sub);
    // The control that last had the focus in it, else its first control.
    QWidget *form = sub->widget();
    QWidget *target = form->focusWidget();
    // The form's last focus control counts only while it is still visible and enabled.
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = nullptr;
        // Walks the focus chain until it comes back to the form and takes the first visible,
        // enabled descendant that accepts Tab; when none qualifies, the frame itself gets the
        // focus.
        for (QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
            if (form->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
        }
    }
    (target ? target : static_cast<QWidget *>(sub))->setFocus(Qt::TabFocusReason);
    return true;
}

void Main::nextChildWindow(int step)
{
    const QList<QMdiSubWindow *> subs = childWindowsInOrder(m_mdi);
    if (subs.isEmpty())
        return;
    // The current window can be missing from the list (hidden), giving -1.
    const qsizetype at = subs.indexOf(m_mdi->currentSubWindow());
    const qsizetype n = subs.size();
    // From outside the child windows the first step lands on the current one.
    const bool inside = QApplication::focusWidget() && m_mdi->isAncestorOf(QApplication::focusWidget());
    // With three windows and the second current (at = 1), a step of 1 gives 2 and a step of -1
    // gives 0; from at = 0, ((0 - 1) % 3 + 3) % 3 = 2 wraps round to the last. With the focus
    // outside the area the current window is focused without stepping; with at = -1 the first one
    // is focused.
    const qsizetype to = at < 0 ? 0 : inside ? ((at + step) % n + n) % n : at;
    focusChildWindow(subs.at(to));
}

void Main::closeActiveChild()
{
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    if (!sub || sub->isHidden())
        return;
    // The frame deletes itself on close, so the pointer is checked through the guard afterwards.
    QPointer<QMdiSubWindow> guard(sub);
    sub->close();
    if (guard && !guard->isHidden())
        return;   // it stayed open (its card kept unsaved changes)
    // The keyboard goes on in the child window now in front, or, with none
    // left, on the tool bar.
    QMdiSubWindow *front = nullptr;
    // In ActivationHistoryOrder the most recently active window comes last, so the loop ends
    // holding the front window other than the one just closed.
    for (QMdiSubWindow *s : m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (s != guard && !s->isHidden())
            front = s;
    // With no window left, the keyboard moves on to the next part of the main window.
    if (!focusChildWindow(front))
        focusNextPart(1);
}

void Main::focusNextPart(int step)
{
    // The parts in order; the child windows count only while one is open.
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    const bool haveChild = sub && !sub->isHidden();
    QWidget *focus = QApplication::focusWidget();
    // Parts are 0 for the child area, 1 for the small tool bar, 2 for the large one and 3 for the
    // strip; -1 means the focus is in none of them.
    int part = -1;
    if (focus && m_mdi->isAncestorOf(focus))
        part = 0;
    else if (focus && ltTool->isAncestorOf(focus))
        part = 1;
    else if (focus && tool->isAncestorOf(focus))
        part = 2;
    else if (focus && pMainPic->isAncestorOf(focus))
        part = 3;
    for (int i = 0; i < 4; ++i) {
        // Unknown part: forward starts at the small tool bar, backward at the strip. Steps wrap
        // over 0 to 3, so from part 2 forward the next try is the strip, and from the strip
        // forward the child area, then the small tool bar when no child is open. Part 3 always
        // takes the focus, so four tries always end somewhere.
        part = part < 0 ? (step > 0 ? 1 : 3) : ((part + step) % 4 + 4) % 4;
        switch (part) {
        case 0:
            if (haveChild && focusChildWindow(sub))
                return;
            break;
        case 1:
        case 2: {
            MyToolBarCtrl *bar = part == 1 ? ltTool : tool;
            for (int b = 0; b < bar->buttonCount(); ++b) {
                if (QLabel *button = bar->button(b); button && button->isVisible()) {
                    button->setFocus(Qt::TabFocusReason);
                    return;
                }
            }
            break;
        }
        // Part 3 is the whole strip; the card-number box is its entry point.
        default:
            txtSeek->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Main::openMenuBar()
{
    // Opens the first menu as if F10 had activated the menu bar; with no menus nothing happens.
    const QList<QAction *> menus = menuBar()->actions();
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.first());
}

QAction *Main::menuItem(const QString &name) const
{
    // Finds a menu entry or a menu by the object name given in buildMenus; if none has that name,
    // the result is null.
    const auto actions = menuBar()->findChildren<QAction *>(name);
    return actions.isEmpty() ? nullptr : actions.first();
}

void Main::buildToolBars()
{
    // Both bars are children of the picture panel and are placed in twips from its top-left
    // corner.
    ltTool = new MyToolBarCtrl(pMainPic);
    ltTool->setObjectName(QStringLiteral("ltTool"));
    ltTool->move(twipsToPx(30), twipsToPx(120));
    tool = new MyToolBarCtrl(pMainPic);
    tool->setObjectName(QStringLiteral("tool"));
    tool->move(twipsToPx(60), twipsToPx(555));
    connect(ltTool, &MyToolBarCtrl::ButtonClick, this, &Main::ltTool_ButtonClick);
    connect(tool, &MyToolBarCtrl::ButtonClick, this, &Main::tool_ButtonClick);
}

void Main::buildStrip()
{
    QFont bold = font();
    bold.setBold(true);

    // Each placeTw call takes left, top, width and height in twips.
    NumberLab = new QLabel(pMainPic);
    NumberLab->setObjectName(QStringLiteral("NumberLab"));
    NumberLab->setFont(bold);
    placeTw(NumberLab, 60, 1290, 885, 315);

    // The arrows, the card name and the clock are pressed by Space or Enter
    // too once Tab reaches them.
    auto *up = new KeyLabel(pMainPic);
    // The typed KeyLabel pointer is kept in a local for the pressed connections below.
    cmdUp = up;
    cmdUp->setObjectName(QStringLiteral("cmdUp"));
    placeTw(cmdUp, 990, 1290, 225, 300);
    cmdUp->setPixmap(ArrowPicture(true, cmdUp->width(), cmdUp->height()));
    cmdUp->setToolTip(QStringLiteral("Next Card"));

    txtSeek = new QLineEdit(pMainPic);
    txtSeek->setObjectName(QStringLiteral("txtSeek"));
    txtSeek->setToolTip(QStringLiteral("Enter Card Number"));
    placeTw(txtSeek, 1215, 1290, 795, 315);

    auto *down = new KeyLabel(pMainPic);
    cmdDown = down;
    cmdDown->setObjectName(QStringLiteral("cmdDown"));
    placeTw(cmdDown, 2015, 1290, 225, 300);
    cmdDown->setPixmap(ArrowPicture(false, cmdDown->width(), cmdDown->height()));
    cmdDown->setToolTip(QStringLiteral("Previous Card"));

    auto *name = new KeyLabel(pMainPic);
    ClientLab = name;
    ClientLab->setObjectName(QStringLiteral("ClientLab"));
    ClientLab->setFont(bold);
    ClientLab->setToolTip(QStringLiteral("Double Click for Quick Search"));
    placeTw(ClientLab, 2280, 1350, 2805, 255);

    auto *clock = new KeyLabel(pMainPic);
    TimeLab = clock;
    TimeLab->setObjectName(QStringLiteral("TimeLab"));
    TimeLab->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TimeLab->setAlignment(Qt::AlignCenter);
    TimeLab->setAutoFillBackground(true);
    TimeLab->setToolTip(QStringLiteral("Clock/Stop Watch"));
    placeTw(TimeLab, 5100, 1290, 825, 315);

    AgentLab = new QComboBox(pMainPic);
    AgentLab->setObjectName(QStringLiteral("AgentLab"));
    AgentLab->setEditable(true);
    AgentLab->setInsertPolicy(QComboBox::NoInsert);
    AgentLab->setToolTip(QStringLiteral("Selected Contact / Click to Receive Contacts for this Card"));
    placeTw(AgentLab, 5940, 1290, 2205, 315);

    TelephonList = new QComboBox(pMainPic);
    TelephonList->setObjectName(QStringLiteral("TelephonList"));
    TelephonList->setEditable(true);
    TelephonList->setInsertPolicy(QComboBox::NoInsert);
    TelephonList->setToolTip(QStringLiteral("Contact Telephone No."));
    placeTw(TelephonList, 8130, 1290, 1365, 315);

    // The main window filters these four labels' mouse events, see eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(cmdUp), static_cast<QWidget *>(cmdDown),
                       static_cast<QWidget *>(ClientLab), static_cast<QWidget *>(TimeLab)})
        w->installEventFilter(this);
    connect(up, &KeyLabel::pressed, this, &Main::cmdUp_Click);
    connect(down, &KeyLabel::pressed, this, &Main::cmdDown_Click);
    connect(name, &KeyLabel::pressed, this, &Main::ClientLab_DblClick);
    connect(clock, &KeyLabel::pressed, this, &Main::TimeLab_Click);
    connect(txtSeek, &QLineEdit::textChanged, this, &Main::txtSeek_Change);
    connect(AgentLab, &QComboBox::activated, this, &Main::AgentLab_Click);

    // The clock wakes the program only when what it shows changes: at the
    // next minute, or the next second while the stopwatch runs.
    m_clock.setParent(this);
    m_clock.setObjectName(QStringLiteral("clock"));
    // Single-shot: each updateClock works out the next wake-up and starts the timer again, so the
    // interval follows the display.
    m_clock.setSingleShot(true);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &Main::updateClock);
    updateClock();
}

bool Main::eventFilter(QObject *watched, QEvent *e)
{
    // The Show event arrives before the area has finished placing the window, so the move is
    // queued and the guard skips a window deleted by then.
    if (e->type() == QEvent::Show) {
        // A child window opens with its title bar in view and, as far as the
        // area is large enough, whole: it moves up and left only as far as
        // needed. The area places it first; this runs right after.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched)) {
            QPointer<QMdiSubWindow> guard(sub);
            QMetaObject::invokeMethod(this, [this, guard] {
                if (guard)
                    placeChildInView(m_mdi, guard);
            }, Qt::QueuedConnection);
        }
        return QMainWindow::eventFilter(watched, e);
    }
    // A left release that lands inside the label counts as a click; one that is dragged off it
    // does not.
    if (e->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(e);
        auto *w = qobject_cast<QWidget *>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            if (watched == cmdUp)
                cmdUp_Click();
            else if (watched == cmdDown)
                cmdDown_Click();
            else if (watched == TimeLab)
                TimeLab_Click();
        }
    } else if (e->type() == QEvent::MouseButtonDblClick && watched == ClientLab) {
        // The double click is consumed here and not passed on.
        ClientLab_DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Start-up, activation, background

void Main::Form_Load()
{
    // From now on event() runs Form_Activate on each activation.
    m_loaded = true;
    IsWinNT = 1;

    try {
        // The large bar's button edge, pictures for the hover, rest and pressed looks, and its
        // button count; the small bar is set up the same way.
        tool->mIcoWidth = LargeToolBarEdge;
        tool->setImageList(ToolBarPictures(ToolBarKind::Large, ButtonLook::Hover));
        tool->setImagesNorm(ToolBarPictures(ToolBarKind::Large, ButtonLook::Rest));
        tool->setImagesDown(ToolBarPictures(ToolBarKind::Large, ButtonLook::Pressed));
        tool->setCount(LargeToolBarButtons);

        ltTool->mIcoWidth = SmallToolBarEdge;
        ltTool->setImageList(ToolBarPictures(ToolBarKind::Small, ButtonLook::Hover));
        ltTool->setImagesNorm(ToolBarPictures(ToolBarKind::Small, ButtonLook::Rest));
        ltTool->setImagesDown(ToolBarPictures(ToolBarKind::Small, ButtonLook::Pressed));
        ltTool->setCount(SmallToolBarButtons);

        const QString userProgram = QStringLiteral("Transfer to the Program of Your Choice - See Options");
        ltTool->SetToolTipText({
            QStringLiteral("Quick Search: Cards/Contacts/Telephone"), QStringLiteral("Create New Card"),
            QStringLiteral("Create Flashing Message"), QStringLiteral("Message Diary"),
            QStringLiteral("Quick Dial / Manual Dial"), QStringLiteral("Add/Delete Card Fields"),
            QStringLiteral("Appointment Queries"), QStringLiteral("Create Labels"),
            QStringLiteral("Contact Queries"), QStringLiteral("Send E-mail"),
            userProgram, userProgram, userProgram,
            QStringLiteral("Calculator"), QStringLiteral("Price List Queries"),
            QStringLiteral("Price List by Customer"), QStringLiteral("List of Queries"),
            QStringLiteral("Return to Previous Query"), QStringLiteral("Data for Telemarketing"),
            QStringLiteral("List of Customers/Contacts"), QStringLiteral("Next Call-Automatic Dial"),
            QStringLiteral("Cancel Automatic Dial"), QStringLiteral("Determine System Users + Password"),
            QStringLiteral("Exit"),
        });
        tool->SetToolTipText({
            QStringLiteral("Customer Card"), QStringLiteral("Summary of Discussions with Customers (Connections)"),
            QStringLiteral("Set Time for Next Call"), QStringLiteral("Appointments"),
            QStringLiteral("List of Contacts"), QStringLiteral("Facsimile Transmission"),
            QStringLiteral("List of Products and Prices"), QStringLiteral("Create a New Price List"),
            QStringLiteral("Queries"), QStringLiteral("Telemarketing"),
            QStringLiteral("Dial Telephone No. of Contact"), QStringLiteral("Call Waiting List"),
        });
        // The last button of each bar has no tip; it shows the product
        // information, and says so where it is listed by name.
        for (QLabel *b : {ltTool->button(SmallToolBarButtons - 1), tool->button(tool->count() - 1)})
            if (b && b->toolTip().isEmpty())
                b->setAccessibleName(QStringLiteral("Product Information"));
        lstImag = OptionIcons();
    } catch (...) {
    }

    // Runs even when the tool-bar setup failed, since every step before it swallows its errors.
    ResLoaderMain();

    try {
        // A failure while loading the start-up settings leaves whatever was loaded and start-up
        // goes on.
        LoadStartupSettings(this);
    } catch (...) {
    }
    // The stored window size comes back once the settings are read.
    if (auto *keeper = findChild<MainSizeKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        keeper->restore();

    // A missing or non-numeric Index setting gives card 0.
    CurrentCardIndex = wholeNumber(GetSetting(QStringLiteral("Load"), QStringLiteral("Index"))).value_or(0);
    CurrentDbPath = GetSetting(QStringLiteral("Load"), QStringLiteral("Path"));
    CurrentDbTitle = GetSetting(QStringLiteral("Load"), QStringLiteral("Name"));

    // A file that is gone, or that the engine refuses, leaves the program
    // without an open card file.
    const QString title = CurrentDbTitle;
    // The stored title is kept aside because adoptCardFile sets CurrentDbTitle to the file's name;
    // after a successful open the stored Name is put back.
    if (!CurrentDbPath.isEmpty() && ExistFile(CurrentDbPath) > 0 && OpenCardFile(CurrentDbPath)) {
        CurrentDbTitle = title;
        // A file without cards starts at card 0 before ShowCard.
        if (ClearMainIfNoCards() == 1)
            CurrentCardIndex = 0;
        ShowCard();
    } else {
        NoDatabase = true;
    }

    // With no card file this returns 0; an open file without cards gets the new-card form.
    if (ClearMainIfNoCards() == 1)
        NewCard();
}

namespace {

// The card file at path as the engine opens it, or nothing (with the
// engine's reason) when it refuses it.
std::optional<dao::Database> openForUse(const QString &path, QString *error)
{
    // An engine refusal hands its description back through error; any other exception is swallowed
    // and leaves error as it was.
    try {
        return dao::DBEngine::Workspaces(0).OpenDatabase(path);
    } catch (const dao::EngineError &e) {
        if (error)
            *error = e.description();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

bool Main::OpenCardFile(const QString &path, QString *error)
{
    // Unlike OpenDataFile, this shows no message and leaves the open windows alone.
    std::optional<dao::Database> db = openForUse(path, error);
    if (!db)
        return false;   // the open-file state is as it was
    adoptCardFile(*db, path);
    return true;
}

void Main::adoptCardFile(const dao::Database &db, const QString &path)
{
    // The file open before is closed first and errors while closing are ignored; the new handle
    // replaces it even then.
    if (Db.isOpen()) {
        try {
            Db.Close();
        } catch (...) {
        }
    }
    Db = db;
    CurrentDbPath = path;
    // The title is the text after the last "/", so "/data/Cust.ddb" gives "Cust.ddb"; a path
    // without "/" is kept whole.
    CurrentDbTitle = path.mid(path.lastIndexOf(u'/') + 1);
    NoDatabase = false;
    setWindowTitle(path);
    try {
        OnDatabaseOpened();
    } catch (...) {
    }
}

bool Main::event(QEvent *e)
{
    // The base class handles the event first; activation during start-up or while closing down
    // does not run Form_Activate.
    const bool r = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && m_loaded && !m_ending)
        Form_Activate();
    return r;
}

void Main::Form_Activate()
{
    // The welcome window is offered at most once per run, and only when no card file is open.
    if (!m_welcomeShown && NoDatabase) {
        m_welcomeShown = true;
        try {
            if (formHooks().showWelcome)
                formHooks().showWelcome();
        } catch (...) {
        }
    }
    // The designed size, until the user chooses one of their own.
    if (auto *keeper = findChild<MainSizeKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        keeper->applySpecifiedSize();
    // Every activation of a card file without cards opens the new-card form again.
    if (ClearMainIfNoCards() == 1)
        NewCard();
}

void Main::ResLoaderMain()
{
    try {
        // WallPap defaults to "(default)" and UseBackground to "1".
        const QString wallPap = GetSetting(QStringLiteral("Init"), QStringLiteral("WallPap"), QStringLiteral("(default)"));
        const QString use = GetSetting(QStringLiteral("Init"), QStringLiteral("UseBackground"), QStringLiteral("1"));
        bool ok = false;
        double useBackground = use.trimmed().toDouble(&ok);
        if (!ok)
            useBackground = 1;   // not a number: the default
        // UseBackground "0" or WallPap "(none)" clears the picture; "(default)" uses the built-in
        // one; any other text is read as an image path.
        if (useBackground == 0 || wallPap == QLatin1String("(none)")) {
            pMainPic->setPicture(QPixmap());
        } else if (wallPap == QLatin1String("(default)")) {
            pMainPic->setPicture(DefaultBackground());
        } else {
            // A path that does not load leaves the picture shown before.
            const QPixmap pm(wallPap);
            if (!pm.isNull())
                pMainPic->setPicture(pm);
        }
        keepPictureReadable(pMainPic, !pMainPic->picture().isNull());
    } catch (...) {
    }
}

QString Main::GetDirectoryProg() const
{
    return GetProgramFolder();
}

void Main::showRecentSeparator()
{
    hSep->setVisible(true);
}

void Main::showRecentItem(int i, const QString &path)
{
    // Indices outside the four recent entries are ignored.
    if (i < 0 || i >= int(hShortName.size()))
        return;
    hShortName[size_t(i)]->setText(path);
    hShortName[size_t(i)]->setVisible(true);
}

void Main::hideRecentItem(int i)
{
    if (i >= 0 && i < int(hShortName.size()))
        hShortName[size_t(i)]->setVisible(false);
}

void Main::hideRecentSeparator()
{
    hSep->setVisible(false);
}

// ---------------------------------------------------------------------------
// Services

bool Main::fileOpen() const
{
    // NoDatabase and the handle can disagree during open and close, so both must say the file is
    // open.
    return !NoDatabase && Db.isOpen();
}

QMdiSubWindow *Main::AddChild(QWidget *form)
{
    // A form that sized itself keeps that size inside its frame.
    const bool sized = form->testAttribute(Qt::WA_Resized);
    // The size the form gave itself, kept before the area may resize it.
    const QSize wanted = form->size();
    QMdiSubWindow *sub = m_mdi->addSubWindow(form);
    // Closing the frame deletes it and the form inside it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The main window's own Ctrl+F4 closes the active child window (and
    // keeps the keyboard in reach); the frame's menu leaves the key to it.
    if (QMenu *menu = sub->systemMenu()) {
        for (QAction *a : menu->actions()) {
            if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
                a->setShortcuts({});
        }
    }
    sub->installEventFilter(this);
    growChildToItsContents(sub);
    if (sized) {
        QStyleOptionTitleBar bar;
        bar.initFrom(sub);
        bar.titleBarFlags = sub->windowFlags();
        const int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
        const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub);
        // A 300×200 form with a 4-pixel frame and a 20-pixel title bar gets a 308×224 frame:
        // frames left and right, title on top, one frame at the bottom.
        sub->resize(wanted.width() + 2 * frame, wanted.height() + title + frame);
    }
    return sub;
}

void Main::ShowCard()
{
    try {
        // The busy pointer starts after the repaint and stays until the function returns.
        RepaintMain();
        BusyPointer busy;
        txtSeek->clear();
        if (!fileOpen())
            return;
        // The card form opens on CurrentCardIndex only when the file has cards, after the other
        // child windows have closed.
        if (ClearMainIfNoCards() == 0) {
            UnloadChildForms();
            if (formHooks().showCardForm)
                formHooks().showCardForm();
        }
    } catch (...) {
    }
}

void Main::NewCard()
{
    try {
        RepaintMain();
        if (!fileOpen())
            return;
        // The strip is cleared before the new-card form opens, since it no longer shows a current
        // card.
        ClearpMainPic();
        ClearMainIfNoCards();
        if (formHooks().showNewCardForm)
            formHooks().showNewCardForm();
    } catch (...) {
    }
}

void Main::SetWin(qint32 ind, qint32 wind)
{
    try {
        // The card form moves itself, asking to save first; from any other window the strip moves
        // through GoToCard.
        if (wind == ActiveCardForm && formHooks().cardFormShowIndex)
            formHooks().cardFormShowIndex(ind);
        else
            GoToCard(ind);
    } catch (...) {
        // an engine error ends the move
    }
}

qint32 Main::GetActive() const
{
    // Hidden or missing current windows count as none.
    const QMdiSubWindow *sub = m_mdi->currentSubWindow();
    if (!sub || sub->isHidden())
        return ActiveNone;
    if (const QWidget *w = sub->widget()) {
        // A kind code that converts to zero counts as not found, and the frame's own object name
        // is tried next.
        if (const qint32 k = kindOfName(w->objectName()))
            return k;
    }
    return kindOfName(sub->objectName());
}

void Main::ClearpMainPic()
{
    // The clock keeps running; it only shows the time again.
    NumberLab->clear();
    ClientLab->clear();
    updateClock();   // the clock is no part of the card: it shows the time again at once
    txtSeek->clear();
    AgentLab->clear();
    TelephonList->clear();
}

void Main::WhatWasCmdEditFieldsClick()
{
    // The child windows close even when no file is open; the field editor opens only for a file
    // with cards.
    try {
        RepaintMain();
        BusyPointer busy;
        UnloadChildForms();
        if (!fileOpen())
            return;
        if (ClearMainIfNoCards() == 0 && formHooks().showFieldEditor)
            formHooks().showFieldEditor();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Current-card procedures

qint32 Main::ClearMainIfNoCards()
{
    // Returns 1 only when an open file has no MainData rows, and then clears the strip; no file,
    // or an engine error, returns 0 and leaves the strip alone.
    if (!fileOpen())
        return 0;
    try {
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData"), dao::dbOpenSnapshot);
        const bool empty = rs.Eof();
        rs.Close();
        if (!empty)
            return 0;
    } catch (...) {
        return 0;
    }
    NumberLab->clear();
    ClientLab->clear();
    AgentLab->clear();
    TelephonList->clear();
    return 1;
}

void Main::GoToCard(qint32 n)
{
    // Unless the active window's kind code lies between ActiveListTelephone and ActiveSendEmail,
    // the child windows close first.
    const qint32 active = GetActive();
    if (active < ActiveListTelephone || active > ActiveSendEmail)
        UnloadChildForms();
    // A card form still holding unsaved changes stops the move, and the strip stays on its card.
    if (CardDirty)
        return;

    std::optional<qint32> found;
    if (fileOpen()) {
        try {
            // With cards 1, 4 and 9, current 4: a request for 5 finds no exact card, so it takes
            // the next above, 9; from 9 a request for 10 has nothing above and falls back to 9
            // itself.
            found = FindCardNear(n, CurrentCardIndex);
        } catch (const dao::EngineError &e) {
            // A file that cannot be read is no missing card.
            if (ShowFileFault(e))
                return;
        } catch (...) {
        }
    }
    // When ShowFileFault did not end the move, an unreadable file also reaches this message.
    if (!found) {
        MsgBox(QStringLiteral("The card does not exist"), vbOKOnly);
        return;
    }

    CurrentCardIndex = *found;
    showCardInStrip();
}

void Main::showCardInStrip()
{
    try {
        // The card's name comes from the file's main field, read by name from the full row.
        const QString mainField = GetMainFieldName();
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] = ?"),
                                             dao::dbOpenSnapshot, {QVariant(CurrentCardIndex)});
        if (!rs.Eof())
            ClientLab->setText(textOf(rs.Fields(mainField)));
        rs.Close();
    } catch (const dao::EngineError &e) {
        // The name of the card before is not this card's.
        if (ShowFileFault(e))
            ClientLab->clear();
    } catch (...) {
    }
    // The number is shown even when the name could not be read.
    NumberLab->setText(FormatCardNumber(CurrentCardIndex));
    try {
        LoadCardAgents();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void Main::ShowStripCard()
{
    bool exists = false;
    try {
        // Passing the current index as both arguments asks only for the exact card, so a deleted
        // current card clears the strip.
        exists = fileOpen() && FindCardNear(CurrentCardIndex, CurrentCardIndex).has_value();
    } catch (const dao::EngineError &e) {
        // A file that cannot be read is no file without the card: the
        // strip stays as it is.
        if (ShowFileFault(e))
            return;
    } catch (...) {
    }
    if (exists) {
        showCardInStrip();
        return;
    }
    NumberLab->clear();
    ClientLab->clear();
    AgentLab->clear();
    TelephonList->clear();
}

void Main::LoadCardAgents()
{
    // The contact boxes are emptied before rows are added.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from Agent where [Index] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(CurrentCardIndex)});
    AgentLab->clear();
    TelephonList->clear();
    int active = -1;
    const QString gap = QStringLiteral("   ");
    for (; !rs.Eof(); rs.MoveNext()) {
        // Each entry is the contact's Name, then columns "1" and "6", joined by three blanks.
        AgentLab->addItem(textOf(rs.Fields(QStringLiteral("Name"))) + gap + textOf(rs.Fields(QStringLiteral("1"))) + gap
                          + textOf(rs.Fields(QStringLiteral("6"))));
        const QVariant activ = rs.Fields(QStringLiteral("Activ"));
        // The contact whose Activ is true becomes the selection and fills the phone box from
        // columns 7, 8 and 9, skipping blanks. If several rows are active, the last one wins; with
        // none, no entry is selected.
        if (!activ.isNull() && activ.isValid() && activ.toBool()) {
            active = AgentLab->count() - 1;
            TelephonList->clear();
            for (const char *col : {"7", "8", "9"}) {
                const QString phone = textOf(rs.Fields(QString::fromLatin1(col)));
                if (!phone.trimmed().isEmpty())
                    TelephonList->addItem(phone);
            }
            TelephonList->setCurrentIndex(TelephonList->count() > 0 ? 0 : -1);
        }
    }
    rs.Close();
    AgentLab->setCurrentIndex(active);
    showTextFromStart(AgentLab);
    showTextFromStart(TelephonList);
}

void Main::FillAgentPhones(QComboBox *contactBox, QComboBox *phoneBox)
{
    try {
        // No contacts for the card leaves the phone box as it is.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from Agent WHERE [Index] = ?"),
                                             dao::dbOpenSnapshot, {QVariant(CurrentCardIndex)});
        if (rs.Eof())
            return;
        const QString text = contactBox->currentText();
        const qsizetype blank = text.indexOf(u' ');
        // A box text "Ann   Sales   x" gives the key "Ann". The key is compared with the first
        // word of each contact's Name, and the first match fills the phone box.
        const QString key = blank > 0 ? text.left(blank) : text;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString name = textOf(rs.Fields(QStringLiteral("Name")));
            const qsizetype b = name.indexOf(u' ');
            const QString word = b >= 0 ? name.left(b) : name;
            if (word != key)
                continue;
            phoneBox->clear();
            for (const char *col : {"7", "8", "9"}) {
                const QString phone = textOf(rs.Fields(QString::fromLatin1(col)));
                if (!phone.trimmed().isEmpty())
                    phoneBox->addItem(phone);
            }
            phoneBox->setCurrentIndex(phoneBox->count() > 0 ? 0 : -1);
            showTextFromStart(phoneBox);
            return;
        }
    } catch (const dao::EngineError &e) {
        // Numbers that cannot be read are not a contact without numbers.
        ShowFileFault(e);
    } catch (...) {
    }
}

QList<QWidget *> Main::childForms() const
{
    // Visible child windows come first, in the order they were opened, then visible top-level
    // windows and dialogs other than this one that are not modal.
    QList<QWidget *> forms;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isHidden())
            forms.append(sub);
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Modal windows are left out because they are closed by their own loop.
        if (w == this || w->isHidden() || !w->isWindow() || w->isModal())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        forms.append(w);
    }
    return forms;
}

void Main::UnloadChildForms()
{
    CloseChildWindowsExcept(nullptr);
}

bool Main::CloseChildWindowsExcept(QWidget *keep)
{
    // A form kept inside a child window is matched through its frame, since the list holds frames.
    QWidget *kept = keep;
    if (keep)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(keep->parentWidget()))
            kept = sub;
    auto others = [this, kept] {
        QList<QWidget *> forms = childForms();
        forms.removeAll(kept);
        return forms;
    };
    // At most as many passes as windows counted at the start: one close per pass.
    const qsizetype k = others().size();
    for (qsizetype pass = 0; pass < k; ++pass) {
        QCoreApplication::processEvents();
        // The list is read again on every pass: a window may have closed
        // others (or itself) while events ran.
        const QList<QWidget *> forms = others();
        if (forms.isEmpty())
            break;
        QPointer<QWidget> first = forms.first();
        if (first)
            first->close();
        QCoreApplication::processEvents();
    }
    // The result is true only when every other window has gone and no card is left with unsaved
    // changes.
    return others().isEmpty() && !CardDirty;
}

// ---------------------------------------------------------------------------
// The strip

std::optional<qint32> Main::SeekNumber(const QString &text)
{
    // LeadingNumber reads the number at the start of the text; a value beyond the 32-bit range
    // gives nothing.
    const double value = LeadingNumber(text);
    // A number beyond 32 bits is no card number.
    const double r = std::nearbyint(value);
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min())
        || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    const qint32 n = qint32(r);
    // Zero gives nothing, and so does any text longer than the found number written out: for 12,
    // "12" passes, but "12.5" or "012" do not.
    if (n == 0 || text.size() > QString::number(n).size())
        return std::nullopt;
    return n;
}

void Main::txtSeek_Change()
{
    // Blank text, such as the text left by the clear below, does nothing.
    const QString text = txtSeek->text();
    if (text.trimmed().isEmpty())
        return;
    // A number moves to that card; anything else empties the box.
    if (const std::optional<qint32> n = SeekNumber(text))
        SetWin(*n, GetActive());
    else
        txtSeek->clear();
}

void Main::cmdUp_Click()
{
    // From card 4 with cards 1, 4 and 9, the request is for 5, which lands on 9; at the largest
    // qint32 there is nothing to add to.
    if (CurrentCardIndex == std::numeric_limits<qint32>::max())
        return;   // no card number lies beyond
    SetWin(CurrentCardIndex + 1, GetActive());
    txtSeek->clear();
}

void Main::cmdDown_Click()
{
    // At the smallest qint32, subtracting 1 would overflow, so nothing happens.
    if (CurrentCardIndex == std::numeric_limits<qint32>::min())
        return;
    SetWin(CurrentCardIndex - 1, GetActive());
    txtSeek->clear();
}

void Main::ClientLab_DblClick()
{
    // The quick search opens even if a window stays open; only an open file with cards is
    // required.
    UnloadChildForms();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    try {
        if (fileOpen() && ClearMainIfNoCards() == 0 && formHooks().showQuickSearchCards)
            formHooks().showQuickSearchCards();
    } catch (...) {
    }
}

void Main::AgentLab_Click()
{
    FillAgentPhones(AgentLab, TelephonList);
}

void Main::TimeLab_Click()
{
    // Each start counts from zero again; a click while running stops it and the panel shows the
    // time.
    if (intStoper) {
        intStoper = false;
    } else {
        m_stopwatchStart = QDateTime::currentDateTime();
        intStoper = true;
    }
    updateClock();
}

void Main::updateClock()
{
    if (intStoper) {
        // s = 3725 shows 01:02:05; after 99 hours the hour part grows wider, since the width only
        // pads.
        const qint64 s = m_stopwatchStart.secsTo(QDateTime::currentDateTime());
        TimeLab->setText(QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0')));
    } else {
        // The desktop's own short time form, hours and minutes ("10:44 AM",
        // "10:44"): the panel changes once a minute.
        TimeLab->setText(formatShortTime(QTime::currentTime()));
    }
    // Once closing down has started the display is set but no further tick is scheduled.
    if (m_ending)
        return;
    // A few milliseconds past the change, so that the tick never lands just
    // before it.
    constexpr int slack = 5;
    // Stopwatch running for 2300 ms: waits 700 ms plus slack. Clock at 10:44:15.200: 15200 ms into
    // the minute, so it waits 44800 ms plus slack.
    const int wait = intStoper ? 1000 - int(m_stopwatchStart.msecsTo(QDateTime::currentDateTime()) % 1000)
                               : 60000 - QTime::currentTime().msecsSinceStartOfDay() % 60000;
    m_clock.start(wait + slack);
}

void Main::DelCard_Click()
{
    // Only Cancel stops the delete; any other answer goes on.
    const int answer = MsgBox(QStringLiteral("Are you sure you want to delete this card?\r\nCard Name :") + ClientLab->text(),
                              vbOKCancel, QStringLiteral(""));
    if (answer == vbCancel)
        return;
    if (!fileOpen())
        return;   // no card file: nothing to delete
    try {
        // The card and every row that belongs to it go together or not at
        // all: a delete that fails part-way leaves the card whole.
        try {
            // Checked before the transaction; the reminder table is deleted from only in files
            // that have it.
            const bool withReminders = Db.TableDefs().contains(QStringLiteral("TableDatesRemainder"));
            const QVariantList card{QVariant(CurrentCardIndex)};
            // Everything run inside the transaction is committed together, or none of it if a
            // delete fails.
            dao::inOneTransaction(Db, [&] {
                Db.Execute(QStringLiteral("Delete * from MainData WHERE [Index@] = ?"), card);
                Db.Execute(QStringLiteral("Delete * from Agent WHERE [Index] = ?"), card);
                Db.Execute(QStringLiteral("Delete * from Telefon WHERE [Index] = ?"), card);
                Db.Execute(QStringLiteral("Delete * from PriceList WHERE [Index] = ?"), card);
                // The reminder row goes with its card, so that a new card given
                // the same number starts without the old reminders.
                if (withReminders)
                    Db.Execute(QStringLiteral("Delete * from TableDatesRemainder WHERE [Index] = ?"), card);
            });
        } catch (const dao::EngineError &e) {
            MsgBox(e.description(), vbOKOnly);
            return;
        }
        txtSeek->clear();
        const qint32 deleted = CurrentCardIndex;
        // The card form drops its edits of the deleted card before the next card is chosen.
        runHook(formHooks().cardDeleted, deleted);
        if (ClearMainIfNoCards() == 1) {
            CurrentCardIndex = 0;
            UnloadChildForms();
            return;
        }
        // The card after the deleted one becomes current, or the one before
        // it when it was the last; the card form opens on it.
        const std::optional<qint32> next =
            deleted > std::numeric_limits<qint32>::min() ? FindCardNear(deleted, deleted - 1) : std::nullopt;
        // Cards 3, 5 and 8, deleting 5: the lookup runs as if moving up from 4, finds no 5, takes
        // 8. Deleting 8 finds nothing above and takes 5.
        if (next)
            CurrentCardIndex = *next;
        // The card form opens again on the new current card.
        ShowCard();
        if (next)
            SetWin(*next, GetActive());
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Tool bars

bool Main::guardButton()
{
    // The guarded buttons first close the child windows; a card form that
    // keeps its unsaved changes stops the command.
    UnloadChildForms();
    // Returns false when a card form kept its unsaved card.
    return !CardDirty;
}

bool Main::readyForCardWindow()
{
    RepaintMain();
    // True only for an open file that has cards.
    return !NoDatabase && ClearMainIfNoCards() == 0;
}

void Main::ltTool_ButtonClick(short index)
{
    // These ltTool buttons close the child windows first.
    static const QList<short> guarded = {0, 1, 3, 5, 9, 16, 19, 23};
    try {
        if (guarded.contains(index) && !guardButton())
            return;
        switch (index) {
        case 0:   // Quick search on its cards tab
            if (readyForCardWindow())
                runHook(formHooks().showQuickSearchCards);
            break;
        case 1:
            NewCard();
            break;
        case 5:   // the field editor, with or without cards
            ClearMainIfNoCards();
            runHook(formHooks().showFieldEditor);
            break;
        case 10:   // the user's programs 3, 2 and 1
        case 11:
        case 12:
            // 13 - index maps button 10 to program 3, 11 to 2 and 12 to 1.
            RunShortcutProgram(13 - index);
            break;
        case 13:
            RunCalculator();
            break;
        case 16:   // the saved-query list
            if (readyForCardWindow())
                runHook(formHooks().showQueryList);
            break;
        case 17:
            RepeatLastQuery();
            break;
        case 19:   // the lists of all cards and contacts
            if (readyForCardWindow())
                runHook(formHooks().showBrowseLists);
            break;
        case 23:
            CloseProgram();
            break;
        // Every other button, guarded or not, opens the product-information window.
        default:   // features of the larger product
            runHook(formHooks().showProductInfo);
            break;
        }
    } catch (...) {
    }
}

void Main::tool_ButtonClick(short index)
{
    try {
        // Buttons 9 and 10 leave the child windows open; all others close them first.
        if (index != 9 && index != 10 && !guardButton())
            return;
        switch (index) {
        case 0:
            ShowCard();
            break;
        case 8:   // the query builder
            if (readyForCardWindow())
                runHook(formHooks().showQueryBuilder);
            break;
        default:
            runHook(formHooks().showProductInfo);
            break;
        }
    } catch (...) {
    }
}

void Main::RepeatLastQuery()
{
    try {
        RepaintMain();
        // With no file open, an override cursor is removed and the query is not run.
        if (NoDatabase) {
            QApplication::restoreOverrideCursor();
            return;
        }
        runHook(formHooks().repeatLastQuery);
    } catch (...) {
    }
}

void Main::RunCalculator()
{
    RepaintMain();
    // The desktop's calculator; none installed gives the message.
    for (const char *program : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        // The first of the listed programs that is found and starts is used; the message follows
        // only when none started.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty() && StartProgram(path))
            return;
    }
    MsgBox(QStringLiteral("Calculator is not installed. Please go to\r\n"
                          "Control Panel>Add/Remove Programs>Windows Setup,\r\n"
                          "check the Accessories checkbox and click OK\r\n"
                          "to install it."));
}

void Main::hHelpExport_Click()
{
    // The help file lies in the program folder.
    WinHelp(this, GetDirectoryProg() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpImport);
}

void Main::HelpM_Click()
{
    WinHelp(this, GetDirectoryProg() + QStringLiteral("Telvora"), HELP_FINDER);
}

void Main::hVideoHelp_Click()
{
    // The video help lives on the program's CD; this system has no CD-ROM
    // drive to look on, so, as with no drive, nothing happens.
}

void Main::mnuOptions_Click()
{
    runHook(formHooks().showOptions);
}

void Main::mnuSamples_Click()
{
    runHook(formHooks().showSamples);
}

void Main::About_Click()
{
    runHook(formHooks().showAbout);
}

QString Main::WebAddress()
{
    return QStringLiteral("www.telvora.example");
}

void Main::mInternet_Click()
{
    // An empty or blank setting shows the instructions instead.
    const QString browser = GetSetting(QStringLiteral("Init"), QStringLiteral("Browser")).trimmed();
    if (browser.isEmpty()) {
        MsgBox(QStringLiteral("Please  make  sure  your web  browser is installed correctly and  that you have\r\n"
                              "specified the path to your browser in the Options -> Options -> Internet menu"));
        return;
    }
    // The setting names the browser program; the address is its argument.
    StartProgram(browser, {QStringLiteral("http://") + WebAddress()});
}

// ---------------------------------------------------------------------------
// Shutdown

void Main::exit_Click()
{
    CloseProgram();
}

void Main::CloseProgram()
{
    // A second call while closing does nothing; closeEvent relies on this.
    if (m_ending)
        return;
    m_ending = true;
    // The clock stops before the end sequence, so no tick runs during it.
    m_clock.stop();
    try {
        if (auto *keeper = findChild<MainSizeKeeper *>(QString(), Qt::FindDirectChildrenOnly))
            keeper->store();
    } catch (...) {
    }
    // Stores the Load keys and the recent files, closes and compacts the file; it never throws, so
    // endProcess always runs.
    RunEndSequence(endHooks);
    if (endProcess)
        endProcess();
}

void Main::closeEvent(QCloseEvent *e)
{
    // While CloseProgram runs, the window closes without asking the child windows again.
    if (m_ending) {
        e->accept();
        return;
    }
    // The child windows close first, each in its usual way (a card form may
    // ask to save); one that stays open keeps the program running.
    UnloadChildForms();
    // A child window that stayed open, such as a card form keeping its changes, keeps the program
    // running.
    if (!childForms().isEmpty()) {
        e->ignore();
        return;
    }
    CloseProgram();
    e->accept();
}


// ---------------------------------------------------------------------------
// File commands

namespace {

// Passed as is to ShowFileDialog for each card-file dialog.
const QString kCardFileFilter = QStringLiteral("Database,*.ddb|*.ddb");

QString chooseCardFile(const QString &title, FileDialogKind kind, const QString &directory = QString())
{
    // An empty directory leaves the starting folder to ShowFileDialog.
    FileDialogRequest request;
    request.title = title;
    request.filter = kCardFileFilter;
    request.kind = kind;
    request.directory = directory;
    return ShowFileDialog(request);
}

// Where a new card file is offered: beside the open card file, else in the
// user's documents folder.
QString newCardFileFolder()
{
    // The open file's folder is offered only if it still exists as a folder.
    if (!NoDatabase && !CurrentDbPath.trimmed().isEmpty()) {
        const QString folder = QFileInfo(CurrentDbPath).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool samePath(const QString &a, const QString &b)
{
    // Empty paths never match. Equal absolute paths match; so do canonical paths, which are empty
    // for files that do not exist.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath()
           || (!fa.canonicalFilePath().isEmpty() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

}  // namespace

bool Main::OpenDataFile(const QString &path, bool tellRefusal)
{
    QString error;
    // The new file is opened before anything else changes, so a refusal leaves the open file and
    // its windows as they were.
    std::optional<dao::Database> db = openForUse(path, &error);
    if (!db) {
        // The file open before stays open with its windows; say why this
        // one is not.
        if (tellRefusal)
            MsgBox(error.isEmpty() ? QStringLiteral("The card file %1 could not be opened.").arg(path) : error, vbExclamation);
        return false;
    }
    // Only now do the windows of the file open before close (a card form
    // may save into its own file on the way); one that keeps its unsaved
    // card keeps that file open.
    UnloadChildForms();
    // A window still open means its file stays; the newly opened handle is closed again and
    // nothing changes.
    if (!childForms().isEmpty()) {
        try {
            db->Close();
        } catch (...) {
        }
        return false;
    }
    // Only now does the new file replace the open one.
    adoptCardFile(*db, path);
    try {
        if (ClearMainIfNoCards() == 0) {
            // A file with cards starts at card number 1; one without starts at 0 with an empty
            // strip.
            CurrentCardIndex = 1;
            UnloadChildForms();
            ShowCard();
            setWindowTitle(CurrentDbPath);
        } else {
            CurrentCardIndex = 0;
            NumberLab->clear();
            ClientLab->clear();
        }
    } catch (...) {
    }
    return true;
}

void Main::open_new_Click()
{
    try {
        const QString path = chooseCardFile(QStringLiteral("Open"), FileDialogKind::Open);
        // A cancelled choice or a missing file does nothing.
        if (path.trimmed().isEmpty() || ExistFile(path) < 1)
            return;
        if (!OpenDataFile(path))
            return;
        // The recent-file list is stored and shown again only after the file was really opened.
        SaveRecentFiles();
        LoadRecentFiles(this);
    } catch (...) {
    }
}

void Main::hShortName_Click(short index)
{
    // Only the four recent entries exist.
    if (index < 0 || index >= short(hShortName.size()))
        return;
    try {
        const QString path = hShortName[size_t(index)]->text();
        if (ExistFile(path) > 0) {
            OpenDataFile(path);
            return;
        }
        MsgBox(QStringLiteral("This file does not exist!"));
        hShortName[size_t(index)]->setVisible(false);
        // Clears the first of Init/File0 to File3 that holds this path, then rebuilds the menu
        // from the settings.
        for (int i = 0; i < 4; ++i) {
            const QString key = QStringLiteral("File%1").arg(i);
            if (GetSetting(QStringLiteral("Init"), key) == path) {
                SaveSetting(QStringLiteral("Init"), key, QString());
                break;
            }
        }
        LoadRecentFiles(this);
    } catch (...) {
    }
}

// The recent-file list is stored again after the creation wizard opens; the hint window follows
// when ShowCreateHint is set.
void Main::file_new_Click()
{
    // A cancelled choice changes nothing, the recent-file list included.
    if (!CreateData())
        return;
    try {
        SaveRecentFiles();
        LoadRecentFiles(this);
    } catch (...) {
    }
    if (ShowCreateHint && formHooks().showCreateHint) {
        try {
            formHooks().showCreateHint();
        } catch (...) {
        }
    }
}

bool Main::CreateData()
{
    QString path;
    // Asks again until the choice is free or cancelled; cancelling returns false with nothing
    // changed.
    while (true) {
        path = chooseCardFile(QStringLiteral("New"), FileDialogKind::New, newCardFileFolder());
        if (path.trimmed().isEmpty())
            return false;
        const QFileInfo fi(path);
        // An existing name (in any letter case) or the open card file: ask again.
        bool taken = false;
        // "name.ddb" has no folder, so the current folder "." is searched.
        const QString folder = GetFileDir(path).value_or(QString());
        const QStringList names = QDir(folder.isEmpty() ? QStringLiteral(".") : folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            if (name.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
                taken = true;
        // Files and folders alike count, in any letter case, so "Cust.ddb" is refused when
        // "CUST.DDB" exists; the open card file's own path is refused too.
        if (taken || path == CurrentDbPath)
            continue;
        break;
    }
    const QFileInfo fi(path);
    AgentLab->clear();
    TelephonList->clear();
    NumberLab->clear();
    ClientLab->clear();
    // The wizard gets the absolute path and the bare file name as its title.
    if (formHooks().showCreationWizard)
        formHooks().showCreationWizard(fi.absoluteFilePath(), fi.fileName());
    return true;
}

namespace {

// What Repair File tells the user: sound or not, what was rebuilt, and for
// each table the rows saved and lost.
QString RepairMessage(const QString &path, const dao::RepairReport &report)
{
    // Three headlines: sound from the start, sound after repair, or repaired with losses, which
    // are counted from rows or the unique index lost or any lost-item line.
    if (report.wasSound)
        return QStringLiteral("The card file %1 is sound; it needed no repair.").arg(path);
    const bool lost = report.rowsLost || report.uniqueIndexLost || !report.lost.isEmpty();
    // Repaired but not sound and nothing lost means parts were rebuilt.
    QString message = report.isSound ? QStringLiteral("The card file %1 was repaired and is sound now.").arg(path)
                      : lost         ? QStringLiteral("The card file %1 was repaired, but not everything could be saved.").arg(path)
                                     : QStringLiteral("The card file %1 was repaired, but some of what it kept had to be made again.").arg(path);
    for (const QString &line : report.done)
        message += u'\n' + line;
    // One line per table: rows saved, rows lost (or that their number is
    // not known), where rows were found and what was made again.
    for (const dao::RepairReport::TableRows &t : report.tables) {
        if (t.tableLost) {
            message += QStringLiteral("\nTable %1: lost; it could not be made again.").arg(t.table);
            continue;
        }
        // Tables with nothing to report get no line.
        if (!t.saved && !t.lost && !t.lostUnknown && !t.remade && !t.entryDamaged)
            continue;
        // A table with 10 rows saved and 2 lost gives "Table Agent: 10 rows saved, up to 2 lost."
        QString line = QStringLiteral("\nTable %1: %2 rows saved").arg(t.table).arg(t.saved);
        if (t.lostUnknown)
            line += QStringLiteral(", an unknown number lost");
        else if (t.lost)
            line += QStringLiteral(", up to %1 lost").arg(t.lost);
        if (t.foundLoose)
            line += QStringLiteral("; %1 of them found in loose pages").arg(t.foundLoose);
        if (t.idsSetAgain)
            line += QStringLiteral("; %1 of them had a damaged row id and were given one again").arg(t.idsSetAgain);
        if (t.entryDamaged)
            line += QStringLiteral("; its entry in the table list was damaged");
        if (t.remade)
            line += QStringLiteral("; it was made again from the file's format");
        message += line + u'.';
    }
    if (report.uniqueIndexLost)
        message += QStringLiteral("\nSome card numbers are used twice; the index that keeps them unique could not be made again.");
    for (const QString &line : report.lost)
        message += u'\n' + line;
    if (!report.backupPath.isEmpty())
        message += QStringLiteral("\nThe damaged file was kept as %1.").arg(report.backupPath);
    return message;
}

}  // namespace

void Main::Repair_Click()
{
    try {
        const QString path = chooseCardFile(QStringLiteral("Repair File"), FileDialogKind::Open);
        if (path.trimmed().isEmpty() || ExistFile(path) < 1)
            return;

        // The open card file is closed while it is repaired, never repaired
        // under the program's feet, and opened again afterwards.
        const bool isOpenFile = fileOpen() && samePath(path, CurrentDbPath);
        // A window that stays open stops the repair before anything is touched.
        if (isOpenFile) {
            UnloadChildForms();
            if (!childForms().isEmpty())
                return;
            Db.Close();
            NoDatabase = true;
        }

        QString message;
        int icon = vbInformation;
        try {
            // The repair works on the card-file tables listed in CardFileTables.
            const dao::RepairReport report = dao::DBEngine::RepairDatabase(path, CardFileTables);
            message = RepairMessage(path, report);
            if (!report.isSound)
                icon = vbExclamation;
        } catch (const dao::EngineError &e) {
            icon = vbExclamation;
            message = QStringLiteral("The card file %1 could not be repaired.\n%2").arg(path, e.description());
        } catch (const std::exception &e) {
            // Any other failure is told as well; the repair left the file
            // as it was.
            icon = vbExclamation;
            message = QStringLiteral("The card file %1 could not be repaired.\n%2").arg(path, QString::fromLocal8Bit(e.what()));
        }
        // The file is opened again whether or not the repair succeeded.
        if (isOpenFile)
            OpenDataFile(path);
        MsgBox(message, icon);
    } catch (...) {
    }
}

}  // namespace tv
