// Rows read straight from the pages of a damaged card file: the table leaf
// pages that no b-tree of the readable table list reaches and that are not
// free, as a table whose entry in that list was lost leaves them behind.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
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
    // Pages that no b-tree reaches, that are not free and that are no
    // b-tree page nor the overflow page of a loose cell: what they held is
    // not known. With none, and a file not cut short, every page was read.
    qint64 unaccounted = 0;
    bool cut = false;             // the file is shorter than its pages
    std::vector<qint64> pastTheEnd;   // the roots given whose b-trees lead past the end of the file
};

// A row of a table b-tree whose value runs on over overflow pages that do
// not hold together: the values as far as its pages can be trusted.
struct BrokenRow
{
    qint64 rowid = 0;
    std::vector<LooseValue> values;   // the values read whole or in part
    std::vector<qint64> sizes;        // each value's full size in bytes
    std::vector<bool> cut;            // the value was not read whole (absent ones are Null)
    bool checked = false;             // its texts are UTF-8 cut where they stop being sound, and cut and sizes tell so
};

// The rows of the table b-tree at root (in the file at path) whose
// overflow chains break: a page leads on to a page the file does not
// have, back into its own chain, or to no page before the value is
// complete (where the last page leads is not read: the cell's size tells
// where the value ends). The page that leads astray and those after it
// are not trusted. Never fails: what cannot be read is left out.
std::vector<BrokenRow> brokenRows(const QString &path, qint64 root);

// A row read from the pages of a table b-tree.
struct TreeRow : BrokenRow
{
    bool moved = false;   // its row id was out of place; it was given the one its neighbours left room for
    bool stray = false;   // its row id was out of place and no room was known for it
};

// What a walk over the pages of a table b-tree found.
struct TreeWalk
{
    qint64 read = 0;             // rows handed on
    qint64 unreadable = 0;       // cells of the table's pages that made no sense
    qint64 lostUpTo = 0;         // rows the pages that could not be read may have held
    bool lostUnknown = false;    // a page whose range of row ids is not known could not be read
    qint64 foreignPages = 0;     // pages reached whose rows are not the table's
    qint64 missing = 0;          // pages reached that the file does not have
    qint64 twice = 0;            // pages reached a second time (read once): the rows meant there were not reached
    std::vector<std::pair<qint64, qint64>> lostRanges;   // the row ids (from, to] of pages that could not be read
    std::vector<qint64> pages;   // the leaf pages read as the table's
    std::vector<qint64> skipped; // the pages heading subtrees left unread, their rows kept already
};

// Reads the rows of the table b-tree at root (in the file at path) from its
// pages, in the order the tree holds them, whatever their row ids say:
// each interior page tells the range of row ids below each of its
// children, and a row whose row id lies outside its range or out of order
// is handed on with the row id its neighbours leave room for (moved), or,
// when they leave none, last (stray). A leaf page on which fewer than half
// the rows are ones fits accepts holds another table's rows and is left
// out. take gets each row (and may move it away) and returns whether it kept it. Subtrees whose
// row ids all lie at or below keptThrough (rows kept already) are not read.
// Never fails.
TreeWalk walkTree(const QString &path, qint64 root, const std::function<bool(const std::vector<LooseValue> &)> &fits,
                  const std::function<bool(TreeRow &)> &take, std::optional<qint64> keptThrough = std::nullopt);

// The first 100 bytes of the file at path as they should read, made again
// where a field that tells how to read its pages is damaged: the page size
// from the pages themselves, the magic string, the format numbers, and the
// text encoding UTF-8, which every card file has.
struct HeaderMend
{
    QByteArray header;       // empty when the file shows no pages of a database
    bool mended = false;     // a field other than the text encoding was damaged
    bool encoding = false;   // the text-encoding field named another encoding than UTF-8
};
HeaderMend mendHeader(const QString &path);

// The names of the tables the table list of the file at path names, read
// from its pages, with its header mended.
QStringList tableNamesOf(const QString &path);

// Reads the table list of the file at path from its pages, with its header
// mended: through its b-tree from page 1, or, when page 1 holds none of
// it, from every other page that holds rows of a table list (the walk then
// tells an unknown loss). take gets each row (5 values) as walkTree's does.
TreeWalk schemaFromPages(const QString &path, const std::function<bool(TreeRow &)> &take);

// Reads the file at path with plain file reads. roots are the root pages of
// the b-trees still named in its table list (the list's own root, page 1,
// is always taken). Never reads outside a page and never fails: a page or a
// cell that makes no sense is skipped.
// pages are leaf pages already read as a table's.
LooseRows readLooseRows(const QString &path, const std::vector<qint64> &roots, const std::vector<qint64> &pages = {});

}  // namespace dao
