#include "store/CardFileFormat.h"

#include "store/CardFileBuilder.h"

#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace tv {

namespace {

using dao::FileAccess;

QString designTable() { return QString::fromLatin1(DesignTable); }
QString cardsTable() { return QString::fromLatin1(CardsTable); }
QString cardNumber() { return QString::fromLatin1(CardNumberColumn); }

// SQL naming the design table.
std::string quotedDesign() { return std::string("\"") + DesignTable + "\""; }

// The design rows with the name as text and the page and type as whole
// numbers, as SQLite converts them.
std::string designRows()
{
    return "SELECT CAST(\"Name\" AS TEXT), CAST(\"Tab\" AS INTEGER), CAST(\"Type\" AS INTEGER) FROM " + quotedDesign();
}

struct Needed
{
    const char *name;
    int type;
};

// Every table and column the program relies on is there, as a table, and
// the design is sound: a main field, and every field a column of its type
// (a text field with its value list).
void checkTables(FileAccess &file)
{
    using namespace dao;
    auto require = [&file](const char *table, std::initializer_list<Needed> columns, bool mayBeMissing = false) {
        const auto have = file.columnTypes(QString::fromLatin1(table));
        if (!have) {
            if (mayBeMissing && !file.exists(QString::fromLatin1(table)))
                return;
            file.refuse();
        }
        for (const Needed &c : columns)
            if (have->value(QString::fromLatin1(c.name).toLower(), -1) != c.type)
                file.refuse();
    };
    require(DesignTable, {{"Name", dbText}, {"Tab", dbLong}, {"Type", dbLong}});
    require("tOptions", {{"txtKey", dbText}, {"tVal", dbText}});
    require("Agent", {{"Index", dbLong}, {"Name", dbText}, {"Activ", dbBoolean}, {"1", dbText}, {"6", dbText},
                      {"7", dbText}, {"8", dbText}, {"9", dbText}, {"10", dbText}});
    require("Telefon", {{"Index", dbLong}});
    require("PriceList", {{"Index", dbLong}});
    require("TCoop", {{"Type", dbText}, {"Activ", dbBoolean}});
    // The reminder tables are made again when they are missing.
    require("TableDatesRemainder", {{"Index", dbLong}}, true);
    require("SupportRemainder", {{"Name", dbText}}, true);

    const auto cards = file.columnTypes(cardsTable());
    if (!cards || cards->value(cardNumber().toLower(), -1) != dbLong || cards->value(QStringLiteral("remarks"), -1) != dbMemo)
        file.refuse();

    bool mainField = false;
    file.select(designRows() + " ORDER BY rowid", {}, [&](const QVariantList &row) {
        const int type = int(row[2].toLongLong());
        if (type == 1 || type < 0 || type > 5 || (type == 0 && mainField))
            return true;
        const QString name = row[0].toString();
        const int column = cards->value(name.toLower(), -1);
        bool fits = false;
        switch (type) {
        case 0: fits = column == dbText; mainField = true; break;
        case 2: {
            const auto values = file.columnTypes(name + u'T');
            fits = column == dbText && values && values->value(name.toLower(), -1) == dbText;
            break;
        }
        case 3: fits = column == dbDouble || column == dbLong; break;
        case 4: fits = column == dbBoolean; break;
        case 5: fits = column == dbDate; break;
        }
        if (name.isEmpty() || !fits)
            file.refuse();
        return true;
    });
    if (!mainField)
        file.refuse();
}

// The design type of a cards column of the given engine type: 2 text, 3
// number, 4 yes/no, 5 date; 0 for a column no field can have.
int designTypeOf(int columnType)
{
    switch (columnType) {
    case dao::dbText: return 2;
    case dao::dbDouble:
    case dao::dbLong: return 3;
    case dao::dbBoolean: return 4;
    case dao::dbDate: return 5;
    default: return 0;
    }
}

// The design of a card file whose design rows lost the main field, or
// lost fields (damaged rows deleted), made again from the columns of its
// cards table: the first text column after the card number is the main
// field, every other column of a field's type that no design row names a
// field on page 1. Fields whose rows survived keep them.
bool remakeDesign(FileAccess &file, bool rowsDropped, QStringList &done)
{
    if (!file.hasTable(designTable()) || !file.hasTable(cardsTable()))
        return false;
    QSet<QString> have;
    bool mainField = false, pageOne = false;
    file.select(designRows(), {}, [&](const QVariantList &row) {
        const int type = int(row[2].toLongLong());
        mainField = mainField || type == 0;
        pageOne = pageOne || (type == 1 && int(row[1].toLongLong()) == 1);
        if (type == 0 || (type >= 2 && type <= 5))
            have.insert(row[0].toString().toLower());
        return true;
    });
    if (mainField && !rowsDropped)
        return false;
    const auto columns = file.columns(cardsTable());
    auto main = columns.cend();
    if (!mainField) {
        main = std::find_if(columns.cbegin(), columns.cend(), [](const auto &c) {
            return c.second == dao::dbText && c.first.compare(cardNumber(), Qt::CaseInsensitive) != 0;
        });
        if (main == columns.cend())
            return false;
    }
    auto add = [&file](const QVariant &name, int tab, int type) {
        file.execute("INSERT INTO " + quotedDesign() + " (\"Name\", \"Tab\", \"Type\") VALUES (?1, ?2, ?3)", {name, tab, type});
    };
    file.execute("BEGIN");
    if (!mainField)
        add(main->first, 0, 0);
    if (!pageOne)
        add(QVariant(), 1, 1);
    qint64 added = 0;
    for (auto c = columns.cbegin(); c != columns.cend(); ++c) {
        const QString &name = c->first;
        const int type = designTypeOf(c->second);
        // A text field needs its list of values; "s_" columns are the
        // program's own.
        if (c == main || type == 0 || name.compare(cardNumber(), Qt::CaseInsensitive) == 0
            || name.startsWith(QLatin1String("s_")) || have.contains(name.toLower()) || (type == 2 && !file.hasTable(name + u'T')))
            continue;
        add(name, 1, type);
        ++added;
    }
    file.execute("COMMIT");
    if (!mainField)
        done << QStringLiteral("The design was lost; it was made again from the columns of the cards table, with every field on page 1.");
    else if (added)
        done << (added == 1 ? QStringLiteral("The design was damaged; 1 of its fields was made again from the columns of the cards table, on page 1.")
                            : QStringLiteral("The design was damaged; %1 of its fields were made again from the columns of the cards table, on page 1.").arg(added));
    return !mainField || added;
}

// A design row whose field name could not be read whole names no field:
// it goes, and remakeDesign makes the field again from the cards table.
bool dropCutRow(FileAccess &file, const QString &table, const QString &column, qint64 rowid)
{
    if (table.compare(designTable(), Qt::CaseInsensitive) != 0 || column.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
        return false;
    try {
        return file.execute("DELETE FROM " + quotedDesign() + " WHERE rowid = ?1 AND \"Type\" <> 1", {rowid}) > 0;
    } catch (const dao::EngineError &) {
        return false;
    }
}

}  // namespace

dao::FileDescription CardFileDescription()
{
    dao::FileDescription d;
    d.applicationId = CardFileId;
    d.formatVersion = CardFileVersion;
    d.designTable = designTable();
    d.markTables = QStringList{cardsTable(), designTable()};
    d.keyColumns.push_back({cardsTable(), cardNumber(), QStringLiteral("Every card needs a number: field '%1' cannot be empty."),
                            QStringLiteral("Card %1: the field %2")});
    d.checkTables = checkTables;
    d.tables = CardFileTables;
    d.remakeDesign = remakeDesign;
    d.dropCutRow = dropCutRow;
    return d;
}

void DescribeCardFiles()
{
    dao::describeFiles(CardFileDescription());
}

}  // namespace tv
