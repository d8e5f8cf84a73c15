// Query builder ("Preparation of Query Components"): criteria per card field make a new query.
#include "search/QueryN.h"

#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "platform/Placement.h"
#include "search/QueryCriteria.h"
#include "search/SearchCommon.h"
#include "search/SelectFields.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/SavedQueries.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QRegularExpression>

#include <stdexcept>

namespace tv {

// Holds the one open builder. The constructor sets it, and the destructor, Unload and closeEvent
// clear it. Load returns it, so asking again brings back the same window.
QPointer<QueryN> QueryN::s_instance;

namespace {

// Design of the window, in twips.
constexpr int kButtonWidth = 1215;
constexpr int kFieldHeight = 315;
constexpr int kListWidth = 1815;
constexpr int kTabWidth = 1000;
constexpr int kTabHeight = 255;
constexpr int kRowsTop = 1470;
constexpr int kRowStep = 300;
// Rows start at kRowsTop and step by kRowStep. A row that would start below kLastRowTop begins a
// new column, so the tops run 1470, 1770, … 3270 and each column holds 7 rows.
constexpr int kLastRowTop = 3410;
constexpr int kColumnStep = 3120;
constexpr int kButtonsLeft = 255;
constexpr int kListsLeft = 1500;

// Paints the control's text in the given OLE colour over the system button-face colour.
void setForeColor(QWidget *w, qint32 ole)
{
    setColourPair(w, QPalette::Button, SysColorButtonFace, QPalette::ButtonText, ole);
}

// Wraps a name for SQL as [name]. A name holding a bracket would break out of the brackets, so it
// throws std::invalid_argument, and the SQL is not built.
QString bracketed(const QString &name)
{
    if (name.contains(u'[') || name.contains(u']'))
        throw std::invalid_argument("name cannot stand between brackets");
    return u'[' + name + u']';
}

// Doubles each single quote so the text can sit inside a '…' SQL literal, e.g. it's becomes it''s.
QString quoted(QString text)
{
    return text.replace(u'\'', QStringLiteral("''"));
}

// A number item "<comparison> <whole number>" in the form the SQL text
// takes; empty for anything else, which is passed over.
QString numberCondition(const QString &item)
{
    // Matches one comparison sign and then digits, with blanks allowed around them. " >  42 "
    // gives "> 42", while "<=5", "-3" and "4.5" give nothing.
    static const QRegularExpression re(QStringLiteral("^\\s*([<>=])\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch m = re.match(item);
    if (!m.hasMatch())
        return QString();
    return m.captured(1) + u' ' + m.captured(2);
}

// Builds one field's SQL condition by its type. For 2, text, each item becomes a Like '*…*'
// alternative. For 3, numbers, each valid comparison is kept. In both, the parts are joined by OR.
// For 4, yes/no, the first item decides. Any other type gives empty text.
QString groupText(const CriterionGroup &g)
{
    const QString f = bracketed(g.field);
    QString out;
    switch (g.type) {
    case 2:
        for (qsizetype k = 0; k < g.items.size(); ++k) {
            // Only the first item is trimmed of blanks. Both forms leave two blanks before Like,
            // e.g. [Town]  Like '*Rome*' OR [Town]  Like '*Oslo*'.
            if (k == 0)
                out = f + u' ' + QStringLiteral(" Like '*") + quoted(trimBlanks(g.items.at(k))) + QStringLiteral("*'");
            else
                out += QStringLiteral(" OR ") + f + u' ' + QStringLiteral(" Like '*") + quoted(g.items.at(k)) + QStringLiteral("*'");
        }
        break;
    case 3:
        for (const QString &item : g.items) {
            const QString cond = numberCondition(item);
            if (cond.isEmpty())
                continue;
            // Items that are not valid comparisons are skipped, and OR goes only between kept
            // ones. For example, "> 5", "abc" and "< 9" give [Age] > 5 OR [Age] < 9.
            out += (out.isEmpty() ? QString() : QStringLiteral(" OR ")) + f + u' ' + cond;
        }
        break;
    case 4:
        // Only the first item counts: any "No" in it gives = FALSE, and anything else gives =
        // TRUE.
        if (!g.items.isEmpty())
            out = f + u' ' + QStringLiteral(" = ")
                  + (g.items.first().contains(QLatin1String("No")) ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
        break;
    default:
        break;   // no criteria for dates and other kinds
    }
    return out;
}

}  // namespace

// Joins the non-empty group conditions into one WHERE clause, each in parentheses, with AND or
// with OR per orMode. A base query title first limits the clause to records whose [Index@] appears
// in that query, then ANDs the criteria. In OR mode the criteria get one more pair of parentheses
// so the ORs stay inside. With neither a base nor a condition the result is empty.
QString BuildWhereText(const QList<CriterionGroup> &groups, bool orMode, const QString &baseTitle)
{
    QString p;
    if (!baseTitle.isEmpty())
        p = QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From ") + bracketed(baseTitle + u'&').chopped(1);
    QString w;
    int found = 0;
    for (const CriterionGroup &group : groups) {
        if (group.items.isEmpty())
            continue;
        const QString g = groupText(group);
        if (g.isEmpty())
            continue;
        // The first condition opens the clause. With base "Clients" in AND mode and one condition
        // g, the result is " WHERE ([Index@] = ANY ( Select [Index@] From [Clients&])) AND (g) ".
        // Later conditions are appended with the joining word.
        if (found == 0) {
            if (p.isEmpty())
                w = QStringLiteral("WHERE (") + g + u')';
            else if (!orMode)
                w = p + QStringLiteral("])) AND (") + g + QStringLiteral(") ");
            else
                w = p + QStringLiteral("])) AND (") + u'(' + g + u')';
        } else {
            w += (orMode ? QStringLiteral(" OR (") : QStringLiteral(" AND (")) + g + u')';
        }
        ++found;
    }
    // No usable condition: the result is the closed base filter alone, or empty text when there is
    // no base.
    if (found == 0)
        return p.isEmpty() ? QString() : p + QStringLiteral("])) ");
    // Closes the extra parenthesis opened after AND, giving "…])) AND ((g1) OR (g2)) ".
    if (orMode && !p.isEmpty())
        w += QStringLiteral(") ");
    return w;
}

// ===========================================================================
// Window

QueryN::QueryN(QWidget *parent) : PictureForm(parent)
{
    setObjectName(QStringLiteral("QueryN"));
    setWindowTitle(QStringLiteral("Preparation of Query Components"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Registered before any control is built, so instance() finds this window from here on.
    s_instance = this;

    // Made hidden and handed to butField as element 0. LoadFieldButtons reuses element 0 for the
    // first field and loads more elements with Load(i).
    auto *b0 = new QPushButton(this);
    b0->setToolTip(QStringLiteral("Click to View Query Components"));
    b0->setAutoDefault(false);
    placeTw(b0, kButtonsLeft, kRowsTop, kButtonWidth, kFieldHeight);
    b0->hide();
    butField = std::make_unique<ControlArray<QPushButton>>(QStringLiteral("butField"), b0);
    // Each button the array sets up calls butField_Click with its own index, so button i opens the
    // dialog for field i.
    butField->setSetup([this](QPushButton *b, int i) {
        connect(b, &QPushButton::clicked, this, [this, i] { butField_Click(i); });
    });

    auto *l0 = new QComboBox(this);
    l0->setEditable(false);
    l0->setToolTip(QStringLiteral("Click to View your Selected Query Field Components"));
    placeTw(l0, kListsLeft, kRowsTop, kListWidth, kFieldHeight);
    l0->hide();
    // The lists get no click handler. The criterion dialogs fill them through builderList, and
    // groups() reads them back.
    lstElement = std::make_unique<ControlArray<QComboBox>>(QStringLiteral("lstElement"), l0);

    auto *t0 = new QPushButton(this);
    t0->setToolTip(QStringLiteral("Click to View an Additional Page of Categories/Fields"));
    t0->setAutoDefault(false);
    placeTw(t0, 0, 0, kTabWidth, kTabHeight);
    Tabl = std::make_unique<ControlArray<QPushButton>>(QStringLiteral("Tabl"), t0);
    Tabl->setSetup([this](QPushButton *b, int k) {
        connect(b, &QPushButton::clicked, this, [this, k] { Tabl_Click(k); });
    });

    optAnd[0] = new QRadioButton(QStringLiteral("AND  Type  Query"), this);
    optAnd[0]->setObjectName(QStringLiteral("optAnd(0)"));
    placeTw(optAnd[0], kButtonsLeft, 3900, 2400, 300);
    optAnd[1] = new QRadioButton(QStringLiteral("OR Type Query"), this);
    optAnd[1]->setObjectName(QStringLiteral("optAnd(1)"));
    placeTw(optAnd[1], kButtonsLeft, 4250, 2400, 300);
    // AND mode is the start. EditData_Click reads optAnd[0] to choose between BuildWhereAnd and
    // BuildWhereOr.
    optAnd[0]->setChecked(true);

    lblQuery = new QLabel(QStringLiteral("Choice of Query Data"), this);
    lblQuery->setObjectName(QStringLiteral("Label1"));
    placeTw(lblQuery, 3000, 3900, 2600, 255);
    cmdQuery = new QComboBox(this);
    cmdQuery->setObjectName(QStringLiteral("cmdQuery"));
    cmdQuery->setEditable(false);
    cmdQuery->setToolTip(QStringLiteral("Choose the Name of a Query"));
    placeTw(cmdQuery, 3000, 4200, 2600, kFieldHeight);

    // The three action buttons share one row at top 4200, each 1100 twips wide, placed 1200 apart
    // from left 6200.
    auto button = [this](const char *name, const QString &caption, const QString &tip, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        placeTw(b, left, 4200, 1100, 375);
        return b;
    };
    EditData = button("EditData", QStringLiteral("OK"), QStringLiteral("Click OK after You Have Chosen All Query Components"), 6200);
    CancelData = button("CancelData", QStringLiteral("Cancel"), QStringLiteral("Click Cancel to Exit "), 7400);
    CmdHelp = button("CmdHelp", QStringLiteral("Help"), QStringLiteral("Click for Help"), 8600);
    connect(EditData, &QPushButton::clicked, this, &QueryN::EditData_Click);
    connect(CancelData, &QPushButton::clicked, this, &QueryN::CancelData_Click);
    setWindowKeys(this, EditData, CancelData);
    connect(CmdHelp, &QPushButton::clicked, this, &QueryN::CmdHelp_Click);

    resize(twipsToPx(11600), twipsToPx(4900));
    // Runs last, after the template button, list and tab exist, because LoadFieldButtons builds on
    // element 0 of each array.
    Form_Load();
}

// Clears the registry only when it still points here, so a newer builder stays registered.
QueryN::~QueryN()
{
    if (s_instance == this)
        s_instance = nullptr;
}

QueryN *QueryN::instance()
{
    return s_instance.data();
}

// Returns the open builder when there is one. Otherwise it makes a new one, which the constructor
// registers, and adds it to the main window when that exists.
QueryN *QueryN::Load()
{
    if (s_instance)
        return s_instance.data();
    auto *form = new QueryN;
    if (Main *main = Main::instance())
        main->AddChild(form);
    return form;
}

// Deregisters before closing, so that a builder made right after, as CancelData_Click does,
// becomes the instance. It then closes its frame window.
void QueryN::Unload()
{
    if (s_instance == this)
        s_instance = nullptr;
    frameWindow()->close();
}

// Each step has its own try, so a failure in one (resources, field buttons or the query list)
// still lets the others run.
void QueryN::Form_Load()
{
    try {
        ResLoader();
    } catch (...) {
    }
    try {
        LoadFieldButtons();
    } catch (...) {
    }
    try {
        FillCardQueryList(cmdQuery);
        // Item 0 is a resource string. baseQueryTitle treats index 0 as "no base query".
        cmdQuery->insertItem(0, LoadResString(11071));
        cmdQuery->setCurrentIndex(0);
    } catch (const dao::EngineError &e) {
        // Without an open file the list offers no base query.
        ShowFileFault(e);
    } catch (...) {
    }
    // The saved queries come in the engine's order; the list shows them sorted.
    QStringList titles;
    // Sorting from index 1 keeps that first entry at the top. The titles after it are read out,
    // sorted without regard to case, removed and added back.
    for (int i = 1; i < cmdQuery->count(); ++i)
        titles.append(cmdQuery->itemText(i));
    titles.sort(Qt::CaseInsensitive);
    while (cmdQuery->count() > 1)
        cmdQuery->removeItem(1);
    cmdQuery->addItems(titles);
}

// Makes one button and one list for each card field listed in Location with Type > 1, for pages 1
// to 10. It then places and names the page tabs, lays out each page and sets the Tab order.
void QueryN::LoadFieldButtons()
{
    {
        // With no card in MainData no field button is made, and the tabs and layout below are
        // skipped as well.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData"), dao::dbOpenSnapshot);
        const bool empty = rs.Eof();
        rs.Close();
        if (empty)
            return;
    }

    int i = 0;
    for (int page = 1; page <= 10; ++page) {
        // Fields are read page by page, so indexes run across pages: if page 1 has 3 fields (0–2),
        // page 2 starts at 3.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from Location where Type > 1 AND Tab = ?"),
                                             dao::dbOpenSnapshot, {page});
        for (; !rs.Eof(); rs.MoveNext()) {
            // Element 0 already exists. Later fields load the same index in both arrays, so button
            // i and list i always belong together.
            QPushButton *b = i == 0 ? (*butField)(0) : butField->Load(i);
            QComboBox *l = i == 0 ? (*lstElement)(0) : lstElement->Load(i);
            b->setText(rs.Fields(QStringLiteral("Name")).toString());
            // Both registries file the control under its page, which is how Show, HideAll and
            // groups() find a page's fields.
            m_buttons.Add(page, b);
            m_lists.Add(page, l);
            m_fieldCount = ++i;
        }
        rs.Close();
    }

    // Page tabs: page 1 always, the other pages when they have fields.
    int seekRight = 0;
    // The tabs start 2450 twips right of the main window's search box, or at 2450 when there is no
    // box.
    if (Main *main = Main::instance(); main && main->txtSeek)
        seekRight = pxToTwips(main->txtSeek->x() + main->txtSeek->width());
    QPushButton *t0 = (*Tabl)(0);
    const int left0 = seekRight + 2450;
    placeTw(t0, left0, 0, kTabWidth, kTabHeight);
    int x = left0 + kTabWidth, y = 0, c = 0;
    // Tabs 1 to 9, for pages 2 to 10, are made only for pages that have fields. The fourth one
    // made sends the rest to a second row from left0, so with every page filled, tabs 0–4 form the
    // first row and 5–9 the second.
    for (int k = 1; k <= 9; ++k) {
        if (m_buttons.colAr(k + 1).isEmpty())
            continue;
        QPushButton *t = Tabl->Load(k);
        placeTw(t, x, y, kTabWidth, kTabHeight);
        t->setVisible(true);
        x += kTabWidth;
        if (++c == 4) {
            y += kTabHeight;
            x = left0;
        }
    }
    // Captions: the page names; unnamed pages show their number.
    try {
        // The first record is passed over. Each later record with a name captions the tab of its
        // page, tab k for page k+1; pages without a loaded tab are skipped.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from Location where Type < 2"), dao::dbOpenSnapshot);
        bool first = true;
        for (; !rs.Eof(); rs.MoveNext()) {
            if (first) {
                first = false;
                continue;
            }
            const QVariant name = rs.Fields(QStringLiteral("Name"));
            const int tab = rs.Fields(QStringLiteral("Tab")).toInt();
            if (name.isNull() || !name.isValid())
                continue;
            if (QPushButton *t = Tabl->get(tab - 1))
                t->setText(name.toString());
        }
        rs.Close();
    } catch (...) {
    }
    // A blank caption becomes the page number with a leading blank, so tab 2 shows " 3".
    for (int k = 0; k <= 9; ++k) {
        if (QPushButton *t = Tabl->get(k); t && trimBlanks(t->text()).isEmpty())
            t->setText(u' ' + QString::number(k + 1));
    }

    layoutPages(m_buttons, false);
    layoutPages(m_lists, true);

    // Tab walks the page tabs, the fields in order (each button before its
    // list), then the rest, also for the fields made here.
    QList<QWidget *> order;
    for (int k : Tabl->loadedIndexes())
        order << (*Tabl)(k);
    for (int i : butField->loadedIndexes())
        order << (*butField)(i) << lstElement->get(i);
    order << optAnd[0] << optAnd[1] << cmdQuery << EditData << CancelData << CmdHelp;
    chainTabOrder(order);
}

// Lays out each page in columns of 7. Pages with fewer controls get wider spacing and, for lists,
// wider boxes: extra is 6120 under 8 controls, 1500 for 8 to 14, and 0 from 15. With 10 lists,
// each is 1815+1500-200 = 3115 wide, and the 8th starts a column at 1500+3120+1500 = 6120. Buttons
// take the same column steps, so they stay beside their lists.
void QueryN::layoutPages(ptrArray &registry, bool lists)
{
    for (int page = 1; page <= 10; ++page) {
        const QList<QWidget *> controls = registry.colAr(page).controls();
        const int m = int(controls.size());
        const int extra = m < 8 ? 6120 : (m < 15 ? 1500 : 0);
        int left = lists ? kListsLeft : kButtonsLeft;
        int top = kRowsTop;
        for (QWidget *w : controls) {
            if (top > kLastRowTop) {
                top = kRowsTop;
                left += kColumnStep + extra;
            }
            const int width = lists ? kListWidth + extra - 200 : kButtonWidth;
            placeTw(w, left, top, width, kFieldHeight);
            top += kRowStep;
        }
    }
}

// Only the first show sets up the window: page 1's buttons and lists are shown and tab 0 is red.
// Later shows keep the page the user chose.
void QueryN::showEvent(QShowEvent *e)
{
    PictureForm::showEvent(e);
    if (m_activated)
        return;
    m_activated = true;
    m_buttons.HideAll();
    m_buttons.Show(1);
    m_lists.HideAll();
    m_lists.Show(1);
    SetColorB(0);
}

// Empties both page registries and deregisters before the close is accepted.
void QueryN::closeEvent(QCloseEvent *e)
{
    m_buttons.ClearAll();
    m_lists.ClearAll();
    if (s_instance == this)
        s_instance = nullptr;
    e->accept();
}

void QueryN::SetColorB(int Index)
{
    if (QPushButton *t = Tabl->get(Index))
        setForeColor(t, ColorRed);
}

// Tab k shows page k+1. Every loaded tab turns blue, then the chosen tab turns red.
void QueryN::Tabl_Click(int k)
{
    try {
        m_buttons.HideAll();
        m_lists.HideAll();
        m_lists.Show(k + 1);
        m_buttons.Show(k + 1);
        for (int i : Tabl->loadedIndexes())
            setForeColor((*Tabl)(i), ColorBlue);
        SetColorB(k);
    } catch (...) {
    }
}

// Opens the criterion dialog that fits the field's type, modal, with index i, so that its OK
// rewrites list i. Only the text dialog fills its value list, through Form_Load, before it is
// shown.
void QueryN::butField_Click(int i)
{
    try {
        const QString name = (*butField)(i)->text();
        switch (GetFieldType(name)) {
        case 2: {
            SelectQ dlg(this);
            dlg.intNum = i;
            dlg.strStrok = name;
            dlg.Form_Load();
            execModal(&dlg);
            break;
        }
        case 3: {
            frmSelNum dlg(this);
            dlg.intIndex = i;
            dlg.lblName[0]->setText(name);
            dlg.lblName[1]->setText(name);
            execModal(&dlg);
            break;
        }
        case 4: {
            frmBoolSel dlg(this);
            dlg.intIndex = i;
            dlg.cBool1->setText(name);
            execModal(&dlg);
            break;
        }
        default:
            break;   // dates and other kinds have no criterion dialog
        }
    } catch (...) {
    }
}

// Pairs buttons and lists by their position within each page, for pages 1 to 10 in order. A field
// whose list is empty gives no group. Each group holds the button caption as the field name, the
// field's type and the list's texts in list order.
QList<CriterionGroup> QueryN::groups() const
{
    QList<CriterionGroup> out;
    for (int page = 1; page <= 10; ++page) {
        const PtrPage &buttons = m_buttons.colAr(page);
        const PtrPage &lists = m_lists.colAr(page);
        for (int n = 0; n < buttons.Count() && n < lists.Count(); ++n) {
            auto *b = qobject_cast<QPushButton *>(buttons.Item(n));
            auto *l = qobject_cast<QComboBox *>(lists.Item(n));
            if (!b || !l || l->count() == 0)
                continue;
            CriterionGroup g;
            g.field = b->text();
            g.type = GetFieldType(g.field);
            for (int k = 0; k < l->count(); ++k)
                g.items.append(l->itemText(k));
            out.append(g);
        }
    }
    return out;
}

// Index 0 is the leading "no base" entry, and an empty box gives -1, so only a chosen saved query
// yields a title.
QString QueryN::baseQueryTitle() const
{
    return cmdQuery->currentIndex() >= 1 ? cmdQuery->currentText() : QString();
}

QString QueryN::BuildWhereAnd() const
{
    return BuildWhereText(groups(), false, baseQueryTitle());
}

QString QueryN::BuildWhereOr() const
{
    return BuildWhereText(groups(), true, baseQueryTitle());
}

void QueryN::EditData_Click()
{
    try {
        const QString where = optAnd[0]->isChecked() ? BuildWhereAnd() : BuildWhereOr();
        const QString base = baseQueryTitle();
        // The owner is the main window only when this builder has a parent. Both the clause and
        // the base title are read before Unload closes this window.
        QWidget *owner = parentWidget() ? static_cast<QWidget *>(Main::instance()) : nullptr;
        Unload();
        SelectFields dlg(owner);
        dlg.pszSubQuery = base;
        dlg.strStar = where;
        execModal(&dlg);
    } catch (...) {
    }
}

void QueryN::CancelData_Click()
{
    Unload();
    // A fresh builder: no criteria, AND mode, "All" and page 1.
    QueryN *fresh = new QueryN;
    if (Main *main = Main::instance())
        main->AddChild(fresh);
    fresh->Show();
}

void QueryN::CmdHelp_Click()
{
    try {
        // Opens the program folder's help file at the query help topic.
        WinHelp(this, GetProgramFolder() + QStringLiteral("Telvora"), HELP_CONTEXT, HelpQueries);
    } catch (...) {
    }
}

}  // namespace tv
