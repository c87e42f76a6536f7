// Catalog and value lists for the designer front end: tables, procedures, columns,
// procedure arguments, distinct values of a column, first-column values of a query and
// foreign-key column pairs. Each reply goes to standard output in pieces as arrays arrive.
#pragma once

#include <string_view>

#include "core/input.h"

// Rows per array fetch.
inline constexpr int NAME_ARRAY_ROWS = 500;
inline constexpr int VALUE_ARRAY_ROWS = 200;
// Fetch buffers: 32-character names, 255-character values.
inline constexpr int NAME_BUFFER = 33;
inline constexpr int VALUE_BUFFER = 256;
// Collected text of the synonym describe path before it is written as a piece.
inline constexpr std::size_t DESCRIBE_PIECE_MAX = 65403;
// Longest join-pair reply.
inline constexpr std::size_t JOIN_REPLY_MAX = 98303;

// List codes (state) of the catalog commands.
inline constexpr BlockCode LIST_USER_TABLES = BlockCode{4};
inline constexpr BlockCode LIST_SYSTEM_TABLES = BlockCode{5};
inline constexpr BlockCode LIST_ALL_TABLES = BlockCode{6};
inline constexpr BlockCode LIST_COLUMNS = BlockCode{9};
inline constexpr BlockCode LIST_DISTINCT = BlockCode{30};
inline constexpr BlockCode LIST_JOIN = BlockCode{31};
inline constexpr BlockCode LIST_ALL_PROCEDURES = BlockCode{110};
inline constexpr BlockCode LIST_USER_PROCEDURES = BlockCode{111};
inline constexpr BlockCode LIST_ARGUMENTS = BlockCode{112};

// "user-table" (4), "system-table" (5), "all-table" (6). 0, or -1 without a session.
int process_tables(INPUT* pinput);
// Runs the table or column statement in sql for the code in state and replies its items.
int get_table_col(INPUT* pinput);
// "user-spr" (111), "all-spr" (110). 0, or -1 without a session.
int process_procedures(INPUT* pinput);
// Runs the procedure statement for the code in state and replies its items.
int get_SP_name(INPUT* pinput);
// "describe": columns of [owner.]table with their types. 0.
int process_column(INPUT* pinput, std::string_view spec);
// The synonym-aware column list (ORACLE_SYNONYM). 0.
int get_columns(INPUT* pinput, std::string_view owner, std::string_view table);
// "describe-sp": arguments of owner.[package.]procedure. 0, or -1 without a '.'.
int process_parameter(INPUT* pinput, std::string_view spec);
int get_SP_arguments(INPUT* pinput, std::string_view owner, std::string_view package,
                     std::string_view procedure);
// "getdatalist=": distinct values of [owner.]table.column (parts may be double-quoted).
int get_data_list(INPUT* pinput, std::string_view spec);
// "sql=": first-column values of a SELECT (refused by the SELECT guard with SQ1272).
int get_data_value(INPUT* pinput, std::string_view statement);
// "getjoin=": foreign-key column pairs of "A;B".
int get_join_list(INPUT* pinput, std::string_view spec);
