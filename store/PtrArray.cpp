/*
 * Keeps each page's field controls as an ordered list of weak references, keyed by each control's
 * Index, so a control destroyed elsewhere drops out of controls() on its own. ptrArray holds the
 * ten pages in a fixed array, and colMain points at them in order. Add registers controls, Show
 * and HideAll change visibility, SetNext and SetFirst move the focus, and Remove and ClearAll
 * unload controls through their indexed set. The registration counter is kept apart from the page
 * sizes: GetCount sums the pages, while counter() follows the calls.
 */
#include "store/PtrArray.h"

#include "platform/ControlArray.h"

namespace tv {

// ---- PtrPage

int PtrPage::find(const QString &key) const
{
    // Linear search by exact key. Because Add refuses duplicates, the first match is the only one.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return i;
    }
    return -1;
}

QWidget *PtrPage::Item(const QString &key) const
{
    const int pos = find(key);
    return pos < 0 ? nullptr : m_entries[pos].control.data();
}

void PtrPage::Add(QWidget *control, const QString &key)
{
    if (find(key) >= 0)
        throw ControlError(ControlError::DuplicateKey,
                           QStringLiteral("This key is already associated with an element of this collection"));
    m_entries.append(Entry{key, control});
}

void PtrPage::Remove(const QString &key)
{
    // A key that is not on the page leaves the page unchanged.
    const int pos = find(key);
    if (pos >= 0)
        m_entries.removeAt(pos);
}

QList<QWidget *> PtrPage::controls() const
{
    QList<QWidget *> result;
    for (const Entry &e : m_entries) {
        // Once its control is destroyed the QPointer is null. Such an entry stays on the page but
        // is skipped here, and so also by HideAll, Show and the focus moves.
        if (e.control)
            result.append(e.control.data());
    }
    return result;
}

// ---- ptrArray

ptrArray::ptrArray()
{
    // colMain holds pointers into m_pages, which is why ptrArray cannot be copied: a copy's list
    // would point at the original's pages.
    for (PtrPage &page : m_pages)
        m_main.append(&page);
}

void ptrArray::HideAll()
{
    for (PtrPage *page : m_main) {
        for (QWidget *w : page->controls())
            w->setVisible(false);
    }
}

void ptrArray::AddCount()
{
    ++m_count;
}

void ptrArray::DecCount()
{
    if (m_count > 0)
        --m_count;
}

void ptrArray::Add(qint32 i, QWidget *objTemp)
{
    // Outside pages 1..10 nothing is stored, yet the counter still rises, so counter() can exceed
    // GetCount().
    if (validPage(i)) {
        if (!objTemp || !ControlArrayBase::arrayOf(objTemp))
            throw ControlError(ControlError::NotAControl, QStringLiteral("Object doesn't support this property or method"));
        // Example: NameText(12) on page 3 is stored under the key "12". Registering it on page 3
        // again throws DuplicateKey before anything changes.
        colAr(i).Add(objTemp, QString::number(ControlArrayBase::indexOf(objTemp)));
    }
    ++m_count;
}

void ptrArray::Remove(qint32 i)
{
    if (validPage(i) && !colAr(i).isEmpty()) {
        PtrPage &page = colAr(i);
        // The last registered entry is removed, whatever its Index. A control already destroyed is
        // only taken off the page. The counter drops even when the page is invalid or empty.
        const int last = page.Count() - 1;
        if (QWidget *w = page.Item(last))
            ControlArrayBase::unloadControl(w);
        page.RemoveAt(last);
    }
    DecCount();
}

void ptrArray::Show(qint32 i)
{
    if (!validPage(i))
        return;
    for (QWidget *w : colAr(i).controls())
        w->setVisible(true);
}

qint32 ptrArray::GetCount() const
{
    qint32 n = 0;
    for (const PtrPage *page : m_main)
        n += page->Count();
    return n;
}

std::optional<qint32> ptrArray::GetNum(qint32 i) const
{
    if (!validPage(i))
        return std::nullopt;
    return colAr(i).Count();
}

void ptrArray::SetNext(qint16 Index, qint32 intCur)
{
    if (!validPage(intCur))
        return;
    const QList<QWidget *> controls = colAr(intCur).controls();
    if (controls.isEmpty())
        return;
    // Example: on a page holding Index 3, 4 and 7, Index 4 moves the focus to 7 and Index 7 wraps
    // round to 3. An Index that is not on the page also goes to 3.
    bool found = false;
    for (QWidget *w : controls) {
        if (found) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        if (ControlArrayBase::indexOf(w) == Index)
            found = true;
    }
    controls.first()->setFocus(Qt::TabFocusReason);
}

void ptrArray::SetPrev(qint16 Index, qint32 intCur)
{
    SetNext(Index, intCur);
}

void ptrArray::ClearAll()
{
    for (int p = 1; p <= PageCount; ++p) {
        PtrPage &page = colAr(p);
        // This is a copy, because Remove below changes the page's list during the walk.
        const QList<PtrPage::Entry> entries = page.entries();
        for (const PtrPage::Entry &e : entries) {
            // The designed element stays with its window; failures to
            // unload leave the control as it is and the walk goes on.
            try {
                // Only Index 0 on page 1 is spared from unloading. Every entry is still taken off
                // its page, and the counter is left unchanged.
                if (e.control && !(p == 1 && ControlArrayBase::indexOf(e.control) == 0))
                    ControlArrayBase::unloadControl(e.control);
            } catch (const ControlError &) {
            }
            page.Remove(e.key);
        }
    }
}

void ptrArray::SetFirst(qint32 i)
{
    if (!validPage(i))
        return;
    const QList<QWidget *> controls = colAr(i).controls();
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::TabFocusReason);
}

}  // namespace tv
