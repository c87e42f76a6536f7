/*
 * Cuts a report into linked page files, or into headed sections of one file, and ends the run with
 * its result line. An engine calls open_first, then before_row and after_row around each row, then
 * finish, which leads to last_page. after_row only marks a page as full; the next before_row does
 * the break, so no page is started unless another row follows. break_page writes the bar, closes
 * the page and opens the next, moving current_ along. In compound mode current_ starts as a
 * borrowed shared stream, which is parked while the member's own pages are written and taken back
 * at the end.
 */
#include "output/pageset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/codes.h"
#include "core/creatdir.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/input.h"
#include "core/outstage.h"
#include "core/sqmsg.h"
#include "output/csv.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/sendfile.h"

namespace {

// The FILE* argument keeps these calls apart from the POSIX write that unistd.h declares.
int write(std::FILE* stream, std::string_view text) { return put_text(stream, text); }

bool one_of(ReportStyle v, std::initializer_list<ReportStyle> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

std::string page_word(INPUT* pinput) { return sqgetmsg(pinput, "Page", 0); }

// Name of the first page as links name it.
std::string first_page_name(INPUT* pinput, std::string_view repname) {
    const std::string n(repname);
    // The office97 setting wins over the frame form, so the order of these tests matters.
    if (pinput->office97 == 1) return n + ".xls";
    if (pinput->frame == 1 && pinput->compound != 1) return n + ".htm";
    return n + ".html";
}

// The first page as the last page's bar names it: the frame form also in compound mode.
std::string last_bar_first_name(INPUT* pinput, std::string_view repname) {
    const std::string n(repname);
    if (pinput->office97 == 1) return n + ".xls";
    if (pinput->frame == 1) return n + ".htm";
    return n + ".html";
}

// The first page has no number, so k = 1 names the second page: "sales" gives "sales__1.htm".
// Links pass the bare report name and file paths pass base_, and both must end in the same name
// for the links to hit.
std::string numbered(std::string_view repname, int k) { return std::string(repname) + "__" + std::to_string(k) + ".htm"; }
// The member number keeps the pages of several compound members apart: member 2, k = 1 gives
// "sales__r2_1.htm".
std::string member_numbered(std::string_view repname, int member, int k) {
    return std::string(repname) + "__r" + std::to_string(member) + "_" + std::to_string(k) + ".htm";
}
std::string last_name(std::string_view repname) { return std::string(repname) + "__last.htm"; }
std::string member_last_name(std::string_view repname, int member) {
    return std::string(repname) + "__r" + std::to_string(member) + "_last.htm";
}

// One button of the navigation bar: the img name, its picture file and the page it leads to.
struct BarCell {
    std::string_view image_name;
    std::string_view image;
    std::string target;
};

std::string bar_cell(INPUT* pinput, const BarCell& cell) {
    std::string link;
    std::string handler;
    // The link must be built first, because the handler is made from the finished link and not
    // from the bare target.
    build_href_path(pinput, cell.target, link);
    getAssignedCGIScript(pinput, link, &handler);
    return "<TH><A HREF=\"" + link + "\" " + handler + "><img name=\"" + std::string(cell.image_name) + "\" src=\"" +
           pinput->http_path + "/" + pinput->vembsql_home + "/images/" + std::string(cell.image) +
           "\" BORDER=\"0\"></A></TH>\n";
}

BarCell prev_cell(std::string target) { return {"PREV", "tb_previous.gif", std::move(target)}; }
BarCell next_cell(std::string target) { return {"NEXT", "tb_next.gif", std::move(target)}; }
BarCell first_cell(std::string target) { return {"FIRST", "tb_first.gif", std::move(target)}; }
BarCell last_cell(std::string target) { return {"LAST", "tb_last.gif", std::move(target)}; }

std::string page_row(INPUT* pinput, int colspan, int number) {
    return "<TR><TH colspan = " + std::to_string(colspan) + ">" + page_word(pinput) + " " + std::to_string(number) +
           "</TH>\n";
}

std::string heading(INPUT* pinput, int number) {
    return "<CENTER><H4>" + page_word(pinput) + " " + std::to_string(number) + "</H4></CENTER>\n";
}

// Judges a failed close: errno as the close left it.
int close_failure(INPUT* pinput) {
    // A close can fail without setting errno; EIO stands in then, so that check_error has an error
    // to judge.
    if (errno == 0) errno = EIO;
    return check_error(pinput);
}

}  // namespace

int write_page_final_footer_info(INPUT* pinput, std::FILE* stream) {
    write_description(pinput, stream);
    html_page_footer(pinput, stream);
    write(stream, "</HTML>\n");
    return 0;
}

int write_page_footer_info(INPUT* pinput, std::FILE* stream) {
    write(stream, "</TABLE></CENTER>\n");
    return write_page_final_footer_info(pinput, stream);
}

int write_page_header_info(INPUT* pinput, std::FILE* stream, int page, int level, int number,
                           std::string_view path) {
    // Each step runs only while rc is 0, so the first failure skips the rest of the page start and
    // is what the caller gets.
    int rc = write(stream, "<HTML>\n");
    if (rc == 0) rc = html_page_header(pinput, stream);
    if (rc == 0 && pinput->compound == 0 && pinput->repdate != 0) rc = get_time(pinput, stream);
    if (rc == 0) rc = csv_xls_link(pinput, stream, page, level, number, path);
    if (rc == 0) rc = html_display_param(pinput, stream);
    if (rc == 0 && !pinput->reptitle.empty())
        rc = html_report_title(pinput, stream, 1, pinput->tcolor, pinput->reptitle);
    return rc;
}

// Break k closes page k, whose file carries the number k - 1. At k = 3 the page being closed is
// "__2.htm", so PREV leads to "__1.htm" and NEXT to "__3.htm". The table opened here is left open
// on purpose: write_page_footer_info ends it with "</TABLE></CENTER>".
int html_page_break(INPUT* pinput, std::FILE* stream, std::string_view repname, int k, int member) {
    const bool compound = pinput->compound == 1;
    const std::string first = first_page_name(pinput, repname);
    std::string bar;
    // These styles have no centred block open at this point, so the bar opens the one that the
    // footer closes.
    if (one_of(pinput->repstyle, {STYLE_FORM, STYLE_MASTER_ROW, STYLE_MASTER_PAIRS, STYLE_LABEL, STYLE_BREAK_LIST})) bar += "<CENTER>";
    bar += "<TABLE><TR>\n";
    std::vector<BarCell> cells;
    int colspan = 4;
    // The LAST target does not exist yet while pages are being written; last_page makes it by
    // copying the final page.
    const std::string last = compound ? member_last_name(repname, member) : last_name(repname);
    const auto page = [&](int i) { return compound ? member_numbered(repname, member, i) : numbered(repname, i); };
    if (k == 1) {
        cells = {next_cell(page(1)), last_cell(last)};
        // The number row must span all the buttons: two on the first page, which has nothing
        // before it, and four on later ones.
        colspan = 2;
    } else if (k == 2) {
        // The page before the second one is the first page, which has its own name and no number.
        cells = {prev_cell(first), next_cell(page(2)), first_cell(first), last_cell(last)};
    } else {
        cells = {prev_cell(page(k - 2)), next_cell(page(k)), first_cell(first), last_cell(last)};
    }
    for (const BarCell& cell : cells) bar += bar_cell(pinput, cell);
    // A member's first page lies in the shared compound stream, so it gets no page number of its
    // own.
    if (pinput->pagenum == 1 && !(compound && k == 1)) bar += page_row(pinput, colspan, k);
    const int rc = write(stream, bar);
    write_page_footer_info(pinput, stream);
    return rc;
}

int html_onepage_break(INPUT* pinput, std::FILE* stream, int k) {
    std::string text;
    if (pinput->pagenum == 1 && !(pinput->compound == 1 && k == 1)) {
        const std::string words = page_word(pinput) + " " + std::to_string(k);
        // These styles get a complete centred heading; for the others the heading only closes a
        // centred block that is already open.
        if (one_of(pinput->repstyle, {STYLE_FORM, STYLE_LABEL, STYLE_BREAK_LIST})) text += "<CENTER><H4>" + words + "</H4></CENTER>\n";
        else text += "<H4>" + words + "</H4></CENTER>\n";
    }
    text += "<BR>\n";
    int rc = write(stream, text);
    // The next section's table is opened here, except for the two styles that go on without a
    // surrounding table.
    if (rc == 0 && !one_of(pinput->repstyle, {STYLE_FORM, STYLE_BREAK_LIST})) {
        rc = write(stream, "<CENTER>\n");
        if (rc == 0) rc = html_table_width(pinput, stream, pinput->taborder, 0);
    }
    return rc;
}

// After n breaks the last page is number n + 1 and its file is "__n". With n = 2 the heading says
// 3 and PREV leads to "__1.htm"; with n = 1 PREV is the first page. There is no NEXT or LAST
// button. A paged report without any break gets a plain "Page 1" heading in place of a bar, and
// none in compound mode.
int html_last_break(INPUT* pinput, std::FILE* stream, std::string_view repname, int n, int member) {
    const bool compound = pinput->compound == 1;
    std::string text;
    if (pinput->onepage != 1 && n >= 1) {
        const std::string first = last_bar_first_name(pinput, repname);
        std::string prev = first;
        if (n > 1) prev = compound ? member_numbered(repname, member, n - 1) : numbered(repname, n - 1);
        text = "<CENTER><TABLE><TR>\n" + bar_cell(pinput, prev_cell(prev)) + bar_cell(pinput, first_cell(first));
        if (pinput->pagenum == 1) text += page_row(pinput, 2, n + 1);
        text += "</TABLE></CENTER>\n";
    } else if (pinput->onepage != 1) {
        if (pinput->pagenum == 1 && !compound) text = "</CENTER>\n" + heading(pinput, 1);
    } else if (pinput->pagenum == 1 && !(compound && n == 0) && !one_of(pinput->repstyle, {STYLE_MASTER_ROW, STYLE_MASTER_PAIRS})) {
        if (pinput->repstyle != STYLE_DRILL) text = "</CENTER>\n";
        text += heading(pinput, n + 1);
    }
    if (write(stream, text) != 0) return -1;
    write_description(pinput, stream);
    html_page_footer(pinput, stream);
    return write(stream, "</HTML>\n");
}

PageSet::PageSet(INPUT* pinput, std::string base, int member, std::string saved_name)
    : pinput_(pinput), base_(std::move(base)), member_(member), saved_name_(std::move(saved_name)) {
    recheck_page_files();
}

// cur_page is cleared only when it points into page_name_, so no pointer to freed text remains and
// a name set from elsewhere is left alone.
PageSet::~PageSet() {
    remove_replaced_files();
    // cur_page points into this set's page name.
    if (!page_name_.empty() && pinput_->cur_page >= page_name_.data() &&
        pinput_->cur_page <= page_name_.data() + page_name_.size())
        pinput_->cur_page = nullptr;
}

int PageSet::open_page(const std::string& path) {
    const std::string where = staged_output_path(pinput_, path);
    if (where.empty()) return -1;
    // A negative setting is raised to 0 first, since the cast to size_t would turn it into a huge
    // buffer size.
    const std::size_t buffer = static_cast<std::size_t>(std::max(pinput_->buffer_cache_size, 0));
    // A staged page is new in the run's own staging folder: no old page lies under it.
    if (pinput_->stage) return open_output(owned_, where, buffer);
    return open_replacing(owned_, where, buffer);
}

int PageSet::open_first() {
    // The empty path is not used in this case: the other open_first takes the shared stream before
    // it looks at the path.
    if (pinput_->compound == 1 && pinput_->compound_out != nullptr) return open_first(std::string());
    const std::string path = htmlfile_path(pinput_);
    if (path.empty()) return set_errmsg(pinput_, INVALID_DOCUMENT_PATH);
    return open_first(path);
}

int PageSet::open_first(const std::string& path) {
    assert(!opened_ && current_ == nullptr);
    // Set before anything can fail, so a set whose opening failed cannot be opened again; the
    // assert above holds for that case too.
    opened_ = true;
    const std::size_t buffer = static_cast<std::size_t>(std::max(pinput_->buffer_cache_size, 0));
    if (pinput_->compound == 1 && pinput_->compound_out != nullptr) {
        // Borrowed, not owned: owned_ stays empty, which is how close_current knows to leave this
        // stream open. path_ and the current page name are not set either.
        current_ = pinput_->compound_out;
    } else {
        // Checked ahead of open_page and create_dir, so a path that is turned down here creates
        // neither file nor folder.
        if (!output_folder_inside(pinput_, path)) return set_errmsg(pinput_, INVALID_DOCUMENT_PATH);
        if (open_page(path) != 0) {
            // The user's folders may not exist yet: make them and try once more.
            create_dir(pinput_);
            if (open_page(path) != 0) return output_open_failure(pinput_, path, errno);
        }
        current_ = owned_.get();
        path_ = path;
        set_cur_page(pinput_, path, page_name_, PAGE_PATH_MAX);
    }
    // The copy is opened whichever way the first page was obtained, in compound mode as well.
    if (pinput_->multipage == 0 && !pinput_->single_page_path.empty() &&
        open_replacing(copy_, staged_output_path(pinput_, pinput_->single_page_path), buffer) != 0)
        return output_open_failure(pinput_, pinput_->single_page_path, errno);
    return 0;
}

int PageSet::close_current() {
    // Having no page, or holding the borrowed compound stream, counts as success, and current_
    // then keeps its value.
    if (current_ == nullptr || current_ != owned_.get()) return 0;
    current_ = nullptr;
    // Cleared so that close_failure sees only what this close reports and not an older error. The
    // close is explicit because buffered text may reach the disk only now, and a failure must
    // still be reported.
    errno = 0;
    if (owned_.close() != 0) return close_failure(pinput_);
    return 0;
}

int PageSet::close_copy() {
    if (!copy_) return 0;
    errno = 0;
    if (copy_.close() != 0) return close_failure(pinput_);
    return 0;
}

// Bars are built from repname, so this may run only after the last bar has been written.
void PageSet::restore_name() {
    if (pinput_->frame == 1 && !saved_name_.empty()) pinput_->repname = saved_name_;
}

int PageSet::before_row(const TableHeader& header) {
    assert(current_ != nullptr && !finished_);
    if (!full_) return 0;
    // Cleared before the break, so one full page leads to one break only.
    full_ = false;
    return write_table_header(header, index_);
}

void PageSet::after_row() {
    assert(current_ != nullptr && !finished_);
    ++rows_;
    // With rowpages = 10, row 10 sets index_ to 1 and row 20 sets it to 2; row 11 and row 21 then
    // trigger those breaks. A rowpages of 0 or less turns paging off and also keeps the modulo
    // from dividing by zero.
    if (pinput_->rowpages > 0 && rows_ % pinput_->rowpages == 0) {
        full_ = true;
        index_ = rows_ / pinput_->rowpages;
    }
}

// Steps shared by report and cross-tab breaks: the bar and footer of the page being closed,
// closing it, the result line at the second break, and the next page file with its start.
int PageSet::break_page(int k, bool xtab) {
    INPUT* p = pinput_;
    const bool compound = p->compound == 1;
    if (html_page_break(p, current_, p->repname, k, member_) < 0 && check_error(p) != 0) return -1;
    // Only a member's first break meets the shared stream. From k = 2 on, current_ is a file of
    // this set and is closed in the usual way.
    if (compound && k == 1) {
        // The shared stream stays open for the members after this one.
        assert(parked_ == nullptr);
        parked_ = current_;
        current_ = nullptr;
    } else if (close_current() != 0) {
        return -1;
    }
    // With three or more pages the result line goes out now, so the caller sees it early.
    if (!compound && k == 2 && p->frame != 1) sendfile(p);
    // Break k opens the file numbered k, the one the bar just written names as NEXT. The path
    // starts from base_, which has the folder, while the bar used repname.
    const std::string path = compound ? member_numbered(base_, member_, k) : numbered(base_, k);
    if (open_page(path) != 0) return set_errmsg(p, std::string(sqgetmsg(p, "SQ0781", 1)));
    current_ = owned_.get();
    path_ = path;
    // For a cross-tab the current page name stays as open_first left it.
    if (!xtab) set_cur_page(p, path, page_name_, PAGE_PATH_MAX);
    return write_page_header_info(p, current_, k, 0, 0, "");
}

int PageSet::write_table_header(const TableHeader& header, int k) {
    assert(current_ != nullptr && !finished_);
    INPUT* p = pinput_;
    const ReportStyle style = p->repstyle;
    // The open table must end before the heading or bar; these two styles have none open here.
    if (!one_of(style, {STYLE_FORM, STYLE_BREAK_LIST})) write(current_, "</TABLE><BR>\n");
    if (p->onepage == 1) {
        // Master styles get no heading and no new column header between sections of a single file.
        if (one_of(style, {STYLE_MASTER_ROW, STYLE_MASTER_PAIRS})) return 0;
        html_onepage_break(p, current_, k);
    } else {
        // From here on current_ is the new page, so the title and column header below go into that
        // file.
        if (break_page(k, false) != 0) return -1;
        if (!one_of(style, {STYLE_FORM, STYLE_MASTER_ROW, STYLE_MASTER_PAIRS, STYLE_BREAK_LIST})) {
            write(current_, "<CENTER>\n");
            html_table_width(p, current_, p->taborder, 0);
            html_report_title_20(p, current_, style == STYLE_LABEL ? p->labelsize : header.count, p->reptitle);
        }
    }
    if (!one_of(style, {STYLE_FORM, STYLE_MASTER_ROW, STYLE_MASTER_PAIRS, STYLE_LABEL, STYLE_BREAK_LIST}))
        detail_header(p, current_, header.labels, header.alignments, header.widths, header.first, header.count);
    return 0;
}

int PageSet::write_xtab_page_break(int k, const std::function<int(std::FILE*)>& crosstab_header) {
    assert(current_ != nullptr && !finished_);
    INPUT* p = pinput_;
    write(current_, "</TABLE><BR>\n");
    if (p->onepage == 1) {
        // Cross-tab sections are always numbered.
        write(current_, "</CENTER>\n" + heading(p, k) + "<BR>\n");
        // For STYLE_BREAK no table is opened here before the header callback runs.
        if (p->repstyle != STYLE_BREAK) {
            write(current_, "<CENTER>\n");
            html_table_width(p, current_, p->taborder, 0);
        }
    } else if (break_page(k, true) != 0) {
        return -1;
    }
    // The callback gets current_ after the break, so its header row lands in the new page. A
    // negative result becomes -1 and other results become 0.
    if (!one_of(p->repstyle, {STYLE_MASTER_ROW, STYLE_MASTER_PAIRS}) && crosstab_header) return crosstab_header(current_) < 0 ? -1 : 0;
    return 0;
}

int PageSet::finish(int column_count, const std::function<void()>& alerts) {
    write(current_, "</TABLE><BR>\n");
    // The last mark of a full page led to no break.
    if (pinput_->rowpages > 0 && rows_ % pinput_->rowpages == 0 && index_ > 0) --index_;
    return last_page(index_, column_count, alerts);
}

int PageSet::last_page(int n, int column_count, const std::function<void()>& alerts) {
    assert(opened_ && !finished_);
    // Set first, so whatever the outcome, a second call or a further row trips the asserts.
    finished_ = true;
    INPUT* p = pinput_;
    // CSV output takes no HTML foot, and neither result line nor alerts come from here.
    if (p->repstyle == STYLE_CSV) return 0;
    const bool compound = p->compound == 1;
    const bool frame = p->frame == 1;
    html_last_break(p, current_, p->repname, n, member_);
    // The copy gets the description and footer but no bar or page heading.
    if (copy_) write_page_final_footer_info(p, copy_.get());
    // These runs need no "__last" file, so they only close their streams and send the result line.
    if (p->onepage == 1 || one_of(p->repstyle, {STYLE_DRILL, STYLE_DRILL_CHART, STYLE_SUBSTYLE_DRILL}) || p->ntiers == 1) {
        restore_name();
        if (!compound) {
            if (close_current() != 0) return -1;
            if (p->multipage == 0 && close_copy() != 0) return -1;
            if (!frame) sendfile(p);
        }
    } else {
        if (!compound) {
            // The page must be closed before it is copied below, or text still in its buffer would
            // be absent from the last page file.
            if (close_current() != 0) return -1;
            if (p->multipage == 0 && close_copy() != 0) return -1;
        }
        if (n > 0) {
            std::string last;
            if (compound) {
                // After at least one break current_ is the member's own file, so this closes that
                // file and not the shared stream.
                if (close_current() != 0) return -1;
                if (p->multipage == 0 && close_copy() != 0) return -1;
                // The next member goes on in the shared stream, parked at the first break.
                assert(parked_ != nullptr);
                current_ = parked_;
                parked_ = nullptr;
                last = member_last_name(base_, member_);
            } else {
                last = last_name(base_);
            }
            errno = 0;
            // With n = 2 this copies "sales__2.htm" to "sales__last.htm", the fixed name that
            // earlier bars could link to before the number of pages was known.
            if (copyfile(staged_output_path(p, path_), staged_output_path(p, last)) != 0) {
                // A missing last page breaks every page's LAST button: the run has failed.
                if (errno == 0 || errno == EINVAL) errno = EIO;
                check_error(p);
                restore_name();
                return -1;
            }
            restore_name();
            // With two or more breaks break_page has already sent the result line at the second
            // one, so it is sent here only for exactly one.
            if (n == 1 && !compound && !frame) sendfile(p);
        } else {
            restore_name();
            if (!compound && !frame) sendfile(p);
        }
    }
    (void)column_count;  // the alert sender takes its conditions through the callback
    if (!crosstab_state(p) && alerts) alerts();
    return 0;
}
