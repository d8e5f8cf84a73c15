#include "TestSupport.h"
#include "platform/RecordsetModel.h"
#include "platform/Twips.h"
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

using tv::FlexGrid;
using tv::RecordsetModel;

namespace {

constexpr int kLarge = 20000;

// Card n is named "Name <n>" with the number written backwards, so that
// name order and number order differ.
QString nameOf(int n)
{
    QString digits = QString::number(n);
    std::reverse(digits.begin(), digits.end());
    return QStringLiteral("Name ") + digits;
}

QString makeLargeFile(const QString &path, int cards)
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.fields = {{1, QStringLiteral("City"), tv::FieldText}, {1, QStringLiteral("Size"), tv::FieldNumber},
                {1, QStringLiteral("Visit"), tv::FieldDate}, {1, QStringLiteral("Client"), tv::FieldYesNo}};
    tv::WriteCardFile(path, d);
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    db.BeginTrans();
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    for (int n = 1; n <= cards; ++n) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), n);
        rs.setValue(QStringLiteral("Company"), nameOf(n));
        rs.setValue(QStringLiteral("City"), QStringLiteral(" "));
        rs.setValue(QStringLiteral("Size"), n * 1.5);
        if (n == 1)
            rs.setValue(QStringLiteral("Visit"), QDate(2024, 3, 5));
        rs.setValue(QStringLiteral("Client"), n % 2 == 0);
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    }
    rs.Close();
    db.CommitTrans();
    db.Close();
    return path;
}

QStringList rowTexts(const FlexGrid &g, int row)
{
    QStringList out;
    for (int c = 0; c < g.Cols(); ++c)
        out.append(g.TextMatrix(row, c));
    return out;
}

// Scrolls the view to its end until the model has nothing more to read.
void scrollToEnd(FlexGrid &grid)
{
    for (int guard = 0; guard < 10000 && grid.model()->canFetchMore(); ++guard) {
        grid.scrollToBottom();
        QCoreApplication::processEvents();
    }
}

}  // namespace

class TestRecordsetModel : public QObject
{
    Q_OBJECT
    tvtest::TempFolder m_folder;
    QString m_path;
    dao::Database m_db;
    int m_copies = 0;

private slots:
    void initTestCase()
    {
        tvtest::isolateSettings();
        m_path = makeLargeFile(m_folder.path(QStringLiteral("large.ddb")), kLarge);
        m_db = dao::DBEngine::OpenDatabase(m_path);
    }
    void cleanupTestCase() { m_db.Close(); }

    // A large result opens with one batch read and grows as the view
    // scrolls, in the engine's order, until every row has been read.
    void scrollingReadsTheRowsInBatches()
    {
        FlexGrid grid;
        grid.resize(400, 300);
        grid.model()->setRecordset(
            m_db.OpenRecordset(QStringLiteral("Select [Index@],[Company] from MainData"), dao::dbOpenSnapshot));
        QCOMPARE(grid.model()->fetchedRows(), RecordsetModel::DefaultBatchSize);
        QVERIFY(grid.model()->canFetchMore());
        QCOMPARE(grid.Rows(), 1 + RecordsetModel::DefaultBatchSize);
        QCOMPARE(grid.Row(), 1);

        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Showing the first screen reads nothing beyond what it shows.
        QVERIFY(grid.model()->fetchedRows() < 4 * RecordsetModel::DefaultBatchSize);

        scrollToEnd(grid);
        QCOMPARE(grid.model()->fetchedRows(), kLarge);
        QVERIFY(grid.model()->atEnd());
        for (int row : {0, 255, 256, 4711, kLarge - 1}) {
            QCOMPARE(grid.model()->cell(row, 0).toInt(), row + 1);
            QCOMPARE(grid.TextMatrix(row + 1, 1), nameOf(row + 1));
        }
    }

    // Sorting opens the query again with ORDER BY: the first rows of the
    // sorted list come from the whole result, not from the rows read.
    void sortOpensAnOrderedResult_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("number descending") << 0 << int(Qt::DescendingOrder);
        QTest::newRow("name ascending") << 1 << int(Qt::AscendingOrder);
        QTest::newRow("name descending") << 1 << int(Qt::DescendingOrder);
    }
    void sortOpensAnOrderedResult()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        // The order the whole result has, worked out here.
        QList<int> expected(kLarge);
        std::iota(expected.begin(), expected.end(), 1);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const bool less = column == 0 ? a < b : nameOf(a) < nameOf(b);
            const bool greater = column == 0 ? a > b : nameOf(a) > nameOf(b);
            return order == Qt::AscendingOrder ? less : greater;
        });

        RecordsetModel model;
        model.setQuery(m_db, QStringLiteral("Select [Index@],[Company] from MainData where [Company] Like ?"),
                       {QStringLiteral("Name*")});
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(model.fetchedRows(), RecordsetModel::DefaultBatchSize);
        for (int row = 0; row < RecordsetModel::DefaultBatchSize; ++row)
            QCOMPARE(model.cell(row, 0).toInt(), expected.at(row));
    }

    void sortKeepsTheBoundValues()
    {
        RecordsetModel model;
        model.setQuery(m_db, QStringLiteral("Select [Index@],[Company] from MainData where [Company] Like ?"),
                       {QStringLiteral("Name 2?")});
        model.sort(1, Qt::DescendingOrder);
        model.fetchAll();
        // n = 12, 22, ..., 92
        QCOMPARE(model.fetchedRows(), 9);
        QCOMPARE(model.cell(0, 1).toString(), QStringLiteral("Name 29"));
        QCOMPARE(model.cell(8, 1).toString(), QStringLiteral("Name 21"));
    }

    void sortKeepsTheListWhenTheQueryFails()
    {
        RecordsetModel model;
        model.setQuery(m_db, QStringLiteral("Select [Index@] from MainData where [Index@] < ?"), {4});
        model.setFormatString(QStringLiteral("No."));
        model.sort(3);   // no such field
        QCOMPARE(model.fetchedRows(), 3);
        QCOMPARE(model.columnCount(), 1);
        // An open that fails changes nothing either.
        QVERIFY_THROWS_EXCEPTION(dao::EngineError,
                                 model.setQuery(m_db, QStringLiteral("Select [Nope] from MainData"), {}));
        QCOMPARE(model.fetchedRows(), 3);
        QVERIFY(model.isBound());
    }

    // Another running copy of the program changes the columns of MainData
    // after a list was shown; the list opened again (as sorting, a new
    // search or the result window do, with the same SQL text) shows the
    // columns the file has now, each under its own name.
    void listOpenedAgainHasTheNewColumns_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("columns");
        const QString rest = QStringLiteral("Size Visit Client Remarks");
        QTest::newRow("added") << QStringLiteral("add")
                               << (QStringLiteral("Index@ Company City ") + rest + QStringLiteral(" Xnum")).split(u' ');
        QTest::newRow("deleted") << QStringLiteral("delete") << (QStringLiteral("Index@ Company ") + rest).split(u' ');
        QTest::newRow("renamed") << QStringLiteral("rename") << (QStringLiteral("Index@ Company Town ") + rest).split(u' ');
    }
    void listOpenedAgainHasTheNewColumns()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, columns);
        tvtest::TempFolder folder;
        const QString path = makeLargeFile(folder.path(QStringLiteral("small.ddb")), 5);
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        const QString sql = QStringLiteral("Select * from MainData where [Index@] < ?");
        RecordsetModel model;
        model.setQuery(db, sql, {4});
        model.fetchAll();
        QCOMPARE(model.fetchedRows(), 3);
        {
            dao::Database theirs = dao::DBEngine::OpenDatabase(path);
            dao::TableDef cards = theirs.TableDefs()[QStringLiteral("MainData")];
            if (change == QLatin1String("add"))
                cards.Fields().Append(cards.CreateField(QStringLiteral("Xnum"), dao::dbLong));
            else if (change == QLatin1String("delete"))
                cards.Fields().Delete(QStringLiteral("City"));
            else
                QCOMPARE(sqlite3_exec(theirs.handle(), "ALTER TABLE MainData RENAME COLUMN City TO Town", nullptr, nullptr, nullptr),
                         SQLITE_OK);
            theirs.Close();
        }
        model.setQuery(db, sql, {4});
        model.fetchAll();
        QCOMPARE(model.columnCount(), columns.size());
        QStringList names;
        for (int c = 0; c < model.columnCount(); ++c)
            names << model.fieldName(c);
        QCOMPARE(names, columns);
        const int size = int(columns.indexOf(QStringLiteral("Size")));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(model.cell(row, 1).toString(), nameOf(row + 1));
            QCOMPARE(model.cell(row, size).toDouble(), (row + 1) * 1.5);
        }
        model.clear();
        db.Close();
    }

    // The format string titles the columns; a bound list shows every field.
    void formatStringTitlesAndAligns()
    {
        FlexGrid grid;
        grid.model()->setRecordset(m_db.OpenRecordset(
            QStringLiteral("Select [Index@],[Company],[Size],[Visit],[Client] from MainData where [Index@] <= 2"),
            dao::dbOpenSnapshot));
        grid.setFormatString(QStringLiteral("No.|>Name|"));
        QCOMPARE(grid.Cols(), 5);
        QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("No."));
        QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("Name"));
        QCOMPARE(grid.TextMatrix(0, 2), QString());
        QCOMPARE(grid.TextMatrix(0, 4), QString());
        const auto align = [&](int row, int col) {
            return Qt::Alignment(grid.model()->index(row, col).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(align(0, 1), Qt::AlignRight);   // ">" in the format string
        QCOMPARE(align(0, 0), Qt::AlignRight);   // a number, general alignment
        grid.setColAlignment(0, Qt::AlignLeft);
        QCOMPARE(align(0, 0), Qt::AlignLeft);
        // Values as a list shows them.
        QCOMPARE(grid.TextMatrix(1, 2), QStringLiteral("1.5"));
        QCOMPARE(grid.TextMatrix(2, 2), QStringLiteral("3"));
        QVERIFY(!grid.TextMatrix(1, 3).isEmpty());
        QCOMPARE(grid.TextMatrix(2, 3), QString());
        QCOMPARE(grid.TextMatrix(1, 4), QStringLiteral("False"));
        QCOMPARE(grid.TextMatrix(2, 4), QStringLiteral("True"));
        // A manual grid has exactly the format string's columns.
        grid.model()->setManualRows(0);
        QCOMPARE(grid.Cols(), 3);
        grid.setCols(2);
        QCOMPARE(grid.Cols(), 2);
        QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("Name"));
    }

    // Widths are kept in twips across new result sets.
    void widthsSurviveANewResult()
    {
        FlexGrid grid;
        grid.setFormatString(QStringLiteral("No.|Name"));
        grid.setColWidth(0, 680);
        grid.setColWidth(1, 3900);
        grid.model()->setRecordset(
            m_db.OpenRecordset(QStringLiteral("Select [Index@],[Company] from MainData"), dao::dbOpenSnapshot));
        QCOMPARE(grid.ColWidth(0), 680);
        QCOMPARE(grid.columnWidth(0), tv::twipsToPx(680));
        QCOMPARE(grid.columnWidth(1), tv::twipsToPx(3900));
        grid.model()->clear();
        QCOMPARE(grid.Rows(), 1);
        QCOMPARE(grid.Row(), 0);
        QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("Name"));
        grid.setWidthTwips(7275);
        QCOMPARE(grid.WidthTwips(), 7275);
    }

    // The model keeps the rules of Qt's item models while it reads rows,
    // is bound anew and cleared.
    void modelRulesHold()
    {
        RecordsetModel model;
        model.setBatchSize(7);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordset(m_db.OpenRecordset(QStringLiteral("Select [Index@],[Company] from MainData where [Index@] <= 30"),
                                              dao::dbOpenSnapshot));
        model.fetchAll();
        QCOMPARE(model.rowCount(), 30);
        model.setFormatString(QStringLiteral("a|b|c|d"));
        model.setRecordset(m_db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [Index@] > 30000"),
                                              dao::dbOpenSnapshot));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.canFetchMore());
        model.clear();
        QCOMPARE(model.columnCount(), 4);
    }

    // A row list shows its whole length at once and reads the rows around
    // the ones asked for, wherever they are and in whatever order they are
    // asked, keeping only the rows used last; a find reads only around its hit.
    void rowListReadsAroundTheRowsShown_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("query");
        QTest::newRow("stored order") << QString() << false;
        QTest::newRow("by name") << QStringLiteral("Company") << false;
        QTest::newRow("query by name") << QStringLiteral("Company") << true;
        QTest::newRow("query by name, descending") << QStringLiteral("Company DESC") << true;
    }
    void rowListReadsAroundTheRowsShown()
    {
        QFETCH(QString, order);
        QFETCH(bool, query);
        QStringList names;
        for (int n = 1; n <= kLarge; ++n)
            names << nameOf(n);
        if (!order.isEmpty())
            names.sort();
        if (order.endsWith(QLatin1String("DESC")))
            std::reverse(names.begin(), names.end());
        // The card a name belongs to.
        auto cardOf = [](const QString &name) {
            QString digits = name.mid(5);
            std::reverse(digits.begin(), digits.end());
            return digits.toInt();
        };

        FlexGrid grid;
        grid.resize(400, 300);
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto open = [&] {
            return query ? m_db.OpenQueryList(QStringLiteral("SELECT [Index@], [Company] FROM MainData ORDER BY ") + order)
                         : m_db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Company")}, order);
        };
        grid.model()->setRowList(open());
        QVERIFY(grid.model()->isRowList());
        QVERIFY(grid.model()->isBound());
        // Its first screen at once, then the whole list once counted
        // while the program is idle; the rest of the list is learnt after.
        QCOMPARE(grid.Rows(), 1 + RecordsetModel::DefaultBatchSize);
        QTRY_COMPARE(grid.Rows(), 1 + kLarge);
        QCOMPARE(grid.model()->fetchedRows(), RecordsetModel::DefaultBatchSize);
        QVERIFY(grid.model()->canFetchMore());
        QTRY_VERIFY(!grid.model()->canFetchMore());
        QCOMPARE(grid.Rows(), 1 + kLarge);
        // Learning the rows reads none of them (the model tester reads the
        // row after the first screen as the rows come in).
        QVERIFY(grid.model()->fetchedRows() <= 2 * RecordsetModel::DefaultBatchSize);
        // A screen far below the rows learnt is read before they are.
        grid.model()->setRowList(open());
        while (grid.Rows() < 1 + kLarge && grid.model()->canFetchMore())
            grid.model()->fetchMore();
        for (int row : {kLarge - 1, kLarge / 2, kLarge / 2 + 300})
            QCOMPARE(grid.TextMatrix(row + 1, 1), names.at(row));
        QVERIFY(grid.model()->canFetchMore());
        QTRY_VERIFY(!grid.model()->canFetchMore());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // Down and up, far and near, across the edges of what is held.
        for (int row : {kLarge - 1, 0, 12345, 12344, 12000, 12600, 255, 256, kLarge / 2, kLarge / 2 - 1, 19999, 19743}) {
            const QByteArray at = QByteArray::number(row);
            QVERIFY2(grid.TextMatrix(row + 1, 1) == names.at(row), at);
            QVERIFY2(grid.model()->cell(row, 0).toInt() == cardOf(names.at(row)), at);
        }
        // Scrolling through the whole list keeps only the rows used last.
        for (int row = 0; row < kLarge; row += 97)
            QCOMPARE(grid.TextMatrix(row + 1, 1), names.at(row));
        QVERIFY(grid.model()->fetchedRows() <= 64 * RecordsetModel::DefaultBatchSize);
        QVERIFY(!grid.model()->atEnd());

        // A find from a row on, down and up; the hit's row is its place in
        // the list (a table's list: a query's is read by place only).
        if (query)
            return;
        grid.model()->setRowList(open());
        const QString text = QStringLiteral("me 9999");   // "Name 9999" and "Name 99991"...
        for (const bool down : {true, false}) {
            const int from = down ? 3 : kLarge - 2;
            int expected = -1;
            for (int r = from; r >= 0 && r < kLarge && expected < 0; r += down ? 1 : -1)
                if (names.at(r).contains(text, Qt::CaseInsensitive))
                    expected = r;
            QCOMPARE(grid.model()->findText(1, text.toUpper(), from, down), expected);
            QCOMPARE(grid.TextMatrix(expected + 1, 1), names.at(expected));
        }
        QVERIFY(grid.model()->fetchedRows() <= 4 * RecordsetModel::DefaultBatchSize);
        QCOMPARE(grid.model()->findText(1, QStringLiteral("no such name"), 0, true), -1);
        QCOMPARE(grid.model()->findText(1, text, kLarge, true), -1);
    }

    // Another copy deletes and adds cards while a counted list, shown far
    // down, learns its rows: every screen read after shows no card twice,
    // none out of the list's order and none that is gone.
    void listLearningWhileAnotherCopyCommits_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("query");
        QTest::newRow("stored order") << QString() << false;
        QTest::newRow("by number") << QStringLiteral("Index@") << false;
        QTest::newRow("by name") << QStringLiteral("Company") << false;
        QTest::newRow("query by name, descending") << QStringLiteral("Company DESC") << true;
        QTest::newRow("query in stored order") << QString() << true;
    }
    void listLearningWhileAnotherCopyCommits()
    {
        QFETCH(QString, order);
        QFETCH(bool, query);
        const QString path = m_folder.path(QStringLiteral("changing%1.ddb").arg(++m_copies));
        QVERIFY(QFile::copy(m_path, path));
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        const auto closeDb = qScopeGuard([&db] { db.Close(); });
        tvtest::OtherCopy other(QStringLiteral("open"), path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        tvtest::MsgRecorder msgs;

        // Whether card a comes before card b in the list's order.
        const bool desc = order.endsWith(QLatin1String("DESC"));
        const auto before = [&](int a, const QString &nameA, int b, const QString &nameB) {
            if (order.isEmpty())
                return a < b;   // cards added come after, as stored
            if (order == QLatin1String("Index@"))
                return a < b;
            const int c = nameA.compare(nameB, Qt::CaseInsensitive);
            return desc ? c > 0 : c < 0;
        };

        FlexGrid grid;
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        RecordsetModel *m = grid.model();
        m->setRowList(query ? db.OpenQueryList(QStringLiteral("SELECT [Index@], [Company] FROM MainData")
                                               + (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order))
                            : db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Company")}, order));
        // Counted, its rows not yet learnt, the scroll bar dragged to the middle.
        while (m->rowCount() < kLarge && m->canFetchMore())
            m->fetchMore();
        QCOMPARE(m->rowCount(), kLarge);
        QVERIFY(m->canFetchMore());
        // (The scroll bar's range for the rows counted, as the next pass would set it.)
        QVERIFY(QMetaObject::invokeMethod(&grid, "updateGeometries"));
        grid.verticalScrollBar()->setValue(kLarge / 2);
        QCOMPARE(grid.verticalScrollBar()->value(), kLarge / 2);
        QVERIFY(!grid.TextMatrix(kLarge / 2 + 1, 1).isEmpty());
        const int topCard = m->cell(kLarge / 2, 0).toInt();

        // The screen shown and the rows around it: in order, each card once,
        // none deleted.
        QSet<int> deleted;
        // (A screen and its neighbours far below the rows learnt are read by
        // their place: the list goes on learning.)
        const auto checkAround = [&](int centre, int rows = 300) {
            QSet<int> seen;
            int lastCard = 0;
            QString lastName;
            for (int row = qMax(0, centre - rows); row < qMin(m->rowCount(), centre + rows); ++row) {
                const int card = m->cell(row, 0).toInt();
                const QString name = m->cell(row, 1).toString();
                if (card == 0)
                    continue;   // not read: shown empty
                const QByteArray at = "row " + QByteArray::number(row) + ", card " + QByteArray::number(card);
                QVERIFY2(!seen.contains(card), at + " shown twice");
                QVERIFY2(!deleted.contains(card), at + " deleted");
                QVERIFY2(lastCard == 0 || before(lastCard, lastName, card, name), at + " out of order");
                seen.insert(card);
                lastCard = card;
                lastName = name;
            }
        };
        // Names ending 3 are those of cards whose number begins with 3.
        QCOMPARE(other.ask(QStringLiteral("exec DELETE FROM MainData WHERE [Company] Like 'Name 3*'")), QStringLiteral("ok 2000"));
        for (int n = 1; n <= kLarge; ++n)
            if (QString::number(n).endsWith(u'3'))
                deleted.insert(n);
        m->fetchMore();
        checkAround(kLarge / 2);
        // The rows shown stay on the screen (the rows deleted above them gone).
        const int top = grid.verticalScrollBar()->value();
        bool onScreen = deleted.contains(topCard);
        for (int row = qMax(0, top - 20); row < top + 40 && !onScreen; ++row)
            onScreen = m->cell(row, 0).toInt() == topCard;
        QVERIFY(onScreen);
        checkAround(top);
        // Cards added with names among the others, and the list learnt to its end.
        QVERIFY(m->canFetchMore());
        QCOMPARE(other.ask(QStringLiteral("exec INSERT INTO MainData ([Index@], [Company]) SELECT [Index@] + 100000, [Company] & 'x'"
                                          " FROM MainData WHERE [Company] Like 'Name 5*'")),
                 QStringLiteral("ok 2000"));
        checkAround(grid.verticalScrollBar()->value());
        m->fetchMore();
        checkAround(grid.verticalScrollBar()->value());
        QTRY_VERIFY(!m->canFetchMore());
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.lastPrompt()));
        QTRY_VERIFY(m->lengthKnown());
        QCOMPARE(m->rowCount(), kLarge);
        for (int centre = 0; centre < m->rowCount(); centre += 1200)
            checkAround(centre, 600);
        checkAround(m->rowCount() - 1);
        QCOMPARE(msgs.shown().size(), 0);
    }

    // A step the user did not ask for that meets another copy writing the
    // file neither waits for its lock (2 s) nor tells of it: a later step
    // goes on, and the list learns its rows once the file is free.
    void idleStepDoesNotWaitForTheLock()
    {
        tvtest::MsgRecorder msgs;
        FlexGrid grid;
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        tvtest::OtherCopy other(QStringLiteral("sqlite"), m_path);
        QCOMPARE(other.firstLine(), QStringLiteral("ready"));
        grid.model()->setRowList(m_db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Company")},
                                                  QStringLiteral("Company")));
        QCOMPARE(other.ask(QStringLiteral("begin-exclusive")), QStringLiteral("ok 0"));
        for (int pass = 0; pass < 20; ++pass) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents();
            QVERIFY2(t.elapsed() < dao::BusyWaitMs / 2, "an idle step waited for the lock");
            QTest::qWait(30);
        }
        QCOMPARE(grid.model()->rowCount(), RecordsetModel::DefaultBatchSize);
        QVERIFY(grid.model()->canFetchMore());
        QCOMPARE(other.ask(QStringLiteral("rollback")), QStringLiteral("ok 0"));
        QTRY_VERIFY(!grid.model()->canFetchMore());
        QCOMPARE(grid.model()->rowCount(), kLarge);
        QCOMPARE(msgs.shown().size(), 0);
    }

    // A read that fails while the grid reads on (another program holds the
    // file) is said, once, never shown as a list that silently ends early.
    void readErrorIsShown_data()
    {
        QTest::addColumn<bool>("rowList");
        QTest::newRow("result rows") << false;
        QTest::newRow("row list") << true;
    }
    void readErrorIsShown()
    {
        QFETCH(bool, rowList);
        tvtest::MsgRecorder msgs;
        FlexGrid grid;
        grid.resize(400, 300);
        if (rowList)
            grid.model()->setRowList(m_db.OpenRowList(QStringLiteral("MainData"), {QStringLiteral("Index@"), QStringLiteral("Company")}));
        else
            grid.model()->setRecordset(
                m_db.OpenRecordset(QStringLiteral("Select [Index@],[Company] from MainData"), dao::dbOpenSnapshot));
        // Counted first: the steps the program takes while idle say nothing
        // of a file another program holds (they go on later); a read of rows
        // the user scrolls to does.
        while (rowList && grid.model()->rowCount() < kLarge && grid.model()->canFetchMore())
            grid.model()->fetchMore();
        const auto noFault = qScopeGuard([] { dao::testing::setReadFault({}); });
        dao::testing::setReadFault([](const QString &sql) { return sql.contains(QLatin1String("MainData")) ? SQLITE_BUSY : 0; });
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        if (rowList)
            QCOMPARE(grid.TextMatrix(12346, 1), QString());
        else
            scrollToEnd(grid);
        QTRY_COMPARE(msgs.shown().size(), 1);
        QVERIFY2(msgs.lastPrompt().contains(QLatin1String("is locked by another program")), qPrintable(msgs.lastPrompt()));
        // Reading on tells no more.
        if (rowList)
            QCOMPARE(grid.TextMatrix(4321, 1), QString());
        else
            QVERIFY(grid.model()->fetchedRows() < kLarge);
        QTest::qWait(20);
        QCOMPARE(msgs.shown().size(), 1);
    }

    void manualRowsAreFilledCellByCell()
    {
        FlexGrid grid;
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.model()->setManualRows(0);
        grid.setFormatString(QStringLiteral("A|B|C"));
        QCOMPARE(grid.Rows(), 1);
        const int r = grid.model()->addRow();
        grid.model()->setCell(r, 0, 7);
        grid.model()->setCell(r, 2, QStringLiteral("x"));
        grid.model()->setCell(r, 3, QStringLiteral("beyond the columns"));
        grid.model()->setCell(5, 0, 1);
        QCOMPARE(grid.Rows(), 2);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.TextMatrix(1, 0), QStringLiteral("7"));
        QCOMPARE(grid.TextMatrix(1, 1), QString());
        QCOMPARE(grid.TextMatrix(1, 2), QStringLiteral("x"));
        // A whole row at once; cells beyond the columns are dropped.
        QCOMPARE(grid.model()->addRow({8, QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")}), 1);
        QCOMPARE(rowTexts(grid, 2), (QStringList{"8", "y", "z"}));
        grid.model()->addRows({{1}, {2, QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}});
        QCOMPARE(rowTexts(grid, 4), (QStringList{"2", "b", "c"}));
        // Binding a result set leaves the manual mode.
        grid.model()->setRecordset(
            m_db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [Index@] = 9"), dao::dbOpenSnapshot));
        QVERIFY(!grid.model()->isManual());
        QCOMPARE(grid.TextMatrix(1, 0), QStringLiteral("9"));
    }

    // The list of a query reads any screen in the query's own order, the
    // same rows a result set of the query steps through.
    void queryListReadsAnyScreen_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("stored order") << QStringLiteral("Select [Index@],[Company] from MainData where [Company] Like ?")
                                      << QVariantList{QStringLiteral("Name 1*")};
        QTest::newRow("whole table") << QStringLiteral("MainData") << QVariantList{};
        QTest::newRow("by name, descending") << QStringLiteral("Select * from MainData where [Index@] > ? ORDER BY [Company] DESC")
                                             << QVariantList{100};
        QTest::newRow("two keys") << QStringLiteral("Select [Index@],[Client] from MainData ORDER BY [Client], [Index@] DESC")
                                  << QVariantList{};
        QTest::newRow("no row ids") << QStringLiteral("Select DISTINCT [Client] from MainData") << QVariantList{};
    }
    void queryListReadsAnyScreen()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QList<QVariant> expected;
        dao::Recordset rs = m_db.OpenRecordset(sql, dao::dbOpenSnapshot, params);
        for (; !rs.Eof(); rs.MoveNext())
            expected << rs.Fields(0);
        rs.Close();

        dao::RowList list = m_db.OpenQueryList(sql, params);
        QCOMPARE(list.Count(), qint64(expected.size()));
        QCOMPARE(list.fieldName(0), sql.contains(QLatin1String("DISTINCT")) ? QStringLiteral("Client") : QStringLiteral("Index@"));
        const qint64 n = expected.size();
        for (qint64 first : {n - 1, qint64(0), n / 2, n - 300, qint64(7), n / 3}) {
            if (first < 0 || first >= n)
                continue;
            const QVector<dao::ListRow> rows = list.Read(first, 300);
            QCOMPARE(rows.size(), int(qMin<qint64>(300, n - first)));
            for (int i = 0; i < rows.size(); ++i)
                QVERIFY2(rows.at(i).values.at(0) == expected.at(first + i), qPrintable(QStringLiteral("%1+%2").arg(first).arg(i)));
        }
        QVERIFY(list.Read(n, 5).isEmpty());
        // Nothing holds the file between two reads: another program writes at once.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(other, "PRAGMA user_version", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        const QByteArray same = "PRAGMA user_version = " + QByteArray::number(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        QCOMPARE(sqlite3_exec(other, same.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // A list fixes its rows as it reads them: a row deleted since shows
    // empty in its place, the rows after it keep theirs, and a row added
    // since is not in it.
    void queryListKeepsItsRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<int>>("cards");
        QTest::newRow("sorted") << QStringLiteral("Select [Index@],[Company] from MainData ORDER BY [Index@] DESC")
                                << QList<int>{355, 354, 353, 352, 351, 0, 349, 348};
        QTest::newRow("stored order") << QStringLiteral("Select [Index@],[Company] from MainData")
                                      << QList<int>{346, 347, 348, 349, 0, 351, 352, 353};
    }
    void queryListKeepsItsRows()
    {
        QFETCH(QString, sql);
        QFETCH(QList<int>, cards);
        tvtest::TempFolder folder;
        const QString path = makeLargeFile(folder.path(QStringLiteral("fixed.ddb")), 700);
        dao::Database db = dao::DBEngine::OpenDatabase(path);
        dao::RowList list = db.OpenQueryList(sql);
        QCOMPARE(list.Count(), qint64(700));
        db.Execute(QStringLiteral("DELETE FROM MainData WHERE [Index@] = 350"));
        db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company]) VALUES (701, 'Late')"));
        const QVector<dao::ListRow> rows = list.Read(345, 8);
        QCOMPARE(rows.size(), 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(rows.at(i).values.at(0), cards.at(i) ? QVariant(cards.at(i)) : QVariant());
        QCOMPARE(list.Count(), qint64(700));
        QCOMPARE(list.Read(699, 5).size(), 1);
        db.Close();
    }

    // A list in the order of a column reads that order from an index: one
    // of the engine's own where the file has none, made again when it is
    // missing; a file that cannot take one is listed all the same.
    void orderedListHasAnIndex()
    {
        tvtest::TempFolder folder;
        const QString path = makeLargeFile(folder.path(QStringLiteral("order.ddb")), 300);
        auto indexesOn = [&](const char *column) {
            sqlite3 *raw = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw,
                               "SELECT l.name FROM pragma_index_list('MainData') AS l, pragma_index_info(l.name) AS i"
                               " WHERE i.seqno = 0 AND i.name = ?1",
                               -1, &st, nullptr);
            sqlite3_bind_text(st, 1, column, -1, SQLITE_STATIC);
            QStringList names;
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            sqlite3_close(raw);
            return names;
        };
        QStringList byName;
        for (int n = 1; n <= 300; ++n)
            byName << nameOf(n);
        byName.sort();
        auto firstNames = [](dao::RowList list) {
            QStringList out;
            for (const dao::ListRow &r : list.Read(0, 300))
                out << r.values.at(1).toString();
            return out;
        };
        const QStringList columns{QStringLiteral("Index@"), QStringLiteral("Company")};
        for (int round = 0; round < 2; ++round) {
            dao::Database db = dao::DBEngine::OpenDatabase(path);
            QCOMPARE(firstNames(db.OpenRowList(QStringLiteral("MainData"), columns, QStringLiteral("company"))), byName);
            const QStringList made = indexesOn("Company");
            QCOMPARE(made.size(), 1);
            // The card number has the file's own index: none is added.
            db.OpenRowList(QStringLiteral("MainData"), columns, QStringLiteral("Index@"));
            QCOMPARE(indexesOn("Index@").size(), 1);
            // Gone (a file from elsewhere): made again at the next list.
            QCOMPARE(sqlite3_exec(db.handle(), ("DROP INDEX \"" + made.first().toStdString() + "\"").c_str(), nullptr, nullptr, nullptr),
                     SQLITE_OK);
            db.Close();
        }
        dao::Database ro = dao::DBEngine::OpenDatabase(path, false, true);
        QCOMPARE(firstNames(ro.OpenRowList(QStringLiteral("MainData"), columns, QStringLiteral("Company"))), byName);
        QVERIFY(indexesOn("Company").isEmpty());
        ro.Close();
    }

    // A double click anywhere on the grid reports itself, the header row and
    // the empty area below the rows included.
    void doubleClickAnywhere()
    {
        FlexGrid grid;
        grid.resize(300, 300);
        grid.setFormatString(QStringLiteral("No.|Name"));
        grid.model()->setRecordset(
            m_db.OpenRecordset(QStringLiteral("Select [Index@],[Company] from MainData where [Index@] <= 3"), dao::dbOpenSnapshot));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy spy(&grid, &FlexGrid::DblClick);
        const QRect second = grid.visualRect(grid.model()->index(1, 0));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(grid.Row(), 2);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, grid.viewport()->height() - 5));
        QTest::mouseDClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(grid.Row(), 2);
    }
};

QTEST_MAIN(TestRecordsetModel)
#include "tst_recordsetmodel.moc"
