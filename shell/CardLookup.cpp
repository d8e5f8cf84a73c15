#include "shell/CardLookup.h"

#include "store/Global.h"

namespace tv {

namespace {

// First row's Index@ of a one-parameter query over MainData, or nothing.
std::optional<qint32> firstIndex(const QString &sql, qint32 n)
{
    dao::Recordset rs = Db.OpenRecordset(sql, dao::dbOpenSnapshot, {QVariant(n)});
    std::optional<qint32> found;
    if (!rs.Eof())
        found = rs.Fields(0).toInt();
    rs.Close();
    return found;
}

// Each neighbour is one seek on the unique index of Index@.
std::optional<qint32> exact(qint32 n)
{
    return firstIndex(QStringLiteral("Select [Index@] from MainData WHERE [Index@] = ?"), n);
}
std::optional<qint32> nearestAbove(qint32 n)
{
    return firstIndex(QStringLiteral("Select [Index@] from MainData WHERE [Index@] > ? ORDER BY [Index@]"), n);
}
std::optional<qint32> nearestBelow(qint32 n)
{
    return firstIndex(QStringLiteral("Select [Index@] from MainData WHERE [Index@] < ? ORDER BY [Index@] DESC"), n);
}

}  // namespace

std::optional<qint32> FindCardNear(qint32 n, qint32 current)
{
    if (auto found = exact(n))
        return found;
    if (n > current) {
        if (auto found = nearestAbove(n))
            return found;
        return nearestBelow(n);
    }
    if (n < current) {
        if (auto found = nearestBelow(n))
            return found;
        return nearestAbove(n);
    }
    return std::nullopt;
}

}  // namespace tv
