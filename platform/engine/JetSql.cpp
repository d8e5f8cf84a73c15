#include "platform/engine/JetSql.h"

#include "platform/engine/Dao.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace dao::jet {

namespace {

struct Tok
{
    enum Kind { Word, Name, Str, Num, Date, Param, Op, End } kind;
    QString text;   // Word: as written; Name: the name inside brackets; Str: the value; Op: the operator
    int pos = 0;
};

[[noreturn]] void syntax(const QString &what)
{
    throw EngineError(EngineError::Syntax, what);
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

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
    out.push_back({Tok::End, QString(), n});
    return out;
}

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

QString mapFunction(const QString &upper)
{
    if (upper == u"UCASE") return QStringLiteral("upper");
    if (upper == u"LCASE") return QStringLiteral("lower");
    if (upper == u"LEN") return QStringLiteral("length");
    if (upper == u"MID") return QStringLiteral("substr");
    if (upper == u"NZ") return QStringLiteral("ifnull");
    return upper;
}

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

QString quote(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

enum class Clause { None, Select, From, Where, Order, Group, Having, Set, Values, Other };

struct Ctx
{
    Clause clause = Clause::None;
};

class Translator
{
public:
    Translator(const QVector<Tok> &toks, const QueryResolver &resolve, int depth, bool allowRowid)
        : t(toks), resolve(resolve), depth(depth), allowRowid(allowRowid)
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
    void put(const QString &s)
    {
        if (!out.isEmpty() && !s.startsWith(u'.') && !out.endsWith(u'.') && !out.endsWith(u'('))
            out += u' ';
        out += s;
    }
    void tableReference(const QString &name);

    const QVector<Tok> &t;
    const QueryResolver &resolve;
    int depth;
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
};

void Translator::tableReference(const QString &name)
{
    if (resolve) {
        if (const auto sql = resolve(name)) {
            if (depth > 8)
                syntax(QStringLiteral("Stored query '%1' refers to itself.").arg(name));
            const QVector<Tok> inner = tokenize(*sql);
            Translator sub(inner, resolve, depth + 1, false);
            const Translation tr = sub.run();
            put(u'(' + QString::fromUtf8(tr.sql) + QStringLiteral(") AS ") + quote(name));
            for (const Slot &s : tr.binds)
                result.binds.push_back({s.userIndex < 0 ? -1 : s.userIndex + result.parameters, s.value});
            result.parameters += tr.parameters;
            fromSimple = false;
            return;
        }
    }
    put(quote(name));
    fromTables << name;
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

    while (true) {
        const Tok &tok = peek();
        Ctx &ctx = stack.back();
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
            if (up == u"TRUE" && ctx.clause != Clause::Set && isEquality(peek(1))) {
                // "TRUE = x": every nonzero value is True.
                put(QStringLiteral("0"));
                put(peek(1).text == u"=" ? QStringLiteral("<>") : QStringLiteral("="));
                i += 2;
                continue;
            }
            if (up == u"TRUE" || up == u"FALSE") {
                put(up == u"TRUE" ? QStringLiteral("1") : QStringLiteral("0"));
                ++i;
                continue;
            }
            if (up == u"TOP" || up == u"DISTINCTROW" || up == u"PIVOT" || up == u"TRANSFORM" || up == u"PARAMETERS")
                syntax(QStringLiteral("The SQL word '%1' is not supported.").arg(tok.text));
            if (keywords().contains(up)) {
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
            if (peek(1).kind == Tok::Op && peek(1).text == u"(") {
                put(mapFunction(up));
                if (top && ctx.clause == Clause::Select)
                    selectHasFunction = true;
                ++i;
                continue;
            }
            [[fallthrough]];
        }
        case Tok::Name: {
            const bool tablePos = ctx.clause == Clause::From
                                  && (out.endsWith(QStringLiteral("FROM")) || out.endsWith(u',') || out.endsWith(QStringLiteral("JOIN")));
            if (tablePos) {
                if (top)
                    ++fromItems;
                tableReference(tok.text);
            } else {
                if (top && ctx.clause == Clause::From)
                    fromSimple = false;   // an alias
                put(quote(tok.text));
            }
            ++i;
            continue;
        }
        case Tok::Str: {
            QString v = tok.text;
            v.replace(u'\'', QStringLiteral("''"));
            put(u'\'' + v + u'\'');
            ++i;
            continue;
        }
        case Tok::Num: {
            const Clause c = ctx.clause;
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
            result.binds.push_back({result.parameters++, QVariant()});
            ++i;
            continue;
        case Tok::Op: {
            const QString &op = tok.text;
            if ((op == u"=" && (isWord(peek(1), "ANY") || isWord(peek(1), "SOME")))
                || ((op == u"<>" || op == u"!=") && isWord(peek(1), "ALL"))) {
                if (!(peek(2).kind == Tok::Op && peek(2).text == u"("))
                    syntax(QStringLiteral("Syntax error in query expression: '%1 %2' needs a subquery.").arg(op, peek(1).text));
                put(op == u"=" ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
                i += 2;
                continue;
            }
            if (isEquality(tok) && isWord(peek(1), "TRUE") && ctx.clause != Clause::Set) {
                // "x = TRUE": every nonzero value is True, the engine's -1 too.
                put(op == u"=" ? QStringLiteral("<>") : QStringLiteral("="));
                put(QStringLiteral("0"));
                i += 2;
                continue;
            }
            if (op == u"(") {
                put(op);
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

    if (result.isSelect && allowRowid && fromOutPos >= 0 && fromSimple && fromItems == 1 && fromTables.size() == 1
        && !selectDistinct && !selectHasFunction) {
        result.updatable = true;
        result.baseTable = fromTables.front();
        out.insert(fromOutPos, QStringLiteral(", ") + quote(result.baseTable) + QStringLiteral(".rowid AS ")
                                   + quote(QLatin1String(RowidColumn)) + u' ');
    }
    result.sql = out.toUtf8().toStdString();
    return result;
}

}  // namespace

std::string quoteIdent(const QString &name)
{
    return quote(name).toUtf8().toStdString();
}

Translation translate(const QString &jetSql, const QueryResolver &resolveQuery)
{
    const QVector<Tok> toks = tokenize(jetSql);
    Translator tr(toks, resolveQuery, 0, true);
    return tr.run();
}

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
