// Reminder rows: per card one row of TableDatesRemainder (Index = the
// card's Index@) holding, for each date field D, the reminder date in
// column D and the comma-separated agents in column D & "Agents".
//
// Engine errors (no reminder table, no columns for the field, no open
// file) pass to the caller.
#pragma once

#include <QString>

namespace tv {

// Whether card has a reminder on date field field (a row whose column
// field is not Null).
bool HasReminderDate(const QString &field, qint32 card);

// The agents of card's reminder on field; "" when the list is empty or
// Null. Throws when the card has no reminder row.
QString GetReminderAgents(const QString &field, qint32 card);

// Stores the reminder of card on field: the date dateText (short date
// form) and the agent list, in the card's row (added when missing). An
// empty agent list is stored as "" where the column accepts it, else as
// Null. Throws dao::EngineError(Conversion) when dateText is no date.
void SaveReminderDate(const QString &field, qint32 card, const QString &dateText, const QString &agents);

// Clears card's reminder on field (both columns Null) when the card has a
// reminder row; dateText and agents are not used.
void ClearReminderDate(const QString &field, qint32 card, const QString &dateText, const QString &agents);

// Deletes every reminder row of card (nothing when the file has no
// reminder table).
void DeleteReminderRows(qint32 card);

// Create the reminder tables (TableDatesRemainder with Index, and
// SupportRemainder with Name) when the file lacks them.
void EnsureDatesReminderTable();
void EnsureSupportReminderTable();

}  // namespace tv
