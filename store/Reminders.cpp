/*
 * Reads and writes the per-card row of TableDatesRemainder, where each date field D pairs with the
 * agent column D + "Agents". The read helpers open a dynaset on the card's row by Index.
 * SaveReminderDate checks the date before touching the table and uses the table design to decide
 * how to store an empty agent list. It then edits or adds the row through storeRow, which cancels
 * the pending edit when filling or updating throws. DeleteReminderRows and the Ensure functions
 * first ask TableExists, so they act only on a file without, or with, the table as their task
 * needs.
 */
#include "store/Reminders.h"

#include "platform/ShortDate.h"
#include "store/DesignQueries.h"
#include "store/Global.h"

#include <functional>

namespace tv {

namespace {
const QString DatesTable = QStringLiteral("TableDatesRemainder");
const QString SupportTable = QStringLiteral("SupportRemainder");

// The agent column's name for a field: "Due" gives "DueAgents".
QString agentsColumn(const QString &field)
{
    return field + QStringLiteral("Agents");
}

// Selects just Index, the date and the agents in that order, so callers read the date as Fields(1)
// and the agents as Fields(2).
dao::Recordset openReminder(const QString &field, qint32 card)
{
    return Db.OpenRecordset(QStringLiteral("Select [Index],[%1],[%2] from  TableDatesRemainder Where [Index] = %3")
                                .arg(field, agentsColumn(field))
                                .arg(card),
                            dao::dbOpenDynaset);
}

dao::Recordset openReminderRow(qint32 card)
{
    return Db.OpenRecordset(QStringLiteral("SELECT * from  TableDatesRemainder  Where [Index] = %1").arg(card),
                            dao::dbOpenDynaset);
}

// Whether the agent column of field takes the zero-length string.
bool agentsTakeEmptyText(const QString &field)
{
    try {
        // A missing table or column makes the lookup throw, which gives false, so an empty agent
        // list is then stored as Null.
        const dao::TableDef td = Db.TableDefs()[DatesTable];
        return td.Fields()[agentsColumn(field)].AllowZeroLength;
    } catch (const std::exception &) {
        return false;
    }
}

// Writes the row being edited or added; a failure drops the pending edit
// and passes on.
void storeRow(dao::Recordset &rs, const std::function<void()> &fill)
{
    try {
        fill();
        rs.Update();
    } catch (...) {
        try {
            rs.CancelUpdate();
        } catch (...) {
        }
        throw;
    }
}
}  // namespace

bool HasReminderDate(const QString &field, qint32 card)
{
    dao::Recordset rs = openReminder(field, card);
    bool has = false;
    // A card with no row has no reminder.
    if (!rs.Eof())
        has = !rs.Fields(1).isNull();
    rs.Close();
    return has;
}

QString GetReminderAgents(const QString &field, qint32 card)
{
    dao::Recordset rs = openReminder(field, card);
    const QVariant agents = rs.Fields(2);
    rs.Close();
    return agents.isNull() ? QString() : agents.toString();
}

void SaveReminderDate(const QString &field, qint32 card, const QString &dateText, const QString &agents)
{
    // Parsing comes first, so a bad date throws before any recordset is opened and the table stays
    // untouched.
    const QDate date = parseShortDate(dateText);
    if (!date.isValid())
        throw dao::EngineError(dao::EngineError::Conversion, QStringLiteral("Type mismatch"));
    // Example: agents "" in a column that rejects zero-length text is stored as Null; in a column
    // that allows it, as "".
    const QVariant agentValue = agents.isEmpty() && !agentsTakeEmptyText(field) ? QVariant() : QVariant(agents);

    dao::Recordset rs = openReminderRow(card);
    // Edit or AddNew has to run before storeRow's setValue calls. Index is set only on a new row,
    // since an existing row already carries it.
    const bool existing = !rs.Eof();
    if (existing)
        rs.Edit();
    else
        rs.AddNew();
    storeRow(rs, [&] {
        if (!existing)
            rs.setValue(QStringLiteral("Index"), card);
        rs.setValue(field, date);
        rs.setValue(agentsColumn(field), agentValue);
    });
    rs.Close();
}

void ClearReminderDate(const QString &field, qint32 card, const QString &dateText, const QString &agents)
{
    Q_UNUSED(dateText);
    Q_UNUSED(agents);
    dao::Recordset rs = openReminderRow(card);
    // A card without a row has nothing to clear, so no row is added.
    if (!rs.Eof()) {
        rs.Edit();
        storeRow(rs, [&] {
            rs.setValue(field, QVariant());
            rs.setValue(agentsColumn(field), QVariant());
        });
    }
    rs.Close();
}

void DeleteReminderRows(qint32 card)
{
    if (!TableExists(DatesTable))
        return;
    // Every row whose Index equals card is removed, not just the first.
    Db.Execute(QStringLiteral("DELETE * FROM TableDatesRemainder WHERE [Index] = ?"), {card});
}

void EnsureDatesReminderTable()
{
    if (TableExists(DatesTable))
        return;
    // Only the Index column is created here. SaveReminderDate needs the field's date and agent
    // columns to exist already.
    dao::TableDef td = Db.CreateTableDef(DatesTable);
    td.Fields().Append(td.CreateField(QStringLiteral("Index"), dao::dbLong));
    Db.TableDefs().Append(td);
}

void EnsureSupportReminderTable()
{
    if (TableExists(SupportTable))
        return;
    dao::TableDef td = Db.CreateTableDef(SupportTable);
    td.Fields().Append(td.CreateField(QStringLiteral("Name"), dao::dbText));
    Db.TableDefs().Append(td);
}

}  // namespace tv
