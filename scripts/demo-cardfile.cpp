// Writes a small card file for the README screenshot: a shop list with a
// few cards and contacts. Built and run by scripts/screenshot.sh.
// Usage: demo-cardfile PATH
#include "platform/engine/Dao.h"
#include "store/CardFileBuilder.h"
#include "store/CardFileFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

// Returns 2 without writing anything when no PATH is given.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The engine learns the card file's format before any file is written.
    tv::DescribeCardFiles();
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Removes any file left from an earlier run, so WriteCardFile starts from nothing.
    QFile::remove(path);

    tv::CardFileDesign d;
    d.mainField = QStringLiteral("Company");
    d.pageNames[0] = QStringLiteral("General");
    // Four fields of text, number, yes/no and date kind, in the order the INSERT below names them.
    d.fields = {{1, QStringLiteral("City"), tv::FieldText},
                {1, QStringLiteral("Employees"), tv::FieldNumber},
                {1, QStringLiteral("Active customer"), tv::FieldYesNo},
                {1, QStringLiteral("Next visit"), tv::FieldDate}};
    tv::WriteCardFile(path, d);

    dao::Database db = dao::DBEngine::OpenDatabase(path);
    // The card numbers need not be consecutive. The last one, 1204, is the card both Agent rows
    // below name in [Index].
    const struct { int n; const char *company, *city; } cards[] = {
        {1, "Harbour Lights Ltd", "Bristol"}, {2, "Northwind Bakery", "Leeds"},
        {5, "Blue Fern Gardens", "York"},     {1204, "Copperfield & Sons", "Bath"},
    };
    for (const auto &c : cards)
        db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [Company], [City], [Employees], [Active customer], [Next visit], [Remarks]) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {c.n, QString::fromUtf8(c.company), QString::fromUtf8(c.city), 12, true,
                    QDateTime(QDate(2026, 12, 4), QTime(0, 0)), QStringLiteral(" ")});
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1], [6], [7], [9], [Activ]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {1204, QStringLiteral("Mary"), QStringLiteral("Copperfield"), QStringLiteral("Buyer"),
                QStringLiteral("0117 496 0321"), QStringLiteral("07700 900461"), true});
    // This contact leaves column [9] out of the insert, so it receives no value there.
    db.Execute(QStringLiteral("INSERT INTO Agent ([Index], [Name], [1], [6], [7], [Activ]) VALUES (?, ?, ?, ?, ?, ?)"),
               {1204, QStringLiteral("Tom"), QStringLiteral("Hale"), QStringLiteral("Owner"),
                QStringLiteral("0117 496 0999"), false});
    // Closes the database before exit, so the file is finished when the program returns.
    db.Close();
    return 0;
}
