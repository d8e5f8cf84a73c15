// The queue of pending telephone calls of the calling features, with the
// check that runs once the dial interval has passed. Nothing in this
// edition creates one; the calling features are built on it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <functional>

namespace tv {

class CallsDay
{
public:
    CallsDay();

    QList<QVariant> CallsCollection;   // the queued calls, first queued first
    qint32 Interval = 0;               // seconds after BeginDial before check acts
    qint32 intCountTel = 0;            // kept for the calling features
    qint32 CurrentDial = 0;            // 1-based position of the current call, 0 for none

    void Add(const QVariant &obj);
    // Once Interval seconds have passed since BeginDial: CurrentDial becomes
    // 0 for an empty queue, and 1 when it points past the last call.
    void check();
    void BeginDial();
    void RemoveAll();
    // 1 when the queue holds no call, otherwise 0.
    qint32 IsNull() const;

    // The clock BeginDial and check read (tests set their own).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    Clock m_clock;
    QDateTime m_dialStart;   // invalid until BeginDial
};

}  // namespace tv
