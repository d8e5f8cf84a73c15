// Query builder ("Preparation of Query Components"): criteria per card field make a new query.
// The query builder "Preparation of Query Components": one button and one
// list of criterion items per card field, page by page. OK turns the lists
// into the WHERE text of a new query and hands it to the column-and-name
// dialog SelectFields, which names, stores and runs the query.
#pragma once

#include "platform/ControlArray.h"
#include "shell/PictureForm.h"
#include "store/PtrArray.h"

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;

namespace tv {

// The criterion items of one field, as its list holds them.
struct CriterionGroup
{
    QString field;     // the field's name (its MainData column)
    qint32 type = 0;   // Location.Type: 2 text, 3 number, 4 yes/no
    QStringList items;
};

// The WHERE text of a query: empty (no restriction) or a whole WHERE
// clause. Text items become Like patterns between apostrophes (an
// apostrophe doubled), number items a comparison with a whole number,
// yes/no items TRUE or FALSE; the items of one field are joined by OR, the
// fields by AND (orMode false) or OR. A base query title restricts the
// rows to the cards of that saved query. Throws std::invalid_argument for a
// field name or base-query title that cannot stand between brackets.
QString BuildWhereText(const QList<CriterionGroup> &groups, bool orMode, const QString &baseTitle);

class QueryN : public PictureForm
{
    Q_OBJECT
public:
    explicit QueryN(QWidget *parent = nullptr);
    ~QueryN() override;

    // The builder while it is loaded; Load() makes it (as a child window of
    // the main window when there is one, not yet shown).
    static QueryN *instance();
    static QueryN *Load();
    void Unload();

    void SetColorB(int Index);
    void Tabl_Click(int k);
    void butField_Click(int i);
    void EditData_Click();
    void CancelData_Click();
    void CmdHelp_Click();

    QString BuildWhereAnd() const;
    QString BuildWhereOr() const;
    // Title of the chosen base query; empty for "All".
    QString baseQueryTitle() const;

    // Number of field buttons loaded.
    int fieldCount() const { return m_fieldCount; }

    std::unique_ptr<ControlArray<QPushButton>> butField;
    std::unique_ptr<ControlArray<QComboBox>> lstElement;
    std::unique_ptr<ControlArray<QPushButton>> Tabl;
    QRadioButton *optAnd[2] = {nullptr, nullptr};
    QComboBox *cmdQuery = nullptr;
    QPushButton *EditData = nullptr;
    QPushButton *CancelData = nullptr;
    QPushButton *CmdHelp = nullptr;
    QLabel *lblQuery = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Form_Load();
    void LoadFieldButtons();
    void layoutPages(ptrArray &registry, bool lists);
    QList<CriterionGroup> groups() const;

    ptrArray m_buttons;
    ptrArray m_lists;
    int m_fieldCount = 0;
    bool m_activated = false;
    static QPointer<QueryN> s_instance;
};

}  // namespace tv
