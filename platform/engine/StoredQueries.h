// Inside the engine: the table stored queries are kept in.
#pragma once

namespace dao {

// The engine's table of stored queries, with the columns it creates it with.
inline const char *const QueriesTable = "~queries";
inline const char *const QueriesColumns = "(name TEXT NOT NULL, sql TEXT NOT NULL)";

}  // namespace dao
