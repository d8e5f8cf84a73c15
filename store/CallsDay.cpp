#include "store/CallsDay.h"

namespace tv {

CallsDay::CallsDay()
    : m_clock([] { return QDateTime::currentDateTime(); })
{
}

void CallsDay::Add(const QVariant &obj)
{
    CallsCollection.append(obj);
}

void CallsDay::check()
{
    if (!m_dialStart.isValid())
        return;
    // The start keeps its date, so an interval that runs over midnight
    // still ends after the same number of seconds.
    if (m_clock() <= m_dialStart.addSecs(Interval))
        return;
    if (CallsCollection.isEmpty())
        CurrentDial = 0;
    else if (CurrentDial != 0 && CurrentDial > CallsCollection.size())
        CurrentDial = 1;
}

void CallsDay::BeginDial()
{
    m_dialStart = m_clock();
}

void CallsDay::RemoveAll()
{
    const qsizetype n = CallsCollection.size();
    for (qsizetype i = 0; i < n; ++i)
        CallsCollection.removeFirst();
}

qint32 CallsDay::IsNull() const
{
    return CallsCollection.isEmpty() ? 1 : 0;
}

}  // namespace tv
