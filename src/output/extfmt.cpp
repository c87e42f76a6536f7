/*
 * Turns column, table and summary format texts into records of attribute pointers, and builds the
 * HTML tags of tables and cells from those records. The init functions come first: they clear the
 * records and, for columns, attach them to INPUT. The argument parsers then cut a format text in
 * place and store pointers into it, so that text must stay alive and unchanged while tags are
 * built. The tag builders find a column's record through column_record, or take a summary format
 * from the caller, and append to the caller's string. A cell is composed as begin tag, font tag,
 * content, end tag, with has_font carried from the font step to the end step.
 */
#include "output/extfmt.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "core/input.h"
#include "core/strlist.h"
#include "output/format.h"

namespace {

// Stored for a position that gives no usable value, so the tag builders can test fields with
// is_set instead of looking for the word null again.
const char* const unset_text = "";

// The record of every column beyond the running engine's records: no format set. Only the
// records of formatted columns are written to.
ExtFormat& no_ext_format() {
    // One instance serves every INPUT, and column_record hands it out as non-const, so a write
    // through that pointer would show up in all columns that have no record of their own.
    static ExtFormat none;
    return none;
}

// Positions 1..15 of a cell value list, in CellFormat order.
constexpr const char* CellFormat::*cell_fields[] = {
    &CellFormat::nowrap, &CellFormat::rowspan,    &CellFormat::colspan, &CellFormat::align,
    &CellFormat::valign, &CellFormat::width,      &CellFormat::height,  &CellFormat::bgcolor,
    &CellFormat::face,   &CellFormat::size,       &CellFormat::color,   &CellFormat::class_name,
    &CellFormat::attrs,  &CellFormat::open_html,  &CellFormat::close_html};
// Must equal the number of entries in cell_fields, because parse_cell uses it as the bound when it
// indexes that array.
constexpr int CELL_VALUES = 15;
// Has to follow cell_fields if the order changes: size is the tenth entry, so index 9.
constexpr int SIZE_POSITION = 9;  // 0-based position of the font size

// Positions 1..9 of the table list.
constexpr const char* ExtFormat::*table_fields[] = {
    &ExtFormat::table_align, &ExtFormat::table_width, &ExtFormat::table_border,
    &ExtFormat::table_cellspacing, &ExtFormat::table_cellpadding, &ExtFormat::table_class,
    &ExtFormat::table_attrs, &ExtFormat::table_html, &ExtFormat::table_extra};

// Accepts a null pointer, unlike the three helpers after it, which read the text at once.
bool is_set(const char* text) { return text != nullptr && *text != '\0'; }
bool is_null_word(const char* text) { return std::strcmp(text, "null") == 0; }
bool empty_or_null(const char* text) { return *text == '\0' || is_null_word(text); }
// Compares four characters only, so any text that begins with null is stored as unset, while
// empty_or_null asks for the exact word.
const char* value_or_unset(const char* text) {
    return (*text == '\0' || std::strncmp(text, "null", 4) == 0) ? unset_text : text;
}

// Appends a stored value, each "%%" written as one "%", cut to max stored characters.
void put(std::string& out, const char* value, std::size_t max = std::string::npos) {
    // The cut comes before the percent pairs are reduced, so max counts stored and not written
    // characters: "100%%" has five stored characters and is written as "100%".
    std::string_view text(value);
    if (text.size() > max) text = text.substr(0, max);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
}

// Splits text in place at "|" and tells whether any value is neither empty nor exactly "null".
std::vector<char*> cut_values(char* text, bool& any_value) {
    // The returned pointers lead into text itself; nothing is copied.
    std::vector<char*> values(MAX_FORMAT_VALUES);
    int count = 0;
    get_list(text, &count, values.data(), MAX_FORMAT_VALUES, '|');
    values.resize(static_cast<std::size_t>(count));
    any_value = false;
    for (char* v : values)
        if (!empty_or_null(v)) any_value = true;
    return values;
}

// Fills a cell part from one column or summary list; returns the values for callers that
// read positions beyond the fifteenth.
std::vector<char*> parse_cell(INPUT* pinput, char* list, CellFormat& part, bool convert_size) {
    // The early returns below leave the part switched off with its fields as they were, normally
    // the values set by the init functions.
    part.on = 0;
    if (empty_or_null(list)) return {};
    bool any_value = false;
    std::vector<char*> values = cut_values(list, any_value);
    // A list made only of separators and null words, such as "null||", counts as no format, and
    // the empty result tells the caller that there are no further positions either.
    if (!any_value) return {};
    part.on = 1;
    // A short list leaves the remaining fields untouched, and values past the fifteenth are not
    // stored here but are still returned.
    for (int i = 0; i < CELL_VALUES && i < static_cast<int>(values.size()); ++i) {
        // The size has to be converted before its pointer is stored below. Column formats ask for
        // this, summary formats pass false and keep the size as written.
        if (i == SIZE_POSITION && convert_size && !empty_or_null(values[i]) &&
            std::strncmp(values[i], "null", 4) != 0)
            adjustFontSize(pinput, values[i]);
        part.*cell_fields[i] = value_or_unset(values[i]);
    }
    return values;
}

// Splits a per-column or per-summary format text at ";"; empty when it holds no format at all.
std::vector<char*> cut_lists(char* spec) {
    // Lists that are all empty or null give an empty result, so "null;null" counts as zero
    // formats. With one real list the blank ones are kept, so in "null;1" the second list still
    // has index 1 and belongs to the second column.
    if (empty_or_null(spec)) return {};
    std::vector<char*> lists(MAX_FORMAT_VALUES);
    int count = 0;
    setargs(spec, &count, lists.data(), MAX_FORMAT_VALUES);
    lists.resize(static_cast<std::size_t>(count));
    for (char* list : lists)
        if (!empty_or_null(list)) return lists;
    return {};
}

// The empty pointer must not be null: cell_attributes compares nowrap with strcmp without a check,
// and get_EF_TB_tag does the same with table_align.
void clear_cell(CellFormat& part, const char* empty) {
    part.on = 0;
    for (auto field : cell_fields) part.*field = empty;
}

// Indexed by code_of, so slot 0 stands for no attribute. The leading space lets a word be appended
// directly after the previous attribute.
const char* const align_words[] = {"", " ALIGN=CENTER", " ALIGN=LEFT", " ALIGN=RIGHT"};
const char* const valign_words[] = {"", " VALIGN=MIDDLE", " VALIGN=TOP", " VALIGN=BOTTOM"};

// 1..3 for "1".."3", else 0.
int code_of(const char* text) {
    // The second character is read only after a digit was found, so an empty string is not read
    // past its end. "2" gives 2, while "0", "12" and null give 0.
    if (text != nullptr && text[0] >= '1' && text[0] <= '3' && text[1] == '\0') return text[0] - '0';
    return 0;
}

// What a cell without its own alignment gets: nothing for column cells (Given), right for summary
// values (EmptyRight), the caller's default or left for summary labels (EmptyDefault).
enum class AlignRule { Given, EmptyRight, EmptyDefault };

// to_chars writes no terminating zero, so the end of the digits is taken from r.ptr.
void append_int(std::string& out, int value) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// The attributes of a begin tag (steps 2 to 10), after its opening word.
void cell_attributes(std::string& out, const CellFormat& f, int colspan, AlignRule rule,
                     const char* default_align, int fallback_width) {
    // nowrap is a switch: the exact text "1" turns it on, and other values write nothing.
    if (std::strcmp(f.nowrap, "1") == 0) out += " NOWRAP";
    if (is_set(f.rowspan)) { out += " ROWSPAN="; put(out, f.rowspan); }
    // A positive colspan from the caller wins over the one in the format; callers pass -1 to let
    // the format decide.
    if (colspan > 0) {
        out += " COLSPAN=";
        append_int(out, colspan);
    } else if (is_set(f.colspan)) {
        out += " COLSPAN=";
        put(out, f.colspan);
    }
    // The rule applies only when the alignment is empty. A filled but unknown code such as "9"
    // writes no attribute and does not fall back to the default. With EmptyDefault, a default of
    // "3" gives right and an empty or null default gives left.
    if (!is_set(f.align) && rule == AlignRule::EmptyRight) out += " ALIGN=RIGHT";
    else if (!is_set(f.align) && rule == AlignRule::EmptyDefault)
        out += is_set(default_align) ? align_words[code_of(default_align)] : " ALIGN=LEFT";
    else out += align_words[code_of(f.align)];
    out += valign_words[code_of(f.valign)];
    // The format's own width comes first; the fallback is used only when it is above zero.
    if (is_set(f.width)) {
        out += " WIDTH=";
        put(out, f.width);
    } else if (fallback_width > 0) {
        out += " WIDTH=";
        append_int(out, fallback_width);
    }
    if (is_set(f.height)) { out += " HEIGHT="; put(out, f.height); }
    if (is_set(f.bgcolor)) { out += " BGCOLOR="; put(out, f.bgcolor); }
    if (is_set(f.class_name)) { out += " CLASS="; put(out, f.class_name, FORMAT_HTML_MAX); }
    if (is_set(f.attrs)) { out += ' '; put(out, f.attrs, FORMAT_HTML_MAX); }
    // Closes the tag, so open_html lands in the cell's content, ahead of the font tag that callers
    // append next.
    out += '>';
    if (is_set(f.open_html)) put(out, f.open_html, FORMAT_HTML_MAX);
}

void font_text(std::string& out, const CellFormat& f, int& has_font) {
    // Reset before the early return, so a caller's old value cannot make end_text close a font
    // that was not opened.
    has_font = 0;
    if (!is_set(f.face) && !is_set(f.size) && !is_set(f.color)) return;
    out += "<FONT";
    if (is_set(f.face)) { out += " FACE="; put(out, f.face); }
    if (is_set(f.size)) { out += " SIZE="; put(out, f.size); }
    if (is_set(f.color)) { out += " COLOR="; put(out, f.color); }
    out += '>';
    has_font = 1;
}

void end_text(std::string& out, const CellFormat& f, int has_font) {
    // Reverses the opening order: the font was opened after open_html, so it is closed before
    // close_html.
    if (has_font == 1) out += "</FONT>";
    if (is_set(f.close_html)) put(out, f.close_html);
}

// The label fields of a summary format as one cell part.
CellFormat label_part(const SummaryFormat& sf) {
    // SummaryFormat holds the label fields flat, while the value fields are a CellFormat. The copy
    // lets both go through the same parsing and tag code; only pointers are copied. label_number
    // has no counterpart here and is handled separately.
    CellFormat f;
    f.on = sf.label_on;
    f.nowrap = sf.nowrap; f.rowspan = sf.rowspan; f.colspan = sf.colspan; f.align = sf.align;
    f.valign = sf.valign; f.width = sf.width; f.height = sf.height; f.bgcolor = sf.bgcolor;
    f.face = sf.face; f.size = sf.size; f.color = sf.color; f.class_name = sf.class_name;
    f.attrs = sf.attrs; f.open_html = sf.open_html; f.close_html = sf.close_html;
    return f;
}

// Inverse of label_part; a field added to one must be added to the other, or
// get_summary_format_args loses it on the way back.
void store_label_part(SummaryFormat& sf, const CellFormat& f) {
    sf.label_on = f.on;
    sf.nowrap = f.nowrap; sf.rowspan = f.rowspan; sf.colspan = f.colspan; sf.align = f.align;
    sf.valign = f.valign; sf.width = f.width; sf.height = f.height; sf.bgcolor = f.bgcolor;
    sf.face = f.face; sf.size = f.size; sf.color = f.color; sf.class_name = f.class_name;
    sf.attrs = f.attrs; sf.open_html = f.open_html; sf.close_html = f.close_html;
}

// Shared by the TH and TD begin tags. With full other than 1 the opening word is left to the
// caller and only the attributes and the closing bracket are appended.
std::string& column_begin_tag(bool header, int full, std::string& out, INPUT* pinput, int column, int colspan) {
    const ExtFormat* rec = column_record(pinput, column);
    if (rec == nullptr) return out;
    const CellFormat& f = header ? rec->header : rec->data;
    if (full == 1) out += header ? "<TH" : "<TD";
    int fallback = 0;
    // Only header cells take the adjusted width. col_widths, when set, must have an entry for
    // every column that is passed in.
    if (header && !is_set(f.width) && pinput->widthadjust == 1 && pinput->col_widths != nullptr &&
        pinput->col_widths[column] > 0)
        fallback = pinput->col_widths[column];
    cell_attributes(out, f, colspan, AlignRule::Given, nullptr, fallback);
    return out;
}

std::string& complete_cell(bool header_part, const char* close, std::string_view value, std::string& out,
                           std::string_view prefix, std::string_view suffix, INPUT* pinput, int column) {
    const ExtFormat* rec = column_record(pinput, column);
    // Without a record nothing is appended, not even the value.
    if (rec == nullptr) return out;
    const CellFormat& f = header_part ? rec->header : rec->data;
    column_begin_tag(header_part, 1, out, pinput, column, -1);
    int has_font = 0;
    font_text(out, f, has_font);
    // Prefix, value and suffix are copied as they are; the reduction of double percent signs
    // applies to stored format values only.
    out.append(prefix).append(value).append(suffix);
    end_text(out, f, has_font);
    out += close;
    return out;
}

bool present(const char* text) { return text != nullptr && *text != '\0'; }

// Builds the summary label cell; stream_form picks the stream writer's texts. False: nothing.
bool build_sum_label(INPUT* pinput, std::string& out, const SummaryFormat* sf, int colspan, const char* label,
                     const char* function_name, const char* column_name, const char* note,
                     const char* default_align, bool stream_form) {
    // A label beginning with null counts as missing, and the cell then falls back to the names:
    // "SUM" and "AMOUNT" give "SUM of AMOUNT". Both names are needed for that.
    const bool has_label = present(label) && std::strncmp(label, "null", 4) != 0;
    const bool has_names = present(function_name) && present(column_name);
    if (!has_label && !has_names) return false;
    // The format's tags are used only if its label list held a value; a null format or one
    // switched off takes the fixed left-aligned cell below.
    if (sf != nullptr && sf->label_on == 1) {
        get_SF_SH_begin_tag(1, out, pinput, sf, colspan, default_align);
        int has_font = 0;
        get_SF_SH_font_tag(out, pinput, sf, has_font);
        if (has_label) {
            out += label;
        } else {
            out.append(function_name).append(" of ").append(column_name);
        }
        if (present(note)) {
            // Only the stream form separates the note from the label by a space; the string form
            // joins them directly.
            if (stream_form) out += ' ';
            out += note;
        }
        get_SF_SH_end_tag(has_font, out, pinput, sf);
        out += "</TH>";
        return true;
    }
    // Here colspan is written as given, whereas the formatted branch treats values below 1 as not
    // specified.
    out += "<TH ALIGN=LEFT COLSPAN=" + std::to_string(colspan) + ">";
    if (has_label) {
        out += label;
        if (present(note)) {
            // The two forms differ in the letter case of the closing tag, which HTML does not
            // distinguish.
            out.append(" <FONT COLOR=blue>").append(note).append(stream_form ? "</font>" : "</FONT>");
        }
    } else {
        out.append(function_name).append(" of ").append(column_name);
        if (present(note)) {
            out.append(stream_form ? " <FONT COLOR=blue>" : " <FONT COLOR=\"BLUE\">").append(note).append("</FONT>");
        }
    }
    out += "</TH>";
    return true;
}

int write_all(std::FILE* stream, const std::string& text) {
    // A short write counts as failure, though part of the text may already be in the stream. Empty
    // text succeeds.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
    return 0;
}

}  // namespace

// Null means that init_extra_format has not run or that the column is outside 0 .. MAX_EXT_FORMATS
// - 1. With three records, column 2 gets its own and column 3 the shared unformatted one.
ExtFormat* column_record(INPUT* pinput, int column) {
    if (pinput == nullptr || pinput->ext_formats == nullptr || column < 0 || column >= MAX_EXT_FORMATS)
        return nullptr;
    return column < pinput->ext_format_count ? &pinput->ext_formats[column] : &no_ext_format();
}

int init_extra_format(INPUT* pinput, std::span<ExtFormat> formats, const char* empty) {
    // An empty span still needs a non-null pointer here, or column_record would return null and
    // the tag builders would write nothing. With the count at 0 the pointer is not indexed. The
    // records are borrowed, so the caller must keep them alive as long as pinput uses them.
    pinput->ext_formats = formats.empty() ? &no_ext_format() : formats.data();
    pinput->ext_format_count = static_cast<int>(formats.size());
    for (ExtFormat& f : formats) {
        f.table_on = 0;
        for (auto field : table_fields) f.*field = empty;
        clear_cell(f.header, empty);
        clear_cell(f.data, empty);
    }
    return 0;
}

// An unknown kind returns -1 and leaves count_out unchanged.
int get_extra_format_args(int kind, INPUT* pinput, char* spec, std::span<ExtFormat> formats, int& count_out) {
    if (kind != EXT_TABLE && kind != EXT_HEADER && kind != EXT_DATA) return -1;
    if (kind == EXT_TABLE) {
        // The table list is one list for the whole report, so the count is 1 even when the text is
        // empty or no record can take it.
        count_out = 1;
        if (formats.empty()) return 0;
        // Table settings go into the first record only, so get_EF_TB_tag finds them under column
        // 0.
        ExtFormat& table = formats[0];
        table.table_on = 0;
        if (empty_or_null(spec)) return 0;
        bool any_value = false;
        std::vector<char*> values = cut_values(spec, any_value);
        if (!any_value) return 0;
        table.table_on = 1;
        for (std::size_t i = 0; i < std::size(table_fields) && i < values.size(); ++i)
            table.*table_fields[i] = value_or_unset(values[i]);
        return 0;
    }
    std::vector<char*> lists = cut_lists(spec);
    // Counts the lists in the text, not the records filled: five lists for three records give 5,
    // and the last two are ignored by the loop.
    count_out = static_cast<int>(lists.size());
    for (std::size_t k = 0; k < lists.size() && k < formats.size(); ++k) {
        CellFormat& part = kind == EXT_HEADER ? formats[k].header : formats[k].data;
        parse_cell(pinput, lists[k], part, true);
    }
    return 0;
}

int init_summary_format(INPUT* pinput, std::span<SummaryFormat> formats, const char* empty) {
    for (SummaryFormat& f : formats) {
        clear_cell(f.value, empty);
        // The label fields are cleared through a temporary part, because SummaryFormat does not
        // hold them as a CellFormat.
        CellFormat label;
        clear_cell(label, empty);
        store_label_part(f, label);
        f.label_number = empty;
    }
    return 0;
}

int get_summary_format_args(int kind, INPUT* pinput, char* spec, std::span<SummaryFormat> formats,
                            int& count_out) {
    if (kind != SUM_LABEL && kind != SUM_VALUE) return -1;
    std::vector<char*> lists = cut_lists(spec);
    count_out = static_cast<int>(lists.size());
    for (std::size_t k = 0; k < lists.size() && k < formats.size(); ++k) {
        if (kind == SUM_VALUE) {
            parse_cell(pinput, lists[k], formats[k].value, false);
            continue;
        }
        // Starts from the stored fields, so positions that a short list does not reach keep their
        // values when the part is written back.
        CellFormat label = label_part(formats[k]);
        std::vector<char*> values = parse_cell(pinput, lists[k], label, false);
        store_label_part(formats[k], label);
        // The sixteenth value, index 15, exists for labels only and lies beyond what parse_cell
        // stores.
        if (label.on == 1 && values.size() > CELL_VALUES) formats[k].label_number = value_or_unset(values[CELL_VALUES]);
    }
    return 0;
}

std::string& get_EF_TB_tag(std::string& out, INPUT* pinput, int column) {
    const ExtFormat* rec = column_record(pinput, column);
    if (rec == nullptr) return out;
    out += "<TABLE";
    // Centering is the only table alignment supported; other codes write nothing.
    if (std::strcmp(rec->table_align, "1") == 0) out += " ALIGN=CENTER";
    if (is_set(rec->table_width)) {
        out += " WIDTH=";
        put(out, rec->table_width);
    } else if (pinput->widthadjust == 1) {
        out += " WIDTH=100%";
    }
    if (is_set(rec->table_border)) {
        out += " BORDER=";
        put(out, rec->table_border);
    } else {
        // Without a stored width the attribute is still written, bare, so the table keeps a border
        // by default.
        out += " BORDER";
    }
    if (is_set(rec->table_cellspacing)) { out += " CELLSPACING="; put(out, rec->table_cellspacing); }
    if (is_set(rec->table_cellpadding)) { out += " CELLPADDING="; put(out, rec->table_cellpadding); }
    if (is_set(rec->table_class)) { out += " CLASS="; put(out, rec->table_class, FORMAT_HTML_MAX); }
    if (is_set(rec->table_attrs)) { out += ' '; put(out, rec->table_attrs, FORMAT_HTML_MAX); }
    out += '>';
    if (is_set(rec->table_html)) put(out, rec->table_html, FORMAT_HTML_MAX);
    return out;
}

std::string& get_EF_TH_begin_tag(int full, std::string& out, INPUT* pinput, int column, int colspan) {
    return column_begin_tag(true, full, out, pinput, column, colspan);
}

std::string& get_EF_TD_begin_tag(int full, std::string& out, INPUT* pinput, int column, int colspan) {
    return column_begin_tag(false, full, out, pinput, column, colspan);
}

// The has_font result must be passed on to get_EF_TH_end_tag for the same column, which closes the
// font only if it is 1.
std::string& get_EF_TH_font_tag(std::string& out, INPUT* pinput, int column, int& has_font) {
    has_font = 0;
    if (const ExtFormat* rec = column_record(pinput, column)) font_text(out, rec->header, has_font);
    return out;
}

std::string& get_EF_TD_font_tag(std::string& out, INPUT* pinput, int column, int& has_font) {
    has_font = 0;
    if (const ExtFormat* rec = column_record(pinput, column)) font_text(out, rec->data, has_font);
    return out;
}

// Closes the font and adds the format's closing HTML, but leaves the closing TH tag to the caller.
std::string& get_EF_TH_end_tag(int has_font, std::string& out, INPUT* pinput, int column) {
    if (const ExtFormat* rec = column_record(pinput, column)) end_text(out, rec->header, has_font);
    return out;
}

std::string& get_EF_TD_end_tag(int has_font, std::string& out, INPUT* pinput, int column) {
    if (const ExtFormat* rec = column_record(pinput, column)) end_text(out, rec->data, has_font);
    return out;
}

std::string& get_EF_html_col(std::string_view value, std::string& out, std::string_view prefix,
                             std::string_view suffix, INPUT* pinput, int column) {
    return complete_cell(false, "</TD>", value, out, prefix, suffix, pinput, column);
}

std::string& get_EF_html_bold_col(std::string_view value, std::string& out, std::string_view prefix,
                                  std::string_view suffix, INPUT* pinput, int column) {
    return complete_cell(true, "</TH>", value, out, prefix, suffix, pinput, column);
}

// Builds a bold cell from the column's data format rather than its header format; align matters
// only when that format adds nothing to the begin tag.
std::string& get_EF_html_bold_align_col(std::string_view value, std::string& out, std::string_view prefix,
                                        std::string_view suffix, INPUT* pinput, int column, int align) {
    const ExtFormat* rec = column_record(pinput, column);
    if (rec == nullptr) return out;
    std::string begin;
    get_EF_TD_begin_tag(1, begin, pinput, column, -1);
    // A bare TD tag shows that the format gave neither attributes nor opening HTML. Otherwise the
    // first three characters are swapped to turn the TD tag into a TH tag, and everything after
    // them is kept.
    if (begin != "<TD>") {
        begin.replace(0, 3, "<TH");
    } else {
        switch (align) {
            case 1: begin = "<TH ALIGN=\"CENTER\">"; break;
            case 2: begin = "<TH ALIGN=\"LEFT\">"; break;
            case 3: begin = "<TH ALIGN=\"RIGHT\">"; break;
            default: begin = "<TH>"; break;
        }
    }
    out += begin;
    int has_font = 0;
    font_text(out, rec->data, has_font);
    out.append(prefix).append(value).append(suffix);
    end_text(out, rec->data, has_font);
    out += "</TH>";
    return out;
}

// Kind 2 opens a TH cell and 1 a TD cell; any other kind leaves the opening word to the caller.
// The same kind must go to get_SF_SD_end_tag so that the tags match.
std::string& get_SF_SD_begin_tag(int kind, std::string& out, INPUT* pinput, const SummaryFormat* sf,
                                 int colspan) {
    if (sf == nullptr) return out;
    if (kind == 2) out += "<TH";
    else if (kind == 1) out += "<TD";
    cell_attributes(out, sf->value, colspan, AlignRule::EmptyRight, nullptr, 0);
    return out;
}

std::string& get_SF_SD_font_tag(std::string& out, INPUT* pinput, const SummaryFormat* sf, int& has_font) {
    has_font = 0;
    if (sf != nullptr) font_text(out, sf->value, has_font);
    return out;
}

// Unlike the column end tags, this one also closes the cell itself, after the font and the
// format's closing HTML.
std::string& get_SF_SD_end_tag(int has_font, int kind, std::string& out, INPUT* pinput,
                               const SummaryFormat* sf) {
    if (sf == nullptr) return out;
    end_text(out, sf->value, has_font);
    if (kind == 2) out += "</TH>";
    else if (kind == 1) out += "</TD>";
    return out;
}

// default_align is a code from "1" to "3", used only when the format has no alignment of its own.
std::string& get_SF_SH_begin_tag(int full, std::string& out, INPUT* pinput, const SummaryFormat* sf,
                                 int colspan, const char* default_align) {
    if (sf == nullptr) return out;
    if (full == 1) out += "<TH";
    cell_attributes(out, label_part(*sf), colspan, AlignRule::EmptyDefault, default_align, 0);
    return out;
}

std::string& get_SF_SH_font_tag(std::string& out, INPUT* pinput, const SummaryFormat* sf, int& has_font) {
    has_font = 0;
    if (sf != nullptr) font_text(out, label_part(*sf), has_font);
    return out;
}

std::string& get_SF_SH_end_tag(int has_font, std::string& out, INPUT* pinput, const SummaryFormat* sf) {
    if (sf != nullptr) end_text(out, label_part(*sf), has_font);
    return out;
}

int write_SF_Sum_Label(INPUT* pinput, std::FILE* stream, const SummaryFormat* sf, int colspan, const char* label,
                       const char* function_name, const char* column_name, const char* note,
                       const char* default_align) {
    std::string cell;
    // -1 covers two cases: neither a label nor both names were given, in which case nothing is
    // written, or the write failed.
    if (!build_sum_label(pinput, cell, sf, colspan, label, function_name, column_name, note, default_align, true))
        return -1;
    return write_all(stream, cell);
}

std::string* get_SF_Sum_Label(INPUT* pinput, std::string* out, const SummaryFormat* sf, int colspan,
                              const char* label, const char* function_name, const char* column_name,
                              const char* note, const char* default_align) {
    if (out == nullptr) return nullptr;
    // Cleared because build_sum_label appends. When there is nothing to show, its false result is
    // dropped and the caller gets an empty string.
    out->clear();
    build_sum_label(pinput, *out, sf, colspan, label, function_name, column_name, note, default_align, false);
    return out;
}

int write_SF_Sum_Value(INPUT* pinput, std::FILE* stream, const SummaryFormat* sf, int colspan, int is_header,
                       const char* prefix, const char* value, const char* suffix) {
    // A string_view must not be built from a null pointer, so missing texts become empty ones.
    const std::string_view pre = prefix ? prefix : "";
    const std::string_view post = suffix ? suffix : "";
    std::string_view text = value ? value : "";
    const bool header = is_header != 0;
    std::string cell;
    if (sf != nullptr && sf->value.on == 1) {
        const std::size_t th = text.find("<TH");
        if (th != std::string_view::npos) {
            // A cell built by another writer: only its content goes between the format's tags.
            const std::size_t close = text.find('>', th);
            // An opening TH tag that never ends gives -1 before anything reaches the stream.
            if (close == std::string_view::npos) return -1;
            text = text.substr(close + 1);
            // If the closing tag is missing, the rest of the text is taken as content.
            const std::size_t end = text.find("</TH>");
            if (end != std::string_view::npos) text = text.substr(0, end);
        }
        const int kind = header ? 2 : 1;
        get_SF_SD_begin_tag(kind, cell, pinput, sf, colspan);
        int has_font = 0;
        get_SF_SD_font_tag(cell, pinput, sf, has_font);
        cell.append(pre).append(text).append(post);
        get_SF_SD_end_tag(has_font, kind, cell, pinput, sf);
        return write_all(stream, cell);
    }
    const char* open_word = header ? "<TH" : "<TD";
    const char* close_tag = header ? "</TH>" : "</TD>";
    // The opening and closing tags are checked separately and each is added only if the value
    // lacks it. A plain "42" becomes a complete right-aligned cell, while a value that already
    // holds both tags gets no second pair.
    if (text.find(open_word) == std::string_view::npos)
        cell += header ? "<TH ALIGN=\"RIGHT\">" : "<TD ALIGN=\"RIGHT\">";
    cell.append(pre).append(text).append(post);
    if (text.find(close_tag) == std::string_view::npos) cell += close_tag;
    return write_all(stream, cell);
}
