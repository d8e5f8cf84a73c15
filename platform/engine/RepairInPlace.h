// The damaged original kept beside the card file, and the rebuilt content
// put in the file's place.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

namespace dao::maintenance {

// Keeps a copy of the card file at path beside it, under the first free
// name of "<file>.damaged", "<file>.damaged2", ...; returns its name. The
// caller flushes it (flushKeptCopy).
QString keepOriginal(const QString &path);

// Puts the copy kept of the damaged card file on the disk: nothing is
// written over the card file before it is there.
void flushKeptCopy(const QString &kept);

// Writes the rebuilt file into the card file at path, which keeps its
// owner, permissions and links; report.backupPath is the kept original.
// written tells whether the rebuilt content went into the file, which it
// may have even when this fails.
void putInPlace(const QString &path, const QString &rebuilt, const RepairReport &report, bool &written);

// The note beside the card file at path that its content is being
// written over, naming the kept original: written and flushed before the
// first byte goes over the file, removed once the file is whole again.
void markWriteUnderway(const QString &path, const QString &kept);
void clearWriteMark(const QString &path);

// Writes the kept original back over the card file at path (a write over
// it that failed half way); true when it is whole again.
bool putBack(const QString &kept, const QString &path);

// A card file whose content a repair was writing over when it died is put
// back as it was, from the original the repair kept, before anything of it
// is read. Left as it is while a repair is at work on it or another copy
// has it open.
void finishInterruptedRepair(const QString &path);

}  // namespace dao::maintenance
