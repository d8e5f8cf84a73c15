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
    dao::QueryDefCollection defs = Db.QueryDefs();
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
    // Line breaks between clauses become one blank each; the text stops
    // before the statement's end, the first ";". Quoted text (apostrophes
    // or double quotes, a doubled quote staying inside) and bracketed names
    // are kept as they are, line breaks and ";" included.
    QString result;
    result.reserve(sql.size());
    QChar close;   // the character that ends the quoted text or name we are in
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (!close.isNull()) {
            result += c;
            if (c == close)
                close = QChar();   // a doubled quote re-enters at once
        } else if (c == u'\'' || c == u'"') {
            close = c;
            result += c;
        } else if (c == u'[') {
            close = u']';
            result += c;
        } else if (c == u'\r') {
            result += u' ';
            if (i + 1 < n && sql.at(i + 1) == u'\n')
                ++i;
        } else if (c == u';') {
            break;
        } else {
            result += c;
        }
    }
    sql.clear();
    return result;
}

bool QueryOpenFails(const QString &name)
{
    try {
        dao::Recordset rs = Db.OpenRecordset(name);
        rs.Close();
        return false;
    } catch (const dao::EngineError &e) {
        // A file that cannot be read says nothing about the query.
        if (e.isFileFault())
            throw;
        return true;
    } catch (...) {
        return true;
    }
}

bool QuerySqlContains(const QString &query, const QString &text)
{
    try {
        return Db.QueryDefs()[query].SQL.contains(text, Qt::CaseInsensitive);
    } catch (const dao::EngineError &e) {
        if (e.isFileFault())
            throw;
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace tv
