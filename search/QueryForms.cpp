/*
 * Opens the main window's query windows: the query builder, the modal saved-query list and the
 * result of the last query. ShowSavedQueries records the open list in g_queryList so that
 * CloseSavedQueries can dismiss it, and RunLastQuery closes that list before it shows a result.
 */
#include "search/QueryForms.h"

#include "platform/MsgBox.h"
#include "search/QueryN.h"
#include "search/ResultQuery.h"
#include "search/SearchCommon.h"
#include "search/SelectFields.h"
#include "shell/Main.h"
#include "store/Global.h"
#include "store/SavedQueries.h"

#include <QApplication>
#include <QPointer>

namespace tv {

namespace {
// QPointer turns null when the stack-built list is destroyed, so CloseSavedQueries never reaches a
// dead dialog.
QPointer<SelectNameQuery> g_queryList;
}

QueryN *ShowQueryBuilder()
{
    QueryN *form = QueryN::Load();
    if (form)
        form->Show();
    return form;
}

void ShowSavedQueries()
{
    try {
        SelectNameQuery dlg(Main::instance());
        if (!dlg.Form_Activate())
            return;   // the file could not be read; the user was told
        g_queryList = &dlg;
        execModal(&dlg);
    } catch (...) {
    }
}

void CloseSavedQueries()
{
    if (g_queryList)
        g_queryList->reject();
}

ResultQuery *RunLastQuery()
{
    try {
        Main *main = Main::instance();
        if (!main || NoDatabase)
            return nullptr;
        const QString last = main->szLastQuery;
        if (last.isEmpty() || QueryOpenFails(last))
            return nullptr;
        const QString sql = Db.QueryDefs()[last].SQL;
        CloseSavedQueries();
        // When the query's SQL names any of these tables, in any letter case, no result window is
        // shown and null is returned.
        for (const char *table : {"From Meeting", "From Agent", "From PriceList"}) {
            if (sql.contains(QLatin1String(table), Qt::CaseInsensitive))
                return nullptr;
        }
        return ShowQueryResult(last);
    } catch (const dao::EngineError &e) {
        ShowFileFault(e);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tv
