#include "store/NameChecks.h"

#include "platform/MsgBox.h"
#include "store/Global.h"

namespace tv {

namespace {
// Names and patterns reach the engine as bound values, so a name holding
// an apostrophe, "%", "_", "*" or "[" is compared as it is.
dao::Recordset openByName(const QString &value, const QString &field)
{
    return Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [%1] = ?").arg(field),
                            dao::dbOpenDynaset, {value.trimmed()});
}

dao::Recordset openSimilar(const QString &value, const QString &field)
{
    const int blank = value.indexOf(QLatin1Char(' '));
    const QString firstWord = (blank < 0 ? value : value.left(blank)).trimmed();
    return Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [%1] Like ?").arg(field),
                            dao::dbOpenDynaset,
                            {QStringLiteral("*") + dao::LikeEscape(firstWord) + QStringLiteral("*")});
}

// Whether the result holds a card other than the current one.
bool holdsOtherCard(dao::Recordset &rs)
{
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant index = rs.Fields(0);
        if (!index.isNull() && index.toLongLong() != CurrentCardIndex)
            return true;
    }
    return false;
}
}  // namespace

QString ForbiddenNameChars()
{
    return QStringLiteral(",.\\[]{}/<>~`:;()|!%^&*'?\"");
}

bool IsInvalidNameChar(const QString &s)
{
    return ForbiddenNameChars().indexOf(s, 0, Qt::CaseSensitive) >= 0;
}

bool CheckNameUniqueEdit(QString &value, const QString &field)
{
    bool duplicate = false;
    try {
        dao::Recordset rs = openByName(value, field);
        duplicate = holdsOtherCard(rs);
        rs.Close();
    } catch (const std::exception &) {
        return false;
    }
    if (!duplicate)
        return false;
    value.clear();
    MsgBox(QStringLiteral("This name already exists!"), vbOKOnly);
    return true;
}

bool CheckNameUniqueNew(QString &value, const QString &field)
{
    bool found = false;
    try {
        dao::Recordset rs = openByName(value, field);
        found = !rs.Eof();
        rs.Close();
    } catch (const std::exception &) {
        return false;
    }
    if (!found)
        return false;
    value.clear();
    MsgBox(QStringLiteral("This name already exists! "), vbOKOnly);
    return true;
}

bool HasSimilarNameEdit(const QString &value, const QString &field)
{
    try {
        dao::Recordset rs = openSimilar(value, field);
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
        const bool similar = !rs.Eof();
        rs.Close();
        return similar;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace tv
