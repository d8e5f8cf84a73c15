// Result window ("Query Results"): the rows of a saved query, sortable, leading to their cards.
#include "search/ResultQuery.h"

#include "platform/MsgBox.h"
#include "platform/WindowPlace.h"

#include "platform/Twips.h"
#include "search/SearchCommon.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "shell/StringTable.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/SavedQueries.h"
#include "store/Utilities.h"
#include "platform/WindowKeys.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tv {

QPointer<ResultQuery> ResultQuery::s_instance;

namespace {

QString yesNo(const QString &shown)
{
    if (shown.isEmpty())
        return shown;
    return LoadResString(shown == QLatin1String("False") || shown == QLatin1String("0") ? 11068 : 11067);
}

// Shows the cells of a yes/no column as "Yes" and "No".
class YesNoDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override { return yesNo(value.toString()); }
};

}  // namespace

ResultQuery::ResultQuery(QWidget *parent) : PictureForm(parent)
{
    setObjectName(QStringLiteral("ResultQuery"));
    setWindowTitle(QStringLiteral("Query Results"));
    setAttribute(Qt::WA_DeleteOnClose);
    s_instance = this;

    auto *lblName = new QLabel(QStringLiteral("Query Name:"), this);
    lblNameQuery = new QLabel(this);
    lblNameQuery->setObjectName(QStringLiteral("lblNameQuery"));
    auto *lblTotal = new QLabel(QStringLiteral("Total :"), this);
    lblNumber = new QLabel(this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));

    MyFlex = new FlexGrid(this);
    m_yesNo = new YesNoDelegate(MyFlex);
    MyFlex->setObjectName(QStringLiteral("MyFlex"));
    connect(MyFlex->model(), &RecordsetModel::lengthChanged, this, &ResultQuery::showNumber);
    connect(MyFlex->model(), &QAbstractItemModel::modelReset, this, &ResultQuery::showNumber);

    const char *sortLabels[3] = {"Sort  by :", "Then By:", "Then By :"};
    QLabel *labels[3];
    for (int k = 0; k < 3; ++k) {
        labels[k] = new QLabel(QString::fromLatin1(sortLabels[k]), this);
        lstOrder[k] = new QComboBox(this);
        lstOrder[k]->setObjectName(QStringLiteral("lstOrder(%1)").arg(k));
        lstOrder[k]->setEditable(false);
        lstOrder[k]->setToolTip(QStringLiteral("Click to Select Field for Alphabetic Sorting"));
    }
    optA = new QRadioButton(QStringLiteral("Ascending"), this);
    optA->setObjectName(QStringLiteral("optA"));
    optA->setToolTip(QStringLiteral("Ascending order refers to the Sort By list only"));
    optZ = new QRadioButton(QStringLiteral("Descending"), this);
    optZ->setObjectName(QStringLiteral("optZ"));
    optZ->setToolTip(QStringLiteral("Descending order refers to the Sort By list only"));
    optA->setChecked(true);

    cmdMakeOrder = button(this, "cmdMakeOrder", QStringLiteral("Sort"), QStringLiteral("Enter Definitions and Click Sort"));
    cmdToCard = button(this, "cmdToCard", QStringLiteral("Card"),
                       QStringLiteral("Choose the Card and Click to View Card  or Double Click Name of Card"));
    cmdPrint = button(this, "cmdPrint", QStringLiteral("Print"), QStringLiteral("Click to View Print Options"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Cancel"), QStringLiteral("Click to Exit"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblName);
    top->addWidget(lblNameQuery, 1);
    top->addWidget(lblTotal);
    top->addWidget(lblNumber);
    // On screen: "Sort by" at the left, the third key in the middle, the
    // second key at the right.
    auto *sort = new QGridLayout;
    const int place[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
        sort->addWidget(labels[k], 0, place[k]);
        sort->addWidget(lstOrder[k], 1, place[k]);
    }
    auto *dir = new QHBoxLayout;
    dir->addWidget(optA);
    dir->addWidget(optZ);
    dir->addStretch(1);
    sort->addLayout(dir, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdMakeOrder);
    buttons->addWidget(cmdToCard);
    buttons->addWidget(cmdPrint);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(MyFlex, 1);
    v->addLayout(sort);
    v->addLayout(buttons);
    resize(twipsToPx(8900), twipsToPx(6600));

    connect(cmdMakeOrder, &QPushButton::clicked, this, &ResultQuery::cmdMakeOrder_Click);
    connect(cmdToCard, &QPushButton::clicked, this, &ResultQuery::cmdToCard_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &ResultQuery::cmdCancel_Click);
    setWindowKeys(this, nullptr, cmdCancel);
    connect(MyFlex, &FlexGrid::DblClick, this, &ResultQuery::MyFlex_DblClick);

    try {
        ResLoader();
    } catch (...) {
    }
}

ResultQuery::~ResultQuery()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ResultQuery *ResultQuery::instance()
{
    return s_instance.data();
}

bool ResultQuery::event(QEvent *e)
{
    // Coming back from another window reloads the rows; the activation
    // that follows loading them does not read them again, nor does closing
    // a message box (one that says the rows could not be read would come
    // back for ever).
    if (e->type() == QEvent::WindowDeactivate && !messageShowing())
        m_loaded = false;
    else if (e->type() == QEvent::WindowActivate && !m_loaded)
        Form_Activate();
    return PictureForm::event(e);
}

void ResultQuery::showNumber()
{
    // The whole list once counted (the first screen shows before), then its
    // rows as learnt where another copy added or deleted some: a number
    // shown is the list's, or none is shown yet.
    const RecordsetModel *m = MyFlex->model();
    m_number = m->rowCount();
    lblNumber->setText(m->lengthKnown() ? u' ' + QString::number(m_number) : QString());
}

void ResultQuery::Form_Activate()
{
    m_loaded = true;
    try {
        if (!strPin.isEmpty()) {
            // The number of records: the rows of the list.
            m_number = 0;
            MyFlex->model()->setRowList(Db.OpenQueryList(strPin));
            showNumber();
        }
        formatGrid();
        fillSortLists();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void ResultQuery::formatGrid()
{
    const RecordsetModel *rs = MyFlex->model();
    if (!rs->isBound())
        return;
    QStringList heads;
    for (int c = 0; c < rs->FieldCount(); ++c)
        heads.append(u'<' + (c == 0 ? LoadResString(11009) : rs->fieldName(c)));
    MyFlex->setFormatString(heads.join(u'|'));
    for (int c : std::as_const(m_yesNoColumns))
        MyFlex->setItemDelegateForColumn(c, nullptr);
    m_yesNoColumns.clear();
    for (int c = 2; c < rs->FieldCount(); ++c) {
        if (GetFieldType(rs->fieldName(c)) == 4) {
            m_yesNoColumns.insert(c);
            MyFlex->setItemDelegateForColumn(c, m_yesNo);
        }
    }
    for (int c = 0; c < rs->FieldCount(); ++c) {
        MyFlex->setColWidth(c, c == 0 ? 500 : (c == 1 ? 2000 : 1000));
        MyFlex->setColAlignment(c, Qt::AlignLeft);
    }
    fitColumns();
}

// Each column as wide as its head (with the sort mark) and the widest value
// of the first screen, never narrower than designed and never wider than a
// third of the grid (or the designed width of the name column, if more).
// Only the rows one screen shows are measured, whatever the list's length.
void ResultQuery::fitColumns()
{
    QHeaderView *head = MyFlex->horizontalHeader();
    head->setResizeContentsPrecision(qMax(1, MyFlex->viewport()->height() / qMax(1, MyFlex->verticalHeader()->defaultSectionSize()) + 1));
    const int widest = qMax(twipsToPx(2000), MyFlex->viewport()->width() / 3);
    for (int c = 0; c < MyFlex->Cols(); ++c) {
        const int need = qMax(head->sectionSizeHint(c), static_cast<QAbstractItemView *>(MyFlex)->sizeHintForColumn(c));
        const int designed = twipsToPx(MyFlex->ColWidth(c));
        if (need > designed)
            MyFlex->setColWidth(c, pxToTwips(qMin(need, widest)));
    }
}

void ResultQuery::fillSortLists()
{
    QStringList entries{QString(), LoadResString(11009)};
    for (int c = 1; c < MyFlex->Cols(); ++c)
        entries.append(MyFlex->TextMatrix(0, c));
    for (QComboBox *l : lstOrder) {
        l->clear();
        l->addItems(entries);
        l->setCurrentIndex(-1);
    }
}

QString ResultQuery::cellText(int row, int column) const
{
    const QString text = MyFlex->TextMatrix(row, column);
    return row > 0 && m_yesNoColumns.contains(column) ? yesNo(text) : text;
}

QString ResultQuery::orderText() const
{
    QString o;
    for (int k = 0; k < 3; ++k) {
        QComboBox *l = lstOrder[k];
        if (l->currentIndex() < 0 || l->currentText().isEmpty())
            continue;
        const QString name = l->currentText();
        if (name.contains(u'[') || name.contains(u']'))
            continue;
        const QString key = l->currentIndex() == 1 ? QStringLiteral("[Index@]") : u'[' + name + u']';
        if (o.isEmpty()) {
            o = QStringLiteral(" ORDER BY ") + key + u' ';
            if (k == 0)
                o += optA->isChecked() ? QStringLiteral(" ASC ") : QStringLiteral(" DESC ");
        } else {
            o += QStringLiteral(" , ") + key + u' ';
        }
    }
    return o;
}

void ResultQuery::cmdMakeOrder_Click()
{
    try {
        const QString o = orderText();
        if (o.isEmpty())
            return;
        QString stored = Db.QueryDefs()[strPin].SQL;
        const QString sql = SqlToOneLine(stored) + o;
        MyFlex->model()->setRowList(Db.OpenQueryList(sql), true);
        formatGrid();
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
    } catch (...) {
    }
}

void ResultQuery::cmdToCard_Click()
{
    try {
        const int row = MyFlex->Row();
        if (row < 1)
            return;
        bool ok = false;
        const double value = MyFlex->TextMatrix(row, 0).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < std::numeric_limits<qint32>::min()
            || value > std::numeric_limits<qint32>::max())
            return;
        const qint32 n = qint32(std::nearbyint(value));
        Main *main = Main::instance();

        // The other windows close first, while the card a card form shows is
        // still the current card (its save question writes that card). When
        // one keeps unsaved changes, nothing moves and this window comes back.
        QPointer<ResultQuery> self(this);
        hide();
        if (main)
            main->UnloadChildForms();
        if (CardDirty) {
            if (self)
                self->show();
            return;
        }
        CurrentCardIndex = n;
        if (main)
            main->GoToCard(n);
        if (self)
            self->close();
        Pause(1);
        if (formHooks().showCardForm)
            formHooks().showCardForm();
        if (main)
            main->txtSeek->clear();
    } catch (...) {
    }
}

void ResultQuery::cmdCancel_Click()
{
    close();
    if (Main *main = Main::instance())
        main->ShowCard();
}

ResultQuery *ShowQueryResult(const QString &storedName)
{
    // One result window: a new result is shown in the open one. A new one
    // is a window of its own over the main window, whole on its screen.
    ResultQuery *form = ResultQuery::instance();
    if (!form) {
        Main *main = Main::instance();
        form = new ResultQuery(main);
        form->setWindowFlag(Qt::Window);
        centreOverOwner(form, main);
    }
    form->lblNameQuery->setText(storedName.left(storedName.indexOf(u'&')));
    form->strPin = storedName;
    form->show();
    form->raise();
    form->activateWindow();
    form->Form_Activate();
    return form;
}

}  // namespace tv
