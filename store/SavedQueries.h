// Saved queries of the open card file: stored query definitions named by
// the query's title followed by "&". These procedures list their titles,
// flatten a stored SQL text into one line and test a stored query.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace tv {

// Titles of the saved queries in the order the engine lists stored
// queries: names with one "&" and nothing after it, without the "&".
// cardQueriesOnly keeps the queries whose text selects from MainData.
// Engine errors (no open file) pass to the caller.
QStringList SavedQueryTitles(bool cardQueriesOnly = false);

// Clears the list and adds the titles of all saved queries.
void FillQueryList(QComboBox *list);
void FillQueryList(QListWidget *list);
// Clears the list and adds the titles of the saved card queries.
void FillCardQueryList(QComboBox *list);
void FillCardQueryList(QListWidget *list);

// A stored SQL text (clause lines ended by CR LF) as one line: the lines
// joined by single blanks, cut before the first ";" that stands outside a
// quoted text. sql is consumed (empty on return).
QString SqlToOneLine(QString &sql);

// Whether the stored query name (title and "&") cannot be opened. A card
// file that cannot be read (locked, damaged) is thrown, not reported as a
// query that fails.
bool QueryOpenFails(const QString &name);

// Whether the SQL text of the stored query contains text, letter case
// ignored; false when it does not or there is no such query (a card file
// that cannot be read is thrown).
bool QuerySqlContains(const QString &query, const QString &text);

}  // namespace tv
