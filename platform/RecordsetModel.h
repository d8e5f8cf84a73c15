// Lists of rows from the card file: a table model over an engine result
// set, and the grid view that shows it the way the program's lists look
// (a header row whose texts come from a format string such as
// "No.|Name|City", column widths in twips, per-column alignment, a current
// row, a double click that means "open this one").
//
// Bound to a row list (setRowList, or setQuery for the program's SQL), the
// model shows the first screen at once, counts the list and then learns
// the rest of it a chunk at a time while the program is idle (its row count
// growing to the whole list once counted), and reads the batch of rows
// around the ones shown, wherever they are, keeping only the batches used
// last: the scroll bar stands for the whole list once it is counted, a
// jump anywhere reads one batch, and memory
// stays that of a few screens (and 8 bytes a row of the list). No statement is
// left open between two reads, so other copies of the program can save
// while a list of any length is shown. Sorting is never done on fetched
// rows: a sorted list is a new list opened with ORDER BY (see sort()).
//
// Bound to a result set (setRecordset), the model reads rows only as the
// view scrolls to them (canFetchMore/fetchMore), a batch at a time. The
// result set holds the card file while part of it is unread: the windows
// show their lists as row lists.
//
// A grid that the program fills itself, cell by cell, uses the same model
// in "manual rows" mode (setManualRows, addRow, setCell).
//
//     FlexGrid *grid = new FlexGrid(this);
//     grid->model()->setQuery(Db, sql, params);
//     grid->setFormatString(QStringLiteral("No.|Name"));
//     grid->setColWidth(0, 680);
//     connect(grid, &FlexGrid::DblClick, this, [grid] { ... grid->TextMatrix(grid->Row(), 0) ... });
#pragma once

#include "platform/engine/Dao.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>

namespace tv {

class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int DefaultBatchSize = 256;

    explicit RecordsetModel(QObject *parent = nullptr);
    ~RecordsetModel() override;

    // ---- Bound to a result set ----------------------------------------
    // Shows rs from its current row on (a freshly opened result set: from
    // its first row). The model keeps rs and closes the result set it
    // showed before. The first batch of rows is read at once.
    void setRecordset(dao::Recordset rs);
    // Opens sql with its bound values on db as a row list (setRowList) and
    // shows it, remembering both so that sort() can open the same rows
    // ordered. sql must not carry an ORDER BY of its own when sort() is to
    // be used. On an engine error nothing changes and the error is thrown.
    void setQuery(dao::Database &db, const QString &sql, const QVariantList &params = {});
    // ---- Bound to a row list ---------------------------------------------
    // Shows every row of list, reading rows only as they are shown: the
    // batch of rows around the row asked for, from its neighbour batch or
    // by its position, keeping only the batches used last. The first
    // screen is read at once; the rest of the list is learnt a chunk at a
    // time while the program is idle (or at once where a view asks for
    // more, canFetchMore/fetchMore). The first idle steps count the list
    // (rowCount() is the rows known until then), and rowCount() then grows
    // to the whole list at once, so the scroll bar stands for it long
    // before its rows are learnt; a jump far past the rows learnt reads its
    // screen by its place. rowCount() follows the rows learnt where they
    // differ from the count (rows another copy added or deleted meanwhile).
    //
    // sameRows: list holds the rows of the list shown now in another order
    // (a sort of them): where that list was counted on the file as it is
    // still, the new one stands for all its rows from its first screen on,
    // and a jump of the scroll bar right after the sort lands at once.
    //
    // While it learns, the list follows another copy's commits: a step that
    // finds the file changed drops every row held and learns the list again
    // on the file as it is now, the rows shown last kept on the screen where
    // their order can place them (listShifted), so that no screen ever
    // mixes two states of the file. The idle steps never wait for another
    // copy's lock on the file, nor tell of it: they try again a little later.
    void setRowList(dao::RowList list, bool sameRows = false);
    bool isRowList() const { return m_list.isOpen(); }
    // Whether rowCount() is the whole list's length: a row list counted (or
    // every row known), any other list always. lengthChanged() tells when
    // this or rowCount() changes.
    bool lengthKnown() const { return !m_list.isOpen() || m_lengthKnown; }
    // The first data row (0-based) from `from` on, downward or upward
    // (from itself included), whose cell in column holds text, letter case
    // ignored as the card file ignores it; -1 when there is none. The
    // engine searches; only the batch around the hit is read. Row lists
    // only (-1 otherwise); an engine error is thrown.
    int findText(int column, const QString &text, int from, bool forward);

    // Closes the result set (or drops the manual rows): no data rows.
    // The header texts and alignments stay.
    void clear();
    bool isBound() const { return m_rs.isOpen() || m_list.isOpen(); }
    dao::Recordset recordset() const { return m_rs; }
    // The columns of the result set or row list shown (0 when none), and
    // the name of one; an engine error is thrown when there is none.
    int FieldCount() const { return m_fields; }
    QString fieldName(int column) const;
    // The SQL text given to setQuery (empty after setRecordset).
    QString queryText() const { return m_sql; }

    // Rows read from the result set so far (all rows in manual mode; the
    // rows held in memory now for a row list).
    int fetchedRows() const;
    // True once the result set has no more rows to read (always in manual
    // mode; for a row list, once every row is held).
    bool atEnd() const;
    // Reads every row of a result set. A row list reads its rows as they
    // are asked for, so this does nothing there.
    void fetchAll();
    int batchSize() const { return m_batch; }
    void setBatchSize(int rows) { m_batch = rows > 0 ? rows : DefaultBatchSize; }

    // Opens the query of setQuery again ordered by the column's field
    // ("... ORDER BY [field] ASC|DESC"); without such a query it does nothing.
    // An engine error leaves the list as it was.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // ---- Filled by the program ----------------------------------------
    // Drops any result set and holds `rows` empty data rows.
    void setManualRows(int rows = 0);
    // Appends an empty data row; returns its number (0-based).
    int addRow();
    // Appends a row holding cells (from column 0 on); returns its number.
    int addRow(const QVector<QVariant> &cells);
    // Appends many such rows in one step.
    void addRows(QVector<QVector<QVariant>> rows);
    // Sets a cell of a data row (0-based row and column, within range).
    void setCell(int row, int column, const QVariant &value);
    bool isManual() const { return m_manual; }

    // ---- Columns --------------------------------------------------------
    // Header texts separated by "|"; a text may begin with "<", "^" or ">"
    // to align its column left, centred or right. Sets the column count to
    // the number of texts. A bound list still shows every field of its
    // result set: the columns beyond the format string have empty titles.
    void setFormatString(const QString &format);
    // Sets the number of titled columns (dropping or adding empty titles).
    void setCols(int columns);
    QString headerText(int column) const;
    void setColAlignment(int column, Qt::Alignment alignment);
    // The column's alignment; without one set, text aligns left and
    // numbers right.
    Qt::Alignment colAlignment(int column) const;

    // ---- Cells ------------------------------------------------------------
    // Value of a data row's cell (0-based); invalid outside the rows read.
    QVariant cell(int row, int column) const;
    // The text a cell shows.
    QString cellText(int row, int column) const;
    // How a value shows in a list: Null as empty, dates in the short date
    // form, whole numbers without a decimal part, True/False.
    static QString displayText(const QVariant &v);

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

signals:
    void lengthChanged();
    // Rows of a list learnt again after another copy's commit moved by
    // rows places (the view follows them).
    void listShifted(qint64 rows);

private:
    void release();                 // closes the result set, drops rows
    // A row list: reads the ids of up to rows more rows (a chunk when 0)
    // and grows the rows shown to those known.
    // idle: a step the user did not ask for, which never waits for the
    // file's lock.
    void readOn(qint64 rows = 0, bool idle = false);
    void grow();
    // Whether another copy's commit made the list learn again (see setRowList).
    bool followChanges();
    bool listReadsOn() const { return m_list.isOpen() && !m_listEnded && !m_list.Complete(); }
    // Drops what the model shows, then fill() sets what it shows next, as
    // one reset of the views.
    void resetTo(const std::function<void()> &fill);
    int readRows(int max, QVector<QVector<QVariant>> &out);
    void fetchFirstBatch();
    void changeColumns(int after, const std::function<void()> &change);

    // A row list's rows held in runs of consecutive rows, by the position
    // of their first row; each run keeps its rows' bookmarks, from which
    // the rows next to it are read. Only the runs used last are kept.
    static constexpr int kListBatch = DefaultBatchSize;
    static constexpr int kKeptBatches = 64;
    struct ListBatch
    {
        QVector<QVector<QVariant>> rows;
        QVector<dao::Bookmark> marks;
        quint64 used = 0;
    };
    // The run that holds row (its place in it in at), read when it is not
    // held; nullptr when the row cannot be read.
    const ListBatch *listRow(qint64 row, int &at) const;
    const ListBatch *heldRow(qint64 row, int &at) const;
    const ListBatch &keepBatch(qint64 start, QVector<dao::ListRow> rows) const;
    // Tells the user, once for the rows shown, that rows could not be read
    // (the card file locked or damaged), when the event that read them is over.
    void readFailed(const dao::EngineError &e) const;

    dao::RowList m_list;
    qint64 m_listRows = 0;
    mutable std::map<qint64, ListBatch> m_batches;
    mutable quint64 m_uses = 0;
    QTimer m_readOn;
    // The ids one idle step learns, grown or shrunk to keep a step near
    // kStepMs (the window answers between steps).
    static constexpr qint64 kStepMs = 15;
    static constexpr qint64 kMinStep = 1024;
    static constexpr qint64 kMaxStep = 1 << 20;
    static constexpr qint64 kFirstStep = 16384;
    qint64 m_step = kFirstStep;
    bool m_listEnded = false;       // a chunk failed: the list ends where it is
    bool m_lengthKnown = false;
    // The first row of the rows shown last when the list began learning
    // again (see followChanges), and its place then.
    dao::Bookmark m_anchor;
    qint64 m_anchorAt = -1;
    bool m_retryLater = false;      // an idle step met another copy's lock
    static constexpr int kRetryMs = 250;

    dao::Recordset m_rs;
    dao::Database m_db;             // of setQuery, for sort()
    QString m_sql;
    QVariantList m_params;
    int m_fields = 0;               // columns of the result set
    bool m_more = false;
    bool m_manual = false;
    bool m_busy = false;
    mutable bool m_readFailed = false;
    int m_batch = DefaultBatchSize;
    QVector<QVector<QVariant>> m_rows;
    QStringList m_titles;
    QHash<int, Qt::Alignment> m_align;
};

// A grid view over a RecordsetModel with the flexible grid's manners:
// row 0 is the header row and data rows count from 1; column widths are
// given in twips and kept when the rows change; selection is by whole
// rows; nothing is edited in place.
class FlexGrid : public QTableView
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    RecordsetModel *model() const { return m_model; }

    void setFormatString(const QString &format);
    void setCols(int columns) { m_model->setCols(columns); }
    int Cols() const { return m_model->columnCount(); }
    // The header row and the data rows read so far.
    int Rows() const { return 1 + m_model->rowCount(); }

    void setColWidth(int column, int twips);
    int ColWidth(int column) const;       // twips
    void setColAlignment(int column, Qt::Alignment a) { m_model->setColAlignment(column, a); }

    // The grid's own width in twips (sets its fixed width).
    void setWidthTwips(int twips);
    int WidthTwips() const;

    // Current row: 1.. for data rows, 0 when no data row is current.
    int Row() const;
    void setRow(int row);
    // Text of a cell; row 0 gives the header text.
    QString TextMatrix(int row, int column) const;

signals:
    // A double click anywhere on the grid (a cell, the empty area below
    // the rows or the header row), or Enter while a data row is current:
    // the user chose the current row.
    void DblClick();

protected:
    // Enter chooses the current row. Tab and Shift+Tab go on to the
    // window's next and previous control (the arrow keys move within the
    // grid), so a list never keeps the keyboard to itself.
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyWidths();
    void afterReset();

    RecordsetModel *m_model;
    QHash<int, int> m_widths;   // twips
    int m_widthTwips = -1;      // as set, while the grid keeps that width
};

}  // namespace tv
