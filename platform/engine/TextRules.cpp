#include "platform/engine/TextRules.h"

#include <sqlite3.h>

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace dao::text {

namespace {

// Decodes one UTF-8 sequence at p (of at most n bytes); malformed bytes
// count as one Latin-1 character each so that nothing is ever skipped.
inline char32_t decode(const unsigned char *p, size_t n, size_t &len)
{
    const unsigned char c = p[0];
    if (c < 0x80) { len = 1; return c; }
    if ((c & 0xE0) == 0xC0 && n >= 2 && (p[1] & 0xC0) == 0x80) {
        len = 2;
        return char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if ((c & 0xF0) == 0xE0 && n >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        len = 3;
        return char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    }
    if ((c & 0xF8) == 0xF0 && n >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
        len = 4;
        return char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    }
    len = 1;
    return c;
}

// Base letters of U+00C0..U+017F (lower case); 0 keeps the character.
const char kBase[] =
    // C0-DF: ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß
    "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"
    // E0-FF: àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
    "aaaaaaaceeeeiiiidnooooo\0ouuuuyty"
    // 100-17F
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// Lower-case form of an ASCII, Latin-1 or Latin Extended-A letter as the
// files of the older orders fold it; every other character stays as it is.
inline char32_t foldOlderLatin(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x137)
        return c | 1;
    if (c >= 0x139 && c <= 0x148)
        return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c & 1) ? c + 1 : c;
    return c;
}

// The same as Unicode's simple case folding: "İ" (U+0130) has no folding
// and so stays apart from "ı" and "i", "ſ" folds to "s" and the micro sign
// "µ" to the Greek "μ".
inline char32_t foldLatin(char32_t c)
{
    switch (c) {
    case 0x130: return c;
    case 0x17F: return U's';
    case 0xB5: return 0x3BC;
    default: return foldOlderLatin(c);
    }
}

// Case folding and base letters beyond Latin Extended-A, for the whole
// Basic Multilingual Plane, read once from Qt's Unicode tables: a letter
// folds as Unicode folds it, and a letter with a canonical decomposition
// (an accented letter) has the first letter of that decomposition as its
// base, so that it sorts beside that letter.
struct WideTables
{
    char16_t fold[0x10000];
    char16_t base[0x10000];

    WideTables()
    {
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t f = c < 0x180 ? foldLatin(c) : QChar::toCaseFolded(c);
            fold[c] = char16_t(f < 0x10000 ? f : c);
        }
        for (char32_t c = 0; c < 0x10000; ++c) {
            char32_t b = fold[c];
            for (int guard = 0; guard < 4 && QChar::decompositionTag(b) == QChar::Canonical; ++guard) {
                const QString d = QChar::decomposition(b);
                if (d.isEmpty() || d.at(0).isSurrogate())
                    break;
                b = d.at(0).unicode();
            }
            b = fold[b];
            if (b >= 0xC0 && b <= 0x17F && kBase[b - 0xC0])
                b = char32_t(kBase[b - 0xC0]);
            base[c] = char16_t(b);
        }
    }
};

const WideTables &wide()
{
    static const WideTables *const tables = new WideTables;   // kept for the life of the program
    return *tables;
}

template <int Order>
inline char32_t foldAs(char32_t c)
{
    if (c < 0x180 || Order == LatinOrder)
        return Order == CurrentOrder ? foldLatin(c) : foldOlderLatin(c);
    if (c < 0x10000)
        return wide().fold[c];
    return QChar::toCaseFolded(c);
}

template <int Order>
inline char32_t baseLetter(char32_t folded)
{
    if (folded >= 0xC0 && folded <= 0x17F) {
        const char b = kBase[folded - 0xC0];
        return b ? char32_t(b) : folded;
    }
    if (folded < 0x180 || Order == LatinOrder || folded >= 0x10000)
        return folded;
    return wide().base[folded];
}

template <int Order>
int compareAs(const char *a, size_t na, const char *b, size_t nb)
{
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);

    // The bytes both texts start with, as long as they are plain ASCII,
    // are the same letters in both and count for nothing: passed over
    // eight at a time, then one at a time.
    const size_t both = na < nb ? na : nb;
    size_t i = 0;
    for (uint64_t wa, wb; i + 8 <= both; i += 8) {
        std::memcpy(&wa, pa + i, 8);
        std::memcpy(&wb, pb + i, 8);
        if (wa != wb || (wa & 0x8080808080808080ull))
            break;
    }
    while (i < both && pa[i] == pb[i] && pa[i] < 0x80)
        ++i;
    size_t j = i;

    // First pass: base letters, case and accents ignored. The second pass
    // (only for texts equal on the first) orders accents; case never counts.
    int secondary = 0;
    while (i < na && j < nb) {
        const unsigned char ca = pa[i], cb = pb[j];
        if ((ca | cb) < 0x80) {
            const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
            const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
            if (la != lb)
                return la < lb ? -1 : 1;
            ++i, ++j;
            continue;
        }
        size_t la = 0, lb = 0;
        const char32_t fa = foldAs<Order>(decode(pa + i, na - i, la));
        const char32_t fb = foldAs<Order>(decode(pb + j, nb - j, lb));
        const char32_t ba = baseLetter<Order>(fa), bb = baseLetter<Order>(fb);
        if (ba != bb)
            return ba < bb ? -1 : 1;
        if (!secondary && fa != fb)
            secondary = fa < fb ? -1 : 1;
        i += la, j += lb;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return secondary;
}

// Case folding as a file of the given order folds.
inline char32_t foldIn(int order, char32_t c)
{
    switch (order) {
    case LatinOrder: return foldAs<LatinOrder>(c);
    case ScriptOrder: return foldAs<ScriptOrder>(c);
    default: return foldAs<CurrentOrder>(c);
    }
}

}  // namespace

char32_t foldCase(char32_t c)
{
    return foldAs<CurrentOrder>(c);
}

int compare(const char *a, size_t na, const char *b, size_t nb, int order)
{
    switch (order) {
    case LatinOrder: return compareAs<LatinOrder>(a, na, b, nb);
    case ScriptOrder: return compareAs<ScriptOrder>(a, na, b, nb);
    default: return compareAs<CurrentOrder>(a, na, b, nb);
    }
}

namespace {

// A compiled Like pattern.
struct Pattern
{
    enum Kind : unsigned char { Lit, One, Any, Digit, Class };
    struct Item
    {
        Kind kind = Lit;
        bool negate = false;
        char32_t c = 0;                                   // Lit: folded character
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
    };
    std::vector<Item> items;
    // Shape of the pattern, for the common cases.
    enum Shape { General, Exact, Prefix, Suffix, Contains, All } shape = General;
    std::u32string literal;  // folded literal of the simple shapes
    int order = CurrentOrder;  // the text order it folds in
};

Pattern compile(const unsigned char *p, size_t n, int order = CurrentOrder)
{
    Pattern pat;
    pat.order = order;
    const auto fold = [order](char32_t c) { return foldIn(order, c); };
    size_t i = 0;
    while (i < n) {
        size_t len = 0;
        const char32_t c = decode(p + i, n - i, len);
        i += len;
        Pattern::Item it;
        if (c == '*') {
            if (!pat.items.empty() && pat.items.back().kind == Pattern::Any)
                continue;
            it.kind = Pattern::Any;
        } else if (c == '?') {
            it.kind = Pattern::One;
        } else if (c == '#') {
            it.kind = Pattern::Digit;
        } else if (c == '[') {
            // A class runs to the next "]"; "[" without one is a literal.
            size_t k = i;
            std::vector<char32_t> chars;
            bool closed = false;
            while (k < n) {
                size_t l = 0;
                const char32_t d = decode(p + k, n - k, l);
                k += l;
                if (d == ']' ) { closed = true; break; }
                chars.push_back(d);
            }
            if (!closed) {
                it.c = '[';
            } else {
                i = k;
                size_t s = 0;
                if (!chars.empty() && chars[0] == '!' && chars.size() > 1) {
                    it.negate = true;
                    s = 1;
                }
                it.kind = Pattern::Class;
                for (size_t m = s; m < chars.size(); ++m) {
                    if (m + 2 < chars.size() && chars[m + 1] == '-') {
                        it.ranges.emplace_back(fold(chars[m]), fold(chars[m + 2]));
                        m += 2;
                    } else {
                        it.ranges.emplace_back(fold(chars[m]), fold(chars[m]));
                    }
                }
                // "[]" matches nothing, as an empty set.
            }
        } else {
            it.c = fold(c);
        }
        pat.items.push_back(std::move(it));
    }

    // Recognise "lit", "lit*", "*lit", "*lit*" and "*", where lit holds no
    // wildcard and no class that is more than one literal character.
    auto literalRun = [&](size_t from, size_t to, std::u32string &out) {
        for (size_t k = from; k < to; ++k) {
            const auto &it = pat.items[k];
            if (it.kind == Pattern::Lit)
                out.push_back(it.c);
            else if (it.kind == Pattern::Class && !it.negate && it.ranges.size() == 1 && it.ranges[0].first == it.ranges[0].second)
                out.push_back(it.ranges[0].first);
            else
                return false;
        }
        return true;
    };
    const size_t m = pat.items.size();
    const bool lead = m > 0 && pat.items.front().kind == Pattern::Any;
    const bool trail = m > 0 && pat.items.back().kind == Pattern::Any;
    if (m == 1 && lead) {
        pat.shape = Pattern::All;
    } else {
        const size_t from = lead ? 1 : 0, to = trail ? m - 1 : m;
        std::u32string lit;
        if (from <= to && literalRun(from, to, lit)) {
            pat.literal = std::move(lit);
            pat.shape = lead && trail ? Pattern::Contains : lead ? Pattern::Suffix : trail ? Pattern::Prefix : Pattern::Exact;
        }
    }
    return pat;
}

bool itemMatches(const Pattern::Item &it, char32_t c)
{
    switch (it.kind) {
    case Pattern::Lit: return it.c == c;
    case Pattern::One: return true;
    case Pattern::Digit: return c >= '0' && c <= '9';
    case Pattern::Class: {
        bool in = false;
        for (const auto &r : it.ranges)
            if (c >= r.first && c <= r.second) { in = true; break; }
        return in != it.negate;
    }
    case Pattern::Any: return true;
    }
    return false;
}

// Folds a UTF-8 subject into buf.
void foldInto(const unsigned char *s, size_t n, std::u32string &buf, int order)
{
    buf.clear();
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            const unsigned char c = s[i++];
            buf.push_back((c >= 'A' && c <= 'Z') ? c + 32 : c);
            continue;
        }
        size_t len = 0;
        buf.push_back(foldIn(order, decode(s + i, n - i, len)));
        i += len;
    }
}

bool matchGeneral(const Pattern &pat, const std::u32string &s)
{
    // Wildcard matching with one backtrack point at the last "*".
    size_t pi = 0, si = 0, starP = std::string::npos, starS = 0;
    const auto &items = pat.items;
    while (si < s.size()) {
        if (pi < items.size() && items[pi].kind == Pattern::Any) {
            starP = pi++;
            starS = si;
        } else if (pi < items.size() && itemMatches(items[pi], s[si])) {
            ++pi, ++si;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi].kind == Pattern::Any)
        ++pi;
    return pi == items.size();
}

bool matchCompiled(const Pattern &pat, const unsigned char *s, size_t n)
{
    if (pat.shape == Pattern::All)
        return true;
    thread_local std::u32string buf;
    foldInto(s, n, buf, pat.order);
    const std::u32string &lit = pat.literal;
    switch (pat.shape) {
    case Pattern::Exact: return buf == lit;
    case Pattern::Prefix: return buf.size() >= lit.size() && std::equal(lit.begin(), lit.end(), buf.begin());
    case Pattern::Suffix: return buf.size() >= lit.size() && std::equal(lit.rbegin(), lit.rend(), buf.rbegin());
    case Pattern::Contains: return lit.empty() || buf.find(lit) != std::u32string::npos;
    default: return matchGeneral(pat, buf);
    }
}

void freePattern(void *p)
{
    delete static_cast<Pattern *>(p);
}

// like(pattern, subject): the Like operator of card files.
void likeFunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;  // Null
    // The connection's text order, which "=" follows too.
    const auto *orderOf = static_cast<const int *>(sqlite3_user_data(ctx));
    const int order = orderOf ? *orderOf : int(CurrentOrder);
    auto *pat = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
    if (pat && pat->order != order)
        pat = nullptr;
    if (!pat) {
        const auto *p = sqlite3_value_text(argv[0]);
        pat = new Pattern(compile(p, size_t(sqlite3_value_bytes(argv[0])), order));
        sqlite3_set_auxdata(ctx, 0, pat, freePattern);
        pat = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!pat) {
            // The pattern could not be kept (not a constant): compile per call.
            const Pattern once = compile(p, size_t(sqlite3_value_bytes(argv[0])), order);
            const auto *s = sqlite3_value_text(argv[1]);
            sqlite3_result_int(ctx, matchCompiled(once, s, size_t(sqlite3_value_bytes(argv[1]))));
            return;
        }
    }
    const int t = sqlite3_value_type(argv[1]);
    if (t == SQLITE_FLOAT) {
        // A number matches by its plain decimal text: 1550, not 1550.0.
        const double d = sqlite3_value_double(argv[1]);
        char buf[64];
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", d);
        else
            std::snprintf(buf, sizeof buf, "%.15g", d);
        sqlite3_result_int(ctx, matchCompiled(*pat, reinterpret_cast<unsigned char *>(buf), std::strlen(buf)));
        return;
    }
    const auto *s = sqlite3_value_text(argv[1]);
    sqlite3_result_int(ctx, matchCompiled(*pat, s, size_t(sqlite3_value_bytes(argv[1]))));
}

// ucase(text), lcase(text): the text with every letter in upper or lower
// case, by the simple (one character for one) case mappings of Unicode, so
// that texts equal in the text order stay equal ("ſ" and "s" both give "S").
template <bool Upper>
void caseFunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;  // Null
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString in = QString::fromUtf8(p, sqlite3_value_bytes(argv[0]));
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        char32_t c = in.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < in.size() && in.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(in.at(i), in.at(i + 1));
            ++i;
        }
        c = Upper ? QChar::toUpper(c) : QChar::toLower(c);
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(c);
        }
    }
    const QByteArray utf8 = out.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

int collate(void *order, int na, const void *a, int nb, const void *b)
{
    return compare(static_cast<const char *>(a), size_t(na), static_cast<const char *>(b), size_t(nb),
                   order ? *static_cast<const int *>(order) : CurrentOrder);
}

}  // namespace

bool likeMatch(const std::string &pattern, const char *subject, size_t n)
{
    const Pattern pat = compile(reinterpret_cast<const unsigned char *>(pattern.data()), pattern.size());
    return matchCompiled(pat, reinterpret_cast<const unsigned char *>(subject), n);
}

std::vector<std::u32string> likeLiteralRuns(const std::string &pattern, int order)
{
    const Pattern pat = compile(reinterpret_cast<const unsigned char *>(pattern.data()), pattern.size(), order);
    std::vector<std::u32string> runs(1);
    for (const Pattern::Item &it : pat.items) {
        if (it.kind == Pattern::Lit)
            runs.back().push_back(it.c);
        else if (it.kind == Pattern::Class && !it.negate && it.ranges.size() == 1 && it.ranges[0].first == it.ranges[0].second)
            runs.back().push_back(it.ranges[0].first);
        else if (!runs.back().empty())
            runs.emplace_back();
    }
    if (runs.back().empty())
        runs.pop_back();
    return runs;
}

namespace {
// For each order, the characters that fold to another one, by what they
// fold to; read once over every code point.
struct Foldings
{
    std::unordered_map<char32_t, std::u32string> classes;
    explicit Foldings(int order)
    {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t f = foldIn(order, c);
            if (f == c)
                continue;
            std::u32string &members = classes[f];
            if (members.empty())
                members.push_back(f);
            members.push_back(c);
        }
    }
};
}  // namespace

const std::u32string &sameFolding(char32_t c, int order)
{
    static std::mutex guard;
    static std::unordered_map<int, std::unique_ptr<Foldings>> byOrder;
    thread_local std::u32string alone;
    const Foldings *f = nullptr;
    {
        std::lock_guard<std::mutex> lock(guard);
        std::unique_ptr<Foldings> &slot = byOrder[order];
        if (!slot)
            slot = std::make_unique<Foldings>(order);
        f = slot.get();
    }
    if (const auto it = f->classes.find(c); it != f->classes.end())
        return it->second;
    alone.assign(1, c);
    return alone;
}

QString foldText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        c = foldCase(c);
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

int compareTexts(QStringView a, QStringView b)
{
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return compare(ua.constData(), size_t(ua.size()), ub.constData(), size_t(ub.size()), CurrentOrder);
}

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype n = 0;
    while (characters.toNextBoundary() >= 0)
        ++n;
    return n;
}

qsizetype firstCharacters(QStringView text, qsizetype n)
{
    if (n <= 0 || text.isEmpty())
        return 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype next = characters.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return end;
}

void registerOn(sqlite3 *db, const int *order)
{
    sqlite3_create_collation_v2(db, CollationName, SQLITE_UTF8, const_cast<int *>(order), collate, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "like", 2, flags, const_cast<int *>(order), likeFunc, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ucase", 1, flags, nullptr, caseFunc<true>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lcase", 1, flags, nullptr, caseFunc<false>, nullptr, nullptr, nullptr);
}

}  // namespace dao::text
