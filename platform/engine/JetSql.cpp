/*
 * Translates a query written with bracketed names, #dates#, & joins and TRUE/FALSE into SQLite
 * text, and rewrites stored query text into a fixed layout. tokenize splits the text into Tok
 * values ending in an End token, and a Translator walks them once, appending SQLite text to out
 * while a stack of Ctx records the clause at each depth of parentheses. A stored query named where
 * a table is expected is translated by a nested Translator that shares one Expansion, so each one
 * becomes a single common table expression. translate then puts those expressions in front and
 * shifts the bound slots and Like sites behind them. Along the way run decides whether a top-level
 * SELECT gets a rowid column, and records the Like conditions an index may serve.
 */
#include "platform/engine/JetSql.h"

#include "platform/engine/Dao.h"
#include "platform/engine/TextRules.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <optional>

namespace dao::jet {

namespace {

struct Tok
{
    enum Kind { Word, Name, Str, Num, Date, Param, Op, End } kind;
    QString text;   // Word: as written; Name: the name inside brackets; Str: the value; Op: the operator
    // Offset in the source text where the token began; for End it is the text's length.
    int pos = 0;
};

// Never returns, so callers such as dateLiteral need no return after it.
[[noreturn]] void syntax(const QString &what)
{
    throw EngineError(EngineError::Syntax, what);
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Letters, digits, '_', '@' and '$' continue a word, so "a$b" is one word, while "1a" is the
// number 1 followed by the word "a".
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$';
}

QVector<Tok> tokenize(const QString &s)
{
    QVector<Tok> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            out.push_back({Tok::Word, s.mid(start, i - start), start});
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            // The exponent is taken only when a digit follows it: "1e+5" is one number, while "2e"
            // is the number 2 and then the word "e".
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int k = i + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    i = k;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            out.push_back({Tok::Num, s.mid(start, i - start), start});
        } else if (c == u'[') {
            // The name ends at the first ']', with no escaping or nesting; "[a]]" leaves a ']'
            // that the operator branch rejects.
            const int close = int(s.indexOf(u']', i + 1));
            if (close < 0)
                syntax(QStringLiteral("Invalid bracketing of name '%1'.").arg(s.mid(i)));
            const QString name = s.mid(i + 1, close - i - 1);
            if (name.contains(u'['))
                syntax(QStringLiteral("Invalid bracketing of name '%1'.").arg(name));
            out.push_back({Tok::Name, name, start});
            i = close + 1;
        } else if (c == u'\'' || c == u'"') {
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                syntax(QStringLiteral("Syntax error in string in query expression '%1'.").arg(s.mid(start)));
            out.push_back({Tok::Str, value, start});
        } else if (c == u'#') {
            const int close = int(s.indexOf(u'#', i + 1));
            if (close < 0)
                syntax(QStringLiteral("Syntax error in date in query expression '%1'.").arg(s.mid(i)));
            out.push_back({Tok::Date, s.mid(i + 1, close - i - 1).trimmed(), start});
            i = close + 1;
        } else if (c == u'?') {
            out.push_back({Tok::Param, QStringLiteral("?"), start});
            ++i;
        } else {
            // Two-character operators are tried first, so "<>" is never read as "<" followed by
            // ">".
            static const char *const two[] = {"<=", ">=", "<>", "!=", "||"};
            QString op(c);
            for (const char *t : two) {
                if (i + 1 < n && s[i] == QLatin1Char(t[0]) && s[i + 1] == QLatin1Char(t[1])) {
                    op = QString::fromLatin1(t);
                    break;
                }
            }
            static const QString singles = QStringLiteral("=<>+-*/&(),.;%^!");
            if (op.size() == 1 && !singles.contains(c))
                syntax(QStringLiteral("Syntax error: unexpected character '%1' in '%2'.").arg(c).arg(s));
            out.push_back({Tok::Op, op, start});
            i += int(op.size());
        }
    }
    // The closing End token lets peek look past the last real token without going out of range.
    out.push_back({Tok::End, QString(), n});
    return out;
}

// A word in this set is written in upper case and is never taken as a column, table or alias.
const QSet<QString> &keywords()
{
    static const QSet<QString> k = {
        QStringLiteral("SELECT"), QStringLiteral("DISTINCT"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
        QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("LIKE"),
        QStringLiteral("ORDER"), QStringLiteral("BY"), QStringLiteral("ASC"), QStringLiteral("DESC"),
        QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("AS"), QStringLiteral("IS"),
        QStringLiteral("NULL"), QStringLiteral("IN"), QStringLiteral("BETWEEN"), QStringLiteral("DELETE"),
        QStringLiteral("UPDATE"), QStringLiteral("SET"), QStringLiteral("INSERT"), QStringLiteral("INTO"),
        QStringLiteral("VALUES"), QStringLiteral("EXISTS"), QStringLiteral("JOIN"), QStringLiteral("INNER"),
        QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("OUTER"), QStringLiteral("ON"),
        QStringLiteral("UNION"), QStringLiteral("ALL"), QStringLiteral("ANY"), QStringLiteral("SOME"),
    };
    return k;
}

// A function's name as SQLite knows it; other names stay as written.
QString mapFunction(const QString &name)
{
    const QString upper = name.toUpper();
    // Upper and lower case of every script, as the text order folds it.
    if (upper == u"UCASE") return QStringLiteral("ucase");
    if (upper == u"LCASE") return QStringLiteral("lcase");
    // Matched regardless of case: "Mid(" becomes substr(, while an unlisted name keeps the case it
    // was written in.
    if (upper == u"LEN") return QStringLiteral("length");
    if (upper == u"MID") return QStringLiteral("substr");
    if (upper == u"NZ") return QStringLiteral("ifnull");
    return name;
}

// Formats are tried in order, month first; a midnight time gives the date alone. Example:
// "1/2/2020" gives 2020-01-02, and "1/2/2020 13:05" fails the first two formats and gives
// 2020-01-02 13:05:00.
QString dateLiteral(const QString &text)
{
    static const char *const formats[] = {"M/d/yyyy", "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm", "yyyy-MM-dd",
                                          "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid()) {
            if (dt.time() == QTime(0, 0))
                return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }
    syntax(QStringLiteral("Syntax error in date in query expression '#%1#'.").arg(text));
}

// Wraps the name in double quotes and doubles any inner one: a"b becomes "a""b".
QString quote(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Each depth of parentheses starts at None and takes the clause of the last clause word met at
// that depth.
enum class Clause { None, Select, From, Where, Order, Group, Having, Set, Values, Other };

// Stored queries a statement uses, each translated once into a common
// table expression that the statement (and later ones) refer to by name,
// so that chains of stored queries do not nest in the SQLite text.
struct Expansion
{
    // Key is case folded, so [Q] and [q] reuse one expression; binds hold the slots of the query's
    // own text.
    struct Query
    {
        QString key;   // the stored name, case folded
        QString cte;   // the name of its common table expression
        QString sql;
        std::vector<Slot> binds;
    };
    std::vector<Query> queries;   // each after the ones it uses
    QStringList expanding;        // keys being translated, for cycles
    // Shared by every nested Translator, so each "?" gets the next index in the order the texts
    // are translated.
    int parameters = 0;           // the caller's "?" markers seen so far
};

// One entry per open parenthesis; stack.front() is the statement itself.
struct Ctx
{
    Clause clause = Clause::None;
};

class Translator
{
public:
    // allowRowid is false for stored queries, so only the outermost statement can gain the rowid
    // column.
    Translator(const QVector<Tok> &toks, const QueryResolver &resolve, const NameSpeller &speller, Expansion &expansion,
               bool allowRowid)
        : t(toks), resolve(resolve), speller(speller), expansion(expansion), allowRowid(allowRowid)
    {
    }

    Translation run();

private:
    const Tok &peek(int k = 0) const { return t[qMin(int(t.size()) - 1, i + k)]; }
    bool isWord(const Tok &tok, const char *w) const
    {
        return tok.kind == Tok::Word && tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    static bool isEquality(const Tok &tok)
    {
        return tok.kind == Tok::Op && (tok.text == u"=" || tok.text == u"<>" || tok.text == u"!=");
    }
    // Inserts a blank before each piece, except before '.' and after '.' or '('. Example: "t",
    // '.', "c" gives t.c. Closing parentheses and commas bypass put and get no blank.
    void put(const QString &s)
    {
        if (!out.isEmpty() && !s.startsWith(u'.') && !out.endsWith(u'.') && !out.endsWith(u'('))
            out += u' ';
        out += s;
    }
    void tableReference(const QString &name);

    const QVector<Tok> &t;
    QString spell(const QString &name) const { return speller ? speller(name) : name; }

    const QueryResolver &resolve;
    const NameSpeller &speller;
    Expansion &expansion;
    bool allowRowid;
    int i = 0;
    QString out;
    QVector<Ctx> stack{Ctx{}};
    Translation result;
    // For the updatable check of a top-level SELECT.
    bool selectHasFunction = false;
    bool selectDistinct = false;
    int fromOutPos = -1;
    QStringList fromTables;
    bool fromSimple = true;
    int fromItems = 0;
    // For the Like conditions an index may serve.
    std::vector<int> tokOut;               // where each token's text began in out
    QHash<QString, QString> tableOfName;   // a FROM table's name or alias, case folded → the table
    // start is the out position of the site's first token; endTok is the index of the token after
    // the operand; patternSlot is the index in result.binds of its "?", or -1 when literal holds
    // the text.
    struct PendingSite
    {
        QString qualifier, column;
        int start = 0;
        int endTok = 0;
        int patternSlot = -1;
        QString literal;
    };
    std::optional<PendingSite> pending;
    // end is out's length once the site's text was written; slotsBefore is the number of binds
    // then.
    struct RawSite
    {
        PendingSite site;
        int end = 0;
        size_t slotsBefore = 0;
    };
    std::vector<RawSite> rawSites;
    // Set by any NOT while the outer clause is WHERE, at any depth and including "IS NOT NULL";
    // when set, run reports no Like sites.
    bool whereHasNot = false;
    // True only when the outer clause is WHERE and no parenthesis level has met a clause word.
    // Example: "WHERE (a LIKE ?)" counts, while a LIKE in "WHERE x IN (SELECT ... WHERE a LIKE ?)"
    // does not.
    bool inWhereOnly() const
    {
        if (stack.front().clause != Clause::Where)
            return false;
        for (qsizetype k = 1; k < stack.size(); ++k)
            if (stack[k].clause != Clause::None)
                return false;
        return true;
    }
    void noteLikeSite();
    // Runs at the top of each pass; once i reaches endTok, all of the site's text, including any
    // COLLATE after a literal, is in out.
    void finishPending()
    {
        if (pending && i >= pending->endTok) {
            rawSites.push_back({*pending, int(out.size()), result.binds.size()});
            pending.reset();
        }
    }
};

// Called with i at the LIKE token. Example: "WHERE t.[Name] LIKE ? AND" gives qualifier t, with
// first at t; the token before it, WHERE, is a boundary.
void Translator::noteLikeSite()
{
    // "[q.]column LIKE ? | 'text'", standing alone between WHERE, AND, OR
    // or parentheses.
    if (!result.isSelect || !inWhereOnly())
        return;
    auto isColumn = [&](int k) {
        return k >= 0 && (t[k].kind == Tok::Name || (t[k].kind == Tok::Word && !keywords().contains(t[k].text.toUpper())));
    };
    auto isBoundary = [&](int k) {
        return k >= 0 && ((t[k].kind == Tok::Op && t[k].text == u"(") || isWord(t[k], "WHERE") || isWord(t[k], "AND") || isWord(t[k], "OR"));
    };
    if (!isColumn(i - 1))
        return;
    int first = i - 1;
    QString qualifier;
    // The qualifier keeps its written form; only the column goes through the speller.
    if (i >= 3 && t[i - 2].kind == Tok::Op && t[i - 2].text == u"." && isColumn(i - 3)) {
        qualifier = t[i - 3].text;
        first = i - 3;
    }
    if (!isBoundary(first - 1))
        return;
    const Tok &operand = peek(1);
    if (operand.kind != Tok::Param && operand.kind != Tok::Str)
        return;
    const Tok &after = peek(2);
    // What follows the operand must end the condition, so "LIKE 'a' & x" is not a site.
    if (!(after.kind == Tok::End || (after.kind == Tok::Op && (after.text == u")" || after.text == u";")) || isWord(after, "AND")
          || isWord(after, "OR") || isWord(after, "ORDER") || isWord(after, "GROUP")))
        return;
    PendingSite site;
    site.qualifier = qualifier;
    site.column = spell(t[i - 1].text);
    site.start = tokOut[size_t(first)];
    site.endTok = i + 2;
    // The "?" has not been bound yet, so the current bind count is the slot it will get.
    if (operand.kind == Tok::Param)
        site.patternSlot = int(result.binds.size());
    else
        site.literal = operand.text;
    pending = site;
}

// Each stored query is translated once per key; expanding holds the keys under translation, so a
// query that reaches itself again throws. Expression names ~q1, ~q2… follow the order in which
// translations finish, so a query used by another gets the lower number and comes first.
void Translator::tableReference(const QString &name)
{
    if (resolve) {
        if (const auto sql = resolve(name)) {
            const QString key = name.toCaseFolded();
            if (expansion.expanding.contains(key))
                syntax(QStringLiteral("Stored query '%1' refers to itself.").arg(name));
            auto known = std::find_if(expansion.queries.begin(), expansion.queries.end(),
                                      [&](const Expansion::Query &q) { return q.key == key; });
            QString cte;
            if (known != expansion.queries.end()) {
                cte = known->cte;
            } else {
                expansion.expanding << key;
                const QVector<Tok> inner = tokenize(*sql);
                Translator sub(inner, resolve, speller, expansion, false);
                const Translation tr = sub.run();
                if (!tr.isSelect)
                    syntax(QStringLiteral("Stored query '%1' is not a SELECT statement.").arg(name));
                expansion.expanding.removeLast();
                cte = QStringLiteral("~q%1").arg(expansion.queries.size() + 1);
                expansion.queries.push_back({key, cte, QString::fromUtf8(tr.sql), tr.binds});
            }
            put(quote(cte));
            // The query's own name qualifies its columns, unless the text
            // gives it another.
            const Tok &next = peek(1);
            // Without an alias, the stored name is attached with AS, so "Q.col" still resolves:
            // FROM [Q] becomes "~q1" AS "Q".
            const bool alias = isWord(next, "AS") || next.kind == Tok::Name
                               || (next.kind == Tok::Word && !keywords().contains(next.text.toUpper()));
            if (!alias)
                put(QStringLiteral("AS ") + quote(name));
            fromSimple = false;
            return;
        }
    }
    const QString table = spell(name);
    put(quote(table));
    fromTables << table;
    // The names its columns may be qualified by: its own, or its alias.
    const Tok &next = peek(1);
    const Tok &afterAs = peek(2);
    // "t AS x" and "t x" map x to t; otherwise t maps to itself. With an alias, the table's own
    // name is not mapped, so a Like site qualified by that name is dropped.
    if (isWord(next, "AS") && (afterAs.kind == Tok::Name || afterAs.kind == Tok::Word))
        tableOfName.insert(afterAs.text.toCaseFolded(), table);
    else if (next.kind == Tok::Name || (next.kind == Tok::Word && !keywords().contains(next.text.toUpper())))
        tableOfName.insert(next.text.toCaseFolded(), table);
    else
        tableOfName.insert(name.toCaseFolded(), table);
}

Translation Translator::run()
{
    if (peek().kind == Tok::End)
        syntax(QStringLiteral("Invalid SQL statement: the statement is empty."));
    const Tok &first = peek();
    if (first.kind != Tok::Word)
        syntax(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'SELECT' or 'UPDATE'."));
    const QString verb = first.text.toUpper();
    if (verb != u"SELECT" && verb != u"DELETE" && verb != u"UPDATE" && verb != u"INSERT")
        syntax(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'SELECT' or 'UPDATE'."));
    result.isSelect = verb == u"SELECT";

    // Tables are added to fromTables and tableOfName at any depth, so a subquery's table also
    // counts against the single-table checks below.
    tokOut.assign(size_t(t.size()), 0);
    while (true) {
        finishPending();
        if (i < int(tokOut.size()))
            tokOut[size_t(i)] = int(out.size());
        const Tok &tok = peek();
        Ctx &ctx = stack.back();
        // True only outside every parenthesis.
        const bool top = stack.size() == 1;

        if (tok.kind == Tok::End) {
            break;
        }
        if (tok.kind == Tok::Op && tok.text == u";") {
            if (!top)
                syntax(QStringLiteral("Missing ) in query expression."));
            if (peek(1).kind != Tok::End)
                syntax(QStringLiteral("Characters found after end of SQL statement."));
            break;
        }

        switch (tok.kind) {
        case Tok::Word: {
            const QString up = tok.text.toUpper();
            // Everything between DELETE and FROM is dropped: "DELETE t.* FROM t" becomes DELETE
            // FROM t.
            if (up == u"DELETE" && top && out.isEmpty()) {
                // "Delete * from", "Delete t.* from": the column part goes.
                put(QStringLiteral("DELETE"));
                ++i;
                while (peek().kind != Tok::End && !isWord(peek(), "FROM")) {
                    const Tok &x = peek();
                    if (!(x.kind == Tok::Op && (x.text == u"*" || x.text == u".")) && x.kind != Tok::Name && x.kind != Tok::Word)
                        syntax(QStringLiteral("Syntax error in DELETE statement."));
                    ++i;
                }
                continue;
            }
            // "TRUE = x" becomes 0 <> x and "TRUE <> x" becomes 0 = x, so any nonzero x counts as
            // true.
            if (up == u"TRUE" && ctx.clause != Clause::Set && isEquality(peek(1))) {
                // "TRUE = x": every nonzero value is True.
                put(QStringLiteral("0"));
                put(peek(1).text == u"=" ? QStringLiteral("<>") : QStringLiteral("="));
                i += 2;
                continue;
            }
            // Anywhere else TRUE is 1 and FALSE is 0, so "x = FALSE" becomes x = 0.
            if (up == u"TRUE" || up == u"FALSE") {
                put(up == u"TRUE" ? QStringLiteral("1") : QStringLiteral("0"));
                ++i;
                continue;
            }
            if (up == u"TOP" || up == u"DISTINCTROW" || up == u"PIVOT" || up == u"TRANSFORM" || up == u"PARAMETERS")
                syntax(QStringLiteral("The SQL word '%1' is not supported.").arg(tok.text));
            if (keywords().contains(up)) {
                if (up == u"NOT" && stack.front().clause == Clause::Where)
                    whereHasNot = true;
                if (up == u"LIKE")
                    noteLikeSite();
                if (up == u"ASC" || up == u"DESC") {
                    put(up);
                    ++i;
                    continue;
                }
                Clause next = Clause::Other;
                bool clauseWord = true;
                if (up == u"SELECT") next = Clause::Select;
                else if (up == u"FROM") next = Clause::From;
                else if (up == u"WHERE") next = Clause::Where;
                else if (up == u"HAVING") next = Clause::Having;
                else if (up == u"SET") next = Clause::Set;
                else if (up == u"VALUES") next = Clause::Values;
                else if (up == u"ORDER" && isWord(peek(1), "BY")) next = Clause::Order;
                else if (up == u"GROUP" && isWord(peek(1), "BY")) next = Clause::Group;
                else clauseWord = false;
                if (clauseWord) {
                    ctx.clause = next;
                    // The length of out before FROM is written; the rowid column is later inserted
                    // there, just before " FROM".
                    if (top && next == Clause::From && result.isSelect && fromOutPos < 0)
                        fromOutPos = int(out.size());
                    if (top && next == Clause::Group)
                        fromSimple = false;
                    if (next == Clause::Order || next == Clause::Group) {
                        put(up);
                        put(QStringLiteral("BY"));
                        i += 2;
                        continue;
                    }
                } else if (top && up == u"DISTINCT") {
                    selectDistinct = true;
                } else if (top && ctx.clause == Clause::From && up != u"AS") {
                    fromSimple = false;   // joins
                } else if (top && ctx.clause == Clause::From && up == u"AS") {
                    fromSimple = false;
                }
                put(up);
                ++i;
                continue;
            }
            // A word followed by "(" is a function call, except right after INTO, where "INSERT
            // INTO t (a, b)" names a table. A function in the outer SELECT list blocks
            // updatability.
            if (peek(1).kind == Tok::Op && peek(1).text == u"(" && !(i > 0 && isWord(t[i - 1], "INTO"))) {
                put(mapFunction(tok.text));
                if (top && ctx.clause == Clause::Select)
                    selectHasFunction = true;
                ++i;
                continue;
            }
            [[fallthrough]];
        }
        case Tok::Name: {
            // A table is expected right after FROM, a comma or JOIN; "FROM a, b" counts two items.
            const bool tablePos = ctx.clause == Clause::From
                                  && (out.endsWith(QStringLiteral("FROM")) || out.endsWith(u',') || out.endsWith(QStringLiteral("JOIN")));
            if (tablePos) {
                if (top)
                    ++fromItems;
                tableReference(tok.text);
            } else {
                // Any other name in the outer FROM, such as an alias or a column in ON, marks the
                // statement as not simple.
                if (top && ctx.clause == Clause::From)
                    fromSimple = false;   // an alias
                // Bare words fall through to here as well, so every column is spelled and then
                // double-quoted.
                put(quote(spell(tok.text)));
            }
            ++i;
            continue;
        }
        case Tok::Str: {
            QString v = tok.text;
            // Single quotes are doubled for SQLite: the value it's becomes 'it''s'.
            v.replace(u'\'', QStringLiteral("''"));
            if (v.contains(QChar(0))) {
                // A NUL would end the statement's text where it stands: the
                // literal is joined from its pieces instead.
                v.replace(QChar(0), QStringLiteral("' || char(0) || '"));
                put(QStringLiteral("('") + v + QStringLiteral("')"));
            } else {
                put(u'\'' + v + u'\'');
            }
            // A text compares as the columns do, also with a computed text
            // ("[Company] & '' = 'story'", "UCASE([City]) = 'PARIS'"), which
            // carries no collation of its own.
            if (ctx.clause != Clause::Select && ctx.clause != Clause::Values && ctx.clause != Clause::Set)
                put(QStringLiteral("COLLATE ") + QLatin1String(dao::text::CollationName));
            ++i;
            continue;
        }
        case Tok::Num: {
            const Clause c = ctx.clause;
            // In these clauses a number is bound, not written: 42 binds as qint64, while 1.5 and
            // 1e3 fail toLongLong and bind as doubles. Elsewhere the text stays, so "ORDER BY 2"
            // is still a column position.
            if (c == Clause::Where || c == Clause::Having || c == Clause::Set || c == Clause::Values) {
                bool whole = false;
                const qint64 n = tok.text.toLongLong(&whole);
                put(QStringLiteral("?"));
                result.binds.push_back({-1, whole ? QVariant(n) : QVariant(tok.text.toDouble())});
            } else {
                put(tok.text);
            }
            ++i;
            continue;
        }
        case Tok::Date:
            put(u'\'' + dateLiteral(tok.text) + u'\'');
            ++i;
            continue;
        case Tok::Param:
            put(QStringLiteral("?"));
            // Slot -1 marks a value already known; here the slot is the caller's parameter number
            // and the value is left empty.
            result.binds.push_back({expansion.parameters++, QVariant()});
            ++i;
            continue;
        case Tok::Op: {
            const QString &op = tok.text;
            // "= ANY (" and "= SOME (" become IN (, and "<> ALL (" becomes NOT IN (; a subquery
            // must follow.
            if ((op == u"=" && (isWord(peek(1), "ANY") || isWord(peek(1), "SOME")))
                || ((op == u"<>" || op == u"!=") && isWord(peek(1), "ALL"))) {
                if (!(peek(2).kind == Tok::Op && peek(2).text == u"("))
                    syntax(QStringLiteral("Syntax error in query expression: '%1 %2' needs a subquery.").arg(op, peek(1).text));
                put(op == u"=" ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
                i += 2;
                continue;
            }
            // "x = TRUE" becomes x <> 0 and "x <> TRUE" becomes x = 0, so -1 and any other nonzero
            // value match.
            if (isEquality(tok) && isWord(peek(1), "TRUE") && ctx.clause != Clause::Set) {
                // "x = TRUE": every nonzero value is True, the engine's -1 too.
                put(op == u"=" ? QStringLiteral("<>") : QStringLiteral("="));
                put(QStringLiteral("0"));
                i += 2;
                continue;
            }
            if (op == u"(") {
                put(op);
                // The new level starts with no clause, so a subquery's clause words change only
                // that level.
                stack.push_back(Ctx{});
                ++i;
                continue;
            }
            if (op == u")") {
                if (top)
                    syntax(QStringLiteral("Extra ) in query expression."));
                stack.pop_back();
                out += u')';
                ++i;
                continue;
            }
            if (op == u",") {
                out += u',';
                ++i;
                continue;
            }
            if (op == u".") {
                out += u'.';
                ++i;
                continue;
            }
            // & joins text as ||, and != is written <>; every other operator stays as written.
            put(op == u"&" ? QStringLiteral("||") : op == u"!=" ? QStringLiteral("<>") : op);
            ++i;
            continue;
        }
        case Tok::End:
            break;
        }
    }
    if (stack.size() != 1)
        syntax(QStringLiteral("Missing ) in query expression."));
    // Keeps a site that ends at the last token, since the loop breaks before another pass.
    finishPending();

    // Updatable only when the outer SELECT reads one plain table with no joins, aliases, GROUP BY,
    // DISTINCT or function in its list; the rowid column is then inserted before FROM.
    if (result.isSelect && allowRowid && fromOutPos >= 0 && fromSimple && fromItems == 1 && fromTables.size() == 1
        && !selectDistinct && !selectHasFunction) {
        result.updatable = true;
        result.baseTable = fromTables.front();
        const QString rowid = QStringLiteral(", ") + quote(result.baseTable) + QStringLiteral(".rowid AS ")
                              + quote(QLatin1String(RowidColumn)) + u' ';
        out.insert(fromOutPos, rowid);
        // The Like conditions come after it.
        for (RawSite &raw : rawSites) {
            // Positions at or after the insertion point move by its length; earlier ones stay.
            if (raw.site.start >= fromOutPos)
                raw.site.start += int(rowid.size());
            if (raw.end >= fromOutPos)
                raw.end += int(rowid.size());
        }
    }
    result.parameters = expansion.parameters;
    result.sql = utf8(out).toStdString();
    // A qualified site needs its qualifier in tableOfName; an unqualified one needs exactly one
    // table and one FROM item.
    if (!whereHasNot) {
        for (const RawSite &raw : rawSites) {
            const PendingSite &p = raw.site;
            LikeSite site;
            if (!p.qualifier.isEmpty()) {
                const auto it = tableOfName.constFind(p.qualifier.toCaseFolded());
                if (it == tableOfName.constEnd())
                    continue;
                site.table = *it;
                site.rowidOf = utf8(quote(p.qualifier)).toStdString();
            } else {
                if (fromTables.size() != 1 || fromItems != 1)
                    continue;
                site.table = fromTables.front();
                site.rowidOf = utf8(quote(site.table)).toStdString();
            }
            site.column = p.column;
            // QString positions become UTF-8 byte offsets by encoding the prefix: a leading "é" is
            // one QChar but two bytes.
            site.start = size_t(utf8(QStringView(out).left(p.start)).size());
            site.end = size_t(utf8(QStringView(out).left(raw.end)).size());
            site.patternSlot = p.patternSlot;
            site.literal = p.literal;
            site.slotsBefore = raw.slotsBefore;
            result.likeSites.push_back(site);
        }
    }
    return result;
}

}  // namespace

std::string quoteIdent(const QString &name)
{
    return utf8(quote(name)).toStdString();
}

// Expressions are joined in dependency order, their binds first and the statement's after, since
// SQLite binds "?" by position. Example: two bound slots ahead move a site's patternSlot from 0 to
// 2, and its start and end move by the prefix's byte length.
Translation translate(const QString &jetSql, const QueryResolver &resolveQuery, const NameSpeller &spellName)
{
    const QVector<Tok> toks = tokenize(jetSql);
    Expansion expansion;
    Translator tr(toks, resolveQuery, spellName, expansion, true);
    Translation result = tr.run();
    if (expansion.queries.empty())
        return result;
    // The stored queries go first, as common table expressions, with their
    // bound values in the order their texts come.
    QString with = QStringLiteral("WITH ");
    std::vector<Slot> binds;
    for (size_t k = 0; k < expansion.queries.size(); ++k) {
        const Expansion::Query &q = expansion.queries[k];
        with += (k ? QStringLiteral(", ") : QString()) + quote(q.cte) + QStringLiteral(" AS (") + q.sql + u')';
        binds.insert(binds.end(), q.binds.begin(), q.binds.end());
    }
    const size_t before = binds.size();
    binds.insert(binds.end(), result.binds.begin(), result.binds.end());
    result.binds = std::move(binds);
    const std::string prefix = utf8(with + u' ').toStdString();
    result.sql = prefix + result.sql;
    for (LikeSite &site : result.likeSites) {
        site.start += prefix.size();
        site.end += prefix.size();
        if (site.patternSlot >= 0)
            site.patternSlot += int(before);
        site.slotsBefore += before;
    }
    return result;
}

// Example: "select a   from t where b=1;" becomes select a, from t and where b=1; on three lines
// joined by CRLF, ending with ";\r\n". Words keep their case.
QString storedForm(const QString &sql)
{
    // Fold blank runs outside literals and names; remember where clauses start.
    QString flat;
    QVector<int> breaks;
    int depth = 0;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote or bracket copies the rest of the text unchanged.
            flat += sql.mid(i, qMin(j, n - 1) - i + 1);
            i = j + 1;
            continue;
        }
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            if (!flat.isEmpty())
                flat += u' ';
            continue;
        }
        if (c == u'(') ++depth;
        if (c == u')') --depth;
        // Only a word at depth 0 that starts the text or follows a blank can start a clause; other
        // letters are copied one at a time.
        if (depth == 0 && isWordStart(c) && (flat.isEmpty() || flat.back() == u' ')) {
            int j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            if (!flat.isEmpty() && (word == u"FROM" || word == u"WHERE" || word == u"HAVING"
                                    || ((word == u"ORDER" || word == u"GROUP")
                                        && sql.mid(j).trimmed().startsWith(QStringLiteral("BY"), Qt::CaseInsensitive))))
                breaks << int(flat.size()) - 1;   // the blank before the word
            flat += sql.mid(i, j - i);
            i = j;
            continue;
        }
        flat += c;
        ++i;
    }
    flat = flat.trimmed();
    while (flat.endsWith(u';'))
        flat = flat.left(flat.size() - 1).trimmed();
    // Replace the blanks before clauses by line breaks, from the back.
    for (int k = int(breaks.size()) - 1; k >= 0; --k) {
        const int at = breaks[k];
        if (at > 0 && at < flat.size() && flat[at] == u' ')
            flat.replace(at, 1, QStringLiteral("\r\n"));
    }
    return flat + QStringLiteral(";\r\n");
}

}  // namespace dao::jet
