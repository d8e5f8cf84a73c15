/*
 * Reads, checks and writes the rows of a recordset over SQLite statements, converting between the
 * engine's column types and QVariant. readColumn turns a stepped statement's column into a value
 * by the column's declared type, checkStoredValue applies the column rules to what a file holds,
 * storedValue applies them to what a caller sets, and bindValue puts values back into statements.
 * Database::OpenRecordset turns a table, stored query or SELECT into a prepared statement and
 * hands out a Recordset, whose methods move a forward-stepping cursor (rerunning the statement to
 * go back) and switch RecordsetImpl between Browse, Adding and Editing. Update builds or reuses a
 * cached INSERT or UPDATE for the columns edited, binds the edit values and, after an edit, keeps
 * an overlay so the row reads as written until the cursor moves. Most public calls first pass
 * through open(), which refuses a closed recordset or one whose column layout was lost.
 */
#include "platform/engine/EngineInternal.h"

#include <QDateTime>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dao {

// ---------------------------------------------------------------- values

namespace {

// Parses n ASCII digits as one decimal number, or gives -1 at the first non-digit; there is no
// sign and no overflow guard, so callers pass only 2 or 4 digits ("07" gives 7).
inline int digits(const unsigned char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", as the engine stores dates:
// a QDate for the first, a QDateTime for the second.
QVariant parseStoredDate(const unsigned char *s, int n)
{
    // The length and separators are checked before any digit is read; a -1 from digits makes the
    // QDate invalid, so a malformed field falls through to text.
    if (n >= 10 && s[4] == '-' && s[7] == '-') {
        const int y = digits(s, 4), m = digits(s + 5, 2), d = digits(s + 8, 2);
        const QDate date(y, m, d);
        // A space or a T may separate date and time, and any bytes after the 19th (fractions, a
        // zone) are ignored. When the time part is shaped right but invalid, the whole value
        // becomes text, not the plain date.
        if (n >= 19 && (s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':') {
            const QTime time(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2));
            if (date.isValid() && time.isValid())
                return QDateTime(date, time);
        } else if (date.isValid()) {
            return date;   // a date without a time of day reads as a plain date
        }
    }
    // Anything not read as a date comes back as its own text; checkStoredValue recognises the
    // failure by this QString type.
    return QString::fromUtf8(reinterpret_cast<const char *>(s), n);
}

// Midnight is written as a plain date, so a QDateTime at 00:00 and a QDate give the same text;
// milliseconds are not written.
QString dateText(const QDateTime &dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A date as the engine stores it, written straight into a buffer:
// "yyyy-MM-dd", then " HH:mm:ss" when time holds a time of day. False for
// what this cannot write (an invalid date, a year outside 1 to 9999).
struct DateBytes
{
    // Holds at most 19 bytes ("yyyy-MM-dd HH:mm:ss"); no terminator is written, so size alone
    // gives the length.
    char text[20];
    int size = 0;
};

bool writeDate(const QDate &date, const QTime &time, DateBytes &out)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // The year limit keeps the year to four digits, as two() writes y/100 and then y%100: year 123
    // becomes "0123".
    if (!date.isValid() || y < 1 || y > 9999)
        return false;
    char *p = out.text;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(y / 100);
    two(y % 100);
    *p++ = '-';
    two(m);
    *p++ = '-';
    two(d);
    // An invalid QTime, which bindValue passes for a QDate, or a time of exactly midnight leaves
    // the text a plain date, as dateText does.
    if (time.isValid() && time.msecsSinceStartOfDay() != 0) {
        *p++ = ' ';
        two(time.hour());
        *p++ = ':';
        two(time.minute());
        *p++ = ':';
        two(time.second());
    }
    out.size = int(p - out.text);
    return true;
}

// "yyyy-MM-dd" exactly, as a valid date; an invalid QDate otherwise.
QDate plainDate(const QString &s)
{
    // Length and separators are checked first, then each field digit by digit; QDate itself
    // rejects month 13 or day 30 of February, giving an invalid date.
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return QDate();
    int v[3] = {0, 0, 0};
    // Offsets and lengths of year, month and day within the ten characters.
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (int i = from[k]; i < from[k] + len[k]; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            v[k] = v[k] * 10 + (c - u'0');
        }
    }
    return QDate(v[0], v[1], v[2]);
}

// Rounds half to even, as whole-number columns take fractions.
double roundHalfEven(double d)
{
    // For example 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
    const double r = std::nearbyint(d);   // default rounding mode: to nearest, ties to even
    return r;
}

// The column rules' refusals, worded the same on every path.
EngineError notANumber(const QString &value, const QString &field)
{
    // Each of these helpers builds an EngineError for the caller to throw, quoting the value and
    // field name into the message as given.
    return EngineError(EngineError::Conversion, QStringLiteral("'%1' is not a number, which field '%2' needs.").arg(value, field));
}

EngineError notADate(const QString &value, const QString &field)
{
    return EngineError(EngineError::Conversion, QStringLiteral("'%1' is not a date, which field '%2' needs.").arg(value, field));
}

EngineError zeroLength(const QString &field)
{
    return EngineError(EngineError::ZeroLength, QStringLiteral("Field '%1' cannot be a zero-length string.").arg(field));
}

EngineError tooLong(const QString &field, int size)
{
    return EngineError(EngineError::TooLong,
                       QStringLiteral("The text for field '%1' is longer than its %2 characters.").arg(field).arg(size));
}

// A Text column's size counts characters as the user sees them.
bool tooManyCharacters(QStringView text, int size)
{
    // The UTF-16 length is tested first: a text of no more than size units cannot have more than
    // size characters, so characterCount runs only on longer texts.
    return text.size() > size && dao::text::characterCount(text) > size;
}

EngineError overflow(const QString &value, const QString &field)
{
    return EngineError(EngineError::Overflow,
                       QStringLiteral("%1 does not fit in field '%2', which holds whole numbers from -2,147,483,648 to 2,147,483,647.")
                           .arg(value, field));
}

bool fitsLong(double d)
{
    // Both ends are inclusive, the range of a 32-bit signed integer. Callers round first, so
    // 2147483647.4 rounds to 2147483647 and fits, while 2147483647.5 rounds to the even 2147483648
    // and does not.
    return d >= -2147483648.0 && d <= 2147483647.0;
}

// Currency is fixed-point: whole ten-thousandths, within a 64-bit count.
constexpr double kCurrencyScale = 10000.0;
// The largest signed 64-bit count, 9223372036854775807, divided by the scale.
constexpr double kCurrencyMax = 922337203685477.5807;

// A value as Currency holds it: four decimals, rounded half to even on the
// decimal value written (1.00005 is a tie although its binary form is not).
double currencyValue(double d)
{
    // 1.00005 times 10000 is close to 10000.5 but not exactly it; frac then lies within a few
    // units of the last place of 0.5, which counts as a tie and rounds to the even 10000, giving
    // 1.0000. 1.00015 gives 10001.5, whose whole part 10001 is odd, so it rounds up to 1.0002.
    const double scaled = d * kCurrencyScale;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    // The tolerance grows with the magnitude of scaled, never below 8 epsilon, so larger amounts
    // accept a proportionally wider miss of the exact half.
    if (std::fabs(frac - 0.5) <= 8 * DBL_EPSILON * std::max(1.0, std::fabs(scaled)))
        return (std::fmod(whole, 2.0) == 0 ? whole : whole + 1) / kCurrencyScale;
    // Away from a tie, nearbyint rounds to the nearest ten-thousandth.
    return std::nearbyint(scaled) / kCurrencyScale;
}

EngineError currencyOverflow(const QString &value, const QString &field)
{
    return EngineError(EngineError::Overflow, QStringLiteral("%1 does not fit in currency field '%2'.").arg(value, field));
}

EngineError notText(const QString &field)
{
    return EngineError(EngineError::Conversion, QStringLiteral("A binary value is not text, which field '%1' needs.").arg(field));
}

EngineError notWhole(const QString &value, const QString &field)
{
    return EngineError(EngineError::Conversion, QStringLiteral("'%1' is not a whole number, which field '%2' needs.").arg(value, field));
}

EngineError notYesNo(const QString &value, const QString &field)
{
    return EngineError(EngineError::Conversion, QStringLiteral("'%1' is not a yes/no value, which field '%2' needs.").arg(value, field));
}

}  // namespace

// The KeyColumn supplies its own message, with %1 taking the field name.
EngineError noKey(const KeyColumn &key, const QString &field)
{
    return EngineError(EngineError::Required, key.emptyText.arg(field));
}

// Applies a column's rules to a value as the file stores it and throws for the first rule it
// breaks. It returns an empty QVariant when the stored value passes as it is, 0 for an empty
// yes/no value, and the rounded whole number for a fraction in a Long column that is not a key.
QVariant checkStoredValue(sqlite3_stmt *st, int i, const ColumnType &t, const QString &field)
{
    // The storage class is taken before any text is asked for, since converting a value to text
    // can change what sqlite3_column_type reports.
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) {
        if (t.required)
            throw noKey(*t.required, field);
        // A yes/no value is Yes or No: an empty one is No.
        return t.type == dbBoolean ? QVariant(0) : QVariant();
    }
    // Decodes the column as UTF-8, for messages and for the length count.
    auto text = [&] {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    };
    const bool isNumber = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    switch (t.type) {
    case dbText:
    case dbMemo: {
        // Text columns keep the bytes of a binary value as they are.
        if (storage == SQLITE_BLOB)
            throw notText(field);
        // Called for its conversion before sqlite3_column_bytes, so the byte count is that of the
        // value's UTF-8 text, not of a number's binary form.
        sqlite3_column_text(st, i);
        const int bytes = sqlite3_column_bytes(st, i);
        if (bytes == 0 && !t.allowZeroLength)
            throw zeroLength(field);
        // A text never has more characters than its UTF-8 form has bytes,
        // nor more than UTF-16 units.
        if (t.type == dbText && bytes > t.size && tooManyCharacters(text(), t.size))
            throw tooLong(field, t.size);
        return {};
    }
    case dbLong:
        if (storage == SQLITE_INTEGER) {
            const qint64 v = sqlite3_column_int64(st, i);
            // An integer outside 32 bits is refused with its exact digits in the message.
            if (v < INT32_MIN || v > INT32_MAX)
                throw overflow(QString::number(v), field);
        } else if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(st, i);
            if (!std::isfinite(d))
                throw notANumber(QVariant(d).toString(), field);
            // A float is rounded half to even: 4.5 in a column that is not a key passes as 4,
            // while 2147483647.6 overflows.
            const double whole = roundHalfEven(d);
            if (!fitsLong(whole))
                throw overflow(QVariant(d).toString(), field);
            // A float that is already whole, such as 7.0, passes as stored.
            if (whole != d) {
                // A row's key is never taken for a nearby number.
                if (t.required)
                    throw notWhole(QVariant(d).toString(), field);
                return QVariant(qint64(whole));
            }
        } else {
            throw notANumber(text(), field);
        }
        return {};
    case dbDouble:
    case dbCurrency: {
        if (!isNumber)
            throw notANumber(text(), field);
        const double d = sqlite3_column_double(st, i);
        if (!std::isfinite(d))
            throw notANumber(QVariant(d).toString(), field);
        // The range is checked after rounding to four decimals, so a value just past the maximum
        // that rounds back into it passes.
        if (t.type == dbCurrency && std::fabs(currencyValue(d)) > kCurrencyMax)
            throw currencyOverflow(QVariant(d).toString(), field);
        return {};
    }
    case dbBoolean:
        // Yes is stored as 1 and No as 0 (TRUE and FALSE in a statement).
        if (!isNumber)
            throw notANumber(text(), field);
        // Only integer 0 or 1 passes: clearing the low bit leaves a nonzero value for 2 or -1, and
        // any float, even 1.0, is refused.
        if (storage == SQLITE_FLOAT || (sqlite3_column_int64(st, i) & ~qint64(1)) != 0)
            throw notYesNo(text(), field);
        return {};
    case dbDate:
        // A date must be text that parseStoredDate turns into a QDate or QDateTime; a QString
        // result means its shape or its values failed. A number is never a date here.
        if (storage == SQLITE_TEXT
            && parseStoredDate(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i)).typeId() != QMetaType::QString)
            return {};
        throw notADate(isNumber ? QVariant(sqlite3_column_double(st, i)).toString() : text(), field);
    // Types without rules here, such as the type 0 of a computed column, pass.
    default:
        return {};
    }
}

// Turns column i of the current row into a QVariant by the column's declared type, without
// checking it; a column with no declared type falls back to its SQLite storage class.
QVariant readColumn(sqlite3_stmt *st, int i, const ColumnType &t)
{
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL)
        return t.type == dbBoolean ? QVariant(false) : QVariant();
    switch (t.type) {
    case dbBoolean: return QVariant(sqlite3_column_double(st, i) != 0);   // any nonzero value, fractions too
    // SQLite's integer conversion of a stored float drops the fraction, and the result is narrowed
    // to 32 bits.
    case dbLong: return QVariant(qint32(sqlite3_column_int64(st, i)));
    case dbDouble: return QVariant(sqlite3_column_double(st, i));
    // Currency reads rounded to four decimals, as storedValue rounds what it writes.
    case dbCurrency: return QVariant(currencyValue(sqlite3_column_double(st, i)));
    case dbDate:
        // A date stored as text is parsed, and a malformed one comes back as its text.
        if (storage == SQLITE_TEXT)
            return parseStoredDate(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i));
        // A date stored as a number comes back as that number.
        return QVariant(sqlite3_column_double(st, i));
    case dbText:
    case dbMemo: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    }
    default:
        break;
    }
    // For an untyped column, integers that fit 32 bits come back as qint32 and larger ones as
    // qint64, so 5 and 5000000000 differ in QVariant type.
    switch (storage) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, i);
        if (v >= INT32_MIN && v <= INT32_MAX)
            return QVariant(qint32(v));
        return QVariant(v);
    }
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    }
    }
}

// Binds v to the 1-based parameter pos by its QVariant type: null as NULL, bools and integers as
// 64-bit integers, floats as doubles, dates as the engine's date text, byte arrays as blobs and
// anything else as UTF-8 text. With hold given, text is bound without SQLite copying it, and its
// bytes move into *hold, which must stay untouched while the statement may still read them.
void bindValue(sqlite3_stmt *st, int pos, const QVariant &v, QByteArray *hold)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, pos);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: sqlite3_bind_int(st, pos, v.toBool() ? 1 : 0); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort: sqlite3_bind_int64(st, pos, v.toLongLong()); break;
    // The unsigned value is reinterpreted as a signed 64-bit one.
    case QMetaType::ULongLong: sqlite3_bind_int64(st, pos, qint64(v.toULongLong())); break;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(st, pos, v.toDouble()); break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        DateBytes text;
        // A QDate binds with an invalid QTime so that writeDate leaves off the time of day; a
        // QDateTime gives both parts.
        const bool plain = v.typeId() == QMetaType::QDate;
        const QDate date = plain ? *static_cast<const QDate *>(v.constData()) : v.toDateTime().date();
        const QTime time = plain ? QTime() : v.toDateTime().time();
        if (writeDate(date, time, text)) {
            // SQLITE_TRANSIENT has SQLite copy the local buffer before it goes out of scope.
            sqlite3_bind_text(st, pos, text.text, text.size, SQLITE_TRANSIENT);
        } else {
            // When writeDate refuses (an invalid date, or a year outside 1 to 9999), the text
            // comes from Qt's own formatting instead.
            const QByteArray b = (plain ? date.toString(QStringLiteral("yyyy-MM-dd")) : dateText(v.toDateTime())).toUtf8();
            sqlite3_bind_text(st, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        // A QString is read straight from the variant; every other type goes through toString.
        QByteArray b = v.typeId() == QMetaType::QString ? utf8(*static_cast<const QString *>(v.constData())) : utf8(v.toString());
        sqlite3_bind_text(st, pos, b.constData(), int(b.size()), hold ? SQLITE_STATIC : SQLITE_TRANSIENT);
        if (hold)
            *hold = std::move(b);   // the bytes stay where they are
        break;
    }
    }
}

// Binds the translated statement's slots in order: a slot whose userIndex is 0 or more takes that
// caller parameter, the others their fixed value. params must reach every userIndex named, which
// OpenRecordset checks by count beforehand.
void bindAll(sqlite3_stmt *st, const std::vector<jet::Slot> &binds, const QVariantList &params)
{
    for (size_t i = 0; i < binds.size(); ++i)
        bindValue(st, int(i) + 1, binds[i].userIndex >= 0 ? params[binds[i].userIndex] : binds[i].value);
}

// ---------------------------------------------------------------- RecordsetImpl

RecordsetImpl::~RecordsetImpl()
{
    // Write statements go first; then the read statement is handed back through release while the
    // connection is open, or finalized directly when it is not.
    dropWrites();
    if (st.stmt) {
        if (db && db->db)
            db->release(st);
        else
            sqlite3_finalize(st.stmt);
    }
}

void RecordsetImpl::checkOpen() const
{
    if (!st.stmt)
        throw EngineError(EngineError::Closed, QStringLiteral("The recordset is closed."));
}

void RecordsetImpl::checkUpdatable() const
{
    if (updatable)
        return;
    // A database-wide refusal from checkWritable, if it throws one, comes before this recordset's
    // own message.
    db->checkWritable();
    throw EngineError(EngineError::NotUpdatable, QStringLiteral("The rows of '%1' cannot be changed.").arg(name));
}

void RecordsetImpl::finalizeStatement()
{
    // Unlike the destructor and Close, this finalizes the read statement outright instead of
    // handing it back through release.
    dropWrites();
    if (st.stmt)
        sqlite3_finalize(st.stmt);
    st.stmt = nullptr;
}

void RecordsetImpl::dropWrites()
{
    for (WriteStatement &w : writes)
        sqlite3_finalize(w.stmt);
    writes.clear();
    // held keeps the text bytes bound to those statements without a copy, so it is cleared only
    // after they are finalized.
    held.clear();
}

// Returns a prepared INSERT for Adding or an UPDATE ... WHERE rowid = ? for Editing that names
// exactly the columns in editSet, reusing a cached one of the same mode and column set. Parameters
// follow the visible columns in order, with the rowid last for an UPDATE, which is the order
// Update binds.
sqlite3_stmt *RecordsetImpl::writeStatement()
{
    const bool adding = mode == Adding;
    for (const WriteStatement &w : writes)
        if (w.adding == adding && w.columns == editSet)
            return w.stmt;

    const auto &meta = *st.meta;
    const std::string table = jet::quoteIdent(baseTable);
    std::string sql, values;
    int count = 0;
    // Only visible columns are written. With columns 0 and 2 set in an edit, the text reads SET a
    // = ?, c = ? WHERE rowid = ?; Update returns before asking for an UPDATE with no column set.
    for (int i = 0; i < meta.visible; ++i) {
        if (!editSet[size_t(i)])
            continue;
        const std::string name = jet::quoteIdent(meta.names[size_t(i)]);
        if (adding) {
            sql += (count ? ", " : "") + name;
            values += count ? ", ?" : "?";
        } else {
            sql += (count ? ", " : "") + name + " = ?";
        }
        ++count;
    }
    // An add with no column set inserts a row of defaults.
    if (adding)
        sql = count ? "INSERT INTO " + table + " (" + sql + ") VALUES (" + values + ")" : "INSERT INTO " + table + " DEFAULT VALUES";
    else
        sql = "UPDATE " + table + " SET " + sql + " WHERE rowid = ?";

    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db->db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        // The low byte of an extended result code is its primary code; a plain SQLITE_ERROR here
        // marks the layout lost, so later calls fail through open().
        if ((rc & 0xFF) == SQLITE_ERROR) {
            // The columns it names were there when the rows were read.
            layoutLost = true;
            throw designChanged();
        }
        db->fail(rc);
    }
    // A few column sets at most are in use at a time; the oldest goes.
    if (writes.size() >= 8) {
        sqlite3_finalize(writes.front().stmt);
        writes.erase(writes.begin());
    }
    writes.push_back({adding, editSet, stmt});
    return stmt;
}

// Steps the read statement once and reports whether a row is ready. failStep throws for any other
// result; a DesignChanged after the recordset was handed out also marks the layout lost.
bool RecordsetImpl::step()
{
    const int rc = stepStatement(st.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        try {
            db->failStep(st.stmt, rc);
        } catch (const EngineError &e) {
            layoutLost = handedOut && e.code() == EngineError::DesignChanged;
            throw;
        }
    }
    // Column positions never outlive the layout they were read from. Until
    // the caller has the recordset, a new layout is simply taken on (a
    // statement kept from before the change); after that the caller may
    // hold positions of the old one.
    if (db->layoutChanged(st)) {
        if (handedOut) {
            layoutLost = true;
            throw designChanged();
        }
        // The rowid column is the last one the statement returns, so after a new layout its
        // position is recomputed from the new column count.
        if (rowidColumn >= 0)
            rowidColumn = int(st.meta->names.size()) - 1;
    }
    return rc == SQLITE_ROW;
}

// Resets the statement to its first row, keeping its bindings, and places the cursor there;
// visited becomes at least 1, since one row is then known. An empty result sets both eof and bof.
void RecordsetImpl::restart()
{
    sqlite3_reset(st.stmt);
    position = -1;
    hasOverlay = false;
    deleted = false;
    if (step()) {
        position = 0;
        visited = std::max(visited, 1);
        eof = bof = false;
    } else {
        eof = bof = true;
    }
}

// Gives column i as the caller now sees it: a pending edit value first, nothing for an unset
// column while adding, the overlay after an Update of this row, otherwise the statement's row.
QVariant RecordsetImpl::column(int i) const
{
    // The common case first: browsing, the row as the statement read it.
    if (mode == Browse && !hasOverlay && !eof && !bof && !deleted && position >= 0)
        return readColumn(st.stmt, i, st.meta->types[size_t(i)]);
    // A plain date written by this recordset reads as the QDateTime that
    // storedValue stands for.
    auto written = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDate ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : v;
    };
    // In Editing, a column not set falls through to the row as it stands.
    if (mode != Browse && editSet[size_t(i)])
        return written(editValues[size_t(i)]);
    if (mode == Adding)
        return QVariant();
    if (eof || bof || position < 0 || deleted)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
    // Overlay entries not written in the edit were taken by readColumn and come back as read;
    // written ones go through the date conversion.
    if (hasOverlay)
        return overlayWritten[size_t(i)] ? written(overlay[size_t(i)]) : overlay[size_t(i)];
    return readColumn(st.stmt, i, st.meta->types[size_t(i)]);
}

// Converts a value a caller sets into what the column will store, throwing for the first rule
// broken; the result is what Update binds and what column() shows afterwards.
QVariant RecordsetImpl::storedValue(int i, const QVariant &v) const
{
    const ColumnType &t = st.meta->types[size_t(i)];
    const QString &field = st.meta->names[size_t(i)];
    if (!v.isValid() || v.isNull())
        return t.type == dbBoolean ? QVariant(false) : QVariant();

    auto number = [&](double &out) {
        bool ok = false;
        if (v.typeId() == QMetaType::QString) {
            out = v.toString().trimmed().toDouble(&ok);
        } else if (v.typeId() == QMetaType::Bool) {
            // Yes is 1 in every column, as a statement's TRUE is.
            out = v.toBool() ? 1 : 0;
            ok = true;
        } else {
            out = v.toDouble(&ok);
        }
        if (!ok || !std::isfinite(out))
            throw notANumber(v.toString(), field);
    };

    switch (t.type) {
    case dbText:
    case dbMemo: {
        // Text is checked where it stands and kept as it came; bytes are
        // no text.
        if (v.typeId() == QMetaType::QByteArray)
            throw notText(field);
        const bool isText = v.typeId() == QMetaType::QString;
        // A QDateTime given to a text column is written as the engine's date text, so at midnight
        // it becomes the date alone.
        const QString converted = isText ? QString() : v.typeId() == QMetaType::QDateTime ? dateText(v.toDateTime()) : v.toString();
        const QString &s = isText ? *static_cast<const QString *>(v.constData()) : converted;
        if (s.isEmpty() && !t.allowZeroLength)
            throw zeroLength(field);
        if (t.type == dbText && tooManyCharacters(s, t.size))
            throw tooLong(field, t.size);
        // A QString comes back as the same variant; any other type as its converted text.
        return isText ? v : QVariant(converted);
    }
    case dbLong: {
        double d = 0;
        number(d);
        // 2.5 becomes 2 and 2147483647.5 becomes 2147483648, which overflows. keyColumnOf with
        // this field's name decides whether it is a key, where 2.5 is refused instead of rounded.
        const double whole = roundHalfEven(d);
        if (!fitsLong(whole))
            throw overflow(v.toString(), field);
        // A row's key is never taken for a nearby number.
        if (whole != d && keyColumnOf(baseTable, field))
            throw notWhole(v.toString(), field);
        return QVariant(qint32(whole));
    }
    case dbDouble: {
        double d = 0;
        number(d);
        return d;
    }
    case dbCurrency: {
        double d = 0;
        number(d);
        // Rounding comes before the range check, so the value checked is the one stored.
        d = currencyValue(d);
        if (std::fabs(d) > kCurrencyMax)
            throw currencyOverflow(v.toString(), field);
        return d;
    }
    case dbBoolean: {
        // true or yes and false or no are matched without regard to case after trimming; any other
        // value must read as a number, nonzero being Yes, so "2" is Yes and "abc" is refused.
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                return false;
        }
        double d = 0;
        number(d);
        return d != 0;
    }
    case dbDate: {
        // A plain date is kept as it is (column() gives it back as the
        // QDateTime it stands for); a date with a time of day as QDateTime.
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid())
            return v;
        if (v.typeId() == QMetaType::QString) {
            // Text in exactly the yyyy-MM-dd form becomes a plain QDate; other text goes to
            // toDateValue, and an invalid result from it is refused.
            const QDate plain = plainDate(v.toString().trimmed());
            if (plain.isValid())
                return plain;
        }
        const QVariant dt = toDateValue(v);
        if (!dt.isValid())
            throw notADate(v.toString(), field);
        return dt;
    }
    default:
        // A column of any other type, computed ones included, cannot be set.
        throw EngineError(EngineError::NotUpdatable, QStringLiteral("Field '%1' cannot be changed.").arg(field));
    }
}

// ---------------------------------------------------------------- sources

jet::Translation DatabaseImpl::translateSource(const QString &source, bool &tableByName, const QVariantList *params)
{
    // Text beginning with the word select in any case, followed by nothing or by a character that
    // is neither letter nor digit, is SQL, so "selection" is a name. Otherwise an actual table
    // name wins over a stored query, and a name that is neither is NotFound.
    const QString src = source.trimmed();
    jet::Translation tr;
    tableByName = false;
    const bool looksLikeSql = src.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                              && (src.size() == 6 || !src[6].isLetterOrNumber());
    const std::optional<QString> table = looksLikeSql || isHiddenName(src) ? std::nullopt : actualTableName(src);
    // A stored query's name may begin or end with white space of its own.
    std::optional<QString> stored;
    if (!table && !looksLikeSql) {
        // The name exactly as given is tried first; the trimmed one only when it differs.
        stored = storedQuerySql(source);
        if (!stored && src != source)
            stored = storedQuerySql(src);
    }
    if (table) {
        // A table is read with all its columns plus its rowid under the RowidColumn name, always
        // last, which is where rowidColumn is found.
        tr.sql = "SELECT *, rowid AS " + jet::quoteIdent(QLatin1String(jet::RowidColumn)) + " FROM " + jet::quoteIdent(*table);
        tr.isSelect = tr.updatable = true;
        tr.baseTable = *table;
        tableByName = true;
    } else if (stored) {
        tr = translate(*stored);
    } else if (!looksLikeSql) {
        throw EngineError(EngineError::NotFound, QStringLiteral("Cannot find the input table or query '%1'.").arg(src));
    } else {
        tr = translate(src);
    }
    if (params)
        applyFindIndexes(tr, *params);
    return tr;
}

// ---------------------------------------------------------------- Database::OpenRecordset

Recordset Database::OpenRecordset(const QString &source, RecordsetType type, const QVariantList &params)
{
    // The recordset type has no effect; each recordset is the same cursor.
    Q_UNUSED(type);
    if (!d || !d->db)
        throw EngineError(EngineError::Closed, QStringLiteral("The card file is not open."));
    DatabaseImpl &db = *d;
    const QString src = source.trimmed();

    auto rs = std::make_shared<RecordsetImpl>();
    rs->db = d;
    rs->name = src;

    bool tableByName = false;   // the engine's own statement over a table; anything else is the program's SQL
    const jet::Translation tr = db.translateSource(source, tableByName, &params);
    if (!tr.isSelect)
        throw EngineError(EngineError::General, QStringLiteral("Only a SELECT statement can be opened as a recordset; use Execute for '%1'.").arg(src));
    // The parameter count must match exactly, which also keeps every userIndex within params for
    // bindAll.
    if (tr.parameters != params.size())
        throw EngineError(EngineError::General,
                          QStringLiteral("Expected %1 parameter values, got %2.").arg(tr.parameters).arg(params.size()));

    // Updatable only when the translation allows it and the database is not read-only.
    rs->updatable = tr.updatable && !db.readOnly;
    rs->baseTable = tr.baseTable;
    // The loop runs at most twice: on the first pass kept is true and a statement prepared earlier
    // may be stale; on the second the same error is rethrown.
    for (bool kept = true;; kept = false) {
        rs->st = tableByName ? db.prepare(tr.sql) : db.prepareDialect(tr.sql);
        rs->rowidColumn = tr.updatable ? int(rs->st.meta->names.size()) - 1 : -1;
        bindAll(rs->st.stmt, tr.binds, params);   // the bindings stay for MoveFirst and MoveLast
        try {
            rs->restart();
            break;
        } catch (const EngineError &e) {
            if (e.code() != EngineError::DesignChanged) {
                // Any other error hands the statement back through release before rethrowing.
                db.release(rs->st);
                rs->st = {};
                throw;
            }
            // A statement kept from before another copy changed the design
            // that no longer compiles: compiled anew, it fails with the reason.
            sqlite3_finalize(rs->st.stmt);
            rs->st = {};
            db.clearCaches();
            if (!kept)
                throw;
        }
    }

    // Forget recordsets that are gone, remember this one.
    auto &list = db.recordsets;
    // Expired entries are pruned each time a recordset opens, before this one is added.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto &w) { return w.expired(); }), list.end());
    list.push_back(rs);
    // handedOut is set only now, so a layout change during the first restart is taken on by step
    // rather than thrown.
    rs->handedOut = true;
    return Recordset(rs);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset() = default;

namespace {
// Gate for the accessors below: a null or closed recordset is Closed, and one whose column layout
// was lost is refused with designChanged even though its statement is still open.
RecordsetImpl &open(const std::shared_ptr<RecordsetImpl> &d)
{
    if (!d || !d->st.stmt)
        throw EngineError(EngineError::Closed, QStringLiteral("The recordset is closed."));
    if (d->layoutLost)
        throw designChanged();
    return *d;
}
}  // namespace

bool Recordset::isOpen() const { return d && d->st.stmt; }
bool Recordset::Eof() const { return open(d).eof; }
bool Recordset::Bof() const { return open(d).bof; }
// The number of rows reached so far; it is the total only once MoveLast or MoveNext has walked to
// the end.
int Recordset::RecordCount() const { return open(d).visited; }
bool Recordset::Updatable() const { return open(d).updatable; }
QString Recordset::Name() const { return d ? d->name : QString(); }
// Only the first visible columns are fields; those past it are never reached through Fields,
// fieldName or setValue.
int Recordset::FieldCount() const { return open(d).st.meta->visible; }

QString Recordset::fieldName(int i) const
{
    RecordsetImpl &r = open(d);
    if (i < 0 || i >= r.st.meta->visible)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return r.st.meta->names[size_t(i)];
}

// A declared type comes back as is; a column of type 0 takes its type from the current row, an
// integer giving dbLong, a float dbDouble, and anything else, or no row, dbText.
int Recordset::fieldType(int i) const
{
    RecordsetImpl &r = open(d);
    if (i < 0 || i >= r.st.meta->visible)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    const int t = r.st.meta->types[size_t(i)].type;
    if (t)
        return t;
    // An expression: its type follows what the current row holds.
    if (!r.eof && !r.bof) {
        switch (sqlite3_column_type(r.st.stmt, i)) {
        case SQLITE_INTEGER: return dbLong;
        case SQLITE_FLOAT: return dbDouble;
        default: break;
        }
    }
    return dbText;
}

int Recordset::fieldSize(int i) const
{
    RecordsetImpl &r = open(d);
    if (i < 0 || i >= r.st.meta->visible)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return r.st.meta->types[size_t(i)].size;
}

namespace {

// The case-folded code point of name at i; i moves past it.
inline char32_t foldedAt(QStringView name, qsizetype &i)
{
    // ASCII is folded by hand, A to Z becoming a to z; a complete surrogate pair is folded as one
    // code point and i moves by two; a lone surrogate is folded by itself.
    const char16_t c = name[i++].unicode();
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c);
    if (QChar::isHighSurrogate(c) && i < name.size() && QChar::isLowSurrogate(name[i].unicode()))
        return QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[i++].unicode()));
    return QChar::toCaseFolded(char32_t(c));
}

// Whether two names are the same without regard to case, folded as they
// are read.
bool sameName(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    // Names of equal length are first compared as ASCII, stopping at the first non-ASCII unit in
    // either; the folded comparison then resumes from that point on both. Names of unequal length
    // go straight to the folded comparison.
    if (a.size() == b.size()) {
        // Names of plain letters, digits and signs: a letter differs from
        // its other case by one bit.
        for (; i < a.size(); ++i) {
            const char16_t x = a[i].unicode(), y = b[i].unicode();
            if ((x | y) >= 0x80)
                break;
            // Two ASCII units match when equal, or when they differ only in bit 0x20 and are
            // letters: 'A' and 'a' match, while '@' (0x40) and '`' (0x60) do not.
            if (x != y && ((x ^ y) != 0x20 || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
                return false;
        }
        if (i == a.size())
            return true;
        j = i;
    }
    while (i < a.size() && j < b.size())
        if (foldedAt(a, i) != foldedAt(b, j))
            return false;
    return i == a.size() && j == b.size();
}

// Hashes the same folded code points that sameName compares, so names it calls equal hash equally:
// each code point is XORed in and the sum multiplied by a fixed 64-bit odd number.
size_t foldedHash(QStringView name)
{
    size_t h = 14695981039346656037ull;
    for (qsizetype i = 0; i < name.size();)
        h = (h ^ foldedAt(name, i)) * 1099511628211ull;
    return h;
}

}  // namespace

// Builds an open-addressed table of column numbers keyed by folded name hash, a power of two at
// least twice the column count (4 for 1 column, 8 for 3, 16 for 5), so empty slots always remain
// and every probe ends. m_first maps each column to the first column of its name; a later
// duplicate never enters the table.
void ColumnMeta::indexNames()
{
    const int n = int(names.size());
    size_t size = 4;
    while (size < size_t(2 * n))
        size *= 2;
    m_slots.assign(size, -1);
    m_first.assign(size_t(n), -1);
    m_hashes.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        const size_t h = m_hashes[size_t(c)] = foldedHash(names[size_t(c)]);
        // Linear probing: the size is a power of two, so masking wraps the slot index.
        for (size_t k = h & (size - 1);; k = (k + 1) & (size - 1)) {
            const int there = m_slots[k];
            if (there < 0) {
                m_slots[k] = c;
                m_first[size_t(c)] = c;
                break;
            }
            if (m_hashes[size_t(there)] == h && sameName(names[size_t(there)], names[size_t(c)])) {
                m_first[size_t(c)] = there;   // the first column of a name wins
                break;
            }
        }
    }
}

// Tries the columns just after and at the last one found, by exact case-sensitive name, which is
// cheap when fields are read in order; a hit gives the first column of that name. With last at -1
// only column 0 is tried. Otherwise the hash table is probed, ending with -1 at an empty slot.
int ColumnMeta::indexOf(QStringView name, int last) const
{
    const int n = int(names.size());
    for (const int guess : {last + 1, last})
        if (guess >= 0 && guess < n && names[size_t(guess)] == name)
            return m_first[size_t(guess)];
    if (m_slots.empty())
        return -1;
    // A name in another case or order than the columns' costs one hash of
    // it; the comparison runs only on the column whose hash it shares.
    const size_t mask = m_slots.size() - 1;
    const size_t h = foldedHash(name);
    for (size_t k = h & mask;; k = (k + 1) & mask) {
        const int c = m_slots[k];
        if (c < 0)
            return -1;
        // The table holds only the first column of each name, so a duplicate name resolves to it.
        if (m_hashes[size_t(c)] == h && sameName(names[size_t(c)], name))
            return c;
    }
}

// The column found is kept in lastField for the next lookup; a name matching only a column past
// visible reports -1.
int Recordset::fieldIndex(const QString &name) const
{
    RecordsetImpl &r = open(d);
    const ColumnMeta &m = *r.st.meta;
    const int i = m.indexOf(name, r.lastField);
    if (i < 0 || i >= m.visible)
        return -1;
    r.lastField = i;
    return i;
}

QVariant Recordset::Fields(int i) const
{
    RecordsetImpl &r = open(d);
    if (i < 0 || i >= r.st.meta->visible)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    return r.column(i);
}

QVariant Recordset::Fields(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    return open(d).column(i);
}

void Recordset::setValue(int i, const QVariant &v)
{
    RecordsetImpl &r = open(d);
    if (r.mode == RecordsetImpl::Browse)
        throw EngineError(EngineError::General, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (i < 0 || i >= r.st.meta->visible)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item not found in this collection."));
    // The value is converted and checked before anything is stored, so a broken rule throws and
    // leaves the column's earlier value and set flag as they were.
    r.editValues[size_t(i)] = r.storedValue(i, v);
    r.editSet[size_t(i)] = true;
}

void Recordset::setValue(const QString &name, const QVariant &v)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EngineError(EngineError::NotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    setValue(i, v);
}

void Recordset::MoveFirst()
{
    RecordsetImpl &r = open(d);
    // A pending AddNew or Edit is dropped, and the statement reruns from its start with its
    // bindings.
    r.mode = RecordsetImpl::Browse;
    r.restart();
    if (r.eof)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
}

void Recordset::MoveNext()
{
    RecordsetImpl &r = open(d);
    if (r.eof)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
    r.mode = RecordsetImpl::Browse;
    r.hasOverlay = false;
    r.deleted = false;
    r.bof = false;
    if (r.step()) {
        // position advances even past the last row, so it equals the row count once eof is set.
        ++r.position;
        r.visited = std::max(r.visited, r.position + 1);
    } else {
        ++r.position;
        r.eof = true;
    }
}

// The cursor only steps forward: from row 2 of 5 it steps to the end (last becomes 4), then
// restarts and steps four times to land on row 4, reading those rows again.
void Recordset::MoveLast()
{
    RecordsetImpl &r = open(d);
    r.mode = RecordsetImpl::Browse;
    if (r.eof && r.bof)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
    // Count the rows to the end, then come back to the last one.
    int last = r.eof ? -1 : r.position;
    if (!r.eof)
        while (r.step())
            ++last;
    // Already past the end: the count starts again at 0 after a restart.
    if (last < 0) {
        // Already past the end: count from the start.
        r.restart();
        if (r.eof)
            throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
        last = 0;
        while (r.step())
            ++last;
    }
    r.restart();
    for (int k = 0; k < last; ++k)
        if (!r.step())
            break;
    r.position = last;
    r.visited = std::max(r.visited, last + 1);
    r.eof = r.bof = false;
}

void Recordset::AddNew()
{
    RecordsetImpl &r = open(d);
    r.checkUpdatable();
    // Edit values are sized to all of the statement's columns, though only visible ones are ever
    // set or written.
    const size_t n = r.st.meta->names.size();
    r.editValues.assign(n, QVariant());
    r.editSet.assign(n, false);
    r.mode = RecordsetImpl::Adding;
}

void Recordset::Edit()
{
    RecordsetImpl &r = open(d);
    r.checkUpdatable();
    if (r.eof || r.bof || r.deleted)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
    const size_t n = r.st.meta->names.size();
    r.editValues.assign(n, QVariant());
    r.editSet.assign(n, false);
    r.mode = RecordsetImpl::Editing;
}

void Recordset::CancelUpdate()
{
    RecordsetImpl &r = open(d);
    // Pending values stay as they are; AddNew and Edit clear them when next called.
    r.mode = RecordsetImpl::Browse;
}

// Writes a pending add or edit: an edit with nothing set just returns to Browse, the key column is
// checked, and editSet values are bound in column order to the statement from writeStatement and
// stepped inside db.writing.
void Recordset::Update()
{
    RecordsetImpl &r = open(d);
    if (r.mode == RecordsetImpl::Browse)
        throw EngineError(EngineError::General, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    DatabaseImpl &db = *r.db;
    db.check();
    const auto &meta = *r.st.meta;
    const int visible = meta.visible;
    const bool anySet = std::find(r.editSet.begin(), r.editSet.begin() + visible, true) != r.editSet.begin() + visible;
    if (r.mode == RecordsetImpl::Editing && !anySet) {
        r.mode = RecordsetImpl::Browse;
        return;
    }
    // Every row keeps its key: a new row comes with one, and an edit
    // never takes it away.
    if (const KeyColumn *key = keyColumnOf(r.baseTable, QString())) {
        const int number = meta.indexOf(key->column, -1);
        const bool set = number >= 0 && number < visible && r.editSet[size_t(number)];
        // In an add the key must be set and not null; in an edit it may be left unset but not set
        // to null.
        if (set ? r.editValues[size_t(number)].isNull() : r.mode == RecordsetImpl::Adding)
            throw noKey(*key, number >= 0 ? meta.names[size_t(number)] : key->column);
    }

    sqlite3_stmt *w = r.writeStatement();
    // held is indexed by column, so each column's text bytes, bound without a copy, stay in place
    // until a later Update or dropWrites replaces them.
    r.held.resize(size_t(visible));
    int pos = 1;
    for (int c = 0; c < visible; ++c)
        if (r.editSet[size_t(c)])
            bindValue(w, pos++, r.editValues[size_t(c)], &r.held[size_t(c)]);
    if (r.mode == RecordsetImpl::Editing) {
        // The rowid comes from the read statement's current row, so the cursor must still be on
        // the edited row.
        const qint64 rowid = sqlite3_column_int64(r.st.stmt, r.rowidColumn);
        sqlite3_bind_int64(w, pos, rowid);
    }
    db.writing("dao_write", [&] {
        const int rc = sqlite3_step(w);
        if (rc == SQLITE_DONE) {
            // Resetting and clearing the bindings lets the cached statement be stepped again by a
            // later Update.
            sqlite3_reset(w);
            sqlite3_clear_bindings(w);
            db.lastChanges = sqlite3_changes(db.db);
            // The indexes of text take the row in the same change.
            if (!db.findColumns(r.baseTable).isEmpty()) {
                if (r.mode == RecordsetImpl::Adding) {
                    db.findUpkeep(r.baseTable, sqlite3_last_insert_rowid(db.db), true);
                } else {
                    db.findUpkeep(r.baseTable, sqlite3_column_int64(r.st.stmt, r.rowidColumn));
                    // A row whose number is its row id may have a new one.
                    if (const std::optional<QString> alias = db.rowidAlias(r.baseTable))
                        for (int c = 0; c < visible; ++c)
                            if (r.editSet[size_t(c)] && meta.names[size_t(c)].compare(*alias, Qt::CaseInsensitive) == 0
                                && !r.editValues[size_t(c)].isNull())
                                db.findUpkeep(r.baseTable, r.editValues[size_t(c)].toLongLong());
                }
            }
            return;
        }
        try {
            db.failStep(w, rc);
        } catch (const EngineError &e) {
            sqlite3_reset(w);
            sqlite3_clear_bindings(w);
            // A column it writes went with another copy's change of the
            // design since the statement was made.
            if (e.code() == EngineError::DesignChanged) {
                r.layoutLost = true;
                r.dropWrites();
            }
            throw;
        }
    });

    // The read statement still holds the row as it was before the write. The overlay copies all
    // its columns once, then lays each written value over them, so column() shows the new values;
    // a further Edit and Update of the same row adds to the same overlay.
    if (r.mode == RecordsetImpl::Editing) {
        // Keep showing the row as it now is until the cursor moves.
        if (!r.hasOverlay) {
            r.overlay.resize(meta.names.size());
            r.overlayWritten.assign(meta.names.size(), false);
            for (int i = 0; i < int(meta.names.size()); ++i)
                r.overlay[size_t(i)] = readColumn(r.st.stmt, i, meta.types[size_t(i)]);
        }
        for (int c = 0; c < visible; ++c) {
            if (r.editSet[size_t(c)]) {
                r.overlay[size_t(c)] = r.editValues[size_t(c)];
                r.overlayWritten[size_t(c)] = true;
            }
        }
        r.hasOverlay = true;
    }
    r.mode = RecordsetImpl::Browse;
}

// Deletes the current row by rowid with a statement from db.prepare, handed back through release
// before any error is raised. The cursor stays on the deleted row, marked so reads throw
// NoCurrentRecord until it moves.
void Recordset::Delete()
{
    RecordsetImpl &r = open(d);
    r.checkUpdatable();
    if (r.eof || r.bof || r.deleted)
        throw EngineError(EngineError::NoCurrentRecord, QStringLiteral("No current record."));
    DatabaseImpl &db = *r.db;
    db.writing("dao_write", [&] {
        CachedStatement w = db.prepare("DELETE FROM " + jet::quoteIdent(r.baseTable) + " WHERE rowid = ?");
        const qint64 rowid = sqlite3_column_int64(r.st.stmt, r.rowidColumn);
        sqlite3_bind_int64(w.stmt, 1, rowid);
        const int rc = sqlite3_step(w.stmt);
        db.release(w);
        if (rc != SQLITE_DONE)
            db.fail(rc);
        db.findUpkeep(r.baseTable, rowid);
    });
    r.deleted = true;
    r.hasOverlay = false;
    r.mode = RecordsetImpl::Browse;
}

// Closing twice, or closing a Recordset never opened, does nothing; afterwards open() reports
// Closed, while Name still answers.
void Recordset::Close()
{
    if (!d || !d->st.stmt)
        return;
    d->dropWrites();
    if (d->db && d->db->db)
        d->db->release(d->st);
    else
        sqlite3_finalize(d->st.stmt);
    d->st = {};
}

}  // namespace dao
