/*
 * Checks a card-file design, writes it as a new card file, rebuilds the table definitions of an
 * existing file from its design rows, and makes a new file the open one. CheckCardFileDesign
 * refuses bad names, pages, types and name clashes before WriteCardFile creates anything.
 * writeTables then appends the design table and fills its rows, followed by the cards table, value
 * lists, reminder tables and fixed tables. CardFileTables uses the same definition helpers, so
 * tables it defines for a repair match those of a new file. AdoptNewCardFile then swaps the global
 * Db and its path, title and card state.
 */
#include "store/CardFileBuilder.h"
#include "store/CardFileFormat.h"

#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "store/DesignQueries.h"
#include "store/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tv {

// The message is kept twice: converted to a std::string for what(), and as the QString that
// message() returns without a round trip.
DesignError::DesignError(const QString &message, int field)
    : std::runtime_error(message.toStdString()), m_message(message), m_field(field)
{
}

namespace {

// Characters that may not appear in a field name.
const QString ForbiddenNameChars = QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\"");

// Longest name of a table or column.
constexpr int MaxNameLength = 64;

const QString LocationTable = QString::fromLatin1(DesignTable);
const QString MainDataTable = QString::fromLatin1(CardsTable);
const QString CardNumber = QString::fromLatin1(CardNumberColumn);
// The reminder tables: DatesTable gets an Index column plus two columns per date field, and
// DateListTable gets one row naming each date field.
const QString DatesTable = QStringLiteral("TableDatesRemainder");
const QString DateListTable = QStringLiteral("SupportRemainder");

// One column of a fixed table; size stays 0 unless given (only the tOptions columns give 40) and
// is passed to CreateField as it is.
struct ColumnSpec
{
    const char *name;
    int type;
    int size = 0;
};

// A named index over the listed columns, in that order; fixedTableDef makes every one neither
// primary nor unique.
struct IndexSpec
{
    const char *name;
    std::vector<const char *> fields;
};

// A table that every new card file gets empty, whatever the design.
struct FixedTable
{
    const char *name;
    std::vector<ColumnSpec> columns;
    std::vector<IndexSpec> indexes;
};

using namespace dao;

// The tables of the larger product, created empty, in creation order.
const std::vector<FixedTable> &fixedTables()
{
    // Built once on the first call and shared by reservedTableNames, writeTables and
    // CardFileTables.
    static const std::vector<FixedTable> tables = {
        {"Captions", {{"Caption", dbText}, {"Num", dbLong}}, {}},
        {"WebAddress", {{"Index", dbLong}, {"Name", dbText}, {"defText", dbText}, {"defNum", dbLong}}, {}},
        {"tOptions", {{"txtKey", dbText, 40}, {"tVal", dbText, 40}}, {}},
        {"Telefon",
         {{"Index", dbLong}, {"Date", dbDate}, {"Time", dbDate}, {"Collaborator", dbText},
          {"Cooperation", dbText}, {"DesTok", dbMemo}, {"Agent", dbText}},
         {{"Index", {"Index"}}}},
        {"Goods",
         {{"Index", dbLong}, {"Barcod", dbText}, {"Type", dbText}, {"Name", dbText}, {"Description", dbMemo},
          {"Price", dbCurrency}, {"Discount", dbText}, {"Another", dbMemo}, {"Image", dbMemo},
          {"PriceDiler", dbCurrency}, {"DiscountClient", dbText}},
         {{"Index", {"Index"}}, {"Barcod", {"Barcod"}}, {"Name", {"Name"}}, {"PriceDiler", {"PriceDiler"}},
          {"Discount", {"Discount"}}}},
        {"TypeGoods", {{"Type", dbText}}, {}},
        {"Meeting",
         {{"Index", dbLong}, {"Date", dbDate}, {"Time", dbDate}, {"Place", dbText}, {"Adress", dbText},
          {"TelephPl", dbText}, {"Collaborator", dbText}, {"Agent", dbText}, {"Define", dbText},
          {"Description", dbMemo}, {"Name", dbText}, {"Post", dbText}, {"Tel1", dbText}, {"Tel2", dbText},
          {"Pelephon", dbText}, {"OrderMeet", dbDate}, {"OrderTime", dbDate}, {"PathFoto", dbMemo}},
         {{"Index", {"Index"}}, {"Date", {"Date"}}, {"Time", {"Time"}}}},
        {"TabProd",
         {{"ProdID", dbLong}, {"SugID", dbLong}, {"Query", dbText}, {"Descrip", dbMemo}},
         {{"IndPrim", {"SugID", "Query"}}, {"IndSug", {"SugID"}}}},
        {"NotifyTable",
         {{"Collaborator", dbText}, {"Date", dbDate}, {"Time", dbDate}, {"For", dbText}, {"NotifyOrder", dbDate},
          {"Memo", dbMemo}, {"NotifyDate", dbDate}, {"QMemo", dbText}},
         {}},
        {"PriceList",
         {{"Index", dbLong}, {"Year", dbLong}, {"NumbOf", dbLong}, {"FileName", dbMemo}, {"Date", dbDate},
          {"Agent", dbText}, {"Status", dbText}},
         {}},
        {"TabSug", {{"SugID", dbLong}, {"Descrip", dbText}, {"Pict", dbMemo}}, {{"SugID", {"SugID"}}}},
        {"Agent",
         {{"Index", dbLong}, {"Name", dbText}, {"Activ", dbBoolean}, {"1", dbText}, {"2", dbText}, {"3", dbText},
          {"4", dbText}, {"5", dbText}, {"6", dbText}, {"7", dbText}, {"8", dbText}, {"9", dbText},
          {"10", dbText}, {"11", dbText}, {"12", dbText}, {"13", dbText}, {"14", dbText}, {"15", dbText},
          {"16", dbText}, {"Biografy", dbMemo}, {"PathFoto", dbText}},
         {{"Index", {"Index"}}}},
        {"TCoop", {{"Type", dbText}, {"Activ", dbBoolean}}, {}},
        {"TelCalls",
         {{"Index", dbLong}, {"Date", dbDate}, {"Time", dbDate}, {"Priority", dbLong}, {"Tel1", dbText},
          {"Tel2", dbText}, {"Collaborator", dbText}, {"Agent", dbText}, {"Tok", dbMemo},
          {"ActivTime", dbBoolean}, {"DateOrder", dbDate}, {"NameFirm", dbText}},
         {{"Date", {"Date"}}}},
        {"tArchiv",
         {{"Date", dbDate}, {"Program", dbText}, {"File", dbText}, {"Rem", dbMemo}, {"Index", dbLong}},
         {}},
    };
    return tables;
}

// A name as the engine tells names apart: case folded as its text order
// folds it ("ſ" as "s", "ς" as "σ", "µ" as "μ").
QString nameKey(const QString &name)
{
    return dao::text::foldText(name);
}

// Every table name of a new card file apart from the value-list tables.
QSet<QString> reservedTableNames()
{
    // Folded names, so a value-list name can be tested against them after folding; the four tables
    // the builder makes from the design are added to the fixed ones.
    QSet<QString> names = {nameKey(LocationTable), nameKey(MainDataTable), nameKey(DatesTable), nameKey(DateListTable)};
    for (const FixedTable &t : fixedTables())
        names.insert(nameKey(QString::fromLatin1(t.name)));
    return names;
}

// The fields in the order they are written: page 1 to 10, each page's
// fields in design order.
QVector<DesignField> fieldsInPageOrder(const CardFileDesign &design, QVector<int> *positions = nullptr)
{
    // Fields whose page is outside 1..DesignPageCount are never reached and so are dropped.
    // Example: fields [A on page 2, B on page 1, C on page 2] come out as B, A, C, and positions,
    // when given, gets 1, 0, 2, the index of each in design.fields.
    QVector<DesignField> ordered;
    for (int page = 1; page <= DesignPageCount; ++page) {
        for (int i = 0; i < design.fields.size(); ++i) {
            if (design.fields.at(i).page != page)
                continue;
            DesignField f = design.fields.at(i);
            f.name = f.name.trimmed();
            ordered.append(f);
            if (positions)
                positions->append(i);
        }
    }
    return ordered;
}

// name with its control characters shown as the signs that stand for
// them ("a\tb" as "a␉b"), so that a message can name it.
QString visibleControls(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        // Codes below 0x20 map into the Unicode control-picture block at 0x2400 plus the code, so
        // tab (0x09) becomes U+2409; DEL gets its own picture U+2421; any other control character,
        // such as those of the C1 range, shows as the replacement character.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
        else if (c.category() == QChar::Other_Control)
            c = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

// Problems of a name as a column name, or an empty text.
QString nameProblem(const QString &name, const QString &what)
{
    // Checks run in this order and only the first problem found is reported; a character below
    // 0x20 is caught by the control test, since its category is Other_Control.
    if (name.isEmpty())
        return QStringLiteral("Please enter a name for %1.").arg(what);
    for (const QChar c : name) {
        if (ForbiddenNameChars.contains(c))
            return QStringLiteral("The name \"%1\" contains the character %2, which names cannot contain.")
                .arg(name, QString(c));
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The name \"%1\" contains a control character.").arg(visibleControls(name));
    }
    // Compared without regard to case, so "index@" or "REMARKS" are refused as well; these two
    // names are columns that mainDataDef adds to every cards table.
    if (name.compare(CardNumber, Qt::CaseInsensitive) == 0)
        return QStringLiteral("The name \"Index@\" is kept for the card number.");
    if (name.compare(QStringLiteral("Remarks"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The name \"Remarks\" is kept for the comments of a card.");
    if (name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("Names cannot begin with \"sqlite_\".");
    // Counted as characters by the engine's text rules rather than by QString length, so a
    // character outside the BMP counts once.
    if (dao::text::characterCount(name) > MaxNameLength)
        return QStringLiteral("The name \"%1\" is too long; names have at most %2 characters.")
            .arg(name).arg(MaxNameLength);
    return QString();
}

TableDef fixedTableDef(Database &db, const FixedTable &spec)
{
    // The columns are appended in spec order, so the table matches the list in fixedTables column
    // for column.
    TableDef td = db.CreateTableDef(QString::fromLatin1(spec.name));
    for (const ColumnSpec &c : spec.columns)
        td.Fields().Append(td.CreateField(QString::fromLatin1(c.name), c.type, c.size));
    for (const IndexSpec &i : spec.indexes) {
        Index ix = td.CreateIndex(QString::fromLatin1(i.name));
        for (const char *f : i.fields)
            ix.Fields.append(QString::fromLatin1(f));
        ix.Primary = false;
        ix.Unique = false;
        td.Indexes().Append(ix);
    }
    return td;
}

void appendFixedTable(Database &db, const FixedTable &spec)
{
    db.TableDefs().Append(fixedTableDef(db, spec));
}

TableDef locationDef(Database &db)
{
    // The design table: each row has a Name, a Tab (page, 0 for the main field) and a Type (0 main
    // field, 1 page name, 2 to 5 a field of FieldTypePos plus 2).
    TableDef location = db.CreateTableDef(LocationTable);
    location.Fields().Append(location.CreateField(QStringLiteral("Name"), dbText));
    location.Fields().Append(location.CreateField(QStringLiteral("Tab"), dbLong));
    location.Fields().Append(location.CreateField(QStringLiteral("Type"), dbLong));
    return location;
}

// The cards table of a design: the card number, the main field, the
// fields in order and the comments, with the unique card-number index.
TableDef mainDataDef(Database &db, const QString &mainField, const QVector<DesignField> &fields, QStringList &dateFields)
{
    TableDef cards = db.CreateTableDef(MainDataTable);
    cards.Fields().Append(cards.CreateField(CardNumber, dbLong));
    // The main field is always text of size 150, while a text field gets 200; numbers are doubles.
    cards.Fields().Append(cards.CreateField(mainField, dbText, 150));
    for (const DesignField &f : fields) {
        switch (f.type) {
        case FieldText: cards.Fields().Append(cards.CreateField(f.name, dbText, 200)); break;
        case FieldNumber: cards.Fields().Append(cards.CreateField(f.name, dbDouble)); break;
        case FieldYesNo: cards.Fields().Append(cards.CreateField(f.name, dbBoolean)); break;
        case FieldDate:
            cards.Fields().Append(cards.CreateField(f.name, dbDate));
            // dateFields is appended to, never cleared, so callers pass it empty; its order is the
            // order of fields and becomes the column order of the reminder table.
            dateFields.append(f.name);
            break;
        }
    }
    cards.Fields().Append(cards.CreateField(QStringLiteral("Remarks"), dbMemo));
    Index cardIndex = cards.CreateIndex(QStringLiteral("Index"));
    cardIndex.Fields.append(CardNumber);
    cardIndex.Unique = true;
    cardIndex.Primary = false;
    cards.Indexes().Append(cardIndex);
    return cards;
}

TableDef valueListDef(Database &db, const QString &field)
{
    // A text field F gets a table "FT" with a single text column F; CheckCardFileDesign allows one
    // character for this T when limiting names.
    TableDef values = db.CreateTableDef(field + QLatin1Char('T'));
    values.Fields().Append(values.CreateField(field, dbText));
    return values;
}

TableDef datesDef(Database &db, const QStringList &dateFields)
{
    TableDef dates = db.CreateTableDef(DatesTable);
    // This Index column is why CheckCardFileDesign refuses a date field named Index.
    dates.Fields().Append(dates.CreateField(QStringLiteral("Index"), dbLong));
    for (const QString &d : dateFields) {
        dates.Fields().Append(dates.CreateField(d, dbDate));
        // A reminder may have no agents: its list is stored empty.
        Field agents = dates.CreateField(d + QStringLiteral("Agents"), dbText);
        agents.AllowZeroLength = true;
        dates.Fields().Append(agents);
    }
    return dates;
}

TableDef dateListDef(Database &db)
{
    TableDef dateList = db.CreateTableDef(DateListTable);
    dateList.Fields().Append(dateList.CreateField(QStringLiteral("Name"), dbText));
    return dateList;
}

void writeTables(Database &db, const CardFileDesign &design)
{
    const QString mainField = design.mainField.trimmed();
    // Fields are written page by page with trimmed names, so the design rows, the cards columns
    // and the value lists all use the same order and names.
    const QVector<DesignField> fields = fieldsInPageOrder(design);

    TableDef location = locationDef(db);
    // The design table is appended before any other table so that its rows can be written at once.
    db.TableDefs().Append(location);

    // The file is no card file until its tables are all there: the design
    // rows are written on the connection that creates it.
    Recordset rows = db.OpenRecordset(LocationTable, dbOpenDynaset);
    // A null name leaves the Name column unset, which is how a page without a name is stored.
    auto addRow = [&rows](const QVariant &name, int tab, int type) {
        rows.AddNew();
        if (!name.isNull())
            rows.setValue(QStringLiteral("Name"), name);
        rows.setValue(QStringLiteral("Tab"), tab);
        rows.setValue(QStringLiteral("Type"), type);
        rows.Update();
    };
    // Example rows for main field "Client", page 1 named "Home" with a text field "City", and
    // unnamed page 3 with a date field "Due": ("Client",0,0), ("Home",1,1), (null,3,1),
    // ("City",1,2), ("Due",3,5).
    addRow(mainField, 0, 0);
    for (int page = 1; page <= DesignPageCount; ++page) {
        const bool hasFields = std::any_of(fields.cbegin(), fields.cend(),
                                           [page](const DesignField &f) { return f.page == page; });
        // Only pages holding at least one field get a page row, so a name given for an empty page
        // is not written.
        if (!hasFields)
            continue;
        const QString pageName = design.pageNames.at(page - 1).trimmed();
        addRow(pageName.isEmpty() ? QVariant() : QVariant(pageName), page, 1);
    }
    for (const DesignField &f : fields)
        addRow(f.name, f.page, f.type + 2);
    rows.Close();

    QStringList dateFields;
    db.TableDefs().Append(mainDataDef(db, mainField, fields, dateFields));
    for (const DesignField &f : fields)
        if (f.type == FieldText)
            db.TableDefs().Append(valueListDef(db, f.name));
    db.TableDefs().Append(datesDef(db, dateFields));
    db.TableDefs().Append(dateListDef(db));
    // DateListTable gets one Name row per date field, in the same order as the reminder columns.
    Recordset dateRows = db.OpenRecordset(DateListTable, dbOpenDynaset);
    for (const QString &d : dateFields) {
        dateRows.AddNew();
        dateRows.setValue(QStringLiteral("Name"), d);
        dateRows.Update();
    }
    dateRows.Close();

    // Appended last, after every design-based table.
    for (const FixedTable &t : fixedTables())
        appendFixedTable(db, t);
}

}  // namespace

void CheckCardFileDesign(const CardFileDesign &design)
{
    const QString mainField = design.mainField.trimmed();
    // Tested before nameProblem so that an empty main field gets its own message.
    if (mainField.isEmpty())
        throw DesignError(QStringLiteral("Please enter a name for your main field."), DesignError::MainFieldAtFault);
    if (const QString p = nameProblem(mainField, QStringLiteral("the main field")); !p.isEmpty())
        throw DesignError(p, DesignError::MainFieldAtFault);

    if (design.fields.size() > MaxDesignFields)
        throw DesignError(QStringLiteral("A card file can have at most %1 fields.").arg(MaxDesignFields),
                          DesignError::NoFieldAtFault);
    // Fields on other pages do not count: a design whose only fields sit on page 2 is refused.
    const bool pageOneHasField = std::any_of(design.fields.cbegin(), design.fields.cend(),
                                             [](const DesignField &f) { return f.page == 1; });
    if (!pageOneHasField)
        throw DesignError(QStringLiteral("Please enter a name for your first field."), DesignError::NoFieldAtFault);

    // Names compared as the engine compares them: without regard to case.
    QSet<QString> columnNames = {nameKey(mainField)};
    QSet<QString> dateNames;
    QSet<QString> valueTables;
    const QSet<QString> reservedTables = reservedTableNames();
    // Fields are checked in list order and the first bad one is reported, its position in
    // design.fields passed as the field at fault.
    for (int i = 0; i < design.fields.size(); ++i) {
        const DesignField &f = design.fields.at(i);
        const QString name = f.name.trimmed();
        if (f.page < 1 || f.page > DesignPageCount)
            throw DesignError(QStringLiteral("The field \"%1\" is on page %2; pages run from 1 to %3.")
                                  .arg(name).arg(f.page).arg(DesignPageCount),
                              i);
        if (f.type < FieldText || f.type > FieldDate)
            throw DesignError(QStringLiteral("The field \"%1\" has no valid type.").arg(name), i);
        if (const QString p = nameProblem(name, QStringLiteral("every field")); !p.isEmpty())
            throw DesignError(p, i);
        const QString key = nameKey(name);
        if (columnNames.contains(key))
            throw DesignError(QStringLiteral("The name \"%1\" is used twice. Please select a different name.").arg(name),
                              i);
        columnNames.insert(key);
        // The value list of a text field and the agents column of a date
        // field carry longer names.
        const int suffix = f.type == FieldText ? 1 : f.type == FieldDate ? 6 : 0;
        if (dao::text::characterCount(name) + suffix > MaxNameLength)
            throw DesignError(QStringLiteral("The name \"%1\" is too long; a %2 field has at most %3 characters.")
                                  .arg(name, f.type == FieldText ? QStringLiteral("text") : QStringLiteral("date"))
                                  .arg(MaxNameLength - suffix),
                              i);
        if (f.type == FieldDate) {
            if (key == QStringLiteral("index"))
                throw DesignError(QStringLiteral("A date field cannot be named \"Index\"."), i);
            dateNames.insert(key);
        }
        if (f.type == FieldText) {
            // Folded name plus lowercase t, to match the folded reserved names. Example: a text
            // field "Agen" would need the table "AgenT", which folds like the fixed table "Agent",
            // so it is refused.
            const QString table = key + QLatin1Char('t');
            if (reservedTables.contains(table) || valueTables.contains(table))
                throw DesignError(QStringLiteral("The text field \"%1\" would need a value list named \"%1T\", "
                                                 "and that name is taken. Please select a different name.")
                                      .arg(name),
                                  i);
            valueTables.insert(table);
        }
    }
    // The reminder table holds a column D and a column D + "Agents" for each
    // date field D, so no field may be named like such a second column.
    for (int i = 0; i < design.fields.size(); ++i) {
        // This pass runs over fields of every type, after dateNames is complete, so the date field
        // may come before or after the clashing one. Example: with a date field "Due", a field
        // "DueAgents" or "dueagents" is refused.
        const QString key = nameKey(design.fields.at(i).name.trimmed());
        if (key.endsWith(QStringLiteral("agents")) && dateNames.contains(key.chopped(6)))
            throw DesignError(QStringLiteral("The name \"%1\" is kept for the agents of the date field \"%2\". "
                                             "Please select a different name.")
                                  .arg(design.fields.at(i).name.trimmed(),
                                       design.fields.at(i).name.trimmed().chopped(6)),
                              i);
    }
}

void WriteCardFile(const QString &path, const CardFileDesign &design)
{
    // The design is checked first, so a refused design throws before any file is created.
    CheckCardFileDesign(design);

    // Created outside the try: if CreateDatabase itself throws, nothing is closed or removed.
    Database db = DBEngine::Workspaces(0).CreateDatabase(path, QString::fromLatin1(dbLangGeneral));
    try {
        writeTables(db, design);
        db.Close();
    } catch (...) {
        // Close errors are swallowed so that the file is still removed and the first error is the
        // one that passes on.
        try {
            if (db.isOpen())
                db.Close();
        } catch (...) {
        }
        QFile::remove(path);
        // The journal that SQLite may leave beside the file is removed too, so that no leftover
        // belongs to a file that is gone.
        QFile::remove(path + QStringLiteral("-journal"));
        throw;
    }
}

QVector<dao::TableDef> CardFileTables(dao::Database &db)
{
    // The design table is always defined, even when the file has none, so a repair can make it
    // again.
    QVector<TableDef> tables{locationDef(db)};
    // The design rows tell the cards table and the tables made for fields.
    QString mainField;
    QVector<DesignField> fields;
    if (db.TableDefs().contains(LocationTable)) {
        try {
            // Rows are read in the order the engine returns them; fields are not sorted by page,
            // so the cards columns follow that row order.
            Recordset rows = db.OpenRecordset(LocationTable);
            for (; !rows.Eof(); rows.MoveNext()) {
                const QVariant name = rows.Fields(QStringLiteral("Name"));
                const int type = rows.Fields(QStringLiteral("Type")).toInt();
                // Only the first main-field row counts; page rows (Type 1), rows of other types
                // and rows with a null name are skipped.
                if (type == 0 && mainField.isEmpty())
                    mainField = name.toString();
                else if (type >= 2 && type <= 5 && !name.isNull())
                    fields.append({rows.Fields(QStringLiteral("Tab")).toInt(), name.toString(), type - 2});
            }
        } catch (const EngineError &) {
        }
    }
    QStringList dateFields;
    // Without a readable main field the cards table, value lists and dates table are left out,
    // since their columns depend on the design; an engine error partway through keeps whatever
    // rows were read before it.
    if (!mainField.isEmpty()) {
        tables.append(mainDataDef(db, mainField, fields, dateFields));
        for (const DesignField &f : fields)
            if (f.type == FieldText)
                tables.append(valueListDef(db, f.name));
        tables.append(datesDef(db, dateFields));
    }
    // The date list and the fixed tables do not depend on the design and are always included.
    tables.append(dateListDef(db));
    for (const FixedTable &t : fixedTables())
        tables.append(fixedTableDef(db, t));
    return tables;
}

void AdoptNewCardFile(const QString &path)
{
    // The new file is opened before anything else changes, so a failure here leaves the old file
    // open and the state as it was.
    Database opened = DBEngine::Workspaces(0).OpenDatabase(path);
    if (Db.isOpen()) {
        try {
            Db.Close();
        } catch (const EngineError &) {
            // The old file is given up either way.
        }
    }
    // The global state is set only after the old file is closed, and OnDatabaseOpened runs last so
    // that it sees the new path, title and card index.
    Db = opened;
    CurrentDbPath = path;
    CurrentDbTitle = QFileInfo(path).fileName();
    NoDatabase = false;
    CurrentCardIndex = 1;
    OnDatabaseOpened();
}

}  // namespace tv
