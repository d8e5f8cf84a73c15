// The program's wiring: after it every hook through which one window opens
// another is set, so that no command of the program quietly does nothing.
#include "TestSupport.h"

#include "app/Wiring.h"
#include "cards/CardEditing.h"
#include "shell/FormHooks.h"

#include <QtTest>

namespace {

// Every hook by name, with whether it is set now.
QList<QPair<QString, bool>> everyHook()
{
    // The returned pairs are taken when the function is called, so the two calls in everyHookIsSet
    // see the state before and after the wiring.
    const tv::FormHooks &f = tv::formHooks();
    const tv::CardEditingHooks &c = tv::cardEditingHooks();
    // The generic lambda accepts any hook type that converts to bool. True means a handler is
    // installed.
    auto set = [](const auto &hook) { return bool(hook); };
    // Only hooks named in this list are checked. A hook added to either struct must be added here
    // too to be covered.
    return {
        {QStringLiteral("showCardForm"), set(f.showCardForm)},
        {QStringLiteral("cardFormShowIndex"), set(f.cardFormShowIndex)},
        {QStringLiteral("cardDeleted"), set(f.cardDeleted)},
        {QStringLiteral("showNewCardForm"), set(f.showNewCardForm)},
        {QStringLiteral("showQuickSearchCards"), set(f.showQuickSearchCards)},
        {QStringLiteral("showCreationWizard"), set(f.showCreationWizard)},
        {QStringLiteral("showFieldEditor"), set(f.showFieldEditor)},
        {QStringLiteral("showWelcome"), set(f.showWelcome)},
        {QStringLiteral("showCreateHint"), set(f.showCreateHint)},
        {QStringLiteral("showQueryBuilder"), set(f.showQueryBuilder)},
        {QStringLiteral("showQueryList"), set(f.showQueryList)},
        {QStringLiteral("repeatLastQuery"), set(f.repeatLastQuery)},
        {QStringLiteral("showBrowseLists"), set(f.showBrowseLists)},
        {QStringLiteral("showOptions"), set(f.showOptions)},
        {QStringLiteral("showSamples"), set(f.showSamples)},
        {QStringLiteral("showAbout"), set(f.showAbout)},
        {QStringLiteral("showProductInfo"), set(f.showProductInfo)},
        {QStringLiteral("enterShow"), set(c.enterShow)},
        {QStringLiteral("enterItem"), set(c.enterItem)},
        {QStringLiteral("showReminder"), set(c.showReminder)},
        {QStringLiteral("quickSearchCards"), set(c.quickSearchCards)},
    };
}

}  // namespace

class WiringTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs the test on separate settings instead of the user's own.
    void initTestCase() { tvtest::isolateSettings(); }
    void cleanup()
    {
        // Resets both hook sets to empty so that any later test starts from the unset state that
        // the first loop of everyHookIsSet expects.
        tv::formHooks() = {};
        tv::cardEditingHooks() = {};
    }

    void everyHookIsSet()
    {
        // Checking first that nothing is set shows that wireWindows installs the hooks, and that
        // they were not already set when the program started.
        for (const auto &[name, isSet] : everyHook())
            QVERIFY2(!isSet, qPrintable(name + QStringLiteral(" is set before the wiring")));
        tv::wireWindows();
        for (const auto &[name, isSet] : everyHook())
            QVERIFY2(isSet, qPrintable(name + QStringLiteral(" is not set by the wiring")));
    }
};

QTEST_MAIN(WiringTest)
#include "tst_wiring.moc"
