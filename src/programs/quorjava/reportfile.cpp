/*
 * Turns a report definition and its data cache into a paginated PDF table or a plain XML document.
 * The PDF takes two passes over the cache: measure_cache finds column widths and the number of
 * printed lines, then write_pdf_report lays out the page with plan and draws through PdfTable.
 * Both passes feed the records through a BreakLayout built from the same definition, so the page
 * total fixed before drawing agrees with the pages drawn; the cache must be back at its start
 * before the second pass. The XML writer needs one pass and takes the raw records, without groups
 * or summaries.
 */
#include "reportfile.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "cachefile.h"
#include "celltext.h"
#include "pdftext.h"
#include "reportbreaks.h"
#include "core/escape.h"

namespace {

// A4 in points.
constexpr double A4_SHORT = 595.276;
constexpr double A4_LONG = 841.89;
constexpr double MARGIN = 36;
constexpr double BASE_FONT = 9;
// plan lowers the table font in half-point steps down to this size; past it, columns are narrowed
// instead.
constexpr double SMALLEST_FONT = 5;
constexpr double TITLE_FONT = 13;
constexpr double FOOTER_FONT = 8;
// Estimated advance of an average character, in font sizes (DejaVu Sans).
constexpr double CHAR_EM = 0.66;
// Blank space on each side of a cell's text, so a column loses twice this from its width.
constexpr double CELL_PAD = 4;
// Row height in font sizes: a 9 point font gives rows of 13.05 points.
constexpr double ROW_FACTOR = 1.45;
// Widest column, in characters, however long its values are.
constexpr int WIDEST_COLUMN = 50;
// CHAR_EM is an estimate for this font, so another font here needs a new estimate there, or
// columns come out too narrow or too wide.
constexpr const char* FONT = "DejaVu Sans";
// Indent of a group header line per break level below the first, in points.
constexpr double GROUP_INDENT = 12;

// Counts characters by skipping UTF-8 continuation bytes (binary 10xxxxxx): the two bytes C3 A9 of
// an accented e count as one.
int utf8_chars(std::string_view s) {
    int n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The text a PDF cell shows: valid UTF-8, line breaks and tabs as blanks.
void cell_text(std::string_view value, std::string& out) {
    // append_utf8 adds to its target, so the reused buffer is emptied first; value must therefore
    // not point into out. Replacing control bytes afterwards cannot damage a longer character,
    // because every byte of a multi-byte UTF-8 sequence is 0x80 or above.
    out.clear();
    append_utf8(value, out);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
}

// Page geometry in points, fixed for the whole document before the first page is drawn. The
// defaults are portrait at the base font; plan replaces them when the table is too wide.
struct Layout {
    bool landscape = false;
    double width = A4_SHORT;
    double height = A4_LONG;
    double font = BASE_FONT;
    std::vector<double> columns;  // widths in points
    double row_height = 0;
    long long rows_per_page = 0;
    long long pages = 1;
};

// Chooses orientation, font, column widths and page count from the measured figures. Ten columns
// of 12 characters need 792.8 points at 9 point, more than portrait's 523.3 and landscape's 769.9,
// so the page turns and the font drops to 8.5, where they need 753.2.
Layout plan(const ReportDefinition& def, const CacheFigures& f, int ncols) {
    const int title_rows = std::max(def.header_rows, 1);
    Layout l;
    std::vector<int> chars(static_cast<std::size_t>(ncols), 1);
    for (int i = 0; i < ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The order of the limits matters: the label can widen a column, the definition's width
        // then caps it, and the summary label's room can raise it again. Widest text 30, label 12
        // and width 20 give 20; a label room of 24 makes it 24. Text beyond the result is clipped
        // when drawn.
        int c = k < f.widest.size() ? f.widest[k] : 1;
        if (k < def.labels.size()) c = std::max(c, utf8_chars(def.labels[k]));
        // The definition's width bounds a column whose values are all short anyway.
        if (k < def.widths.size() && def.widths[k] > 0) c = std::min(c, std::max(def.widths[k], 1));
        // Room for the summary labels that end in the column.
        if (k < f.label_room.size()) c = std::max(c, f.label_room[k]);
        chars[k] = std::clamp(c, 1, WIDEST_COLUMN);
    }
    // Table width at a given font size. The padding does not shrink with the font, so halving the
    // font does not halve the table.
    auto total = [&](double font) {
        double t = 0;
        for (int c : chars) t += c * font * CHAR_EM + 2 * CELL_PAD;
        return t;
    };
    const double portrait = A4_SHORT - 2 * MARGIN;
    const double across = A4_LONG - 2 * MARGIN;
    if (total(BASE_FONT) > portrait) {
        l.landscape = true;
        l.width = A4_LONG;
        l.height = A4_SHORT;
        while (l.font > SMALLEST_FONT && total(l.font) > across) l.font -= 0.5;
    }
    const double usable = l.width - 2 * MARGIN;
    double sum = total(l.font);
    // Still too wide at the smallest font: every column gives up the same share.
    const double scale = sum > usable ? usable / sum : 1.0;
    // The share applies to the widths only, not to the font, so text that no longer fits its cell
    // is clipped by draw_cell.
    for (int c : chars) l.columns.push_back((c * l.font * CHAR_EM + 2 * CELL_PAD) * scale);
    l.row_height = l.font * ROW_FACTOR;
    // Has to match what start_page draws: the title's advance plus one row per column-title line,
    // at least one even without cross-tab headers.
    const double top = MARGIN + TITLE_FONT * 1.8 + l.row_height * title_rows;  // title and column titles
    const double bottom = MARGIN + FOOTER_FONT * 2;
    // Portrait at 9 point with one title row leaves 717.4 points, which is 54 rows of 13.05. The
    // minimum of one keeps the division below and the page test in write_pdf_report defined even
    // when many header rows fill the page.
    l.rows_per_page = std::max<long long>(1, static_cast<long long>((l.height - top - bottom) / l.row_height));
    // Rounds up: with 54 rows a page, 108 lines give 2 pages and 109 give 3. A report without
    // lines still has one page.
    l.pages = std::max<long long>(1, (f.lines + l.rows_per_page - 1) / l.rows_per_page);
    return l;
}

// The fonts of a page; made once, each with its characters' glyphs.
struct PdfFonts {
    // The face and size are set on the context first because PdfFont is built from the context's
    // current font. Each call leaves its own font selected there.
    static std::unique_ptr<PdfFont> make(cairo_t* cr, cairo_font_weight_t weight, double size) {
        cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, weight);
        cairo_set_font_size(cr, size);
        return std::make_unique<PdfFont>(cr);
    }
    PdfFonts(cairo_t* cr, double table_font)
        : title(make(cr, CAIRO_FONT_WEIGHT_BOLD, TITLE_FONT)),
          bold(make(cr, CAIRO_FONT_WEIGHT_BOLD, table_font)),
          body(make(cr, CAIRO_FONT_WEIGHT_NORMAL, table_font)),
          footer(make(cr, CAIRO_FONT_WEIGHT_NORMAL, FOOTER_FONT)) {}
    std::unique_ptr<PdfFont> title, bold, body, footer;
};

// Draws the pages from top to bottom, with y_ as the top of the next row. Calls must come in the
// order add_header for all header rows, start_page, line as often as the page has room, end_page;
// the class does not check for a full page itself. It keeps references to the definition, figures
// and layout, which must outlive it.
class PdfTable {
public:
    PdfTable(cairo_t* cr, const ReportDefinition& def, const CacheFigures& f, const Layout& l, int ncols)
        : cr_(cr), def_(def), f_(f), l_(l), ncols_(ncols), fonts_(cr, l.font), runs_(cr) {}

    void start_page(long long page) {
        y_ = MARGIN;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        text_.clear();
        append_utf8(def_.title, text_);
        show(*fonts_.title, text_, MARGIN, y_ + TITLE_FONT);
        y_ += TITLE_FONT * 1.8;
        // Column titles on a grey band: the labels, or a cross-tab's header rows.
        const std::size_t bands = def_.header_rows > 0 ? headers_.size() : 1;
        // Cairo applies the source colour at the moment of drawing, so the pending title has to go
        // out while the colour is still black. Flushing also keeps text and bands in their drawing
        // order.
        runs_.flush();
        cairo_set_source_rgb(cr_, 0.85, 0.85, 0.85);
        cairo_rectangle(cr_, MARGIN, y_, table_width(), l_.row_height * static_cast<double>(bands));
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (std::size_t b = 0; b < bands; ++b) {
            // A title list shorter than the table leaves the remaining title cells blank.
            const std::vector<std::string>& titles = def_.header_rows > 0 ? headers_[b] : def_.labels;
            double x = MARGIN;
            for (int i = 0; i < ncols_; ++i) {
                const auto k = static_cast<std::size_t>(i);
                cell_text(k < titles.size() ? std::string_view(titles[k]) : std::string_view(), text_);
                draw_cell(*fonts_.bold, x, l_.columns[k], text_, numeric(i));
                x += l_.columns[k];
            }
            y_ += l_.row_height;
        }
        runs_.flush();
        cairo_set_line_width(cr_, 0.6);
        cairo_move_to(cr_, MARGIN, y_);
        cairo_line_to(cr_, MARGIN + table_width(), y_);
        cairo_stroke(cr_);
        page_ = page;
    }

    // The cross-tab's header rows, drawn at the top of every page.
    void add_header(const std::vector<std::string>& fields) { headers_.push_back(fields); }

    // One line of the report: a detail row, a group's header or a summary row.
    void line(const ReportLine& l) {
        double x = MARGIN;
        if (l.kind == ReportLine::Kind::group) {
            // The break value across the table, indented by its level.
            cell_text(l.label, text_);
            // Level 1 starts at the margin and level 3 is indented by 24 points.
            draw_cell(*fonts_.bold, MARGIN + GROUP_INDENT * (l.level - 1), table_width(), text_, false);
            y_ += l_.row_height;
            return;
        }
        if (l.kind == ReportLine::Kind::summary) {
            // A light band; the label over the columns before the first value.
            runs_.flush();
            cairo_set_source_rgb(cr_, 0.93, 0.93, 0.93);
            cairo_rectangle(cr_, MARGIN, y_, table_width(), l_.row_height);
            cairo_fill(cr_);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            // Index of the first column with a value. With column widths 60, 80 and 70 and the
            // first value in the third column, it is 2 and the label gets 140 points. A summary
            // without values gives its label all the columns its cells cover.
            std::size_t first = 0;
            while (first < l.cells.size() && l.cells[first].empty()) ++first;
            double span = 0;
            for (std::size_t k = 0; k < first && k < l_.columns.size(); ++k) span += l_.columns[k];
            cell_text(l.label, text_);
            draw_cell(*fonts_.bold, x, span > 0 ? span : table_width(), text_, false);
            for (int i = 0; i < ncols_; ++i) {
                const auto k = static_cast<std::size_t>(i);
                // Empty cells are skipped, which leaves the label's area untouched; summary values
                // are right-aligned whatever the column's type.
                if (k < l.cells.size() && !l.cells[k].empty()) {
                    cell_text(l.cells[k], text_);
                    draw_cell(*fonts_.bold, x, l_.columns[k], text_, true);
                }
                x += l_.columns[k];
            }
            y_ += l_.row_height;
            return;
        }
        for (int i = 0; i < ncols_; ++i) {
            const auto k = static_cast<std::size_t>(i);
            cell_text(k < l.cells.size() ? std::string_view(l.cells[k]) : std::string_view(), text_);
            draw_cell(*fonts_.body, x, l_.columns[k], text_, numeric(i));
            x += l_.columns[k];
        }
        y_ += l_.row_height;
    }

    // The total comes from the first pass and is not corrected here, so any change to what counts
    // as a printed line must reach measure_cache and the printing loop alike.
    void end_page() {
        const std::string footer = "Page " + std::to_string(page_) + " of " + std::to_string(l_.pages);
        show(*fonts_.footer, footer, (l_.width - advance(*fonts_.footer, footer)) / 2, l_.height - MARGIN);
        // Text still pending when the page is shown would end up on the next page.
        runs_.flush();
        cairo_show_page(cr_);
    }

private:
    // Columns beyond those measured, such as ones known only by a label, count as text.
    bool numeric(int i) const {
        const auto k = static_cast<std::size_t>(i);
        return k < f_.numeric.size() && f_.numeric[k];
    }
    double table_width() const {
        double t = 0;
        for (double w : l_.columns) t += w;
        return t;
    }
    // Text at a point: in the pending run, or on its own when the font cannot place it.
    void show(PdfFont& font, const std::string& text, double x, double y) {
        if (text.empty() || runs_.add(font, text, x, y)) return;
        runs_.flush();
        cairo_move_to(cr_, x, y);
        cairo_show_text(cr_, text.c_str());
    }
    // The text's advance, from the font's glyphs or else from cairo's own measure.
    double advance(PdfFont& font, const std::string& text) {
        double x_advance = 0;
        if (font.advance(text, x_advance)) return x_advance;
        // Cairo measures with the context's current font, so the wanted one must be selected
        // first.
        runs_.select(font);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, text.c_str(), &e);
        return e.x_advance;
    }
    void draw_cell(PdfFont& font, double x, double width, const std::string& text, bool right) {
        if (text.empty()) return;
        const double advance = this->advance(font, text);
        const double room = width - 2 * CELL_PAD;
        // Centres the font height in the row and lifts the baseline by a fifth of the font for
        // descenders: at 9 point it lies 9.225 points below the row's top.
        const double baseline = y_ + l_.row_height - (l_.row_height - l_.font) / 2 - l_.font * 0.2;
        const bool clip = advance > room;
        // Right-aligned text ends one padding before the cell's edge: in an 80 point cell, text 30
        // wide starts at x + 46. Text that is too long starts at the left even in a number column,
        // so its beginning stays visible.
        const double left = right && !clip ? x + width - CELL_PAD - advance : x + CELL_PAD;
        if (!clip) {
            show(font, text, left, baseline);
            return;
        }
        // A clipped cell is drawn on its own; the font is set before the state is saved, so
        // that restoring it leaves the font the runs know.
        runs_.select(font);
        // Earlier cells still pending must be drawn before the clip is set, or they would be cut
        // to this cell.
        runs_.flush();
        cairo_save(cr_);
        cairo_rectangle(cr_, x + CELL_PAD, y_, room, l_.row_height);
        cairo_clip(cr_);
        show(font, text, left, baseline);
        // The text must reach the page before the restore, since the clip only affects what is
        // drawn while it is in force.
        runs_.flush();
        cairo_restore(cr_);
    }

    cairo_t* cr_;
    const ReportDefinition& def_;
    const CacheFigures& f_;
    const Layout& l_;
    int ncols_;
    PdfFonts fonts_;
    TextRuns runs_;
    double y_ = 0;
    long long page_ = 0;
    std::string text_;
    std::vector<std::vector<std::string>> headers_;
};

}  // namespace

// Reads from the cache's current position to its end and does not rewind. Header rows add to the
// widths but not to the row or line counts, as they are repeated on every page instead of being
// printed as lines.
int measure_cache(std::FILE* cache, const ReportDefinition& def, CacheFigures& figures, std::string& error) {
    figures = CacheFigures{};
    CacheReader reader(cache);
    std::vector<std::string> fields;
    std::string shown;
    std::vector<bool> seen;
    long long records = 0;
    BreakLayout layout(def);
    std::vector<ReportLine> lines;
    // The widest text of each column among the lines the report prints.
    auto measure = [&](const std::vector<ReportLine>& printed) {
        for (const ReportLine& l : printed) {
            ++figures.lines;
            // A group header counts towards the page total but runs across the table, so it widens
            // no single column.
            if (l.kind == ReportLine::Kind::group) continue;
            if (figures.widest.size() < l.cells.size()) figures.widest.resize(l.cells.size(), 1);
            for (std::size_t k = 0; k < l.cells.size(); ++k)
                figures.widest[k] = std::max(figures.widest[k], utf8_chars(l.cells[k]));
            if (l.kind != ReportLine::Kind::summary) continue;
            // The label stands over the columns before the first value: the last of them
            // takes what the others leave short.
            std::size_t first = 0;
            while (first < l.cells.size() && l.cells[first].empty()) ++first;
            if (first == 0) continue;
            if (figures.label_room.size() < first) figures.label_room.resize(first, 0);
            int before = 0;
            // If the label has 20 characters, the first value is in the third column and the first
            // column is 10 wide, the second column needs 20 + 1 - 10 = 11. A short label gives a
            // negative figure, which the maximum with 0 discards. Widths only grow during the
            // pass, so an early figure may ask for more room than the final widths require.
            for (std::size_t k = 0; k + 1 < first; ++k) before += k < figures.widest.size() ? figures.widest[k] : 1;
            figures.label_room[first - 1] = std::max(figures.label_room[first - 1], utf8_chars(l.label) + 1 - before);
        }
    };
    while (reader.next(fields)) {
        const bool header = records++ < def.header_rows;
        if (!header) ++figures.rows;
        const auto n = fields.size();
        if (figures.widest.size() < n) {
            figures.widest.resize(n, 1);
            figures.numeric.resize(n, true);
            seen.resize(n, false);
        }
        // Checked apart from widest, because measure can already have enlarged that one for a
        // printed line with more cells than the records so far; indexing the other two by field
        // would then run past their ends.
        if (figures.numeric.size() < n) figures.numeric.resize(n, true);
        if (seen.size() < n) seen.resize(n, false);
        figures.columns = std::max(figures.columns, static_cast<int>(n));
        if (header) {
            // Header texts are left out of the number test; a heading in words would otherwise
            // turn a column of numbers into text.
            for (std::size_t k = 0; k < n; ++k) {
                display_text(def, static_cast<int>(k), fields[k], shown);
                figures.widest[k] = std::max(figures.widest[k], utf8_chars(shown));
            }
            continue;
        }
        for (std::size_t k = 0; k < n; ++k) {
            // Empty fields say nothing about the type. One value that is not a number makes the
            // column text for good.
            if (fields[k].empty()) continue;
            seen[k] = true;
            if (figures.numeric[k] && !is_number_text(fields[k])) figures.numeric[k] = false;
        }
        lines.clear();
        layout.row(fields, lines);
        measure(lines);
    }
    // The lines of the last record are already counted and must go before the closing lines are
    // added, or they would be counted twice.
    lines.clear();
    layout.end(lines);
    measure(lines);
    // next also returns false on a read error, so only this test tells a damaged cache from its
    // normal end.
    if (reader.failed()) {
        error = "cannot read the data file";
        return -1;
    }
    // A column without any value is text.
    for (std::size_t k = 0; k < seen.size(); ++k)
        if (!seen[k]) figures.numeric[k] = false;
    return 0;
}

int write_pdf_report(std::FILE* out, std::FILE* cache, const ReportDefinition& def, const CacheFigures& figures,
                     std::string& error) {
    // Labels count too, so a report with no records still gets a page with its column titles.
    const int ncols = std::max<int>(figures.columns, static_cast<int>(def.labels.size()));
    if (ncols == 0) {
        error = "the report has no columns";
        return -1;
    }
    const Layout layout = plan(def, figures, ncols);
    // Cairo writes into our stream, whose every failed write (a full disk) the surface's status
    // then reports; the caller closes the stream and judges that too.
    const cairo_write_func_t write = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* stream = static_cast<std::FILE*>(closure);
        // A short write becomes a Cairo error, which stays on the surface and is picked up by the
        // status test at the end.
        return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    // Declared before the context and the table, so it is destroyed after them. Destroying an
    // unfinished surface finishes it and may still write, so out must stay open until this
    // function has returned, on the error paths as well.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_pdf_surface_create_for_stream(write, out, layout.width, layout.height), &cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot create the PDF file: ") + cairo_status_to_string(cairo_surface_status(surface.get()));
        return -1;
    }
    if (!def.title.empty()) {
        // Cairo takes UTF-8 only and fails the whole document on anything else (a Latin-1 title).
        std::string title;
        append_utf8(def.title, title);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    }
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), &cairo_destroy);
    PdfTable table(cr.get(), def, figures, layout, ncols);
    CacheReader reader(cache);
    std::vector<std::string> fields;
    // Takes the header rows off the front of the cache before the first page, which already draws
    // them, and keeps them from reaching BreakLayout as data. A cache that ends early leaves fewer
    // rows.
    for (int h = 0; h < def.header_rows && reader.next(fields); ++h) table.add_header(fields);
    long long row = 0;
    long long page = 1;
    table.start_page(page);
    BreakLayout breaks(def);
    std::vector<ReportLine> lines;
    auto print = [&] {
        for (const ReportLine& l : lines) {
            if (row > 0 && row % layout.rows_per_page == 0) {
                table.end_page();
                table.start_page(++page);
            }
            table.line(l);
            ++row;
        }
        lines.clear();
    };
    while (reader.next(fields)) {
        breaks.row(fields, lines);
        print();
    }
    // Lines due only once the last record is known come out here, and may themselves start a new
    // page.
    breaks.end(lines);
    print();
    table.end_page();
    if (reader.failed()) {
        error = "cannot read the data file";
        return -1;
    }
    // Finishing writes the document's trailer: its status says whether the whole file was written.
    cairo_surface_finish(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        std::ferror(out)) {
        cairo_status_t s = cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS ? cairo_status(cr.get())
                                                                           : cairo_surface_status(surface.get());
        // When only the stream reports an error, both Cairo statuses are still success; without
        // this the message would give success as the reason.
        if (s == CAIRO_STATUS_SUCCESS) s = CAIRO_STATUS_WRITE_ERROR;
        error = std::string("cannot write the PDF file: ") + cairo_status_to_string(s);
        return -1;
    }
    return 0;
}

// Appends to out without clearing it, which lets the callers build a whole line in one string. The
// text is made valid UTF-8 before escaping.
void xml_escape(std::string_view text, bool attribute, std::string& out) {
    std::string utf8;
    append_utf8(text, utf8);
    if (attribute) append_xml_attribute(out, utf8);
    else append_xml_text(out, utf8);
}

// Writes records as the cache holds them, a cross-tab's header rows included, and numbers rows and
// columns from 1.
int write_xml_report(std::FILE* out, std::FILE* cache, const ReportDefinition& def, std::string& error) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report title=\"";
    xml_escape(def.title, true, text);
    text += "\">\n<columns>\n";
    for (std::size_t k = 0; k < def.labels.size(); ++k) {
        text += "<column number=\"" + std::to_string(k + 1) + "\" label=\"";
        xml_escape(def.labels[k], true, text);
        text += "\"/>\n";
    }
    text += "</columns>\n<rows>\n";
    std::fputs(text.c_str(), out);
    CacheReader reader(cache);
    std::vector<std::string> fields;
    std::string line;
    long long n = 0;
    while (reader.next(fields)) {
        line.assign("<row number=\"");
        line += std::to_string(++n);
        line += "\">";
        for (std::size_t k = 0; k < fields.size(); ++k) {
            line += "<value column=\"";
            line += std::to_string(k + 1);
            // An empty field keeps its element and column number, so the row still shows that the
            // column was there.
            if (fields[k].empty()) {
                line += "\"/>";
                continue;
            }
            line += "\">";
            xml_escape(fields[k], false, line);
            line += "</value>";
        }
        line += "</row>\n";
        std::fputs(line.c_str(), out);
    }
    std::fputs("</rows>\n</report>\n", out);
    if (reader.failed()) {
        error = "cannot read the data file";
        return -1;
    }
    // The results of the single writes are not tested: the stream's error flag stays set once a
    // write fails, so one test at the end covers them. Data still in the stream's buffer is only
    // judged when the caller closes it.
    if (std::ferror(out)) {
        error = "cannot write the XML file";
        return -1;
    }
    return 0;
}
