/*
 * Tests the query builder, its criterion dialogs, the saving of named queries and the result
 * window against a small card file that is rebuilt for each test. init writes the fixture, loads
 * the builder and shows it; cleanup deletes the builder, closes any result windows left open, and
 * clears the form hooks and the dialog answerer so that nothing carries over into the next test.
 * Dialogs installs an answerer through testing::setDialogAnswerer: each dialog the code opens is
 * handed to the next step, which fills the dialog through its public members and returns its
 * result. Messages are caught by a MsgRecorder, whose prompts the tests compare. BuildWhereText
 * and orderText are checked both as text and by running the SQL they produce.
 */
#include "TestSupport.h"
#include "platform/engine/Dao.h"
#include "search/QueryCriteria.h"
#include "search/QueryForms.h"
#include "search/QueryN.h"
#include "platform/Twips.h"
#include "search/ResultQuery.h"
#include "search/SelectFields.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/SavedQueries.h"

#include <QCloseEvent>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <sqlite3.h>

using namespace tv;

namespace {

// One card of the fixture: its number in Index@, then the Company, City, Staff and Active values
// written to MainData.
struct Card
{
    // Numbers 17 and 20 leave gaps, so a card's number never equals its position in a result list.
    qint32 n;
    QString name, city;
    double staff;
    bool active;
};

// Worked example: City Paris matches cards 1, 3 and 17. Adding Staff > 5 drops card 1 (staff 3),
// and Active Yes drops card 3. Only card 17 is left, which is the " 1" that
// buildSaveRunSortAndGoToCard expects. O'Neil and O'Hare check how apostrophes are handled in
// names and criteria.
const QList<Card> kCards = {
    {1, QStringLiteral("Alpha"), QStringLiteral("Paris"), 3, true},
    {2, QStringLiteral("Beta"), QStringLiteral("Lyon"), 12, true},
    {3, QStringLiteral("Gamma"), QStringLiteral("Paris"), 40, false},
    {17, QStringLiteral("Delta"), QStringLiteral("Paris"), 8, true},
    {20, QStringLiteral("O'Neil"), QStringLiteral("O'Hare"), 9, true},
};

using tvtest::addRow;

// Five fields. City, Staff, Active and Visit have 1 as their first member and Region has 3, which
// gives the builder tabs for pages 1 and 3 only, as builderShowsFieldsByPage checks.
void openFixture(const QString &path)
{
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    // The caption of the first tab. Page 3 has no name and shows " 3" instead.
    d.pageNames[0] = QStringLiteral("General");
    d.fields = {{1, QStringLiteral("City"), FieldText}, {1, QStringLiteral("Staff"), FieldNumber},
                {1, QStringLiteral("Active"), FieldYesNo}, {1, QStringLiteral("Visit"), FieldDate},
                {3, QStringLiteral("Region"), FieldText}};
    WriteCardFile(path, d);
    AdoptNewCardFile(path);
    for (const Card &c : kCards)
        addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), c.n}, {QStringLiteral("Company"), c.name},
                                            {QStringLiteral("City"), c.city}, {QStringLiteral("Staff"), c.staff},
                                            {QStringLiteral("Active"), c.active}, {QStringLiteral("Region"), QStringLiteral(" ")},
                                            {QStringLiteral("Remarks"), QStringLiteral(" ")}});
    // The stored city values that the text dialog offers. textDialogListsStoredValuesOnce checks
    // which of them reach its list.
    for (const char *v : {"Paris", "Paris", " ", "*", "Lyon", "Paris"})
        addRow(QStringLiteral("CityT"), {{QStringLiteral("City"), QString::fromLatin1(v)}});
}

// Reads the saved SQL of a query by its full name, with the trailing "&". It returns the SQL
// flattened to one line so that it can be compared with a literal.
QString storedLine(const QString &name)
{
    QString sql = Db.QueryDefs()[name].SQL;
    return SqlToOneLine(sql);
}

// Item texts in list order, for comparing a whole combo box at once.
QStringList itemsOf(QComboBox *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out.append(l->itemText(i));
    return out;
}

QStringList itemsOf(QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out.append(l->item(i)->text());
    return out;
}

// Calls qFail when no item matches exactly, and then returns without selecting anything. The
// calling test still runs on, so its later checks show the effect. Otherwise the item is made both
// current and selected, as a click would.
void selectItem(QListWidget *l, const QString &text)
{
    const QList<QListWidgetItem *> found = l->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("no entry ") + text), __FILE__, __LINE__);
        return;
    }
    l->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

// Answers the dialogs one after another with the given functions.
class Dialogs
{
public:
    using Step = std::function<int(QDialog *)>;
    // The answerer's lambda captures this, so a Dialogs object must outlive every dialog opened
    // while it exists. The destructor removes the answerer.
    explicit Dialogs(QList<Step> steps) : m_steps(std::move(steps))
    {
        testing::setDialogAnswerer([this](QDialog *d) {
            // The name is recorded before a step runs. This means a dialog opened from inside
            // another dialog's step is listed after the outer one.
            seen.append(d->objectName());
            // Once the steps run out, every further dialog is answered Rejected.
            if (m_steps.isEmpty())
                return int(QDialog::Rejected);
            return m_steps.takeFirst()(d);
        });
    }
    ~Dialogs() { testing::setDialogAnswerer({}); }
    // Object names of the dialogs handed over, in the order they were opened. Tests compare this
    // list to learn which dialogs appeared.
    QStringList seen;

private:
    QList<Step> m_steps;
};

// Returns the result the dialog set for itself after a step clicked its OK or Cancel. A dialog
// that stayed open still reads 0, which is QDialog::Rejected.
int closedWith(QDialog *d)
{
    return d->result();
}

// Closes every result window left open.
void closeResults()
{
    // instance() gives one window at a time; deleting it lets the next call reach another one, and
    // the loop stops when none is left. The explicit delete also covers a window that stays alive
    // after close().
    while (ResultQuery *r = ResultQuery::instance()) {
        r->close();
        delete r;
    }
}

// A card form stand-in whose closing saves into the current card.
class CardForm : public QWidget
{
public:
    // refuse decides what closing does while CardDirty is set: ignore the close, or save first.
    explicit CardForm(bool refuse) : m_refuse(refuse) { setObjectName(QStringLiteral("ShowTable")); }

protected:
    // The refusing form ignores the close and leaves the card untouched. Otherwise a pending
    // change writes "Saved" into the Company of whatever card is current at that moment. This lets
    // cardWaitsForDirtyCardForm tell whether the save ran before CurrentCardIndex moved.
    void closeEvent(QCloseEvent *e) override
    {
        if (CardDirty && m_refuse) {
            e->ignore();
            return;
        }
        if (CardDirty) {
            Db.Execute(QStringLiteral("Update MainData SET [Company] = ? WHERE [Index@] = ?"),
                       {QStringLiteral("Saved"), CurrentCardIndex});
            CardDirty = false;
        }
        e->accept();
    }

private:
    bool m_refuse;
};

// The Company of card n. An empty string means no card has that number.
QString nameOf(qint32 n)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Company] from MainData where [Index@] = ?"), {n});
    const QString s = rs.Eof() ? QString() : rs.Fields(0).toString();
    rs.Close();
    return s;
}

}  // namespace

class TestQueries : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    // Counts the tests run, so each init writes a file of its own: q1.ddb, q2.ddb and so on.
    int m_file = 0;
    // A guarded pointer, so cleanup's delete does nothing when a test has already deleted the
    // builder.
    QPointer<QueryN> m_builder;

    QueryN *builder() { return m_builder.data(); }
    // A linear search over the field button captions. It returns -1 when no caption matches.
    int fieldIndex(const QString &name)
    {
        for (int i = 0; i < builder()->fieldCount(); ++i)
            if ((*builder()->butField)(i)->text() == name)
                return i;
        return -1;
    }
    // The combo box under a field's button, which holds that field's criteria.
    QComboBox *listOf(const QString &field) { return (*builder()->lstElement)(fieldIndex(field)); }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void init()
    {
        tvtest::closeCardFile();
        openFixture(m_folder.path(QStringLiteral("q%1.ddb").arg(++m_file)));
        m_builder = QueryN::Load();
        builder()->Show();
    }
    void cleanup()
    {
        // The builder is deleted before the result windows are closed. Hooks and the answerer are
        // cleared even when a test failed while its Dialogs object was alive.
        delete m_builder.data();
        closeResults();
        formHooks() = {};
        testing::setDialogAnswerer({});
        tvtest::closeCardFile();
    }

    // ---- Keys of the dialogs -----------------------------------------------

    // In every dialog of the queries OK is the default button: Enter in a
    // box or list presses it, Enter on a focused button presses that
    // button, and Esc presses Cancel. The result window's Cancel is Esc too.
    void dialogKeys_data()
    {
        // Eight dialogs, each pressed with Return, Escape and keypad Enter.
        QTest::addColumn<QString>("dialog");
        for (const char *name : {"SelectQ", "EnterQuery", "frmSelNum", "frmBoolSel", "SelectFields",
                                 "SelectNameQuery", "frmSaveQuery", "ResultQuery"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void dialogKeys()
    {
        QFETCH(QString, dialog);
        tvtest::MsgRecorder msgs;
        // A fresh window is built for every key, so each key meets a dialog that has not yet been
        // closed.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
            QWidget *w = nullptr;
            if (dialog == QLatin1String("SelectQ"))
                w = new SelectQ;
            else if (dialog == QLatin1String("EnterQuery"))
                w = new EnterQuery;
            else if (dialog == QLatin1String("frmSelNum"))
                w = new frmSelNum;
            else if (dialog == QLatin1String("frmBoolSel"))
                w = new frmBoolSel;
            else if (dialog == QLatin1String("SelectFields"))
                w = new SelectFields;
            else if (dialog == QLatin1String("SelectNameQuery"))
                w = new SelectNameQuery;
            else if (dialog == QLatin1String("frmSaveQuery"))
                w = new frmSaveQuery;
            else
                w = new ResultQuery;
            // The result window deletes itself once closed.
            QPointer<QWidget> owner(w);
            // Deletes the window at the end of each pass. If the window already deleted itself,
            // owner is null and the guard does nothing.
            const auto release = qScopeGuard([&owner] { delete owner.data(); });
            QPushButton *ok = nullptr;
            QPushButton *cancel = nullptr;
            // Buttons are found by their caption, so renaming OK or Cancel breaks this lookup.
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                if (b->text() == QLatin1String("OK"))
                    ok = b;
                else if (b->text() == QLatin1String("Cancel"))
                    cancel = b;
            }
            QVERIFY(cancel);
            // ResultQuery has no OK. Its okPressed spy then watches Cancel but is never compared,
            // because every branch below tests ok first.
            QVERIFY(ok || dialog == QLatin1String("ResultQuery"));
            QSignalSpy okPressed(ok ? ok : cancel, &QPushButton::clicked);
            QSignalSpy cancelPressed(cancel, &QPushButton::clicked);
            w->show();
            QVERIFY(QTest::qWaitForWindowActive(w));
            // The focus on the first control that is not a button.
            QWidget *control = nullptr;
            // Takes the first child in findChildren order that is not a button, is visible and
            // enabled, and accepts Tab focus.
            for (QWidget *c : w->findChildren<QWidget *>()) {
                if (!qobject_cast<QPushButton *>(c) && c->isVisible() && (c->focusPolicy() & Qt::TabFocus)
                    && c->isEnabled()) {
                    control = c;
                    break;
                }
            }
            QVERIFY(control);
            control->setFocus(Qt::TabFocusReason);
            // Escape must press Cancel once. Return with an OK button must press OK and not
            // Cancel. Every other case, meaning keypad Enter or Return in the result window, only
            // runs while the window is still shown.
            if (key == Qt::Key_Escape) {
                QTest::keyClick(control, key);
                QCOMPARE(cancelPressed.size(), 1);
            } else if (key == Qt::Key_Return && ok) {
                QTest::keyClick(control, key);
                QCOMPARE(okPressed.size(), 1);
                QCOMPARE(cancelPressed.size(), 0);
            } else if (w->isVisible()) {
                // Enter on the focused Cancel presses Cancel, not OK.
                cancel->setFocus(Qt::TabFocusReason);
                QTest::keyClick(cancel, key);
                QCOMPARE(cancelPressed.size(), 1);
                if (ok)
                    QCOMPARE(okPressed.size(), 0);
            }
        }
    }

    // ---- WHERE text -------------------------------------------------------

    void whereText_data()
    {
        // Each group holds a field name, a second member and the values typed for that field.
        // orMode joins the groups with OR, and base names a saved query, without its "&", that
        // limits the cards.
        QTest::addColumn<QList<CriterionGroup>>("groups");
        QTest::addColumn<bool>("orMode");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("where");
        const CriterionGroup city{QStringLiteral("City"), 2, {QStringLiteral(" Paris"), QStringLiteral("Lyon ")}};
        const CriterionGroup staff{QStringLiteral("Staff"), 3, {QStringLiteral("< 10"), QStringLiteral("> 5")}};
        const CriterionGroup no{QStringLiteral("Active"), 4, {QStringLiteral("No")}};
        const CriterionGroup yes{QStringLiteral("Active"), 4, {QStringLiteral("Yes")}};
        // With no groups there is no text. A base alone still gives its ANY subquery, with "&"
        // added to the base name.
        QTest::newRow("nothing, All") << QList<CriterionGroup>{} << false << QString() << QString();
        QTest::newRow("nothing, base") << QList<CriterionGroup>{} << false << QStringLiteral("Prospects")
                                       << QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From [Prospects&])) ");
        // " Paris" loses its leading blank, but "Lyon " keeps its trailing one. Each value becomes
        // a Like pattern between asterisks, and the patterns are joined with OR.
        QTest::newRow("text: first trimmed, others as typed")
            << QList<CriterionGroup>{city} << false << QString()
            << QStringLiteral("WHERE ([City]  Like '*Paris*' OR [City]  Like '*Lyon *')");
        // A tab and U+3000 are not trimmed; only the plain space is.
        QTest::newRow("text: only blanks trimmed")
            << QList<CriterionGroup>{{QStringLiteral("City"), 2, {QStringLiteral("\tParis "), QStringLiteral("\u3000Lyon")}}} << false
            << QString() << QStringLiteral("WHERE ([City]  Like '*\tParis*' OR [City]  Like '*\u3000Lyon*')");
        // The apostrophe is doubled inside the quotes, so O'Hare stays one literal.
        QTest::newRow("apostrophe doubled")
            << QList<CriterionGroup>{{QStringLiteral("City"), 2, {QStringLiteral("O'Hare")}}} << false << QString()
            << QStringLiteral("WHERE ([City]  Like '*O''Hare*')");
        QTest::newRow("numbers OR-joined") << QList<CriterionGroup>{staff} << false << QString()
                                           << QStringLiteral("WHERE ([Staff] < 10 OR [Staff] > 5)");
        // "> 5 OR 1=1" is dropped as a whole, and only "= 7" remains.
        QTest::newRow("number that is no whole number left out")
            << QList<CriterionGroup>{{QStringLiteral("Staff"), 3, {QStringLiteral("> 5 OR 1=1"), QStringLiteral("= 7")}}}
            << false << QString() << QStringLiteral("WHERE ([Staff] = 7)");
        QTest::newRow("no is FALSE") << QList<CriterionGroup>{no} << false << QString() << QStringLiteral("WHERE ([Active]  = FALSE)");
        // With AND and a base, the base clause comes first and each group is ANDed after it.
        QTest::newRow("AND with base") << QList<CriterionGroup>{staff, yes} << false << QStringLiteral("B")
                                       << QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From [B&])) AND ([Staff] < 10 OR [Staff] > 5)  AND ([Active]  = TRUE)");
        QTest::newRow("OR without base") << QList<CriterionGroup>{staff, yes} << true << QString()
                                         << QStringLiteral("WHERE ([Staff] < 10 OR [Staff] > 5) OR ([Active]  = TRUE)");
        // With OR and a base, the groups are ORed inside one set of parentheses and then ANDed
        // with the base, so the base still limits every card.
        QTest::newRow("OR with base") << QList<CriterionGroup>{staff, yes} << true << QStringLiteral("B")
                                      << QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From [B&])) AND (([Staff] < 10 OR [Staff] > 5) OR ([Active]  = TRUE)) ");
    }
    void whereText()
    {
        QFETCH(QList<CriterionGroup>, groups);
        QFETCH(bool, orMode);
        QFETCH(QString, base);
        QFETCH(QString, where);
        QCOMPARE(BuildWhereText(groups, orMode, base), where);
    }

    // Big& keeps cards 2 (staff 12) and 3 (staff 40). Inside it, Paris OR Active takes card 2
    // (Lyon, but active) and card 3 (Paris, though inactive). Cards 1, 17 and 20 also match Paris
    // or Active, but they lie outside Big and are left out.
    void orWithBaseKeepsOutsideCards()
    {
        Db.CreateQueryDef(QStringLiteral("Big&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([Staff] > 10)"));
        const QString where = BuildWhereText({{QStringLiteral("City"), 2, {QStringLiteral("Paris")}},
                                              {QStringLiteral("Active"), 4, {QStringLiteral("Yes")}}},
                                             true, QStringLiteral("Big"));
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT [Index@] FROM  MainData ") + where + QStringLiteral(" ORDER BY [Index@]"));
        QList<int> cards;
        for (; !rs.Eof(); rs.MoveNext())
            cards.append(rs.Fields(0).toInt());
        QCOMPARE(cards, (QList<int>{2, 3}));
    }

    // ---- The builder window ---------------------------------------------

    void builderShowsFieldsByPage()
    {
        QCOMPARE(builder()->windowTitle(), QStringLiteral("Preparation of Query Components"));
        // Five fields. Company, the main field, has no button of its own here.
        QCOMPARE(builder()->fieldCount(), 5);
        QStringList captions;
        for (int i = 0; i < 5; ++i)
            captions.append((*builder()->butField)(i)->text());
        QCOMPARE(captions, (QStringList{"City", "Staff", "Active", "Visit", "Region"}));
        // Page 1 and page 3 have fields: two tabs side by side, the second showing page 3.
        QCOMPARE(builder()->Tabl->loadedIndexes(), (QList<int>{0, 2}));
        QCOMPARE((*builder()->Tabl)(0)->text(), QStringLiteral("General"));
        QCOMPARE((*builder()->Tabl)(2)->text(), QStringLiteral(" 3"));
        QVERIFY(qAbs((*builder()->Tabl)(2)->x() - (*builder()->Tabl)(0)->x() - 1000 / 15) <= 1);
        // Page 1 shows its fields and hides Region. Clicking the page 3 tab reverses this.
        QVERIFY(!(*builder()->butField)(0)->isHidden());
        QVERIFY((*builder()->butField)(4)->isHidden());
        (*builder()->Tabl)(2)->click();
        QVERIFY((*builder()->butField)(0)->isHidden());
        QVERIFY(!(*builder()->butField)(4)->isHidden());
        // With no saved queries, the base query list offers only "All".
        QCOMPARE(itemsOf(builder()->cmdQuery), QStringList{QStringLiteral("All")});
        // AND is chosen until the user picks otherwise.
        QVERIFY(builder()->optAnd[0]->isChecked());
    }

    // Tab walks the page tabs, the fields of the page shown (each button
    // before its list) and then the query choices.
    void tabWalksTheFieldsInOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("fields");
        // Page 1 holds fields 0 to 3; page 3 holds only Region, field 4.
        QTest::newRow("page 1") << 1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("page 3") << 3 << QList<int>{4};
    }
    void tabWalksTheFieldsInOrder()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, fields);
        // Focus moves made by Tab key clicks only take effect in the active window.
        QWidget *window = builder()->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        (*builder()->Tabl)(page - 1)->click();
        // The expected stops: both tabs, then each shown field's button followed by its list, then
        // the AND choice.
        QList<QWidget *> expected{(*builder()->Tabl)(0), (*builder()->Tabl)(2)};
        for (int i : fields)
            expected << (*builder()->butField)(i) << (*builder()->lstElement)(i);
        expected << builder()->optAnd[0];
        // Starts on the first tab and presses Tab until there are as many stops as expected, so an
        // extra or missing stop shows up in the comparison.
        expected.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked{QApplication::focusWidget()};
        while (walked.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked, expected);
    }

    void dateButtonOpensNothing()
    {
        // No steps are given, so any dialog opened would still be recorded in seen.
        Dialogs dialogs({});
        (*builder()->butField)(fieldIndex(QStringLiteral("Visit")))->click();
        QVERIFY(dialogs.seen.isEmpty());
    }

    // ---- Criterion dialogs ------------------------------------------------

    void textDialogListsStoredValuesOnce()
    {
        QStringList listed;
        // List1 is read inside the step, while the dialog exists. Rejecting it leaves the City
        // criteria as they were.
        Dialogs dialogs({[&listed](QDialog *d) {
            listed = itemsOf(static_cast<SelectQ *>(d)->List1);
            return int(QDialog::Rejected);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QCOMPARE(listed, (QStringList{"Lyon", "Paris", "Paris"}));
    }

    // The stored values are listed in the order of the card file's texts,
    // as every other list of the program: accented letters under their
    // base letter, letter case left out.
    void textDialogListsInTheTextOrder()
    {
        // Mixed case and accents. Expected: "ägypten" before "apfel", since ä sorts as a and g
        // comes before p; "Echo" before "Éclair", since h comes before l. The fixture's Lyon and
        // Paris entries fall in between.
        const QStringList values{"Zürich", "ägypten", "Ärger", "Éclair", "Ökonom", "apfel", "Echo", "Oslo", "zebra"};
        for (const QString &v : values)
            addRow(QStringLiteral("CityT"), {{QStringLiteral("City"), v}});
        QStringList listed;
        Dialogs dialogs({[&listed](QDialog *d) {
            listed = itemsOf(static_cast<SelectQ *>(d)->List1);
            return int(QDialog::Rejected);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QCOMPARE(listed, (QStringList{"ägypten", "apfel", "Ärger", "Echo", "Éclair", "Lyon", "Ökonom", "Oslo", "Paris", "Paris",
                                      "zebra", "Zürich"}));
    }

    void textDialogItems()
    {
        // One Paris is typed in box 0 and one is picked in the list, while box 2 holds only
        // blanks. OK adds both Paris entries and nothing for the blank box.
        Dialogs dialogs({[](QDialog *d) {
            auto *q = static_cast<SelectQ *>(d);
            q->txtSelect[0]->setText(QStringLiteral("Paris"));
            q->txtSelect[2]->setText(QStringLiteral("   "));
            selectItem(q->List1, QStringLiteral("Paris"));
            q->Command1->click();
            return closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QCOMPARE(itemsOf(listOf(QStringLiteral("City"))), (QStringList{"Paris", "Paris"}));
    }

    // The value the typing finds is shown picked, and OK takes it.
    void textDialogTypeAheadPicks()
    {
        QStringList picked;
        Dialogs dialogs({[&picked](QDialog *d) {
            auto *q = static_cast<SelectQ *>(d);
            // "l" is typed first and then replaced by "pa", so the pick must follow the latest
            // text: Paris, not Lyon.
            q->itmsel->setText(QStringLiteral("l"));
            q->itmsel->setText(QStringLiteral("pa"));
            for (QListWidgetItem *item : q->List1->selectedItems())
                picked.append(item->text());
            q->Command1->click();
            return closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QCOMPARE(picked, QStringList{QStringLiteral("Paris")});
        QCOMPARE(itemsOf(listOf(QStringLiteral("City"))), QStringList{QStringLiteral("Paris")});
    }

    void textDialogRefusesApostrophe()
    {
        // The City list starts with Lyon, so the last check can show that nothing was added.
        listOf(QStringLiteral("City"))->addItem(QStringLiteral("Lyon"));
        tvtest::MsgRecorder msgs;
        bool stayed = false;
        Dialogs dialogs({[&stayed](QDialog *d) {
            auto *q = static_cast<SelectQ *>(d);
            q->txtSelect[0]->setText(QStringLiteral("Paris"));
            q->txtSelect[1]->setText(QStringLiteral("Nice"));
            q->txtSelect[2]->setText(QStringLiteral("O'Hare"));
            q->Command1->click();
            // After OK the dialog is still open (result 0) with the offending text selected. The
            // step then rejects it itself.
            stayed = q->result() == 0 && q->txtSelect[2]->selectedText() == QStringLiteral("O'Hare");
            return int(QDialog::Rejected);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QVERIFY(stayed);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("This string cannot contain the apostrophe ( ' ) character"));
        // Paris and Nice, the valid boxes, are not added either, because the refusal drops the
        // whole OK.
        QCOMPARE(itemsOf(listOf(QStringLiteral("City"))), QStringList{QStringLiteral("Lyon")});
    }

    // The first step double-clicks box 1, and that opens EnterQuery while the first step is still
    // running. The second step answers this nested dialog before the first step reads the box.
    void valuePickerJoinsPickedValues()
    {
        QString box;
        Dialogs dialogs({[&box](QDialog *d) {
                             auto *q = static_cast<SelectQ *>(d);
                             q->txtSelect_DblClick(1);
                             box = q->txtSelect[1]->text();
                             return int(QDialog::Rejected);
                         },
                         [](QDialog *d) {
                             auto *p = static_cast<EnterQuery *>(d);
                             selectItem(p->ListItem, QStringLiteral("Lyon"));
                             selectItem(p->ListItem, QStringLiteral("Paris"));
                             // findItems picked the first Paris, and the last item is assumed to
                             // be a second Paris; deselecting it leaves Lyon and one Paris.
                             p->ListItem->item(p->ListItem->count() - 1)->setSelected(false);   // one Paris only
                             p->Command3->click();
                             return closedWith(d);
                         }});
        (*builder()->butField)(fieldIndex(QStringLiteral("City")))->click();
        QCOMPARE(dialogs.seen, (QStringList{"SelectQ", "EnterQuery"}));
        // The picked values are joined with two blanks.
        QCOMPARE(box, QStringLiteral("Lyon  Paris"));
    }

    void numberDialogLimits_data()
    {
        // cmp0 and cmp1 are indexes into the two comparison combos, where -1 means no comparison.
        // As the first two rows show, index 0 gives ">" and index 1 gives "<".
        QTest::addColumn<int>("cmp0");
        QTest::addColumn<QString>("value0");
        QTest::addColumn<int>("cmp1");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("one limit") << 0 << "5" << -1 << "" << QStringList{"> 5"};
        QTest::newRow("two limits") << 1 << "5" << 0 << "10" << QStringList{"< 5", "> 10"};
        // Told (incompleteLimitIsTold): the field keeps its criterion.
        QTest::newRow("comparison without number") << 0 << "" << 2 << "7" << QStringList{"= 1"};
        // Refused with a word (numberNeverLostSilently): the field keeps its criterion.
        QTest::newRow("text that is no number") << 0 << "5 OR 1=1" << -1 << "" << QStringList{"= 1"};
    }
    void numberDialogLimits()
    {
        QFETCH(int, cmp0);
        QFETCH(QString, value0);
        QFETCH(int, cmp1);
        QFETCH(QString, value1);
        QFETCH(QStringList, items);
        tvtest::MsgRecorder msgs;
        // The field starts with "= 1", so a refused dialog can be seen leaving it in place.
        listOf(QStringLiteral("Staff"))->addItem(QStringLiteral("= 1"));
        Dialogs dialogs({[&](QDialog *d) {
            auto *n = static_cast<frmSelNum *>(d);
            // Only the Staff dialog is answered. Any other is rejected.
            if (n->lblName[0]->text() != QStringLiteral("Staff"))
                return int(QDialog::Rejected);
            n->cmbEx->setCurrentIndex(cmp0);
            n->txtValue->setText(value0);
            n->cmbEx1->setCurrentIndex(cmp1);
            n->txtValue1->setText(value1);
            n->cmdOK->click();
            return closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("Staff")))->click();
        QCOMPARE(itemsOf(listOf(QStringLiteral("Staff"))), items);
    }

    // A limit with a comparison and no number, or a number and no
    // comparison, is told and the dialog stays; an empty dialog clears the
    // field's criterion.
    void incompleteLimitIsTold_data()
    {
        QTest::addColumn<int>("cmp0");
        QTest::addColumn<QString>("value0");
        QTest::addColumn<int>("cmp1");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("items");
        // The number message that every row lacking a valid number expects.
        const QString number = QStringLiteral("Please enter a whole number (digits only).");
        QTest::newRow("comparison without number") << 2 << "" << -1 << "" << number << QStringList{"= 1"};
        QTest::newRow("number without comparison") << -1 << "42" << -1 << "" << "Please choose a comparison (>, < or =) for the number 42."
                                                   << QStringList{"= 1"};
        QTest::newRow("second limit without number") << 0 << "5" << 1 << "" << number << QStringList{"= 1"};
        QTest::newRow("second limit without comparison") << 0 << "5" << -1 << "9"
                                                         << "Please choose a comparison (>, < or =) for the number 9." << QStringList{"= 1"};
        // An empty dialog, or one holding only blanks, clears every Staff criterion.
        QTest::newRow("empty dialog clears") << -1 << "" << -1 << "" << "" << QStringList{};
        QTest::newRow("blanks only clear") << -1 << "   " << -1 << "" << "" << QStringList{};
        // "1,000" is taken as 1000 because the test sets the US English locale, where the comma
        // groups digits.
        QTest::newRow("both limits") << 0 << "5" << 1 << "1,000" << "" << QStringList{"< 1000", "> 5"};
    }
    void incompleteLimitIsTold()
    {
        QFETCH(int, cmp0);
        QFETCH(QString, value0);
        QFETCH(int, cmp1);
        QFETCH(QString, value1);
        QFETCH(QString, message);
        QFETCH(QStringList, items);
        // The locale is restored right after the click and before any QCOMPARE. A failing
        // comparison therefore cannot leave it set for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        tvtest::MsgRecorder msgs;
        listOf(QStringLiteral("Staff"))->addItem(QStringLiteral("= 1"));
        bool stayed = false;
        Dialogs dialogs({[&](QDialog *d) {
            auto *n = static_cast<frmSelNum *>(d);
            n->cmbEx->setCurrentIndex(cmp0);
            n->txtValue->setText(value0);
            n->cmbEx1->setCurrentIndex(cmp1);
            n->txtValue1->setText(value1);
            n->cmdOK->click();
            // A dialog still open after OK counts as having stayed, and the step then closes it as
            // Rejected.
            stayed = n->result() == 0;
            return stayed ? int(QDialog::Rejected) : closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("Staff")))->click();
        QLocale::setDefault(QLocale::system());
        QCOMPARE(msgs.lastPrompt(), message);
        // Exactly one message when one is expected, and none otherwise.
        QCOMPARE(msgs.shown().size(), message.isEmpty() ? 0 : 1);
        QCOMPARE(stayed, !message.isEmpty());
        QCOMPARE(itemsOf(listOf(QStringLiteral("Staff"))), items);
    }

    // A number pasted with blanks or the locale's digit-group separators is
    // taken as the number; anything else is refused with a word.
    void pastedNumbersAreTaken_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // byKey pastes with Ctrl+V instead of calling paste(), so both paths are covered.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("leading blank") << "en_US" << " 42" << "42" << false;
        QTest::newRow("trailing blank") << "en_US" << "42 " << "42" << true;
        QTest::newRow("comma groups") << "en_US" << "1,000" << "1000" << false;
        QTest::newRow("blank groups") << "en_US" << "1 000" << "1000" << true;
        QTest::newRow("no-break space groups") << "en_US" << "1\u00A0000\u00A0000" << "1000000" << false;
        // Each locale accepts its own group separators: a comma in en_US, a point in de_DE, a
        // narrow no-break space in fr_FR. A point in en_US is refused.
        QTest::newRow("narrow no-break space groups") << "fr_FR" << "1\u202F000" << "1000" << false;
        QTest::newRow("German groups") << "de_DE" << "1.000" << "1000" << true;
        QTest::newRow("a point is no group here") << "en_US" << "1.000" << "" << false;
        QTest::newRow("SQL") << "en_US" << "5 OR 1=1" << "" << true;
        QTest::newRow("negative") << "en_US" << "-5" << "" << false;
        QTest::newRow("fraction") << "en_US" << "4.5" << "" << false;
        QTest::newRow("other digits") << "en_US" << "\u0664\u0662" << "" << false;
    }
    void pastedNumbersAreTaken()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(bool, byKey);
        // Default locale for this row. It is restored before the comparisons, as in
        // incompleteLimitIsTold.
        QLocale::setDefault(QLocale(locale));
        tvtest::MsgRecorder msgs;
        frmSelNum n;
        n.show();
        n.txtValue->setFocus();
        QGuiApplication::clipboard()->setText(pasted);
        if (byKey)
            QTest::keyClick(n.txtValue, Qt::Key_V, Qt::ControlModifier);
        else
            n.txtValue->paste();
        // Lets any work queued by the paste, such as the message, run before the box is read.
        QCoreApplication::processEvents();
        QLocale::setDefault(QLocale::system());
        QCOMPARE(n.txtValue->text(), kept);
        // A refused paste empties the box and shows the number message. An accepted one shows
        // nothing, because lastPrompt stays empty.
        QCOMPARE(msgs.lastPrompt(), kept.isEmpty() ? QStringLiteral("Please enter a whole number (digits only).") : QString());
    }

    void numberBoxKeepsDigitsOnly()
    {
        frmSelNum n;
        n.show();
        n.txtValue->setFocus();
        // Typed letters are dropped: "12a" leaves "12".
        QTest::keyClicks(n.txtValue, QStringLiteral("12a"));
        QCOMPARE(n.txtValue->text(), QStringLiteral("12"));
        QTest::keyClick(n.txtValue, Qt::Key_Backspace);
        QCOMPARE(n.txtValue->text(), QStringLiteral("12"));
        QTest::keyClick(n.txtValue, Qt::Key_3, Qt::KeypadModifier);
        QCOMPARE(n.txtValue->text(), QStringLiteral("12"));
    }

    void yesNoDialog_data()
    {
        // Cancel removes the Active criterion that was already there. OK sets Yes or No from the
        // tick box.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("ticked") << true << true << QStringList{"Yes"};
        QTest::newRow("not ticked") << true << false << QStringList{"No"};
        QTest::newRow("cancel removes the criterion") << false << true << QStringList{};
    }
    void yesNoDialog()
    {
        QFETCH(bool, ok);
        QFETCH(bool, ticked);
        QFETCH(QStringList, items);
        listOf(QStringLiteral("Active"))->addItem(QStringLiteral("Yes"));
        Dialogs dialogs({[&](QDialog *d) {
            auto *b = static_cast<frmBoolSel *>(d);
            // Only the Active dialog is answered, which is identified by the tick box caption.
            if (b->cBool1->text() != QStringLiteral("Active"))
                return int(QDialog::Rejected);
            b->cBool1->setChecked(ticked);
            (ok ? b->cmdOK : b->cmdCancel)->click();
            return closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("Active")))->click();
        QCOMPARE(itemsOf(listOf(QStringLiteral("Active"))), items);
    }

    // ---- Storing, listing, running ---------------------------------------

    void buildSaveRunSortAndGoToCard()
    {
        // Main exists before the builder is loaded again, so the builder is made while a main
        // window exists, and szLastQuery can be read from main afterwards.
        Main main;
        QList<qint32> cardFormOn;
        formHooks().showCardForm = [&cardFormOn] { cardFormOn.append(CurrentCardIndex); };
        delete m_builder.data();
        m_builder = QueryN::Load();
        builder()->Show();

        // Steps follow the order of the clicks below: City, Staff and Active, then SelectFields,
        // which EditData opens.
        Dialogs dialogs({[](QDialog *d) {   // City: Paris
                             auto *q = static_cast<SelectQ *>(d);
                             // Lower-case "paris" is stored as typed, so the stored SQL carries
                             // '*paris*'.
                             q->txtSelect[0]->setText(QStringLiteral("paris"));
                             q->Command1->click();
                             return closedWith(d);
                         },
                         [](QDialog *d) {   // Staff: > 5
                             auto *n = static_cast<frmSelNum *>(d);
                             n->cmbEx->setCurrentIndex(0);
                             n->txtValue->setText(QStringLiteral("5"));
                             n->cmdOK->click();
                             return closedWith(d);
                         },
                         [](QDialog *d) {   // Active: Yes
                             auto *b = static_cast<frmBoolSel *>(d);
                             b->cBool1->setChecked(true);
                             b->cmdOK->click();
                             return closedWith(d);
                         },
                         [](QDialog *d) {   // columns and name
                             auto *f = static_cast<SelectFields *>(d);
                             // The offered columns are every field except Company, including
                             // Remarks, in alphabetical order. Any other list is rejected, and the
                             // checks on seen and on the saved query then fail.
                             if (itemsOf(f->List1) != QStringList{"Active", "City", "Region", "Remarks", "Staff", "Visit"})
                                 return int(QDialog::Rejected);
                             selectItem(f->List1, QStringLiteral("City"));
                             selectItem(f->List1, QStringLiteral("Active"));
                             f->addItem->click();
                             // City is added a second time, yet the stored SQL names it only once,
                             // after Active.
                             selectItem(f->List1, QStringLiteral("City"));
                             f->addItem->click();
                             // Blanks around the name are trimmed, so the query is stored as
                             // "Paris firms&".
                             f->NameQuery->setText(QStringLiteral("  Paris firms "));
                             f->Ok->click();
                             return closedWith(d);
                         }});
        for (const char *field : {"City", "Staff", "Active"})
            (*builder()->butField)(fieldIndex(QString::fromLatin1(field)))->click();
        builder()->EditData->click();
        QCOMPARE(dialogs.seen, (QStringList{"SelectQ", "frmSelNum", "frmBoolSel", "SelectFields"}));

        QVERIFY(Db.QueryDefs().contains(QStringLiteral("Paris firms&")));
        QCOMPARE(storedLine(QStringLiteral("Paris firms&")),
                 QStringLiteral("SELECT [Index@],[Company],[Active],[City] FROM MainData WHERE ([City] Like '*paris*') "
                                "AND ([Staff] > 5) AND ([Active] = TRUE)"));
        QCOMPARE(main.szLastQuery, QStringLiteral("Paris firms&"));

        ResultQuery *result = ResultQuery::instance();
        QVERIFY(result);
        QCOMPARE(result->lblNameQuery->text(), QStringLiteral("Paris firms"));
        // Only card 17 has a Paris city, staff above 5 and Active set.
        QCOMPARE(result->lblNumber->text(), QStringLiteral(" 1"));   // card 17 only
        QCOMPARE(result->cellText(0, 0), QStringLiteral("Number"));
        QCOMPARE(result->cellText(1, 0), QStringLiteral("17"));
        QCOMPARE(result->cellText(1, 2), QStringLiteral("Yes"));
        // ColWidth reads 2000 for the company column, the same figure that twipsToPx converts
        // below to give the cap.
        QCOMPARE(result->MyFlex->ColWidth(1), 2000);
        // Every head and every value shown whole, within reason.
        for (int c = 0; c < result->MyFlex->Cols(); ++c) {
            // The larger of the header hint and the content hint. Each column must be at least
            // that wide, but never needs to exceed twipsToPx(2000).
            const int need = std::max(result->MyFlex->horizontalHeader()->sectionSizeHint(c),
                                      static_cast<QAbstractItemView *>(result->MyFlex)->sizeHintForColumn(c));
            QVERIFY2(result->MyFlex->columnWidth(c) >= std::min(need, twipsToPx(2000)),
                     qPrintable(result->cellText(0, c)));
        }

        // Go to the card of the row.
        result->MyFlex->setRow(1);
        // Card 1 is current first, so a current card of 17 afterwards proves that the go-to-card
        // button set it.
        CurrentCardIndex = 1;
        result->cmdToCard->click();
        // Runs pending deleteLater deletions, so the result window is gone before the instance
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CurrentCardIndex, 17);
        QCOMPARE(cardFormOn, QList<qint32>{17});
        QVERIFY(!ResultQuery::instance());
    }

    // Text that comes into a number box other than by typing is held to
    // the same rule; a limit the box holds that is no number is refused
    // with a message, never left out of the query without a word.
    void numberNeverLostSilently()
    {
        frmSelNum n;
        n.show();
        {
            // This recorder lives only for the paste, so its message is not counted by msgs below.
            tvtest::MsgRecorder pasted;
            // insert() puts text in without keystrokes; the refused text leaves the box empty.
            n.txtValue->insert(QStringLiteral("5 OR 1=1"));   // what a paste or a drop inserts
            QCoreApplication::processEvents();
            QCOMPARE(n.txtValue->text(), QString());
            QCOMPARE(pasted.lastPrompt(), QStringLiteral("Please enter a whole number (digits only)."));
        }
        n.txtValue->insert(QStringLiteral("42"));
        QCOMPARE(n.txtValue->text(), QStringLiteral("42"));

        listOf(QStringLiteral("Staff"))->addItem(QStringLiteral("= 1"));
        tvtest::MsgRecorder msgs;
        Dialogs dialogs({[&](QDialog *d) {
            auto *box = static_cast<frmSelNum *>(d);
            box->cmbEx->setCurrentIndex(0);
            // setText places the refused text in the box directly. OK must then show one message
            // and keep "= 1".
            box->txtValue->setText(QStringLiteral("5 OR 1=1"));
            box->cmdOK->click();
            return closedWith(d);
        }});
        (*builder()->butField)(fieldIndex(QStringLiteral("Staff")))->click();
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.lastPrompt(), QStringLiteral("Please enter a whole number (digits only)."));
        QCOMPARE(itemsOf(listOf(QStringLiteral("Staff"))), QStringList{"= 1"});
    }

    // Texts reach the stored query and its result as typed: half a
    // character (a lone surrogate) is stored as U+FFFD, never as a "?"
    // wildcard, and a name holding a control character is refused.
    void textsKeepTheirMeaningInQueries_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QString>("name");
        // An empty string means the name was refused and nothing saved. total is the lblNumber
        // text, which has a leading blank.
        QTest::addColumn<QString>("stored");   // empty: nothing stored
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("message");
        const QString controls = QStringLiteral("A name cannot contain control characters (such as NUL, a tab or a line break).");
        // No city holds any of these criteria, so each total is " 0". Only " Paris ", trimmed to
        // Paris, finds the three Paris cards.
        QTest::newRow("lone surrogate criterion") << QStringLiteral("\xD800") << "S" << "S&" << " 0" << "";
        QTest::newRow("surrogate inside a criterion") << QStringLiteral("P\xDC00r") << "S" << "S&" << " 0" << "";
        QTest::newRow("whole emoji criterion") << QStringLiteral("\U0001F600") << "S" << "S&" << " 0" << "";
        QTest::newRow("NUL criterion") << QStringLiteral("Par") + QChar(0) << "S" << "S&" << " 0" << "";
        QTest::newRow("tab criterion kept") << QStringLiteral("\tParis") << "S" << "S&" << " 0" << "";
        QTest::newRow("blanks criterion trimmed") << QStringLiteral(" Paris ") << "S" << "S&" << " 3" << "";
        QTest::newRow("name with a lone surrogate") << QStringLiteral("Lyon") << QStringLiteral("R\xD800") << QStringLiteral("R\uFFFD&")
                                                  << " 1" << "";
        QTest::newRow("name with NUL") << QStringLiteral("Lyon") << QStringLiteral("Q") + QChar(0) + QStringLiteral("Z") << "" << ""
                                       << controls;
        QTest::newRow("name with a tab") << QStringLiteral("Lyon") << QStringLiteral("Q\tZ") << "" << "" << controls;
        QTest::newRow("name with blanks and a no-break space")
            << QStringLiteral("Lyon") << QStringLiteral(" \u00A0Q ") << QStringLiteral("\u00A0Q&") << " 1" << "";
    }
    void textsKeepTheirMeaningInQueries()
    {
        QFETCH(QString, criterion);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, total);
        QFETCH(QString, message);
        tvtest::MsgRecorder msgs;
        SelectFields f;
        // The WHERE text is put into the dialog directly, as the builder would.
        f.strStar = BuildWhereText({{QStringLiteral("City"), 2, {criterion}}}, false, QString());
        f.NameQuery->setText(name);
        f.Ok->click();
        QCOMPARE(msgs.lastPrompt(), message);
        // The fixture has no saved queries, so the count is 0 when the name was refused and 1 when
        // it was stored.
        QCOMPARE(SavedQueryTitles().size(), stored.isEmpty() ? 0 : 1);
        if (stored.isEmpty())
            return;
        QVERIFY(Db.QueryDefs().contains(stored));
        // The only saved query must carry the exact stored name, whole.
        QCOMPARE(Db.QueryDefs()[0].Name, stored);
        QVERIFY(ResultQuery::instance());
        QCOMPARE(ResultQuery::instance()->lblNumber->text(), total);
        closeResults();
    }

    void storedTextOfNewQuery()
    {
        SelectFields f;
        // O'Hare is the city of card 20 only, whose company is O'Neil.
        f.strStar = BuildWhereText({{QStringLiteral("City"), 2, {QStringLiteral("O'Hare")}}}, false, QString());
        selectItem(f.List1, QStringLiteral("City"));
        f.addItem->click();
        f.NameQuery->setText(QStringLiteral("Airport"));
        f.Ok->click();
        QString sql = Db.QueryDefs()[QStringLiteral("Airport&")].SQL;
        // The apostrophe is doubled in the stored SQL, and the result still finds O'Neil.
        QCOMPARE(SqlToOneLine(sql), QStringLiteral("SELECT [Index@],[Company],[City] FROM MainData WHERE ([City] Like '*O''Hare*')"));
        QVERIFY(ResultQuery::instance());
        QCOMPARE(ResultQuery::instance()->cellText(1, 1), QStringLiteral("O'Neil"));
    }

    // A query over a long chain of base queries is stored and shown; the
    // last query becomes the new one only once it is stored.
    void savingOverDeepBaseQueries_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("3 levels") << 3;
        QTest::newRow("12 levels") << 12;
        QTest::newRow("40 levels") << 40;
    }
    void savingOverDeepBaseQueries()
    {
        QFETCH(int, depth);
        // L0& keeps the cards with staff above 10. Each L<k>& keeps the cards of L<k-1>&, so every
        // level and Deep& hold the same cards as L0&.
        Db.CreateQueryDef(QStringLiteral("L0&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([Staff] > 10)"));
        for (int k = 1; k <= depth; ++k)
            Db.CreateQueryDef(QStringLiteral("L%1&").arg(k),
                              QStringLiteral("SELECT [Index@],[Company] FROM  MainData  WHERE ([Index@] = ANY ( Select [Index@] From [L%1&])) ")
                                  .arg(k - 1));
        Main main;
        // A previous last query, so the check can show it was replaced.
        main.szLastQuery = QStringLiteral("Before&");
        tvtest::MsgRecorder msgs;
        SelectFields f;
        // The base is named without "&", while strStar refers to it with "&".
        f.pszSubQuery = QStringLiteral("L%1").arg(depth);
        f.strStar = QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From [L%1&])) ").arg(depth);
        f.NameQuery->setText(QStringLiteral("Deep"));
        f.Ok->click();
        QVERIFY(Db.QueryDefs().contains(QStringLiteral("Deep&")));
        QCOMPARE(main.szLastQuery, QStringLiteral("Deep&"));
        QVERIFY(ResultQuery::instance());
        // The first card of Deep& equals the first card of L0&.
        QCOMPARE(Db.OpenRecordset(QStringLiteral("Deep&")).Fields(QStringLiteral("Index@")).toInt(),
                 Db.OpenRecordset(QStringLiteral("L0&")).Fields(QStringLiteral("Index@")).toInt());
        QVERIFY(msgs.shown().isEmpty());
    }

    // A query the engine refuses is not stored, and the last query stays.
    void refusedSaveKeepsTheLastQuery()
    {
        Main main;
        main.szLastQuery = QStringLiteral("Before&");
        tvtest::MsgRecorder msgs;
        SelectFields f;
        // The base query Nowhere& does not exist, so the engine refuses the text.
        f.strStar = QStringLiteral(" WHERE ([Index@] = ANY ( Select [Index@] From [Nowhere&])) ");
        f.NameQuery->setText(QStringLiteral("Broken"));
        f.Ok->click();
        QVERIFY(!Db.QueryDefs().contains(QStringLiteral("Broken&")));
        QCOMPARE(main.szLastQuery, QStringLiteral("Before&"));
        QVERIFY(!ResultQuery::instance());
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        // An empty name is saved as "My Query&". A name equal to the base except for case, or one
        // holding "&" or "]", is refused.
        QTest::newRow("empty name") << "" << "" << "My Query&" << "";
        QTest::newRow("base name in other case") << "prospects" << "Prospects" << "" << "Please select a different name.";
        QTest::newRow("ampersand refused") << "A&B" << "" << "" << "This string cannot contain any of the following characters:";
        QTest::newRow("bracket refused") << "x]" << "" << "" << "This string cannot contain any of the following characters:";
    }
    void nameRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, base);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        tvtest::MsgRecorder msgs;
        SelectFields f;
        f.pszSubQuery = base;
        f.NameQuery->setText(typed);
        f.Ok->click();
        QCOMPARE(SavedQueryTitles().size(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QVERIFY(Db.QueryDefs().contains(stored));
        // Only the first line of the message is compared, since it is cut at the first CR LF.
        QCOMPARE(msgs.lastPrompt().section(QStringLiteral("\r\n"), 0, 0), message);
        // A saved query accepts the dialog. A refused one leaves the result at 0 and the dialog
        // open.
        QCOMPARE(f.result(), stored.isEmpty() ? 0 : int(QDialog::Accepted));
    }

    void overwrite_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expect");
        // Big& already exists and the typed name is "BIG". The name differs only in case, yet the
        // overwrite question is still asked.
        QTest::newRow("cancel keeps the old") << int(vbCancel) << QString() << "WHERE ([Staff] > 10)";
        // The new text has no WHERE, so a replaced query contains "FROM MainData;" followed by CR
        // LF.
        QTest::newRow("ok replaces") << int(vbOK) << QString() << "FROM MainData;\r\n";
        // A text the engine refuses (its base query is gone) leaves the old query in place.
        QTest::newRow("failed replace keeps the old") << int(vbOK)
                                                      << " WHERE ([Index@] = ANY ( Select [Index@] From [Gone&])) "
                                                      << "WHERE ([Staff] > 10)";
    }
    void overwrite()
    {
        QFETCH(int, answer);
        QFETCH(QString, where);
        QFETCH(QString, expect);
        Db.CreateQueryDef(QStringLiteral("Big&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([Staff] > 10)"));
        tvtest::MsgRecorder msgs;
        // The reply that the overwrite question will receive.
        msgs.answer(answer);
        SelectFields f;
        f.strStar = where;
        f.NameQuery->setText(QStringLiteral("BIG"));
        f.Ok->click();
        QCOMPARE(msgs.shown().value(0).prompt, QStringLiteral("Overwrite existing query?"));
        // A replace that fails is reported and leaves the dialog open.
        QCOMPARE(msgs.shown().size(), where.isEmpty() ? 1 : 2);
        QCOMPARE(f.result(), answer == vbOK && where.isEmpty() ? int(QDialog::Accepted) : 0);
        QVERIFY(Db.QueryDefs()[QStringLiteral("Big&")].SQL.contains(expect));
    }

    void columnMoves()
    {
        SelectFields f;
        // A second AddAll adds nothing, so List2 keeps exactly one entry per field.
        f.AddAll->click();
        QCOMPARE(itemsOf(f.List2), itemsOf(f.List1));
        f.AddAll->click();
        QCOMPARE(itemsOf(f.List2).size(), f.List1->count());
        selectItem(f.List2, QStringLiteral("City"));
        f.MinusItem->click();
        QVERIFY(!itemsOf(f.List2).contains(QStringLiteral("City")));
        f.RemoveAll->click();
        QCOMPARE(f.List2->count(), 0);
    }

    void savedQueryList()
    {
        // sub& is built on Base&. Cities& lists cities. Gone& is deleted through the list below.
        Db.CreateQueryDef(QStringLiteral("Base&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([Staff] > 10)"));
        Db.CreateQueryDef(QStringLiteral("sub&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData  WHERE ([Index@] = ANY ( Select [Index@] From [Base&])) "));
        Db.CreateQueryDef(QStringLiteral("Cities&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Gone&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        tvtest::MsgRecorder msgs;
        SelectNameQuery l;
        l.show();
        // Titles are shown without their "&".
        QCOMPARE(itemsOf(l.lstQuery), (QStringList{"Base", "Cities", "Gone", "sub"}));

        // Delete asks nothing.
        selectItem(l.lstQuery, QStringLiteral("Gone"));
        l.cmdDel->click();
        QVERIFY(!Db.QueryDefs().contains(QStringLiteral("Gone&")));
        // A query whose base query is gone is dropped without a word.
        Db.QueryDefs().Delete(QStringLiteral("Base&"));
        // sub& now refers to a deleted base. Viewing it deletes it from the file and from the
        // list, and opens no window.
        selectItem(l.lstQuery, QStringLiteral("sub"));
        l.Command1->click();
        QVERIFY(!Db.QueryDefs().contains(QStringLiteral("sub&")));
        QCOMPARE(itemsOf(l.lstQuery), (QStringList{"Base", "Cities"}));
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(!ResultQuery::instance());

        selectItem(l.lstQuery, QStringLiteral("Cities"));
        l.Command1->click();
        QVERIFY(ResultQuery::instance());
        // strPin holds the full name with "&". All five cards are listed.
        QCOMPARE(ResultQuery::instance()->strPin, QStringLiteral("Cities&"));
        QCOMPARE(ResultQuery::instance()->lblNumber->text(), QStringLiteral(" 5"));
        QCOMPARE(l.result(), int(QDialog::Accepted));
    }

    // Tab in Choice of Query Fields goes as the window reads: the field
    // list, the buttons between the lists, the query's list, its name.
    void queryFieldsTabOrder()
    {
        // Six Tabs starting from List1 must visit each stop in the order the window reads.
        SelectFields f;
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.List1->setFocus(Qt::TabFocusReason);
        QStringList stops;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(stops, (QStringList{"addItem", "AddAll", "MinusItem", "RemoveAll", "List2", "NameQuery"}));
    }

    // The list opens with its first title chosen, the row its focus frame
    // shows; Enter views it, and after a Delete the row the frame moves to
    // is the chosen one.
    void savedQueryListByKeyboard()
    {
        // Airport is first, so the list must open with it current and selected.
        Db.CreateQueryDef(QStringLiteral("Airport&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Big&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Cities&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        tvtest::MsgRecorder msgs;
        SelectNameQuery l;
        l.show();
        QVERIFY(QTest::qWaitForWindowActive(&l));
        l.lstQuery->setFocus(Qt::TabFocusReason);
        QCOMPARE(l.lstQuery->currentRow(), 0);
        QVERIFY(l.lstQuery->currentItem()->isSelected());

        // Down and then Up bring the current row back to Airport. It must stay selected after the
        // arrows and after Space.
        QTest::keyClick(l.lstQuery, Qt::Key_Down);
        QTest::keyClick(l.lstQuery, Qt::Key_Up);
        QVERIFY(l.lstQuery->currentItem()->isSelected());
        QTest::keyClick(l.lstQuery, Qt::Key_Space);   // Space never lets the chosen row go
        QVERIFY(l.lstQuery->currentItem()->isSelected());
        // Delete removes Airport. Which remaining row becomes current is not fixed here, so its
        // text is read for the check below.
        l.cmdDel->click();
        QCOMPARE(itemsOf(l.lstQuery), (QStringList{"Big", "Cities"}));
        QVERIFY(l.lstQuery->currentItem());
        QVERIFY(l.lstQuery->currentItem()->isSelected());
        const QString chosen = l.lstQuery->currentItem()->text();

        l.lstQuery->setFocus(Qt::TabFocusReason);
        // Return views the current row, so its query must be the one shown.
        QTest::keyClick(l.lstQuery, Qt::Key_Return);
        QVERIFY(ResultQuery::instance());
        QCOMPARE(ResultQuery::instance()->strPin, chosen + u'&');
        QCOMPARE(l.result(), int(QDialog::Accepted));
    }

    // A card file that cannot be read (another program holds it) is said
    // so: never an empty list, and never a saved query taken for one that
    // cannot be opened and deleted.
    void savedQueriesOfAFileThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("action");
        // Any SQL containing this piece fails with SQLITE_BUSY, and every other read goes through.
        QTest::addColumn<QString>("statement");   // a piece of the SQL of the read that fails
        QTest::newRow("opening the query list") << "list" << "count(*)";
        QTest::newRow("viewing a saved query") << "view" << "SELECT sql FROM";
        QTest::newRow("the builder's base queries") << "builder" << "\"~queries\"";
        QTest::newRow("the result window") << "result" << "SELECT sql FROM";
        QTest::newRow("the last query again") << "last" << "SELECT sql FROM";
    }
    void savedQueriesOfAFileThatCannotBeRead()
    {
        QFETCH(QString, action);
        QFETCH(QString, statement);
        Db.CreateQueryDef(QStringLiteral("Cities&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        tvtest::MsgRecorder msgs;
        // Removes the fault on every exit, including a failed check.
        const auto noFault = qScopeGuard([] { dao::testing::setReadFault({}); });
        auto fault = [&] {
            dao::testing::setReadFault([statement](const QString &sql) { return sql.contains(statement) ? SQLITE_BUSY : 0; });
        };
        SelectNameQuery l;
        // The fault is set either before or after show, depending on which read must fail. For
        // "view", the list is read first and only viewing fails, so Cities stays listed and no
        // window opens.
        if (action == QLatin1String("list")) {
            fault();
            l.show();
        } else if (action == QLatin1String("view")) {
            l.show();
            fault();
            selectItem(l.lstQuery, QStringLiteral("Cities"));
            l.Command1->click();
            QCOMPARE(itemsOf(l.lstQuery), QStringList{QStringLiteral("Cities")});
            QVERIFY(!ResultQuery::instance());
        } else if (action == QLatin1String("builder")) {
            delete m_builder.data();
            fault();
            m_builder = QueryN::Load();
            builder()->Show();
        } else if (action == QLatin1String("result")) {
            fault();
            ShowQueryResult(QStringLiteral("Cities&"));
        } else {
            // RunLastQuery reads szLastQuery from the main window, so one must exist.
            Main main;
            main.szLastQuery = QStringLiteral("Cities&");
            fault();
            QVERIFY(!RunLastQuery());
        }
        // Exactly one message, naming the lock.
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
        // The fault is removed before the final read, so that read can show the query was kept.
        dao::testing::setReadFault({});
        QVERIFY(Db.QueryDefs().contains(QStringLiteral("Cities&")));
    }

    // Held by another program, the file's saved queries are not offered as
    // a list of none: the list is told locked and does not open.
    void savedQueryListOfAHeldFileDoesNotOpen()
    {
        Db.CreateQueryDef(QStringLiteral("Cities&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        // Another process opens the file directly and holds an exclusive transaction, so reads
        // from here meet a lock.
        tvtest::OtherCopy other(QStringLiteral("sqlite"), Db.Name());
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        tvtest::MsgRecorder msgs;
        {
            // The Dialogs scope ends before the next step, so the answerer is gone again.
            Dialogs dialogs({});
            ShowSavedQueries();
            QCOMPARE(dialogs.seen, QStringList());
        }
        SelectNameQuery shown;
        shown.show();
        // The list hides itself. QTRY keeps polling until it does.
        QTRY_VERIFY(!shown.isVisible());
        // The list of fields to show is not offered as a file without fields.
        SelectFields fields;
        QCOMPARE(fields.List1->count(), 0);
        // Three messages in all, and every one names the lock.
        QCOMPARE(msgs.shown().size(), 3);
        for (const tv::ShownMessage &m : msgs.shown())
            QVERIFY2(m.prompt.contains(QLatin1String("is locked by another program")), qPrintable(m.prompt));
    }

    // Rows that cannot be read are told once: the message box taking the
    // focus from the result window is no leaving of it, so closing the box
    // reads nothing again (a damaged page would tell the same again and
    // again).
    void resultRowsThatCannotBeReadAreToldOnce()
    {
        Db.CreateQueryDef(QStringLiteral("Cities&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        const auto noFault = qScopeGuard([] {
            dao::testing::setReadFault({});
            testing::setMsgAnswerer({});
        });
        // Every reading of the rows breaks off after two of them.
        int steps = 0;
        // Only row reads of Cities& fail: statements that contain City and are not counts. Every
        // third such statement gives SQLITE_CORRUPT, so reads 3, 6, 9 and so on fail.
        dao::testing::setReadFault([&steps](const QString &sql) {
            if (!sql.contains(QLatin1String("City")) || sql.contains(QLatin1String("count(")))
                return 0;
            return ++steps % 3 == 0 ? SQLITE_CORRUPT : 0;
        });
        QStringList shown;
        QPointer<ResultQuery> r;
        // Each prompt is recorded. For the first four messages the window is sent a deactivate and
        // then an activate, as a message box taking the focus would cause, and the box is answered
        // OK.
        testing::setMsgAnswerer([&](const ShownMessage &m) {
            shown.append(m.prompt);
            // The box takes the focus from the window and gives it back.
            if (r && shown.size() < 5) {
                QEvent off(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(r, &off);
                QEvent on(QEvent::WindowActivate);
                QCoreApplication::sendEvent(r, &on);
            }
            return int(vbOK);
        });
        r = ShowQueryResult(QStringLiteral("Cities&"));
        QVERIFY(r);
        // Waits for the first message, then 50 ms more to show that no second one follows.
        QTRY_COMPARE(shown.size(), 1);
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QLatin1String("is damaged")), qPrintable(shown.first()));
    }

    // ---- Result window ----------------------------------------------------

    void sortOrder_data()
    {
        // Index 0 of every lstOrder is the empty entry, and 1 to 3 are Number, Company and City.
        QTest::addColumn<QList<int>>("choice");   // chosen position in lstOrder(0..2), -1 none
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("cards");
        // Worked example: {3,1,-1} descending sorts by City DESC and then Index@. Paris (1, 3, 17)
        // comes before O'Hare (20), which comes before Lyon (2). The direction is written only for
        // the first list.
        QTest::newRow("number ascending") << QList<int>{1, -1, -1} << false << " ORDER BY [Index@]  ASC "
                                          << QList<int>{1, 2, 3, 17, 20};
        QTest::newRow("city descending then number") << QList<int>{3, 1, -1} << true
                                                     << " ORDER BY [City]  DESC  , [Index@] " << QList<int>{1, 3, 17, 20, 2};
        // The first list is empty and the second is Company: Alpha, Beta, Delta, Gamma, O'Neil
        // give 1, 2, 17, 3, 20, with no direction.
        QTest::newRow("second list alone has no direction") << QList<int>{-1, 2, -1} << true << " ORDER BY [Company] "
                                                            << QList<int>{1, 2, 17, 3, 20};
        // The empty first entry adds no key. Only the third list's Number is used, with no
        // direction.
        QTest::newRow("empty entry gives no key") << QList<int>{0, -1, 1} << false << " ORDER BY [Index@] "
                                                  << QList<int>{1, 2, 3, 17, 20};
    }
    void sortOrder()
    {
        QFETCH(QList<int>, choice);
        QFETCH(bool, descending);
        QFETCH(QString, order);
        QFETCH(QList<int>, cards);
        Db.CreateQueryDef(QStringLiteral("All cards&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        ResultQuery *r = ShowQueryResult(QStringLiteral("All cards&"));
        QCOMPARE(itemsOf(r->lstOrder[0]), (QStringList{"", "Number", "Company", "City"}));
        for (int k = 0; k < 3; ++k)
            r->lstOrder[k]->setCurrentIndex(choice.at(k));
        (descending ? r->optZ : r->optA)->setChecked(true);
        QCOMPARE(r->orderText(), order);
        r->cmdMakeOrder->click();
        // Loads every row before they are read back, so rows past the first batch count too.
        r->MyFlex->model()->fetchAll();
        QList<int> shown;
        for (int row = 1; row < r->MyFlex->Rows(); ++row)
            shown.append(r->cellText(row, 0).toInt());
        QCOMPARE(shown, cards);
    }

    // UCASE and LCASE change the letters of every script as the text order
    // folds them, and a computed text compares as the column does.
    void textFunctionsFoldAsTheColumns_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QList<int>>("cards");
        QTest::newRow("UCASE of Cyrillic") << "UCASE([Company]) = 'ЖУК'" << QList<int>{30, 31};
        QTest::newRow("LCASE of Cyrillic") << "LCASE([Company]) = 'жук'" << QList<int>{30, 31};
        QTest::newRow("UCASE of Greek final sigma") << "UCASE([City]) = 'ΟΔΌΣ'" << QList<int>{30, 31};
        QTest::newRow("UCASE of long s") << "UCASE([Company]) = UCASE('ſolo')" << QList<int>{32, 33};
        QTest::newRow("a computed text ignores case") << "[Company] & '' = 'story'" << QList<int>{34, 35};
        QTest::newRow("a computed text after the literal") << "'STORY' = [Company] & ''" << QList<int>{34, 35};
        QTest::newRow("a computed text in order") << "[Company] & '' > 'sto' AND [Company] & '' < 'SU'" << QList<int>{34, 35};
        QTest::newRow("the column itself") << "[Company] = 'story'" << QList<int>{34, 35};
    }
    void textFunctionsFoldAsTheColumns()
    {
        QFETCH(QString, where);
        QFETCH(QList<int>, cards);
        // These rows become cards 30 to 35: a Cyrillic pair, a long s pair and a Story pair. Cards
        // 30 and 31 also hold a Greek city in two cases.
        const QStringList names{QStringLiteral("Жук"), QStringLiteral("жук"), QStringLiteral("ſolo"), QStringLiteral("Solo"),
                                QStringLiteral("Story"), QStringLiteral("STORY")};
        const QStringList cities{QStringLiteral("οδός"), QStringLiteral("ΟΔΌΣ"), QStringLiteral("x"), QStringLiteral("x"),
                                 QStringLiteral("x"), QStringLiteral("x")};
        for (int k = 0; k < names.size(); ++k)
            addRow(QStringLiteral("MainData"), {{QStringLiteral("Index@"), 30 + k}, {QStringLiteral("Company"), names.at(k)},
                                                {QStringLiteral("City"), cities.at(k)}, {QStringLiteral("Region"), QStringLiteral(" ")},
                                                {QStringLiteral("Remarks"), QStringLiteral(" ")}});
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT [Index@] FROM MainData WHERE ") + where + QStringLiteral(" ORDER BY [Index@]"),
                                             dao::dbOpenSnapshot);
        QList<int> found;
        for (; !rs.Eof(); rs.MoveNext())
            found << rs.Fields(0).toInt();
        rs.Close();
        QCOMPARE(found, cards);
    }

    // Each expression must give exactly this text. ß stays ß under UCASE, and µ and ſ come out as
    // Greek capital mu and S.
    void textFunctionValues_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("value");
        QTest::newRow("UCASE Cyrillic") << "UCASE('Жук')" << "ЖУК";
        QTest::newRow("LCASE accented") << "LCASE('ÄÖÜ Éclair')" << "äöü éclair";
        QTest::newRow("UCASE Greek") << "UCASE('ὀδός ς')" << "ὈΔΌΣ Σ";
        QTest::newRow("UCASE micro sign and long s") << "UCASE('µſ')" << "ΜS";
        QTest::newRow("UCASE sharp s stays") << "UCASE('straße')" << "STRAßE";
        QTest::newRow("UCASE beyond the BMP") << "UCASE('𐐨')" << "𐐀";
        QTest::newRow("LCASE digits and signs") << "LCASE('A-1 #')" << "a-1 #";
        QTest::newRow("ASCII") << "UCASE('abc') & LCASE('DEF')" << "ABCdef";
    }
    void textFunctionValues()
    {
        QFETCH(QString, expression);
        QFETCH(QString, value);
        // Card 1 gives exactly one row, so the expression's single value can be read.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS v FROM MainData WHERE [Index@] = 1"),
                                             dao::dbOpenSnapshot);
        QVERIFY(!rs.Eof());
        QCOMPARE(rs.Fields(0).toString(), value);
        rs.Close();
    }

    // Right after a query of many rows opens, and after it is sorted, the
    // number of records is the list's count or none yet: never the rows of
    // its first screen.
    void numberShownIsTheListsCount()
    {
        // 600 rows in one transaction, enough for a list longer than its first batch.
        Db.BeginTrans();
        for (int n = 0; n < 600; ++n)
            Db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City]) VALUES (?, ?, 'Many')"),
                       {5000 + n, QStringLiteral("Many %1").arg(n)});
        Db.CommitTrans();
        Db.CreateQueryDef(QStringLiteral("Many&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData WHERE ([City] = 'Many')"));
        QStringList shown;
        ResultQuery *r = ShowQueryResult(QStringLiteral("Many&"));
        QVERIFY(r);
        shown << r->lblNumber->text();
        // Records the label at every change of the list's length, so a count that appeared only
        // briefly would be caught.
        connect(r->MyFlex->model(), &RecordsetModel::lengthChanged, r, [&] { shown << r->lblNumber->text(); });
        QTRY_COMPARE(r->lblNumber->text(), QStringLiteral(" 600"));
        r->lstOrder[0]->setCurrentIndex(r->lstOrder[0]->findText(QStringLiteral("Company")));
        QVERIFY(!r->orderText().isEmpty());
        // Sorting again reopens the list, and the label is read right after.
        r->cmdMakeOrder_Click();
        shown << r->lblNumber->text();
        QTRY_COMPARE(r->lblNumber->text(), QStringLiteral(" 600"));
        // Every label recorded must be empty or the full " 600".
        for (const QString &t : std::as_const(shown))
            QVERIFY2(t.isEmpty() || t == QLatin1String(" 600"), qPrintable(shown.join(u'|')));
    }

    void emptyResult()
    {
        // No card has staff above 1000. The go-to-card button then calls no hook and the window
        // stays.
        Db.CreateQueryDef(QStringLiteral("None&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([Staff] > 1000)"));
        int shown = 0;
        formHooks().showCardForm = [&shown] { ++shown; };
        ResultQuery *r = ShowQueryResult(QStringLiteral("None&"));
        QCOMPARE(r->lblNumber->text(), QStringLiteral(" 0"));
        r->cmdToCard->click();
        QCOMPARE(shown, 0);
        QVERIFY(ResultQuery::instance());
    }

    void cardWaitsForDirtyCardForm_data()
    {
        QTest::addColumn<bool>("refuses");
        QTest::newRow("card form saves") << false;
        QTest::newRow("card form keeps its changes") << true;
    }
    void cardWaitsForDirtyCardForm()
    {
        QFETCH(bool, refuses);
        Main main;
        QList<qint32> cardFormOn;
        formHooks().showCardForm = [&cardFormOn] { cardFormOn.append(CurrentCardIndex); };
        // Card 2 is current and its form holds unsaved changes when the go-to-card button is
        // pressed.
        CurrentCardIndex = 2;
        QPointer<QMdiSubWindow> form = main.AddChild(new CardForm(refuses));
        form->show();
        CardDirty = true;
        Db.CreateQueryDef(QStringLiteral("All&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        QPointer<ResultQuery> r = ShowQueryResult(QStringLiteral("All&"));
        // The rows list cards 1, 2, 3 and 17, so row 4 is card 17.
        r->MyFlex->setRow(4);   // card 17
        r->cmdToCard->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A refusing form keeps card 2 current and unchanged, calls no hook and leaves the result
        // window shown. A saving form writes "Saved" into card 2 before 17 becomes current.
        if (refuses) {
            QCOMPARE(CurrentCardIndex, 2);
            QVERIFY(cardFormOn.isEmpty());
            QVERIFY(r && !r->isHidden());
            QCOMPARE(nameOf(2), QStringLiteral("Beta"));
        } else {
            QCOMPARE(CurrentCardIndex, 17);
            QCOMPARE(cardFormOn, QList<qint32>{17});
            // The card form's save went to the card it showed.
            QCOMPARE(nameOf(2), QStringLiteral("Saved"));
            QCOMPARE(nameOf(17), QStringLiteral("Delta"));
        }
        // CardDirty is shared state, so it is cleared before the next test.
        CardDirty = false;
        delete form.data();
    }
    void runLastQuery_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("shown");
        // No last query yet, a deleted one, and a query over Agent instead of MainData all show
        // nothing. Only Cards& opens a window.
        QTest::newRow("none yet") << QString() << false;
        QTest::newRow("deleted") << QStringLiteral("Gone&") << false;
        QTest::newRow("contacts") << QStringLiteral("Agents&") << false;
        QTest::newRow("cards") << QStringLiteral("Cards&") << true;
    }
    void runLastQuery()
    {
        QFETCH(QString, last);
        QFETCH(bool, shown);
        Main main;
        Db.CreateQueryDef(QStringLiteral("Cards&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Agents&"), QStringLiteral("SELECT [Index],[Name] FROM Agent"));
        main.szLastQuery = last;
        ResultQuery *r = RunLastQuery();
        QCOMPARE(r != nullptr, shown);
        if (r)
            QCOMPARE(r->lblNameQuery->text(), QStringLiteral("Cards"));
    }

    void lastQueryAgainKeepsOneWindow()
    {
        Main main;
        Db.CreateQueryDef(QStringLiteral("Cards&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Paris&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData WHERE ([City] = 'Paris')"));
        main.szLastQuery = QStringLiteral("Cards&");
        // Running the same query again must give back the same window.
        QPointer<ResultQuery> first = RunLastQuery();
        QVERIFY(first);
        QPointer<ResultQuery> again = RunLastQuery();
        QCoreApplication::processEvents();
        QCOMPARE(again.data(), first.data());
        // Another query shows its rows in the same window.
        QCOMPARE(ShowQueryResult(QStringLiteral("Paris&")), first.data());
        QCoreApplication::processEvents();
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += qobject_cast<ResultQuery *>(w) != nullptr;
        QCOMPARE(windows, 1);
        QCOMPARE(first->strPin, QStringLiteral("Paris&"));
        QCOMPARE(first->lblNameQuery->text(), QStringLiteral("Paris"));
        // Paris& holds cards 1, 3 and 17, so row 3 is Delta.
        QCOMPARE(first->lblNumber->text(), QStringLiteral(" 3"));
        QCOMPARE(first->cellText(3, 1), QStringLiteral("Delta"));
    }

    // Showing results again and again, with and without yes/no columns,
    // leaves no drawing helpers behind, and yes/no columns keep their words.
    void rerunKeepsNoStaleDelegates()
    {
        Main main;
        Db.CreateQueryDef(QStringLiteral("Active&"), QStringLiteral("SELECT [Index@],[Company],[Active] FROM  MainData "));
        Db.CreateQueryDef(QStringLiteral("Cards&"), QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData "));
        QPointer<ResultQuery> r = ShowQueryResult(QStringLiteral("Active&"));
        // Delegates present after the first showing. Repeated showings must leave exactly this
        // many.
        const int before = r->MyFlex->findChildren<QAbstractItemDelegate *>().size();
        for (int n = 0; n < 5; ++n) {
            ShowQueryResult(QStringLiteral("Cards&"));
            // Column 2 of Cards& is City, which has no delegate. In Active& column 2 is the yes/no
            // column, which has one.
            QVERIFY(!r->MyFlex->itemDelegateForColumn(2));
            ShowQueryResult(QStringLiteral("Active&"));
        }
        // Lets delegates that were freed with deleteLater go before they are counted.
        QCoreApplication::processEvents();
        QCOMPARE(r->MyFlex->findChildren<QAbstractItemDelegate *>().size(), before);
        QVERIFY(r->MyFlex->itemDelegateForColumn(2));
    }

    // Opening the window reads its first screen with one statement (beside
    // a look at its columns that reads no row); a list shorter than a screen
    // is then known whole, so nothing counts it or reads its rows again.
    void openingRunsTheQueryOnce()
    {
        Db.CreateQueryDef(QStringLiteral("Cards&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        QStringList run;
        // Records each statement that names MainData. The context pointer is the run list, which
        // lives in this function.
        sqlite3_trace_v2(
            Db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *ctx, void *, void *x) {
                const QString sql = QString::fromUtf8(static_cast<const char *>(x));
                if (sql.contains(QLatin1String("MainData")))
                    static_cast<QStringList *>(ctx)->append(sql);
                return 0;
            },
            &run);
        ResultQuery *r = ShowQueryResult(QStringLiteral("Cards&"));
        QCoreApplication::processEvents();
        // Activating the window must not read the rows again.
        QApplication::setActiveWindow(r);
        QCoreApplication::processEvents();
        // Tracing is switched off before the checks, so no later statement writes into run.
        sqlite3_trace_v2(Db.handle(), 0, nullptr, nullptr);
        QCOMPARE(r->lblNumber->text(), QStringLiteral(" 5"));
        // Two statements: the LIMIT 0 look at the columns and one read of the rows. There is no
        // count and no IN list.
        QCOMPARE(run.size(), 2);
        QCOMPARE(run.filter(QRegularExpression(QStringLiteral("count\\s*\\(\\s*\\*"), QRegularExpression::CaseInsensitiveOption)).size(), 0);
        QCOMPARE(run.filter(QStringLiteral("LIMIT 0")).size(), 1);
        QCOMPARE(run.filter(QStringLiteral(" IN (")).size(), 0);
    }
};

QTEST_MAIN(TestQueries)
#include "tst_queries.moc"
