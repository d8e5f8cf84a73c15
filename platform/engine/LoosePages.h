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

// A row of a table b-tree whose value runs on over overflow pages that do
// not hold together: the values as far as its pages can be trusted.
struct BrokenRow
{
    qint64 rowid = 0;
    std::vector<LooseValue> values;   // the values read whole or in part
    std::vector<qint64> sizes;        // each value's full size in bytes
    std::vector<bool> cut;            // the value was not read whole (absent ones are Null)
};

// The rows of the table b-tree at root (in the file at path) whose
// overflow chains break: a page leads on to a page the file does not
// have, back into its own chain, on when the value is complete, or to
// no page before it is. The page that leads astray and those after it
// are not trusted. Never fails: what cannot be read is left out.
std::vector<BrokenRow> brokenRows(const QString &path, qint64 root);

// Reads the file at path with plain file reads. roots are the root pages of
// the b-trees still named in its table list (the list's own root, page 1,
// is always taken). Never reads outside a page and never fails: a page or a
// cell that makes no sense is skipped.
LooseRows readLooseRows(const QString &path, const std::vector<qint64> &roots);

}  // namespace dao
