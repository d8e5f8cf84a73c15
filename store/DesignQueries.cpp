#include "store/DesignQueries.h"

#include "store/Global.h"

#include <QSet>

#include <limits>

namespace tv {

bool QueryExists(const QString &name)
{
    const QString wanted = name.trimmed();
    auto queries = Db.QueryDefs();
    const int n = queries.Count();
    for (int i = 0; i < n; ++i) {
        if (queries[i].Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TableExists(const QString &name)
{
    const QString wanted = name.trimmed();
    const QStringList names = Db.TableDefs().names();
    for (const QString &table : names) {
        if (table.trimmed() == wanted)
            return true;
    }
    return false;
}

QString GetMainFieldName()
{
    try {
        dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * FROM Location where Tab = 0 AND Type = 0"));
        QString result;
        if (!rs.Eof())
            result = rs.Fields(QStringLiteral("Name")).toString();
        rs.Close();
        return result;
    } catch (...) {
        return QString();
    }
}

qint32 GetFieldType(const QString &name)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("SELECT * FROM LOCATION WHERE Name = ?"), QVariantList{name});
    qint32 type = -1;
    if (!rs.Eof())
        type = rs.Fields(QStringLiteral("Type")).toInt();
    rs.Close();
    return type;
}

QString GetCardName(qint32 card)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData where [Index@] = ?"), QVariantList{card});
    if (rs.Eof()) {
        rs.Close();
        return QString();
    }
    const QVariant name = rs.Fields(GetMainFieldName());
    rs.MoveNext();
    const bool single = rs.Eof();
    rs.Close();
    return single ? name.toString() : QString();
}

qint32 GetNextCardIndex()
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData ORDER BY [Index@] DESC"));
    if (rs.Eof()) {
        rs.Close();
        return 1;
    }
    const qint64 highest = rs.Fields(0).toLongLong();
    rs.Close();
    if (highest >= std::numeric_limits<qint32>::max())
        throw dao::EngineError(dao::EngineError::Overflow,
                               QStringLiteral("There is no card number after %1.").arg(highest));
    return qint32(highest + 1);
}

qint32 GetFirstFreeIndex()
{
    // 1 when it is free; otherwise the number after the lowest used number
    // whose successor is free. Both lookups go through the unique index on
    // Index@, and the scan stops at the first gap.
    dao::Recordset one = Db.OpenRecordset(QStringLiteral("Select [Index@] from MainData where [Index@] = 1"));
    const bool oneUsed = !one.Eof();
    one.Close();
    if (!oneUsed)
        return 1;

    dao::Recordset rs = Db.OpenRecordset(QStringLiteral(
        "Select a.[Index@] from MainData AS a where a.[Index@] >= 1 AND NOT EXISTS "
        "(Select b.[Index@] from MainData AS b where b.[Index@] = a.[Index@] + 1) "
        "ORDER BY a.[Index@]"));
    // Card 1 exists, so the highest card always leaves a gap after it.
    const qint64 before = rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    rs.Close();
    if (before < 1 || before >= std::numeric_limits<qint32>::max())
        throw dao::EngineError(dao::EngineError::Overflow, QStringLiteral("There is no free card number."));
    return qint32(before + 1);
}

bool CardExists(qint32 card)
{
    dao::Recordset rs = Db.OpenRecordset(QStringLiteral("Select * from MainData Where [Index@] = ?"), QVariantList{card});
    const bool found = !rs.Eof();
    rs.Close();
    return found;
}

namespace {
// The name indexes that could not be made since the card file was opened:
// a file another copy keeps locked is not waited for at every check.
QSet<QString> &nameIndexesFailed()
{
    static QSet<QString> failed;
    return failed;
}
}  // namespace

void EnsureNameIndex(const QString &field)
{
    if (!Db.isOpen() || Db.inTransaction() || field.isEmpty())
        return;
    const QString key = Db.Name() + u'\n' + field.toLower();
    if (nameIndexesFailed().contains(key))
        return;
    try {
        Db.EnsureLookupIndex(QStringLiteral("MainData"), field);
    } catch (const dao::EngineError &) {
        nameIndexesFailed().insert(key);
        // A file that cannot take the index (read-only, locked) is searched
        // row by row.
    }
}

void EnsureFindIndexes()
{
    if (!Db.isOpen() || Db.inTransaction())
        return;
    try {
        const QString main = GetMainFieldName();
        if (!main.isEmpty())
            Db.EnsureFindIndex(QStringLiteral("MainData"), main);
        QString telephone;
        if (TableExists(QStringLiteral("tOptions"))) {
            dao::Recordset opt = Db.OpenRecordset(QStringLiteral("Select tVal from tOptions WHERE txtKey = ?"), dao::dbOpenSnapshot,
                                                  QVariantList{QStringLiteral("FieldDial")});
            if (!opt.Eof())
                telephone = opt.Fields(0).toString();
            opt.Close();
        }
        if (!telephone.isEmpty())
            Db.EnsureFindIndex(QStringLiteral("MainData"), telephone);
        for (const char *field : {"Name", "1", "7", "8", "9", "10"})
            Db.EnsureFindIndex(QStringLiteral("Agent"), QString::fromLatin1(field));
    } catch (const dao::EngineError &) {
        // A file that cannot take them (locked by another program, full
        // disk) is searched row by row.
    }
}

void OnDatabaseOpened()
{
    // The reminder rows and price lists of a card are found by its number,
    // a card by its name; keep those lookups from reading the whole table.
    // Nothing a reader sees changes.
    nameIndexesFailed().clear();
    for (const QString &table : {QStringLiteral("TableDatesRemainder"), QStringLiteral("PriceList")}) {
        try {
            if (Db.isOpen())
                Db.EnsureLookupIndex(table, QStringLiteral("Index"));
        } catch (const dao::EngineError &) {
            // A file that cannot take the index (read-only, locked) works without it.
        }
    }
    EnsureNameIndex(GetMainFieldName());
    EnsureFindIndexes();
}

}  // namespace tv
