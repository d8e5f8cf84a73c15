#include "store/SavedQueries.h"

#include "store/Global.h"

#include <QComboBox>
#include <QListWidget>

namespace tv {

namespace {

// The title of a saved query's stored name, or a null string for a name
// that is no saved query's (no "&", or text after the first "&").
QString titleOf(const QString &name)
{
    const qsizetype amp = name.indexOf(u'&');
    if (amp < 0 || amp != name.size() - 1)
        return QString();
    return name.left(amp);
}

template <class List>
void fill(List *list, bool cardQueriesOnly)
{
    list->clear();
    const QStringList titles = SavedQueryTitles(cardQueriesOnly);
    for (const QString &t : titles)
        list->addItem(t);
}

}  // namespace

QStringList SavedQueryTitles(bool cardQueriesOnly)
{
    QStringList titles;
    dao::QueryDefCollection &defs = Db.QueryDefs();
    const int n = defs.Count();
    for (int i = 0; i < n; ++i) {
        const dao::QueryDef q = defs[i];
        const QString title = titleOf(q.Name);
        if (title.isNull())
            continue;
        if (cardQueriesOnly && !QuerySqlContains(q.Name, QStringLiteral("From MainData")))
            continue;
        titles.append(title);
    }
    return titles;
}

void FillQueryList(QComboBox *list) { fill(list, false); }
void FillQueryList(QListWidget *list) { fill(list, false); }
void FillCardQueryList(QComboBox *list) { fill(list, true); }
void FillCardQueryList(QListWidget *list) { fill(list, true); }

QString SqlToOneLine(QString &sql)
{
    QString result;
    while (!sql.isEmpty()) {
        const qsizetype cr = sql.indexOf(u'\r');
        if (cr < 0) {
            // A last line without a line break is taken whole.
            result += sql;
            sql.clear();
            break;
        }
        result += sql.left(cr) + u' ';
        const qsizetype next = (cr + 1 < sql.size() && sql.at(cr + 1) == u'\n') ? cr + 2 : cr + 1;
        sql.remove(0, next);
    }
    // Cut before the statement's end: the first ";" outside quoted text and
    // bracketed names, so that a criterion holding ";" stays whole.
    bool inText = false, inName = false;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (inText) {
            if (c == u'\'')
                inText = false;   // a doubled apostrophe re-enters at once
        } else if (inName) {
            if (c == u']')
                inName = false;
        } else if (c == u'\'') {
            inText = true;
        } else if (c == u'[') {
            inName = true;
        } else if (c == u';') {
            result.truncate(i);
            break;
        }
    }
    return result;
}

bool QueryOpenFails(const QString &name)
{
    try {
        dao::Recordset rs = Db.OpenRecordset(name);
        rs.Close();
        return false;
    } catch (...) {
        return true;
    }
}

bool QuerySqlContains(const QString &query, const QString &text)
{
    try {
        return Db.QueryDefs()[query].SQL.contains(text, Qt::CaseInsensitive);
    } catch (...) {
        return false;
    }
}

}  // namespace tv
