// The creation wizard driven through its window: rows, pages, name checks,
// and the OK that builds the new card file and opens it.
#include "TestSupport.h"
#include "design/CreatTable.h"
#include "design/DesignForms.h"
#include "platform/Twips.h"
#include "platform/engine/Dao.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Settings.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

#include <algorithm>

#include <memory>

using tv::CreatTable;
using tv::Main;
using namespace tvtest;

namespace {

struct Design
{
    QString main;
    // page, name, type position
    QList<std::tuple<int, QString, int>> fields;
};

// A child window that may refuse to close; it notes what it saw when asked.
class Form : public QWidget
{
public:
    bool refuse = false;
    int closeAsked = 0;
    bool fileExistedAtClose = false;
    QString openFileAtClose;
    QString newPath;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        ++closeAsked;
        fileExistedAtClose = QFile::exists(newPath);
        openFileAtClose = tv::Db.isOpen() ? tv::Db.Name() : QString();
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Makes a small card file and opens it as the program's card file.
void openOldCardFile(const QString &path)
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Firm");
    d.fields = {{1, QStringLiteral("Town"), tv::FieldText}};
    tv::WriteCardFile(path, d);
    tv::Db = dao::DBEngine::OpenDatabase(path);
    tv::NoDatabase = false;
    tv::CurrentDbPath = path;
    tv::CurrentDbTitle = QFileInfo(path).fileName();
    tv::CurrentCardIndex = 4;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestCreatTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<Main> m_main;
    int m_newCardCalls = 0;
    QString m_newCardOn;          // the open file when the new-card form was asked for
    bool m_newCardNoDatabase = true;

    CreatTable *openWizard(const QString &path)
    {
        CreatTable *w = tv::showCreationWizard(path, QFileInfo(path).fileName());
        QCoreApplication::processEvents();
        return w;
    }

    static void click(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    // Sets the count box with the scroll bar's arrow keys, as a user would.
    static void scrollCountTo(CreatTable *w, int count)
    {
        w->VScroll1->setFocus();
        for (int guard = 0; guard < 50 && w->txtScrol->text().toInt() != count; ++guard) {
            const int before = w->txtScrol->text().toInt();
            QTest::keyClick(w->VScroll1, before < count ? Qt::Key_Up : Qt::Key_Down);
            if (w->txtScrol->text().toInt() == before)
                break;
        }
        QCOMPARE(w->txtScrol->text().toInt(), count);
    }

    static void applyCount(CreatTable *w, int page, int count)
    {
        click(w->cmdPage(page - 1));
        scrollCountTo(w, count);
        click(w->cmdChangeNumF);
    }

    static void typeInto(QLineEdit *box, const QString &text)
    {
        click(box);
        box->selectAll();
        // What no key of the test keyboard types (a NUL, a tab, a letter
        // beyond ASCII) comes in as a paste does.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && c.unicode() < 0x80; }))
            QTest::keyClicks(box, text);
        else
            box->insert(text);
    }

    // Moves the focus out of the box being typed in, which runs its checks.
    static void leaveBox(CreatTable *w)
    {
        click(w->txtNamePage(w->currentPage() - 1));
        QCoreApplication::processEvents();
    }

    static void pickType(QComboBox *list, int pos)
    {
        list->setFocus();
        for (int i = list->currentIndex(); i < pos; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), pos);
    }

    // Types a whole design: the main name, the row counts of each page
    // and the names and types of its rows.
    static void enterDesign(CreatTable *w, const Design &d)
    {
        typeInto(w->MainName, d.main);
        QMap<int, int> rows;
        for (const auto &[page, name, type] : d.fields)
            ++rows[page];
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            applyCount(w, it.key(), it.value());
            QCOMPARE(w->pageBoxes(it.key()).size(), it.value());
        }
        QMap<int, int> next;
        for (const auto &[page, name, type] : d.fields) {
            click(w->cmdPage(page - 1));
            QLineEdit *box = w->pageBoxes(page).at(next[page]++);
            typeInto(box, name);
            pickType(w->lstTypeField(tv::ControlArrayBase::indexOf(box)), type);
        }
    }

    static QStringList boxTexts(CreatTable *w)
    {
        QStringList out;
        for (int page = 1; page <= 10; ++page) {
            for (QLineEdit *b : w->pageBoxes(page))
                out << QStringLiteral("%1:%2").arg(page).arg(b->text());
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        isolateSettings();
        for (const char *k : {"Path", "Name", "Index"})
            tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    }

    void init()
    {
        tvtest::closeCardFile();
        m_newCardCalls = 0;
        m_newCardOn.clear();
        tv::formHooks() = {};
        tv::formHooks().showNewCardForm = [this] {
            ++m_newCardCalls;
            m_newCardOn = tv::Db.isOpen() ? tv::Db.Name() : QString();
            m_newCardNoDatabase = tv::NoDatabase;
        };
        m_main = std::make_unique<Main>();
        m_main->endProcess = [] {};
        m_main->show();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }

    void cleanup()
    {
        m_main.reset();
        tv::formHooks() = {};
        tvtest::closeCardFile();
    }

    // A name pasted into a box longer than the box holds is cut to fit, and
    // the user is told; a name that fits goes in as pasted, silently.
    void pastedNameCutIsTold_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("main field, 11 fit") << "main" << "CompanyName" << "CompanyName";
        QTest::newRow("main field, too long") << "main" << "Company Name Ltd" << "Company Nam";
        QTest::newRow("field, too long") << "field" << "Telephone number" << "Telephone ";
        QTest::newRow("page, too long") << "page" << "Accounts" << "Account";
    }
    void pastedNameCutIsTold()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 1, 1);
        QLineEdit *target = box == QLatin1String("main") ? w->MainName
                            : box == QLatin1String("field") ? w->TextIn(0)
                                                            : w->txtNamePage(0);
        MsgRecorder rec;
        QApplication::clipboard()->setText(pasted);
        click(target);
        target->selectAll();
        QTest::keySequence(target, QKeySequence::Paste);
        QCOMPARE(target->text(), kept);
        if (kept == pasted) {
            QCoreApplication::processEvents();
            QCOMPARE(rec.shown().size(), 0);
        } else {
            QTRY_COMPARE(rec.shown().size(), 1);
            QVERIFY2(rec.lastPrompt().contains(QString::number(kept.size())), qPrintable(rec.lastPrompt()));
        }
    }

    void firstDisplay()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Create Card Fields"));
        QCOMPARE(w->txtScrol->text(), QStringLiteral("1"));
        QCOMPARE(w->VScroll1->value(), 20);
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("1"));
        QVERIFY(w->TextIn(0)->isVisible());
        QCOMPARE(w->lstTypeField(0)->currentText(), QStringLiteral("Text"));
        QStringList types;
        for (int i = 0; i < w->lstTypeField(0)->count(); ++i)
            types << w->lstTypeField(0)->itemText(i);
        QCOMPARE(types, (QStringList{"Text", "Number", "Yes/No", "Date"}));
        QVERIFY(w->txtNamePage(0)->isVisible());
        for (int k = 1; k < 10; ++k)
            QVERIFY(!w->txtNamePage(k)->isVisible());
        QCOMPARE(w->cmdPage(2)->toolTip(), QStringLiteral("Click to Create Card Fields for Card 3"));
        QCOMPARE(w->cmdPage(9)->toolTip(), QStringLiteral("Click to Create Card  Fields for Sheet 10"));
        QCOMPARE(w->cmdPage(3)->toolTip(), QStringLiteral("Click to Create Card Fields for Sheet 4"));
        QCOMPARE(w->CreateData->objectName(), QStringLiteral("CreateData"));
        QCOMPARE(w->TextIn(0)->objectName(), QStringLiteral("TextIn"));
    }

    // A new user builds a card file of several pages and all four field
    // types; the file holds that design and becomes the open card file.
    void createsCardFileFromTheWizard()
    {
        TempFolder dir;
        const QString oldPath = dir.path(QStringLiteral("old.ddb"));
        openOldCardFile(oldPath);
        const QString path = dir.path(QStringLiteral("shop.ddb"));
        MsgRecorder rec;
        CreatTable *w = openWizard(path);
        QPointer<CreatTable> guard(w);

        // Page 3 is filled before page 2, with a blank row in its middle and
        // a sheet name of blanks; page 4 has a name but no rows.
        enterDesign(w, {QStringLiteral("Company"),
                        {{1, "City", tv::FieldText}, {1, "Staff", tv::FieldNumber},
                         {1, "Client", tv::FieldYesNo}, {1, "Visit", tv::FieldDate},
                         {3, "Notes", tv::FieldText}, {3, "", tv::FieldText}, {3, "Due", tv::FieldDate},
                         {2, "Phone", tv::FieldText}, {2, "Rating", tv::FieldNumber}}});
        click(w->cmdPage(0));
        typeInto(w->txtNamePage(0), QStringLiteral("Main"));
        click(w->cmdPage(1));
        typeInto(w->txtNamePage(1), QStringLiteral("Extra"));
        click(w->cmdPage(2));
        typeInto(w->txtNamePage(2), QStringLiteral("   "));
        click(w->cmdPage(3));
        typeInto(w->txtNamePage(3), QStringLiteral("Empty"));
        QVERIFY(rec.shown().isEmpty());

        click(w->CreateData);
        QCoreApplication::processEvents();
        QVERIFY2(rec.shown().isEmpty(), qPrintable(rec.lastPrompt()));
        QVERIFY(!guard || !guard->isVisible());

        // The new file is the open card file.
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(tv::Db.Name(), path);
        QCOMPARE(tv::CurrentDbPath, path);
        QCOMPARE(tv::CurrentDbTitle, QStringLiteral("shop.ddb"));
        QVERIFY(!tv::NoDatabase);
        QCOMPARE(tv::CurrentCardIndex, 1);
        QCOMPARE(m_main->windowTitle(), path);
        QCOMPARE(m_main->ClientLab->text(), QString());
        QCOMPARE(m_main->NumberLab->text(), QString());
        QVERIFY(m_newCardCalls >= 1);
        QCOMPARE(m_newCardOn, path);
        QVERIFY(!m_newCardNoDatabase);

        // Its design rows: main field, the sheet rows of pages with fields
        // in page order (blanks count as no name), then the fields.
        dao::Recordset rs = tv::Db.OpenRecordset(QStringLiteral("Location"), dao::dbOpenTable);
        QStringList rows;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QVariant name = rs.Fields(QStringLiteral("Name"));
            rows << QStringLiteral("%1|%2|%3")
                        .arg(name.isNull() ? QStringLiteral("<null>") : name.toString())
                        .arg(rs.Fields(QStringLiteral("Tab")).toInt())
                        .arg(rs.Fields(QStringLiteral("Type")).toInt());
        }
        rs.Close();
        QCOMPARE(rows, (QStringList{"Company|0|0", "Main|1|1", "Extra|2|1", "<null>|3|1", "City|1|2", "Staff|1|3",
                                    "Client|1|4", "Visit|1|5", "Phone|2|2", "Rating|2|3", "Notes|3|2", "Due|3|5"}));

        QStringList columns;
        const dao::TableDef cards = tv::Db.TableDefs()[QStringLiteral("MainData")];
        for (const dao::Field &f : cards.Fields())
            columns << QStringLiteral("%1:%2:%3").arg(f.Name).arg(f.Type).arg(f.Type == dao::dbText ? f.Size : 0);
        QCOMPARE(columns, (QStringList{"Index@:4:0", "Company:10:150", "City:10:200", "Staff:7:0", "Client:1:0",
                                       "Visit:8:0", "Phone:10:200", "Rating:7:0", "Notes:10:200", "Due:8:0",
                                       "Remarks:12:0"}));
        for (const char *t : {"CityT", "PhoneT", "NotesT"})
            QVERIFY2(tv::Db.TableDefs().contains(QString::fromLatin1(t)), t);
        QVERIFY(!tv::Db.TableDefs().contains(QStringLiteral("StaffT")));
        QStringList dateColumns;
        const dao::TableDef dates = tv::Db.TableDefs()[QStringLiteral("TableDatesRemainder")];
        for (const dao::Field &f : dates.Fields())
            dateColumns << f.Name;
        QCOMPARE(dateColumns, (QStringList{"Index", "Visit", "VisitAgents", "Due", "DueAgents"}));
        QStringList dateRows;
        dao::Recordset support = tv::Db.OpenRecordset(QStringLiteral("SupportRemainder"), dao::dbOpenTable);
        for (; !support.Eof(); support.MoveNext())
            dateRows << support.Fields(QStringLiteral("Name")).toString();
        support.Close();
        QCOMPARE(dateRows, (QStringList{"Visit", "Due"}));
        QVERIFY(tv::Db.TableDefs().contains(QStringLiteral("tArchiv")));
    }

    // A name the box takes is a name the card file takes: ten family emoji
    // (eighty UTF-16 units) as the main field, a text field and a date field.
    void namesTheBoxesTakeAreMade()
    {
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("emoji.ddb"));
        MsgRecorder rec;
        CreatTable *w = openWizard(path);
        QPointer<CreatTable> guard(w);
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString main = family.repeated(11);
        const QString text = family.repeated(10);
        const QString date = family.repeated(9) + QStringLiteral("d");
        enterDesign(w, {main, {{1, text, tv::FieldText}, {1, date, tv::FieldDate}}});
        QCOMPARE(w->MainName->text(), main);
        click(w->CreateData);
        QCoreApplication::processEvents();
        QVERIFY2(rec.shown().isEmpty(), qPrintable(rec.lastPrompt()));
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(tv::Db.Name(), path);
        QStringList columns;
        for (const dao::Field &f : tv::Db.TableDefs()[QStringLiteral("MainData")].Fields())
            columns << f.Name;
        QCOMPARE(columns, (QStringList{QStringLiteral("Index@"), main, text, date, QStringLiteral("Remarks")}));
        QVERIFY(tv::Db.TableDefs().contains(text + u'T'));
    }

    void applyCount_data()
    {
        QTest::addColumn<QList<QPoint>>("setup");   // (page, count) applied first
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("total");
        QTest::newRow("page 1 keeps one row") << QList<QPoint>{{1, 3}} << 1 << 0 << 1 << 1;
        QTest::newRow("page 2 may be emptied") << QList<QPoint>{{2, 3}} << 2 << 0 << 0 << 1;
        QTest::newRow("capped at 100 in all")
            << QList<QPoint>{{1, 21}, {2, 21}, {3, 21}, {4, 21}, {5, 6}, {6, 5}} << 6 << 21 << 10 << 100;
        QTest::newRow("a full design takes no more")
            << QList<QPoint>{{1, 21}, {2, 21}, {3, 21}, {4, 21}, {5, 16}} << 6 << 3 << 0 << 100;
    }
    void applyCount()
    {
        QFETCH(QList<QPoint>, setup);
        QFETCH(int, page);
        QFETCH(int, request);
        QFETCH(int, rows);
        QFETCH(int, total);
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        for (const QPoint &p : setup)
            applyCount(w, p.x(), p.y());
        applyCount(w, page, request);
        QCOMPARE(w->pageBoxes(page).size(), rows);
        QCOMPARE(w->txtScrol->text(), QString::number(rows));
        QCOMPARE(w->VScroll1->value(), 21 - rows);
        int all = 0;
        for (int k = 1; k <= 10; ++k)
            all += w->pageBoxes(k).size();
        QCOMPARE(all, total);
        for (QLineEdit *b : w->pageBoxes(page))
            QVERIFY(b->isVisible());
    }

    // The count box takes typed digits (over the count it shows), Up and
    // Down step it, and Enter there applies it.
    void countBoxByKeyboard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("arrowSteps");   // Up for positive, Down for negative
        QTest::addColumn<int>("rows");
        QTest::newRow("digits") << QStringLiteral("3") << 0 << 3;
        QTest::newRow("two digits") << QStringLiteral("12") << 0 << 12;
        QTest::newRow("more than a page holds") << QStringLiteral("99") << 0 << 21;
        QTest::newRow("digits then Up") << QStringLiteral("4") << 2 << 6;
        QTest::newRow("digits then Down") << QStringLiteral("5") << -2 << 3;
    }
    void countBoxByKeyboard()
    {
        QFETCH(QString, typed);
        QFETCH(int, arrowSteps);
        QFETCH(int, rows);
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        click(w->cmdPage(1));
        w->txtScrol->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), w->txtScrol);
        QTest::keyClicks(w->txtScrol, typed);
        for (int i = 0; i < std::abs(arrowSteps); ++i)
            QTest::keyClick(w->txtScrol, arrowSteps > 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(w->VScroll1->value(), 21 - rows);
        QTest::keyClick(w->txtScrol, Qt::Key_Return);
        QCOMPARE(w->pageBoxes(2).size(), rows);
        QCOMPARE(w->txtScrol->text(), QString::number(rows));
    }

    void rowsArePlacedAndTakenBack()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 2, 8);
        QList<QLineEdit *> boxes = w->pageBoxes(2);
        QLineEdit *eighth = boxes.at(7);
        const int eighthIndex = tv::ControlArrayBase::indexOf(eighth);
        QCOMPARE(eighth->pos(), QPoint(tv::twipsToPx(3245), tv::twipsToPx(1485)));
        QCOMPARE(w->lstTypeField(eighthIndex)->pos(), QPoint(tv::twipsToPx(4645), tv::twipsToPx(1485)));
        QCOMPARE(boxes.at(1)->pos(), QPoint(tv::twipsToPx(45), tv::twipsToPx(1820)));

        for (int i = 0; i < 8; ++i)
            typeInto(boxes.at(i), QStringLiteral("F%1").arg(i + 1));
        const QList<int> dropped = {tv::ControlArrayBase::indexOf(boxes.at(4)), tv::ControlArrayBase::indexOf(boxes.at(5)),
                                    tv::ControlArrayBase::indexOf(boxes.at(6)), eighthIndex};
        applyCount(w, 2, 4);
        QCOMPARE(w->pageBoxes(2).size(), 4);
        for (int index : dropped) {
            QVERIFY(!w->TextIn.get(index));
            QVERIFY(!w->lstTypeField.get(index));
        }
        applyCount(w, 2, 6);
        boxes = w->pageBoxes(2);
        QCOMPARE(boxes.size(), 6);
        QCOMPARE(boxes.at(3)->text(), QStringLiteral("F4"));
        for (int i : {4, 5}) {
            QVERIFY(tv::ControlArrayBase::indexOf(boxes.at(i)) > eighthIndex);
            QCOMPARE(boxes.at(i)->text(), QString());
            QCOMPARE(w->lstTypeField(tv::ControlArrayBase::indexOf(boxes.at(i)))->currentText(), QStringLiteral("Text"));
        }
    }

    void pageSwitching()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 3, 2);
        click(w->cmdPage(4));
        QCOMPARE(w->txtScrol->text(), QStringLiteral("0"));
        QCOMPARE(w->VScroll1->value(), 21);
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("5"));
        click(w->cmdPage(2));
        QCOMPARE(w->txtScrol->text(), QStringLiteral("2"));
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("3"));
        QVERIFY(!w->TextIn(0)->isVisible());
        for (QLineEdit *b : w->pageBoxes(3))
            QVERIFY(b->isVisible());
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(w->txtNamePage(k)->isVisible(), k == 2);
            QCOMPARE(w->cmdPage(k)->palette().color(QPalette::ButtonText),
                     k == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        }
    }

    void nameChecks_data()
    {
        QTest::addColumn<bool>("mainBox");        // else the second field box
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("left");        // text left in the box
        const QString forbidden = QStringLiteral("This string cannot contain any of the following characters:\r\n")
            + QString(23, u' ') + QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\" ");
        const QString exists = QStringLiteral("This name already exists!\r\nPlease select a different name.");
        const QString info = QStringLiteral("Please select a different name.");
        // The main name is "Company" and the first field "City" unless typed here.
        QTest::newRow("main: forbidden") << true << "Ab(c" << forbidden << "Telvora" << "Ab(c";
        QTest::newRow("field: forbidden") << false << "x;y" << forbidden << "Telvora" << "x;y";
        // A refused name stays in its box, for the user to mend.
        QTest::newRow("main: Index@") << true << "Index@" << info << "Info" << "Index@";
        QTest::newRow("field: Index@") << false << "Index@" << info << "Info" << "Index@";
        QTest::newRow("main: a field in other case") << true << "CITY" << exists << "Telvora" << "CITY";
        QTest::newRow("field: the main name") << false << "Company" << exists << "Telvora" << "Company";
        QTest::newRow("field: another field") << false << "City" << exists << "Telvora" << "City";
        const QString control = QStringLiteral("A name cannot contain control characters (such as NUL, a tab or a line break).");
        const QString nul = QStringLiteral("Co") + QChar(0) + u'x';
        QTest::newRow("main: NUL") << true << nul << control << "Telvora" << nul;
        QTest::newRow("field: tab") << false << "a\tb" << control << "Telvora" << "a\tb";
    }
    void nameChecks()
    {
        QFETCH(bool, mainBox);
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QFETCH(QString, left);
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 1, 2);
        typeInto(w->MainName, QStringLiteral("Company"));
        typeInto(w->TextIn(0), QStringLiteral("City"));
        QLineEdit *box = mainBox ? w->MainName : w->pageBoxes(1).at(1);
        leaveBox(w);

        MsgRecorder rec;
        typeInto(box, typed);
        leaveBox(w);
        QCOMPARE(rec.shown().size(), 1);
        QCOMPARE(rec.shown().first().prompt, prompt);
        QCOMPARE(rec.shown().first().title, title);
        QCOMPARE(box->text(), left);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->selectedText(), left);
    }

    // Clicking OK straight from a box with a refused name: the refusal is
    // the only answer, and nothing is built from the emptied row.
    void refusedNameStopsTheOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("words");
        QTest::newRow("name used twice") << "City" << "already exists";
        QTest::newRow("forbidden character") << "Ci/ty" << "cannot contain";
        QTest::newRow("Index@") << "Index@" << "different name";
    }
    void refusedNameStopsTheOk()
    {
        QFETCH(QString, typed);
        QFETCH(QString, words);
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("new.ddb"));
        CreatTable *w = openWizard(path);
        enterDesign(w, {QStringLiteral("Company"), {{1, "City", tv::FieldText}, {1, "Phone", tv::FieldText}}});
        leaveBox(w);
        MsgRecorder rec;
        typeInto(w->pageBoxes(1).at(1), typed);
        click(w->CreateData);
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(words), qPrintable(rec.lastPrompt()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
        QCOMPARE(w->pageBoxes(1).size(), 2);
        QCOMPARE(tv::CurrentDbPath, QString());
    }

    void everyForbiddenCharacterIsRefused()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        const QString chars = tv::ForbiddenNameChars();
        QCOMPARE(chars.size(), 25);
        for (const QChar c : chars) {
            MsgRecorder rec;
            typeInto(w->TextIn(0), QStringLiteral("ab") + c);
            leaveBox(w);
            QCOMPARE(rec.shown().size(), 1);
            QVERIFY(rec.lastPrompt().startsWith(QStringLiteral("This string cannot contain")));
        }
        MsgRecorder rec;
        typeInto(w->TextIn(0), QStringLiteral("a-b_c #$@"));
        leaveBox(w);
        QVERIFY(rec.shown().isEmpty());
    }

    void okNeedsMainAndFirstField_data()
    {
        QTest::addColumn<QString>("mainName");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no main name") << "   " << "Please enter a name for your main field.";
        QTest::newRow("no first field") << "Company" << "Please enter a name for your first field.";
    }
    void okNeedsMainAndFirstField()
    {
        QFETCH(QString, mainName);
        QFETCH(QString, prompt);
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("new.ddb"));
        CreatTable *w = openWizard(path);
        typeInto(w->MainName, mainName);
        applyCount(w, 2, 1);
        typeInto(w->pageBoxes(2).at(0), QStringLiteral("Phone"));
        MsgRecorder rec;
        click(w->CreateData);
        QCOMPARE(rec.shown().size(), 1);
        QCOMPARE(rec.lastPrompt(), prompt);
        QCOMPARE(rec.shown().first().title, QStringLiteral("Info"));
        QCOMPARE(rec.shown().first().style & 0x70, int(tv::vbInformation));
        QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), mainName.trimmed().isEmpty() ? w->MainName : w->TextIn(0));
        QCOMPARE(w->pageBoxes(2).at(0)->text(), QStringLiteral("Phone"));
    }

    // A name holding a control character is refused with the name itself,
    // its control characters shown as the signs that stand for them.
    void controlCharacterNamesTheField_data()
    {
        QTest::addColumn<QString>("mainName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("tab in a field") << "Company" << "a\tb" << "The name \"a\u2409b\" contains a control character.";
        QTest::newRow("NUL in the main field") << QStringLiteral("Co") + QChar(0) + u'x' << "City"
                                               << "The name \"Co\u2400x\" contains a control character.";
        QTest::newRow("line break in a field") << "Company" << "Ci\r\nty" << "The name \"Ci\u240D\u240Aty\" contains a control character.";
        QTest::newRow("C1 control in a field") << "Company" << "Ci\u0085ty" << "The name \"Ci\uFFFDty\" contains a control character.";
    }
    void controlCharacterNamesTheField()
    {
        QFETCH(QString, mainName);
        QFETCH(QString, field);
        QFETCH(QString, message);
        tv::CardFileDesign d;
        d.mainField = mainName;
        d.fields = {{1, QStringLiteral("Phone"), tv::FieldText}, {1, field, tv::FieldText}};
        try {
            tv::CheckCardFileDesign(d);
            QFAIL("the design was taken");
        } catch (const tv::DesignError &err) {
            QCOMPARE(err.message(), message);
        }
    }

    // Names the engine would refuse in the file are refused at OK, before
    // anything is made, with the focus on the field at fault.
    void designRefusedBeforeAnythingIsMade_data()
    {
        QTest::addColumn<QString>("mainName");
        QTest::addColumn<QStringList>("page1");    // name:type position
        QTest::addColumn<QStringList>("page2");
        QTest::addColumn<QString>("fault");        // text of the box that gets the focus
        QTest::addColumn<int>("faultPage");
        QTest::addColumn<QString>("words");        // part of the message
        QTest::newRow("case variants") << "Company" << QStringList{"City:0", "Phone:0"} << QStringList{"CITY:1"}
                                       << "CITY" << 2 << "used twice";
        QTest::newRow("main name in other case") << "Company" << QStringList{"company:0"} << QStringList{}
                                                 << "company" << 1 << "used twice";
        QTest::newRow("Remarks") << "Company" << QStringList{"City:0", "remarks:0"} << QStringList{}
                                 << "remarks" << 1 << "Remarks";
        QTest::newRow("date field Index") << "Company" << QStringList{"City:0"} << QStringList{"Index:3"}
                                          << "Index" << 2 << "Index";
        QTest::newRow("date and its agents") << "Company" << QStringList{"Due:3", "DueAgents:0"} << QStringList{}
                                             << "DueAgents" << 1 << "agents";
        QTest::newRow("value list on a fixed table") << "Company" << QStringList{"City:0", "Agen:0"}
                                                     << QStringList{} << "Agen" << 1 << "AgenT";
        QTest::newRow("reserved engine name") << "Company" << QStringList{"sqlite_a:1"} << QStringList{}
                                              << "sqlite_a" << 1 << "sqlite_";
        // Told apart by letter case only as the engine folds it.
        QTest::newRow("long s") << "Company" << QStringList{"State:0", "ſtate:1"} << QStringList{}
                                << "ſtate" << 1 << "The name \"ſtate\" is used twice.";
        QTest::newRow("final sigma") << "Company" << QStringList{"City:0"} << QStringList{"ΟΔΌΣ:0", "οδός:0"}
                                     << "οδός" << 2 << "used twice";
        QTest::newRow("micro sign") << "Company" << QStringList{"µm:0", "μm:2"} << QStringList{}
                                    << "μm" << 1 << "used twice";
        QTest::newRow("main name with long s") << "ſtate" << QStringList{"State:0"} << QStringList{}
                                               << "State" << 1 << "used twice";
    }
    void designRefusedBeforeAnythingIsMade()
    {
        QFETCH(QString, mainName);
        QFETCH(QStringList, page1);
        QFETCH(QStringList, page2);
        QFETCH(QString, fault);
        QFETCH(int, faultPage);
        QFETCH(QString, words);
        TempFolder dir;
        const QString oldPath = dir.path(QStringLiteral("old.ddb"));
        openOldCardFile(oldPath);
        const QString path = dir.path(QStringLiteral("new.ddb"));
        CreatTable *w = openWizard(path);
        Design d{mainName, {}};
        for (const QString &f : page1)
            d.fields.append({1, f.section(u':', 0, 0), f.section(u':', 1).toInt()});
        for (const QString &f : page2)
            d.fields.append({2, f.section(u':', 0, 0), f.section(u':', 1).toInt()});
        enterDesign(w, d);
        click(w->cmdPage(faultPage == 1 ? 1 : 0));   // start from the other page
        const QStringList before = boxTexts(w);

        MsgRecorder rec;
        click(w->CreateData);
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(words), qPrintable(rec.lastPrompt()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
        QCOMPARE(boxTexts(w), before);
        QCOMPARE(w->currentPage(), faultPage);
        auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), fault);
        QCOMPARE(tv::Db.Name(), oldPath);
        QCOMPARE(tv::CurrentDbPath, oldPath);
        QCOMPARE(m_newCardCalls, 0);
    }

    // OK drops the blank rows before it checks the design; when the design
    // is then refused, the rows left close up and new rows go after them.
    void rowsLeftAfterRefusedOkStayInPlace()
    {
        TempFolder dir;
        const QString path = dir.path(QStringLiteral("new.ddb"));
        CreatTable *w = openWizard(path);
        enterDesign(w, {QStringLiteral("Company"),
                        {{1, "City", tv::FieldText}, {1, "  ", tv::FieldText}, {1, "CITY", tv::FieldNumber}}});
        MsgRecorder rec;
        click(w->CreateData);
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(boxTexts(w), (QStringList{"1:City", "1:CITY"}));
        QCOMPARE(w->txtScrol->text(), QStringLiteral("2"));
        QLineEdit *second = w->pageBoxes(1).at(1);
        QCOMPARE(second->pos(), QPoint(tv::twipsToPx(45), tv::twipsToPx(1820)));
        QCOMPARE(w->lstTypeField(tv::ControlArrayBase::indexOf(second))->currentIndex(), int(tv::FieldNumber));
        QCOMPARE(w->lstTypeField(tv::ControlArrayBase::indexOf(second))->pos(),
                 QPoint(tv::twipsToPx(1445), tv::twipsToPx(1820)));
        applyCount(w, 1, 3);
        QCOMPARE(w->pageBoxes(1).at(2)->pos(), QPoint(tv::twipsToPx(45), tv::twipsToPx(2155)));
    }

    // The other windows close before the file is made; one that stays open
    // stops the build.
    void otherWindowsCloseFirst_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("window closes") << false;
        QTest::newRow("window stays open") << true;
    }
    void otherWindowsCloseFirst()
    {
        QFETCH(bool, refuse);
        TempFolder dir;
        const QString oldPath = dir.path(QStringLiteral("old.ddb"));
        openOldCardFile(oldPath);
        const QString path = dir.path(QStringLiteral("new.ddb"));
        auto *form = new Form;
        form->refuse = refuse;
        form->newPath = path;
        QPointer<QMdiSubWindow> formSub = m_main->AddChild(form);
        formSub->show();
        CreatTable *w = openWizard(path);
        QPointer<CreatTable> guard(w);
        enterDesign(w, {QStringLiteral("Company"), {{1, "City", tv::FieldText}}});

        MsgRecorder rec;
        click(w->CreateData);
        QCOMPARE(form->closeAsked, 1);
        // It was asked while the file it belongs to was still the open one.
        QVERIFY(!form->fileExistedAtClose);
        QCOMPARE(form->openFileAtClose, oldPath);
        if (refuse) {
            QVERIFY(!QFile::exists(path));
            QVERIFY(guard && guard->isVisible());
            QCOMPARE(tv::Db.Name(), oldPath);
            QCOMPARE(tv::CurrentDbPath, oldPath);
            QCOMPARE(boxTexts(w), QStringList{"1:City"});
            form->refuse = false;
        } else {
            QVERIFY(!formSub || formSub->isHidden());
            QCOMPARE(tv::Db.Name(), path);
        }
        QVERIFY(rec.shown().isEmpty());
    }

    // A build the engine refuses says why and leaves everything as it was.
    void failedBuildLeavesEverything_data()
    {
        QTest::addColumn<bool>("fileAppears");
        QTest::addColumn<QString>("words");
        QTest::newRow("file made meanwhile") << true << "already exists";
        QTest::newRow("folder missing") << false << "could not be created";
    }
    void failedBuildLeavesEverything()
    {
        QFETCH(bool, fileAppears);
        QFETCH(QString, words);
        TempFolder dir;
        const QString oldPath = dir.path(QStringLiteral("old.ddb"));
        openOldCardFile(oldPath);
        const QString path = fileAppears ? dir.path(QStringLiteral("new.ddb")) : dir.path(QStringLiteral("gone/new.ddb"));
        CreatTable *w = openWizard(path);
        enterDesign(w, {QStringLiteral("Company"), {{1, "City", tv::FieldText}, {2, "Visit", tv::FieldDate}}});
        if (fileAppears) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("someone else's");
        }
        m_main->setWindowTitle(oldPath);
        const QStringList before = boxTexts(w);

        MsgRecorder rec;
        click(w->CreateData);
        QCOMPARE(rec.shown().size(), 1);
        QVERIFY2(rec.lastPrompt().contains(words), qPrintable(rec.lastPrompt()));
        QVERIFY(rec.lastPrompt().contains(QStringLiteral("could not be created")));
        if (fileAppears)
            QCOMPARE(fileBytes(path), QByteArray("someone else's"));
        else
            QVERIFY(!QFile::exists(path));
        QVERIFY(w->isVisible());
        QCOMPARE(boxTexts(w), before);
        QCOMPARE(w->MainName->text(), QStringLiteral("Company"));
        QVERIFY(tv::Db.isOpen());
        QCOMPARE(tv::Db.Name(), oldPath);
        QCOMPARE(tv::CurrentDbPath, oldPath);
        QCOMPARE(tv::CurrentCardIndex, 4);
        QVERIFY(!tv::NoDatabase);
        QCOMPARE(m_main->windowTitle(), oldPath);
        QCOMPARE(m_newCardCalls, 0);
    }

    // Coming back to the wizard from another window finds it as it was left.
    void reactivationKeepsRows()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        enterDesign(w, {QStringLiteral("Company"),
                        {{1, "City", tv::FieldText}, {2, "A", tv::FieldText}, {2, "B", tv::FieldNumber},
                         {2, "C", tv::FieldDate}}});
        click(w->cmdPage(1));
        const QStringList before = boxTexts(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(sub);

        auto *other = new QWidget;
        QMdiSubWindow *otherSub = m_main->AddChild(other);
        otherSub->show();
        m_main->mdiArea()->setActiveSubWindow(otherSub);
        QCOMPARE(m_main->mdiArea()->activeSubWindow(), otherSub);
        m_main->mdiArea()->setActiveSubWindow(sub);
        QCOMPARE(m_main->mdiArea()->activeSubWindow(), sub);
        // File > New again while the wizard is open brings it back too.
        QCOMPARE(openWizard(dir.path(QStringLiteral("other.ddb"))), w);
        QCOMPARE(w->MyPassCreate, dir.path(QStringLiteral("other.ddb")));

        QCOMPARE(boxTexts(w), before);
        QCOMPARE(w->currentPage(), 2);
        QCOMPARE(w->lblCurPage->text(), QStringLiteral("2"));
        QCOMPARE(w->txtScrol->text(), QStringLiteral("3"));
        QVERIFY(!w->TextIn(0)->isVisible());
        for (QLineEdit *b : w->pageBoxes(2))
            QVERIFY(b->isVisible());
        // Applying the count as shown changes no row.
        click(w->cmdChangeNumF);
        QCOMPARE(boxTexts(w), before);
    }

    void cancelChangesNothing()
    {
        TempFolder dir;
        const QString oldPath = dir.path(QStringLiteral("old.ddb"));
        openOldCardFile(oldPath);
        m_main->setWindowTitle(oldPath);
        const QString path = dir.path(QStringLiteral("new.ddb"));
        CreatTable *w = openWizard(path);
        QPointer<CreatTable> guard(w);
        enterDesign(w, {QStringLiteral("Company"), {{1, "City", tv::FieldText}}});
        MsgRecorder rec;
        click(w->CancelData);
        // File > New at once afterwards starts from a fresh wizard.
        CreatTable *again = openWizard(path);
        QVERIFY(!guard || again != guard);
        QCOMPARE(again->MainName->text(), QString());
        QCOMPARE(boxTexts(again), QStringList{"1:"});
        QTRY_VERIFY(!guard);
        QVERIFY(rec.shown().isEmpty());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(tv::Db.Name(), oldPath);
        QCOMPARE(tv::CurrentDbPath, oldPath);
        QCOMPARE(tv::CurrentCardIndex, 4);
        QCOMPARE(m_main->windowTitle(), oldPath);
        QCOMPARE(m_newCardCalls, 0);
        QVERIFY(QDir(dir.root()).entryList(QDir::Files) == QStringList{"old.ddb"});
    }

    void enterMovesAlongThePage()
    {
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 1, 3);
        const QList<QLineEdit *> boxes = w->pageBoxes(1);
        typeInto(w->MainName, QStringLiteral("Company"));
        QTest::keyClick(w->MainName, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), boxes.at(0));
        QTest::keyClick(boxes.at(0), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), boxes.at(1));
        click(boxes.at(2));
        QTest::keyClick(boxes.at(2), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), boxes.at(0));
    }

    // Tab walks the main name, the rows of the page shown (each name before
    // its type), the buttons, and starts again at the page's name; the rows
    // made after the window count as well as the designed one.
    void tabWalksTheRowsInOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("page 1") << 1;
        QTest::newRow("page 2") << 2;
    }
    void tabWalksTheRowsInOrder()
    {
        QFETCH(int, page);
        MsgRecorder rec;
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        applyCount(w, 1, 3);
        applyCount(w, 2, 2);
        click(w->cmdPage(page - 1));
        QList<QWidget *> expected{w->MainName};
        for (QLineEdit *box : w->pageBoxes(page))
            expected << box << w->lstTypeField(tv::ControlArrayBase::indexOf(box));
        QCOMPARE(expected.size(), 1 + 2 * (page == 1 ? 3 : 2));
        expected << w->CreateData << w->CancelData << w->CmdHelp << w->txtNamePage(page - 1);
        w->MainName->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked{QApplication::focusWidget()};
        while (walked.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked, expected);
    }

    void namesKeepToTheirBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("length");
        QTest::newRow("main name") << "MainName" << 11;
        QTest::newRow("field name") << "TextIn" << 10;
        QTest::newRow("sheet name") << "txtNamePage" << 7;
    }
    void namesKeepToTheirBoxes()
    {
        QFETCH(QString, box);
        QFETCH(int, length);
        TempFolder dir;
        CreatTable *w = openWizard(dir.path(QStringLiteral("new.ddb")));
        QLineEdit *target = box == QLatin1String("MainName") ? w->MainName
            : box == QLatin1String("TextIn")                  ? w->TextIn(0)
                                                              : w->txtNamePage(0);
        typeInto(target, QStringLiteral("abcdefghijklmnopqrst"));
        QCOMPARE(target->text(), QStringLiteral("abcdefghijklmnopqrst").left(length));
        // A pasted emoji counts as one character; one that does not fit is
        // left out whole.
        const QString letters = QStringLiteral("abcdefghijklmnopqrst").left(length - 1);
        target->clear();
        target->insert(letters + QStringLiteral("\U0001F600"));
        QCOMPARE(target->text(), letters + QStringLiteral("\U0001F600"));
        target->clear();
        target->insert(QStringLiteral("\U0001F600") + letters);
        QCOMPARE(target->text(), QStringLiteral("\U0001F600") + letters);
        target->clear();
        target->insert(letters + QStringLiteral("z\U0001F600"));
        QCOMPARE(target->text(), letters + u'z');
    }
};

QTEST_MAIN(TestCreatTable)
#include "tst_creattable.moc"
