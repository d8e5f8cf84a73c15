// What the engine checks when it opens a file: no table carries
// expressions or constraints of its own (the engine writes columns with a
// type, the yes/no columns' default of 0 and a collation, nothing more),
// no index more than columns, and then what the description of the files
// asks of their tables.
#include "platform/engine/EngineInternal.h"

#include <QVector>

#include <optional>

namespace dao {

namespace {


// ---------------------------------------------------------------- table definitions

struct SqlToken
{
    enum Kind { Word, Name, String, Number, Punct, End } kind;
    QString text;
};

// Splits a statement as SQLite reads it; comments are dropped.
QVector<SqlToken> sqlTokens(const QString &sql)
{
    QVector<SqlToken> out;
    const int n = int(sql.size());
    int i = 0;
    auto quoted = [&](QChar close, SqlToken::Kind kind) {
        QString value;
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    value += close;
                    i += 2;
                    continue;
                }
                ++i;
                out.push_back({kind, value});
                return;
            }
            value += sql[i++];
        }
        out.push_back({SqlToken::Punct, QStringLiteral("?")});   // unterminated: nothing the engine writes
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == u'"' || c == u'`') {
            quoted(c, SqlToken::Name);
        } else if (c == u'[') {
            quoted(u']', SqlToken::Name);
        } else if (c == u'\'') {
            quoted(c, SqlToken::String);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            const int start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.'
                             || ((sql[i] == u'+' || sql[i] == u'-') && (sql[i - 1] == u'e' || sql[i - 1] == u'E'))))
                ++i;
            out.push_back({SqlToken::Number, sql.mid(start, i - start)});
        } else if (c.isLetter() || c == u'_' || c.unicode() >= 0x80) {
            const int start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$' || sql[i].unicode() >= 0x80))
                ++i;
            out.push_back({SqlToken::Word, sql.mid(start, i - start)});
        } else {
            out.push_back({SqlToken::Punct, QString(c)});
            ++i;
        }
    }
    out.push_back({SqlToken::End, QString()});
    return out;
}

// Whether a table's stored CREATE statement defines plain columns only:
// a name, an optional type (with up to two numbers), a constant default
// and a collation. Generated columns, defaults that are expressions or
// texts, constraints of any kind and table options are refused.
bool isPlainTable(const QString &sql)
{
    const QVector<SqlToken> t = sqlTokens(sql);
    int i = 0;
    auto word = [&](const char *w) {
        return t[i].kind == SqlToken::Word && t[i].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    auto punct = [&](char p) { return t[i].kind == SqlToken::Punct && t[i].text == QLatin1Char(p); };
    auto name = [&] { return t[i].kind == SqlToken::Word || t[i].kind == SqlToken::Name || t[i].kind == SqlToken::String; };
    auto constraintWord = [&] {
        static const char *const words[] = {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                                            "COLLATE", "REFERENCES", "GENERATED", "AS", "FOREIGN", "AUTOINCREMENT"};
        for (const char *w : words)
            if (word(w))
                return true;
        return false;
    };
    auto signedNumber = [&] {
        if (punct('+') || punct('-'))
            ++i;
        if (t[i].kind != SqlToken::Number)
            return false;
        ++i;
        return true;
    };

    if (!word("CREATE"))
        return false;
    ++i;
    if (!word("TABLE"))
        return false;
    ++i;
    if (!name())
        return false;
    ++i;
    if (!punct('('))
        return false;
    ++i;
    for (;;) {
        if (!name() || constraintWord())
            return false;
        ++i;
        while (t[i].kind == SqlToken::Word && !constraintWord())
            ++i;
        if (punct('(')) {
            ++i;
            if (!signedNumber())
                return false;
            if (punct(',')) {
                ++i;
                if (!signedNumber())
                    return false;
            }
            if (!punct(')'))
                return false;
            ++i;
        }
        for (;;) {
            if (word("DEFAULT")) {
                ++i;
                if (word("NULL") || word("TRUE") || word("FALSE"))
                    ++i;
                else if (!signedNumber())
                    return false;
            } else if (word("COLLATE")) {
                ++i;
                if (!name())
                    return false;
                ++i;
            } else {
                break;
            }
        }
        if (punct(',')) {
            ++i;
            continue;
        }
        if (!punct(')'))
            return false;
        ++i;
        break;
    }
    return t[i].kind == SqlToken::End;
}

// ---------------------------------------------------------------- the file's tables and indexes

struct Object
{
    QString type;   // "table", "index", "view", "trigger"
    QString name;
    QString table;
    QString sql;
    bool hasSql = false;
};

}  // namespace

void DatabaseImpl::checkSchema()
{
    auto refuse = [this]() -> void { FileAccess(*this).refuse(); };

    QHash<QString, Object> tables;   // by lower-case name
    std::vector<Object> indexes;
    CachedStatement st = prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema");
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        Object o{columnText(st.stmt, 0), columnText(st.stmt, 1), columnText(st.stmt, 2), columnText(st.stmt, 3),
                 sqlite3_column_type(st.stmt, 3) != SQLITE_NULL};
        if (o.type == QLatin1String("table"))
            tables.insert(o.name.toLower(), o);
        else if (o.type == QLatin1String("index"))
            indexes.push_back(o);
        else if (o.type == QLatin1String("view"))
            tables.insert(o.name.toLower(), o);   // a view never stands for a table
        // Triggers never run on a card file's connection.
    }
    release(st);
    if (rc != SQLITE_DONE)
        fail(rc);

    // Tables: plain columns only; the engine's own tables as it makes them.
    for (const Object &o : std::as_const(tables)) {
        if (o.type != QLatin1String("table"))
            continue;
        const std::string own = o.name == QLatin1String(QueriesTable)  ? std::string("CREATE TABLE ") + jet::quoteIdent(o.name) + " " + QueriesColumns
                                : o.name == QLatin1String(PropsTable) ? std::string("CREATE TABLE ") + jet::quoteIdent(o.name) + " " + PropsColumns
                                                                      : std::string();
        if (!own.empty() && o.sql.toStdString() == own)
            continue;
        if (o.hasSql && isFindObject(o.name, o.sql))
            continue;   // an index of text, as the engine makes it
        if (!o.hasSql || !isPlainTable(o.sql))
            refuse();
    }
    // Indexes: on columns, without a condition; only a key column's is unique.
    for (const Object &o : indexes) {
        if (!o.hasSql)
            refuse();   // made by a constraint, which no plain table has
        CachedStatement ix = prepare("SELECT \"unique\", partial FROM pragma_index_list(?1) WHERE name = ?2");
        bindValue(ix.stmt, 1, o.table);
        bindValue(ix.stmt, 2, o.name);
        const bool found = nextRow(ix);
        const bool unique = found && sqlite3_column_int(ix.stmt, 0) != 0;
        const bool partial = found && sqlite3_column_int(ix.stmt, 1) != 0;
        release(ix);
        QStringList keys;
        bool expression = false;
        ix = prepare("SELECT cid, name FROM pragma_index_xinfo(?1) WHERE key = 1");
        bindValue(ix.stmt, 1, o.name);
        while (nextRow(ix)) {
            expression = expression || sqlite3_column_int(ix.stmt, 0) < 0;
            keys << columnText(ix.stmt, 1);
        }
        release(ix);
        const bool key = keys.size() == 1 && keyColumnOf(o.table, keys[0]);
        if (!found || partial || expression || (unique && !key))
            refuse();
    }

    // What the format needs of the file's tables.
    if (const auto &checkTables = fileDescription().checkTables) {
        FileAccess file(*this);
        checkTables(file);
    }
}

}  // namespace dao
