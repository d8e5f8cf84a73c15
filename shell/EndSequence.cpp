#include "shell/EndSequence.h"

#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "store/Global.h"
#include "store/Settings.h"
#include "store/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tv {

namespace {

// Makes a rename in folder durable.
void syncFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void reached(const EndSequenceHooks &hooks, EndStep step, std::optional<EndStep> &last)
{
    last = step;
    if (hooks.afterStep)
        hooks.afterStep(step);
}

// A step that stores settings failed: the user hears of it, since the
// next start will not find what was stored.
void settingsNotSaved()
{
    MsgBox(QStringLiteral("The settings could not be saved in '%1'.").arg(SettingsLocation()), vbExclamation);
}

}  // namespace

std::optional<QString> GetFileDir(const QString &path)
{
    if (path.trimmed().isEmpty())
        return std::nullopt;
    return GetFolderOfPath(path);
}

QString CompactCopyPath(const QString &folder)
{
    return folder + QStringLiteral("temp~.ddb");
}

QString CardFileTarget(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isSymLink())
        return path;
    const QString target = fi.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool AtomicReplace(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing target; ::rename replaces it
    // atomically, so the card file is never missing.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

namespace {

// Steps 4 and 5: the engine writes a checked copy beside the file, which
// then replaces it in one rename while the engine still holds the file, so
// that no other copy of the program stores a change in between. Compaction
// errors pass on; a failed rename removes the copy. Hook exceptions pass on.
bool compactInPlace(const QString &givenPath, const EndSequenceHooks &hooks, std::optional<EndStep> &last)
{
    // A card file reached through a symbolic link is compacted where it
    // lies, so the link and everyone sharing its target keep the one file.
    const QString path = CardFileTarget(givenPath);
    const QString folder = GetFolderOfPath(path);
    const QString copy = CompactCopyPath(folder);
    bool replaced = false;
    dao::DBEngine::CompactDatabase(path, copy, [&] {
        reached(hooks, EndStep::Compact, last);
        const auto replace = hooks.replaceFile ? hooks.replaceFile : AtomicReplace;
        replaced = replace(copy, path);
    });
    if (!replaced) {
        QFile::remove(copy);   // the card file is still the original
        return false;
    }
    syncFolder(folder);
    reached(hooks, EndStep::PutInPlace, last);
    return true;
}

}  // namespace

bool CompactCardFileInPlace(const QString &path, const EndSequenceHooks &hooks)
{
    std::optional<EndStep> last;
    try {
        return compactInPlace(path, hooks, last);
    } catch (...) {
        return false;
    }
}

std::optional<EndStep> RunEndSequence(const EndSequenceHooks &hooks)
{
    std::optional<EndStep> last;
    try {
        // 1. The card file's folder.
        const std::optional<QString> folder = GetFileDir(CurrentDbPath);
        reached(hooks, EndStep::TakeFolder, last);

        // 2. Remember the file and the card for the next start.
        if (!SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), CurrentDbPath)
            || !SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), CurrentDbTitle)
            || !SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QString::number(CurrentCardIndex))) {
            settingsNotSaved();
            return last;
        }
        reached(hooks, EndStep::StoreLoad, last);

        // 3. Close the card file; with none open the sequence ends here, so
        // nothing below ever touches a file that was not open.
        if (NoDatabase || !Db.isOpen() || !folder)
            return last;
        const QString path = CurrentDbPath;
        Db.Close();
        NoDatabase = true;
        reached(hooks, EndStep::CloseFile, last);

        // 4. and 5. Compact into "temp~.ddb" and put it in the file's place.
        if (!compactInPlace(path, hooks, last))
            return last;

        // 6. The recent-file list, this file first.
        if (!SaveRecentFiles()) {
            settingsNotSaved();
            return last;
        }
        reached(hooks, EndStep::StoreRecent, last);
    } catch (...) {
        // Any failure ends the sequence; the card file stays as it was.
    }
    return last;
}

}  // namespace tv
