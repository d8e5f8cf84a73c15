// A card as the card file holds it: its MainData row and its reminder row,
// column by column. The card form keeps the card as it showed it; its save
// compares that with the card as stored, inside the save's transaction, so
// that it never overwrites what another running copy of the program stored
// meanwhile.
#pragma once

#include <QStringList>
#include <QVariantList>

namespace tv {

// One row of a table as read, or the table's columns alone when the row
// is not there.
struct StoredRow
{
    QStringList columns;
    bool exists = false;
    QVariantList values;   // one per column while the row exists

    bool operator==(const StoredRow &) const = default;
    // The column's position, the name compared without regard to case; -1
    // when the table has no such column.
    int indexOf(const QString &column) const;
    // The column's value (Null when the row is not there); throws the
    // engine's NotFound when the table has no such column.
    QVariant value(const QString &column) const;
};

struct StoredCard
{
    StoredRow card;       // MainData
    StoredRow reminder;   // TableDatesRemainder; no columns when the file has no such table

    bool operator==(const StoredCard &) const = default;
};

// Reads card number card from the open card file, both rows from one state
// of the file. Engine errors pass on.
StoredCard ReadStoredCard(qint32 card);

// The design of the cards as the open card file holds it now: MainData's
// columns in order, each with its type and size. A form laid out from one
// design stores nothing into another. Engine errors pass on.
QStringList CardColumns();

}  // namespace tv
