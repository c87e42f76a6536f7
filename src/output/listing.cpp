/*
 * Writes three kinds of HTML output: column header rows, measure cells and a listing page of
 * documents. The header and cell functions choose an html_ writer from the run settings and hand
 * back its result. The listing page keeps its state in the run context: the row 0 or 1 call of
 * one_page_html opens listing_page and points compound_out at it, later rows append through
 * compound_out, and close_listing_page ends it. So the first row must come before the others and
 * the close after the last.
 */
#include "output/listing.h"

#include <algorithm>

#include <unistd.h>

#include "core/codes.h"
#include "core/doctree.h"
#include "core/escape.h"
#include "core/input.h"
#include "output/html.h"
#include "core/file.h"
#include "output/sendfile.h"

namespace {

// Text longer than width comes back whole, so a caller that needs a fixed column has to cut it
// first. "Name" at width 35 gains 31 blanks.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

}  // namespace

int isExcelOutType(OutputType out_type) { return spreadsheet_output(out_type) ? 1 : 0; }

int detail_header(INPUT* pinput, std::FILE* stream, std::span<const std::string> labels,
                  std::span<const int> alignments, std::span<const int> widths, int first, int count) {
    std::string row;
    int rc = put_text(stream, get_html_nl(row, pinput->hcolor));
    const bool spreadsheet = pinput->repstyle == STYLE_BREAK && pinput->office97 == 1;
    // The spans may be shorter than the column range: a column without an entry gets 0.
    const auto at = [](std::span<const int> values, int i) {
        return static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : 0;
    };
    // count is an end index, not a length: first 2 with count 5 writes columns 2, 3 and 4. The
    // first failed write ends the loop and its code is returned.
    for (int i = first; i < count && rc == 0; ++i) {
        const std::string_view label = static_cast<std::size_t>(i) < labels.size() ? std::string_view(labels[static_cast<std::size_t>(i)]) : std::string_view();
        const int align = spreadsheet ? ALIGN_CENTER : at(alignments, i);
        const int width = at(widths, i);
        // A lone column left after skipped ones (first 3, count 4) goes through the column span
        // writer, which takes a span of 1 and no width.
        if (first > 0 && count - first == 1) {
            rc = spreadsheet ? html_bold_col_span_filter(stream, label, "", "", 1, align, pinput, i)
                             : html_bold_col_span(stream, label, "", "", 1, align, pinput, i);
        } else {
            rc = spreadsheet ? html_bold_col_width_filter(pinput, stream, width, label, "", "", align, i)
                             : html_bold_col_width(pinput, stream, width, label, "", "", align, i);
        }
    }
    if (rc == 0) rc = put_text(stream, "</TR>\n");
    return rc;
}

int format_measure_col(INPUT* pinput, std::FILE* stream, int column, double value,
                       std::span<const ColumnFormat> formats, const MeasureConditions* conditions, int highlight,
                       int use_conditions, int bold) {
    char fixed[512];
    // This text is both the default cell text and what the conditions compare. A number format
    // replaces only text, so 1234.5 reaches the conditions as "1234.50" however the cell shows it.
    std::snprintf(fixed, sizeof fixed, "%.2f", value);
    std::string text = fixed;
    int index = 0;
    if (format_exist(column, formats, index) == FORMAT_NUMBER) format_num(pinput, value, formats[static_cast<std::size_t>(index)], text);
    // Measure cells never take a column's extended format.
    constexpr int no_column = -1;
    // The last test asks whether the function object holds a target, since calling an empty
    // std::function throws.
    if (use_conditions == 1 && conditions != nullptr && *conditions) {
        std::string bg;
        std::string font;
        (*conditions)(fixed, bg, font);
        // A background set by a condition wins over the highlight colour. bg holds a whole
        // attribute here, hence the prefix, while the colour writers below get scolor bare.
        if (bg.empty() && highlight == 1) bg = "BGCOLOR=" + pinput->scolor;
        if (bold == 1) return html_bold_condition_col(stream, text, "", "", bg, font, ALIGN_RIGHT, pinput, no_column);
        return html_condition_col(stream, text, "", "", bg, font, ALIGN_RIGHT, pinput, no_column);
    }
    if (bold == 1) {
        if (highlight == 1) return html_bold_col_color(stream, text, "", "", pinput->scolor, ALIGN_RIGHT, pinput, no_column);
        return html_bold_col(stream, text, "", "", ALIGN_RIGHT, pinput, no_column);
    }
    if (highlight == 1) return html_col_color(stream, text, "", "", pinput->scolor, ALIGN_RIGHT, pinput, no_column);
    return html_col(stream, text, "", "", ALIGN_RIGHT, pinput, no_column);
}

int one_page_html(INPUT* pinput, std::string_view name, std::string_view date, std::string_view owner,
                  std::string_view description, int kind, int row) {
    std::string shown_name(name);
    std::string target(name);
    std::string_view type = "Report";
    // The name is cut at its first dot and used for folder and page: "sales.x" links to
    // "sales/sales.html". Without a dot, find gives npos and the whole name stays.
    if (kind == LISTING_NTIER) {
        shown_name = std::string(name.substr(0, name.find('.')));
        target = shown_name + "/" + shown_name + ".html";
        type = "Ntier";
    }
    // A listing may start at row 0 or row 1, but each of the two opens the page, so one listing
    // should not pass both.
    if (row == 0 || row == 1) {
        // The process id keeps listings of one user apart when several processes run at once.
        // repname gets the bare name, the path adds folder and ".html".
        const std::string pid = std::to_string(static_cast<long>(::getpid()));
        pinput->repname = pinput->user + "_" + pid;
        pinput->tmp_output = 1;
        const std::string path = tmp_folder(pinput->dochome) + "/" + pinput->user + "_" + pid + ".html";
        File& page = pinput->listing_page;
        // A negative cache size is raised to 0 first, as the cast would turn it into a huge
        // unsigned number.
        if (page.open(path, "w", static_cast<std::size_t>(std::max(pinput->buffer_cache_size, 0))) != 0) {
            // With compound_out cleared, later rows stop at the null check below instead of
            // writing to an earlier stream.
            pinput->compound_out = nullptr;
            return -1;
        }
        pinput->compound_out = page.get();
        put_text(page.get(), "<HTML><HR>\n<PRE><B>" + padded("Name", LISTING_NAME_WIDTH) + " " +
                                 padded("Owner", LISTING_OWNER_WIDTH) + " " + padded("Type", LISTING_TYPE_WIDTH) +
                                 " " + padded("Last Modified", LISTING_DATE_WIDTH) + " " +
                                 padded("Description", LISTING_DESCRIPTION_WIDTH) + "</B>\n<HR>\n");
    }
    std::FILE* page = pinput->compound_out;
    if (page == nullptr) return -1;
    std::string url;
    std::string handler;
    // The link is built from target, not from the shown name, and url must be filled before the
    // handler is looked up with it.
    build_link_path(pinput, target, kind, owner, url);
    getAssignedCGIScript(pinput, url, &handler);
    // The listed names, owners and descriptions come from the repository: each is cut to its
    // column and padded first, then written as text; the ">" that marks a cut stays markup-free.
    std::string shown_owner;
    // An owner of 20 characters fits. One of 21 becomes its first 19 plus ">", again 20 wide.
    // Escaping after the cut keeps an entity from being split and the width counted in visible
    // characters.
    if (owner.size() > LISTING_OWNER_WIDTH) shown_owner = html_text(owner.substr(0, LISTING_OWNER_WIDTH - 1)) + ">";
    else shown_owner = html_text(padded(owner, LISTING_OWNER_WIDTH));
    std::string line = "<A HREF=\"" + html_attribute(url) + "\" " + handler + " TARGET=\"_blank\">";
    if (shown_name.size() < LISTING_NAME_WIDTH) {
        // The blanks that fill the column stand outside the link.
        line += html_text(shown_name) + "</A>" + std::string(LISTING_NAME_WIDTH - shown_name.size(), ' ');
    } else {
        // A name of exactly 35 characters lands here too and shows 34 of them plus ">".
        line += html_text(shown_name.substr(0, LISTING_NAME_WIDTH - 1)) + "></A>";
    }
    // Date and description are padded but not cut, so longer text keeps its full length.
    line += " " + shown_owner + " " + padded(type, LISTING_TYPE_WIDTH) + " " +
            html_text(padded(date, LISTING_DATE_WIDTH)) + " " +
            html_text(padded(description, LISTING_DESCRIPTION_WIDTH)) + "</TR>\n";
    return put_text(page, line) == 0 ? 0 : -1;
}

int close_listing_page(INPUT* pinput) {
    // compound_out may point to another stream by now, so it is dropped only while it is still
    // this page. The comparison needs the open stream and therefore precedes the close.
    if (pinput->listing_page.get() == pinput->compound_out) pinput->compound_out = nullptr;
    return pinput->listing_page.close();
}
