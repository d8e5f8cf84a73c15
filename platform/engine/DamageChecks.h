// The checks that tell whether a card file is damaged, and where.
#pragma once

#include <QString>
#include <QStringList>

namespace dao {
struct DatabaseImpl;
}

namespace dao::maintenance {

// Gives a connection that reads the file once through (a check of its
// pages, a copy of its rows) a small page cache: it reads few pages twice,
// and a large cache filled and then freed costs more than the reads. It
// also has SQLite check each cell's place on its page as it reads it, so
// that a cell that cannot lie inside its page is damage in every build.
void readsOnceThrough(DatabaseImpl &db);

qint64 countRows(DatabaseImpl &db, const QString &table);
// The tables of the file in the order they were made, SQLite's own left out.
QStringList allTables(DatabaseImpl &db);
// The lines of a check pragma that are not "ok".
QStringList checkProblems(DatabaseImpl &db, const char *pragma);
QStringList integrityProblems(DatabaseImpl &db);

// Whether a result code of a read tells of damage to the file.
bool isDamage(int rc);

// Whether the pages of the file at path show a file of the format the
// engine serves: its header carries the format's number, or its table
// list names the tables that mark the format.
bool showsTheFormat(const QString &path);

// Whether the application id in the file's header is not the format's:
// with pages that show the format, a damaged mark that a repair makes again.
bool markDamaged(DatabaseImpl &db);

// Whether the problems a check of the file at path found tell of an
// overflow page that two cells reach (a page the check met twice that is
// no b-tree page).
bool overflowPageTwice(DatabaseImpl &db, const QString &path, const QStringList &problems);

// Whether the problems an integrity check found show a table's b-tree
// damaged, which rebuilding the indexes cannot mend.
bool namesDamagedTable(DatabaseImpl &db, const QStringList &problems);

// Whether the format's design table holds a text that is not sound, which
// the program never writes.
bool designTextDamaged(DatabaseImpl &db);

}  // namespace dao::maintenance
