// The damaged original kept beside the card file, and the rebuilt content
// put in the file's place.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

#include <optional>

namespace dao {

class Presence;

namespace maintenance {

// Keeps a copy of the card file at path, read through fd (a descriptor of
// it that stays open, so that no lock of SQLite's on it is dropped), under
// the name "<file>.damaged~"; returns that name. keepCopyFor gives it its
// lasting name.
QString keepOriginal(const QString &path, int fd);

// Puts the copy kept of the damaged card file at path on the disk, then
// gives it the first free name of "<file>.damaged", "<file>.damaged2", ...
// (an earlier one is the only copy of what an earlier repair could not
// read); returns that name. Nothing is written over the card file before
// this is done, and no copy is ever seen under those names before it is
// whole and flushed.
QString keepCopyFor(const QString &path, const QString &keeping);

// The mark a repair writes over the first bytes of the card file before
// its content is written over, and clears last: SQLite and this program
// refuse a file that holds it, by whatever name it is opened, and it names
// the original the repair kept beside the file.
struct WriteMark
{
    QString kept;          // the kept original's file name
    qint64 keptSize = -1;  // its size in bytes
};
// The mark the file open at fd holds, if any.
std::optional<WriteMark> writeMarkIn(int fd);

// Writes the rebuilt file into the card file at path (fd: the descriptor of
// the repair's presence), which keeps its owner, permissions and links;
// report.backupPath is the kept original. written tells whether the file
// was changed (its mark written), which it may have been even when this
// fails.
void putInPlace(const QString &path, int fd, const QString &rebuilt, const RepairReport &report, bool &written);

// Writes the kept original back over the card file open at fd, the mark
// first and the file's first bytes last; true when it is whole again.
bool putBack(const QString &kept, int fd);

// A card file whose content a repair was writing over when it died is put
// back as it was, from the original the repair kept, before anything of it
// is read. The caller holds the file alone (sole); the mark is read again
// through its descriptor. Throws (the file left as it is) when the kept
// original is not there whole or the file could not be written.
void finishInterruptedRepair(const QString &path, const Presence &sole);

// The first sentence of every message about a card file that a repair
// left half-written; the caller adds what happens to it.
QString halfWrittenMessage(const QString &path, const WriteMark &mark);

// Removes what a repair that died left beside the card file at path (its
// rebuilt copy, a kept original not yet whole). Only while no repair can
// be at work on the file: the caller holds the file's presence.
void removeRepairLeftovers(const QString &path);

}  // namespace maintenance
}  // namespace dao
