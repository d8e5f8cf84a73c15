// Result window ("Query Results"): the rows of a saved query, sortable, leading to their cards.
// The query result window "Query Results": the rows of one saved query in
// a grid, with its title and the number of records, sorted by up to three
// columns on request; Card goes to the card of the current row. A separate
// window beside the main window.
#pragma once

#include "platform/RecordsetModel.h"
#include "shell/PictureForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

class QAbstractItemDelegate;

namespace tv {

class ResultQuery : public PictureForm
{
    Q_OBJECT
public:
    explicit ResultQuery(QWidget *parent = nullptr);
    ~ResultQuery() override;

    static ResultQuery *instance();

    QString strPin;   // stored name of the query shown (title and "&")

    void Form_Activate();
    void cmdMakeOrder_Click();
    void cmdToCard_Click();
    void cmdCancel_Click();
    // A double click or Enter on a row: its card, as the Card button.
    void MyFlex_DblClick() { cmdToCard_Click(); }

    // The text a grid cell shows (row 0 the header row).
    QString cellText(int row, int column) const;
    // The ORDER BY text of the sort lists' choices (empty when none).
    QString orderText() const;

    FlexGrid *MyFlex = nullptr;
    QLabel *lblNameQuery = nullptr;
    QLabel *lblNumber = nullptr;
    QComboBox *lstOrder[3] = {};
    QRadioButton *optA = nullptr;
    QRadioButton *optZ = nullptr;
    QPushButton *cmdMakeOrder = nullptr;
    QPushButton *cmdToCard = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    void showNumber();
    void formatGrid();
    void fitColumns();
    void fillSortLists();
    QSet<int> m_yesNoColumns;
    QAbstractItemDelegate *m_yesNo = nullptr;   // draws every yes/no column
    bool m_loaded = false;   // rows read since the window was last left
    qint64 m_number = 0;     // the records shown in lblNumber
    static QPointer<ResultQuery> s_instance;
};

// Shows the rows of the saved query storedName in the result window, titled
// with the part of the name before its first "&": in the open one, brought
// forward, or in a new one.
ResultQuery *ShowQueryResult(const QString &storedName);

}  // namespace tv
