// State of the open card file, shared by every window.
#pragma once

#include "platform/engine/Dao.h"

#include <QString>

namespace tv {

extern dao::Database Db;          // the open card file
extern QString CurrentDbPath;     // its full path
extern QString CurrentDbTitle;    // its file name without the folder
extern bool NoDatabase;           // no card file is open
extern qint32 CurrentCardIndex;   // Index@ of the current card
extern bool CardDirty;            // a card form holds unsaved changes
extern qint32 CurFieldIndex;      // field (or criterion box) a pick-list dialog serves
extern bool ShowCreateHint;       // File > New shows the creation hint afterwards
extern bool UsaFormat;            // the "Inside USA" option
extern qint32 ModemPort;          // COM port of the modem option
extern qint32 IsWinNT;            // always 1 here: outside programs come from the system's folders
extern QString CurrentAgentName;  // never assigned; stays empty

}  // namespace tv
