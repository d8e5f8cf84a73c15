// Rows copied into the rebuilt file: read through SQLite in order, or from
// the table's pages, each text kept as far as it is sound.
#include "platform/engine/RowCopy.h"

#include "platform/engine/DamageChecks.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/RowHandoff.h"

#include <cstring>
#include <memory>

namespace dao::maintenance {

// Reads the rows of table in row-id order as long as they can be read and
// come in order: row ids only grow along a sound b-tree, and one that does
// not tells that the pages hold something else than they say. take gets
// each row (column 0 the row id) and returns false when it refuses the row.
RowWalk walkRows(DatabaseImpl &db, const QString &table, const std::function<bool(sqlite3_stmt *)> &take, qint64 &refused)
{
    RowWalk walk;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.db, ("SELECT rowid, * FROM " + jet::quoteIdent(table) + " ORDER BY rowid").c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        walk.trouble = true;
        return walk;
    }
    // take may throw: the statement goes whichever way the walk ends.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalizing(st, sqlite3_finalize);
    std::optional<qint64> after;
    for (;;) {
        const int rc = stepStatement(st);
        if (rc == SQLITE_DONE)
            break;
        // The file could not be read at all (another program holds it, or
        // the disk failed): that is no damage to work around.
        if (rc != SQLITE_ROW && !isDamage(rc))
            db.fail(rc);
        if (rc != SQLITE_ROW || (after && sqlite3_column_int64(st, 0) <= *after)) {
            walk.trouble = true;
            break;
        }
        after = sqlite3_column_int64(st, 0);
        walk.previous = walk.last;
        walk.last = after;
        if (!take(st))
            ++refused;
        ++walk.read;
    }
    return walk;
}

// An insert of a row id and the first count of the (bracketed) columns.
std::string insertWithRowid(const QString &table, const std::vector<std::string> &columns, size_t count)
{
    std::string sql = "INSERT INTO " + jet::quoteIdent(table) + " (rowid";
    for (size_t i = 0; i < count; ++i)
        sql += ", " + columns[i];
    sql += ") VALUES (?";
    for (size_t i = 0; i < count; ++i)
        sql += ",?";
    return sql + ")";
}

// Whether a value stored as storage (an SQLite storage class) fits a
// column of type t as the engine writes it: text and dates as text,
// numbers and yes/no as numbers; Null anywhere.
bool storedFits(int storage, const ColumnType &t)
{
    if (storage == SQLITE_NULL)
        return true;
    switch (t.type) {
    case dbText:
    case dbMemo:
    case dbDate: return storage == SQLITE_TEXT;
    case dbLong:
    case dbBoolean:
    case dbDouble:
    case dbCurrency: return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    default: return true;
    }
}

int storageOf(const LooseValue &v)
{
    switch (v.kind) {
    case LooseValue::Null: return SQLITE_NULL;
    case LooseValue::Integer: return SQLITE_INTEGER;
    case LooseValue::Real: return SQLITE_FLOAT;
    case LooseValue::Text: return SQLITE_TEXT;
    case LooseValue::Blob: break;
    }
    return SQLITE_BLOB;
}

// How many of the first n bytes of a UTF-8 text are sound: whole
// characters, none of them NUL (which no card text holds).
qint64 soundTextLength(const char *p, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        // Eight characters at a time while they are plain ASCII, none NUL.
        constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if ((w & highs) != 0 || ((w - ones) & ~w & highs) != 0)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0)
            break;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > n)
            break;
        char32_t code = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len && ok; ++k) {
            const auto d = static_cast<unsigned char>(p[i + k]);
            ok = (d & 0xC0) == 0x80;
            code = code << 6 | (d & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        i += len;
    }
    return i;
}

// Binds v to position at of ins; a text is bound only as far as it is
// sound, and kept tells how much of it that was. Texts and blobs are bound
// where v holds them, not copied: v outlives the statement's next step, and
// the caller clears the bindings before it goes.
void bindLoose(sqlite3_stmt *ins, int at, const LooseValue &v, int textEncoding, qint64 &kept, bool checked)
{
    kept = v.bytes.size();
    switch (v.kind) {
    case LooseValue::Null: sqlite3_bind_null(ins, at); break;
    case LooseValue::Integer: sqlite3_bind_int64(ins, at, v.integer); break;
    case LooseValue::Real: sqlite3_bind_double(ins, at, v.real); break;
    case LooseValue::Text:
        if (textEncoding == SQLITE_UTF8 && !checked)
            kept = soundTextLength(v.bytes.constData(), v.bytes.size());
        sqlite3_bind_text64(ins, at, v.bytes.constData(), sqlite3_uint64(kept), SQLITE_STATIC, static_cast<unsigned char>(textEncoding));
        break;
    case LooseValue::Blob:
        sqlite3_bind_blob64(ins, at, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_STATIC);
        break;
    }
}

bool rowExists(DatabaseImpl &dst, const QString &table, qint64 rowid)
{
    CachedStatement st = dst.prepare("SELECT 1 FROM " + jet::quoteIdent(table) + " WHERE rowid = ?1");
    sqlite3_bind_int64(st.stmt, 1, rowid);
    const bool found = dst.nextRow(st);
    dst.release(st);
    return found;
}

RowWriter::RowWriter(DatabaseImpl &dst, const QString &table, size_t line, std::vector<CutValue> &cut) : dst_(dst), table_(table), line_(line), cut_(cut)
{
    for (const auto &[name, type] : dst.columnsOf(table)) {
        columns_.push_back(jet::quoteIdent(name));
        names_.push_back(name);
        types_.push_back(type);
    }
}

RowWriter::~RowWriter()
{
    for (auto &[count, ins] : inserts_)
        sqlite3_finalize(ins);
}

bool RowWriter::fits(const std::vector<LooseValue> &values) const
{
    if (values.size() > columns_.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!storedFits(storageOf(values[i]), types_[i]))
            return false;
    return true;
}

bool RowWriter::write(std::optional<qint64> rowid, const BrokenRow &row, int textEncoding)
{
    const std::vector<LooseValue> &values = row.values;
    if (values.empty() || values.size() > columns_.size())
        return false;
    sqlite3_stmt *&ins = inserts_[values.size()];
    if (!ins && sqlite3_prepare_v2(dst_.db, insertWithRowid(table_, columns_, values.size()).c_str(), -1, &ins, nullptr) != SQLITE_OK) {
        sqlite3_finalize(ins);
        ins = nullptr;
        return false;
    }
    if (rowid)
        sqlite3_bind_int64(ins, 1, *rowid);
    else
        sqlite3_bind_null(ins, 1);
    std::vector<size_t> &cutAt = cutAt_;
    std::vector<qint64> &keptOf = keptOf_;
    cutAt.clear();
    keptOf.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        bindLoose(ins, int(i) + 2, values[i], textEncoding, keptOf[i], row.checked);
        const bool readCut = i < row.cut.size() && row.cut[i];
        if (readCut || keptOf[i] < values[i].bytes.size())
            cutAt.push_back(i);
    }
    // Every position is bound again for the next row: the bindings are
    // left as they are, and cleared when the statement goes.
    const bool ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    if (ok) {
        const qint64 id = sqlite3_last_insert_rowid(dst_.db);
        for (const size_t i : cutAt)
            cut_.push_back({line_, id, names_[i], keptOf[i], i < row.sizes.size() && row.cut[i] ? row.sizes[i] : values[i].bytes.size()});
    }
    return ok;
}

// Reads the rows of the table at root in the file at source from its pages
// into the rebuilt file, and tells on its line what was kept and lost.
TreeWalk rowsFromPages(DatabaseImpl &dst, const QString &source, qint64 root, size_t lineAt, std::optional<qint64> keptThrough,
                       std::vector<CutValue> &cut, RepairReport::TableRows &line)
{
    RowWriter writer(dst, line.table, lineAt, cut);
    qint64 refused = 0;
    TreeWalk walk;
    // The pages are read in a thread of their own while the rows are
    // written here; the writer's column types stay as they are meanwhile.
    readWhileWriting([&](RowHandoff &out) {
        walk = walkTree(source, root, [&writer](const std::vector<LooseValue> &v) { return writer.fits(v); }, [&](TreeRow &row) {
            // A row read in order before is kept as it was read.
            if (!keptThrough || row.rowid > *keptThrough || row.moved || row.stray)
                out.put(std::move(row));
            return true;
        }, keptThrough);
    }, [&](const TreeRow &row) {
        bool ok = writer.write(row.rowid, row);
        // A row whose row id was damaged and is taken goes last.
        if (!ok && row.stray)
            ok = writer.write(std::nullopt, row);
        if (ok) {
            ++line.saved;
            line.idsSetAgain += row.moved || row.stray;
        } else {
            ++refused;
        }
    });
    // Rows the writer refused were not kept.
    walk.read -= refused;
    line.lost = walk.lostUpTo + walk.unreadable + refused;
    line.tailLost = line.lostUnknown = walk.lostUnknown;
    return walk;
}

// Writes the values of broken rows (rows whose overflow pages do not hold
// together) as far as they are sound, over the whole values read from the
// same pages; a row that could not be read at all is added.
void keepSoundParts(DatabaseImpl &dst, const QString &path, qint64 root, size_t lineAt, std::vector<CutValue> &cut, RepairReport &report)
{
    const std::vector<BrokenRow> broken = brokenRows(path, root);
    if (broken.empty())
        return;
    RepairReport::TableRows &line = report.tables[lineAt];
    std::vector<QString> names;
    std::vector<std::string> columns;
    for (const auto &[name, type] : dst.columnsOf(line.table)) {
        names.push_back(name);
        columns.push_back(jet::quoteIdent(name));
    }
    dst.exec("BEGIN");
    for (const BrokenRow &row : broken) {
        if (row.values.size() > columns.size())
            continue;
        const bool present = rowExists(dst, line.table, row.rowid);
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (!row.cut[i] && present)
                continue;
            LooseValue v = row.values[i];
            if (v.kind == LooseValue::Text)
                v.bytes.truncate(qsizetype(soundTextLength(v.bytes.constData(), v.bytes.size())));
            if (row.cut[i])
                cut.push_back({lineAt, row.rowid, names[i], v.bytes.size(), row.sizes[i]});
            if (!present)
                continue;
            CachedStatement st = dst.prepare("UPDATE " + jet::quoteIdent(line.table) + " SET " + columns[i] + " = ?1 WHERE rowid = ?2");
            qint64 kept = 0;
            bindLoose(st.stmt, 1, v, SQLITE_UTF8, kept);
            sqlite3_bind_int64(st.stmt, 2, row.rowid);
            sqlite3_step(st.stmt);
            dst.release(st);
        }
        if (present)
            continue;
        sqlite3_stmt *ins = nullptr;
        if (sqlite3_prepare_v2(dst.db, insertWithRowid(line.table, columns, row.values.size()).c_str(), -1, &ins, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(ins, 1, row.rowid);
            std::vector<LooseValue> values = row.values;
            for (size_t i = 0; i < values.size(); ++i) {
                LooseValue &v = values[i];
                if (v.kind == LooseValue::Text)
                    v.bytes.truncate(qsizetype(soundTextLength(v.bytes.constData(), v.bytes.size())));
                qint64 kept = 0;
                bindLoose(ins, int(i) + 2, v, SQLITE_UTF8, kept);
            }
            if (sqlite3_step(ins) == SQLITE_DONE) {
                ++line.saved;
                if (line.lost)
                    --line.lost;
            }
        }
        sqlite3_finalize(ins);
    }
    dst.exec("COMMIT");
}

}  // namespace dao::maintenance
