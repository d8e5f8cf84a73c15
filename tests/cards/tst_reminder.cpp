// The reminder dialog "Date Setting", opened by a click on a date field of
// the card form and of the new-card form.
#include "CardFormFixture.h"
#include "TestSupport.h"
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "cards/frmReminder.h"
#include "platform/OleColor.h"
#include "platform/ShortDate.h"
#include "shell/FormHooks.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Reminders.h"

#include <QtTest>

#include <functional>

using namespace tv;

namespace {

// Main field "Company"; page 1: City (text), Visit (date).
CardFileDesign fixtureDesign()
{
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    d.fields = {{1, QStringLiteral("City"), FieldText}, {1, QStringLiteral("Visit"), FieldDate}};
    return d;
}

// Adds one row to MainData through a table recordset, with a company name built from n. The row is
// written by Update and the recordset closed before returning.
void addCard(qint32 n, const QVariant &visit)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    rs.AddNew();
    rs.setValue(QStringLiteral("Index@"), n);
    rs.setValue(QStringLiteral("Company"), QStringLiteral("Card %1").arg(n));
    rs.setValue(QStringLiteral("City"), QStringLiteral(" "));
    rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
    // An invalid QVariant leaves Visit unset, which is how init gives card 2 an empty date field.
    if (visit.isValid())
        rs.setValue(QStringLiteral("Visit"), visit);
    rs.Update();
    rs.Close();
}

// Reads Visit back from the database for one card index with a parameterised snapshot query. It
// returns an invalid QVariant when no row matches, and otherwise the column value, which may be
// null.
QVariant storedVisit(qint32 card)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Visit] from MainData where [Index@] = ?"),
                                         dao::dbOpenSnapshot, {QVariant(card)});
    const QVariant v = rs.Eof() ? QVariant() : rs.Fields(0);
    rs.Close();
    return v;
}

// Collects the item texts in index order, so a whole list can be compared in one QCOMPARE.
QStringList comboItems(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

}  // namespace

class TestReminder : public QObject
{
    Q_OBJECT

    Main *main = nullptr;
    // Created afresh in init for each test and handed, together with main, to tearDownCardTest in
    // cleanup.
    tvtest::TempFolder *folder = nullptr;

    // The Visit field of the card form on card ("show") or of the new-card
    // form ("item").
    DateCtrl *openVisit(const QString &form, qint32 card = 1)
    {
        // The "show" path sets the global CurrentCardIndex before ShowCard so the card form opens
        // on that card; any other string opens the new-card form, which ignores card. A null
        // return means the form has no instance.
        if (form == QLatin1String("show")) {
            CurrentCardIndex = card;
            main->ShowCard();
            return ShowTable::instance() ? ShowTable::instance()->NameDate(1) : nullptr;
        }
        main->NewCard();
        return EditTable::instance() ? EditTable::instance()->NameDate(1) : nullptr;
    }

    // Clicks the date field as a user does and lets act drive the dialog.
    // Returns how it ended (Accepted, Rejected), -2 while it stays open,
    // -1 when none opened.
    int clickDate(DateCtrl *field, const std::function<void(frmReminder *)> &act)
    {
        // Stays -1 unless the answerer is handed a frmReminder, so a click that opens no reminder
        // dialog is told apart from one that was cancelled.
        int result = -1;
        // The answerer gets each dialog that is shown. Other dialogs get 0 and leave result
        // untouched. For a frmReminder, act drives it, then result records -2 if act left it
        // visible, or else the dialog's own result.
        testing::setDialogAnswerer([&](QDialog *d) {
            auto *dialog = qobject_cast<frmReminder *>(d);
            if (!dialog)
                return 0;
            act(dialog);
            result = dialog->isVisible() ? -2 : dialog->result();
            return dialog->result();
        });
        // The click goes to the field's DateVal widget rather than to the field itself. The
        // answerer is cleared at once afterwards, so later dialogs in the same test are not handed
        // to this act.
        QTest::mouseClick(field->DateVal(), Qt::LeftButton);
        testing::setDialogAnswerer({});
        return result;
    }

private slots:
    // Runs once for the whole test case, before the first init.
    void initTestCase() { tvtest::isolateSettings(); }

    // Each test gets a new card file. It must be written and adopted before addCard writes into
    // Db. Card 1 gets Visit 2024-03-09 and card 2 none, and the forms are registered before Main
    // is built.
    void init()
    {
        folder = new tvtest::TempFolder;
        const QString path = folder->path(QStringLiteral("cards.ddb"));
        WriteCardFile(path, fixtureDesign());
        AdoptNewCardFile(path);
        addCard(1, QDate(2024, 3, 9));
        addCard(2, QVariant());
        registerCardForms();
        main = new Main;
        main->show();
        main->activateWindow();
        // Simulated clicks need an active window; a failure here only warns and the test goes on.
        if (!QTest::qWaitForWindowActive(main))
            qWarning("the main window did not become active");
    }

    void cleanup()
    {
        // Clears any answerer left behind, so no test's act can answer a dialog of the next test.
        testing::setDialogAnswerer({});
        tvtest::tearDownCardTest(main, folder);
    }

    void showsTheFieldsReminder()
    {
        // Card 1's stored Visit is already 2024-03-09, so this reminder with agents Ann and Bob
        // matches the field, which then shows as active.
        SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann,Bob"));
        DateCtrl *visit = openVisit(QStringLiteral("show"));
        QVERIFY(visit->IsActive());
        const int result = clickDate(visit, [&](frmReminder *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Date Setting"));
            QVERIFY(!d->cmdOrder->icon().isNull());   // the switch shows its bell
            // mDataObject is the date field whose click opened the dialog.
            QVERIFY(d->mDataObject == visit);
            QVERIFY(d->cmdOrder->isChecked());
            QCOMPARE(d->cmdOrder->palette().color(QPalette::Button), oleColor(ColorRed));
            QCOMPARE(d->mDate->Value(), QDate(2024, 3, 9));
            QCOMPARE(comboItems(d->ListCollab), QStringList({"Ann", "Bob"}));
            QCOMPARE(d->ListCollab->currentIndex(), 0);
            // Releasing the toggle gives it the button face again.
            QTest::mouseClick(d->cmdOrder, Qt::LeftButton);
            QVERIFY(!d->cmdOrder->isChecked());
            QCOMPARE(d->cmdOrder->palette().color(QPalette::Button), oleColor(SysColorButtonFace));
            // The day is stepped before Cancel, so the checks after the dialog prove a cancelled
            // change reaches neither the field text nor blnChanged.
            QTest::mouseClick(d->mDate->cmdDayUp, Qt::LeftButton);
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(parseShortDate(visit->Text()), QDate(2024, 3, 9));
        QVERIFY(visit->IsActive());
        QCOMPARE(visit->strAgents, QStringLiteral("Ann,Bob"));
        QVERIFY(!ShowTable::instance()->blnChanged);
    }

    // Each row runs the same test on one of the two forms.
    void emptyFieldStartsFromTheDefaults_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("card form") << "show";
        QTest::newRow("new-card form") << "item";
    }

    // OK without touching anything gives today's date, reminder off.
    void emptyFieldStartsFromTheDefaults()
    {
        QFETCH(QString, form);
        // Card 2 was added without a Visit, so its field starts empty on either form.
        DateCtrl *visit = openVisit(form, 2);
        QVERIFY(visit->Text().isEmpty());
        const int result = clickDate(visit, [&](frmReminder *d) {
            QVERIFY(!d->cmdOrder->isChecked());
            QCOMPARE(d->cmdOrder->palette().color(QPalette::Button), oleColor(SysColorButtonFace));
            QCOMPARE(d->mDate->Value(), QDate::currentDate());
            QCOMPARE(d->ListCollab->count(), 0);
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(visit->Text(), formatShortDate(QDate::currentDate()));
        // OK with the toggle off fills in the date but leaves the field inactive and without
        // agents, while still marking the card dirty.
        QVERIFY(!visit->IsActive());
        QCOMPARE(visit->strAgents, QString());
        QVERIFY(CardDirty);
    }

    // Worked cases of the rule: with the toggle on, today and ten days back are refused and
    // tomorrow is accepted; with it off, even a year back or today is accepted.
    void ok_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("days");   // from today
        QTest::addColumn<bool>("accepted");
        QTest::newRow("on, today") << true << 0 << false;
        QTest::newRow("on, past") << true << -10 << false;
        QTest::newRow("on, tomorrow") << true << 1 << true;
        QTest::newRow("off, last year") << false << -365 << true;
        QTest::newRow("off, today") << false << 0 << true;
    }

    // Only a reminder that is on must lie after today.
    void ok()
    {
        QFETCH(bool, on);
        QFETCH(int, days);
        QFETCH(bool, accepted);
        DateCtrl *visit = openVisit(QStringLiteral("show"));
        // Kept so a refused OK can be shown to leave the field text as it was.
        const QString before = visit->Text();
        const QDate date = QDate::currentDate().addDays(days);
        // Records every message box shown while it is in scope; a refused date must show exactly
        // one.
        tvtest::MsgRecorder msgs;
        const int result = clickDate(visit, [&](frmReminder *d) {
            if (on)
                QTest::mouseClick(d->cmdOrder, Qt::LeftButton);
            QCOMPARE(d->cmdOrder->isChecked(), on);
            d->mDate->setValue(date);
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
            // A refused OK leaves the dialog open after its message. For example, on with days
            // -10: OK shows "Please select a different date!", the dialog stays visible, and
            // Cancel closes it so the result is Rejected.
            if (d->isVisible())
                QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        });
        if (accepted) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(msgs.shown().isEmpty());
            QCOMPARE(visit->Text(), formatShortDate(date));
            QCOMPARE(visit->IsActive(), on);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(msgs.shown().size(), 1);
            QCOMPARE(msgs.shown().first().prompt, QStringLiteral("Please select a different date!"));
            QCOMPARE(msgs.shown().first().style, int(vbOKOnly));
            QCOMPARE(msgs.shown().first().title, appTitle());
            QCOMPARE(visit->Text(), before);
            QVERIFY(!visit->IsActive());
        }
    }

    void agentList_data()
    {
        // The stored text is split on commas only, so "A, B" keeps the blank in " B" and is
        // written back unchanged.
        QTest::addColumn<QString>("agents");     // as stored with the reminder
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("written");
        QTest::newRow("two") << "A,B" << QStringList{"A", "B"} << "A,B";
        QTest::newRow("blanks kept") << "A, B" << QStringList{"A", " B"} << "A, B";
        QTest::newRow("one") << "Ann" << QStringList{"Ann"} << "Ann";
        QTest::newRow("none") << "" << QStringList{} << "";
    }

    void agentList()
    {
        QFETCH(QString, agents);
        QFETCH(QStringList, items);
        QFETCH(QString, written);
        const QDate tomorrow = QDate::currentDate().addDays(1);
        // Visit is set to tomorrow so OK is accepted even when a saved reminder turns the toggle
        // on.
        Db.Execute(QStringLiteral("Update MainData Set [Visit] = ? where [Index@] = 1"), {QVariant(tomorrow)});
        // The "none" row saves no reminder at all, so the list starts empty and strAgents ends
        // empty.
        if (!agents.isEmpty())
            SaveReminderDate(QStringLiteral("Visit"), 1, formatShortDate(tomorrow), agents);
        DateCtrl *visit = openVisit(QStringLiteral("show"));
        clickDate(visit, [&](frmReminder *d) {
            QCOMPARE(comboItems(d->ListCollab), items);
            QTest::mouseClick(d->cmdAddAgents, Qt::LeftButton);   // nothing to choose from here
            QCOMPARE(comboItems(d->ListCollab), items);
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        });
        // The field gets the list items joined back with commas, in the same order.
        QCOMPARE(visit->strAgents, written);
    }

    void deleteClearsTheField_data()
    {
        QTest::addColumn<qint32>("card");
        QTest::newRow("with a reminder") << 1;
        QTest::newRow("without a date") << 2;
    }

    // Delete accepts the dialog and empties the field, whether the card had a date and a reminder
    // or no date at all.
    void deleteClearsTheField()
    {
        QFETCH(qint32, card);
        if (card == 1)
            SaveReminderDate(QStringLiteral("Visit"), 1, QStringLiteral("2024-03-09"), QStringLiteral("Ann"));
        DateCtrl *visit = openVisit(QStringLiteral("show"), card);
        const int result = clickDate(visit, [&](frmReminder *d) {
            QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(visit->Text(), QString());
        QVERIFY(!visit->IsActive());
        QCOMPARE(visit->strAgents, QString());
        // The stored value is only checked after EditData is clicked, the step that in these tests
        // writes the form's values to MainData.
        QTest::mouseClick(ShowTable::instance()->EditData, Qt::LeftButton);
        QVERIFY(isNullValue(storedVisit(card)));
    }

    // The reminder set in the dialog is stored with the card.
    void reminderIsStoredWithTheCard()
    {
        const QDate tomorrow = QDate::currentDate().addDays(1);
        DateCtrl *visit = openVisit(QStringLiteral("show"));
        // init saves no reminder, so card 1 starts without one here.
        QVERIFY(!HasReminderDate(QStringLiteral("Visit"), 1));
        clickDate(visit, [&](frmReminder *d) {
            // The toggle is switched on first, so the stepped date must pass the after-today rule;
            // the test expects the steps to end on tomorrow.
            QTest::mouseClick(d->cmdOrder, Qt::LeftButton);
            QTest::mouseClick(d->mDate->DayM, Qt::LeftButton);
            QTest::mouseClick(d->mDate->cmdDayUp, Qt::LeftButton);
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        });
        // Unlike Cancel, an accepted OK marks the card form as changed.
        QVERIFY(ShowTable::instance()->blnChanged);
        QTest::mouseClick(ShowTable::instance()->EditData, Qt::LeftButton);
        QCOMPARE(storedVisit(1).toDate(), tomorrow);
        QVERIFY(HasReminderDate(QStringLiteral("Visit"), 1));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReminder)
#include "tst_reminder.moc"
