// The field editor driven through its window: adding fields of every type
// to a page, the name checks, deleting fields, page names; and the
// contact-type list editor. The card file's schema is read back each time.
#include "TestSupport.h"
#include "design/DesignForms.h"
#include "design/EnterType.h"
#include "design/FieldChanges.h"
#include "design/fEditLab.h"
#include "platform/Twips.h"
#include "platform/engine/Dao.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using tv::fEditLab;
using tv::Main;
using namespace tvtest;

namespace {

// A card window that may refuse to close (as a card form does when its
// unsaved changes cannot be saved).
class CardWindow : public QWidget
{
public:
    // When true, closeEvent ignores the close request, so the window stays open the way a card
    // form with unsaved changes does; the tests set it together with tv::CardDirty.
    bool refuse = false;
    // Counts every close request, refused or accepted, so a test can prove the editor asked the
    // window to close even when the window stayed.
    int closeAsked = 0;

protected:
    // The counter goes up before the refuse check, so a refused close is counted as well.
    void closeEvent(QCloseEvent *e) override
    {
        ++closeAsked;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Main field Company. Page 1 ("General"): City (text), Phone (text),
// Visit (date), Size (number); page 4 ("Extra"): Note (text), Paid (yes/no).
tv::CardFileDesign shopDesign()
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    // pageNames is indexed from zero (index 0 is page 1, index 3 is page 4), while the field
    // entries below give their page from 1.
    d.pageNames[0] = QStringLiteral("General");
    d.pageNames[3] = QStringLiteral("Extra");
    // Each entry is {page, name, type}; a field's Location row is later read back as
    // Name/Tab/Type, with Type two above the field type, e.g. City on page 1 as text gives
    // "City/1/2".
    d.fields = {{1, QStringLiteral("City"), tv::FieldText},  {1, QStringLiteral("Phone"), tv::FieldText},
                {1, QStringLiteral("Visit"), tv::FieldDate}, {1, QStringLiteral("Size"), tv::FieldNumber},
                {4, QStringLiteral("Note"), tv::FieldText},  {4, QStringLiteral("Paid"), tv::FieldYesNo}};
    return d;
}

// Writes the design to a new file at path, opens it as the global database and sets the globals
// the editor reads: no-database flag, path, title from the file name, and current card 1.
// withCards adds sample rows that later checks read back.
void openCardFile(const QString &path, const tv::CardFileDesign &design, bool withCards)
{
    tv::WriteCardFile(path, design);
    tv::Db = dao::DBEngine::OpenDatabase(path);
    tv::NoDatabase = false;
    tv::CurrentDbPath = path;
    tv::CurrentDbTitle = QFileInfo(path).fileName();
    tv::CurrentCardIndex = 1;
    // The two sample cards name columns of shopDesign only, so they go in only when the main field
    // is Company; any other design gets one card holding just its main field and Remarks.
    if (withCards && design.mainField == QLatin1String("Company")) {
        tv::Db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], Company, City, Phone, [Size], Remarks, Note) "
                                      "VALUES (1, 'Alpha', 'Oslo', '555', 7, ' ', 'n1')"));
        tv::Db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], Company, City, Phone, [Size], Remarks, Note) "
                                      "VALUES (2, 'Beta', 'Rome', '556', 8, ' ', 'n2')"));
        // Card 1 gets a reminder on the Visit date field with agent Ann; deletesAField checks that
        // it survives deleting any other field.
        tv::Db.Execute(QStringLiteral("INSERT INTO TableDatesRemainder ([Index], Visit, VisitAgents) "
                                      "VALUES (1, #2024-05-01#, 'Ann')"));
    } else if (withCards) {
        // The main field's name is placed in brackets, so a design's main field such as "Main"
        // goes into the query as a quoted column name.
        tv::Db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [%1], Remarks) VALUES (1, 'Alpha', ' ')")
                           .arg(design.mainField));
    }
}

// One column as the engine reports it: name, engine type code and size; the size is compared only
// for text columns.
struct Column
{
    QString name;
    int type;
    int size;
};

// Reads the table definition from the open database on every call, so it sees changes the editor
// just made; the list keeps the stored column order, which the "new column is last" checks depend
// on.
QList<Column> columnsOf(const QString &table)
{
    QList<Column> out;
    const dao::TableDef td = tv::Db.TableDefs()[table];
    for (const dao::Field &f : td.Fields())
        out.append({f.Name, f.Type, f.Size});
    return out;
}

QStringList columnNames(const QString &table)
{
    QStringList out;
    for (const Column &c : columnsOf(table))
        out << c.name;
    return out;
}

// Location rows as "Name/Tab/Type" in stored order.
QStringList locationRows()
{
    // Rows come in the table's stored order; a null Name is written "<null>", so a page-4 name row
    // with no name still appears as "<null>/4/1" and differs from a row that holds a name.
    QStringList out;
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("SELECT * FROM Location"));
    // Walks the recordset to its end; the three parts are joined with slashes, so "Extra/4/1" is a
    // page-name row, because field rows carry a type of 2 or more.
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant name = rs.Fields(QStringLiteral("Name"));
        out << QStringLiteral("%1/%2/%3")
                   .arg(name.isNull() ? QStringLiteral("<null>") : name.toString())
                   .arg(rs.Fields(QStringLiteral("Tab")).toInt())
                   .arg(rs.Fields(QStringLiteral("Type")).toInt());
    }
    rs.Close();
    return out;
}

// Lists the Name values of the list of date fields; when that table has no Name column it returns
// one marker row instead of querying, so a snapshot of a damaged file can still be taken.
QStringList supportRows()
{
    QStringList out;
    // failedAddChangesNothing replaces the table with one that has only an Other column; without
    // this check the SELECT below would fail there.
    if (!columnNames(QStringLiteral("SupportRemainder")).contains(QStringLiteral("Name")))
        return {QStringLiteral("<no Name column>")};
    dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("SELECT Name FROM SupportRemainder"));
    for (; !rs.Eof(); rs.MoveNext())
        out << rs.Fields(0).toString();
    rs.Close();
    return out;
}

// Names of the saved queries; a completed delete is expected to leave none, and a failed delete to
// leave them as they were.
QStringList queryNames()
{
    QStringList out;
    for (int i = 0; i < tv::Db.QueryDefs().Count(); ++i)
        out << tv::Db.QueryDefs()[i].Name;
    return out;
}

// Everything a design change touches, for "nothing changed" checks.
QString schemaSnapshot()
{
    // One line per table, "Table:col,col,...", then the Location rows, the date-field list and the
    // query names, each joined with ';'; comparing the whole string shows any added or lost table,
    // column, row or query.
    QStringList parts;
    for (const QString &t : tv::Db.TableDefs().names())
        parts << t + QLatin1Char(':') + columnNames(t).join(QLatin1Char(','));
    parts << locationRows().join(QLatin1Char(';')) << supportRows().join(QLatin1Char(';'))
          << queryNames().join(QLatin1Char(';'));
    return parts.join(QLatin1Char('\n'));
}

// Clicks the widget's centre and then runs pending events, so any work the click queues has
// finished before the test reads results.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
}

// Clicks first to give the box focus, then selects all, so the typed text replaces what the box
// held instead of being added to it.
void typeInto(QLineEdit *box, const QString &text)
{
    click(box);
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Moves the list with arrow keys rather than setCurrentIndex, so the choice reaches the list as a
// user's would; with nothing chosen (index -1) one Down is pressed first, then Down or Up until
// the index equals pos.
void pick(QComboBox *list, int pos)
{
    list->setFocus();
    if (list->currentIndex() < 0)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() < pos)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > pos)
        QTest::keyClick(list, Qt::Key_Up);
}

// Finds the item by its exact text, picks it by keys and checks that the list now shows that text;
// a missing name fails the verify with the name as its message.
void pickText(QComboBox *list, const QString &text)
{
    const int pos = list->findText(text);
    QVERIFY2(pos >= 0, qPrintable(text));
    pick(list, pos);
    QCOMPARE(list->currentText(), text);
}

// Adds a field the way a file written by an older edition may hold it,
// past the checks a new field gets: its MainData column, its Location row
// on page 2 and, for a text field, its value list and, for a date field,
// its reminder columns.
void addOlderField(const QString &name, int type)
{
    // The column goes straight into the engine's table definition, with none of the editor's name
    // or count checks.
    dao::TableDef cards = tv::Db.TableDefs()[QStringLiteral("MainData")];
    // Indexed by field type: in the rows used here 0 is text, 1 number and 3 date, matching the
    // Type Text, Number, Yes/No, Date order of the editor's type list.
    const int columnType[] = {dao::dbText, dao::dbLong, dao::dbBoolean, dao::dbDate};
    cards.Fields().Append(cards.CreateField(name, columnType[type]));
    // Tab is fixed at page 2 and Type is the field type plus 2, the same encoding a field added
    // through the editor gets; the two ? marks are bound from the list in order.
    tv::Db.Execute(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES (?, 2, ?)"), {name, type + 2});
    // A text field's value list is a table named after the field plus 'T' (Phone gives PhoneT)
    // with one text column of the field's name.
    if (type == tv::FieldText) {
        dao::TableDef values = tv::Db.CreateTableDef(name + QLatin1Char('T'));
        values.Fields().Append(values.CreateField(name, dao::dbText));
        tv::Db.TableDefs().Append(values);
    } else if (type == tv::FieldDate) {
        dao::TableDef dates = tv::Db.TableDefs()[QStringLiteral("TableDatesRemainder")];
        dates.Fields().Append(dates.CreateField(name, dao::dbDate));
        dates.Fields().Append(dates.CreateField(name + QStringLiteral("Agents"), dao::dbText));
    }
}

// The prompt every taken-name case must show; its \r\n line break is part of the compared text.
QString nameExists()
{
    return QStringLiteral("This name already exists!\r\nPlease select a different name.");
}

}  // namespace

class TestFieldEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<Main> m_main;
    // Count calls to the card-form hooks installed in init, so the OK/Cancel tests can tell which
    // form the editor asked for after closing.
    int m_showCardCalls = 0;
    int m_newCardCalls = 0;

    // Opens the editor through the hook that registerDesignForms installs, runs the events that
    // showing it queues, then returns the single open instance.
    fEditLab *openEditor()
    {
        // Returns null instead of calling an empty function, so the caller's QVERIFY(w) fails the
        // test cleanly.
        if (!tv::formHooks().showFieldEditor)
            return nullptr;   // the design windows did not set their hook
        tv::formHooks().showFieldEditor();
        QCoreApplication::processEvents();
        return fEditLab::instance();
    }

    // Pages are numbered from 1 here but cmdPage takes an index from 0, so page 4 clicks
    // cmdPage(3); the steps follow a user's order: page, name, type, Add.
    static void addField(fEditLab *w, int page, const QString &name, int type)
    {
        click(w->cmdPage(page - 1));
        typeInto(w->NewField, name);
        pick(w->lstType, type);
        click(w->cmdAdd);
    }

    // Deletes a field of a page through the window, answering the question.
    static void deleteField(fEditLab *w, int page, const QString &name)
    {
        // Same page shift as addField; answering the question is left to the MsgRecorder the test
        // set up, whose default reply lets the delete go on in the tests that expect one.
        click(w->cmdPage(page - 1));
        pickText(w->lstDelName, name);
        click(w->cmdDel);
    }

private slots:
    // Runs once before all tests: stored settings are kept apart from the user's, and the Load
    // path, name and index are blanked so each run starts with no stored file.
    void initTestCase()
    {
        isolateSettings();
        for (const char *k : {"Path", "Name", "Index"})
            tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    }

    // Runs before every test: no card file open, fresh hooks with zeroed counters, the design
    // forms' hooks installed again, and a new main window shown and active before the test clicks
    // anything.
    void init()
    {
        tvtest::closeCardFile();
        // Clearing the hooks also drops the design forms' hook, so registerDesignForms must come
        // after this line, or openEditor finds no hook and returns null.
        tv::formHooks() = {};
        m_showCardCalls = 0;
        m_newCardCalls = 0;
        // Card forms are not built here; the lambdas only count how often the editor asks for the
        // card view or the new-card form.
        tv::formHooks().showCardForm = [this] { ++m_showCardCalls; };
        tv::formHooks().showNewCardForm = [this] { ++m_newCardCalls; };
        tv::registerDesignForms();
        m_main = std::make_unique<Main>();
        // endProcess is replaced by a lambda that does nothing, so whatever Main calls it for has
        // no effect during the tests.
        m_main->endProcess = [] {};
        m_main->show();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }

    // Destroys the main window, and the child windows it holds, before clearing the hooks and
    // closing the file.
    void cleanup()
    {
        m_main.reset();
        tv::formHooks() = {};
        tvtest::closeCardFile();
    }

    void showsTheFieldsPageByPage()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        fEditLab *w = openEditor();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Add/Delete File Fields"));
        // The editor opens on page 1, shown by the label, with page 1's name box filled from its
        // Location row.
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("1"));
        QCOMPARE(w->txtNamePage(0)->text(), QStringLiteral("General"));
        QStringList types;
        for (int i = 0; i < w->lstType->count(); ++i)
            types << w->lstType->itemText(i);
        // The type list's positions are the field type codes (Text 0 through Date 3);
        // pick(w->lstType, type) depends on this order.
        QCOMPARE(types, (QStringList{"Text", "Number", "Yes/No", "Date"}));
        QCOMPARE(w->lstType->currentText(), QStringLiteral("Text"));

        QStringList page1;
        // pageBoxes takes the page from 1; each field of page 1 has a visible box holding its
        // name, in the order of the design.
        for (QLineEdit *b : w->pageBoxes(1)) {
            page1 << b->text();
            QVERIFY(b->isVisible());
        }
        QCOMPARE(page1, (QStringList{"City", "Phone", "Visit", "Size"}));
        // Boxes of pages other than the current one are hidden.
        QVERIFY(!w->pageBoxes(4).first()->isVisible());
        QCOMPARE(w->lstDelName->count(), 4);
        // The delete list holds page 1's four fields but starts with no choice, so Del straight
        // away gets "Please select name of field." (deleteRefusals).
        QCOMPARE(w->lstDelName->currentIndex(), -1);

        // cmdPage(3) is page 4: its name box and boxes show, page 1's hide, and the delete list
        // switches to page 4's fields.
        click(w->cmdPage(3));
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("4"));
        QCOMPARE(w->txtNamePage(3)->text(), QStringLiteral("Extra"));
        QVERIFY(w->txtNamePage(3)->isVisible());
        QVERIFY(!w->txtNamePage(0)->isVisible());
        QVERIFY(w->pageBoxes(4).first()->isVisible());
        QVERIFY(!w->pageBoxes(1).first()->isVisible());
        QCOMPARE(w->lstDelName->itemText(0), QStringLiteral("Note"));
        QCOMPARE(w->lstDelName->itemText(1), QStringLiteral("Paid"));

        // The boxes only show the names: clicking one leaves them as they are.
        click(w->cmdPage(0));
        // The second box of page 1 holds Phone; typing into it must not change the name it shows.
        QLineEdit *box = w->pageBoxes(1).at(1);
        click(box);
        QTest::keyClicks(box, QStringLiteral("xx"));
        QCOMPARE(box->text(), QStringLiteral("Phone"));
    }

    void addsAFieldOfEachType_data()
    {
        // Each row gives the page, the text typed, the field type, and the engine type and size
        // the new MainData column must have; the size is compared only for text.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("columnType");
        QTest::addColumn<int>("columnSize");

        QTest::newRow("text on page 1") << 1 << "Street" << int(tv::FieldText) << int(dao::dbText)
                                        << dao::DefaultTextSize;
        QTest::newRow("number on page 4") << 4 << "Staff" << int(tv::FieldNumber) << int(dao::dbLong) << 0;
        QTest::newRow("yes/no on page 2") << 2 << "Active" << int(tv::FieldYesNo) << int(dao::dbBoolean) << 0;
        // The date row has blanks on both sides; the editor trims them, so the column is named
        // "Due".
        QTest::newRow("date, blanks around") << 1 << "  Due " << int(tv::FieldDate) << int(dao::dbDate) << 0;
    }

    void addsAFieldOfEachType()
    {
        QFETCH(int, page);
        QFETCH(QString, typed);
        QFETCH(int, type);
        QFETCH(int, columnType);
        QFETCH(int, columnSize);
        // The expected name is the typed text trimmed: "  Due " becomes "Due".
        const QString name = typed.trimmed();

        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        // Location rows and table names before the add, so the checks below can require exactly
        // one row, or one table, more.
        const QStringList rowsBefore = locationRows();
        const QStringList tablesBefore = tv::Db.TableDefs().names();
        // Records every message box shown while it lives; an empty record after the add means the
        // field went in without any prompt.
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);

        addField(w, page, typed, type);
        QVERIFY2(rec.shown().isEmpty(), qPrintable(rec.lastPrompt()));

        // MainData: the new column after every other one, after Remarks.
        const QList<Column> cols = columnsOf(QStringLiteral("MainData"));
        // The new column comes after every existing one, so the column before it is Remarks, the
        // last column of the file as written.
        QCOMPARE(cols.at(cols.size() - 2).name, QStringLiteral("Remarks"));
        QCOMPARE(cols.last().name, name);
        QCOMPARE(cols.last().type, columnType);
        // Only a text column has a size worth comparing; it must be the engine's default text
        // size.
        if (columnType == dao::dbText)
            QCOMPARE(cols.last().size, columnSize);
        // The cards keep their values; the new column is empty.
        dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("SELECT * FROM MainData WHERE [Index@] = 2"));
        QCOMPARE(rs.Fields(QStringLiteral("City")).toString(), QStringLiteral("Rome"));
        // A yes/no column is left out of the null check; for the other types card 2's value in the
        // new column must be null.
        if (columnType != dao::dbBoolean)
            QVERIFY(rs.Fields(name).isNull());
        rs.Close();

        // Location: one row more, at the end.
        QCOMPARE(locationRows(), rowsBefore + QStringList{QStringLiteral("%1/%2/%3").arg(name).arg(page).arg(type + 2)});

        // The side tables of its type.
        const QStringList tablesAfter = tv::Db.TableDefs().names();
        // A text field gets one new table, name + 'T', with one column of the field's name and the
        // Replicable property set to "T"; the other types add no table.
        if (type == tv::FieldText) {
            QCOMPARE(tablesAfter, tablesBefore + QStringList{name + QLatin1Char('T')});
            QCOMPARE(columnNames(name + QLatin1Char('T')), QStringList{name});
            const dao::TableDef values = tv::Db.TableDefs()[name + QLatin1Char('T')];
            QCOMPARE(values.Properties().value(QStringLiteral("Replicable")).toString(), QStringLiteral("T"));
        } else {
            QCOMPARE(tablesAfter, tablesBefore);
        }
        // The reminder table starts as Index, Visit, VisitAgents; a date field puts its two
        // columns at the end and its name after Visit in the date-field list.
        const QStringList reminderCols = columnNames(QStringLiteral("TableDatesRemainder"));
        if (type == tv::FieldDate) {
            QCOMPARE(reminderCols.mid(reminderCols.size() - 2), (QStringList{name, name + QStringLiteral("Agents")}));
            // The UPDATE proves the new reminder columns accept a date and an agent on card 1.
            QCOMPARE(supportRows(), (QStringList{"Visit", name}));
            // A reminder can be stored on the new field.
            tv::Db.Execute(QStringLiteral("UPDATE TableDatesRemainder SET [%1] = #2024-06-01#, [%1Agents] = 'Bob' "
                                          "WHERE [Index] = 1").arg(name));
        } else {
            QCOMPARE(reminderCols, (QStringList{"Index", "Visit", "VisitAgents"}));
            QCOMPARE(supportRows(), QStringList{"Visit"});
        }

        // The window: the new box on its page, in the delete list, the name box empty.
        const QList<QLineEdit *> boxes = w->pageBoxes(page);
        // The new field's box is the last one of its page and is visible; its name is the last in
        // the delete list and the name box is emptied for the next name.
        QCOMPARE(boxes.last()->text(), name);
        QVERIFY(boxes.last()->isVisible());
        QCOMPARE(w->lstDelName->itemText(w->lstDelName->count() - 1), name);
        QVERIFY(w->NewField->text().isEmpty());

        // A second field on the same page follows it.
        addField(w, page, QStringLiteral("Extra2"), tv::FieldNumber);
        // A second add on the same page adds one more box, and its column again goes last in
        // MainData.
        QCOMPARE(w->pageBoxes(page).size(), boxes.size() + 1);
        QCOMPARE(columnNames(QStringLiteral("MainData")).last(), QStringLiteral("Extra2"));

        // The changed file is a card file still.
        dao::DBEngine::OpenDatabase(tv::Db.Name()).Close();
    }

    // Enter in the new-name box adds the field, as Add does.
    void enterInTheNameBoxAdds()
    {
        // Return in the name box must do what Add does: add the column, add the box, empty the
        // name box.
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        typeInto(w->NewField, QStringLiteral("Street"));
        QTest::keyClick(w->NewField, Qt::Key_Return);
        QVERIFY2(rec.shown().isEmpty(), qPrintable(rec.lastPrompt()));
        QCOMPARE(columnNames(QStringLiteral("MainData")).last(), QStringLiteral("Street"));
        QCOMPARE(w->pageBoxes(1).last()->text(), QStringLiteral("Street"));
        QVERIFY(w->NewField->text().isEmpty());
        // Focus returns to the name box, so the next name can be typed without clicking it.
        QCOMPARE(QApplication::focusWidget(), w->NewField);
    }

    void refusesNamesThatAreTaken_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");

        // The message for forbidden characters: its first line, then a second line of 23 spaces
        // followed by the characters; the apostrophe and the blank are among them.
        const QString forbidden = QStringLiteral("This string cannot contain any of the following characters:\r\n")
            + QString(23, QLatin1Char(' ')) + QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\" ");
        QTest::newRow("existing field") << "Phone" << int(tv::FieldNumber) << nameExists();
        QTest::newRow("existing field, other case") << "PHONE" << int(tv::FieldText) << nameExists();
        QTest::newRow("main field, other case") << "company" << int(tv::FieldText) << nameExists();
        QTest::newRow("Remarks") << "Remarks" << int(tv::FieldYesNo) << nameExists();
        // Taken-name checks ignore case: "index@" matches the card-number column Index@.
        QTest::newRow("card number") << "index@" << int(tv::FieldNumber) << nameExists();
        // The value list of a text field "agen" would be named "agenT", which the row name says is
        // a fixed table of the file, so the name counts as taken.
        QTest::newRow("value list would be a fixed table") << "agen" << int(tv::FieldText) << nameExists();
        // A date field's column would go into TableDatesRemainder, which already has Index, so the
        // name is taken for the date type.
        QTest::newRow("date field named Index") << "Index" << int(tv::FieldDate) << nameExists();
        // Names with a forbidden character get the character message, not the taken-name one.
        QTest::newRow("forbidden character") << "a.b" << int(tv::FieldText) << forbidden;
        QTest::newRow("apostrophe") << "O'Neil" << int(tv::FieldText) << forbidden;
    }

    void refusesNamesThatAreTaken()
    {
        QFETCH(QString, typed);
        QFETCH(int, type);
        QFETCH(QString, message);

        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        const QString before = schemaSnapshot();
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        const int boxesBefore = w->pageBoxes(1).size();

        // Every row tries page 1; a refused name must change neither the file nor the boxes of
        // that page.
        addField(w, 1, typed, type);
        QVERIFY(!rec.shown().isEmpty());
        QCOMPARE(rec.shown().first().prompt, message);
        QCOMPARE(schemaSnapshot(), before);
        QCOMPARE(w->pageBoxes(1).size(), boxesBefore);
        // After a taken name the name box is emptied; the box is not checked for the
        // forbidden-character rows.
        if (message == nameExists())
            QVERIFY(w->NewField->text().isEmpty());
    }

    // A name the box takes is a name the card file takes, of every type:
    // nine and ten family emoji (72 and 80 UTF-16 units). An eleventh is cut
    // in the box, and the user is told there.
    void namesTheBoxTakesAreAdded_data()
    {
        // count is the number of family emoji put in the box; type picks the field type the name
        // must work for.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("type");
        QTest::newRow("9, text") << 9 << int(tv::FieldText);
        QTest::newRow("10, text") << 10 << int(tv::FieldText);
        QTest::newRow("10, number") << 10 << int(tv::FieldNumber);
        QTest::newRow("10, date") << 10 << int(tv::FieldDate);
        QTest::newRow("11, cut in the box") << 11 << int(tv::FieldYesNo);
    }
    void namesTheBoxTakesAreAdded()
    {
        QFETCH(int, count);
        QFETCH(int, type);
        // Each family is three characters outside the BMP joined by two zero-width joiners: 3 × 2
        // + 2 = 8 UTF-16 units, so 9 families are 72 units and 10 are 80.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        click(w->cmdPage(0));
        click(w->NewField);
        w->NewField->selectAll();
        // insert() puts the whole text in at once, as a paste does, so the box's limit is met in
        // one step instead of per key.
        w->NewField->insert(family.repeated(count));   // as a paste puts it in
        // The box keeps at most 10 families: 11 typed leaves 10, and the column must get that same
        // text.
        const QString name = family.repeated(qMin(count, 10));
        QCOMPARE(w->NewField->text(), name);
        if (count > 10) {
            // The message may come after insert returns, so QTRY_COMPARE runs events until one
            // prompt has been recorded or its time runs out.
            QTRY_COMPARE(rec.shown().size(), 1);
            QCOMPARE(rec.lastPrompt(), QStringLiteral("This name can have at most 10 characters; the text was cut to fit."));
            QCOMPARE(QApplication::focusWidget(), w->NewField);
            // Cleared so that the check after Add sees only prompts the Add itself shows.
            rec.clear();
        }
        pick(w->lstType, type);
        click(w->cmdAdd);
        QVERIFY2(rec.shown().isEmpty(), qPrintable(rec.lastPrompt()));
        // The column, the new box and the emptied name box show the name went through at full
        // length for each type.
        QCOMPARE(columnNames(QStringLiteral("MainData")).last(), name);
        QCOMPARE(w->pageBoxes(1).last()->text(), name);
        QVERIFY(w->NewField->text().isEmpty());
    }

    void limitsOfFields_data()
    {
        // Counts of number fields per page, page 1 first; page is where the new text field is
        // added.
        QTest::addColumn<QList<int>>("perPage");   // fields on pages 1, 2, ...
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("message");

        const QString full = QStringLiteral("You have 100 fields in file\r\n"
                                            "In order to add a field you must delete one or more fields.");
        // 21 + 21 + 21 + 21 + 16 = 100 fields refuse the add with the file-full message; 99 let it
        // go in.
        QTest::newRow("100 fields") << QList<int>{21, 21, 21, 21, 16} << 5 << false << full;
        QTest::newRow("99 fields") << QList<int>{21, 21, 21, 21, 15} << 5 << true << QString();
        // A page that already holds 21 fields refuses the add with no message, so the last prompt
        // stays empty.
        QTest::newRow("21 on the page") << QList<int>{21} << 1 << false << QString();
        QTest::newRow("20 on the page") << QList<int>{20} << 1 << true << QString();
    }

    void limitsOfFields()
    {
        QFETCH(QList<int>, perPage);
        QFETCH(int, page);
        QFETCH(bool, added);
        QFETCH(QString, message);

        tv::CardFileDesign d;
        d.mainField = QStringLiteral("Main");
        // Fields are named F1, F2, ... across all pages in order and are all numbers; the main
        // field is Main.
        int n = 0;
        for (int p = 0; p < perPage.size(); ++p)
            for (int i = 0; i < perPage.at(p); ++i)
                d.fields.append({p + 1, QStringLiteral("F%1").arg(++n), tv::FieldNumber});
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("big.ddb")), d, true);
        const QString before = schemaSnapshot();
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);

        addField(w, page, QStringLiteral("Last"), tv::FieldText);
        QCOMPARE(columnNames(QStringLiteral("MainData")).contains(QStringLiteral("Last")), added);
        if (!added)
            QCOMPARE(schemaSnapshot(), before);
        QCOMPARE(rec.lastPrompt(), message);
        // With 20 fields on the page the new box is the 21st, whose place is given in twips and
        // turned into pixels for the check.
        if (added && perPage.value(page - 1) == 20) {
            // The 21st box of a page stands in the third column, last row.
            QLineEdit *box = w->pageBoxes(page).last();
            // The 21st box stands at 6535 twips across and 3410 twips down, after the conversion
            // the window uses.
            QCOMPARE(box->pos(), QPoint(tv::twipsToPx(6535), tv::twipsToPx(3410)));
        }
    }

    // The design never changes under a card window: it is closed first,
    // and one that keeps unsaved changes stops the change.
    void closesCardWindowsBeforeAChange_data()
    {
        // refuse true plays a card window with unsaved changes that cannot be saved.
        QTest::addColumn<bool>("refuse");
        QTest::newRow("window closes") << false;
        QTest::newRow("unsaved changes kept") << true;
    }

    void closesCardWindowsBeforeAChange()
    {
        QFETCH(bool, refuse);
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);

        // A card window opened while the editor is open (as the new-card
        // form is after OK in a file without cards).
        auto *card = new CardWindow;
        // AddChild puts the window in a sub-window of the main area; the QPointer turns null if
        // that sub-window is deleted when it closes.
        QPointer<QMdiSubWindow> sub = m_main->AddChild(card);
        sub->show();
        card->refuse = refuse;
        // The dirty flag goes with refuse, as a card form's unsaved changes would set it.
        tv::CardDirty = refuse;
        const QString before = schemaSnapshot();

        addField(w, 1, QStringLiteral("Street"), tv::FieldText);
        // Either the editor asked the window to close, or the sub-window is already gone.
        QCOMPARE(card->closeAsked > 0 || sub.isNull(), true);
        QCOMPARE(columnNames(QStringLiteral("MainData")).contains(QStringLiteral("Street")), !refuse);
        if (refuse) {
            QCOMPARE(schemaSnapshot(), before);
            // With the window still open, a delete is stopped as well and the snapshot is
            // unchanged.
            deleteField(w, 1, QStringLiteral("Phone"));
            QCOMPARE(schemaSnapshot(), before);
            // Flag and refuse are reset so cleanup can close the window.
            tv::CardDirty = false;
            card->refuse = false;
        } else {
            // After a normal close the sub-window is deleted or at least hidden.
            QVERIFY(sub.isNull() || sub->isHidden());
        }
    }

    void deletesAField_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("tablesGone");
        QTest::addColumn<QStringList>("reminderColumns");
        QTest::addColumn<QStringList>("pageRows");   // page-name rows left
        // Each entry "name/type" is added with addOlderField on page 2 before the editor opens,
        // past the checks a new field gets.
        QTest::addColumn<QStringList>("olderFields");   // "name/type" added first, on page 2
        QTest::addColumn<bool>("lookupIndex");          // the reminders' card-number index is there

        // Page-name rows are Location rows of type 1; both pages keep theirs in every row, because
        // each page keeps a field after the delete.
        const QStringList bothPages{"General/1/1", "Extra/4/1"};
        const QStringList reminders{"Index", "Visit", "VisitAgents"};
        QTest::newRow("text") << 1 << "Phone" << QStringList{"PhoneT"} << reminders << bothPages << QStringList{}
                              << false;
        QTest::newRow("number") << 1 << "Size" << QStringList{} << reminders << bothPages << QStringList{} << false;
        QTest::newRow("date") << 1 << "Visit" << QStringList{} << QStringList{"Index"} << bothPages << QStringList{}
                              << false;
        QTest::newRow("yes/no, page keeps a field")
            << 4 << "Paid" << QStringList{} << reminders << bothPages << QStringList{} << false;
        // Deleting a number field named CallAgents must leave the date field Call's two reminder
        // columns, although one of them has the same name.
        QTest::newRow("number named like a date field's agents")
            << 2 << "CallAgents" << QStringList{} << (reminders + QStringList{"Call", "CallAgents"}) << bothPages
            << QStringList{"CallAgents/1", "Call/3"} << false;
        // Deleting the date field Call drops both Call and CallAgents from the reminder table,
        // although a number field named CallAgents stays in MainData.
        QTest::newRow("date beside a number named like its agents")
            << 2 << "Call" << QStringList{} << reminders << bothPages << QStringList{"CallAgents/1", "Call/3"} << false;
        // A text field named Index loses its value list IndexT, while the reminder table's own
        // Index column stays.
        QTest::newRow("text named Index") << 2 << "Index" << QStringList{"IndexT"} << reminders << bothPages
                                          << QStringList{"Index/0"} << false;
        // Same name as a number field, with the reminder table's lookup index on Index in place
        // before the delete.
        QTest::newRow("number named Index, reminders indexed")
            << 2 << "Index" << QStringList{} << reminders << bothPages << QStringList{"Index/1"} << true;
    }

    void deletesAField()
    {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QStringList, tablesGone);
        QFETCH(QStringList, reminderColumns);
        QFETCH(QStringList, pageRows);
        QFETCH(QStringList, olderFields);
        QFETCH(bool, lookupIndex);

        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        // The part before the slash is the name, the part after it the type code, e.g. "Call/3" is
        // a date field.
        for (const QString &f : olderFields)
            addOlderField(f.section(QLatin1Char('/'), 0, 0), f.section(QLatin1Char('/'), 1).toInt());
        // The reminders' card-number index is made only for the row that asks for it.
        if (lookupIndex)
            tv::Db.EnsureLookupIndex(QStringLiteral("TableDatesRemainder"), QStringLiteral("Index"));
        // A saved query named with '&'; every successful delete is expected to leave no saved
        // query.
        tv::Db.CreateQueryDef(QStringLiteral("Oslo&"),
                              QStringLiteral("SELECT [Index@],[Company],[City] FROM  MainData WHERE [City] = 'Oslo'"));
        const QStringList rowsBefore = locationRows();
        const QStringList tablesBefore = tv::Db.TableDefs().names();
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        // The delete replaces the editor with a new one; the QPointer lets the test tell the old
        // instance from the new.
        QPointer<fEditLab> old(w);

        deleteField(w, page, field);
        QVERIFY(!rec.shown().isEmpty());
        QCOMPARE(rec.shown().first().prompt, QStringLiteral("Do you wish to delete this field?"));
        // One question only, with OK and Cancel and no title; the recorder's reply lets the delete
        // go on.
        QCOMPARE(rec.shown().first().style, int(tv::vbOKCancel));
        QCOMPARE(rec.shown().first().title, QString());
        QCOMPARE(rec.shown().size(), 1);

        QVERIFY(!columnNames(QStringLiteral("MainData")).contains(field));
        QStringList rowsAfter = locationRows();
        // No Location row may start with the deleted name followed by a slash, and exactly one row
        // is gone.
        QVERIFY(!rowsAfter.join(QLatin1Char(';')).contains(field + QLatin1Char('/')));
        QCOMPARE(rowsAfter.size(), rowsBefore.size() - 1);
        QStringList pageNameRows;
        // Rows ending in "/1" are the page-name rows, since field rows carry a type of 2 or more.
        for (const QString &r : rowsAfter)
            if (r.endsWith(QLatin1String("/1")))
                pageNameRows << r;
        QCOMPARE(pageNameRows, pageRows);
        QStringList tablesExpected = tablesBefore;
        for (const QString &t : tablesGone)
            tablesExpected.removeAll(t);
        QCOMPARE(tv::Db.TableDefs().names(), tablesExpected);
        QCOMPARE(columnNames(QStringLiteral("TableDatesRemainder")), reminderColumns);
        // The date-field list keeps its Visit row in every case, even when Visit itself was
        // deleted.
        QCOMPARE(supportRows(), QStringList{"Visit"});   // the list of date fields keeps its row
        QVERIFY(queryNames().isEmpty());

        // The other fields keep their values.
        dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("SELECT * FROM MainData WHERE [Index@] = 2"));
        QCOMPARE(rs.Fields(QStringLiteral("Company")).toString(), QStringLiteral("Beta"));
        QCOMPARE(rs.Fields(QStringLiteral("Note")).toString(), QStringLiteral("n2"));
        rs.Close();
        // Another date field keeps its reminders, each on its card.
        if (field != QLatin1String("Visit")) {
            // Unless Visit was deleted, card 1's reminder row keeps its Ann agent on Visit.
            rs = tv::Db.OpenRecordset(QStringLiteral("SELECT * FROM TableDatesRemainder"));
            QVERIFY(!rs.Eof());
            QCOMPARE(rs.Fields(QStringLiteral("Index")).toInt(), 1);
            QCOMPARE(rs.Fields(QStringLiteral("VisitAgents")).toString(), QStringLiteral("Ann"));
            rs.Close();
        }

        // A new editor shows the page of the deleted field, without it.
        QCoreApplication::processEvents();
        // The new editor opens on the page of the deleted field, which no longer appears in its
        // delete list or among its boxes.
        fEditLab *fresh = fEditLab::instance();
        QVERIFY(fresh);
        QVERIFY(fresh != old.data());
        QCOMPARE(fresh->currentPage(), page);
        QCOMPARE(fresh->lstDelName->findText(field), -1);
        for (QLineEdit *b : fresh->pageBoxes(page))
            QVERIFY(b->text() != field);
        // The changed file must still open as a card file.
        dao::DBEngine::OpenDatabase(tv::Db.Name()).Close();
    }

    void deletingTheLastFieldOfAPageDropsItsName()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        // Each delete replaces the editor, so the instance is fetched again before the second
        // delete.
        deleteField(w, 4, QStringLiteral("Note"));
        w = fEditLab::instance();
        QVERIFY(w);
        deleteField(w, 4, QStringLiteral("Paid"));
        const QStringList rows = locationRows();
        QVERIFY(rows.contains(QStringLiteral("General/1/1")));
        // Once page 4 has no field left, its name row "Extra/4/1" is removed; page 1's stays.
        QVERIFY(!rows.contains(QStringLiteral("Extra/4/1")));
    }

    void deleteRefusals_data()
    {
        // An empty field means nothing is picked in the delete list before Del.
        QTest::addColumn<QString>("field");       // empty: none chosen
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");

        QTest::newRow("first field") << "City" << int(tv::vbOK) << "You can't delete the first field!";
        QTest::newRow("no field chosen") << "" << int(tv::vbOK) << "Please select name of field.";
        QTest::newRow("question cancelled") << "Phone" << int(tv::vbCancel) << "Do you wish to delete this field?";
    }

    void deleteRefusals()
    {
        QFETCH(QString, field);
        QFETCH(int, answer);
        QFETCH(QString, message);

        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        tv::Db.CreateQueryDef(QStringLiteral("All&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        const QString before = schemaSnapshot();
        MsgRecorder rec;
        // The reply the recorder gives to the prompt; vbCancel turns down the delete question.
        rec.answer(answer);
        fEditLab *w = openEditor();
        QVERIFY(w);
        click(w->cmdPage(0));
        if (!field.isEmpty())
            pickText(w->lstDelName, field);
        click(w->cmdDel);
        // Exactly one prompt, and the file, saved query included, stays as it was.
        QCOMPARE(rec.lastPrompt(), message);
        QCOMPARE(rec.shown().size(), 1);
        QCOMPARE(schemaSnapshot(), before);
        // A refused or cancelled delete keeps the same editor instead of replacing it.
        QCOMPARE(fEditLab::instance(), w);
    }

    // Names longer than the name box takes are checked as well when the
    // change is asked for directly.
    void agentsColumnOfADateFieldIsTaken()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        const QString before = schemaSnapshot();
        // The check ignores case: "visitAGENTS" is taken because Visit's agents column already has
        // that name.
        QCOMPARE(tv::CheckNewFieldName(QStringLiteral("visitAGENTS"), tv::FieldNumber), tv::NewFieldNameProblem::Taken);
        // Adding the name directly, past the check, throws an engine error and leaves the file as
        // it was.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError,
                                 tv::AddDesignField(QStringLiteral("VisitAgents"), 1, tv::FieldText));
        QCOMPARE(schemaSnapshot(), before);
        // "Visits" is free even as a date field: its columns would be Visits and VisitsAgents.
        QCOMPARE(tv::CheckNewFieldName(QStringLiteral("Visits"), tv::FieldDate), tv::NewFieldNameProblem::None);

        // The other order: a date field whose agents column would take the
        // name of a field that is there already.
        tv::AddDesignField(QStringLiteral("CallAgents"), 2, tv::FieldNumber);
        const QString withCallAgents = schemaSnapshot();
        // A date field "call" would need a CallAgents reminder column; a field of that name
        // exists, so the name is taken for dates but not for text.
        QCOMPARE(tv::CheckNewFieldName(QStringLiteral("call"), tv::FieldDate), tv::NewFieldNameProblem::Taken);
        QCOMPARE(tv::CheckNewFieldName(QStringLiteral("Call"), tv::FieldText), tv::NewFieldNameProblem::None);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        // Through the window the same clash shows the taken-name prompt and changes nothing.
        addField(w, 2, QStringLiteral("Call"), tv::FieldDate);
        QCOMPARE(rec.lastPrompt(), nameExists());
        QCOMPARE(schemaSnapshot(), withCallAgents);
    }

    // A delete that fails part way leaves the file as it was, saved
    // queries included, and names the failure.
    void failedDeleteChangesNothing()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        tv::Db.CreateQueryDef(QStringLiteral("All&"), QStringLiteral("SELECT [Index@],[Company] FROM  MainData "));
        // Without PhoneT the delete of the text field Phone fails part way.
        tv::Db.TableDefs().Delete(QStringLiteral("PhoneT"));   // a damaged file: the value list is missing
        const QString before = schemaSnapshot();
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        deleteField(w, 1, QStringLiteral("Phone"));
        // Two prompts: the delete question, then a failure message that names PhoneT.
        QCOMPARE(rec.shown().size(), 2);
        QVERIFY(rec.lastPrompt().contains(QStringLiteral("PhoneT")));
        QCOMPARE(schemaSnapshot(), before);
        // The saved query survives the failed delete; the same editor stays, still listing Phone.
        QCOMPARE(queryNames(), QStringList{"All&"});
        QCOMPARE(fEditLab::instance(), w);
        QVERIFY(w->lstDelName->findText(QStringLiteral("Phone")) >= 0);
    }

    // An add that fails part way leaves no column, row or table behind.
    void failedAddChangesNothing()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        // A damaged list of date fields: the new field's row cannot go in.
        tv::Db.TableDefs().Delete(QStringLiteral("SupportRemainder"));
        // A table of the same name but with only an Other column, so the new date field's Name row
        // cannot be stored.
        dao::TableDef odd = tv::Db.CreateTableDef(QStringLiteral("SupportRemainder"));
        odd.Fields().Append(odd.CreateField(QStringLiteral("Other"), dao::dbLong));
        tv::Db.TableDefs().Append(odd);
        const QString before = schemaSnapshot();
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        const int boxes = w->pageBoxes(1).size();
        addField(w, 1, QStringLiteral("Due"), tv::FieldDate);
        // The user is told the field was not added.
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().startsWith(QStringLiteral("The field \"Due\" was not added")), qPrintable(rec.lastPrompt()));
        QCOMPARE(schemaSnapshot(), before);
        QCOMPARE(w->pageBoxes(1).size(), boxes);
        // The typed name stays in the box, so the user can try again without retyping.
        QCOMPARE(w->NewField->text(), QStringLiteral("Due"));
    }

    void deleteInAFileWithoutCardsKeepsTheEditor()
    {
        TempFolder dir;
        // A file without cards: the delete still reopens the editor on page 4, now with Note alone
        // in its list.
        openCardFile(dir.path(QStringLiteral("empty.ddb")), shopDesign(), false);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        deleteField(w, 4, QStringLiteral("Paid"));
        QVERIFY(!columnNames(QStringLiteral("MainData")).contains(QStringLiteral("Paid")));
        QCoreApplication::processEvents();
        fEditLab *fresh = fEditLab::instance();
        QVERIFY(fresh);
        QCOMPARE(fresh->currentPage(), 4);
        QCOMPARE(fresh->lstDelName->count(), 1);
    }

    void pageNames()
    {
        TempFolder dir;
        tv::CardFileDesign d = shopDesign();
        // Page 4 keeps its fields but loses its name, so its name row holds a null Name.
        d.pageNames[3].clear();   // page 4 has fields but no name
        openCardFile(dir.path(QStringLiteral("shop.ddb")), d, true);
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);

        click(w->cmdPage(3));
        QVERIFY(locationRows().contains(QStringLiteral("<null>/4/1")));
        // The name is trimmed and keeps its apostrophe: "  Money's " is stored as "Money's".
        typeInto(w->txtNamePage(3), QStringLiteral("  Money's "));
        click(w->cmdNamePage);
        QVERIFY(locationRows().contains(QStringLiteral("Money's/4/1")));
        typeInto(w->txtNamePage(3), QStringLiteral("Costs"));
        click(w->cmdNamePage);
        QStringList rows = locationRows();
        QVERIFY(rows.contains(QStringLiteral("Costs/4/1")));
        // Renaming changes the stored row: page 4 has exactly one name row, now Costs.
        QCOMPARE(rows.filter(QStringLiteral("/4/1")).size(), 1);

        // A blank box changes nothing; a page without fields stores nothing.
        typeInto(w->txtNamePage(3), QStringLiteral("   "));
        click(w->cmdNamePage);
        QCOMPARE(locationRows(), rows);
        // cmdPage(6) is page 7, which has no fields: its name is not stored and its box is
        // emptied.
        click(w->cmdPage(6));
        typeInto(w->txtNamePage(6), QStringLiteral("Empty"));
        click(w->cmdNamePage);
        QCOMPARE(locationRows(), rows);
        // Neither a blank name nor a page without fields shows any message.
        QVERIFY(w->txtNamePage(6)->text().isEmpty());
        QVERIFY(rec.shown().isEmpty());
    }

    // Another copy of the program reading the file makes the save fail:
    // the user is told, and the next click stores the name. Another copy
    // naming the page meanwhile never gives it a second row.
    void pageNameWithAnotherCopy_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("another copy reading") << true;
        QTest::newRow("another copy naming the page") << false;
    }
    void pageNameWithAnotherCopy()
    {
        QFETCH(bool, reading);
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("shop.ddb"));
        openCardFile(path, shopDesign(), true);
        // Page 4's name row is removed first, so saving the name has to insert a new row.
        tv::Db.Execute(QStringLiteral("DELETE * from Location WHERE Tab = 4 AND Type = 1"));
        MsgRecorder rec;
        fEditLab *w = openEditor();
        QVERIFY(w);
        click(w->cmdPage(3));
        typeInto(w->txtNamePage(3), QStringLiteral("Costs"));
        if (reading) {
            // A busy timeout of 0 makes the locked write fail at once instead of waiting for the
            // reader.
            sqlite3_busy_timeout(tv::Db.handle(), 0);   // the reader stays; waiting changes nothing
            // Keeps a read of the file open on a separate connection while the name is saved.
            HalfReadStatement reader(path);
            click(w->cmdNamePage);
            QCOMPARE(rec.shown().size(), 1);
            QVERIFY2(rec.lastPrompt().contains(QStringLiteral("locked")), qPrintable(rec.lastPrompt()));
            // After the failure no transaction is left open on the editor's connection.
            QVERIFY(sqlite3_get_autocommit(tv::Db.handle()));
        } else {
            bool stored = false;
            // The other copy's insert of a 'Theirs' row for page 4 is set to run before the
            // editor's next write; stored tells whether it went in.
            BeforeNextTransaction other(tv::Db.handle(),
                                        anotherCopyRuns(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES ('Theirs', 4, 1)"), &stored),
                                        "INSERT");
            click(w->cmdNamePage);
            QVERIFY(other.ran());
        }
        // A second click stores the name once nothing keeps the file from being written.
        click(w->cmdNamePage);
        tv::Db.Close();
        // The file is reopened so the check reads what was written to disk.
        tv::Db = dao::DBEngine::OpenDatabase(path);
        // Page 4 ends with one name row, Costs, in both cases.
        QCOMPARE(locationRows().filter(QStringLiteral("/4/1")), QStringList{QStringLiteral("Costs/4/1")});
    }

    void okAndCancelReturnToTheCards_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("withCards");
        QTest::newRow("OK, cards") << false << true;
        QTest::newRow("Cancel, cards") << true << true;
        QTest::newRow("OK, no cards") << false << false;
    }

    void okAndCancelReturnToTheCards()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, withCards);
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), withCards);
        fEditLab *w = openEditor();
        QVERIFY(w);
        QPointer<fEditLab> guard(w);
        // CreateData is the OK button and CancelData the Cancel button.
        click(cancel ? w->CancelData : w->CreateData);
        // With cards the editor asks for the card view; without cards, for the new-card form, and
        // the editor stays visible behind it.
        QCOMPARE(m_showCardCalls, withCards ? 1 : 0);
        QCOMPARE(m_newCardCalls, withCards ? 0 : 1);
        // With cards the card view replaces the editor; without, it stays behind.
        QCOMPARE(guard && guard->isVisible(), !withCards);
    }

    void noEditorOverUnsavedCard()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), true);
        auto *card = new CardWindow;
        card->refuse = true;
        m_main->AddChild(card)->show();
        tv::CardDirty = true;
        // A card window that keeps unsaved changes stops the editor from opening at all: it was
        // asked to close and no editor instance exists.
        QVERIFY(!tv::showFieldEditor());
        QVERIFY(card->closeAsked > 0);
        QVERIFY(!fEditLab::instance());
        card->refuse = false;
        tv::CardDirty = false;
    }

    // ---- contact-type list editor ----

    void contactTypes()
    {
        TempFolder dir;
        openCardFile(dir.path(QStringLiteral("shop.ddb")), shopDesign(), false);
        // TCoop rows are a type name and an active flag; Agent is stored twice on purpose.
        tv::Db.Execute(QStringLiteral("INSERT INTO TCoop ([Type], Activ) VALUES ('Client', TRUE)"));
        tv::Db.Execute(QStringLiteral("INSERT INTO TCoop ([Type], Activ) VALUES ('Agent', FALSE)"));
        tv::Db.Execute(QStringLiteral("INSERT INTO TCoop ([Type], Activ) VALUES ('Agent', FALSE)"));
        MsgRecorder rec;
        tv::EnterType dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Nature of Connection"));
        QCOMPARE(dlg.ListItem->count(), 3);
        // The list shows all three rows, duplicate included, sorted by name.
        QCOMPARE(dlg.ListItem->item(0)->text(), QStringLiteral("Agent"));   // sorted

        // Reads TCoop in stored order as the type name, with "*" added when the row is active.
        auto types = [] {
            QStringList out;
            dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("SELECT * FROM TCoop"));
            for (; !rs.Eof(); rs.MoveNext())
                out << rs.Fields(QStringLiteral("Type")).toString()
                           + (rs.Fields(QStringLiteral("Activ")).toBool() ? QStringLiteral("*") : QString());
            rs.Close();
            return out;
        };

        // Add: a new type, a duplicate (ignored), another case (added), an apostrophe (refused).
        dlg.EnterText->setText(QStringLiteral("Supplier"));
        // Return adds the type, as the Add button does, and empties the box.
        QTest::keyClick(dlg.EnterText, Qt::Key_Return);
        QVERIFY(dlg.EnterText->text().isEmpty());
        dlg.EnterText->setText(QStringLiteral("Supplier"));
        // The Add handler is called directly; a second "Supplier" is ignored.
        dlg.Command1_Click();
        dlg.EnterText->setText(QStringLiteral("supplier"));
        // Duplicates are matched by case: "supplier" is added as a new row.
        dlg.Command1_Click();
        dlg.EnterText->setText(QStringLiteral("Bob's"));
        dlg.Command1_Click();
        QCOMPARE(rec.lastPrompt(), QStringLiteral("This string cannot contain the apostrophe ( ' ) character"));
        // A blank entry adds nothing.
        dlg.EnterText->setText(QStringLiteral("   "));
        QTest::keyClick(dlg.EnterText, Qt::Key_Return);
        QCOMPARE(types(), (QStringList{"Client*", "Agent", "Agent", "Supplier", "supplier"}));

        // Delete takes the first row of that name only.
        dlg.ListItem->setCurrentRow(0);
        QCOMPARE(dlg.ListItem->currentItem()->text(), QStringLiteral("Agent"));
        // Only the first stored Agent row is deleted; the other stays.
        dlg.Command2_Click();
        QCOMPARE(types(), (QStringList{"Client*", "Agent", "Supplier", "supplier"}));

        // OK marks the selected type active and every other inactive.
        const QList<QListWidgetItem *> found = dlg.ListItem->findItems(QStringLiteral("Supplier"), Qt::MatchExactly);
        dlg.ListItem->setCurrentItem(found.first());
        // OK sets the active flag on the selected type only, clears it on all others, and accepts
        // the dialog.
        dlg.cmdOK_Click();
        QCOMPARE(types(), (QStringList{"Client", "Agent", "Supplier*", "supplier"}));
        // TypeCoop holds the selected type after OK.
        QCOMPARE(dlg.TypeCoop, QStringLiteral("Supplier"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // OK while another copy reads the card file and keeps it from being
    // written: the user is told, the window stays open, and no type is
    // taken as active that the card file does not mark.
    void contactTypeNotStoredIsTold()
    {
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("shop.ddb"));
        openCardFile(path, shopDesign(), false);
        tv::Db.Execute(QStringLiteral("INSERT INTO TCoop ([Type], Activ) VALUES ('Client', TRUE)"));
        tv::Db.Execute(QStringLiteral("INSERT INTO TCoop ([Type], Activ) VALUES ('Agent', FALSE)"));
        MsgRecorder rec;
        tv::EnterType dlg;
        dlg.ListItem->setCurrentItem(dlg.ListItem->findItems(QStringLiteral("Agent"), Qt::MatchExactly).first());
        // The write fails at once while the reader holds the file.
        sqlite3_busy_timeout(tv::Db.handle(), 0);   // the reader stays; waiting changes nothing
        {
            HalfReadStatement reader(path);
            // The reader is closed at the end of this block, after OK has tried to store the
            // choice.
            dlg.cmdOK_Click();
        }
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(QStringLiteral("locked")), qPrintable(rec.lastPrompt()));
        // The failed OK leaves the dialog unaccepted and TypeCoop empty, and Client is still the
        // active type in the file.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(dlg.TypeCoop.isEmpty());
        // Client is still the type the file marks active.
        QCOMPARE(tv::Db.OpenRecordset(QStringLiteral("SELECT [Type] FROM TCoop WHERE Activ")).Fields(0).toString(), QStringLiteral("Client"));
    }
};

// Runs every private slot as a test, with init before and cleanup after each; the .moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFieldEditor)
#include "tst_feditlab.moc"
