/*
 * Defines the state of the open card file that every window reads and changes; at start no card
 * file is open.
 */
#include "store/Global.h"

namespace tv {

dao::Database Db;
QString CurrentDbPath;
QString CurrentDbTitle;
bool NoDatabase = true;
qint32 CurrentCardIndex = 0;
bool CardDirty = false;
qint32 CurFieldIndex = 0;
bool ShowCreateHint = false;
bool UsaFormat = false;
qint32 ModemPort = 0;
qint32 IsWinNT = 1;
QString CurrentAgentName;

}  // namespace tv
