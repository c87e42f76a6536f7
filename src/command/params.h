// Run parameters: the list NAME=VALUE;NAME=VALUE (";" inside single quotes does not
// separate), its storage in params, the selection of the items a statement or a PL/SQL call
// uses, textual substitution of the placeholders, the current-user macro, and the lookups
// of the members of a compound definition and of the parameter names of a definition.
// Results: 0, or -1 with the message in errmsg and error set, unless said otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/input.h"

// Items of a list that are read; text after the last of them is ignored.
inline constexpr int MAX_RUN_PARAMETERS = 128;

// The items of a list (one trailing ";" dropped), split outside single quotes.
std::vector<std::string> split_parameters(std::string_view list);
// Splits an item at its first "=": -1 when it has none (name is then the whole item).
int get_param_val(std::string_view item, std::string& name, std::string& value);
// Selects the items of list that sql uses into params, and those that the pre- and post-call
// texts use into pre_params and post_params (a bind list whose call is not given stays).
int separateParameters(INPUT* pinput, std::optional<std::string_view> pre_call,
                       std::optional<std::string_view> post_call, std::optional<std::string_view> list);
// Replaces the placeholders of params in sql (as SQL literals), reptitle, startcol and
// cgicallback. 0; -1 with errmsg set when sql would outgrow its buffer (sql then unchanged).
int process_substitution(INPUT* pinput);
// One placeholder in the same four texts.
int sub_para_str(INPUT* pinput, std::string_view name, std::string_view value);
// The placeholders of params in a temporary-table statement, as SQL literals; length gets
// its new length.
int process_tt_substitution(INPUT* pinput, std::string& text, int& length);
// One placeholder in a statement, as an SQL literal. 0.
int sub_para_str2(INPUT* pinput, std::string& text, std::string_view name, std::string_view value);
// "%CURR_USER%", "$CURR_USER$" and "$curr_user$" replaced by the user name, its single
// quotes doubled. 0.
int sub_macro(std::string_view user, std::string& text);
// 1 for A-Z, a-z, 0-9 and "_", else 0.
int alpha_num_character(int ch);

// How a value goes into a text.
enum class ValueForm {
    sql_literal,  // complete literals and numbers as they are, anything else quoted
    display,      // a value in enclosing single quotes loses them, inner quotes become blanks
    page_text,    // as display, then HTML-escaped: web-form input must not become markup
    verbatim,     // as given
};
// One pass over text: every whole-word occurrence of a name (longest name first) is
// replaced by its value; inserted text is never searched again. The first item of a name
// wins.
std::string substitute(std::string_view text, const std::vector<std::pair<std::string, std::string>>& items,
                       ValueForm form);
// A value as SQL literal text (the parts between commas outside quotes each checked).
std::string sql_literal_value(std::string_view value);

// Member definitions of the compound definition "<dochome>/drovenix/user/<name>" as
// names each followed by ";" (lines joined by an empty entry). -1 (printed) on failure.
int get_ParCombo_File_List(INPUT* pinput, std::string_view name, std::string& out);
// Parameter names of the user's definition member (blank-separated). -1 (printed) on failure.
int get_Par_From_Par_File(INPUT* pinput, std::string_view member, std::string& out);
// The names (with their "&") of the definition file's param= lines whose placeholder the
// statement still holds outside quoted literals: the run gave them no value.
std::vector<std::string> unfilled_parameters(const std::string& path, std::string_view sql);
