/*
 * Checks card names against the names stored in MainData and guards the characters of field, page
 * and query names. Exact lookups bind the trimmed name after making sure a lookup index exists on
 * the column. Similar-name lookups bind a Like pattern built from the name's first word. Both read
 * back only Index@, and holdsOtherCard decides whether a row belongs to a card other than the one
 * being edited. The Check and HasSimilar wrappers turn any exception into false, so a check that
 * fails lets the name through.
 */
#include "store/NameChecks.h"

#include "platform/MsgBox.h"
#include "store/DesignQueries.h"
#include "store/Global.h"
#include "store/Utilities.h"

namespace tv {

namespace {
// Names and patterns reach the engine as bound values, so a name holding
// an apostrophe, "%", "_", "*" or "[" is compared as it is.
dao::Recordset openByName(const QString &value, const QString &field)
{
    // For a column whose index once failed on this file, this returns at once without retrying.
    EnsureNameIndex(field);   // a seek instead of reading every card
    return Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [%1] = ?").arg(field),
                            dao::dbOpenDynaset, {trimBlanks(value)});
}

dao::Recordset openSimilar(const QString &value, const QString &field)
{
    // Example: "Acme Trading Co" gives the first word "Acme" and the bound pattern "*" + escaped
    // "Acme" + "*". A value that starts with a blank gives an empty first word, so the pattern is
    // just the two wildcards.
    const int blank = value.indexOf(QLatin1Char(' '));
    const QString firstWord = trimBlanks(blank < 0 ? value : value.left(blank));
    return Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [%1] Like ?").arg(field),
                            dao::dbOpenDynaset,
                            {QStringLiteral("*") + dao::LikeEscape(firstWord) + QStringLiteral("*")});
}

// Whether the result holds a card other than except (any card, when none).
bool holdsOtherCard(dao::Recordset &rs, std::optional<qint64> except = CurrentCardIndex)
{
    // The default except is read from CurrentCardIndex at each call. With except 5, rows {5} give
    // false and rows {5, 9} give true. While except is set, a row whose Index@ is null never
    // counts as another card.
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant index = rs.Fields(0);
        if (!except || (!index.isNull() && index.toLongLong() != *except))
            return true;
    }
    return false;
}
}  // namespace

bool NameTaken(const QString &value, const QString &field, std::optional<qint64> except)
{
    dao::Recordset rs = openByName(value, field);
    const bool taken = holdsOtherCard(rs, except);
    rs.Close();
    return taken;
}

QString ForbiddenNameChars()
{
    return QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\"");
}

bool IsInvalidNameChar(const QString &s)
{
    // A text of several characters counts only when it appears as one unbroken run in the list.
    // For example, "()" is found but ")(" is not.
    return ForbiddenNameChars().indexOf(s, 0, Qt::CaseSensitive) >= 0;
}

bool HasControlChar(const QString &name)
{
    // Only code points below 32 count, so a name made only of printable characters passes.
    for (const QChar c : name)
        if (c.unicode() < 32)
            return true;
    return false;
}

QString ControlCharMessage()
{
    return QStringLiteral("A name cannot contain control characters (such as NUL, a tab or a line break).");
}

namespace {
bool refuseTakenName(QString &value, const QString &field, std::optional<qint64> except, const QString &message)
{
    // Any exception from the lookup, engine errors included, ends the check with false and no
    // message, so the name is accepted.
    try {
        if (!NameTaken(value, field, except))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // The value is cleared before the modal message appears, so the caller's text is already empty
    // when the user dismisses it.
    value.clear();
    MsgBox(message, vbOKOnly);
    return true;
}
}  // namespace

bool CheckNameUniqueEdit(QString &value, const QString &field)
{
    return refuseTakenName(value, field, CurrentCardIndex, TakenNameEdit());
}

bool CheckNameUniqueNew(QString &value, const QString &field)
{
    return refuseTakenName(value, field, std::nullopt, TakenNameNew());
}

QString TakenNameEdit()
{
    return QStringLiteral("This name already exists!");
}

QString TakenNameNew()
{
    return QStringLiteral("This name already exists! ");
}

bool HasSimilarNameEdit(const QString &value, const QString &field)
{
    try {
        dao::Recordset rs = openSimilar(value, field);
        // With its default argument, holdsOtherCard leaves out the current card, so a card's own
        // name is not reported as similar to itself.
        const bool similar = holdsOtherCard(rs);
        rs.Close();
        return similar;
    } catch (const std::exception &) {
        return false;
    }
}

bool HasSimilarNameNew(const QString &value, const QString &field)
{
    try {
        dao::Recordset rs = openSimilar(value, field);
        // Any matching row counts here, because no card is left out.
        const bool similar = !rs.Eof();
        rs.Close();
        return similar;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace tv
