/*
 * Wraps a per-user, native-format QSettings store for the application "Telvora" and builds startup
 * state on it. GetSetting and SaveSetting open a fresh QSettings on each call, and SaveSetting
 * syncs at once and reports the store's status. LoadStartupSettings sets the globals ModemPort and
 * UsaFormat from section "Init", then fills the recent-file menu from keys File0 to File3.
 * SaveRecentFiles rewrites those same keys with CurrentDbPath first.
 */
#include "store/Settings.h"

#include "store/Global.h"

#include <QSettings>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tv {

namespace {

// Keys File0 to File3 in "Init"; entry i drives menu item i.
constexpr int RecentFileCount = 4;

QString recentKey(int i)
{
    return QStringLiteral("File") + QString::number(i);
}

}  // namespace

QString GetSetting(const QString &section, const QString &key, const QString &def)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvora"), QStringLiteral("Telvora"));
    s.beginGroup(section);
    const QVariant v = s.value(key);
    // Only a key never written is invalid; a key written as "" returns "", not def.
    if (!v.isValid())
        return def;
    return v.toString();
}

bool SaveSetting(const QString &section, const QString &key, const QString &value)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvora"), QStringLiteral("Telvora"));
    s.beginGroup(section);
    s.setValue(key, value);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

QString SettingsLocation()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvora"), QStringLiteral("Telvora")).fileName();
}

void LoadStartupSettings(RecentFilesMenu *menu)
{
    const QString modem = GetSetting(QStringLiteral("Init"), QStringLiteral("Modem")).trimmed();
    if (modem.isEmpty()) {
        // A missing or blank Modem entry gives port 2.
        ModemPort = 2;
    } else {
        // The port as a number, rounded down ("3.7" is port 3); a text that
        // is no number, or one too large for a port, keeps the old value.
        bool ok = false;
        const double d = modem.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            const double f = std::floor(d);
            // The range check comes before the cast, because casting an out-of-range double to
            // qint32 is undefined; "1e12" leaves ModemPort unchanged.
            if (f >= double(std::numeric_limits<qint32>::min()) && f <= double(std::numeric_limits<qint32>::max()))
                ModemPort = qint32(f);
        }
    }

    // Any non-blank text sets UsaFormat; a blank entry leaves it as it was and never resets it to
    // false.
    if (!GetSetting(QStringLiteral("Init"), QStringLiteral("USA")).trimmed().isEmpty())
        UsaFormat = true;

    LoadRecentFiles(menu);
}

void LoadRecentFiles(RecentFilesMenu *menu)
{
    if (!menu)
        return;
    bool any = false;
    for (int i = 0; i < RecentFileCount; ++i) {
        const QString path = GetSetting(QStringLiteral("Init"), recentKey(i));
        if (path.isEmpty()) {
            menu->hideRecentItem(i);
            continue;
        }
        any = true;
        menu->showRecentSeparator();
        menu->showRecentItem(i, path);
    }
    if (!any)
        menu->hideRecentSeparator();
}

bool SaveRecentFiles()
{
    const QString init = QStringLiteral("Init");
    QStringList old;
    for (int i = 0; i < RecentFileCount; ++i) {
        const QString path = GetSetting(init, recentKey(i));
        // Blanking the current path drops its old slot, so it is not listed twice. Example: old A,
        // B, C, D with CurrentDbPath C gives C, A, B, D; a new path E gives E, A, B, C and D drops
        // out.
        old.append(path == CurrentDbPath ? QString() : path);
    }

    bool saved = SaveSetting(init, recentKey(0), CurrentDbPath);
    int next = 1;
    for (const QString &path : old) {
        if (next >= RecentFileCount)
            break;
        if (path.isEmpty())
            continue;
        // SaveSetting runs before the && test, so every write is attempted even after an earlier
        // failure.
        saved = SaveSetting(init, recentKey(next++), path) && saved;
    }
    // Clears the trailing slots left free when blank entries were skipped.
    for (; next < RecentFileCount; ++next)
        saved = SaveSetting(init, recentKey(next), QString()) && saved;
    return saved;
}

}  // namespace tv
