/*
 * Loads the program's strings from a built-in UTF-8 file into a table, read once on first use, and
 * registers the built-in resources once.
 */
#include "shell/StringTable.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

// Q_INIT_RESOURCE has to be called outside any namespace, hence this global helper.
static void initTelvoraResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace tv {

void InitResources()
{
    // A function-local static runs its initialiser only on the first call, so the resources are
    // registered exactly once.
    static const bool done = (initTelvoraResources(), true);
    Q_UNUSED(done);
}

namespace {

QHash<int, QString> loadTable()
{
    InitResources();
    QHash<int, QString> table;
    QFile f(QStringLiteral(":/strings.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Lines without a tab, or with nothing before it, are skipped, as is an id that is not a
        // number. "11001\tOpen" maps 11001 to "Open", and a repeated id keeps its last line.
        if (tab <= 0)
            continue;
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (ok)
            table.insert(id, line.mid(tab + 1));
    }
    return table;
}

}  // namespace

QString LoadResString(int id)
{
    // If the file cannot be opened the table stays empty and every id gives the empty text.
    static const QHash<int, QString> table = loadTable();
    return table.value(id);
}

}  // namespace tv
