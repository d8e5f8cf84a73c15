// Laying out a card form's field controls from the design rows.
#include "cards/DateCtrl.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "store/CardLayout.h"
#include "store/Global.h"
#include "tests/support/TestSupport.h"

#include <QPointer>
#include <QtTest>

using namespace tv;

// One Location design row; name is a QVariant so a null name can be written, tab is the page, and
// type is one of the enum codes below.
struct Row
{
    QVariant name;
    int tab;
    int type;
};
// Lets a list of rows be a QTest data column.
Q_DECLARE_METATYPE(QList<Row>)

namespace {
// The same Type codes the card file builder writes into Location.
enum { Main = 0, Page = 1, Text = 2, Number = 3, YesNo = 4, Date = 5 };

// A card form as the layout sees it: the designed element 0 of every set.
struct CardHost
{
    QWidget mainWindow;
    // The seek box on the main window; its right edge (1500 + 1200 twips) is where the page tabs
    // are expected to start from.
    QLineEdit *seek = new QLineEdit(&mainWindow);
    QWidget window;
    // Receives the main field's name as its text.
    QLabel *nameCard = new QLabel(&window);
    ControlArray<QLabel> NameLab{QStringLiteral("NameLab"), new QLabel(&window)};
    ControlArray<QLineEdit> NameText{QStringLiteral("NameText"), new QLineEdit(&window)};
    ControlArray<MaskEdBox> NameNumber{QStringLiteral("NameNumber"), new MaskEdBox(&window)};
    ControlArray<QCheckBox> NameCheck{QStringLiteral("NameCheck"), new QCheckBox(&window)};
    ControlArray<DateCtrl> NameDate{QStringLiteral("NameDate"), new DateCtrl(&window)};
    ControlArray<QPushButton> Tab{QStringLiteral("Tab"), new QPushButton(&window)};
    // Filled by the layout with each page's captions and inputs; showPage and the count checks
    // read them.
    ptrArray captions;
    ptrArray inputs;
    CardFieldForm form;

    explicit CardHost(const QString &formName = QStringLiteral("ShowTable"))
    {
        // Horizontal values are in twips, while the top (4) and height (19) are plain pixels.
        seek->setGeometry(twipsToPx(1500), 4, twipsToPx(1200), 19);
        window.resize(twipsToPx(9480), twipsToPx(4740));
        // The designed text box at left 1215, top 960, width 1815 twips is the origin and base
        // width of the grid the tests expect.
        NameText(0)->setGeometry(twipsToPx(1215), twipsToPx(960), twipsToPx(1815), twipsToPx(285));
        NameNumber(0)->setGeometry(twipsToPx(1215), twipsToPx(1260), twipsToPx(1815), twipsToPx(285));
        // Twelve 9s let a number box take up to 12 digits and nothing else.
        NameNumber(0)->setMask(QStringLiteral("999999999999"));
        NameCheck(0)->setGeometry(twipsToPx(1215), twipsToPx(1560), twipsToPx(900), twipsToPx(255));
        NameDate(0)->move(twipsToPx(1215), twipsToPx(1860));
        NameLab(0)->setGeometry(twipsToPx(200), twipsToPx(960), twipsToPx(1000), twipsToPx(255));
        Tab(0)->setGeometry(0, 0, twipsToPx(1000), twipsToPx(255));
        // Hidden at design time; the layout is expected to show it.
        Tab(0)->hide();
        // Built after the geometry is set, so the layout reads the designed positions.
        form = CardFieldForm{formName, &NameLab, &NameText, &NameNumber, &NameCheck, &NameDate, &Tab, nameCard, seek};
        // Shown so that isVisible and isVisibleTo reflect what the layout hides and shows.
        window.show();
    }

    // Reads the design rows from the global Db that openDesign set.
    void layout() { LoadCardFieldControls(form, captions, inputs); }
    void showPage(int p)
    {
        // Hides everything and then shows page p, as switching to another page would.
        captions.HideAll();
        inputs.HideAll();
        captions.Show(p);
        inputs.Show(p);
    }
    int tab0LeftTw() const { return pxToTwips(Tab.get(0)->x()); }
};

QPoint posTw(const QWidget *w)
{
    return {pxToTwips(w->x()), pxToTwips(w->y())};
}
// Expected twips go through the same twips-to-pixels-to-twips rounding as real positions; raw
// twips would fail whenever they do not map to whole pixels.
QPoint expectTw(int left, int top)
{
    return {pxToTwips(twipsToPx(left)), pxToTwips(twipsToPx(top))};
}
}  // namespace

class TestCardLayout : public QObject
{
    Q_OBJECT

    tvtest::TempFolder m_folder;
    // Numbers the files d1.ddb, d2.ddb, and so on, so each design gets a fresh file.
    int m_files = 0;

    // A card file holding only the design rows, made the open card file.
    void openDesign(const QList<Row> &rows)
    {
        // The previous design's database is closed before the global is replaced.
        if (Db.isOpen())
            Db.Close();
        dao::Database db = dao::DBEngine::Workspaces(0).CreateDatabase(m_folder.path(QStringLiteral("d%1.ddb").arg(++m_files)));
        dao::TableDef td = db.CreateTableDef(QStringLiteral("Location"));
        td.Fields().Append(td.CreateField(QStringLiteral("Name"), dao::dbText));
        td.Fields().Append(td.CreateField(QStringLiteral("Tab"), dao::dbLong));
        td.Fields().Append(td.CreateField(QStringLiteral("Type"), dao::dbLong));
        db.TableDefs().Append(td);
        // A dynaset is opened so rows can be added.
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("Location"), dao::dbOpenDynaset);
        for (const Row &r : rows) {
            rs.AddNew();
            rs.setValue(QStringLiteral("Name"), r.name);
            rs.setValue(QStringLiteral("Tab"), r.tab);
            rs.setValue(QStringLiteral("Type"), r.type);
            rs.Update();
        }
        rs.Close();
        // Makes this the open card file that LoadCardFieldControls reads.
        Db = db;
    }

    // The builder's row order: main field, named pages, then the fields.
    static QList<Row> design(const QMap<int, QList<int>> &fieldTypes, const QMap<int, QVariant> &pageNames = {})
    {
        QList<Row> rows{{QStringLiteral("Company"), 0, Main}};
        // QMap iterates keys in ascending order, so page rows come in page order. A page missing
        // from pageNames gets a null name.
        for (auto it = fieldTypes.begin(); it != fieldTypes.end(); ++it)
            rows.append({pageNames.value(it.key()), it.key(), Page});
        for (auto it = fieldTypes.begin(); it != fieldTypes.end(); ++it) {
            int i = 0;
            for (int type : it.value())
                rows.append({QStringLiteral("F%1_%2").arg(it.key()).arg(++i), it.key(), type});
        }
        return rows;
    }

private slots:
    void initTestCase() { tvtest::isolateSettings(); }
    void cleanupTestCase()
    {
        // Closes the global database left open by the last test.
        if (Db.isOpen())
            Db.Close();
    }

    void fieldPositions_data()
    {
        QTest::addColumn<int>("count");     // text fields on page 1
        QTest::addColumn<int>("field");     // field checked
        QTest::addColumn<int>("inputLeft");
        QTest::addColumn<int>("labelLeft");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("textWidth");
        // Up to 7 fields make one column 960 + 300 twips per row, so the 7th is at 2760, and the
        // text box widens by 6120. With 8 to 14 fields, column 2 sits 4620 further right with its
        // label pulled 150 left (4670), and boxes widen by 1500. With 15 or more, columns are 3120
        // apart and no box is widened.
        QTest::newRow("1 field") << 1 << 0 << 1215 << 200 << 960 << 1815 + 6120;
        QTest::newRow("7 fields, last") << 7 << 6 << 1215 << 200 << 2760 << 1815 + 6120;
        QTest::newRow("8 fields, 7th") << 8 << 6 << 1215 << 200 << 2760 << 1815 + 1500;
        QTest::newRow("8 fields, 8th opens column 2") << 8 << 7 << 5835 << 4670 << 960 << 1815 + 1500;
        QTest::newRow("15 fields, column 2") << 15 << 7 << 4335 << 3170 << 960 << 1815;
        QTest::newRow("15 fields, column 3") << 15 << 14 << 7455 << 6290 << 960 << 1815;
        QTest::newRow("21 fields, second of column 2") << 21 << 8 << 4335 << 3170 << 1260 << 1815;
        QTest::newRow("21 fields, last") << 21 << 20 << 7455 << 6290 << 2760 << 1815;
    }
    void fieldPositions()
    {
        QFETCH(int, count);
        QFETCH(int, field);
        QFETCH(int, inputLeft);
        QFETCH(int, labelLeft);
        QFETCH(int, top);
        QFETCH(int, textWidth);
        // The page under test is page 2; page 1 holds one field of its own.
        openDesign(design({{1, {Number}}, {2, QList<int>(count, Text)}}));
        CardHost h;
        h.layout();
        const int n = field + 1;
        // GetNum(2) counts the inputs registered for page 2.
        QCOMPARE(h.inputs.GetNum(2), std::optional<qint32>(count));
        QCOMPARE(h.NameLab(n)->text(), QStringLiteral("F2_%1").arg(field + 1));
        QCOMPARE(posTw(h.NameText(n)), expectTw(inputLeft, top));
        QCOMPARE(posTw(h.NameLab(n)), expectTw(labelLeft, top));
        QCOMPARE(h.NameText(n)->width(), twipsToPx(textWidth));
        // Page 1 is laid out by its own count.
        QCOMPARE(posTw(h.NameNumber(0)), expectTw(1215, 960));
        QCOMPARE(posTw(h.NameLab(0)), expectTw(200, 960));
    }

    void everyFieldOfAPageOnTheGrid()
    {
        openDesign(design({{1, QList<int>(21, Text)}}));
        CardHost h;
        h.layout();
        for (int i = 0; i < 21; ++i) {
            // Seven rows per column, e.g. i = 8 is column 1, top 1260, input 4335, label 3170.
            const int column = i / 7;
            const int top = 960 + 300 * (i % 7);
            QCOMPARE(posTw(h.NameText(i)), expectTw(1215 + 3120 * column, top));
            QCOMPARE(posTw(h.NameLab(i)), expectTw(200 + 3120 * column - (column > 0 ? 150 : 0), top));
        }
    }

    void inputsByType()
    {
        openDesign(design({{1, {Number, Text, YesNo, Date, YesNo}}}));
        CardHost h;
        h.layout();
        const PtrPage &page = h.inputs.colAr1();
        // A field's index picks the element in whichever array matches its type, so each array has
        // gaps.
        const QList<QWidget *> expected{h.NameNumber(0), h.NameText(1), h.NameCheck(2), h.NameDate(3), h.NameCheck(4)};
        QCOMPARE(page.controls(), expected);
        QCOMPARE(h.captions.GetNum(1), std::optional<qint32>(5));
        // Only text boxes are widened; dates take the number box's width.
        QCOMPARE(h.NameNumber(0)->width(), twipsToPx(1815));
        QCOMPARE(h.NameText(1)->width(), twipsToPx(1815 + 6120));
        // A check box is sized to 190 twips whatever the designed width.
        QCOMPARE(h.NameCheck(2)->width(), twipsToPx(190));
        QCOMPARE(h.NameDate(3)->width(), twipsToPx(1815));
        // The fifth row: 960 + 4 × 300 = 2160.
        QCOMPARE(posTw(h.NameCheck(4)), expectTw(1215, 2160));
        // The designed inputs field 0 does not use are not registered.
        QVERIFY(!h.NameText.get(0)->isVisibleTo(&h.window));
        QVERIFY(!h.NameCheck.get(0)->isVisibleTo(&h.window));
        QVERIFY(!h.NameDate.get(0)->isVisibleTo(&h.window));
    }

    void numberBoxesTakeWhatTheMaskAllows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << QStringLiteral("0042") << QStringLiteral("0042");
        QTest::newRow("no letters, signs or points") << QStringLiteral("1a2-3.4 5") << QStringLiteral("12345");
        QTest::newRow("twelve digits at most") << QStringLiteral("1234567890123") << QStringLiteral("123456789012");
    }
    void numberBoxesTakeWhatTheMaskAllows()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        openDesign(design({{1, {Text, Number}}}));
        CardHost h;
        h.layout();
        // The loaded box carries the designed box's mask.
        MaskEdBox *box = h.NameNumber(1);
        QCOMPARE(box->Mask(), QStringLiteral("999999999999"));
        // Typed characters the mask rejects are dropped and input stops at 12 digits.
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), shown);
        box->setMask(QString());
        box->setText(QStringLiteral("3.5"));   // the forms show a stored number without the mask
        QCOMPARE(box->text(), QStringLiteral("3.5"));
    }

    void formColours_data()
    {
        QTest::addColumn<QString>("formName");
        QTest::newRow("card form") << QStringLiteral("ShowTable");
        QTest::newRow("new-card form") << QStringLiteral("EditTable");
    }
    void formColours()
    {
        QFETCH(QString, formName);
        openDesign(design({{1, {Date, YesNo, Date}}}));
        CardHost h(formName);
        h.layout();
        // Only the "ShowTable" form gets the card colours; any other name gets the new-card
        // colours.
        const bool cardForm = formName == QLatin1String("ShowTable");
        const QColor face = QApplication::palette().color(QPalette::Button);
        for (int n : {0, 2}) {
            QCOMPARE(h.NameDate(n)->BackColor(), cardForm ? SysColorButtonFace : ColorWhite);
            QCOMPARE(h.NameDate(n)->DateVal()->palette().color(QPalette::Text),
                     cardForm ? QColor(Qt::red) : QColor(Qt::black));
        }
        // The check box fills its background only on the card form, with the button face colour.
        QCOMPARE(h.NameCheck(1)->autoFillBackground(), cardForm);
        if (cardForm)
            QCOMPARE(h.NameCheck(1)->palette().color(h.NameCheck(1)->backgroundRole()), face);
    }

    void pageTabs_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<QPoint>>("tabs");   // (k, top) of each tab shown after Tab(0), in order
        QTest::newRow("page 1 only") << QList<int>{1} << QList<QPoint>{};
        // Tab k belongs to page k + 1, so pages 3 and 4 use Tab(2) and Tab(3).
        QTest::newRow("pages 1, 3, 4") << QList<int>{1, 3, 4} << QList<QPoint>{{2, 0}, {3, 0}};
        QTest::newRow("all ten pages")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
            << QList<QPoint>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 255}};
        QTest::newRow("pages 2 to 7, page 1 empty")
            << QList<int>{2, 3, 4, 5, 6, 7} << QList<QPoint>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 255}, {6, 255}};
    }
    void pageTabs()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QList<QPoint>, tabs);
        QMap<int, QList<int>> fields;
        for (int p : pages)
            fields[p] = {Text};
        openDesign(design(fields));
        CardHost h;
        h.layout();
        QVERIFY(h.Tab(0)->isVisible());
        // Tab(0) sits 2450 twips right of the seek box's right edge (1500 + 1200).
        QCOMPARE(pxToTwips(h.Tab(0)->x()), pxToTwips(twipsToPx(1500 + 1200 + 2450)));
        QCOMPARE(h.Tab(0)->y(), 0);
        QList<int> loaded{0};
        for (int i = 0; i < tabs.size(); ++i) {
            const int k = tabs[i].x();
            // Slots 1 to 4 fill the first row beside Tab(0); from the fifth tab on they restart at
            // 0 on the second row, e.g. i = 5 gives slot 1.
            const int slot = i < 4 ? i + 1 : i - 4;
            QPushButton *tab = h.Tab.get(k);
            QVERIFY2(tab, qPrintable(QStringLiteral("Tab(%1)").arg(k)));
            QVERIFY(tab->isVisible());
            QCOMPARE(posTw(tab), expectTw(h.tab0LeftTw() + 1000 * slot, tabs[i].y()));
            // An unnamed page shows its page number.
            QCOMPARE(tab->text(), QString::number(k + 1));
            loaded.append(k);
        }
        // Tab(0) and the listed tabs are the only ones expected to be loaded.
        QCOMPARE(h.Tab.loadedIndexes(), loaded);
    }

    void tabCaptions()
    {
        openDesign(design({{1, {Text}}, {2, {Text}}, {3, {Text}}, {4, {Text}}},
                          {{1, QStringLiteral("Contacts")}, {2, QStringLiteral("   ")}, {3, QVariant()}, {4, QStringLiteral(" Notes ")}}));
        CardHost h;
        h.layout();
        QCOMPARE(h.nameCard->text(), QStringLiteral("Company"));
        QCOMPARE(h.Tab(0)->text(), QStringLiteral("Contacts"));
        QCOMPARE(h.Tab(1)->text(), QStringLiteral("2"));
        QCOMPARE(h.Tab(2)->text(), QStringLiteral("3"));
        QCOMPARE(h.Tab(3)->text(), QStringLiteral(" Notes "));
    }

    void namedPageWithoutFieldsIsSkipped()
    {
        QList<Row> rows = design({{1, {Text}}, {3, {Text, Text, Text, Text, Text, Text, Text, Text}}},
                                 {{3, QStringLiteral("Third")}});
        // A named page 2 with no fields and a page 12 beyond the range must load no tab.
        rows.insert(1, {QStringLiteral("Ghost"), 2, Page});
        rows.append({QStringLiteral("Lost"), 12, Page});
        openDesign(rows);
        CardHost h;
        h.layout();
        QVERIFY(!h.Tab.get(1));
        QCOMPARE(h.Tab(0)->text(), QStringLiteral("1"));
        QCOMPARE(h.Tab(2)->text(), QStringLiteral("Third"));
        // With Tab(1) skipped, Tab(2) takes the first slot beside Tab(0).
        QCOMPARE(posTw(h.Tab(2)), expectTw(h.tab0LeftTw() + 1000, 0));
        // The positions after the captions are set too.
        QCOMPARE(posTw(h.NameText(8)), expectTw(5835, 960));
        QCOMPARE(posTw(h.NameLab(8)), expectTw(4670, 960));
    }

    void pagesShowTheirOwnControls()
    {
        openDesign(design({{1, {Number, Text}}, {2, {YesNo, Date}}, {5, {Text}}}));
        CardHost h;
        h.layout();
        const QMap<int, QList<QWidget *>> onPage{
            {1, {h.NameLab(0), h.NameNumber(0), h.NameLab(1), h.NameText(1)}},
            {2, {h.NameLab(2), h.NameCheck(2), h.NameLab(3), h.NameDate(3)}},
            {5, {h.NameLab(4), h.NameText(4)}},
        };
        // Page 3 has no fields, so showing it must hide every control; the order also checks
        // switching away from a page.
        for (int p : {2, 5, 1, 3}) {
            h.showPage(p);
            for (auto it = onPage.begin(); it != onPage.end(); ++it) {
                for (QWidget *w : it.value())
                    QCOMPARE(w->isVisibleTo(&h.window), it.key() == p);
            }
            // The designed inputs field 0 does not use stay hidden on every page.
            QVERIFY(!h.NameText(0)->isVisibleTo(&h.window));
            QVERIFY(!h.NameCheck(0)->isVisibleTo(&h.window));
            QVERIFY(!h.NameDate(0)->isVisibleTo(&h.window));
        }
    }

    void unloadingTheFormKeepsTheDesignedControls()
    {
        openDesign(design({{1, {Text, Date}}, {2, {Number}}}));
        CardHost h;
        h.layout();
        // QPointer turns null when the widget is deleted, so it shows that ClearAll deleted the
        // loaded controls.
        QPointer<QWidget> date = h.NameDate(1);
        QPointer<QWidget> number = h.NameNumber(2);
        h.inputs.ClearAll();
        h.captions.ClearAll();
        QVERIFY(date.isNull());
        QVERIFY(number.isNull());
        // Element 0 of each array survives the unload.
        QCOMPARE(h.NameText.loadedIndexes(), QList<int>{0});
        QCOMPARE(h.NameLab.loadedIndexes(), QList<int>{0});
        QCOMPARE(h.NameNumber.loadedIndexes(), QList<int>{0});
    }

    void faultyDesignsEndTheLayoutQuietly_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<int>("labels");   // labels registered before the layout stopped
        // The null name on the second field stops the layout after A, so one label is counted.
        QTest::newRow("Null field name") << QList<Row>{{QStringLiteral("Company"), 0, Main}, {QVariant(), 1, Page},
                                                       {QStringLiteral("A"), 1, Text}, {QVariant(), 1, Text},
                                                       {QStringLiteral("C"), 1, Text}}
                                         << 1;
        // The field on page 11 stops the layout after A.
        QTest::newRow("fields outside pages 1 to 10")
            << QList<Row>{{QStringLiteral("Company"), 0, Main}, {QVariant(), 1, Page}, {QStringLiteral("A"), 1, Text},
                          {QStringLiteral("B"), 11, Text}, {QStringLiteral("C"), 0, Date}}
            << 1;
        QTest::newRow("no design rows") << QList<Row>{} << 0;
    }
    void faultyDesignsEndTheLayoutQuietly()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(int, labels);
        openDesign(rows);
        CardHost h;
        h.layout();
        // Captions and inputs are registered in pairs, so both counts stop at the same field.
        QCOMPARE(h.captions.GetCount(), labels);
        QCOMPARE(h.inputs.GetCount(), labels);
    }

    void missingDesignTableCreatesNothing()
    {
        openDesign({});
        // With the design table gone, the layout must create nothing and leave the designed
        // controls as they were.
        Db.TableDefs().Delete(QStringLiteral("Location"));
        CardHost h;
        h.layout();
        QCOMPARE(h.inputs.GetCount(), 0);
        QCOMPARE(h.NameLab.loadedIndexes(), QList<int>{0});
        QVERIFY(!h.NameText(0)->isVisibleTo(&h.window));
    }
};

QTEST_MAIN(TestCardLayout)
#include "tst_cardlayout.moc"
