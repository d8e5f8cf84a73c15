// Tells the running copies of the program which of them have a card file
// open, so that work that must have the file to itself (a repair) is never
// done under another copy's feet.
#pragma once

#include <QString>

#include <memory>

namespace dao {

// A lock on one byte of the card file that SQLite never uses, taken as an
// open-file-description lock: other processes see it, and closing another
// descriptor of the file (SQLite's own, or one that copies the file) does
// not drop it. The descriptor that holds it is kept for as long as the
// process may hold SQLite's locks on the file, since closing any
// descriptor of a file drops every such lock of the process.
class Presence
{
public:
    enum Kind {
        Shared,   // the file is open in this copy
        Sole,     // this copy works on the file alone
    };
    // Takes the lock on the file at path; throws EngineError: Locked when
    // another copy holds it the other way (Shared waits up to two seconds
    // for a repair to end; Sole never waits), ReadOnly when Sole is asked
    // of a file this process may not write. Where the file system keeps no
    // such locks, nothing is known and nothing is refused.
    static std::shared_ptr<Presence> take(const QString &path, Kind kind);
    ~Presence();
    Presence(const Presence &) = delete;
    Presence &operator=(const Presence &) = delete;

    // The message of a Sole lock refused because another copy has the file
    // open.
    static QString openElsewhereMessage();

    // The descriptor of the file that holds the lock (-1 where the file
    // could not be opened): it stays open while this object lives, so the
    // file is read and written through it without a descriptor of it ever
    // being closed under SQLite's locks. Never closed by the caller.
    int descriptor() const;
    // Whether the descriptor may write the file.
    bool writable() const;

    // While work that holds the file's write lock for long (a compaction)
    // runs, other copies learn that it is a copy of the program that holds
    // the file, not another program.
    void workingOnTheFile(bool on);
    // Whether another copy of the program does such work on the file at
    // path now (known only where this process has the file open).
    static bool anotherCopyIsWorking(const QString &path);

private:
    Presence(unsigned long long dev, unsigned long long ino, Kind kind) : m_dev(dev), m_ino(ino), m_kind(kind) {}
    unsigned long long m_dev, m_ino;
    Kind m_kind;
};

// Called by the engine when a connection of this process opens or closes
// the file at path (counted per file, so that a descriptor is never closed
// while one of them may hold SQLite's locks).
void noteConnectionOpened(const QString &path, unsigned long long &dev, unsigned long long &ino);
void noteConnectionClosed(unsigned long long dev, unsigned long long ino);

}  // namespace dao
