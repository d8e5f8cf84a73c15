/*
 * Checks a name for a new field, and adds or removes a field with everything tied to it in the
 * open card file Db. Field rows in the Location table carry the page in Tab and the field type
 * plus 2 in Type. Type 1 rows hold page names, so every query here filters on Type > 1 for fields.
 * CheckNewFieldName compares a name against MainData's columns, the value-list tables, and the
 * reminder table's columns. AddDesignField calls it first and refuses any problem it reports.
 * Adding and deleting each run inside one dao::inOneTransaction. Deleting also drops the page-name
 * rows of pages left with no field, through DeleteEmptyPageRows.
 */
#include "design/FieldChanges.h"

#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"
#include "store/CardFileBuilder.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/NameChecks.h"
#include "store/Reminders.h"

#include <QStringList>

namespace tv {

namespace {

const QString MainDataTable = QStringLiteral("MainData");
const QString DatesTable = QStringLiteral("TableDatesRemainder");
const QString DateListTable = QStringLiteral("SupportRemainder");
// A date field D owns the reminder columns D and D + "Agents". A text field D owns the table D +
// "T".
const QString AgentsSuffix = QStringLiteral("Agents");

// Longest name the engine takes for a table or column.
constexpr int MaxObjectName = 64;

bool sameName(const QString &a, const QString &b)
{
    // Names are matched without regard to case, so "Phone" and "PHONE" collide.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList columnsOf(const QString &table)
{
    QStringList names;
    // A missing table has no columns, so checks against it pass.
    if (!Db.TableDefs().contains(table))
        return names;
    const dao::TableDef td = Db.TableDefs()[table];
    for (const dao::Field &f : td.Fields())
        names << f.Name;
    return names;
}

bool listHas(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (sameName(n, name))
            return true;
    return false;
}

// Names of the date fields of the design.
QStringList dateFieldNames()
{
    QStringList names;
    // Type 5 is the only Location type treated here as marking the rows whose names get an
    // "Agents" reminder column.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT Name FROM Location WHERE Type = 5"));
    for (; !rs.Eof(); rs.MoveNext())
        names << rs.Fields(0).toString();
    rs.Close();
    return names;
}

void deleteEveryQuery()
{
    // The names are collected before any deletion, so removing queries never shifts the indexes
    // being read.
    auto queries = Db.QueryDefs();
    QStringList names;
    for (int i = 0; i < queries.Count(); ++i)
        names << queries[i].Name;
    for (const QString &n : names)
        queries.Delete(n);
}

}  // namespace

NewFieldNameProblem CheckNewFieldName(const QString &rawName, int type)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return NewFieldNameProblem::Empty;
    for (const QChar c : name) {
        // Each character is tested on its own, so one forbidden character anywhere refuses the
        // name.
        if (IsInvalidNameChar(QString(c)))
            return NewFieldNameProblem::ForbiddenChar;
    }
    if (HasControlChar(name))
        return NewFieldNameProblem::ControlChar;

    // Names the file keeps for itself, and names the engine cannot hold.
    const int suffix = type == FieldText ? 1 : type == FieldDate ? AgentsSuffix.size() : 0;
    // suffix is the longest name the field will derive: 1 extra character for a text field's
    // table, 6 for a date field's agents column. A 60-character date name gives 60+6=66, which is
    // over 64, so it is refused.
    if (sameName(name, QStringLiteral("Index@")) || sameName(name, QStringLiteral("Remarks"))
        || name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive) || name.startsWith(QLatin1Char('~'))
        || dao::text::characterCount(name) + suffix > MaxObjectName)
        return NewFieldNameProblem::Taken;

    // This check covers every column of MainData, including the card number, the main field and
    // Remarks.
    if (listHas(columnsOf(MainDataTable), name))
        return NewFieldNameProblem::Taken;

    // A name that is the agents column of an existing date field.
    if (name.endsWith(AgentsSuffix, Qt::CaseInsensitive)
        && listHas(dateFieldNames(), name.chopped(AgentsSuffix.size())))
        return NewFieldNameProblem::Taken;

    // A text field needs name + "T" as its value-list table, so an existing table of that name
    // blocks it.
    if (type == FieldText && Db.TableDefs().contains(name + QLatin1Char('T')))
        return NewFieldNameProblem::Taken;

    if (type == FieldDate) {
        // The agents column of the new date field must not take the name of
        // a field, nor may either reminder column take one the table has.
        const QStringList reminderColumns = columnsOf(DatesTable);
        // "Index" is refused for a date field because the reminder table holds a column of that
        // name that belongs to no field.
        if (sameName(name, QStringLiteral("Index")) || listHas(reminderColumns, name)
            || listHas(reminderColumns, name + AgentsSuffix) || listHas(columnsOf(MainDataTable), name + AgentsSuffix))
            return NewFieldNameProblem::Taken;
    }
    return NewFieldNameProblem::None;
}

void AddDesignField(const QString &rawName, qint32 page, int type)
{
    const QString name = rawName.trimmed();
    // A bad page or type throws before anything is opened, so the file is untouched.
    if (page < 1 || page > DesignPageCount)
        throw dao::EngineError(dao::EngineError::General, QStringLiteral("There is no page %1.").arg(page));
    if (type < FieldText || type > FieldDate)
        throw dao::EngineError(dao::EngineError::General, QStringLiteral("Unknown field type %1.").arg(type));
    // Only Taken maps to AlreadyExists. Empty, forbidden and control-character names all become a
    // General error.
    switch (CheckNewFieldName(name, type)) {
    case NewFieldNameProblem::None: break;
    case NewFieldNameProblem::Taken:
        throw dao::EngineError(dao::EngineError::AlreadyExists, QStringLiteral("The name '%1' is taken.").arg(name));
    default:
        throw dao::EngineError(dao::EngineError::General, QStringLiteral("'%1' is not a valid field name.").arg(name));
    }

    dao::inOneTransaction(Db, [&] {
        dao::TableDef cards = Db.TableDefs()[MainDataTable];
        switch (type) {
        case FieldText: cards.Fields().Append(cards.CreateField(name, dao::dbText)); break;
        case FieldNumber: cards.Fields().Append(cards.CreateField(name, dao::dbLong)); break;
        case FieldYesNo: cards.Fields().Append(cards.CreateField(name, dao::dbBoolean)); break;
        case FieldDate: cards.Fields().Append(cards.CreateField(name, dao::dbDate)); break;
        }

        // Location stores the field type plus 2, the value DeleteDesignField later compares with
        // FieldText + 2 and FieldDate + 2.
        Db.Execute(QStringLiteral("INSERT INTO Location ([Name], [Tab], [Type]) VALUES (?, ?, ?)"),
                   {name, page, type + 2});

        if (type == FieldText) {
            dao::TableDef values = Db.CreateTableDef(name + QLatin1Char('T'));
            values.Fields().Append(values.CreateField(name, dao::dbText));
            Db.TableDefs().Append(values);
            // The property is added through a table definition fetched again after Append, so it
            // attaches to the table now stored in the file.
            dao::TableDef attached = Db.TableDefs()[name + QLatin1Char('T')];
            attached.Properties().Append(attached.CreateProperty(QStringLiteral("Replicable"), dao::dbText,
                                                                 QStringLiteral("T")));
        } else if (type == FieldDate) {
            // The reminder table is created if the file lacks it, before its columns are read.
            EnsureDatesReminderTable();
            dao::TableDef dates = Db.TableDefs()[DatesTable];
            dates.Fields().Append(dates.CreateField(name, dao::dbDate));
            // A reminder may have no agents: its list is stored empty, as in
            // the reminder columns a new card file gets.
            dao::Field agents = dates.CreateField(name + AgentsSuffix, dao::dbText);
            agents.AllowZeroLength = true;
            dates.Fields().Append(agents);
            EnsureSupportReminderTable();
            // Every date field gets one SupportRemainder row named after it, inside the same
            // transaction.
            Db.Execute(QStringLiteral("INSERT INTO SupportRemainder ([Name]) VALUES (?)"), {name});
        }
    });
}

void DeleteDesignField(const QString &rawName)
{
    const QString name = rawName.trimmed();
    dao::inOneTransaction(Db, [&] {
        // Every saved query of the file is dropped, whichever field is deleted.
        deleteEveryQuery();

        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT * FROM Location WHERE Name = ? AND Type > 1"),
                                             QVariantList{name});
        const bool found = !rs.Eof();
        const qint32 fieldType = found ? rs.Fields(QStringLiteral("Type")).toInt() : -1;
        // The stored spelling, not the typed one, names the table and columns to drop, since the
        // lookup may have matched a name in another letter case.
        const QString stored = found ? rs.Fields(QStringLiteral("Name")).toString() : QString();
        rs.Close();   // no statement may stay open while tables change
        if (found) {
            // Only a text field (stored type FieldText + 2) owns a value-list table.
            if (fieldType == FieldText + 2)
                Db.TableDefs().Delete(stored + QLatin1Char('T'));
            // Field names are unique in a design: this is the field's one row.
            Db.Execute(QStringLiteral("DELETE * FROM Location WHERE Name = ? AND Type > 1"), {name});
            dao::TableDef cards = Db.TableDefs()[MainDataTable];
            // Dropping the MainData column also drops that field's value in every card.
            cards.Fields().Delete(stored);
        }

        // Only a date field owns reminder columns; the card number column
        // of the reminder table belongs to no field.
        if (fieldType == FieldDate + 2 && !sameName(stored, QStringLiteral("Index"))
            && Db.TableDefs().contains(DatesTable)) {
            dao::TableDef dates = Db.TableDefs()[DatesTable];
            // Each reminder column is dropped only if present, so a reminder table without one of
            // them is not an error.
            if (dates.Fields().contains(stored))
                dates.Fields().Delete(stored);
            if (dates.Fields().contains(stored + AgentsSuffix))
                dates.Fields().Delete(stored + AgentsSuffix);
        }

        // This runs inside the same transaction, so a page name removed here comes back if
        // anything above fails.
        DeleteEmptyPageRows();
    });
}

void DeleteEmptyPageRows()
{
    for (qint32 k = 1; k <= DesignPageCount; ++k) {
        // Each page's recordset is closed before the delete runs.
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT Name FROM Location WHERE Tab = ? AND Type > 1"),
                                             QVariantList{k});
        const bool empty = rs.Eof();
        rs.Close();
        if (empty)
            Db.Execute(QStringLiteral("DELETE * from Location Where Tab = ? AND Type = 1"), {k});
    }
}

}  // namespace tv
