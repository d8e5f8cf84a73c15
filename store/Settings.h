// The per-user settings store (application "Telvora", sections "Init",
// "Load", "ShellApp") and the recent-file list.
#pragma once

#include <QString>

namespace tv {

// Reads a value; a key never written gives def.
QString GetSetting(const QString &section, const QString &key, const QString &def = QString());
// Stores a value; false when the store could not be written.
bool SaveSetting(const QString &section, const QString &key, const QString &value);
// Where the settings are stored (a file), for messages.
QString SettingsLocation();

// The main window's recent-file menu, as the settings code sees it.
class RecentFilesMenu
{
public:
    virtual ~RecentFilesMenu() = default;
    virtual void showRecentSeparator() = 0;                       // hSep visible
    virtual void showRecentItem(int i, const QString &path) = 0;  // hShortName(i) caption and visible
    virtual void hideRecentItem(int i) = 0;                       // hShortName(i) hidden
    virtual void hideRecentSeparator() = 0;                       // hSep hidden
};

// Sets ModemPort and UsaFormat from "Init", then LoadRecentFiles(menu).
void LoadStartupSettings(RecentFilesMenu *menu);
// Makes the menu show the stored list: an item per entry, at the entry's
// place; the items of empty entries, and the separator of an empty list,
// hidden.
void LoadRecentFiles(RecentFilesMenu *menu);
// Puts CurrentDbPath at the head of the recent-file list; false when the
// store could not be written.
bool SaveRecentFiles();

}  // namespace tv
