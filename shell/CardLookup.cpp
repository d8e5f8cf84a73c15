/*
 * Finds which card number to show for a requested one, using up to three one-parameter queries on
 * the Index@ column of MainData in the shared Db. FindCardNear tries the exact number first, then
 * the nearest number in the direction of travel, then the nearest on the other side. Each lookup
 * goes through firstIndex, which keeps only the first row of a snapshot.
 */
#include "shell/CardLookup.h"

#include "store/Global.h"

namespace tv {

const char *const ExactCardSql = "Select [Index@] from MainData WHERE [Index@] = ?";
const char *const NearestAboveSql = "Select [Index@] from MainData WHERE [Index@] > ? ORDER BY [Index@]";
const char *const NearestBelowSql = "Select [Index@] from MainData WHERE [Index@] < ? ORDER BY [Index@] DESC";

namespace {

// First row's Index@ of a one-parameter query over MainData, or nothing.
std::optional<qint32> firstIndex(const char *sql, qint32 n)
{
    // The single "?" is bound to n, and the ORDER BY makes the first row the closest match on that
    // side.
    dao::Recordset rs = Db.OpenRecordset(QString::fromLatin1(sql), dao::dbOpenSnapshot, {QVariant(n)});
    std::optional<qint32> found;
    if (!rs.Eof())
        found = rs.Fields(0).toInt();
    rs.Close();
    return found;
}

std::optional<qint32> exact(qint32 n)
{
    return firstIndex(ExactCardSql, n);
}
std::optional<qint32> nearestAbove(qint32 n)
{
    return firstIndex(NearestAboveSql, n);
}
std::optional<qint32> nearestBelow(qint32 n)
{
    return firstIndex(NearestBelowSql, n);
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
    // With n equal to current there is no direction, so only the exact card counts.
    return std::nullopt;
}

}  // namespace tv
