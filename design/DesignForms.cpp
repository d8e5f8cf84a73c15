/*
 * Opens the card-file design windows: registerDesignForms puts two of the openers into formHooks,
 * and each opener adds its window as a child of the main window and brings it to the front. The
 * creation wizard is kept in g_wizard, so a second File > New reuses the same wizard while its
 * subwindow is still shown.
 */
#include "design/DesignForms.h"

#include "design/CreatTable.h"
#include "design/EnterType.h"
#include "design/fEditLab.h"
#include "platform/MsgBox.h"
#include "shell/FormHooks.h"
#include "store/Global.h"
#include "shell/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace tv {

namespace {
// Becomes null by itself once the wizard is destroyed, which showCreationWizard reads as no
// wizard.
QPointer<CreatTable> g_wizard;
}

void registerDesignForms()
{
    formHooks().showCreationWizard = [](const QString &path, const QString &title) {
        showCreationWizard(path, title);
    };
    formHooks().showFieldEditor = [] { showFieldEditor(); };
}

fEditLab *showFieldEditor()
{
    Main *m = Main::instance();
    if (!m || NoDatabase || !Db.isOpen())
        return nullptr;
    // The design must not change under a card form, least of all one with
    // unsaved edits: every window goes first.
    m->UnloadChildForms();
    // UnloadChildForms may leave a form open, for instance when the user declines to discard
    // changes; then no editor is made.
    if (CardDirty || !m->childForms().isEmpty())
        return nullptr;
    auto *editor = new fEditLab;
    QMdiSubWindow *sub = m->AddChild(editor);
    if (sub) {
        sub->show();
        sub->raise();
        m->mdiArea()->setActiveSubWindow(sub);
    } else {
        editor->show();
    }
    return editor;
}

void showContactTypeEditor()
{
    EnterType dialog(Main::instance());
    execModal(&dialog);
}

CreatTable *showCreationWizard(const QString &path, const QString &title)
{
    Main *m = Main::instance();
    if (!m)
        return nullptr;
    QMdiSubWindow *sub = g_wizard ? qobject_cast<QMdiSubWindow *>(g_wizard->parentWidget()) : nullptr;
    // A wizard that was closed but not yet destroyed does not come back.
    if (!sub || sub->isHidden()) {
        g_wizard = new CreatTable;
        sub = m->AddChild(g_wizard);
    }
    // Each call sets the target path anew, even for a wizard being brought back.
    g_wizard->MyPassCreate = path;
    g_wizard->lDatabase = title;
    if (sub) {
        sub->show();
        sub->raise();
        m->mdiArea()->setActiveSubWindow(sub);
    } else {
        g_wizard->show();
        g_wizard->raise();
    }
    return g_wizard;
}

}  // namespace tv
