// A card form's similar-name question leads to quick search listing the
// cards whose name holds the first word typed.
#include "shell/CardFixture.h"
#include "TestSupport.h"

#include "cards/CardForms.h"
#include "cards/ShowTable.h"
#include "platform/RecordsetModel.h"
#include "search/SearchForms.h"
#include "search/fQSearch.h"
#include "shell/Main.h"
#include "store/Global.h"

#include <QtTest>

using namespace tvtest;

class SimilarNamesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        isolateSettings();
        tv::registerCardForms();
        tv::registerSearchForms();
    }
    void quickSearchListsSimilarCards();
};

void SimilarNamesTest::quickSearchListsSimilarCards()
{
    TempFolder dir;
    const QString path = makeCardFile(dir.path(QStringLiteral("c.ddb")), {1, 2, 3});
    tv::Main main;
    main.endProcess = [] {};
    main.show();
    QVERIFY(main.OpenCardFile(path));
    tv::CurrentCardIndex = 1;
    main.ShowCard();
    tv::ShowTable *form = tv::ShowTable::instance();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(&main));

    MsgRecorder msgs;
    msgs.answer(tv::vbOK);   // "view a list of similar names"
    msgs.answer(tv::vbNo);   // do not save the renamed card
    form->NameRecord->setFocus();
    form->NameRecord->selectAll();
    QTest::keyClicks(form->NameRecord, QStringLiteral("Card Forty"));
    form->NameText(0)->setFocus(Qt::TabFocusReason);

    QTRY_VERIFY(tv::fQSearch::instance());
    tv::fQSearch *search = tv::fQSearch::instance();
    QCOMPARE(search->txtName->text(), QStringLiteral("Card"));
    QCOMPARE(search->SSTab1->currentIndex(), int(tv::fQSearch::TabCards));
    search->flxCard->model()->fetchAll();
    QCOMPARE(search->flxCard->Rows(), 4);   // the header and the three cards
    QCOMPARE(search->flxCard->TextMatrix(1, 1), cardName(1));
    // The renamed card was not saved.
    QCOMPARE(tv::Db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = 1")).Fields(QStringLiteral("Company")).toString(),
             cardName(1));
}

QTEST_MAIN(SimilarNamesTest)
#include "tst_similarnames.moc"
