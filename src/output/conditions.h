// Conditional formats: the "bgcond=" rules that colour data cells, parsed once per run into
// one ColumnConditions record per result column, and the lookup the cell writers make for
// every value. A column whose first condition names mail or pager recipients turns holding
// values into data alerts (output/alert.h).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

struct INPUT;

// Conditions one column may have; a column given more gets none.
inline constexpr int MAX_COLUMN_CONDITIONS = 8;
// Conditions a column text is split into before that check.
inline constexpr int MAX_CONDITION_FIELDS = 10;
// Items of one condition: operator, value, attributes.
inline constexpr int MAX_CONDITION_ITEMS = 10;
// Longest colour or font-size text kept, and longest comparison value kept.
inline constexpr std::size_t CONDITION_ATTR_MAX = 19;
inline constexpr std::size_t CONDITION_VALUE_MAX = 79;
// Columns whose label names alert ids.
inline constexpr int CONDITION_LABEL_COLUMNS = 256;
// Column texts of one "bgcond=" setting.
inline constexpr int MAX_CONDITION_COLUMNS = 256;

// Operator codes.
inline constexpr int COND_GE = 1;
inline constexpr int COND_LE = 2;
inline constexpr int COND_EQ = 3;
inline constexpr int COND_NE = 4;
inline constexpr int COND_GT = 5;
inline constexpr int COND_LT = 6;
inline constexpr int COND_ALL = 7;

// The column type that compares as numbers; any other compares as text.
inline constexpr int CONDITION_NUMBER_TYPE = 2;

struct ColumnConditions {
    int count = 0;
    std::array<int, MAX_COLUMN_CONDITIONS> bg_set{};    // 1 when a background colour is given
    std::array<int, MAX_COLUMN_CONDITIONS> fg_set{};    // 2 when a font colour is given
    std::array<int, MAX_COLUMN_CONDITIONS> size_set{};  // 3 when a font size is given
    std::array<int, MAX_COLUMN_CONDITIONS> op{};        // operator code, 0: never holds
    std::array<std::string, MAX_COLUMN_CONDITIONS> bg_color;
    std::array<std::string, MAX_COLUMN_CONDITIONS> fg_color;
    std::array<std::string, MAX_COLUMN_CONDITIONS> font_size;
    std::array<std::string, MAX_COLUMN_CONDITIONS> value;
    std::array<double, MAX_COLUMN_CONDITIONS> number{};  // value read as a number
    std::string mail_list;
    std::string pager_list;
    // Alert ids that fired in this run, each followed by ",". The cell writers see the record
    // read-only; recording a firing is the one change a lookup makes, so it is mutable.
    mutable std::string fired;
    // Texts reused by every lookup, so writing a cell allocates nothing.
    mutable std::string id_scratch;
    mutable std::string path_scratch;
};

// Parses bgcond into conditions[0 .. columns-1]; column_types may be empty (every column then
// compares as text). 0, or -1 with the message in errmsg.
int get_conditional_format_info(INPUT* pinput, std::span<ColumnConditions> conditions, int columns,
                                std::span<const int> column_types);
// Parses one column's conditions. 0, or -1 with the message in errmsg (none for an empty value).
int get_condition(INPUT* pinput, ColumnConditions& record, std::string_view column_text, int column_type);
// The attributes of one cell value into bg_out ("BGCOLOR=...") and font_out ("<font ...>");
// a text column's value is trimmed in place. Records the data alert of a holding condition. 0.
int get_bg_font(const ColumnConditions& record, int column_type, std::string& value, std::string& bg_out,
                std::string& font_out, INPUT* pinput, int column);
// The simple colour spec of a master block ("colour", "bg=..;fg=..;fsize=..") into bg_out and
// font_out, which are not emptied first.
void extract_bg_font(std::string_view spec, std::string& bg_out, std::string& font_out);
