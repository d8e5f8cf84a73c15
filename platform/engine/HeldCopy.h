// A working file beside a card file (the compacted copy written at exit),
// under a name no running copy of the program is writing.
#pragma once

#include <QString>

namespace dao::maintenance {

// Makes an empty file like model (permission bits, owner where the process
// may set it) under the first of wanted, then wanted with 2, 3, ... before
// its extension, that no running copy of the program holds. A file left
// under such a name by a copy that died (nobody holds it) is removed and
// its name used. The file is held while the object lives: a lock on one
// byte of it that SQLite never uses, taken as an open-file-description
// lock, so that closing another descriptor of the file (SQLite's) does
// not drop it. Where the file system keeps no such locks, a name that is
// taken is never removed and the next one is used. The holder removes the
// file (before the object goes); throws EngineError when no name is free.
class HeldCopy
{
public:
    HeldCopy(const QString &wanted, const QString &model);
    ~HeldCopy();
    HeldCopy(const HeldCopy &) = delete;
    HeldCopy &operator=(const HeldCopy &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace dao::maintenance
