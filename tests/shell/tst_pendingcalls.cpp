// The pending-call queue and the shared-memory string.
#include "store/CallsDay.h"
#include "store/SharedString.h"

#include <QSharedMemory>
#include <QUuid>
#include <QtEndian>
#include <QtTest>

using tv::CallsDay;
using tv::CSharedString;

namespace {

// Each call yields a fresh 32-hex-digit name, so no test attaches to a block that another test or
// an earlier run left behind.
QString uniqueName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace

class TestPendingCalls : public QObject
{
    Q_OBJECT

private slots:
    // The queue keeps insertion order, and IsNull reports 1 while it is empty and 0 once it holds
    // a call.
    void queue()
    {
        CallsDay calls;
        QCOMPARE(calls.IsNull(), 1);
        calls.Add(QStringLiteral("first"));
        calls.Add(QStringLiteral("second"));
        QCOMPARE(calls.IsNull(), 0);
        QCOMPARE(calls.CallsCollection.first().toString(), QStringLiteral("first"));
        calls.RemoveAll();
        QCOMPARE(calls.IsNull(), 1);
        QVERIFY(calls.CallsCollection.isEmpty());
    }

    // check acts only once more than Interval seconds have passed since
    // BeginDial, and then only on a position that points nowhere.
    void check_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("dialled");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("after");
        // Worked row "past the last call": two calls, position 3, 61 s after BeginDial (over the
        // 60 s Interval) leaves position 1; "interval not over" shows 60 s exactly is not enough.
        QTest::newRow("not dialled") << 0 << 3 << false << 100 << 3;
        QTest::newRow("interval not over") << 0 << 3 << true << 60 << 3;
        QTest::newRow("empty queue") << 0 << 3 << true << 61 << 0;
        QTest::newRow("past the last call") << 2 << 3 << true << 61 << 1;
        QTest::newRow("on a call") << 2 << 2 << true << 61 << 2;
        QTest::newRow("no current call") << 2 << 0 << true << 61 << 0;
    }
    void check()
    {
        QFETCH(int, calls);
        QFETCH(int, current);
        QFETCH(bool, dialled);
        QFETCH(int, elapsed);
        QFETCH(int, after);
        // The lambda captures now by reference, so moving now below moves the clock CallsDay
        // reads, and elapsed seconds are exact.
        QDateTime now(QDate(2024, 5, 1), QTime(10, 0));
        CallsDay day;
        day.setClock([&now] { return now; });
        day.Interval = 60;
        for (int i = 0; i < calls; ++i)
            day.Add(i);
        day.CurrentDial = current;
        if (dialled)
            day.BeginDial();
        now = now.addSecs(elapsed);
        day.check();
        QCOMPARE(day.CurrentDial, after);
    }

    // An interval that runs over midnight still ends.
    void checkAcrossMidnight()
    {
        // Ten seconds before midnight plus 31 s lands on the next date, so the elapsed time has to
        // come from full date-times, not the time of day.
        QDateTime now(QDate(2024, 5, 1), QTime(23, 59, 50));
        CallsDay day;
        day.setClock([&now] { return now; });
        day.Interval = 30;
        // Position 4 with an empty queue points nowhere, so once the interval ends it drops to 0.
        day.CurrentDial = 4;
        day.BeginDial();
        now = now.addSecs(31);
        day.check();
        QCOMPARE(day.CurrentDial, 0);
    }

    // A second holder of the same name sees the first one's text; a new
    // name starts empty.
    void sharedBetweenHolders()
    {
        const QString name = uniqueName();
        CSharedString a;
        QVERIFY(a.Create(name));
        QCOMPARE(a.LastErr(), 0);
        QVERIFY(a.IsNull());
        QCOMPARE(a.Data(), QString());
        a.setData(QStringLiteral("Call Mr. Müller at 10"));

        // b opens the block a created under the same name, so it reads a's text, and SetNull
        // through b empties what a sees.
        CSharedString b;
        QVERIFY(b.Create(name));
        QCOMPARE(b.Data(), QStringLiteral("Call Mr. Müller at 10"));
        QVERIFY(!b.IsNull());
        b.SetNull();
        QVERIFY(a.IsNull());
        QCOMPARE(a.Data(), QString());

        CSharedString c;
        QVERIFY(c.Create(uniqueName()));
        QVERIFY(c.IsNull());
    }

    // The block holds the text in code page 1252, one byte a character:
    // what 1252 has comes back as written, anything else as "?".
    void textInCodePage1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("back");
        // Each row checks both the text read back and the exact bytes stored; characters outside
        // the code page turn into '?' before storage.
        QTest::newRow("euro sign") << QStringLiteral("5 €") << QByteArray("5 \x80") << QStringLiteral("5 €");
        QTest::newRow("typographic marks") << QStringLiteral("„Öl“ – ‰…") << QByteArray("\x84\xD6l\x93 \x96 \x89\x85")
                                           << QStringLiteral("„Öl“ – ‰…");
        QTest::newRow("outside the code page") << QStringLiteral("Жx") << QByteArray("?x") << QStringLiteral("?x");
    }
    void textInCodePage1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, back);
        const QString name = uniqueName();
        CSharedString s;
        QVERIFY(s.Create(name));
        s.setData(text);
        QCOMPARE(s.Data(), back);
        // The raw block is named with this prefix plus the holder's name; it starts with a
        // little-endian 32-bit byte count, and the text follows from offset 4, so "5 €" gives a
        // count of 3.
        QSharedMemory raw(QStringLiteral("Telvora.SharedString.") + name);
        QVERIFY(raw.attach(QSharedMemory::ReadOnly));
        const auto *view = static_cast<const char *>(raw.constData());
        QCOMPARE(qFromLittleEndian<qint32>(view), qint32(bytes.size()));
        QCOMPARE(QByteArray(view + 4, bytes.size()), bytes);
    }

    void longTextIsCutToTheBlock()
    {
        CSharedString s;
        QVERIFY(s.Create(uniqueName()));
        // 70000 characters exceed the block, and since each character takes one byte, the text
        // read back is exactly MaxTextBytes long.
        s.setData(QString(70000, u'x'));
        QCOMPARE(s.Data().size(), CSharedString::MaxTextBytes);
    }

    void noBlock_data()
    {
        QTest::addColumn<bool>("triedEmptyName");
        QTest::newRow("never created") << false;
        QTest::newRow("empty name") << true;
    }
    void noBlock()
    {
        QFETCH(bool, triedEmptyName);
        CSharedString s;
        if (triedEmptyName)
            QVERIFY(!s.Create(QString()));
        QCOMPARE(s.Data(), QString());
        QCOMPARE(s.LastErr(), CSharedString::ErrNoBlock);
        // Every operation on a holder with no block, a read, a test, a clear or a write, sets
        // ErrNoBlock, and IsNull then answers false rather than true.
        CSharedString t;
        QVERIFY(!t.IsNull());
        QCOMPARE(t.LastErr(), CSharedString::ErrNoBlock);
        CSharedString u;
        u.SetNull();
        QCOMPARE(u.LastErr(), CSharedString::ErrNoBlock);
        CSharedString v;
        v.setData(QStringLiteral("lost"));
        QCOMPARE(v.LastErr(), CSharedString::ErrNoBlock);
    }
};

QTEST_MAIN(TestPendingCalls)
#include "tst_pendingcalls.moc"
