// Table and column names as the file spells them, found without regard
// to the case of any letter (SQLite folds ASCII letters only).
#include "platform/engine/EngineInternal.h"

namespace dao {

namespace {
// Whether every character is below 0x80; an empty name counts as ASCII, so spellName hands it back
// unchanged.
bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

// Fills both folded-name maps once and keeps them until something else clears spellingsRead, so
// later callers read the cached maps.
void DatabaseImpl::readSpellings()
{
    if (spellingsRead)
        return;
    tableSpellings.clear();
    nameSpellings.clear();
    QStringList tables;
    CachedStatement st = prepare("SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid");
    while (nextRow(st))
        tables << columnText(st.stmt, 0);
    release(st);
    // Tables go in before any column, so the contains check below keeps a table's spelling over a
    // column whose name folds the same way.
    for (const QString &table : tables) {
        tableSpellings.insert(table.toCaseFolded(), table);
        nameSpellings.insert(table.toCaseFolded(), table);
    }
    for (const QString &table : tables) {
        st = prepare("SELECT name FROM pragma_table_info(?1)");
        bindValue(st.stmt, 1, table);
        while (nextRow(st)) {
            const QString column = columnText(st.stmt, 0);
            // The first spelling met wins, in table rowid order and then column order; e.g. "Name"
            // in the first table beats "NAME" in the second.
            if (!nameSpellings.contains(column.toCaseFolded()))
                nameSpellings.insert(column.toCaseFolded(), column);
        }
        release(st);
    }
    spellingsRead = true;
}

std::vector<std::pair<QString, ColumnType>> DatabaseImpl::columnsOf(const QString &table)
{
    std::vector<std::pair<QString, ColumnType>> out;
    CachedStatement st = prepare("SELECT name, type FROM pragma_table_info(?1)");
    bindValue(st.stmt, 1, table);
    while (nextRow(st)) {
        const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 1));
        out.emplace_back(columnText(st.stmt, 0), parseDeclType(type));
    }
    release(st);
    return out;
}

// NOCASE only matches ASCII letters, so a name like "Ä" stored as "ä" is found only through the
// case-folded map.
std::optional<QString> DatabaseImpl::actualTableName(const QString &name)
{
    CachedStatement st = prepare("SELECT name FROM sqlite_schema WHERE type='table' AND name = ?1 COLLATE NOCASE");
    bindValue(st.stmt, 1, name);
    std::optional<QString> actual;
    if (nextRow(st))
        actual = columnText(st.stmt, 0);
    release(st);
    if (!actual && !isAscii(name)) {
        // SQLite folds ASCII letters only.
        readSpellings();
        const auto it = tableSpellings.constFind(name.toCaseFolded());
        if (it != tableSpellings.constEnd())
            actual = *it;
    }
    return actual;
}

QString DatabaseImpl::spellName(const QString &name)
{
    if (isAscii(name))
        return name;   // SQLite finds it whatever the case of its letters
    readSpellings();
    // Falls back to the given name when neither a table nor a column folds to it.
    return nameSpellings.value(name.toCaseFolded(), name);
}

}  // namespace dao
