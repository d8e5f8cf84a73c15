// Writes a new card file from a design: the design rows, the cards table,
// one value-list table per text field, the reminder tables and the fixed
// tables, in that order.
#pragma once

#include <QString>
#include <QVector>

#include <array>
#include <stdexcept>

namespace dao {
class Database;
class TableDef;
}

namespace tv {

// Field types in the order of the design lists; Location.Type is the
// position plus 2.
enum FieldTypePos { FieldText = 0, FieldNumber = 1, FieldYesNo = 2, FieldDate = 3 };

constexpr int DesignPageCount = 10;
constexpr int MaxDesignFields = 100;

struct DesignField
{
    int page = 1;        // 1..10
    QString name;        // trimmed when written
    int type = FieldText;  // FieldTypePos
};

// A card-file design as the creation wizard collects it. Fields of a page
// keep their order in the list; pages may be listed in any order, since
// the file is always written page by page from 1 to 10.
struct CardFileDesign
{
    QString mainField;
    std::array<QString, DesignPageCount> pageNames;   // element 0 is page 1; blank means no name
    QVector<DesignField> fields;
};

// Why a design cannot be written. field is the position in
// CardFileDesign::fields of the field at fault, MainFieldAtFault for the
// main field, or NoFieldAtFault for the design as a whole.
class DesignError : public std::runtime_error
{
public:
    static constexpr int MainFieldAtFault = -1;
    static constexpr int NoFieldAtFault = -2;
    DesignError(const QString &message, int field);
    const QString &message() const { return m_message; }
    int field() const { return m_field; }

private:
    QString m_message;
    int m_field;
};

// Throws DesignError for a design that cannot be written as a card file;
// returns quietly for a sound one.
void CheckCardFileDesign(const CardFileDesign &design);

// Checks the design, then creates the card file at path and writes every
// table of a new card file. Throws DesignError for a refused design (no file
// is created) and dao::EngineError when the engine fails (a file that
// already exists is left alone; a file this call created is removed).
// Leaves Db and the rest of the open-file state untouched.
void WriteCardFile(const QString &path, const CardFileDesign &design);

// The tables of a card file as the builder writes them, as far as the
// design rows of db tell them (the cards table and the tables of its fields
// only when the design can be read). A repair makes lost tables from these.
QVector<dao::TableDef> CardFileTables(dao::Database &db);

// Makes the freshly written card file at path the open card file: opens it
// as Db (closing the file open before), names it in CurrentDbPath and
// CurrentDbTitle, clears NoDatabase and sets CurrentCardIndex to 1. When
// the file cannot be opened the error passes on and the state is unchanged.
void AdoptNewCardFile(const QString &path);

}  // namespace tv
