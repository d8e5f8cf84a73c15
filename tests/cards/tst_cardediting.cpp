// Pieces of the card editing both card forms share: the agent list of the
// reminder hand-over, the number a number box holds, how a stored number is
// shown and the keyboard order of the controls.
#include "TestSupport.h"
#include "cards/CardEditing.h"
#include "cards/CardForms.h"
#include "cards/EditTable.h"
#include "cards/ShowTable.h"
#include "shell/Main.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

using namespace tv;

namespace {

// Two pages of every field type, each page in another order.
CardFileDesign twoPageDesign()
{
    // Page 1 holds five fields and page 2 four, and each page lists the kinds in a different
    // order. The tab test's firstOfPage and onPage values (0 and 5, then 5 and 4) depend on this.
    CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    d.pageNames[1] = QStringLiteral("Visits");
    d.fields = {{1, QStringLiteral("City"), FieldText},
                {1, QStringLiteral("Employees"), FieldNumber},
                {1, QStringLiteral("Active"), FieldYesNo},
                {1, QStringLiteral("Next visit"), FieldDate},
                {1, QStringLiteral("Region"), FieldText},
                {2, QStringLiteral("Last order"), FieldDate},
                {2, QStringLiteral("Telephone"), FieldText},
                {2, QStringLiteral("Member"), FieldYesNo},
                {2, QStringLiteral("Orders"), FieldNumber}};
    return d;
}

// The control of the form that holds w: a field's input for the inner box
// of a compound field control (the date box of a date field), else w.
QWidget *controlOf(CardEditor *form, QWidget *w)
{
    // The line edit inside a date control maps to the date control itself. Walked focus widgets
    // can then be compared with fieldInputs entries, which are the outer controls.
    for (QWidget *input : form->fieldInputs())
        if (input == w || input->isAncestorOf(w))
            return input;
    return w;
}

QString describe(const QList<QWidget *> &controls)
{
    QStringList names;
    for (QWidget *w : controls) {
        // Members of a control array show as "Name(3)", other controls by name only, and a null
        // entry as "(none)". The text appears only in failure messages.
        const int n = w ? ControlArrayBase::indexOf(w) : -1;
        names << (w ? (n >= 0 ? QStringLiteral("%1(%2)").arg(w->objectName()).arg(n) : w->objectName())
                    : QStringLiteral("(none)"));
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

class TestCardEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tvtest::isolateSettings(); }

    void tabWalksTheFormInOrder_data();
    void tabWalksTheFormInOrder();

    void fillListFromCommaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::newRow("empty") << QString() << QStringList{} << -1;
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringList{} << -1;
        QTest::newRow("one") << QStringLiteral("Ann") << QStringList{"Ann"} << 0;
        // Items are split at commas without trimming, so " Bob" keeps its space. The rows below
        // show that a trailing comma drops the empty last item and leaves nothing selected.
        QTest::newRow("two") << QStringLiteral("Ann, Bob") << QStringList{"Ann", " Bob"} << 0;
        QTest::newRow("trailing comma") << QStringLiteral("Ann,Bob,") << QStringList{"Ann", "Bob"} << -1;
        QTest::newRow("two commas") << QStringLiteral("Ann,,Bob") << QStringList{"Ann", "", "Bob"} << 0;
        QTest::newRow("leading comma") << QStringLiteral(",Bob") << QStringList{"", "Bob"} << 0;
    }
    void fillListFromCommaText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QListWidget list;
        FillListFromCommaText(&list, text);
        QStringList got;
        for (int i = 0; i < list.count(); ++i)
            got << list.item(i)->text();
        QCOMPARE(got, items);
        QCOMPARE(list.currentRow(), selected);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << QStringLiteral("42") << 42.0;
        QTest::newRow("twelve digits") << QStringLiteral("999999999999") << 999999999999.0;
        // Leading blanks are skipped and reading stops at the first character that cannot continue
        // a number. A bare sign or an exponent too large for a double gives 0.
        QTest::newRow("blanks and sign") << QStringLiteral("  -12.5kg") << -12.5;
        QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0;
        QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
        QTest::newRow("sign only") << QStringLiteral("-") << 0.0;
        QTest::newRow("endless exponent") << QStringLiteral("1e999") << 0.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(LeadingNumber(text), value);
    }

    void numberText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        // Stored numbers show in plain digits with no exponent or group separators, and minus zero
        // shows as "0".
        QTest::newRow("twelve-digit double") << QVariant(123456789012.0) << QStringLiteral("123456789012");
        QTest::newRow("large double") << QVariant(1e20) << QStringLiteral("100000000000000000000");
        QTest::newRow("fraction") << QVariant(0.1) << QStringLiteral("0.1");
        QTest::newRow("negative") << QVariant(-2.5) << QStringLiteral("-2.5");
        QTest::newRow("long") << QVariant(qint32(2147483647)) << QStringLiteral("2147483647");
        QTest::newRow("minus zero") << QVariant(-0.0) << QStringLiteral("0");
    }
    void numberText()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QCOMPARE(NumberText(stored), shown);
    }

    void kindOfControlByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("text") << QStringLiteral("NameText") << int(CardEditor::KindText);
        QTest::newRow("check") << QStringLiteral("NameCheck") << int(CardEditor::KindCheck);
        QTest::newRow("number") << QStringLiteral("NameNumber") << int(CardEditor::KindNumber);
        QTest::newRow("date") << QStringLiteral("NameDate") << int(CardEditor::KindDate);
        // "DateText" contains both "Date" and "Text" yet counts as text, so a changed kind rule
        // must keep this case.
        QTest::newRow("text before date") << QStringLiteral("DateText") << int(CardEditor::KindText);
        QTest::newRow("other") << QStringLiteral("NameLab") << int(CardEditor::KindNone);
    }
    void kindOfControlByName()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QWidget w;
        w.setObjectName(name);
        QCOMPARE(int(CardEditor::kindOf(&w)), kind);
    }
};

void TestCardEditing::tabWalksTheFormInOrder_data()
{
    QTest::addColumn<bool>("newCard");
    QTest::addColumn<int>("page");
    QTest::newRow("card form, page 1") << false << 1;
    QTest::newRow("card form, page 2") << false << 2;
    QTest::newRow("new-card form, page 1") << true << 1;
    QTest::newRow("new-card form, page 2") << true << 2;
}

// Tab walks number, name, the fields of the page shown in their order, the
// comments and the buttons; Shift+Tab walks back the same way.
void TestCardEditing::tabWalksTheFormInOrder()
{
    QFETCH(bool, newCard);
    QFETCH(int, page);
    tvtest::TempFolder folder;
    const QString path = folder.path(QStringLiteral("cards.ddb"));
    // The file is written from the design, then opened as the current card file that Db reads
    // from.
    WriteCardFile(path, twoPageDesign());
    AdoptNewCardFile(path);
    {
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), 7);
        rs.setValue(QStringLiteral("Company"), QStringLiteral("Copperfield"));
        rs.Update();
        rs.Close();
    }
    // Card 7 is written above, and ShowCard opens the card this index names.
    CurrentCardIndex = 7;
    registerCardForms();
    tvtest::MsgRecorder messages;
    {
        Main main;
        main.show();
        main.activateWindow();
        // Key clicks follow the focus widget, and focus moves only within an active window, so the
        // walk needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        CardEditor *form = nullptr;
        QList<QWidget *> expected;
        if (newCard) {
            main.NewCard();
            EditTable *f = EditTable::instance();
            QVERIFY(f);
            form = f;
            // Only the new-card form has the get-empty button and the index box ahead of the name.
            // The card form's walk begins at NameRecord.
            expected << f->cmdGetEmpty << f->IndexText;
        } else {
            main.ShowCard();
            form = ShowTable::instance();
            QVERIFY(form);
        }
        QTest::qWait(20);
        // CurPage counts from 1 while Tab counts from 0, so page 2 is reached by clicking Tab(1).
        if (page != 1)
            QTest::mouseClick(form->Tab(page - 1), Qt::LeftButton);
        QCOMPARE(form->CurPage, page);

        expected << form->NameRecord;
        const QList<QWidget *> inputs = form->fieldInputs();
        // Page 2's inputs follow the five page-1 inputs in fieldInputs.
        const int firstOfPage = page == 1 ? 0 : 5;
        const int onPage = page == 1 ? 5 : 4;
        for (int n = firstOfPage; n < firstOfPage + onPage; ++n) {
            // A field that is not visible means the wrong page is shown. It would also take no
            // focus and break the walk below.
            QVERIFY(inputs.at(n)->isVisible());
            expected << inputs.at(n);
        }
        // The page buttons, so that every page is reached by keyboard.
        for (int k : form->Tab.loadedIndexes())
            expected << form->Tab(k);
        expected << form->DescrText << form->cmdEdUp << form->EditData << form->CancelData << form->CmdHelp;

        // Round the window once, forward and back: after the last button
        // the walk starts again at the first control.
        expected << expected.first();
        auto walk = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            // The walk starts with the current focus and presses the key until it has as many
            // entries as expected, mapping each widget through controlOf.
            QList<QWidget *> walked{controlOf(form, QApplication::focusWidget())};
            while (walked.size() < expected.size()) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                walked << controlOf(form, QApplication::focusWidget());
            }
            return walked;
        };
        expected.first()->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> forward = walk(Qt::Key_Tab, Qt::NoModifier);
        QVERIFY2(forward == expected, qPrintable(QStringLiteral("walked %1\nexpected %2")
                                                      .arg(describe(forward), describe(expected))));
        QList<QWidget *> back = walk(Qt::Key_Backtab, Qt::ShiftModifier);
        // Both lists start and end at the first control, so a backward walk turns into the forward
        // order when reversed. For expected [A,B,C,A], Shift+Tab gives [A,C,B,A], and reversing
        // that gives [A,B,C,A].
        std::reverse(back.begin(), back.end());
        QVERIFY2(back == expected, qPrintable(QStringLiteral("walked back %1\nexpected %2")
                                                   .arg(describe(back), describe(expected))));
        // The child forms are closed and their pending events handled while main still exists,
        // before the block destroys it.
        main.UnloadChildForms();
        QCoreApplication::processEvents();
    }
    // The card file is closed only after the window and its forms are gone.
    tvtest::closeCardFile();
}

QTEST_MAIN(TestCardEditing)
#include "tst_cardediting.moc"
