/*
 * Builds the HTML of report tables, from the title and table tags down to single cells, and either
 * writes it to a stream or leaves it in a caller's string. Most cell functions turn the value into
 * its shown form, then ask uses_extended whether the column's own format takes over; the get_EF
 * functions build such a cell, and a plain template builds the others. Many of them work in the
 * buffers of one shared Scratch, so a text returned from there holds only until the next function
 * reuses that buffer. All stream output ends in put_text.
 */
#include "output/html.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>

#include "core/escape.h"
#include "core/input.h"
#include "core/strclean.h"
#include "output/extfmt.h"
#include "output/sendfile.h"

namespace {

// Chooses which half of a column's format applies: Data goes with the TD functions and
// record.data, Header with the TH functions and record.header.
enum class Part { Data, Header };

// " ALIGN=CENTER", " ALIGN=LEFT", " ALIGN=RIGHT", or nothing for other codes.
std::string_view align_attribute(int align) {
    switch (align) {
        case ALIGN_CENTER: return " ALIGN=CENTER";
        case ALIGN_LEFT: return " ALIGN=LEFT";
        case ALIGN_RIGHT: return " ALIGN=RIGHT";
        default: return "";
    }
}

// A width of zero means none was given, and widthadjust zero turns widths off for every column.
bool width_on(INPUT* pinput, int width) { return width != 0 && pinput->widthadjust != 0; }

// Whether the column's extended format part replaces the writer's template.
bool uses_extended(INPUT* pinput, int column, Part part) {
    // With usefmt zero the column's record is not even looked up. A true result also promises that
    // column_record gives a record, and split_begin relies on that.
    const ExtFormat* f = pinput->usefmt == 0 ? nullptr : column_record(pinput, column);
    return f != nullptr && (part == Part::Data ? f->data.on : f->header.on) == 1;
}

// Texts the writers reuse from cell to cell: once they have grown to the widest cell, a row
// costs no heap allocation.
struct Scratch {
    // The view returned by shown may point here, so it holds only until the next call of shown
    // that has semicolons to restore.
    std::string text;        // a value with its protected semicolons restored
    // Kept apart from text and attributes because a cell is put together from views of those two,
    // and no source may lie in the target.
    std::string cell;        // the cell being built
    std::string attributes;  // attributes of a plain cell
    std::string tag;         // a begin tag without the format's opening HTML
    std::string whole;       // an extended cell rebuilt around that tag
    std::string escaped;     // a value as page text, when it holds markup characters
};

// There is one object for the whole program and no lock, so two threads must not build cells at
// the same time, even for different streams.
Scratch& scratch() {
    static Scratch s;
    return s;
}

// Sixteen characters hold any 32-bit int, which needs at most 11 with its sign.
void append_int(std::string& out, int value) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// The value as the page shows it: protected semicolons written as ";". The caller's text is
// left in its protected form; a value without any is shown as it is.
std::string_view shown(std::string_view value) {
    // The usual value has neither protected form and is returned as a view of the caller's own
    // text, without a copy. Only a value that has one is copied and changed.
    if (value.find(SEMI_SUBSTITUTE) == std::string_view::npos && value.find(SEMI_ENTITY) == std::string_view::npos)
        return value;
    std::string& text = scratch().text;
    text.assign(value);
    replacesemibyfix(text);
    return text;
}

int write_text(std::FILE* stream, std::string_view text) { return put_text(stream, text); }

// "<TD{alignment}{ WIDTH=n}>" of a plain data cell, the width only when widths are on.
struct TdOpening {
    // The longest opening takes 35 characters: 3 for the start, 13 for ALIGN=CENTER with its
    // blank, 7 for the WIDTH word, 11 for the number and 1 for the closing bracket. A longer
    // attribute added here must be counted against the 48.
    char text[48] = "<TD";
    // The result is a view into this object, so the object must outlive it. Right alignment with
    // width 80 gives the attributes ALIGN=RIGHT WIDTH=80, in that order. A second call starts
    // again after the three fixed characters and overwrites the first result.
    std::string_view make(INPUT* pinput, int align, int width) {
        std::size_t n = 3;
        const std::string_view a = align_attribute(align);
        std::memcpy(text + n, a.data(), a.size());
        n += a.size();
        if (width_on(pinput, width)) {
            std::memcpy(text + n, " WIDTH=", 7);
            n += 7;
            // The end passed to to_chars leaves one byte free for the closing bracket.
            n = static_cast<std::size_t>(std::to_chars(text + n, text + sizeof text - 1, width).ptr - text);
        }
        text[n++] = '>';
        return {text, n};
    }
};

// The pieces one after another in out, sized once: a cell is built for every value of a page,
// and a chain of appends measures and checks the room at each piece. No piece may lie in out.
std::string& assign_parts(std::string& out, std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    for (const std::string_view part : parts) total += part.size();
    // Shrinking a string keeps its storage, so a reused buffer stops allocating once it has held
    // the longest cell. Since this line may move or cut the old content, a piece lying in out
    // would be lost before it is copied.
    out.resize(total);
    char* at = out.data();
    for (const std::string_view part : parts) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (part.empty()) continue;
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return out;
}

// "<TAG{attributes}>prefix value suffix</TAG>" into cell.
std::string& plain_cell(std::string& cell, std::string_view tag, std::string_view attributes, std::string_view prefix,
                        std::string_view value, std::string_view suffix) {
    // A non-empty attributes text brings its own leading blank, as align_attribute writes it. The
    // tag name is used twice, so opening and closing cannot differ. The value goes in unchanged.
    return assign_parts(cell, {"<", tag, attributes, ">", prefix, value, suffix, "</", tag, ">"});
}

// Builds in the shared cell buffer, so none of the arguments may be a view of it. Views of the
// shared text and attributes buffers are fine.
std::string& plain_cell(std::string_view tag, std::string_view attributes, std::string_view prefix,
                        std::string_view value, std::string_view suffix) {
    return plain_cell(scratch().cell, tag, attributes, prefix, value, suffix);
}

// A condition cell: the font text and one blank come before prefix, value and suffix.
std::string& condition_cell(std::string& cell, std::string_view tag, std::string_view attributes,
                            std::string_view attrs, std::string_view font, std::string_view prefix,
                            std::string_view value, std::string_view suffix) {
    // The two blanks are written even when attrs and font are empty: value 5, aligned left, then
    // has one blank before the closing bracket of its tag and one before the 5.
    return assign_parts(cell, {"<", tag, attributes, " ", attrs, ">", font, " ", prefix, value, suffix, "</", tag, ">"});
}

// The alignment attribute, then " WIDTH=n" when widths are on.
std::string& align_width(INPUT* pinput, int align, int width) {
    // Returns the shared attributes buffer itself, so a caller may append further attributes
    // before it builds the cell, as html_bold_col_width_filter does.
    std::string& a = scratch().attributes;
    a.assign(align_attribute(align));
    if (width_on(pinput, width)) {
        a += " WIDTH=";
        append_int(a, width);
    }
    return a;
}

// " BGCOLOR=color" then the alignment attribute.
std::string& color_align(std::string_view bgcolor, int align) {
    // The colour comes before the alignment here, while the link cells put the alignment first.
    // Both orders are part of the written page.
    std::string& a = scratch().attributes;
    a.assign(" BGCOLOR=").append(bgcolor).append(align_attribute(align));
    return a;
}

std::string& extended_cell(Part part, INPUT* pinput, int column, std::string_view prefix, std::string_view value,
                           std::string_view suffix) {
    std::string& cell = scratch().cell;
    // Emptied before the format functions get it, so nothing of the previous cell can remain.
    cell.clear();
    if (part == Part::Data) get_EF_html_col(value, cell, prefix, suffix, pinput, column);
    else get_EF_html_bold_col(value, cell, prefix, suffix, pinput, column);
    return cell;
}

// The begin tag `whole` of a part (full: with its opening word) without the format's opening
// HTML, into tag; the opening HTML is what follows it in whole. The opening HTML may hold ">"
// itself, so the tag is found by building it once without it.
std::string_view split_begin(Part part, INPUT* pinput, int column, int full, int colspan, std::string_view whole,
                             std::string& tag) {
    // The record is used without a null check, so call this only after uses_extended was true for
    // the same part and column.
    ExtFormat& record = *column_record(pinput, column);  // a formatted column's own record
    CellFormat& f = part == Part::Data ? record.data : record.header;
    const char* saved = f.open_html;
    // The column's own record is changed for the length of one call and put back below. A return
    // added in between would leave the column without its opening HTML for all later cells.
    f.open_html = "";
    tag.clear();
    if (part == Part::Data) get_EF_TD_begin_tag(full, tag, pinput, column, colspan);
    else get_EF_TH_begin_tag(full, tag, pinput, column, colspan);
    f.open_html = saved;
    // If whole is a tag of 11 characters followed by 3 characters of opening HTML, the tag built
    // alone has length 11 and the last 3 characters are returned. The min keeps the start within
    // whole, as substr throws beyond its end. The result is a view of whole, which must stay
    // unchanged while it is used.
    return whole.substr(std::min(tag.size(), whole.size()));
}

// Appends font text, prefix, value, suffix and end text of an extended part to body.
std::string& extended_body(Part part, INPUT* pinput, int column, std::string_view prefix, std::string_view value,
                           std::string_view suffix, std::string& body) {
    // Carries the answer of the font call over to the end call, so that the end text fits what was
    // opened. The closing TD or TH tag is not added here; each caller appends its own.
    int has_font = 0;
    if (part == Part::Data) get_EF_TD_font_tag(body, pinput, column, has_font);
    else get_EF_TH_font_tag(body, pinput, column, has_font);
    body.append(prefix).append(value).append(suffix);
    if (part == Part::Data) get_EF_TD_end_tag(has_font, body, pinput, column);
    else get_EF_TH_end_tag(has_font, body, pinput, column);
    return body;
}

// Gives the body as a text of its own, for href_cell, which has to put the anchor between the
// begin tag and the body.
std::string extended_body(Part part, INPUT* pinput, int column, std::string_view prefix, std::string_view value,
                          std::string_view suffix) {
    std::string body;
    return extended_body(part, pinput, column, prefix, value, suffix, body);
}

// Header cell of the span and filter writers: begin tag (with a span, or in the filter form
// "<TH FILTER=ALL " and the attributes without their opening word), body, "</TH>".
std::string& extended_header(INPUT* pinput, int column, int colspan, bool filter, std::string_view prefix,
                             std::string_view value, std::string_view suffix) {
    // A colspan of -1 is what callers without a span pass on to the format.
    std::string& cell = scratch().cell;
    if (filter) {
        // The first argument 0 asks for the attributes without the opening word, which this text
        // already holds; with 1 the format writes the whole tag.
        cell = "<TH FILTER=ALL ";
        get_EF_TH_begin_tag(0, cell, pinput, column, colspan);
    } else {
        cell.clear();
        get_EF_TH_begin_tag(1, cell, pinput, column, colspan);
    }
    extended_body(Part::Header, pinput, column, prefix, value, suffix, cell);
    cell += "</TH>";
    return cell;
}

// The address has to be built first, because the script look-up works on the finished address and
// not on the raw link. The handler text it yields stands inside the tag, after HREF and before
// TARGET. The caller closes the anchor.
std::string anchor(INPUT* pinput, std::string_view link, bool target) {
    std::string url;
    std::string handler;
    build_href_path(pinput, link, url);
    getAssignedCGIScript(pinput, url, &handler);
    std::string a = "<A HREF=\"" + url + "\" " + handler;
    if (target) a += " TARGET=\"_blank\"";
    a += ">";
    return a;
}

// The link cells. attributes are the plain template's attributes after the opening word
// (alignment first, then the colour); cond carries the condition's attrs and font.
struct Condition {
    // Tells a condition writer from a plain link writer. It may be true with both texts empty,
    // which means no condition holds: the extended format is then allowed again, and without one
    // the cell still gets the condition template's blanks.
    bool on = false;
    std::string_view attrs;
    std::string_view font;
};

// Shared body of all the link writers. A value with a link becomes a TH cell around an anchor, and
// a value with an empty link becomes a TD cell with the same attributes and no anchor.
int href_cell(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
              std::string_view attributes, const Condition& cond, std::string_view prefix,
              std::string_view suffix, int column, bool target) {
    // Copied because the view may lie in the shared text buffer, which a later call of shown would
    // overwrite.
    const std::string text(shown(value));
    // A column of -1 means that no column is known. It is tested first, so column_record is never
    // asked for it.
    const bool extended =
        column >= 0 && (!cond.on || (cond.attrs.empty() && cond.font.empty())) && uses_extended(pinput, column, Part::Data);
    std::string cell;
    if (extended) {
        std::string attrs;
        // Only the attributes are requested, since whether TD or TH opens the cell depends on the
        // link and is decided below.
        get_EF_TD_begin_tag(0, attrs, pinput, column, -1);
        const std::string body = extended_body(Part::Data, pinput, column, prefix, text, suffix);
        if (!link.empty()) cell = "<TH" + attrs + anchor(pinput, link, target) + body + "</A></TH>";
        else cell = "<TD" + attrs + body + "</TD>";
        return write_text(stream, cell);
    }
    std::string inner;
    std::string open_attributes(attributes);
    // The blanks match those of condition_cell: one before attrs inside the tag and one after the
    // font text.
    if (cond.on) {
        open_attributes.append(" ").append(cond.attrs);
        inner.append(cond.font).append(" ");
    }
    inner.append(prefix).append(text).append(suffix);
    if (!link.empty()) cell = "<TH" + open_attributes + ">" + anchor(pinput, link, target) + inner + "</A></TH>";
    else cell = "<TD" + open_attributes + ">" + inner + "</TD>";
    return write_text(stream, cell);
}

}  // namespace

int put_text(std::FILE* stream, std::string_view text) {
    // A missing stream is an error even for an empty text, while an empty text on a real stream
    // counts as success and writes nothing.
    if (stream == nullptr) return -1;
    if (text.empty()) return 0;
    // One thread writes each stream: the unlocked call spares a lock per cell.
    if (fwrite_unlocked(text.data(), 1, text.size(), stream) != text.size()) return -1;
    return 0;
}

// Failure is 1 here, not the -1 of put_text. The empty-cell writers further down use the same 0 or
// 1, while the other cell writers hand on 0 or -1, so test for non-zero rather than for a sign.
int html_write_str(std::FILE* stream, std::string_view text) { return put_text(stream, text) == 0 ? 0 : 1; }

int html_title(std::FILE* stream, std::string_view text) {
    return put_text(stream, "<TITLE>" + std::string(text) + "</TITLE>\n") == 0 ? 0 : 1;
}

// out is overwritten before bgcolor is appended, so bgcolor must not be a view of out.
std::string& get_html_nl(std::string& out, std::string_view bgcolor) {
    if (bgcolor.empty()) out.assign("<TR>\n");
    else out.assign("<TR BGCOLOR=").append(bgcolor).append(">\n");
    return out;
}

int write_html_nl(std::FILE* stream, std::string_view bgcolor) {
    write_text(stream, get_html_nl(scratch().cell, bgcolor));
    return 0;
}

// Only 0 and 1 are known borders. Any other value writes no tag and still returns 0, and the
// crosstab form below does the same.
int html_table(std::FILE* stream, int border) {
    if (border == 1) return write_text(stream, "<TABLE BORDER>");
    if (border == 0) return write_text(stream, "<TABLE>");
    return 0;
}

int html_crosstab_table(std::FILE* stream, int border) {
    if (border == 1) return write_text(stream, "<TABLE CROSSTAB BORDER>");
    if (border == 0) return write_text(stream, "<TABLE CROSSTAB>");
    return 0;
}

int html_center(std::FILE* stream) { return put_text(stream, "<CENTER>\n"); }
int html_left(std::FILE* stream) { return put_text(stream, "<LEFT>\n"); }
int html_left_end(std::FILE* stream) { return put_text(stream, "</LEFT>\n"); }
int html_row_open(std::FILE* stream) { return put_text(stream, "<TR>"); }
int html_row_end(std::FILE* stream) { return put_text(stream, "</TR>\n"); }
int html_table_end(std::FILE* stream) { return put_text(stream, "</TABLE><BR>\n"); }
int html_centered_table_end(std::FILE* stream) { return put_text(stream, "</TABLE></CENTER>\n"); }

// cells must hold complete cells and must not lie in the shared cell buffer, which is overwritten
// here before cells is appended.
int html_header_row(std::FILE* stream, std::string_view bgcolor, std::string_view cells) {
    std::string& row = scratch().cell;
    return put_text(stream, row.assign("<TR BGCOLOR=").append(bgcolor).append(">").append(cells).append("</TR>\n"));
}

// Writes a complete row of two cells, the label and an empty one, so no row may be open when it is
// called.
int html_empty_record_row(std::FILE* stream, std::string_view label, std::string_view bgcolor) {
    std::string& row = scratch().cell;
    row.assign("<TR><TH ALIGN=LEFT BGCOLOR=").append(bgcolor).append(">").append(label);
    return put_text(stream, row.append("</TH>").append(HTML_EMPTY_CELL).append("</TR>\n"));
}

// The grid calls nest: html_grid_cell opens a cell, html_grid_record_table opens a table inside
// it, and html_grid_cell_end closes both. This call then closes the outer row and opens the next,
// so it belongs between two finished cells.
int html_grid_next_row(std::FILE* stream) { return put_text(stream, "</TR>\n<TR>"); }
int html_grid_cell(std::FILE* stream) { return put_text(stream, "<TD valign=TOP>\n"); }
int html_grid_record_table(std::FILE* stream) { return put_text(stream, "<TABLE WIDTH=100%>\n"); }
int html_grid_cell_end(std::FILE* stream) { return put_text(stream, "</TABLE></TD>\n"); }

// First step of a summary line: opens the row with the group's heading and drops what out held.
// Any number of add_summary_line calls follow, and write_summary_line closes the row.
std::string& start_summary_line(std::string& out, std::string_view bgcolor, std::string_view group) {
    return out.assign("<TR BGCOLOR=").append(bgcolor).append("><TH ALIGN=LEFT>").append(group).append("</TH>");
}

// Adds two cells, the label on the left and the value on the right, behind what is already in out.
std::string& add_summary_line(std::string& out, std::string_view label, std::string_view prefix,
                              std::string_view value, std::string_view suffix) {
    out.append("<TH ALIGN=LEFT>").append(label).append("</TH><TH ALIGN=RIGHT>");
    return out.append(prefix).append(value).append(suffix).append("</TH>\n");
}

int write_summary_line(std::FILE* stream, std::string_view line) {
    // An empty line was never started and has no open row, so it gets a bare line end and no row
    // end.
    if (line.empty()) return put_text(stream, "\n");
    if (put_text(stream, line) != 0) return -1;
    return html_row_end(stream);
}

// Three sources are tried in turn: the column's own table tag, the fixed spacing of
// table_default_layout 1, and the plain tag. The first one that applies decides.
int html_table_width(INPUT* pinput, std::FILE* stream, int border, int column) {
    const ExtFormat* record = pinput->usefmt == 0 ? nullptr : column_record(pinput, column);
    // The table tag has a switch of its own, apart from the data and header switches, so
    // uses_extended cannot answer this.
    if (record != nullptr && record->table_on == 1) {
        std::string tag;
        return write_text(stream, get_EF_TB_tag(tag, pinput, column));
    }
    // The same switch that allows column widths also stretches the table to the full page width.
    const bool wide = pinput->widthadjust != 0;
    if (pinput->table_default_layout == 1) {
        // This layout never carries the form style's column count.
        if (border == 1)
            return write_text(stream, wide ? "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER WIDTH=100%>"
                                           : "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER>");
        if (border == 0)
            return write_text(stream, wide ? "<TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%>"
                                           : "<TABLE CELLSPACING=0 CELLPADDING=0>");
        return 0;
    }
    // Brings its own leading blank. Border 1 with widths on in the form style gives TABLE BORDER
    // WIDTH=100% COLS=2.
    const std::string_view cols = pinput->repstyle == STYLE_FORM ? " COLS=2" : "";
    std::string& tag = scratch().cell;
    if (border == 1) return write_text(stream, tag.assign(wide ? "<TABLE BORDER WIDTH=100%" : "<TABLE BORDER").append(cols).append(">"));
    if (border == 0) return write_text(stream, tag.assign(wide ? "<TABLE WIDTH=100%" : "<TABLE").append(cols).append(">"));
    return 0;
}

// On success this returns the length of the written cell, not 0, so a caller must test for -1. The
// value "Q1" as a left-aligned ROWFIELD makes 31 characters. The length is taken after the
// protected semicolons are restored.
int html_crosstab_col(INPUT* pinput, std::FILE* stream, std::string_view value, int align, int kind) {
    std::string_view word;
    switch (kind) {
        case XTAB_ROWFIELD: word = "ROWFIELD"; break;
        case XTAB_COLFIELD: word = "COLFIELD"; break;
        case XTAB_DATAFIELD: word = "DATAFIELD"; break;
        // Any code other than the three above is written as a page field.
        default: word = "PAGEFIELD"; break;
    }
    std::string cell = "<TH ";
    cell.append(word).append(align_attribute(align)).append(">").append(shown(value)).append("</TH>");
    if (write_text(stream, cell) != 0) return -1;
    return static_cast<int>(cell.size());
}

// Returns a text of its own, not the shared buffer, so the caller may keep it while other cells
// are written.
std::string get_html_empty_col(INPUT* pinput, int column) {
    if (uses_extended(pinput, column, Part::Data)) return extended_cell(Part::Data, pinput, column, "", "<BR>", "");
    return HTML_EMPTY_CELL;
}

int write_html_empty_col(std::FILE* stream, INPUT* pinput, int column) {
    if (uses_extended(pinput, column, Part::Data))
        return write_text(stream, extended_cell(Part::Data, pinput, column, "", "<BR>", "")) == 0 ? 0 : 1;
    return write_text(stream, HTML_EMPTY_CELL) == 0 ? 0 : 1;
}

// The column's format wins over the width. Without a format, a width that is zero or switched off
// falls back to the constant empty cell.
int write_html_empty_col_width(std::FILE* stream, INPUT* pinput, int width, int column) {
    if (uses_extended(pinput, column, Part::Data)) return write_html_empty_col(stream, pinput, column);
    if (!width_on(pinput, width)) return write_text(stream, HTML_EMPTY_CELL) == 0 ? 0 : 1;
    std::string& cell = scratch().cell;
    cell.assign("<TD WIDTH=");
    append_int(cell, width);
    cell.append("><BR></TD>");
    return write_text(stream, cell) == 0 ? 0 : 1;
}

int write_html_empty_col_color(std::string_view bgcolor, std::FILE* stream) {
    std::string& cell = scratch().cell;
    return write_text(stream, cell.assign("<TD BGCOLOR=").append(bgcolor).append("><BR></TD>")) == 0 ? 0 : 1;
}

int write_html_brk_empty_col(std::FILE* stream) { return write_text(stream, HTML_EMPTY_BREAK_CELL) == 0 ? 0 : 1; }

const char* get_html_brk_empty_col() { return HTML_EMPTY_BREAK_CELL; }

// Unlike write_html_empty_col_color, this leaves the cell without a line break, so it has no
// content at all.
int write_html_brk_empty_col_color(std::FILE* stream, std::string_view bgcolor) {
    std::string& cell = scratch().cell;
    return write_text(stream, cell.assign("<TD BGCOLOR=").append(bgcolor).append("></TD>")) == 0 ? 0 : 1;
}

int html_col(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
             int align, INPUT* pinput, int column) {
    // The one writer that leaves protected semicolons as they are.
    if (uses_extended(pinput, column, Part::Data))
        return write_text(stream, extended_cell(Part::Data, pinput, column, prefix, value, suffix));
    return write_text(stream, plain_cell("TD", align_attribute(align), prefix, value, suffix));
}

// The bold writers use the Header part of the column's format, also when the value comes from a
// data row. A column with only its data part switched on therefore gets the plain TH template
// here.
int html_bold_col(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                  int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_cell(Part::Header, pinput, column, prefix, text, suffix));
    return write_text(stream, plain_cell("TH", align_attribute(align), prefix, text, suffix));
}

// bgcolor and align serve the plain template only. An extended format is not given them, so its
// cell shows only what the format itself sets.
int html_col_color(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                   std::string_view bgcolor, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Data))
        return write_text(stream, extended_cell(Part::Data, pinput, column, prefix, text, suffix));
    return write_text(stream, plain_cell("TD", color_align(bgcolor, align), prefix, text, suffix));
}

int html_bold_col_color(std::FILE* stream, std::string_view value, std::string_view prefix,
                        std::string_view suffix, std::string_view bgcolor, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_cell(Part::Header, pinput, column, prefix, text, suffix));
    return write_text(stream, plain_cell("TH", color_align(bgcolor, align), prefix, text, suffix));
}

// The span is needed in both forms: it is handed to the format, or written after the alignment,
// even when it is 1.
int html_bold_col_span(std::FILE* stream, std::string_view value, std::string_view prefix, std::string_view suffix,
                       int colspan, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_header(pinput, column, colspan, false, prefix, text, suffix));
    std::string& attributes = scratch().attributes;
    attributes.assign(align_attribute(align)).append(" COLSPAN=");
    append_int(attributes, colspan);
    return write_text(stream, plain_cell("TH", attributes, prefix, text, suffix));
}

int html_bold_col_span_filter(std::FILE* stream, std::string_view value, std::string_view prefix,
                              std::string_view suffix, int colspan, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_header(pinput, column, colspan, true, prefix, text, suffix));
    std::string& attributes = scratch().attributes;
    attributes.assign(align_attribute(align)).append(" COLSPAN=");
    append_int(attributes, colspan);
    // The plain template puts the filter word last, whereas extended_header puts it directly after
    // the tag name.
    attributes += " FILTER=ALL";
    return write_text(stream, plain_cell("TH", attributes, prefix, text, suffix));
}

int html_bold_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                        std::string_view prefix, std::string_view suffix, int align, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_cell(Part::Header, pinput, column, prefix, text, suffix));
    // The width reaches only this plain form; the extended cell above is built without it.
    return write_text(stream, plain_cell("TH", align_width(pinput, align, width), prefix, text, suffix));
}

int html_bold_col_width_filter(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                               std::string_view prefix, std::string_view suffix, int align, int column) {
    const std::string_view text = shown(value);
    if (uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_header(pinput, column, -1, true, prefix, text, suffix));
    std::string& attributes = align_width(pinput, align, width);
    // attributes is the shared buffer that align_width has just filled, so the filter word lands
    // behind the alignment and width.
    attributes += " FILTER=ALL";
    return write_text(stream, plain_cell("TH", attributes, prefix, text, suffix));
}

int html_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value, std::string_view prefix,
                   std::string_view suffix, int align, int column) {
    const std::string_view text = shown(value);
    if (!uses_extended(pinput, column, Part::Data)) {
        // The commonest cell of a page: its opening is put together on the stack, not by appends.
        TdOpening opening;
        std::string& cell = scratch().cell;
        return write_text(stream,
                          assign_parts(cell, {opening.make(pinput, align, width), prefix, text, suffix, "</TD>"}));
    }
    // An extended cell is built in up to three shared buffers: cell holds the format's begin tag,
    // tag a copy that can be extended, and whole the two joined again.
    Scratch& s = scratch();
    std::string& begin = s.cell;
    begin.clear();
    get_EF_TD_begin_tag(1, begin, pinput, column, -1);
    std::string* cell = &begin;
    // The blank in front matters: without it VALIGN would pass for an alignment. A format that
    // sets its own alignment keeps its tag untouched.
    if (begin.find(" ALIGN=") == std::string::npos) {
        // Complete the format's tag with the writer's alignment, keeping its opening HTML after it.
        std::string_view opening;
        // A bare tag has no opening HTML to split off, so split_begin is spared. The blank at its
        // end and the one before ALIGN both stay in the written tag.
        if (begin == "<TD>") s.tag = "<TD ";
        else opening = split_begin(Part::Data, pinput, column, 1, -1, begin, s.tag);
        // Takes off the closing bracket so that an attribute can follow; the bracket is put back
        // when whole is assembled.
        if (s.tag.size() > 1 && s.tag.back() == '>') s.tag.pop_back();
        // The values are quoted here, unlike those of align_attribute. An unknown alignment adds
        // nothing.
        switch (align) {
            case ALIGN_CENTER: s.tag += " ALIGN=\"CENTER\""; break;
            case ALIGN_RIGHT: s.tag += " ALIGN=\"RIGHT\""; break;
            case ALIGN_LEFT: s.tag += " ALIGN=\"LEFT\""; break;
            default: break;
        }
        // opening is still a view of the begin buffer, which is why the result goes into a third
        // buffer and not back into that one.
        s.whole.assign(s.tag).append(">").append(opening);
        cell = &s.whole;
    }
    extended_body(Part::Data, pinput, column, prefix, text, suffix, *cell);
    cell->append("</TD>");
    return write_text(stream, *cell);
}

int html_bold_col_color_width(std::FILE* stream, std::string_view value, std::string_view prefix,
                              std::string_view suffix, std::string_view bgcolor, int align, int width,
                              INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    if (!uses_extended(pinput, column, Part::Header)) {
        // The plain form writes colour, alignment and width in this order, the width only when
        // widths are on.
        std::string& attributes = color_align(bgcolor, align);
        if (width_on(pinput, width)) {
            attributes += " WIDTH=";
            append_int(attributes, width);
        }
        return write_text(stream, plain_cell("TH", attributes, prefix, text, suffix));
    }
    Scratch& s = scratch();
    std::string& begin = s.cell;
    begin.clear();
    get_EF_TH_begin_tag(1, begin, pinput, column, -1);
    std::string* cell = &begin;
    // Each attribute is looked for by itself, so the format's setting wins one by one and the
    // writer's arguments only fill the gaps.
    const bool has_align = begin.find(" ALIGN=") != std::string::npos;
    const bool has_color = begin.find(" BGCOLOR=") != std::string::npos;
    const bool has_width = begin.find(" WIDTH=") != std::string::npos;
    // If the format sets only a colour, right alignment and width 60 add ALIGN=RIGHT WIDTH=60
    // behind it. With all three set, the begin tag is used as it came.
    if (!has_align || !has_color || !has_width) {
        std::string_view opening;
        if (begin == "<TH>") s.tag = "<TH";
        else opening = split_begin(Part::Header, pinput, column, 1, -1, begin, s.tag);
        if (s.tag.size() > 1 && s.tag.back() == '>') s.tag.pop_back();
        if (!has_align) s.tag += align_attribute(align);
        if (!has_color) s.tag.append(" BGCOLOR=").append(bgcolor);
        if (!has_width && width_on(pinput, width)) {
            s.tag += " WIDTH=";
            append_int(s.tag, width);
        }
        s.whole.assign(s.tag).append(">").append(opening);
        cell = &s.whole;
    }
    extended_body(Part::Header, pinput, column, prefix, text, suffix, *cell);
    cell->append("</TH>");
    return write_text(stream, *cell);
}

// Empty attrs and font together mean that no condition holds. One of them filled is enough to keep
// the column's format out, for the whole cell and not only for the part the condition sets.
int html_condition_col(std::FILE* stream, std::string_view value, std::string_view prefix,
                       std::string_view suffix, std::string_view attrs, std::string_view font, int align,
                       INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    // A holding condition always wins over the extended format.
    if (attrs.empty() && font.empty() && uses_extended(pinput, column, Part::Data))
        return write_text(stream, extended_cell(Part::Data, pinput, column, prefix, text, suffix));
    return write_text(stream,
                      condition_cell(scratch().cell, "TD", align_attribute(align), attrs, font, prefix, text, suffix));
}

int html_bold_condition_col(std::FILE* stream, std::string_view value, std::string_view prefix,
                            std::string_view suffix, std::string_view attrs, std::string_view font, int align,
                            INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    // The same rule as in html_condition_col, but it is the header part of the format that steps
    // in.
    if (attrs.empty() && font.empty() && uses_extended(pinput, column, Part::Header))
        return write_text(stream, extended_cell(Part::Header, pinput, column, prefix, text, suffix));
    return write_text(stream,
                      condition_cell(scratch().cell, "TH", align_attribute(align), attrs, font, prefix, text, suffix));
}

int html_condition_col_width(INPUT* pinput, std::FILE* stream, int width, std::string_view value,
                             std::string_view prefix, std::string_view suffix, std::string_view attrs,
                             std::string_view font, int align, int column) {
    const std::string_view text = shown(value);
    if (attrs.empty() && font.empty() && uses_extended(pinput, column, Part::Data))
        return write_text(stream, extended_cell(Part::Data, pinput, column, prefix, text, suffix));
    // The cell is built in one shared buffer from attributes in another, so the two do not disturb
    // each other.
    return write_text(stream, condition_cell(scratch().cell, "TD", align_width(pinput, align, width), attrs, font,
                                             prefix, text, suffix));
}

int html_bold_href_col(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                       std::string_view prefix, std::string_view suffix, int align, int column) {
    // The empty braces make a Condition that is off, so the column's format may always apply and
    // no extra blanks are written.
    return href_cell(pinput, stream, value, link, align_attribute(align), {}, prefix, suffix, column, false);
}

int html_bold_href_col_target(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                              std::string_view prefix, std::string_view suffix, int align, int column) {
    return href_cell(pinput, stream, value, link, align_attribute(align), {}, prefix, suffix, column, true);
}

int html_bold_href_color(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                         std::string_view bgcolor, std::string_view prefix, std::string_view suffix, int align,
                         int column) {
    // A local text, with the alignment before the colour as href_cell expects.
    const std::string attributes = std::string(align_attribute(align)) + " BGCOLOR=" + std::string(bgcolor);
    return href_cell(pinput, stream, value, link, attributes, {}, prefix, suffix, column, false);
}

int html_bold_href_color_target(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                                std::string_view bgcolor, std::string_view prefix, std::string_view suffix,
                                int align, int column) {
    const std::string attributes = std::string(align_attribute(align)) + " BGCOLOR=" + std::string(bgcolor);
    return href_cell(pinput, stream, value, link, attributes, {}, prefix, suffix, column, true);
}

int html_bold_cond_href_col(INPUT* pinput, std::FILE* stream, std::string_view value, std::string_view link,
                            std::string_view prefix, std::string_view suffix, std::string_view attrs,
                            std::string_view font, int align, int column) {
    return href_cell(pinput, stream, value, link, align_attribute(align), {true, attrs, font}, prefix, suffix,
                     column, false);
}

int html_bold_cond_href_col_target(INPUT* pinput, std::FILE* stream, std::string_view value,
                                   std::string_view link, std::string_view prefix, std::string_view suffix,
                                   std::string_view attrs, std::string_view font, int align) {
    // No column is known here, so -1 is passed and the column's format is never used.
    return href_cell(pinput, stream, value, link, align_attribute(align), {true, attrs, font}, prefix, suffix, -1,
                     true);
}

// True means the value can be copied into the page unchanged, which lets DataCell::append skip the
// escape and its buffer. An empty value counts as plain.
bool plain_page_text(std::string_view value) {
    // One look-up a byte: the markup characters the escape replaces and the protected semicolon.
    static constexpr auto special = [] {
        std::array<bool, 256> t{};
        // The cast keeps the index between 0 and 255, since a plain char may be negative for bytes
        // from 128 on. The table is filled at compile time.
        for (const char c : {'&', '<', '>', '"', SEMI_SUBSTITUTE}) t[static_cast<unsigned char>(c)] = true;
        return t;
    }();
    for (const char c : value)
        if (special[static_cast<unsigned char>(c)]) return false;
    return true;
}

// Prepares everything that is the same for all cells of a column, so that append only adds the
// value between the two stored texts. False means that the column has an extended format; nothing
// is stored then, and the caller has to write its cells another way.
bool DataCell::set(INPUT* pinput, int column, int align, int width, std::string_view prefix,
                   std::string_view suffix) {
    if (uses_extended(pinput, column, Part::Data)) return false;
    // As html_col_width for a width, else as html_col.
    shows_semicolons_ = width != 0;
    TdOpening opening;
    // The opening is copied into open_, because the stack object it points into ends with this
    // call.
    open_.assign(shows_semicolons_ ? opening.make(pinput, align, width) : opening.make(pinput, align, 0));
    open_.append(prefix);
    close_.assign(suffix).append("</TD>");
    return true;
}

// The escape runs first and works on the protected semicolons as they stand; they are restored
// afterwards. The steps use different buffers, escaped and text, so the second can read the result
// of the first.
void DataCell::append(TextRoom& line, std::string_view value) const {
    if (plain_page_text(value)) {
        append_plain(line, value);
        return;
    }
    std::string& escaped = scratch().escaped;
    std::string_view text = html_text(value, escaped);
    // Without a width, protected semicolons stay as they are, which matches html_col.
    if (shows_semicolons_) text = shown(text);
    append_plain(line, text);
}

// Semicolons are restored here, in contrast to html_col. The value must not lie in out, because
// out is emptied while the shown text may still be a view of the value.
std::string& get_html_col(std::string_view value, std::string& out, std::string_view prefix,
                          std::string_view suffix, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    out.clear();
    if (uses_extended(pinput, column, Part::Data)) get_EF_html_col(text, out, prefix, suffix, pinput, column);
    else plain_cell(out, "TD", align_attribute(align), prefix, text, suffix);
    return out;
}

std::string& get_html_bold_col(std::string_view value, std::string& out, std::string_view prefix,
                               std::string_view suffix, int align, INPUT* pinput, int column) {
    const std::string_view text = shown(value);
    out.clear();
    if (uses_extended(pinput, column, Part::Header)) get_EF_html_bold_col(text, out, prefix, suffix, pinput, column);
    else plain_cell(out, "TH", align_attribute(align), prefix, text, suffix);
    return out;
}

// is_header only chooses between TH and TD in the plain template. An extended format is always
// taken from the data part, and neither width nor align is handed to it.
std::string& get_html_col_width(std::string_view value, std::string& out, std::string_view prefix,
                                std::string_view suffix, int align, INPUT* pinput, int column, int is_header,
                                int width) {
    const std::string_view text = shown(value);
    out.clear();
    if (uses_extended(pinput, column, Part::Data)) {
        get_EF_html_col(text, out, prefix, suffix, pinput, column);
        return out;
    }
    const std::string_view aligned = align_attribute(align);
    std::string& attributes = scratch().attributes;
    if (width_on(pinput, width)) {
        // The buffer forms put WIDTH before ALIGN, and keep a blank before ">" without ALIGN.
        attributes.assign(" WIDTH=");
        append_int(attributes, width);
        // Width 80 aligned right gives WIDTH=80 ALIGN=RIGHT, the reverse of the order
        // html_col_width writes.
        attributes += aligned.empty() ? std::string_view(" ") : aligned;
    } else {
        attributes.assign(aligned);
    }
    plain_cell(out, is_header == 1 ? "TH" : "TD", attributes, prefix, text, suffix);
    return out;
}

// Buffer form of the condition writers: one function serves TH and TD through is_header, yet only
// the data part of a format can replace the template.
std::string& get_html_condition_col(std::string_view value, std::string& out, std::string_view prefix,
                                    std::string_view suffix, std::string_view attrs, std::string_view font,
                                    int align, INPUT* pinput, int column, int is_header) {
    const std::string_view text = shown(value);
    out.clear();
    if (attrs.empty() && font.empty() && uses_extended(pinput, column, Part::Data)) {
        get_EF_html_col(text, out, prefix, suffix, pinput, column);
        return out;
    }
    condition_cell(out, is_header == 1 ? "TH" : "TD", align_attribute(align), attrs, font, prefix, text, suffix);
    return out;
}

std::string& get_html_condition_col_width(std::string_view value, std::string& out, std::string_view prefix,
                                          std::string_view suffix, std::string_view attrs,
                                          std::string_view font, int align, INPUT* pinput, int column,
                                          int is_header, int width) {
    // Without a usable width the cell is the same as the unsized one, so that function does all
    // the work. It is called before anything is touched here, as it empties out itself.
    if (!width_on(pinput, width))
        return get_html_condition_col(value, out, prefix, suffix, attrs, font, align, pinput, column, is_header);
    const std::string_view text = shown(value);
    out.clear();
    if (attrs.empty() && font.empty() && uses_extended(pinput, column, Part::Data)) {
        get_EF_html_col(text, out, prefix, suffix, pinput, column);
        return out;
    }
    std::string& attributes = scratch().attributes;
    attributes.assign(" WIDTH=");
    append_int(attributes, width);
    // Needs no spare blank when there is no alignment, unlike get_html_col_width, because
    // condition_cell always puts a blank before attrs.
    attributes.append(align_attribute(align));
    condition_cell(out, is_header == 1 ? "TH" : "TD", attributes, attrs, font, prefix, text, suffix);
    return out;
}
