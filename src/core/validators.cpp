/*
 * Scans a stored definition line by line and lets the first end line it recognises settle the
 * answer, using flags gathered from the lines before it. The three checks share the prefix
 * helpers, so a keyword counts only at the very start of a line. Reaching the end of the file
 * without an end line is a failure as well. A file that cannot be opened gets a message that names
 * it, while an incomplete one gets a fixed catalog text.
 */
#include "core/validators.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/sqmsg.h"

namespace {


bool begins(std::string_view line, std::string_view word) { return line.starts_with(word); }

bool begins_any(std::string_view line, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        if (begins(line, w)) return true;
    }
    return false;
}

// The line must be at least keyword_length long, or substr throws; callers match the keyword
// first. "fromtab= emp " with length 8 gives "emp", and a value of blanks alone gives an empty
// string.
std::string trimmed_value(std::string_view line, std::size_t keyword_length) {
    std::string v(line.substr(keyword_length));
    auto first = v.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = v.find_last_not_of(" \t\r\n");
    return v.substr(first, last - first + 1);
}

}  // namespace

int check_def_file(INPUT* p, std::string_view path) {
    File f(std::string(path), "r");
    if (!f) return set_error_msg(p, "SQ0301", msg_args(path));
    std::string line;
    // table and columns are set only by non-blank values, so a bare "sel_col=" does not count as a
    // column list.
    bool table = false, columns = false, no_table_needed = false;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (begins(line, "fromtab=")) {
            if (!trimmed_value(line, 8).empty()) table = true;
        } else if (begins(line, "sel_col=")) {
            if (!trimmed_value(line, 8).empty()) columns = true;
        } else if (begins_any(line, {"p-start", "query-start", "pquery-start", "cmr-start", "framepar-start"})) {
            no_table_needed = true;
        } else if (begins_any(line, {"report-end", "chart-end", "cross-end", "cube-end", "p-end", "query-end",
                                     "cmr-end", "framepar-end", "para-end"})) {
            // "fromtab=emp", "sel_col=ename", "report-end" passes here; without the sel_col line
            // the same end line leads to SQ0307, unless a block that needs no table was started.
            if ((table && columns) || no_table_needed) return 0;
            break;
        }
    }
    return set_errmsg(p, std::string(sqgetmsg(p, "SQ0307", 1)));
}

int check_cmp_file(INPUT* p, std::string_view path) {
    File f(std::string(path), "r");
    if (!f) return set_error_msg(p, "SQ0303", msg_args(path));
    std::string line;
    bool start = false;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (begins_any(line, {"com-start", "cmr-start", "framepar-start", "frame-start"})) {
            start = true;
        } else if (begins_any(line, {"com-end", "cmr-end", "framepar-end", "frame-end"})) {
            if (start) return 0;
            break;
        }
    }
    return set_errmsg(p, std::string(sqgetmsg(p, "SQ0304", 1)));
}

int check_all_def(INPUT* p, std::string_view path) {
    File f(std::string(path), "r");
    if (!f) {
        // Named relative to the users' folder: the text after "drovenix", then "user", then "/".
        std::string_view name = path;
        // "/srv/drovenix/users/ann/x.def" is reported as "ann/x.def". If one of the three marks is
        // not found, the full path is shown.
        auto d = path.find("drovenix");
        if (d != std::string_view::npos) {
            auto u = path.find("user", d);
            if (u != std::string_view::npos) {
                auto slash = path.find('/', u);
                if (slash != std::string_view::npos) name = path.substr(slash + 1);
            }
        }
        return set_error_msg(p, "SQ0305", msg_args(name));
    }
    std::string line;
    bool start = false;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (begins_any(line, {"com-start", "chart-start", "chart2d-start", "report-start", "query-start", "csv-start",
                              "cube-start", "pcube-start", "pcht-start", "frame-start", "cross-start", "pcross-star",
                              "pquery-start", "p-start", "frm-start", "cmr-start", "framepar-start", "pcht2d-start",
                              "para-start"})) {
            start = true;
        } else if (begins_any(line, {"com-end", "report-end", "chart-end", "query-end", "csv-end", "cube-end",
                                     "pcube-en", "p-end", "frm-end", "cmr-end", "framepar-end", "frame-end",
                                     "cross-end", "para-end"})) {
            if (start) return 0;
            break;
        }
    }
    return set_errmsg(p, std::string(sqgetmsg(p, "SQ0306", 1)));
}
