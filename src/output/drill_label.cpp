/*
 * Writes the heading rows that show, on a drill-down page, the values of the levels above it.
 * write_drill_up_label takes them from the current row of a DrillTree, write_xtab_drill_up_label
 * from the value lists of a crosstab; both link the rows to the parent pages unless the report is
 * n-tier, and skip a page that has no stream. master_xtab_label writes label and value pairs
 * without links. Row values, indexes and sequence numbers must already be those of the page being
 * headed, since texts and links are built from them.
 */
#include "output/drill_label.h"

#include <algorithm>
#include <cstring>

#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/escape.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "output/cellfmt.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/sendfile.h"

namespace {

struct UpRow {
    std::string label;
    std::string value;  // formatted, prefix and suffix around it
};

// Label and shown value of the first column of a level in the current row.
UpRow level_row(INPUT* pinput, const DrillTree& t, int level) {
    // The tree's per-column lists are all read at this index without a range check, so each must
    // reach the first column of the level.
    const int c = t.first_column(level);
    const auto k = static_cast<std::size_t>(c);
    UpRow r;
    r.label = t.labels[k];
    std::string value;
    format_num_col(pinput, value, t.values[k], t.data_kinds[k], t.formats, t.precisions[k], t.scales[k], c);
    // A ";" carried through the lists is shown as itself in the page; the value is text.
    replacesemibyfix(value);
    // Only the value is escaped; prefix, suffix and label go into the page as given.
    r.value = t.prefixes[k] + html_text(value) + t.suffixes[k];
    return r;
}

// handler receives the text that callers place inside the A tag after HREF. It is worked out from
// the finished URL, so the URL has to be built first.
std::string link_to(INPUT* pinput, const std::string& name, std::string& handler) {
    std::string url;
    build_href_path(pinput, name, url);
    getAssignedCGIScript(pinput, url, &handler);
    return url;
}

// The page of level (2 and deeper) with its current sequence number, or the top page.
std::string level_page(INPUT* pinput, const DrillTree& t, int level) {
    if (level <= 1) return drill_top_page_name(pinput);
    std::string name;
    // The level itself is the index: level 3 reads sequences[3], so the list needs at least four
    // entries by then.
    constr_drill_file(pinput, name, pinput->repname, t.member, level, t.sequences[static_cast<std::size_t>(level)]);
    return name;
}

// One centred row of the drill-up rows: the value of level, linked to its page unless n-tier.
std::string centred_row(INPUT* pinput, const DrillTree& t, int level, int span) {
    const UpRow r = level_row(pinput, t, level);
    // A bare table row: the caller must have a table open in the stream, and span is the number of
    // its columns to cover.
    const std::string head = "<TR BGCOLOR=" + pinput->hcolor + "><TH ALIGN=CENTER COLSPAN=" + std::to_string(span) + ">";
    if (pinput->ntiers == 1) return head + r.label + ": " + r.value + "</TH></TR>\n";
    std::string handler;
    const std::string url = link_to(pinput, level_page(pinput, t, level), handler);
    return head + "<A HREF=\"" + url + "\" " + handler + ">" + r.label + ": " + r.value + "</a></TH></TR>\n";
}

}  // namespace

// Levels count from 1 and columns from 0. With level_counts {2, 3, 1}, level 1 starts at column 0,
// level 2 at 2 and level 3 at 5; a level past the list gives the sum of all counts.
int DrillTree::first_column(int level) const {
    int first = 0;
    for (int l = 1; l < level && static_cast<std::size_t>(l - 1) < level_counts.size(); ++l)
        first += level_counts[static_cast<std::size_t>(l - 1)];
    return first;
}

// Indexed by the level itself, so slot 0 is usable too. A level out of range gives null, which
// write_drill_up_label takes as nothing to write.
std::FILE* DrillTree::stream(int level) const {
    if (level < 0 || static_cast<std::size_t>(level) >= streams.size()) return nullptr;
    return streams[static_cast<std::size_t>(level)];
}

std::string drill_top_page_name(INPUT* pinput) {
    return announced_name(pinput, Announce::DrillTop);
}

// c selects the stream and with it the rows: for c of 2 or more the levels above c, for c = 0 all
// levels from 1 to n.
int write_drill_up_label(INPUT* pinput, const DrillTree& t, int c, int span, int n) {
    // Level 1 has no level above it, so this is reported as an error even when the level has no
    // stream.
    if (c == 1) return set_errmsg(pinput, std::string(sqgetmsg(pinput, "SQ0780", 1)));
    std::FILE* s = t.stream(c);
    if (s == nullptr) return 0;
    if (pinput->repstyle == STYLE_SUBSTYLE_DRILL && c == n) {
        // The sub-style page: one left-aligned row of the parent value.
        const UpRow r = level_row(pinput, t, n - 1);
        std::string row;
        if (pinput->ntiers == 1) {
            row = "<TR BGCOLOR=" + pinput->mcolor + "><TH ALIGN=LEFT>" + r.label + " " + r.value + "</TH></TR>\n";
        } else {
            std::string handler;
            const std::string url = link_to(pinput, level_page(pinput, t, n - 1), handler);
            // HTML ignores the case of tag names, so both closing forms end the link; only the
            // bytes of the page differ.
            row = "<TR BGCOLOR=" + pinput->mcolor + "><TH ALIGN=LEFT><A HREF=\"" + url + "\" " + handler + ">" +
                  r.label + ": " + r.value + (n == 2 ? "</A>" : "</a>") + "</TH></TR>\n";
        }
        // Unlike the centred rows below, this row brings its own table, opened here and closed
        // after it.
        html_table(s, 0);
        put_text(s, row);
        return put_text(s, "</TABLE><BR>\n") < 0 ? -1 : 0;
    }
    std::string rows;
    if (c == 2) {
        rows = centred_row(pinput, t, 1, span);
    } else if (c > 2) {
        // k runs one ahead of the level shown. With c = 4 the rows are normally levels 1, 2 and 3;
        // in the n-tier drill case with n = 2 the start is 3, leaving levels 2 and 3.
        const int start = pinput->ntiers == 1 && pinput->substyle_style == STYLE_DRILL && n < c ? n + 1 : 2;
        for (int k = start; k <= c; ++k) rows += centred_row(pinput, t, k - 1, span);
    } else {
        // Reached only with c = 0, since 1 has returned above and a negative c has no stream.
        for (int k = 1; k <= n; ++k) rows += centred_row(pinput, t, k, span);
    }
    return put_text(s, rows) < 0 ? -1 : 0;
}

// c is both the stream index and the number of dimensions shown, cut to the labels there are.
int write_xtab_drill_up_label(INPUT* pinput, std::span<std::FILE*> streams, int c, int member,
                              std::span<const int> sequences, std::span<const std::string> labels,
                              std::span<const std::vector<std::string>> value_lists, std::span<const int> indexes,
                              int ntier_bound) {
    if (c < 1 || static_cast<std::size_t>(c) >= streams.size() || streams[static_cast<std::size_t>(c)] == nullptr)
        return 0;
    std::FILE* s = streams[static_cast<std::size_t>(c)];
    std::string rows;
    for (int i = 1; i <= c && static_cast<std::size_t>(i - 1) < labels.size(); ++i) {
        const auto d = static_cast<std::size_t>(i - 1);
        // A missing or negative index, or one past the value list, leaves the value empty; the row
        // is still written, so labels keep their places.
        const int at = d < indexes.size() ? indexes[d] : -1;
        const std::string value = d < value_lists.size() && at >= 0 && static_cast<std::size_t>(at) < value_lists[d].size()
                                      ? html_text(value_lists[d][static_cast<std::size_t>(at)])
                                      : std::string();
        if (pinput->ntiers == 1) {
            if (i >= 2) {
                // The page is named (and listed) even though the row carries no link.
                std::string name;
                // The rows are written only after the loop, so a failure here leaves none of them
                // in the stream.
                if (constr_xtab_ntier_file(pinput, name, pinput->repname, labels, value_lists, indexes, i - 1,
                                           ntier_bound) != 0)
                    return -1;
            }
            rows += "<TR BGCOLOR=" + pinput->mcolor + "><TH ALIGN=LEFT>" + labels[d] + "</TH><TH ALIGN=LEFT>" + value +
                    "</TH></TR>\n";
            continue;
        }
        std::string target;
        // Each value links to the page one step above it: with c = 3 the targets are the top page,
        // level 1 with sequences[1] and level 2 with sequences[2]. Level 1 is a page below the top
        // here, whereas level_page takes it for the top page itself.
        if (i == 1) target = drill_top_page_name(pinput);
        else
            constr_drill_file(pinput, target, pinput->repname, member, i - 1,
                              static_cast<std::size_t>(i - 1) < sequences.size() ? sequences[static_cast<std::size_t>(i - 1)] : 0);
        std::string handler;
        const std::string url = link_to(pinput, target, handler);
        rows += "<TR BGCOLOR=" + pinput->mcolor + "><TH ALIGN=LEFT><A HREF=\"" + url + "\" " + handler + ">" + labels[d] +
                ": " + value + "</a></TH></TR>\n";
    }
    return put_text(s, rows) < 0 ? -1 : 0;
}

int master_xtab_label(INPUT* pinput, std::FILE* stream, std::span<const std::string> labels,
                      std::span<const std::vector<std::string>> value_lists, std::span<const int> indexes,
                      int count) {
    std::string text = "</TABLE><BR>\n<LEFT>\n";
    // Ends the table the caller left open. It must go out before html_table, which writes to the
    // stream directly, and text is then emptied so that it is not written twice.
    put_text(stream, text);
    html_table(stream, 0);
    text.clear();
    for (int i = 0; i < count && static_cast<std::size_t>(i) < labels.size(); ++i) {
        const auto d = static_cast<std::size_t>(i);
        std::string row_start;
        // With STYLE_MASTER_PAIRS every pair starts a new row; otherwise all pairs share the first
        // one. Three labels thus give three rows of two cells, or one row of six.
        if (i == 0 || pinput->repstyle == STYLE_MASTER_PAIRS) text += get_html_nl(row_start, pinput->mcolor);
        const int at = d < indexes.size() ? indexes[d] : -1;
        const std::string value = d < value_lists.size() && at >= 0 && static_cast<std::size_t>(at) < value_lists[d].size()
                                      ? html_text(value_lists[d][static_cast<std::size_t>(at)])
                                      : std::string();
        text += "<TH ALIGN=LEFT>" + labels[d] + "</TH><TH ALIGN=LEFT>" + value + "</TH>";
    }
    text += "</TABLE><BR>\n";
    return put_text(stream, text) < 0 ? -1 : 0;
}
