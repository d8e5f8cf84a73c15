// The field-control registry of a paged window.
//
// A window that shows fields page by page keeps two registries, one for
// the captions and one for the inputs. It registers each control under
// its page (1 to 10) when it creates it, shows a page by HideAll followed
// by Show(page), moves the focus on Enter with SetNext and destroys its
// run-time controls with ClearAll when it closes. The registry owns no
// control; only Remove and ClearAll destroy controls, through the
// control's indexed set (platform/ControlArray.h).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tv {

// One page: controls in registration order, each under the key = the
// decimal text of its Index, so a page holds one control per Index.
class PtrPage
{
public:
    struct Entry
    {
        QString key;
        QPointer<QWidget> control;
    };

    int Count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Control at position pos (0-based), nullptr when it was destroyed.
    QWidget *Item(int pos) const { return m_entries.at(pos).control.data(); }
    QWidget *Item(const QString &key) const;
    bool contains(const QString &key) const { return find(key) >= 0; }
    // Appends under key; throws ControlError(DuplicateKey) when the key is
    // taken, leaving the page as it was.
    void Add(QWidget *control, const QString &key);
    void Remove(const QString &key);
    void RemoveAt(int pos) { m_entries.removeAt(pos); }
    const QList<Entry> &entries() const { return m_entries; }
    // Registered controls in order (controls destroyed elsewhere are left out).
    QList<QWidget *> controls() const;

private:
    int find(const QString &key) const;
    QList<Entry> m_entries;
};

class ptrArray
{
public:
    static constexpr int PageCount = 10;

    ptrArray();
    ptrArray(const ptrArray &) = delete;
    ptrArray &operator=(const ptrArray &) = delete;

    // Page lists colAr1 .. colAr10 and colMain, the ten page lists in order.
    PtrPage &colAr(int page) { return m_pages[page - 1]; }
    const PtrPage &colAr(int page) const { return m_pages[page - 1]; }
    PtrPage &colAr1() { return colAr(1); }
    PtrPage &colAr2() { return colAr(2); }
    PtrPage &colAr3() { return colAr(3); }
    PtrPage &colAr4() { return colAr(4); }
    PtrPage &colAr5() { return colAr(5); }
    PtrPage &colAr6() { return colAr(6); }
    PtrPage &colAr7() { return colAr(7); }
    PtrPage &colAr8() { return colAr(8); }
    PtrPage &colAr9() { return colAr(9); }
    PtrPage &colAr10() { return colAr(10); }
    const QList<PtrPage *> &colMain() const { return m_main; }

    // Hides every registered control of all pages.
    void HideAll();
    void AddCount();
    void DecCount();
    // Registers objTemp on page i (1..10) under its Index; any other page
    // stores nothing. A second control with the same Index on one page is
    // refused with ControlError(DuplicateKey); a control that belongs to
    // no indexed set with ControlError(NotAControl).
    void Add(qint32 i, QWidget *objTemp);
    // Unloads the last control of page i and takes it off the page.
    void Remove(qint32 i);
    // Shows every control of page i; other pages are left as they are.
    void Show(qint32 i);
    // Controls on all pages together.
    qint32 GetCount() const;
    // Controls on page i; nothing for a page outside 1..10.
    std::optional<qint32> GetNum(qint32 i) const;
    // Moves the focus to the control after the one with that Index on page
    // intCur, wrapping to the first control of the page.
    void SetNext(qint16 Index, qint32 intCur);
    // Same as SetNext.
    void SetPrev(qint16 Index, qint32 intCur);
    // Unloads the registered run-time controls and empties every page;
    // designed controls (Index 0) stay.
    void ClearAll();
    // Gives the focus to the first control of page i, if it has one.
    void SetFirst(qint32 i);

    // Registration counter (raised by Add and AddCount, lowered by Remove
    // and DecCount, never below 0).
    qint32 counter() const { return m_count; }

private:
    static bool validPage(qint32 i) { return i >= 1 && i <= PageCount; }

    PtrPage m_pages[PageCount];
    QList<PtrPage *> m_main;
    qint32 m_count = 0;
};

}  // namespace tv
