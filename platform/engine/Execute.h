// Inside the engine: how a statement of the program's SQL that changes
// rows is run.
#pragma once

#include "platform/engine/ColumnTypes.h"

#include <QString>

#include <string>
#include <vector>

namespace dao {

// The statement, with the columns it writes returned so that the values
// they received can be checked against the column rules.
struct WritePlan
{
    QString table;   // the table written, as the file names it
    std::string sql;
    std::vector<QString> names;
    std::vector<ColumnType> types;
    bool returnsRowid = false;   // it returns the row id of each row written (last)
};

}  // namespace dao
