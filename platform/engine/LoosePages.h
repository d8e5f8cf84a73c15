// Rows read straight from the pages of a damaged card file: the table leaf
// pages that no b-tree of the readable table list reaches and that are not
// free, as a table whose entry in that list was lost leaves them behind.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace dao {

struct LooseValue
{
    enum Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;   // text (in the file's text encoding) or blob
};

struct LooseRow
{
    qint64 rowid = 0;
    std::vector<LooseValue> values;
};

struct LooseRows
{
    std::vector<LooseRow> rows;   // in the order the pages hold them
    int textEncoding = 1;         // as SQLite counts them: 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    qint64 unreadable = 0;        // cells of loose leaves that made no sense
};

// Reads the file at path with plain file reads. roots are the root pages of
// the b-trees still named in its table list (the list's own root, page 1,
// is always taken). Never reads outside a page and never fails: a page or a
// cell that makes no sense is skipped.
LooseRows readLooseRows(const QString &path, const std::vector<qint64> &roots);

}  // namespace dao
