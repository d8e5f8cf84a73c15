// The end sequence: remember the open card file and card, close the file,
// compact it safely, and store the recent-file list.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tv {

enum class EndStep {
    TakeFolder = 1,   // the card file's folder
    StoreLoad,        // "Load" keys stored
    CloseFile,        // Db closed
    Compact,          // compacted copy "temp~.ddb" written beside the card file
    PutInPlace,       // the copy written back into the card file
    StoreRecent,      // recent-file list stored
};

struct EndSequenceHooks
{
    // Called after each step that succeeded; a test throws from it to stop
    // the sequence there.
    std::function<void(EndStep)> afterStep;
    // Called with the compacted copy (its name: "temp~.ddb", or a free
    // name beside it while another copy compacts in the folder) and the
    // card file before the copy is written back into the file; a test
    // returns false to stand for a write-back that failed (the copy is
    // removed, the file stays as it was). Unset: the write-back goes ahead.
    std::function<bool(const QString &from, const QString &to)> replaceFile;
};

// The folder part of a path with its trailing "/"; nothing for an empty or
// blank path; the empty text for a path without a folder.
std::optional<QString> GetFileDir(const QString &path);

// The name of the compacted copy in a folder.
QString CompactCopyPath(const QString &folder);

// The file a card-file path names: the final target of a symbolic link,
// else the path itself.
QString CardFileTarget(const QString &path);

// Compacts the closed card file at path in place: the engine writes a
// checked copy "temp~.ddb" beside it (beside a symbolic link's target, for a
// link; a free name beside it while another copy of the program compacts a
// file of the folder, and one left by a copy that died is removed) and
// writes it back into the file itself, which keeps its name, owner,
// permissions and links; other copies of the program that have the file
// open go on with it. Nothing is done by a copy that may not write the
// file, nor while another copy stores a change. On any engine failure the
// card file is left exactly as it was and false is returned. Returns true
// when the file was compacted.
bool CompactCardFileInPlace(const QString &path, const EndSequenceHooks &hooks = {});

// Runs the end sequence on the open-file state (Db, CurrentDbPath,
// CurrentDbTitle, CurrentCardIndex). The compaction is skipped without a
// word when it cannot be done (it then leaves the card file as it was),
// and the recent files are stored all the same; any other failure ends the
// sequence, a failure to store the settings or any unforeseen one told to
// the user. A test's stop (afterStep throwing) ends it there without a
// word. Never throws.
// Returns the last step that succeeded (nothing when the first failed).
std::optional<EndStep> RunEndSequence(const EndSequenceHooks &hooks = {});

}  // namespace tv
