// The per-user settings store (application "Telvora", sections "Init",
// "Load", "ShellApp") and the recent-file list.
#pragma once

#include <QString>

namespace tv {

// Reads a value; a key never written gives def.
QString GetSetting(const QString &section, const QString &key, const QString &def = QString());
void SaveSetting(const QString &section, const QString &key, const QString &value);

// The main window's recent-file menu, as the settings code sees it.
class RecentFilesMenu
{
public:
    virtual ~RecentFilesMenu() = default;
    virtual void showRecentSeparator() = 0;                       // hSep visible
    virtual void showRecentItem(int i, const QString &path) = 0;  // hShortName(i) caption and visible
};

// Sets ModemPort and UsaFormat from "Init", then LoadRecentFiles(menu).
void LoadStartupSettings(RecentFilesMenu *menu);
void LoadRecentFiles(RecentFilesMenu *menu);
// Puts CurrentDbPath at the head of the recent-file list.
void SaveRecentFiles();

}  // namespace tv
