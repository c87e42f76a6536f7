// Dimension hierarchies and measure files of the cube builder's input.
#include "analysis/hierarchy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "analysis/hierarchy_tree.h"
#include "core/audit.h"
#include "core/creatdir.h"
#include "core/files.h"
#include "core/linereader.h"
#include "core/outstage.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "engines/brkfun.h"
#include "output/cellfmt.h"
#include "output/yformat.h"

namespace {

// Block codes of the chart blocks, whose drill-across names come from the axes.
constexpr BlockCode CHART_BLOCKS[] = {STATE_CHART, STATE_CHART2D, STATE_PCHART, STATE_PCHART2D};

int fail(INPUT* p, std::string_view id, const std::vector<MsgArg>& args = {}) {
    return set_errmsg(p, sqformat(p, id, args) + "\n");
}

// Empty text counts as written. A true result means only that the stream took the bytes, as
// buffered data can still fail at the flush or the close.
bool put(std::FILE* out, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Closes the file in slot; a failed close is judged by check_error. 0 or -1.
int close_slot(INPUT* p, File& slot) {
    return close_file(p, slot);
}

// Writes text and closes the stream: 0, or -1 when a write or the close failed.
int finish_file(INPUT* p, File& file, std::string_view text) {
    // Cleared so that a value left by an earlier call isn't taken for the cause of a failure here.
    errno = 0;
    // The flush brings out a full disk while errno still tells the cause; it is skipped when the
    // write has already failed.
    const bool written = put(file.get(), text) && std::fflush(file.get()) == 0;
    if (!written) {
        if (errno == 0) errno = EIO;
        file.reset();
        // check_error has the last word: when it returns 0, the result here is 0 as well.
        return check_error(p) != 0 ? -1 : 0;
    }
    return close_slot(p, file);
}

// The distinct lines among the first rows lines of the file in slot, trimmed, or those the
// writer kept (distinct). Only distinct lines are kept, so memory follows the members.
int read_lines(INPUT* p, File& slot, long long rows, std::vector<std::string>& lines,
               std::string_view no_memory, std::vector<std::string>* distinct) {
    if (distinct != nullptr) {
        // The swap hands over the writer's list without copying it and leaves the caller's vector
        // with the former content of lines, so a list serves one call. Neither slot nor rows is
        // looked at in this case.
        lines.swap(*distinct);
        return 0;
    }
    lines.clear();
    // The rows were written through this same stream, and C requires a repositioning between
    // writing and reading.
    std::rewind(slot.get());
    try {
        std::unordered_set<std::string> seen;
        long long read = 0;
        std::string line;
        LineReader reader(slot.get());
        std::string_view text;
        // rows limits the lines read, not the distinct ones: with rows 3, the lines a, b, a give a
        // and b.
        while (read < rows) {
            if (!reader.next(text)) break;  // the end, or a read error, as with the value file's last line
            ++read;
            line.assign(text);
            // Trimmed before the lookup, so lines that differ only in their outer blanks count as
            // one.
            remove_white(line);
            if (seen.insert(line).second) lines.push_back(line);
        }
    } catch (const std::bad_alloc&) {
        slot.reset();
        return set_errmsg(p, no_memory);
    }
    return 0;
}

std::string caption_or_all(const std::string& caption, const std::string& dim) {
    return caption.empty() ? "All " + dim : caption;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The literal hierarchy file of one dimension.
int write_literal_hierarchy(INPUT* p, const std::string& path, const std::string& dim, std::string_view entry) {
    std::string text = "\"" + dim + "\" @\n\n";
    // An entry a|b~c gives two lines after the head, the first with "a" and "b", the second with
    // "c".
    const std::vector<std::string> groups = get_list2(entry, MAX_HIERARCHY_GROUPS, "~");
    for (const std::string& group : groups) {
        for (const std::string& member : get_list2(group, MAX_HIERARCHY_GROUP_MEMBERS, "|")) {
            // A quote would end the quoted member early and a line break would split its group.
            // The whole entry is checked before the file is opened, so a refused member leaves an
            // earlier file as it was.
            if (member.find_first_of("\"\n\r") != std::string::npos)
                return set_errmsg(p, "Error: The hierarchy member \"" + member + "\" of " + dim +
                                         " holds a character the hierarchy file can't carry\n");
            text += quoted(member) + " ";
        }
        text += "\n";
    }
    File file(path, "w");
    if (!file) return fail(p, "SQ1600");
    return finish_file(p, file, text);
}

}  // namespace

// The cuts build on each other. "round(t.price, 2)" becomes "price, 2)" at the dot, has no "("
// left, and becomes "price" at the comma. The result can be empty: "count()" leaves ")" after the
// bracket, and the last cut takes that too.
int build_dim_name(std::string& name) {
    std::size_t cut = name.rfind('.');
    if (cut != std::string::npos) name.erase(0, cut + 1);
    cut = name.rfind('(');
    if (cut != std::string::npos) name.erase(0, cut + 1);
    cut = name.find(',');
    if (cut != std::string::npos) name.erase(cut);
    cut = name.find(')');
    if (cut != std::string::npos) name.erase(cut);
    // Trimming comes before the replacement, or outer blanks would turn into underscores.
    remove_white(name);
    for (char& c : name)
        if (c == ' ' || c == '/' || c == '\\') c = '_';
    return 0;
}

std::string hierarchy_member_problem(std::string_view value) {
    for (char c : value) {
        if (c == '\n' || c == '\r') return "a line break";
        if (c == '"') return "\"\"\"";
    }
    return std::string();
}

// The first offending character from the left is the one reported. The separator is a parameter
// because it is a setting of the request, so the set of refused characters varies with it.
std::string cube_value_problem(std::string_view value, char separator) {
    for (char c : value) {
        if (c == '\n' || c == '\r') return "a line break";
        if (c == '"' || c == ';' || c == '@' || c == separator) return std::string("\"") + c + "\"";
    }
    return std::string();
}

int get_dimension_hierarchy(INPUT* pinput, int count, std::vector<int>& flags, std::vector<File>& slots,
                            const std::string& dir, const std::vector<std::string>& names) {
    INPUT* p = pinput;
    // Set before anything can fail, so the caller finds count flags even after an early return or
    // an error.
    flags.assign(static_cast<std::size_t>(count), 0);
    slots.resize(static_cast<std::size_t>(count));
    // A copy is edited, so p->hier keeps its text.
    std::string hier = p->hier;
    remove_semicolon(hier);
    if (hier.empty()) return 0;
    const std::vector<std::string> entries = setargs(hier, MAX_CUBE_DIMENSIONS);
    if (static_cast<int>(entries.size()) > count)
        return set_errmsg(p, "Error: Dimension column error hier=(" + std::to_string(entries.size()) + "), dim=(" +
                                 std::to_string(count) + ") mismatched\n");
    // Fewer entries than dimensions are accepted; the remaining flags stay 0. names needs an
    // element for each SELECT or literal entry, since it is indexed by the entry's position.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (entry.empty() || entry == "null") continue;
        flags[i] = 1;
        // The flag is already set here, but no slot is opened. A set flag alone therefore doesn't
        // mean that there is a path file to fill; only the SELECT branch below opens one.
        if (entry[0] == '@') continue;  // a hierarchy file made elsewhere
        if (validate_select(p, entry) == 0) {
            const std::string path = dir + "/" + names[i] + ".1";
            // Opened for reading too, because the builders rewind this same stream and read the
            // rows back.
            slots[i].open(path, "w+");
            if (!slots[i]) return fail(p, "SQ1600");
            continue;
        }
        if (write_literal_hierarchy(p, dir + "/" + names[i] + ".hie", names[i], entry) != 0) return -1;
    }
    return 0;
}

int build_hie_file(INPUT* pinput, const std::string& dim, const std::string& caption, File& slot,
                   const std::string& dir, long long rows, std::vector<std::string>* distinct) {
    INPUT* p = pinput;
    if (rows <= 0 || !slot) return -1;
    std::vector<std::string> lines;
    // The message is formatted before the read starts, so reporting exhausted memory doesn't
    // depend on formatting it at that moment.
    if (read_lines(p, slot, rows, lines, sqformat(p, "SQ1604", {}) + "\n", distinct) != 0) return -1;
    try {
        // Sorting brings equal lines together, which the comparison with the previous line below
        // relies on.
        sort_hierarchy_lines(lines);
        const char separator = p->cube_data_separator;
        // For dimension city with members b and a, the file has a head line with "city" and the
        // separator, a line with the root "All city" followed by "a" and "b", and then one line
        // each for "a" and "b".
        std::string text = quoted(dim) + " " + std::string(1, separator) + "\n";
        append_cube_member(text += '"', caption_or_all(caption, dim), separator) += "\" ";
        // Collected apart from text, because the root's line must list all its children before the
        // first member's own line can follow.
        std::string members;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && lines[i] == lines[i - 1]) continue;
            // Marks where this member starts, so its quoted form is converted once and then copied
            // into the root's line.
            const std::size_t from = members.size();
            append_cube_member(members += '"', lines[i], separator) += '"';
            text.append(members, from).append(" ");
            members += '\n';
        }
        text += "\n" + members;
        File file(dir + "/" + dim + ".hie", "w");
        if (!file) {
            slot.reset();
            return fail(p, "SQ1605");
        }
        if (finish_file(p, file, text) != 0) return -1;
    } catch (const std::bad_alloc&) {
        slot.reset();
        return fail(p, "SQ1604");
    }
    return close_slot(p, slot);
}

int sort_and_remove_duplicate(INPUT* pinput, const std::string& dim, File& slot, const std::string& dir,
                              long long& rows, std::vector<std::string>* distinct) {
    INPUT* p = pinput;
    if (rows <= 0 || !slot) return -1;
    std::vector<std::string> lines;
    if (read_lines(p, slot, rows, lines, "Error: QUOR-0002: Can't alloc memory\n", distinct) != 0) return -1;
    try {
        sort_hierarchy_lines(lines);
    } catch (const std::bad_alloc&) {
        slot.reset();
        return set_errmsg(p, "Error: QUOR-0002: Can't alloc memory\n");
    }
    // The old file can go now, since its lines are in memory; slot is then reused for the sorted
    // file.
    if (close_slot(p, slot) != 0) return -1;
    const std::string path = dir + "/" + dim + ".hdt";
    // Removing first makes the open create a new file instead of emptying an existing one. The
    // result is ignored, as there may be nothing to remove.
    std::remove(path.c_str());
    slot.open(path, "w+");
    if (!slot) return set_errmsg(p, "Error: QUOR-0356: Can't create dimension hierarchy file\n");
    long long written = 0;
    errno = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && lines[i] == lines[i - 1]) continue;
        if (!put(slot.get(), lines[i]) || !put(slot.get(), "\n")) {
            if (errno == 0) errno = EIO;
            if (check_error(p) != 0) return -1;
        }
        ++written;
    }
    // The caller's count changes only after the loop: the lines a;b, a;c and a;b turn 3 into 2.
    rows = written;
    // Flushed but left open, with the position at the end; build_dim_hierarchy rewinds the stream
    // and reads from it.
    if (std::fflush(slot.get()) != 0) {
        if (errno == 0) errno = EIO;
        if (check_error(p) != 0) return -1;
    }
    return 0;
}

int build_dim_hierarchy(INPUT* pinput, const std::string& dim, const std::string& caption, const std::string& dir,
                        int, File& slot, long long rows, std::vector<std::string>* distinct) {
    INPUT* p = pinput;
    if (!slot) return -1;
    // A dimension whose rows wrote no path (one column) still gets its root.
    if (rows > 0 && sort_and_remove_duplicate(p, dim, slot, dir, rows, distinct) != 0) return -1;
    File file(dir + "/" + dim + ".hie", "w");
    if (!file) {
        slot.reset();
        return fail(p, "SQ1602");
    }
    // Needed after the sorted lines were written, as the position is at their end. With rows 0 the
    // slot still holds the file the caller passed in.
    std::rewind(slot.get());
    errno = 0;
    if (!put(file.get(), quoted(dim) + " " + std::string(1, p->cube_data_separator) + "\n")) {
        if (errno == 0) errno = EIO;
        if (check_error(p) != 0) return -1;
    }
    std::string reason;
    if (genHieFile(slot.get(), file.get(), caption_or_all(caption, dim), 0, p->cube_data_separator, reason) != 0) {
        slot.reset();
        return set_errmsg(p, "Error: QUOR-0602: Can't build the hierarchy of " + dim + ": " + reason + "\n");
    }
    if (close_slot(p, slot) != 0) return -1;
    // Closed explicitly so that a write error showing up only at the close still reaches the
    // caller.
    return close_slot(p, file);
}

void swap(std::vector<std::string>& lines, long a, long b) {
    lines[static_cast<std::size_t>(a)].swap(lines[static_cast<std::size_t>(b)]);
}

// Sorts the range from first to last, both included. For b, c, a the pivot c moves to the front,
// giving c, b, a; both others are smaller, so boundary ends at 2 and the last swap gives a, b, c.
void quicksort(std::vector<std::string>& lines, long first, long last) {
    while (first < last) {
        // Taking the middle line as pivot keeps input that is already sorted from being the slow
        // case.
        swap(lines, first, (first + last) / 2);
        long boundary = first;
        // Lines from first + 1 to boundary are smaller than the pivot; those after boundary and
        // before i are not.
        for (long i = first + 1; i <= last; ++i)
            if (lines[static_cast<std::size_t>(i)] < lines[static_cast<std::size_t>(first)]) swap(lines, ++boundary, i);
        swap(lines, first, boundary);
        quicksort(lines, first, boundary - 1);
        // The pivot is in its final place. The left part is sorted by the recursion, the right
        // part by the next round of this loop.
        first = boundary + 1;
    }
}

void string_straight_sort(std::vector<std::string>& lines, std::size_t count) {
    if (count > lines.size()) count = lines.size();
    // Written as i + 1 < count because count - 1 would wrap around for a count of 0.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t least = i;
        for (std::size_t j = i + 1; j < count; ++j)
            if (lines[j] < lines[least]) least = j;
        if (least != i) lines[i].swap(lines[least]);
    }
}

void sort_hierarchy_lines(std::vector<std::string>& lines) {
    if (lines.size() <= QUICKSORT_MAX_LINES) {
        if (!lines.empty()) quicksort(lines, 0, static_cast<long>(lines.size()) - 1);
        return;
    }
    // A selection sort of a large set would take quadratic time; the result is the same
    // byte order.
    std::sort(lines.begin(), lines.end());
}

int build_cube_measure_file(INPUT* pinput, const std::string& dir, const std::vector<std::string>& measures) {
    INPUT* p = pinput;
    File file(dir + "/Measure.hie", "w");
    if (!file) return fail(p, "SQ0339");
    std::string text = quoted(sqgetmsg(p, "Measure", 0)) + "\n\n";
    for (const std::string& m : measures) text += quoted(m) + "\n";
    return finish_file(p, file, text);
}

int build_measure_hie(INPUT* pinput, File& measure, std::FILE* data, int last_level,
                      std::span<const BreakFunction> functions, std::span<const std::string> labels) {
    INPUT* p = pinput;
    // Functions of every level are checked, not just those of last_level, so an unsupported one on
    // another level also ends the build.
    for (const BreakFunction& f : functions) {
        if (f.function != SUMFUN_SUM && f.function != SUMFUN_COUNT && f.function != SUMFUN_DISTINCT_COUNT) {
            measure.reset();
            return fail(p, "SQ1606");
        }
    }
    std::vector<const BreakFunction*> chosen;
    for (const BreakFunction& f : functions)
        if (f.level == last_level) chosen.push_back(&f);
    if (chosen.empty()) {
        measure.reset();
        return fail(p, "SQ1607");
    }
    // Columns count from 1. A column outside labels gives an empty label, and two such functions
    // count as sharing one.
    const auto label_of = [&](const BreakFunction* f) -> std::string {
        const std::size_t i = static_cast<std::size_t>(f->column - 1);
        return f->column >= 1 && i < labels.size() ? labels[i] : std::string();
    };
    // One shared label switches all names to the long form: with functions on columns 1, 1 and 2,
    // the one on column 2 gets it too, which keeps the names uniform.
    bool shared = false;
    for (std::size_t i = 0; i < chosen.size() && !shared; ++i)
        for (std::size_t j = i + 1; j < chosen.size() && !shared; ++j)
            shared = label_of(chosen[i]) == label_of(chosen[j]);
    std::string lines;
    std::string fields;
    for (const BreakFunction* f : chosen) {
        const std::string name = shared ? std::string(f->name ? f->name : "") + " of " + label_of(f) : label_of(f);
        lines += quoted(name) + "\n";
        // The leading separator lets the names continue the line that data already holds.
        fields += ";" + name;
    }
    errno = 0;
    if (data != nullptr && !put(data, fields)) {
        if (errno == 0) errno = EIO;
        if (check_error(p) != 0) {
            measure.reset();
            return -1;
        }
    }
    return finish_file(p, measure, lines);
}

int build_dim_sql_matfile(INPUT* pinput, std::vector<std::string>& targets, const std::string& path,
                          std::vector<std::string> names, int count) {
    INPUT* p = pinput;
    // Without "dimsql=" the caller gets an empty list, otherwise exactly MAX_DRILL_ACROSS_TARGETS
    // elements.
    targets.clear();
    if (p->dimsql.empty()) return 0;
    std::string_view rest = p->dimsql;
    // Stops one short of the limit, so the last target takes the whole rest, separators included.
    // "a|~|~c" gives a, an empty target and c; the empty one keeps the second dimension's place.
    while (static_cast<int>(targets.size()) < MAX_DRILL_ACROSS_TARGETS - 1) {
        const std::size_t cut = rest.find(DRILL_ACROSS_SEPARATOR);
        if (cut == std::string_view::npos) break;
        targets.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + DRILL_ACROSS_SEPARATOR.size());
    }
    targets.emplace_back(rest);
    // Padding with empty targets makes every index of the loop below valid.
    targets.resize(MAX_DRILL_ACROSS_TARGETS);
    bool chart = false;
    for (BlockCode code : CHART_BLOCKS) chart = chart || p->state == code;
    if (chart) {
        const auto axis_name = [](std::string& axis, const char* fallback) {
            // Cut at the semicolon first, so a dot behind it can't count: "t.region;a.b" gives
            // region, not b. The axis is a reference into the request, which is changed as well.
            const std::size_t semi = axis.find(';');
            if (semi != std::string::npos) axis.erase(semi);
            const std::size_t dot = axis.rfind('.');
            if (dot != std::string::npos) axis.erase(0, dot + 1);
            // The chart names the axis the same way from here on.
            if (axis.empty()) axis = fallback;
            return axis;
        };
        names.clear();
        names.push_back(axis_name(p->axis1, "Axis1"));
        count = 1;
        if (!p->axis3.empty()) {
            names.push_back(axis_name(p->axis3, "Axis3"));
            count = 2;
            // axis4 matters only when axis3 is set. Each item is a copy, so p->axis4 keeps its
            // text, unlike axis1 and axis3.
            for (std::string item : setargs(p->axis4, MAX_CUBE_DIMENSIONS)) {
                if (p->axis4.empty()) break;
                const std::size_t dot = item.rfind('.');
                if (dot != std::string::npos) item.erase(0, dot + 1);
                names.push_back(item);
                ++count;
            }
        }
    }
    std::string text = "EN_UID=" + p->encoded_login + "\n";
    for (int i = 0; i < count && i < MAX_DRILL_ACROSS_TARGETS && static_cast<std::size_t>(i) < names.size(); ++i) {
        const std::string& target = targets[static_cast<std::size_t>(i)];
        if (target.empty()) continue;
        // A target with a slash or a SELECT goes in unchanged; a plain report name is placed in
        // the user's rpt folder. For user u, name region and target sales, the line is
        // region;u/rpt/sales.
        if (target.find('/') != std::string::npos || always_validate_select(target) == 0)
            text += names[static_cast<std::size_t>(i)] + ";" + target + "\n";
        else
            text += names[static_cast<std::size_t>(i)] + ";" + p->user + "/rpt/" + target + "\n";
    }
    // The file carries the coded login: only its owner may read it.
    // A run that stages its outputs writes it into its staging folder, to take its name with
    // the page that names it.
    const std::string file_path = path + ".mat";
    const auto open_file = [&] {
        const std::string where = staged_output_path(p, file_path);
        return where.empty() ? -1 : ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    };
    // A first failure may only mean that the folder is missing, so create_dir runs and the open is
    // tried once more.
    int fd = open_file();
    if (fd < 0) {
        create_dir(p);
        fd = open_file();
    }
    if (fd < 0) {
        name_unopened_output(file_path, errno);
        return fail(p, "SQ0738");
    }
    ::fchmod(fd, 0600);  // an earlier file may have had a wider mode
    // Once fdopen succeeds, the stream owns the descriptor; when it fails, the descriptor must be
    // closed by hand.
    File file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        return fail(p, "SQ0738");
    }
    return finish_file(p, file, text);
}

int write_cgicallback_info(INPUT* pinput, std::FILE* page, const std::string& dir) {
    INPUT* p = pinput;
    if (p->dimsql.empty() || page == nullptr) return 0;
    std::string folder = dir;
    // In the script form below, a backslash inside the string literal would start an escape.
    for (char& c : folder)
        if (c == '\\') c = '/';
    std::string prefix;
    std::string suffix;
    getSignAppletPrefixSuffix(p, prefix, suffix);
    // Both calls get the same two strings, so this one works on what the first left there; keep
    // the order.
    getClickScriptPrefixSuffix(p, prefix, suffix);
    std::string line;
    // With this bit set, the parameter is plain markup. Otherwise the text ends a single-quoted
    // script string, joins in the result of setCgiCallBack_613() and opens the string again, so it
    // has to stand inside such a string.
    if ((p->rpt_compatibility & 4) != 0)
        line = prefix + "<param name=cgicallback value=\"" + p->cgipath + "/" + std::string(DRILL_ACROSS_PROGRAM) +
               ", " + folder + ".mat, b\">" + suffix + "\n";
    else
        line = prefix + "<param name=cgicallback value=\"' + setCgiCallBack_613() + '" + p->cgipath + "/" +
               std::string(DRILL_ACROSS_PROGRAM) + ", " + folder + ".mat, b\"' + '>" + suffix + "\n";
    put(page, line);
    return 0;
}
