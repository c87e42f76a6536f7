// Page sequences and navigation: the page set of one report run. A tabular report is cut
// into page files with a navigation bar at the foot of each, or in one-page mode into
// sections of one file with page headings.
//
// How an engine uses a PageSet:
//   PageSet pages(pinput, base, member);          // base: <folder>/<repname>, no extension
//   pages.open_first();                            // the run's first output file (or compound_out)
//   write_page_header_info(pinput, pages.stream(), 0, 0, 0, "");
//   ... "<CENTER>\n", html_table_width, title row, detail_header ...
//   for each row: pages.before_row(header); write the row to pages.stream(); pages.after_row();
//   pages.finish(column_count, alerts);           // last bar, footers, copy, result line
//
// Page files and the single-file copy get a full stream buffer of `buffer_cache_size` bytes.
#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/file.h"
#include "core/outstage.h"

struct INPUT;

// Longest page file path and current-page name.
inline constexpr std::size_t PAGE_PATH_MAX = 1024;

// The report's column header: labels, header alignments and widths of columns first .. count - 1.
struct TableHeader {
    std::span<const std::string> labels;
    std::span<const int> alignments;
    std::span<const int> widths;
    int first = 0;
    int count = 0;
};

// Writes a page's start: "<HTML>", head, date line, link row, parameter table, title.
int write_page_header_info(INPUT* pinput, std::FILE* stream, int page, int level, int number,
                           std::string_view path);
// "</TABLE></CENTER>\n" then write_page_final_footer_info.
int write_page_footer_info(INPUT* pinput, std::FILE* stream);
// Description, template foot and "</BODY>", "</HTML>\n".
int write_page_final_footer_info(INPUT* pinput, std::FILE* stream);
// The navigation bar and footer of the page being closed at break k (the caller closes it).
int html_page_break(INPUT* pinput, std::FILE* stream, std::string_view repname, int k, int member);
// The heading that ends section k in one-page mode.
int html_onepage_break(INPUT* pinput, std::FILE* stream, int k);
// The last page's bar or heading and its footer; n is the number of breaks done.
int html_last_break(INPUT* pinput, std::FILE* stream, std::string_view repname, int n, int member);

// Page files are opened with open_replacing (core/outstage.h). The page set ends a run's
// replacing (remove_replaced_files) when it ends; the end of the program ends what is left.

// The page set of one report run. It owns the page files it opens and the single-file copy;
// in compound mode the first page is the shared compound stream, which it only borrows.
class PageSet {
public:
    // saved_name: the output name before a frame run renamed it (restored at the end).
    PageSet(INPUT* pinput, std::string base, int member, std::string saved_name = {});
    ~PageSet();
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;

    // Opens the run's first output file as the document tree names it (fully buffered)
    // and, when `multipage` is 0 and `single_page_path` is set, the single-file copy. In
    // compound mode the first page is compound_out. 0, or -1 with errmsg set (SQ0738).
    int open_first();
    // The same with the first page at an explicit path.
    int open_first(const std::string& path);

    std::FILE* stream() const { return current_; }
    // The single-file copy, or nullptr.
    std::FILE* copy() const { return copy_.get(); }
    int page_index() const { return index_; }
    int rows() const { return rows_; }
    // The path of the page file being written.
    const std::string& page_path() const { return path_; }

    // The page-break rule: before a row, start the next page when the previous row filled
    // the page; after a row, count it.
    int before_row(const TableHeader& header);
    void after_row();

    // Closes the current page and starts page k. 0, or -1 with errmsg set.
    int write_table_header(const TableHeader& header, int k);
    // The same for a cross-tab; crosstab_header writes its header row into the new page.
    int write_xtab_page_break(int k, const std::function<int(std::FILE*)>& crosstab_header);

    // Ends the table ("</TABLE><BR>\n") and finishes the report (last_page).
    int finish(int column_count, const std::function<void()>& alerts);
    // Finishes the report after n breaks: last bar, footers, closes, last-page copy, result
    // line, then alerts (not for cross-tabs). 0, or -1 with errmsg set.
    int last_page(int n, int column_count, const std::function<void()>& alerts);

private:
    int break_page(int k, bool xtab);
    int close_current();
    int close_copy();
    int open_page(const std::string& path);
    void restore_name();

    INPUT* pinput_;
    std::string base_;
    int member_;
    std::string saved_name_;
    File owned_;             // the current page file when it is one of ours
    File copy_;              // the single-file copy
    std::FILE* current_ = nullptr;   // owned_ or the borrowed compound stream
    std::FILE* parked_ = nullptr;    // the compound stream while the member's own pages are written
    std::string path_;               // path of the current page file
    std::string page_name_;          // current-page name that cur_page points into
    int index_ = 0;
    int rows_ = 0;
    bool full_ = false;
    // A set is opened once, written while a page is open, and finished once.
    bool opened_ = false;
    bool finished_ = false;
};
