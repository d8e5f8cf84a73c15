/*
 * Reads a card's MainData row and its TableDatesRemainder row into StoredRow values that can be
 * compared as a whole. readRow always records the column names, and records values only when there
 * is a current row, so a missing row still compares by its design. ReadStoredCard keeps the
 * MainData recordset open while it reads the reminder row. CardColumns passes a Null parameter to
 * get the column layout without any row.
 */
#include "store/StoredCard.h"

#include "store/Global.h"

namespace tv {

namespace {

StoredRow readRow(dao::Recordset &rs)
{
    StoredRow row;
    const int n = rs.FieldCount();
    for (int i = 0; i < n; ++i)
        row.columns.append(rs.fieldName(i));
    // Only the first row is taken; at Eof the row is missing and values stays empty.
    row.exists = !rs.Eof();
    if (row.exists) {
        for (int i = 0; i < n; ++i)
            row.values.append(rs.Fields(i));
    }
    return row;
}

}  // namespace

int StoredRow::indexOf(const QString &column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant StoredRow::value(const QString &column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw dao::EngineError(dao::EngineError::NotFound, QStringLiteral("Item '%1' not found in this collection.").arg(column));
    // A missing row gives Null for a known column, but an unknown column throws even then.
    return exists ? values.at(i) : QVariant();
}

QStringList CardColumns()
{
    // A comparison with Null is never true, so no row matches and only the column layout is
    // returned.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] = ?"),
                                         dao::dbOpenSnapshot, {QVariant()});
    QStringList columns;
    for (int i = 0; i < rs.FieldCount(); ++i)
        columns.append(QStringLiteral("%1 %2 %3").arg(rs.fieldName(i)).arg(rs.fieldType(i)).arg(rs.fieldSize(i)));
    rs.Close();
    return columns;
}

StoredCard ReadStoredCard(qint32 card)
{
    StoredCard stored;
    // While the card's row is open for reading, no other copy of the
    // program can store a change: the reminder row is read from the same
    // state of the file.
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData WHERE [Index@] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(card)});
    stored.card = readRow(rs);
    // Without the table, reminder keeps its default: no columns and exists false.
    if (Db.TableDefs().contains(QStringLiteral("TableDatesRemainder"))) {
        dao::Recordset reminder = Db.OpenRecordset(QStringLiteral("Select * from TableDatesRemainder Where [Index] = ?"),
                                                   dao::dbOpenSnapshot, {QVariant(card)});
        stored.reminder = readRow(reminder);
        reminder.Close();
    }
    // Closed last, after the reminder row has been read, so both rows come from one state of the
    // file.
    rs.Close();
    return stored;
}

}  // namespace tv
