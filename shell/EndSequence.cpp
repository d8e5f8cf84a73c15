#include "shell/EndSequence.h"

#include "platform/MsgBox.h"
#include "platform/engine/Dao.h"
#include "store/Global.h"
#include "store/Settings.h"
#include "store/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tv {

namespace {

// A test's stop after a step: the sequence ends there, as a process
// killed there would.
struct StoppedThere
{
};

void reached(const EndSequenceHooks &hooks, EndStep step, std::optional<EndStep> &last)
{
    last = step;
    if (!hooks.afterStep)
        return;
    try {
        hooks.afterStep(step);
    } catch (...) {
        throw StoppedThere{};
    }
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

namespace {

// Steps 4 and 5: the engine writes a checked copy "temp~.ddb" beside the
// file (a free name beside it while another copy of the program compacts
// a file of the same folder), then writes it back into the card file
// itself, under the file's own lock and journal, so that other copies of
// the program that have the file open go on with the one file. Compaction
// errors pass on, with the card file as it was; a test's stop passes on
// and leaves the copy.
bool compactInPlace(const QString &givenPath, const EndSequenceHooks &hooks, std::optional<EndStep> &last)
{
    // A card file reached through a symbolic link is compacted where it
    // lies.
    const QString path = CardFileTarget(givenPath);
    const bool done = dao::DBEngine::CompactDatabaseInPlace(path, CompactCopyPath(GetFolderOfPath(path)), [&](const QString &copy) {
        reached(hooks, EndStep::Compact, last);
        // A write-back that failed leaves the card file as it was.
        return !hooks.replaceFile || hooks.replaceFile(copy, path);
    });
    if (done)
        reached(hooks, EndStep::PutInPlace, last);
    return done;
}

}  // namespace

bool CompactCardFileInPlace(const QString &path, const EndSequenceHooks &hooks)
{
    std::optional<EndStep> last;
    try {
        return compactInPlace(path, hooks, last);
    } catch (const dao::EngineError &) {
        // Not compacted: the engine leaves the card file as it was.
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
        // A compaction that cannot be done (another copy saving or
        // compacting the file, a file this copy may not write, a full
        // disk) leaves the card file as it was and loses nothing: it is
        // skipped without a word, and the recent files are stored all the
        // same.
        // A failure the engine does not name is told once the recent files
        // are stored.
        QString compactionFault;
        try {
            compactInPlace(path, hooks, last);
        } catch (const dao::EngineError &) {
        } catch (const std::exception &e) {
            compactionFault = QString::fromLocal8Bit(e.what());
        }

        // 6. The recent-file list, this file first.
        if (!SaveRecentFiles()) {
            settingsNotSaved();
            return last;
        }
        reached(hooks, EndStep::StoreRecent, last);
        if (!compactionFault.isEmpty())
            MsgBox(QStringLiteral("The card file %1 could not be compacted: %2").arg(path, compactionFault), vbExclamation);
    } catch (const StoppedThere &) {
    } catch (const std::exception &e) {
        MsgBox(QStringLiteral("Telvora could not finish closing: %1").arg(QString::fromLocal8Bit(e.what())), vbExclamation);
    }
    return last;
}

}  // namespace tv
