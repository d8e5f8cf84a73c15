// Card files for the main-window tests: made by the builder, filled with
// cards, contacts and reminder rows through the engine.
#pragma once

#include "TestSupport.h"
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

namespace tvtest {

// Main field "Company"; page 1: "City" (text) and "Visit" (date).
inline tv::CardFileDesign fixtureDesign()
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    d.fields = {{1, QStringLiteral("City"), tv::FieldText}, {1, QStringLiteral("Visit"), tv::FieldDate}};
    return d;
}

inline QString cardName(qint32 n)
{
    return QStringLiteral("Card %1").arg(n);
}

// Adds cards named "Card <n>" to an open card file.
inline void addCards(dao::Database &db, const QList<qint32> &cards)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("MainData"), dao::dbOpenTable);
    for (qint32 n : cards) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Index@"), n);
        rs.setValue(QStringLiteral("Company"), cardName(n));
        rs.setValue(QStringLiteral("City"), QStringLiteral(" "));
        rs.setValue(QStringLiteral("Remarks"), QStringLiteral(" "));
        rs.Update();
    }
    rs.Close();
}

// Writes a card file holding the given cards; the file is closed again.
inline QString makeCardFile(const QString &path, const QList<qint32> &cards)
{
    tv::WriteCardFile(path, fixtureDesign());
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    addCards(db, cards);
    db.Close();
    return path;
}

struct Contact
{
    qint32 card;
    QString first, last, position, tel1, tel2, cell;
    bool active = false;
};

inline void addContact(dao::Database &db, const Contact &c)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("Agent"), dao::dbOpenTable);
    rs.AddNew();
    rs.setValue(QStringLiteral("Index"), c.card);
    auto put = [&rs](const QString &col, const QString &v) {
        if (!v.isEmpty())
            rs.setValue(col, v);
    };
    put(QStringLiteral("Name"), c.first);
    put(QStringLiteral("1"), c.last);
    put(QStringLiteral("6"), c.position);
    put(QStringLiteral("7"), c.tel1);
    put(QStringLiteral("8"), c.tel2);
    put(QStringLiteral("9"), c.cell);
    rs.setValue(QStringLiteral("Activ"), c.active);
    rs.Update();
    rs.Close();
}

inline int countRows(dao::Database &db, const QString &sql, const QVariantList &params = {})
{
    dao::Recordset rs = db.OpenRecordset(sql, dao::dbOpenSnapshot, params);
    int n = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    rs.Close();
    return n;
}

inline QList<qint32> cardNumbers(dao::Database &db)
{
    QList<qint32> out;
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("Select [Index@] from MainData ORDER BY [Index@]"),
                                         dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        out.append(rs.Fields(0).toInt());
    rs.Close();
    return out;
}

// Cards of a closed card file.
inline QList<qint32> cardNumbersOf(const QString &path)
{
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    const QList<qint32> out = cardNumbers(db);
    db.Close();
    return out;
}

// Opens a card file as the program's open card file.
inline void openAsCurrent(const QString &path, qint32 card)
{
    tvtest::closeCardFile();
    tv::Db = dao::DBEngine::OpenDatabase(path);
    tv::NoDatabase = false;
    tv::CurrentDbPath = path;
    tv::CurrentDbTitle = path.mid(path.lastIndexOf(u'/') + 1);
    tv::CurrentCardIndex = card;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace tvtest
