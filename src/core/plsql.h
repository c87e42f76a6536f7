// Stored-procedure calls before and after a block's statement ("spblk=", "spblkpost=")
// with run parameters bound by position, and the run's temporary tables ("temptab=").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

// Most parameter items of a call and values of one item.
inline constexpr int MAX_CALL_ITEMS = 128;
inline constexpr int MAX_ITEM_VALUES = 128;
// Longest owner, package or procedure name.
inline constexpr std::size_t MAX_CALL_NAME = 255;
// Room per text value and most elements of a PL/SQL TABLE bind.
inline constexpr int TEXT_BIND_ROOM = 256;
inline constexpr int MAX_ARRAY_BIND = 1024;

inline constexpr int PLSQL_PRE = 1;   // "spblk=", parameters from pre_params
inline constexpr int PLSQL_POST = 2;  // "spblkpost=", parameters from post_params

// One argument's bind types as the dictionary gives them.
struct ArgumentType {
    std::string bind_type;      // the element's type for a PL/SQL TABLE argument
    std::string declared_type;  // "PL/SQL TABLE" or the type itself
    int scale = 0;
};

// 0 when call is owner.[package.]procedure with an optional argument list of "&name"
// references and literals and one optional trailing ';'; -1 otherwise.
int check_procedure_call(std::string_view call);
// Runs the call as a PL/SQL block with the kind's parameters bound, then commits. 0, or -1
// rolled back with the error text in errmsg (refused call texts: nothing is run).
int execute_plsql_block(INPUT* pinput, std::string_view call, int kind);
// The bind types of the first count arguments of the procedure, in sequence order.
// Problems are written to standard output; fewer rows than count come back then.
std::vector<ArgumentType> get_SP_param_datatype(INPUT* pinput, std::string_view owner, std::string_view package,
                                                std::string_view procedure, int count);
// The table name of a "temptab=" value (statement|~name|~) into out; out unchanged when the
// value holds no "|~".
std::string& get_temptab_name(INPUT* pinput, std::string& out, std::string_view value);
// The statement part of a "temptab=" value (the text before the first "|~").
std::string get_temptab_statement(std::string_view value);
// Builds the temporary table name with statement unless the run built it with exactly this
// statement already. 0, or -1 with QUOR-0990/0991/0992 (or a refused name) in errmsg.
int execute_temporary_table(INPUT* pinput, std::string_view statement, std::string_view name);
// Runs the (always empty) queue of temporary-table statements. 0.
int execute_temptab_list(INPUT* pinput);
