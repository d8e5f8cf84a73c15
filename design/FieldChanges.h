// Changes to the design of the open card file: adding a field to a page
// and deleting a field, each with everything that belongs to the field
// (its MainData column, its Location row, the value list of a text field,
// the reminder columns of a date field).
//
// Each change runs in one transaction: it either completes or leaves the
// card file exactly as it was.
#pragma once

#include <QString>

namespace tv {

// Why a name cannot be given to a new field.
enum class NewFieldNameProblem {
    None,
    Empty,           // nothing but blanks
    ForbiddenChar,   // holds one of ForbiddenNameChars()
    ControlChar,     // holds a control character (HasControlChar)
    Taken,           // a column, table or reserved name of the file already has it
};

// Checks the trimmed name for a new field of type (FieldTypePos) against
// the open card file. Names are compared as the engine compares them,
// without regard to letter case: the MainData columns (the card number,
// the main field, every field, Remarks), the value-list table a text field
// would need, and the reminder columns a date field would need (including
// D + "Agents" of every date field D). Engine errors pass to the caller.
NewFieldNameProblem CheckNewFieldName(const QString &name, int type);

// Adds the field name (trimmed) of type (FieldTypePos) to page (1..10):
// its MainData column after every existing column (Text of the default
// size, Long, Boolean or Date), its Location row after every existing row,
// and for a text field the value-list table name + "T" (with the table
// property "Replicable" = "T"), for a date field the reminder columns and
// its SupportRemainder row. The name is checked first (CheckNewFieldName);
// a refused name throws dao::EngineError(AlreadyExists or General) and
// changes nothing. Any failure rolls the whole change back.
void AddDesignField(const QString &name, qint32 page, int type);

// Deletes the field named name (trimmed): every saved query of the file,
// the field's Location row, the value-list table of a text field, its
// MainData column with its values in every card, its reminder columns, and
// the page-name rows of pages left without fields. The first field of the
// file cannot be deleted here (the caller refuses it). Any failure rolls
// the whole change back and passes the error on.
void DeleteDesignField(const QString &name);

// Deletes the page-name rows of pages 1..10 that hold no field row.
// Engine errors pass to the caller.
void DeleteEmptyPageRows();

}  // namespace tv
