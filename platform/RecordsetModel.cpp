/*
 * Feeds table views from three sources. A dao::Recordset is read forward into m_rows, m_batch rows
 * at a time, as views call fetchMore. A dao::RowList is read by position into held runs
 * (m_batches, keyed by first row, the least recently used dropped first) while an idle timer reads
 * on, counts the list and follows changes to its file. Manual rows are added by the program
 * itself. Each setter goes through resetTo, which releases the old source, and m_busy keeps views
 * from fetching while rows are reset or inserted. FlexGrid shows the model with 1-based rows, row
 * 0 for the titles, widths in twips, and DblClick on Enter or double-clicks.
 */
#include "platform/RecordsetModel.h"

#include "platform/MsgBox.h"
#include "platform/ShortDate.h"
#include "platform/Twips.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace tv {

// ===========================================================================
// RecordsetModel

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The rest of a row list is read a chunk at a time while the program
    // is idle, so the window answers between chunks.
    m_readOn.setSingleShot(true);
    // An interval of 0 runs the step once the event loop has handled the events already waiting,
    // so input and painting go between two steps.
    m_readOn.setInterval(0);
    connect(&m_readOn, &QTimer::timeout, this, [this] {
        readOn(0, true);
        // While listReadsOn() holds, the next step is queued. It waits kRetryMs if the last step
        // met a locked file (m_retryLater is cleared as it is read), and otherwise comes at once.
        if (listReadsOn())
            m_readOn.start(std::exchange(m_retryLater, false) ? kRetryMs : 0);
        else
            grow();   // the last rows learnt by a read of the rows shown
    });
}

RecordsetModel::~RecordsetModel()
{
    release();
}

void RecordsetModel::release()
{
    if (m_rs.isOpen()) {
        // Close errors are dropped: release also runs from the destructor, where an exception
        // escaping would end the program.
        try {
            m_rs.Close();
        } catch (...) {
        }
    }
    m_rs = dao::Recordset();
    m_readOn.stop();
    m_list = dao::RowList();
    m_listRows = 0;
    m_listEnded = false;
    m_lengthKnown = false;
    m_retryLater = false;
    // The step size learnt for the old list starts over at kFirstStep for the next one.
    m_step = kFirstStep;
    m_batches.clear();
    m_fields = 0;
    m_more = false;
    m_manual = false;
    m_readFailed = false;
    m_rows.clear();
    // m_titles and m_align survive, so after a release columnCount() falls back to the titles
    // alone.
    m_rows.squeeze();
}

// Copies up to max rows from the recordset's current position, one row at a time. The return value
// counts the rows appended, so a failure part way still keeps the rows read before it. m_more is
// true only if rows remain after the last row read.
int RecordsetModel::readRows(int max, QVector<QVector<QVariant>> &out)
{
    int n = 0;
    try {
        while (n < max && !m_rs.Eof()) {
            QVector<QVariant> row(m_fields);
            for (int c = 0; c < m_fields; ++c)
                row[c] = m_rs.Fields(c);
            out.append(std::move(row));
            ++n;
            m_rs.MoveNext();
        }
        m_more = !m_rs.Eof();
    } catch (const dao::EngineError &e) {
        // A row that cannot be read ends the list where it is.
        m_more = false;
        readFailed(e);
    }
    return n;
}

void RecordsetModel::readFailed(const dao::EngineError &e) const
{
    if (m_readFailed)
        return;
    // Only the first failure since the last release shows a message; release is the only place
    // that clears m_readFailed.
    m_readFailed = true;
    // Rows are read while views lay out and paint: the message waits.
    QTimer::singleShot(0, const_cast<RecordsetModel *>(this), [message = e.description()] { MsgBox(message, vbExclamation); });
}

void RecordsetModel::fetchFirstBatch()
{
    m_more = false;
    if (!m_rs.isOpen())
        return;
    try {
        // If the field count cannot be read, the model shows no data columns and no rows, and
        // fetchMore never runs because m_more is false.
        m_fields = m_rs.FieldCount();
        m_more = !m_rs.Eof();
    } catch (const dao::EngineError &e) {
        m_fields = 0;
        m_more = false;
        readFailed(e);
        return;
    }
    readRows(m_batch, m_rows);
}

void RecordsetModel::resetTo(const std::function<void()> &fill)
{
    // m_busy stays set across the whole reset, so a view calling canFetchMore from inside
    // begin/endResetModel gets false.
    m_busy = true;
    beginResetModel();
    release();
    m_sql.clear();
    m_params.clear();
    // The query settings are cleared before fill runs, so callers such as setQuery and sort store
    // theirs after the reset.
    m_db = dao::Database();
    fill();
    endResetModel();
    m_busy = false;
}

void RecordsetModel::setRecordset(dao::Recordset rs)
{
    resetTo([&] {
        m_rs = std::move(rs);
        fetchFirstBatch();
    });
}

void RecordsetModel::setRowList(dao::RowList list, bool sameRows)
{
    // A list whose first rows cannot be read leaves the model as it was.
    const int fields = list.FieldCount();
    // These reads happen before resetTo, so an exception from them reaches the caller with the old
    // rows still shown.
    if (list.Known() < kListBatch && !list.Complete())
        list.ReadOn(kListBatch - list.Known());
    // SameRowsAs is called only when the caller asks for it and an old list is still open to
    // compare with; sort asks for it.
    if (sameRows && m_list.isOpen())
        list.SameRowsAs(m_list);
    // The rows known: the list is counted in the idle steps after, and
    // then grows to its whole length at once.
    const qint64 rows = list.Expected();
    resetTo([&] {
        m_fields = fields;
        m_listRows = rows;
        m_list = std::move(list);
        // The first screen at once.
        int at = 0;
        // Reads the batch holding row 0 into m_batches now, so the first paint needs no read; the
        // result itself is not used.
        listRow(0, at);
        // The length counts as known only when the list's count is final and equals the rows just
        // handed to views.
        m_lengthKnown = m_list.LengthKnown() && m_list.Expected() == m_listRows;
    });
    emit lengthChanged();
    if (listReadsOn())
        m_readOn.start(0);
}

bool RecordsetModel::followChanges()
{
    if (m_list.Complete() || !m_list.FileChanged())
        return false;
    // The rows shown: those read or drawn last (kept while a restart that
    // failed is tried again).
    quint64 used = 0;
    // Takes the held batch with the highest use stamp as the anchor. On a retry after a failed
    // Restart, m_batches is already empty, so the anchor from the first try stands.
    for (const auto &[start, b] : m_batches) {
        if (!b.marks.isEmpty() && b.used >= used) {
            used = b.used;
            m_anchorAt = start;
            m_anchor = b.marks.first();
        }
    }
    // Nothing of the file's former state is shown again.
    m_busy = true;
    // Views must hear of the change before the batches go, because their persistent indexes are
    // remapped below. If Restart throws, layoutChanged is still sent and the error goes on to the
    // caller.
    emit layoutAboutToBeChanged();
    m_batches.clear();
    qint64 by = 0;
    try {
        m_list.Restart();
    } catch (...) {
        emit layoutChanged();
        m_busy = false;
        throw;
    }
    if (m_anchorAt >= 0) {
        try {
            const qint64 now = m_list.PositionOf(m_anchor);
            // Example: the anchor batch started at 200 and its first row now sits at 230, so by is
            // 30 and every persistent index moves 30 rows down.
            if (now >= 0)
                by = now - m_anchorAt;
        } catch (const dao::EngineError &) {
            // The rows stay where they are on the screen.
        }
        m_anchorAt = -1;
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &ix : from) {
        // A row moved past either end is no longer shown.
        const qint64 row = ix.row() + by;
        // Example: with by = -5, row 3 maps to -2 and becomes an invalid index.
        to.append(ix.isValid() && row >= 0 && row < m_listRows ? index(int(row), ix.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
    m_busy = false;
    // FlexGrid scrolls by the same number of rows, so the anchored rows stay where they were on
    // the screen.
    if (by != 0)
        emit listShifted(by);
    grow();
    return true;
}

void RecordsetModel::readOn(qint64 rows, bool idle)
{
    if (!listReadsOn())
        return;
    // A chunk of its own size is sized to take about kStepMs, whatever a
    // row of this list costs, so the window answers between two.
    const bool step = rows <= 0;
    // A caller that gives no count gets the adaptive step, which is time-limited by kStepMs.
    if (step)
        rows = m_step;
    QElapsedTimer t;
    t.start();
    const qint64 before = m_list.Known();
    std::optional<dao::RowList::NoWaiting> noWaiting;
    // Only idle steps hold a NoWaiting for the length of this call; a fetchMore from a view does
    // not.
    if (idle)
        noWaiting.emplace(m_list);
    try {
        // A restart is all the work this call does; no rows are read after it.
        if (followChanges())
            return;
        // The count first, so that the scroll bar stands for the whole
        // list as soon as can be, a step of about kStepMs at a time.
        if (m_list.Measuring()) {
            m_list.MeasureOn(int(kStepMs));
            grow();
            return;
        }
        // A step of its own size stops at about kStepMs however its rows come.
        m_list.ReadOn(rows, step ? int(kStepMs) : 0);
    } catch (const dao::EngineError &e) {
        if (idle && e.code() == dao::EngineError::Locked) {
            // Another copy is writing the file: a later step goes on.
            m_retryLater = true;
            return;
        }
        // The list ends at the rows known.
        m_readOn.stop();
        m_listEnded = true;
        readFailed(e);
    }
    if (step && m_list.Known() - before >= rows)
        m_step = qBound<qint64>(kMinStep, rows * kStepMs * 1000000 / qMax<qint64>(1, t.nsecsElapsed()), kMaxStep);
    grow();
}

void RecordsetModel::grow()
{
    if (!m_list.isOpen())
        return;
    // Views count rows in int, so a list with more rows than INT_MAX shows only the first INT_MAX.
    const qint64 to = qMin<qint64>(m_list.Expected(), INT_MAX);
    const qint64 rowsBefore = m_listRows;
    const bool knownBefore = m_lengthKnown;
    // The guard runs on every exit, including the one taken when nothing changes. It updates
    // m_lengthKnown and emits lengthChanged only when the count or its knownness changed.
    const auto tell = qScopeGuard([&] {
        m_lengthKnown = m_list.LengthKnown() && m_listRows == to;
        if (m_lengthKnown != knownBefore || m_listRows != rowsBefore)
            emit lengthChanged();
    });
    if (to > m_listRows) {
        // A view that asks for more while the rows come in gets them after.
        const bool busy = m_busy;
        // The old m_busy is restored rather than cleared, so a caller that is already busy stays
        // busy.
        m_busy = true;
        beginInsertRows(QModelIndex(), int(m_listRows), int(to - 1));
        m_listRows = to;
        endInsertRows();
        m_busy = busy;
    } else if (to < m_listRows && m_list.LengthKnown()) {
        // Rows counted that another copy deleted before they were learnt
        // (or before the list was counted again): the list ends at its last row.
        beginRemoveRows(QModelIndex(), int(to), int(m_listRows - 1));
        // The list shrinks only once its count is final. Example: with to = 250 and the last held
        // batch starting at 200 with 100 rows, that batch keeps 50 rows and its marks.
        m_listRows = to;
        m_batches.erase(m_batches.lower_bound(to), m_batches.end());
        if (!m_batches.empty()) {
            ListBatch &last = std::prev(m_batches.end())->second;
            const qint64 keep = to - std::prev(m_batches.end())->first;
            if (last.rows.size() > keep) {
                last.rows.resize(int(keep));
                last.marks.resize(int(keep));
            }
        }
        endRemoveRows();
    }
}

// First drops the least recently used batches until there is room for a new one. Then it splits
// each ListRow into values and bookmarks and stamps the batch with a fresh use count. A batch
// already held at start is replaced, and the returned reference stays valid until that batch is
// erased, since std::map does not move its elements.
const RecordsetModel::ListBatch &RecordsetModel::keepBatch(qint64 start, QVector<dao::ListRow> rows) const
{
    // Room for it: the runs used longest ago go.
    while (m_batches.size() >= size_t(kKeptBatches)) {
        auto oldest = m_batches.begin();
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        m_batches.erase(oldest);
    }
    ListBatch b;
    b.rows.reserve(rows.size());
    b.marks.reserve(rows.size());
    for (dao::ListRow &r : rows) {
        b.rows.append(std::move(r.values));
        b.marks.append(std::move(r.bookmark));
    }
    b.used = ++m_uses;
    return m_batches[start] = std::move(b);
}

const RecordsetModel::ListBatch *RecordsetModel::heldRow(qint64 row, int &at) const
{
    // The batch holding row can only be the last one starting at or before row. Example: with
    // batches at 0 (100 rows) and 300, row 150 finds the batch at 0, is past its end, and gets
    // nullptr.
    auto it = m_batches.upper_bound(row);
    if (it == m_batches.begin())
        return nullptr;
    --it;
    if (row >= it->first + it->second.rows.size())
        return nullptr;
    at = int(row - it->first);
    return &it->second;
}

const RecordsetModel::ListBatch *RecordsetModel::listRow(qint64 row, int &at) const
{
    if (row < 0 || row >= m_listRows || !m_list.isOpen())
        return nullptr;
    if (const ListBatch *b = heldRow(row, at)) {
        // A read counts as a use, so the batches on screen are the last ones evicted.
        const_cast<ListBatch *>(b)->used = ++m_uses;
        return b;
    }
    // The rows between the run above and the run below are not held: read
    // the batch of them that holds row, by position (a list reads any
    // position at the cost of the rows read).
    const auto below = m_batches.upper_bound(row);
    const auto above = below == m_batches.begin() ? m_batches.end() : std::prev(below);
    const qint64 gapStart = above == m_batches.end() ? 0 : above->first + above->second.rows.size();
    const qint64 gapEnd = below == m_batches.end() ? m_listRows : below->first;
    // The read starts at row rounded down to the batch size, but never before the end of the batch
    // above, and stops at the batch below, so held batches never overlap. Example, with a batch
    // size of 100: a batch above ending at 130 and row 150 give a start of max(130, 100) = 130.
    const qint64 start = qMax(gapStart, row - row % kListBatch);
    QVector<dao::ListRow> rows;
    try {
        // Rows of another state of the file than those held would show a
        // mixed order: the list is learnt again at the next step, and these
        // rows read then.
        const bool following = !m_list.Complete();
        const auto changed = [&] {
            if (!following || !m_list.FileChanged())
                return false;
            // Restarts the idle timer so that readOn, through followChanges, learns the list again
            // soon. The check runs before and after the read, because the file may change during
            // it.
            const_cast<QTimer &>(m_readOn).start(0);
            return true;
        };
        if (changed())
            return nullptr;
        rows = m_list.Read(start, int(qMin<qint64>(kListBatch, gapEnd - start)));
        if (changed())
            return nullptr;
    } catch (const dao::EngineError &e) {
        // Rows that cannot be read show empty.
        readFailed(e);
        return nullptr;
    }
    if (row >= start + rows.size())
        return nullptr;   // the file lost rows meanwhile
    at = int(row - start);
    return &keepBatch(start, std::move(rows));
}

int RecordsetModel::findText(int column, const QString &text, int from, bool forward)
{
    if (!m_list.isOpen() || from < 0 || from >= rowCount())
        return -1;
    // From the top, no bookmark is needed.
    const bool top = forward && from == 0;
    dao::Bookmark mark;
    if (!top) {
        int at = 0;
        // The bookmark of the starting row anchors the search, so that row's batch must be
        // readable.
        const ListBatch *b = listRow(from, at);
        if (!b)
            return -1;
        mark = b->marks.at(at);
    }
    const std::optional<dao::ListRow> hit = m_list.FindText(column, text, top ? nullptr : &mark, forward);
    if (!hit)
        return -1;
    // Its place in the list, and the rows around it read.
    const qint64 pos = m_list.IndexOf(hit->bookmark);
    // The hit may lie past the rows views know, so the count is grown first. listRow then reads
    // its batch so the view can show it at once.
    grow();
    int at = 0;
    if (pos < 0 || pos >= m_listRows || !listRow(pos, at))
        return -1;
    return int(pos);
}

int RecordsetModel::fetchedRows() const
{
    // In list mode this counts only the rows still held, which evictions lower.
    if (!m_list.isOpen())
        return int(m_rows.size());
    qint64 n = 0;
    for (const auto &b : m_batches)
        n += b.second.rows.size();
    return int(n);
}

bool RecordsetModel::atEnd() const
{
    // A list is at its end only when it is complete and every one of its rows is held.
    return m_list.isOpen() ? m_list.Complete() && fetchedRows() >= m_listRows : !m_more;
}

void RecordsetModel::setQuery(dao::Database &db, const QString &sql, const QVariantList &params)
{
    // The list is opened before anything changes, so a failing query leaves the old rows in place.
    // The settings are stored after setRowList because resetTo clears them.
    dao::RowList list = db.OpenQueryList(sql, params);
    setRowList(std::move(list));
    m_db = db;
    m_sql = sql;
    m_params = params;
}

QString RecordsetModel::fieldName(int column) const
{
    if (m_list.isOpen())
        return m_list.fieldName(column);
    if (m_rs.isOpen())
        return m_rs.fieldName(column);
    throw dao::EngineError(dao::EngineError::Closed, QStringLiteral("The list is closed."));
}

void RecordsetModel::clear()
{
    resetTo([] {});
}

void RecordsetModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

void RecordsetModel::sort(int column, Qt::SortOrder order)
{
    if (m_sql.isEmpty() || !isBound() || column < 0 || column >= m_fields)
        return;
    // Both the stored query and the base are the unsorted query, so sorting again replaces the
    // ORDER BY instead of adding a second one.
    const QString sql = m_sql, base = m_sql;
    const QVariantList params = m_params;
    dao::Database db = m_db;
    try {
        const QString field = fieldName(column);
        dao::RowList list = db.OpenQueryList(base + QStringLiteral(" ORDER BY [") + field + u']'
                                                 + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()),
                                             params);
        // If opening fails, the catch leaves the model as it was, since setRowList is not reached.
        setRowList(std::move(list), true);
        m_db = db;
        m_sql = sql;
        m_params = params;
    } catch (const dao::EngineError &) {
    }
}

void RecordsetModel::setManualRows(int rows)
{
    resetTo([&] {
        m_manual = true;
        // Each row starts with no cells; setCell widens a row only when it needs to.
        m_rows.resize(qMax(0, rows));
    });
}

int RecordsetModel::addRow()
{
    // Switching to manual rows resets the model, dropping any recordset or list it showed.
    if (!m_manual)
        setManualRows(0);
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(QVector<QVariant>());
    endInsertRows();
    return row;
}

int RecordsetModel::addRow(const QVector<QVariant> &cells)
{
    if (!m_manual)
        setManualRows(0);
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    // Cells beyond the current columns are dropped.
    m_rows.append(cells.mid(0, columnCount()));
    endInsertRows();
    return row;
}

void RecordsetModel::addRows(QVector<QVector<QVariant>> rows)
{
    if (!m_manual)
        setManualRows(0);
    if (rows.isEmpty())
        return;
    const int cols = columnCount();
    for (QVector<QVariant> &r : rows) {
        if (r.size() > cols)
            r.resize(cols);
    }
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
}

void RecordsetModel::setCell(int row, int column, const QVariant &value)
{
    if (!m_manual || row < 0 || row >= m_rows.size() || column < 0 || column >= columnCount())
        return;
    QVector<QVariant> &r = m_rows[row];
    // Rows grow only as far as the column set; cell() gives an invalid value for cells never set.
    if (r.size() <= column)
        r.resize(column + 1);
    r[column] = value;
    const QModelIndex ix = index(row, column);
    emit dataChanged(ix, ix);
}

// ---- Columns ------------------------------------------------------------

void RecordsetModel::changeColumns(int after, const std::function<void()> &change)
{
    // The insert or remove signals wrap change, so views see the old count before it and the new
    // one after. Callers compute after with the same formula columnCount uses, so both agree once
    // change has run.
    const int before = columnCount();
    if (after > before) {
        beginInsertColumns(QModelIndex(), before, after - 1);
        change();
        endInsertColumns();
    } else if (after < before) {
        beginRemoveColumns(QModelIndex(), after, before - 1);
        change();
        endRemoveColumns();
    } else {
        change();
    }
    if (after > 0)
        emit headerDataChanged(Qt::Horizontal, 0, after - 1);
}

void RecordsetModel::setFormatString(const QString &format)
{
    // Example: "<Name|>Amount" gives the titles Name and Amount, aligned left and right. A title
    // without a leading <, ^ or > keeps its column's earlier alignment.
    QStringList titles = format.split(u'|');
    QHash<int, Qt::Alignment> align = m_align;
    for (int i = 0; i < titles.size(); ++i) {
        QString &t = titles[i];
        if (t.startsWith(u'<'))
            align[i] = Qt::AlignLeft;
        else if (t.startsWith(u'^'))
            align[i] = Qt::AlignHCenter;
        else if (t.startsWith(u'>'))
            align[i] = Qt::AlignRight;
        else
            continue;
        t.remove(0, 1);
    }
    // In manual mode the titles alone give the columns; otherwise the data's fields keep their
    // columns.
    const int after = m_manual ? int(titles.size()) : qMax(int(titles.size()), m_fields);
    changeColumns(after, [&] {
        m_titles = titles;
        m_align = align;
    });
}

void RecordsetModel::setCols(int columns)
{
    QStringList titles = m_titles;
    columns = qMax(0, columns);
    while (titles.size() < columns)
        titles.append(QString());
    // Pads with empty titles or cuts to the count given.
    titles = titles.mid(0, columns);
    const int after = m_manual ? columns : qMax(columns, m_fields);
    changeColumns(after, [&] { m_titles = titles; });
}

QString RecordsetModel::headerText(int column) const
{
    return column >= 0 && column < m_titles.size() ? m_titles.at(column) : QString();
}

void RecordsetModel::setColAlignment(int column, Qt::Alignment alignment)
{
    // Stored even for a column that does not exist yet, so it applies once that column appears.
    // Only the horizontal part is kept; data adds AlignVCenter.
    m_align[column] = alignment & Qt::AlignHorizontal_Mask;
    if (column >= 0 && column < columnCount() && rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

Qt::Alignment RecordsetModel::colAlignment(int column) const
{
    return m_align.value(column, Qt::Alignment());
}

// ---- Cells --------------------------------------------------------------

QVariant RecordsetModel::cell(int row, int column) const
{
    if (m_list.isOpen()) {
        int at = 0;
        const ListBatch *b = listRow(row, at);
        if (!b)
            return QVariant();
        const QVector<QVariant> &r = b->rows.at(at);
        return column >= 0 && column < r.size() ? r.at(column) : QVariant();
    }
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    const QVector<QVariant> &r = m_rows.at(row);
    return column >= 0 && column < r.size() ? r.at(column) : QVariant();
}

QString RecordsetModel::cellText(int row, int column) const
{
    return displayText(cell(row, column));
}

QString RecordsetModel::displayText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return formatShortDate(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight shows the date alone.
        if (dt.time() == QTime(0, 0))
            return formatShortDate(dt.date());
        return formatShortDate(dt.date()) + u' ' + dt.time().toString(QStringLiteral("h:mm:ss AP"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Example: 3.0 shows as "3" and 2.5 as "2.5". The 1e15 limit keeps the qint64 conversion
        // exact; larger values use 15 significant digits.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

// ---- QAbstractItemModel ---------------------------------------------------

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Capped to match the int limit grow keeps.
    return m_list.isOpen() ? int(qMin<qint64>(m_listRows, INT_MAX)) : int(m_rows.size());
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Titles can add columns beyond the data's fields, except in manual mode, where the titles
    // give the columns.
    return m_manual ? int(m_titles.size()) : qMax(int(m_titles.size()), m_fields);
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QVariant v = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(v);
    case Qt::UserRole:
        return v;
    case Qt::TextAlignmentRole: {
        Qt::Alignment h = colAlignment(index.column());
        // A column without an alignment of its own is aligned by the value's type.
        if (!h) {
            // Like the grid's general alignment: numbers right, the rest left.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                h = Qt::AlignRight;
                break;
            default:
                h = Qt::AlignLeft;
            }
        }
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return headerText(section);
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment h = colAlignment(section);
        return QVariant::fromValue((h ? h : Qt::Alignment(Qt::AlignLeft)) | Qt::AlignVCenter);
    }
    return QVariant();
}

bool RecordsetModel::canFetchMore(const QModelIndex &parent) const
{
    // Views asking while the list is being replaced get the new rows after.
    if (parent.isValid() || m_busy)
        return false;
    if (m_list.isOpen())
        return listReadsOn();
    return m_more && m_rs.isOpen();
}

void RecordsetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    if (m_list.isOpen()) {
        // A view at the end of the rows known: the next chunk now.
        readOn();
        return;
    }
    QVector<QVector<QVariant>> batch;
    batch.reserve(m_batch);
    // When nothing more comes, no insert is announced.
    const int n = readRows(m_batch, batch);
    if (n == 0)
        return;
    const int first = int(m_rows.size());
    // Views that ask for more while they hear of these rows wait for the next call.
    m_busy = true;
    beginInsertRows(QModelIndex(), first, first + n - 1);
    m_rows.append(std::move(batch));
    endInsertRows();
    m_busy = false;
}

// ===========================================================================
// FlexGrid

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new RecordsetModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows are one line of text high and fixed, so a scroll step in pixels is this height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *h = horizontalHeader();
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Double-clicks on the column titles arrive at the header's viewport; eventFilter turns them
    // into DblClick.
    h->viewport()->installEventFilter(this);

    connect(m_model, &QAbstractItemModel::modelReset, this, &FlexGrid::afterReset);
    connect(m_model, &RecordsetModel::listShifted, this, [this](qint64 rows) {
        // The rows shown stay on the screen.
        QScrollBar *bar = verticalScrollBar();
        // The scroll bar moves one unit per row in per-item mode and by a row's height in pixels
        // otherwise, clamped to the bar's range.
        const qint64 step = verticalScrollMode() == ScrollPerItem ? 1 : qMax(1, verticalHeader()->defaultSectionSize());
        bar->setValue(int(qBound(qint64(bar->minimum()), bar->value() + rows * step, qint64(bar->maximum()))));
    });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &FlexGrid::applyWidths);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // The first rows to arrive give the grid a current row, when it has none yet.
        if (Row() == 0 && m_model->rowCount() > 0)
            setRow(1);
    });
    connect(h, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        // A width the user dragged; widths set in twips keep their own value.
        if (twipsToPx(m_widths.value(column, -1)) != newSize)
            m_widths[column] = pxToTwips(newSize);
    });
}

void FlexGrid::setFormatString(const QString &format)
{
    m_model->setFormatString(format);
}

void FlexGrid::setColWidth(int column, int twips)
{
    if (column < 0)
        return;
    // Stored even before the column exists; applyWidths sets it when columns are inserted or the
    // model resets.
    m_widths[column] = qMax(0, twips);
    if (column < m_model->columnCount())
        setColumnWidth(column, twipsToPx(m_widths[column]));
}

int FlexGrid::ColWidth(int column) const
{
    if (m_widths.contains(column))
        return m_widths.value(column);
    return pxToTwips(columnWidth(column));
}

void FlexGrid::setWidthTwips(int twips)
{
    m_widthTwips = twips;
    setFixedWidth(twipsToPx(twips));
}

int FlexGrid::WidthTwips() const
{
    // Pixels hold fewer widths than twips: a width set in twips reads back as set.
    if (m_widthTwips >= 0 && width() == twipsToPx(m_widthTwips))
        return m_widthTwips;
    return pxToTwips(width());
}

int FlexGrid::Row() const
{
    const QModelIndex ix = currentIndex();
    // Row is 1-based, with 0 for no current row.
    return ix.isValid() ? ix.row() + 1 : 0;
}

void FlexGrid::setRow(int row)
{
    if (row >= 1 && row <= m_model->rowCount()) {
        const int col = qMax(0, currentIndex().column());
        // Keeps the current column, clamped to the columns that exist.
        setCurrentIndex(m_model->index(row - 1, qMin(col, qMax(0, m_model->columnCount() - 1))));
    } else {
        setCurrentIndex(QModelIndex());
        // Any row outside 1 to rowCount clears the current row and the selection.
        clearSelection();
    }
}

QString FlexGrid::TextMatrix(int row, int column) const
{
    // Row 0 reads the column titles; rows from 1 read the data.
    if (row == 0)
        return m_model->headerText(column);
    return m_model->cellText(row - 1, column);
}

void FlexGrid::applyWidths()
{
    for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it) {
        if (it.key() < m_model->columnCount())
            setColumnWidth(it.key(), twipsToPx(it.value()));
    }
}

void FlexGrid::afterReset()
{
    applyWidths();
    if (m_model->rowCount() > 0)
        setRow(1);
}

void FlexGrid::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Only a plain Enter, or one from the keypad, with a current row acts like a double-click;
    // anything else goes to the table view.
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Row() >= 1) {
        e->accept();
        emit DblClick();
        return;
    }
    QTableView::keyPressEvent(e);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    QTableView::mouseDoubleClickEvent(e);
    emit DblClick();
}

bool FlexGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonDblClick)
        emit DblClick();
    return QTableView::eventFilter(watched, e);
}

}  // namespace tv
