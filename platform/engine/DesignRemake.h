// What a repair makes again: the tables and indexes of the format, and a
// lost or damaged design from the columns of the cards table.
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/RowCopy.h"
#include "platform/engine/SchemaRead.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <vector>

namespace dao::maintenance {

bool isUniqueIndex(const QString &sql);

// Makes the tables of the format that the rebuilt file lacks, and the
// indexes its tables lack; tried keeps what was tried before. A table
// whose entry was found damaged gets its line back; returns the lines of
// the tables made.
std::vector<size_t> remakeFromFormat(DatabaseImpl &dst, Database &rebuiltDb, const QVector<TableDef> &expected, QSet<QString> &tried,
                                     RepairReport &report);

void makeIndexAgain(DatabaseImpl &dst, const SchemaEntry &e, RepairReport &report);
bool indexExists(DatabaseImpl &dst, const QString &name);

// Deletes the rows whose values could not be read whole that the file's
// format makes again (a design row that no longer names its field).
// Returns how many were deleted.
qint64 dropDamagedDesignRows(DatabaseImpl &dst, std::vector<CutValue> &cut, RepairReport &report);

// The design made again by the file's format where it lost its rows, or
// some of them (dropped rows deleted as damaged). Returns whether it
// wrote a design row.
bool remakeDesign(DatabaseImpl &dst, qint64 dropped, RepairReport &report);

}  // namespace dao::maintenance
