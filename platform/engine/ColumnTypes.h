// Inside the engine: column types as it declares them in the file.
#pragma once

#include "platform/engine/Dao.h"
#include "platform/engine/FileDescription.h"

#include <string>

namespace dao {

// Type of a column as the engine declares it in the file ("LONG INTEGER",
// "TEXT(150)", "TEXT(255,1)" for text that accepts the zero-length string).
struct ColumnType
{
    int type = dbText;
    int size = 0;
    bool allowZeroLength = false;
    // The key column the type is of: Null and fractions are refused. Set
    // where a write is checked.
    const KeyColumn *required = nullptr;
};
ColumnType parseDeclType(const char *decl);
std::string declType(const Field &f);
// A column's definition as the engine writes it in CREATE TABLE and ADD COLUMN.
std::string columnDdl(const Field &f);

}  // namespace dao
