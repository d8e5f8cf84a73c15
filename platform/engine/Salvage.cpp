// A damaged card file rebuilt into a new file from every row that can be read.
#include "platform/engine/Salvage.h"

#include "platform/engine/DamageChecks.h"
#include "platform/engine/DesignRemake.h"
#include "platform/engine/EngineInternal.h"
#include "platform/engine/FileDescription.h"
#include "platform/engine/FileCopies.h"
#include "platform/engine/KeptDescriptors.h"
#include "platform/engine/LoosePages.h"
#include "platform/engine/LooseRowsBack.h"
#include "platform/engine/PageFile.h"
#include "platform/engine/RowCopy.h"
#include "platform/engine/RowHandoff.h"
#include "platform/engine/ReadAhead.h"
#include "platform/engine/SchemaRead.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

namespace dao::maintenance {

namespace {

// The rebuild of one damaged file: what it found so far, shared by its steps.
class Salvage
{
public:
    Salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
            const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report, bool fromPages)
        : path_(path), rebuilt_(rebuilt), guide_(guide), wrap_(wrap), report_(report), source_(path), fromPages_(fromPages)
    {
    }
    ~Salvage()
    {
        if (source_ != path_) {
            // Every connection to the copy is closed by now.
            files::forget(source_);
            QFile::remove(rebuilt_ + QStringLiteral(".header"));
        }
    }
    Salvage(const Salvage &) = delete;
    Salvage &operator=(const Salvage &) = delete;

    void run();

private:
    void mendHeader();
    void openSource();
    void openRebuilt();
    void copyTable(const SchemaEntry &e);
    RowWalk copyInOrder(const SchemaEntry &e, RowWriter &writer, RepairReport::TableRows &rows, qint64 &misfits, qint64 &refused);
    void readFromPages(const SchemaEntry &e, size_t lineAt, std::optional<qint64> keptThrough, RepairReport::TableRows &rows, bool &damaged);
    void makeIndexes();
    void keepSoundValues();
    void readLooseRowsAhead();
    void dropMisdefinedTables(Database &rebuiltDb);
    void takeBackLostRows();
    void giveBackStrayRows();
    void accountForPages();
    void tellCutValues();
    void finish();

    const QString &path_, &rebuilt_;
    const FormatGuide &guide_;
    const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap_;
    RepairReport &report_;
    QString source_;                             // the file read: path, or a copy with its header mended
    const bool fromPages_;                       // every table is read from its pages
    std::shared_ptr<DatabaseImpl> src_, dst_;
    bool schemaComplete_ = false;
    std::vector<SchemaEntry> schema_;
    std::vector<qint64> trusted_;                // the b-trees read whole: their pages hold no loose rows
    std::vector<size_t> sought_;                 // lines of the tables whose rows are sought in loose pages
    std::vector<qint64> tablePages_;             // leaf pages read as a table's from its pages
    LostRanges lostRanges_;
    std::vector<std::pair<size_t, qint64>> read_;   // lines of the tables read through their b-trees, and their roots
    std::vector<CutValue> cut_;
    QSet<qint64> claimed_;                       // root pages of the tables read
    std::vector<SchemaEntry> orphanIndexes_;     // indexes whose table's entry was lost
    LooseRowsFound loose_;
    qint64 missing_ = 0;                         // pages the b-trees lead to that the file does not have
    quint32 wholePages_ = 0;                     // the pages the file holds whole
};

// A header whose fields no longer tell how to read the pages is made
// again in a copy of the file, which is read in its place.
void Salvage::mendHeader()
{
    const HeaderMend mend = dao::mendHeader(path_);
    if (mend.header.isEmpty() || (!mend.mended && !mend.encoding))
        return;
    const QString mended = rebuilt_ + QStringLiteral(".header");
    QFile::remove(mended);
    copyFileLike(files::keptDescriptor(path_), path_, mended);
    source_ = mended;
    QFile f(mended);
    if (!f.open(QIODevice::ReadWrite) || f.write(mend.header) != mend.header.size())
        throw EngineError(EngineError::Io, QStringLiteral("The card file '%1' could not be copied for its repair.").arg(path_));
    f.close();
    report_.madeAgain = true;
    if (mend.encoding)
        report_.done << QStringLiteral("The text encoding the file named was damaged; its text was read as UTF-8, as every card file's is.");
    if (mend.mended)
        report_.done << QStringLiteral("The header of the file was damaged; it was made again from what its pages show.");
}

void Salvage::openSource()
{
    // Nothing changes the file while it is repaired: it is read ahead.
    src_ = openConnection(source_, SQLITE_OPEN_READONLY, readAheadFiles());
    readsOnceThrough(*src_);
    // Read what is left of a damaged schema rather than refuse the file,
    // and a file cut short as far as it goes. The connection only reads,
    // so the defensive mode, which would keep the schema from being read
    // this way, is left off on it.
    int was = 0;
    sqlite3_db_config(src_->db, SQLITE_DBCONFIG_DEFENSIVE, 0, &was);
    sqlite3_exec(src_->db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    schema_ = readableSchema(*src_, source_, schemaComplete_, trusted_);
    wholePages_ = pages::PageFile(source_).pages();
    if (!schemaComplete_)
        report_.lost << QStringLiteral("Part of the list of tables could not be read.");
    for (const SchemaEntry &e : schema_)
        if (e.type == QLatin1String("index"))
            trusted_.push_back(e.root);
}

void Salvage::openRebuilt()
{
    createEmptyLike(rebuilt_, path_);
    dst_ = openConnection(rebuilt_, SQLITE_OPEN_READWRITE);
    // Nobody else knows of the new file until it is flushed and put in the
    // original's place, and a failed repair removes it: it is written
    // without flushes, its journal kept in memory.
    dst_->exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;");
    // The copy keeps the file's record of its text order, so it builds its
    // indexes in that order.
    try {
        settleTextOrder(*src_, false);
    } catch (const EngineError &) {
    }
    dst_->textOrder = src_->textOrder;
    dst_->exec("PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version="
               + std::to_string(kFormatVersion) + "; BEGIN;");
}

// Whether SQLite counts no row in table, reading its pages.
bool emptyTable(DatabaseImpl &db, const QString &table)
{
    sqlite3_stmt *st = nullptr;
    const bool empty = sqlite3_prepare_v2(db.db, ("SELECT 1 FROM " + jet::quoteIdent(table) + " NOT INDEXED LIMIT 1").c_str(), -1, &st, nullptr) == SQLITE_OK
                       && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return empty;
}

// Makes the table of e in the rebuilt file and copies its rows: in order
// through SQLite as far as they can be read so, the rest from its pages.
void Salvage::copyTable(const SchemaEntry &e)
{
    RepairReport::TableRows rows;
    rows.table = e.name;
    const size_t lineAt = report_.tables.size();
    if (sqlite3_exec(dst_->db, e.sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A definition that cannot be read: the format may make the
        // table again, and its rows are sought in loose pages.
        rows.tableLost = rows.entryDamaged = rows.lostUnknown = true;
        report_.tables.push_back(rows);
        sought_.push_back(lineAt);
        return;
    }
    std::vector<std::string> columns;
    for (const auto &[name, type] : dst_->columnsOf(e.name))
        columns.push_back(jet::quoteIdent(name));
    sqlite3_stmt *probe = nullptr;
    bool readable = sqlite3_prepare_v2(src_->db, ("SELECT * FROM " + jet::quoteIdent(e.name) + " LIMIT 0").c_str(), -1, &probe, nullptr) == SQLITE_OK
                    && sqlite3_column_count(probe) == int(columns.size());
    sqlite3_finalize(probe);
    probe = nullptr;
    readable = readable && sqlite3_prepare_v2(dst_->db, insertWithRowid(e.name, columns, columns.size()).c_str(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!readable) {
        rows.tailLost = rows.lostUnknown = true;
        report_.tables.push_back(rows);
        sought_.push_back(lineAt);
        return;
    }
    // A root page another table's entry names, or rows that do not fit
    // the table's columns, tell that the entry is damaged.
    bool damaged = e.root <= 0 || claimed_.contains(e.root);
    // A root page past the whole pages of a file cut short is read by
    // SQLite as the part left of it, filled up with zeros: the table's
    // rows are lost, not an empty table.
    const bool cutOff = wholePages_ > 0 && e.root > qint64(wholePages_);
    if (!damaged && (cutOff || (fromPages_ && !emptyTable(*src_, e.name)))) {
        readFromPages(e, lineAt, std::nullopt, rows, damaged);
    } else if (!damaged) {
        qint64 refused = 0, misfits = 0;
        RowWalk walk;
        {
            RowWriter writer(*dst_, e.name, lineAt, cut_);
            walk = copyInOrder(e, writer, rows, misfits, refused);
        }
        const bool foreign = !walk.trouble && walk.read > 0 && misfits * 2 > walk.read;
        // The rows read in order up to a damaged stretch stand but for
        // the last, which may be one whose row id was damaged. Rows of
        // another table among them leave none standing.
        std::optional<qint64> keptThrough = walk.previous;
        if (foreign || misfits || (walk.trouble && walk.last)) {
            const bool all = foreign || misfits || !keptThrough;
            CachedStatement del = dst_->prepare("DELETE FROM " + jet::quoteIdent(e.name) + (all ? " WHERE ?1 IS NOT NULL" : " WHERE rowid > ?1"));
            sqlite3_bind_int64(del.stmt, 1, all ? 0 : *keptThrough);
            const int rc = sqlite3_step(del.stmt);
            dst_->release(del);
            if (rc != SQLITE_DONE)
                dst_->fail(rc);
            rows.saved -= sqlite3_changes64(dst_->db);
            if (all)
                keptThrough.reset();
            cut_.erase(std::remove_if(cut_.begin(), cut_.end(), [lineAt, &keptThrough](const CutValue &c) {
                           return c.line == lineAt && (!keptThrough || c.rowid > *keptThrough);
                       }), cut_.end());
        }
        if (foreign) {
            damaged = true;
        } else if (walk.trouble || misfits) {
            readFromPages(e, lineAt, keptThrough, rows, damaged);
        } else {
            claimed_.insert(e.root);
            read_.emplace_back(lineAt, e.root);
            rows.lost = refused;
            trusted_.push_back(e.root);
        }
    }
    if (damaged) {
        rows.entryDamaged = rows.lostUnknown = true;
        sought_.push_back(lineAt);
    }
    report_.tables.push_back(rows);
}

// Copies the rows of e's table with writer as long as they can be read in
// order; misfits counts the rows whose values do not fit the columns. The
// file is read in a thread of its own while the rows are written here.
RowWalk Salvage::copyInOrder(const SchemaEntry &e, RowWriter &writer, RepairReport::TableRows &rows, qint64 &misfits, qint64 &refused)
{
    const std::vector<ColumnType> &types = writer.types();
    const int n = int(types.size());
    RowWalk walk;
    readWhileWriting([&](RowHandoff &out) {
        qint64 none = 0;
        walk = walkRows(*src_, e.name, [&](sqlite3_stmt *r) {
            TreeRow &row = out.fresh();
            row.rowid = sqlite3_column_int64(r, 0);
            row.values.resize(size_t(n));
            bool fits = true;
            for (int i = 1; i <= n; ++i) {
                LooseValue &v = row.values[size_t(i - 1)];
                const int storage = sqlite3_column_type(r, i);
                fits = fits && storedFits(storage, types[size_t(i - 1)]);
                switch (storage) {
                case SQLITE_INTEGER:
                    v.kind = LooseValue::Integer;
                    v.integer = sqlite3_column_int64(r, i);
                    break;
                case SQLITE_FLOAT:
                    v.kind = LooseValue::Real;
                    v.real = sqlite3_column_double(r, i);
                    break;
                case SQLITE_TEXT:
                    // Borrowed until handed on, which copies it as far as
                    // it is sound.
                    v.kind = LooseValue::Text;
                    v.bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(sqlite3_column_text(r, i)), sqlite3_column_bytes(r, i));
                    break;
                case SQLITE_BLOB:
                    v.kind = LooseValue::Blob;
                    v.bytes = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(r, i)), sqlite3_column_bytes(r, i));
                    break;
                default: v.kind = LooseValue::Null; break;
                }
            }
            misfits += !fits;
            out.handOn();
            return true;
        }, none);
    }, [&](const TreeRow &row) {
        if (writer.write(row.rowid, row))
            ++rows.saved;
        else
            ++refused;
    });
    return walk;
}

// Rows that cannot be read in order, or rows of another table among them:
// the table's own pages tell which rows it holds, each where its
// neighbours place it.
void Salvage::readFromPages(const SchemaEntry &e, size_t lineAt, std::optional<qint64> keptThrough, RepairReport::TableRows &rows, bool &damaged)
{
    const TreeWalk pages = rowsFromPages(*dst_, source_, e.root, lineAt, keptThrough, cut_, rows);
    missing_ += pages.missing;
    trusted_.insert(trusted_.end(), pages.skipped.cbegin(), pages.skipped.cend());
    if (pages.read == 0 && pages.foreignPages > 0) {
        damaged = true;
        rows.lost = 0;
        rows.tailLost = false;
        return;
    }
    claimed_.insert(e.root);
    tablePages_.insert(tablePages_.end(), pages.pages.cbegin(), pages.pages.cend());
    lostRanges_[lineAt] = pages.lostRanges;
    // A b-tree read in part may have left rows in pages it no longer
    // reaches.
    if (rows.lost || rows.lostUnknown)
        sought_.push_back(lineAt);
}

void Salvage::makeIndexes()
{
    for (const SchemaEntry &e : schema_) {
        if (e.type != QLatin1String("index"))
            continue;
        // The index of a table whose entry was lost waits for the table to
        // be made again.
        if (!dst_->tableExists(e.table)) {
            orphanIndexes_.push_back(e);
            continue;
        }
        makeIndexAgain(*dst_, e, report_);
    }
}

// Values whose overflow pages do not hold together are kept as far as
// they are sound.
void Salvage::keepSoundValues()
{
    sqlite3_stmt *st = nullptr;
    const bool utf8 = sqlite3_prepare_v2(src_->db, "PRAGMA encoding", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
                      && columnText(st, 0) == QLatin1String("UTF-8");
    sqlite3_finalize(st);
    if (utf8)
        for (const auto &[lineAt, root] : read_)
            keepSoundParts(*dst_, source_, root, lineAt, cut_, report_);
}

// The loose pages of a file in which rows are sought are read while the
// indexes are made: the pages they hold no longer change.
void Salvage::readLooseRowsAhead()
{
    // Every damaged file's loose pages are read: a table read whole
    // through its b-tree may still have rows on pages the tree no longer
    // reaches.
    loose_.ahead = std::async(std::launch::async, [source = source_, roots = trusted_, pages = tablePages_] {
        return readLooseRows(source, roots, pages);
    });
}

// A table whose rows fit none of the columns its damaged definition names
// (a column lost from its CREATE text) is made again from the columns the
// format gives it, where those differ, and its rows are sought in its
// pages, which no b-tree read holds.
void Salvage::dropMisdefinedTables(Database &rebuiltDb)
{
    const QVector<TableDef> expected = guide_(rebuiltDb);
    for (const size_t lineAt : sought_) {
        RepairReport::TableRows &line = report_.tables[lineAt];
        if (!line.entryDamaged || line.tableLost || line.saved > 0)
            continue;
        const auto want = std::find_if(expected.cbegin(), expected.cend(), [&line](const TableDef &t) {
            return t.Name().compare(line.table, Qt::CaseInsensitive) == 0;
        });
        if (want == expected.cend())
            continue;
        const FieldCollection fields = want->Fields();
        const std::vector<std::pair<QString, ColumnType>> have = dst_->columnsOf(line.table);
        bool same = fields.Count() == int(have.size());
        for (int i = 0; same && i < fields.Count(); ++i)
            same = fields[i].Name.compare(have[size_t(i)].first, Qt::CaseInsensitive) == 0;
        if (same)
            continue;
        dst_->exec("DROP TABLE " + jet::quoteIdent(line.table));
        line.tableLost = true;
    }
}

// Tables whose definition was lost are made again from the format the
// file has, with the rows their pages left behind. Rows found again can
// tell the format more (the design rows tell the cards table), and so can
// a design made again, so it is asked again while it names more tables.
void Salvage::takeBackLostRows()
{
    // With part of the table list lost, the engine's own tables may
    // have lost their entries too and left rows behind.
    std::vector<size_t> others;
    if (!schemaComplete_)
        for (const auto &[table, columns] : {std::pair{QueriesTable, QueriesColumns}, std::pair{PropsTable, PropsColumns}})
            if (!dst_->tableExists(QLatin1String(table)))
                others.push_back(size_t(std::count(columns, columns + std::strlen(columns), ',')) + 1);
    // Tables that wait for the rows of the file's loose pages. They get them
    // together with the tables the format makes again, so that a row that
    // would fit a table made later is not given to another.
    std::vector<size_t> fill = sought_;
    const qint64 designDropped = dropDamagedDesignRows(*dst_, cut_, report_);
    if (guide_) {
        Database rebuiltDb = wrap_(dst_);
        dropMisdefinedTables(rebuiltDb);
        QSet<QString> tried;
        bool designTried = false;
        for (int round = 0; round < 16; ++round) {
            for (const size_t line : remakeFromFormat(*dst_, rebuiltDb, guide_(rebuiltDb), tried, report_)) {
                if (std::find(sought_.cbegin(), sought_.cend(), line) == sought_.cend())
                    sought_.push_back(line);
                if (std::find(fill.cbegin(), fill.cend(), line) == fill.cend())
                    fill.push_back(line);
            }
            if (fill.empty()) {
                // A design lost for good is made again from the cards
                // table, once; the format then names the tables it needs.
                if (designTried || !remakeDesign(*dst_, designDropped, report_))
                    break;
                designTried = true;
                continue;
            }
            takeBackLooseRows(*dst_, source_, trusted_, tablePages_, fill, sought_, others, lostRanges_, loose_, cut_, report_);
            fill.clear();
        }
    }
    if (!fill.empty())
        takeBackLooseRows(*dst_, source_, trusted_, tablePages_, fill, sought_, others, lostRanges_, loose_, cut_, report_);
    // The indexes of tables made again that the format did not make with them.
    for (const SchemaEntry &e : orphanIndexes_) {
        if (!dst_->tableExists(e.table))
            report_.lost << QStringLiteral("The index %1 was lost with its table %2.").arg(e.name, e.table);
        else if (!indexExists(*dst_, e.name))
            makeIndexAgain(*dst_, e, report_);
    }
}

// The rows of loose pages that no table sought took: rows of a table that
// was read whole through its b-tree, but whose tree no longer reaches all
// of its pages, or of the engine's own tables whose entries were lost.
// They go to the one table whose columns they fit, as rows it does not
// hold yet.
void Salvage::giveBackStrayRows()
{
    // With part of the table list lost, a row may be one of a table no
    // entry names any more: the rows no table sought took stay where they are.
    if (!schemaComplete_)
        return;
    std::vector<size_t> all;
    for (size_t i = 0; i < report_.tables.size(); ++i)
        if (!report_.tables[i].tableLost && dst_->tableExists(report_.tables[i].table))
            all.push_back(i);
    // The engine's own tables whose entries were lost are made again for
    // the rows that fit them; one that gets none goes again.
    std::vector<size_t> engineTables;
    dst_->exec("BEGIN");
    for (const auto &[table, columns] : {std::pair{QueriesTable, QueriesColumns}, std::pair{PropsTable, PropsColumns}}) {
        const QString name = QLatin1String(table);
        if (dst_->tableExists(name))
            continue;
        dst_->exec("CREATE TABLE " + jet::quoteIdent(name) + " " + columns);
        RepairReport::TableRows line;
        line.table = name;
        line.remade = true;
        engineTables.push_back(report_.tables.size());
        all.push_back(report_.tables.size());
        report_.tables.push_back(line);
    }
    dst_->exec("COMMIT");
    takeBackLooseRows(*dst_, source_, trusted_, tablePages_, all, all, {}, lostRanges_, loose_, cut_, report_);
    dst_->exec("BEGIN");
    for (auto it = engineTables.crbegin(); it != engineTables.crend(); ++it) {
        if (report_.tables[*it].saved > 0 || *it + 1 != report_.tables.size())
            continue;
        dst_->exec("DROP TABLE " + jet::quoteIdent(report_.tables[*it].table));
        report_.tables.pop_back();
    }
    dst_->exec("COMMIT");
}

// Whether every page of the file was read: each one reached by a b-tree,
// free, or a loose page whose rows all found their table again (or were
// held already), in a file not cut short. Then what was lost is known:
// a table whose count of lost rows was unknown lost none beyond those
// counted. Otherwise a table whose entry was damaged or made again may
// have lost rows on the pages that could not be read.
void Salvage::accountForPages()
{
    const LooseRows &loose = loose_.loose;
    const qint64 homeless = loose_.read ? std::count(loose_.taken.cbegin(), loose_.taken.cend(), false) : 0;
    if (homeless)
        report_.lost << QStringLiteral("%1 rows in loose pages of the file fit no table; they were not kept.").arg(homeless);
    const bool everyPage = loose_.read && loose.unaccounted == 0 && loose.unreadable == 0 && !loose.cut && missing_ == 0 && homeless == 0
                           && schemaComplete_
                           && loose.pastTheEnd.empty();
    // A table read whole through SQLite whose b-tree leads past the end of
    // a file cut short lost the rows of the pages cut off.
    for (const auto &[lineAt, root] : read_)
        if (std::find(loose.pastTheEnd.cbegin(), loose.pastTheEnd.cend(), root) != loose.pastTheEnd.cend())
            report_.tables[lineAt].lostUnknown = true;
    for (RepairReport::TableRows &t : report_.tables) {
        if (t.tableLost)
            continue;
        if (everyPage)
            t.lostUnknown = t.tailLost = false;
        else if (t.remade || t.entryDamaged)
            t.lostUnknown = true;
    }
}

// Each value that could not be read whole, by its row's key where its table has one;
// where one was cut twice, the later (closer) reading tells.
void Salvage::tellCutValues()
{
    std::set<std::tuple<size_t, qint64, QString>> told;
    QStringList cutLines;
    for (auto it = cut_.crbegin(); it != cut_.crend(); ++it) {
        const CutValue &c = *it;
        if (!told.insert({c.line, c.rowid, c.column}).second)
            continue;
        const QString &table = report_.tables[c.line].table;
        // A row of a table with a key column is named by its key.
        const KeyColumn *key = fileDescription().keyColumn(table);
        std::optional<qint64> number;
        if (key && c.column.compare(key->column, Qt::CaseInsensitive) != 0) {
            CachedStatement st = dst_->prepare("SELECT " + jet::quoteIdent(key->column) + " FROM " + jet::quoteIdent(table) + " WHERE rowid = ?1");
            sqlite3_bind_int64(st.stmt, 1, c.rowid);
            if (sqlite3_step(st.stmt) == SQLITE_ROW && sqlite3_column_type(st.stmt, 0) == SQLITE_INTEGER)
                number = sqlite3_column_int64(st.stmt, 0);
            dst_->release(st);
        }
        const QString what = number ? key->rowText.arg(*number).arg(c.column)
                                    : QStringLiteral("Row %1 of table %2: the column %3").arg(c.rowid).arg(table, c.column);
        cutLines.prepend(QStringLiteral("%1 could not be read whole; %2 of its %3 bytes were kept.").arg(what).arg(c.kept).arg(c.size));
    }
    report_.lost << cutLines;
}

// The rebuilt file was written by SQLite itself in one transaction, every
// row through an insert and every index made from its table: a check of
// its pages would read it all again to find nothing SQLite did not see to
// as it wrote them. It must open as a card file, or the report says why not.
void Salvage::finish()
{
    if (guide_) {
        try {
            checkCardFile(*dst_);
            dst_->checkSchema();
        } catch (const EngineError &) {
            report_.lost << QStringLiteral("The design of the file was lost and could not be made again: the file cannot be opened as a card file.");
        }
    }
    dst_->closeAll();
    if (std::none_of(report_.tables.cbegin(), report_.tables.cend(), [](const RepairReport::TableRows &t) { return t.saved > 0; }))
        throw EngineError(EngineError::Damaged, QStringLiteral("The card file '%1' is damaged beyond repair: none of its rows can be read.").arg(path_));
}

void Salvage::run()
{
    mendHeader();
    openSource();
    openRebuilt();
    for (const SchemaEntry &e : schema_)
        // The indexes of text are made again from the rows saved, when
        // the file is next opened.
        if (e.type == QLatin1String("table") && !e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) && !hasFindName(e.name))
            copyTable(e);
    readLooseRowsAhead();
    makeIndexes();
    dst_->exec("COMMIT");
    keepSoundValues();
    src_->closeAll();
    takeBackLostRows();
    giveBackStrayRows();
    accountForPages();
    tellCutValues();
    finish();
}

}  // namespace

void salvage(const QString &path, const QString &rebuilt, const FormatGuide &guide,
             const std::function<Database(std::shared_ptr<DatabaseImpl>)> &wrap, RepairReport &report, bool fromPages)
{
    Salvage(path, rebuilt, guide, wrap, report, fromPages).run();
}

}  // namespace dao::maintenance
