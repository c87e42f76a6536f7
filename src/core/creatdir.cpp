// The document tree: its folders, the definition and first output files of a run, and the
// names of drill and n-tier pages with the block's ".dsc" page list.
#include "core/codes.h"
#include "core/creatdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/doctree.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"

namespace {

// The process umask trims this mode when a folder is made, so the folders can end up narrower than
// 0777.
constexpr mode_t TREE_MODE = 0777;
constexpr const char* DEFINITION_VERSION = "vsn=VembSQL6.3";

// The eight folders of every user.
constexpr const char* USER_FOLDERS[] = {"rpt", "html", "chart", "cube", "sql", "schedule", "form", "crosstab"};

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as not being one.
bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a folder (an existing one is fine) and says whether it can be entered.
bool make_and_enter(const std::string& path) {
    ::mkdir(path.c_str(), TREE_MODE);
    // The result of mkdir is ignored because it also fails for a folder that exists. This check
    // decides instead, and it also catches a plain file standing under that name.
    return is_dir(path) && ::access(path.c_str(), X_OK) == 0;
}

// A user's folder tree below the users' folder of the tree at root.
bool make_user_tree(const std::string& root, const std::string& user) {
    // mkdir makes one level at a time, so the users' folder must exist before the user's own
    // folder, and that one before the eight below it.
    if (!make_and_enter(users_folder(root))) return false;
    const std::string mine = user_folder(root, user);
    if (!make_and_enter(mine)) return false;
    // Failures here are not reported. A folder that could not be made shows up later, when a file
    // in it fails to open.
    for (const char* f : USER_FOLDERS) ::mkdir((mine + "/" + f).c_str(), TREE_MODE);
    return true;
}

// The tree is made with absolute paths; the working directory ends where callers have
// always found it: the install home's parent.
void leave_at_home_parent(const std::string& home) {
    if (::chdir(home.c_str()) == 0) (void)::chdir("..");
}


// Ties a block code to the extension of its definition file and the start keyword on its first
// line. The code is a plain int, so it is compared with code_value(state).
struct DefinitionKind {
    int code;
    const char* extension;
    const char* first_line;
};

// Several codes share an extension, so the first line tells them apart: 2 and 8 both give "rpt",
// but one file starts with query-start and the other with report-start. A state without a row here
// makes open_deffile fail with SQ0739.
constexpr DefinitionKind DEFINITION_KINDS[] = {
    {2, "rpt", "query-start"},  {8, "rpt", "report-start"},  {15, "cht", "chart-start"},
    {32, "cht", "chart2d-start"}, {18, "par", "para-start"},  {102, "par", "pquery-start"},
    {27, "cub", "cube-start"},  {37, "car", "pcht-start"},    {38, "car", "pcht2d-start"},
    {55, "cbr", "pcube-start"}, {40, "cmp", "com-start"},     {54, "cmp", "frame-start"},
    {81, "ctb", "cross-start"}, {86, "ctr", "pcross-start"},  {96, "cmr", "cmr-start"},
    {99, "cmr", "framepar-start"},
};

// Output choice: the path relative to the folder, an optional single-page copy and whether
// it is the CSV file of a cross-tab or list.
struct OutputChoice {
    // Both paths are relative to the folder htmlfile_path picks, either the temporary folder or
    // the user's own. An empty copy means that no single-page file goes with the output.
    std::string relative;
    std::string copy;
    bool csv_path = false;
};

// The result is ignored, since the file usually need not exist. The two parts are joined as they
// are, so folder must end in '/'.
void remove_stale(const std::string& folder, const std::string& relative) {
    std::remove((folder + relative).c_str());
}

// The tests run from most to least specific: form output wins over n-tier, n-tier over the plain
// cross-tab folder, and only then does multipage count.
OutputChoice spreadsheet_list(INPUT* p, const std::string& n) {
    if (p->form_output == 1) return {"form/" + n + ".html", "", false};
    if (p->ntiers == 1)
        return {(crosstab_code(p->state) ? "crosstab/" : "html/") + n + "/" + n + ".xls", "", false};
    if (crosstab_code(p->state) || crosstab_code(p->prev_state)) return {"crosstab/" + n + ".xls", "", false};
    if (p->multipage) return {"html/" + n + ".xls", "", false};
    // Here the main file carries the "__page" suffix and the copy has the plain name, the reverse
    // of the pairing in html_list.
    return {"html/" + n + "__page.xls", "html/" + n + ".xls", false};
}

// Picks the folder from the block code. Besides choosing a path, most branches delete an old
// ".ntr" file of the same name, so a call changes the disk even before the output is opened.
OutputChoice html_list(INPUT* p, const std::string& folder, const std::string& n) {
    if (p->frame == 1) return {"html/" + n + ".htm", "", false};
    const std::string stale = "html/" + n + ".ntr";
    switch (p->state) {
    case STATE_QUERY:
    case STATE_REPORT:
    case STATE_DRILL:
        remove_stale(folder, stale);
        if (p->ntiers == 1) {
            // A report that was rewritten from a cross-tab has a report code in state, so only
            // prev_state still leads its output to the crosstab folder.
            if (crosstab_code(p->prev_state)) {
                remove_stale(folder, "crosstab/" + n + ".ntr");
                return {"crosstab/" + n + "/" + n + ".html", "", false};
            }
            return {"html/" + n + "/" + n + ".html", "", false};
        }
        if (crosstab_code(p->prev_state)) return {"crosstab/" + n + ".html", "", false};
        return {"html/" + n + ".html", p->multipage ? "" : "html/" + n + "__page.html", false};
    case STATE_CHART:
    case STATE_CHART2D: return {"chart/" + n + ".html", "", false};
    case STATE_CUBE: return {"cube/" + n + ".html", "", false};
    case STATE_DRILL_CHART:
    case STATE_PROCEDURE_FORM: remove_stale(folder, stale); return {"html/" + n + ".html", "", false};
    case STATE_PARAMETER_FORM: return {(p->form_output == 1 ? "form/" : "html/") + n + ".html", "", false};
    case STATE_CROSS:
    case STATE_PCROSS:
        remove_stale(folder, stale);
        if (p->ntiers == 1) return {"crosstab/" + n + "/" + n + ".html", "", false};
        return {"crosstab/" + n + ".html", "", false};
    default:
        remove_stale(folder, stale);
        return {"html/" + n + ".html", p->multipage ? "" : "html/" + n + "__page.html", false};
    }
}

// The temporary folder has no subfolders per kind, so these names carry no folder part, unlike
// those of user_choice.
OutputChoice temporary_choice(INPUT* p, const std::string& n) {
    if (p->repstyle == STYLE_CSV) {
        // Choosing the path also switches the run's output type, so code that looks at out_type
        // must run after the path has been chosen.
        p->out_type = OUT_CSV_NULL;
        return {n + ".csv", "", true};
    }
    if ((p->office97 == 1 || p->repstyle == STYLE_SPREADSHEET) && p->compound == 0) {
        if (p->multipage) return {n + ".xls", "", false};
        return {n + "__page.xls", n + ".xls", false};
    }
    if (p->frame == 1) return {n + ".htm", "", false};
    if (p->repstyle == STYLE_GENERATOR && crosstab_code(p->state)) return {n + ".csv", "", false};
    return {n + ".html", p->multipage ? "" : n + "__page.html", false};
}

// The generator style is tested first because it may still produce a spreadsheet or a page,
// depending on office97. The CSV style comes next, so it wins over office97.
OutputChoice user_choice(INPUT* p, const std::string& folder, const std::string& n) {
    if (p->repstyle == STYLE_GENERATOR) {
        if (p->state == STATE_CROSS || crosstab_prev(p)) return {"crosstab/" + n + ".csv", "", false};
        if (p->office97 == 1 && p->compound == 0) return spreadsheet_list(p, n);
        return html_list(p, folder, n);
    }
    if (p->repstyle == STYLE_CSV) {
        p->out_type = OUT_CSV_NULL;
        if (p->form_output == 1) return {"form/" + n + ".html", "", false};
        // For the CSV style, form_output 1 and 0 both name an .html file. A .csv path, and with it
        // csv_path, results only from other values.
        if (p->form_output == 0) return {"html/" + n + ".html", "", false};
        if (crosstab_code(p->state) || crosstab_code(p->prev_state)) return {"crosstab/" + n + ".csv", "", true};
        return {"html/" + n + ".csv", "", true};
    }
    if ((p->office97 == 1 || p->repstyle == STYLE_SPREADSHEET) && p->compound == 0) return spreadsheet_list(p, n);
    return html_list(p, folder, n);
}

// The page list is written only for registered outputs of a non-temporary run.
bool page_list_wanted(INPUT* p, std::string_view base) {
    // A base containing '/' is a path rather than a registered output name, so its pages are not
    // listed.
    return (p->use_comm == 1 || p->um_connected == 1) && p->tmp_output == 0 &&
           base.find('/') == std::string_view::npos;
}

// The first name opens the list, and later names go to the same open stream. If the user or report
// name is unsafe, the open is skipped, the stream stays closed and the call ends in SQ0751.
int append_page_list(INPUT* p, const std::string& name) {
    if (!p->dsc_file) {
        const OutputKind kind = crosstab_block(p) ? OutputKind::Crosstab : OutputKind::Html;
        const std::string path = user_folder(p->home, p->user, kind) + "/" + p->repname + ".dsc";
        if (safe_name(p->user) && safe_name(p->repname)) p->dsc_file.open(staged_output_path(p, path), "w+");
        if (!p->dsc_file) return set_errmsg(p, std::string(sqgetmsg(p, "SQ0751", 1)));
        // dsc_path keeps the list's own path, not the one staged_output_path returned for writing.
        set_capped(p->dsc_path, path, PATH_CAP);
    }
    std::fputs((name + "\n").c_str(), p->dsc_file.get());
    return 0;
}

// The value is cut first and then cleaned character for character, so the result never exceeds
// NTIER_VALUE_MAX bytes. For example, "A/B<1>" becomes "A_B_1_".
std::string page_value(std::string_view value) {
    std::string v(value.substr(0, NTIER_VALUE_MAX));
    // Besides what would name another folder or start a query, nothing that ends the link's
    // quoted attribute, opens markup, reads as a URL escape or splits the page list.
    static constexpr std::string_view unsafe = "&/\\?\"'<>`%";
    // The cast matters where char is signed: without it, bytes from 0x80 up, as in accented
    // letters, would be negative and be replaced as control characters.
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20 || unsafe.find(c) != std::string_view::npos) c = '_';
    return v;
}

// Dots are compared with the last character written, not the last one read, so two dots parted by
// a dropped '#' are also broken up. "a...b" becomes "a._.b", as the third dot follows an
// underscore.
std::string finish_ntier_name(std::string name) {
    remove_white(name);
    std::string out;
    for (char c : name) {
        if (c == '#') continue;
        // A run of dots is broken up, so no part of a page name can ever read as "..".
        if (c == '.' && !out.empty() && out.back() == '.') c = '_';
        out += c == ' ' ? '_' : c;
    }
    return out + ".html";
}

}  // namespace

// The document home itself must already exist; only the levels below it are made. A wrong dochome
// therefore gives SQ0737 instead of a new tree in the wrong place.
int create_doc(INPUT* p) {
    const std::string drovenix = p->dochome + "/drovenix";
    bool ok = is_dir(p->dochome) && make_and_enter(drovenix);
    if (ok) {
        ::mkdir(tmp_folder(p->dochome).c_str(), TREE_MODE);
        ::mkdir((drovenix + "/sql").c_str(), TREE_MODE);
        ok = make_user_tree(p->dochome, p->user);
    }
    if (!ok) return set_errmsg(p, std::string(sqgetmsg(p, "SQ0737", 1)));
    return 0;
}

// Builds the tree under the install home first, and the one under dochome only if that succeeded
// and dochome is set to a different path.
int create_dir(INPUT* p) {
    int rc = 0;
    // The user name comes from the login: it must be one folder name.
    if (!safe_name(p->user) || !is_dir(p->home)) {
        rc = set_errmsg(p, std::string(sqgetmsg(p, "SQ0736", 1)));
    } else {
        const std::string drovenix = p->home + "/drovenix";
        bool ok = make_and_enter(drovenix);
        if (ok) {
            ::mkdir(tmp_folder(p->home).c_str(), TREE_MODE);
            for (const char* f : {"schedule", "sql", "templates"}) ::mkdir((drovenix + "/" + f).c_str(), TREE_MODE);
            ok = make_user_tree(p->home, p->user);
        }
        if (!ok) rc = set_errmsg(p, std::string(sqgetmsg(p, "SQ0736", 1)));
        else if (p->dochome_set && p->dochome != p->home) rc = create_doc(p);
    }
    // Runs after failure as well as success, so callers find the same working directory either
    // way.
    leave_at_home_parent(p->home);
    return rc;
}

// On success the file is left open with its two header lines written, ready for the definition's
// own lines. Its path stays in scratch_path.
int open_deffile(INPUT* p, File& out) {
    const DefinitionKind* kind = nullptr;
    for (const DefinitionKind& k : DEFINITION_KINDS)
        if (k.code == code_value(p->state)) kind = &k;
    if (kind == nullptr) return set_errmsg(p, std::string(sqgetmsg(p, "SQ0739", 1)));
    // A definition that belongs to another user is written to that owner's folder; an empty
    // fileowner means the current user.
    const std::string& owner = p->fileowner.empty() ? p->user : p->fileowner;
    if (!safe_name(owner) || !safe_name(p->repname)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    set_capped(p->scratch_path,
               user_folder(p->dochome, owner, OutputKind::Rpt) + "/" + p->repname + "." + kind->extension, PATH_CAP);
    const std::size_t buffer = p->buffer_cache_size > 0 ? static_cast<std::size_t>(p->buffer_cache_size) : 0;
    if (out.open(p->scratch_path, "w", buffer) != 0) {
        // The first failure may only mean that the folders are missing, so they are made and the
        // open is tried once more. The result of create_dir is not needed, because the second open
        // decides.
        create_dir(p);
        if (out.open(p->scratch_path, "w", buffer) != 0) return set_errmsg(p, std::string(sqgetmsg(p, "SQ0740", 1)));
    }
    std::fputs(kind->first_line, out.get());
    std::fputs("\n", out.get());
    std::fputs(DEFINITION_VERSION, out.get());
    std::fputs("\n", out.get());
    return 0;
}

// An empty result means a name was refused. Call this when an output is about to be made, not as a
// mere query: it can change out_type, single_page_path and xtab_csv_path and delete old files.
std::string htmlfile_path(INPUT* p) {
    const std::string& n = p->repname;
    // The output name and the owner become path components.
    if (!safe_name(n) || (p->tmp_output != 1 && !safe_name(p->user))) return {};
    std::string folder;
    OutputChoice c;
    if (p->tmp_output == 1) {
        folder = tmp_folder(p->dochome) + "/";
        c = temporary_choice(p, n);
    } else {
        folder = user_folder(p->dochome, p->user) + "/";
        c = user_choice(p, folder, n);
    }
    const std::string path = folder + c.relative;
    // Clearing keeps the copy path of an earlier output from being taken for this one's.
    // xtab_csv_path is not cleared, so it keeps its value when the output is not a CSV file.
    if (c.copy.empty()) p->single_page_path.clear();
    else set_capped(p->single_page_path, folder + c.copy, PATH_CAP);
    if (c.csv_path) p->xtab_csv_path = path;
    return path;
}

int open_htmlfile(INPUT* p, File& out) {
    const std::string path = htmlfile_path(p);
    if (path.empty()) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    const std::size_t buffer = p->buffer_cache_size > 0 ? static_cast<std::size_t>(p->buffer_cache_size) : 0;
    if (out.open(path, "w", buffer) != 0) {
        create_dir(p);
        // errno is handed on at once, before another call can overwrite the reason for the second
        // failure.
        if (out.open(path, "w", buffer) != 0) return output_open_failure(p, path, errno);
    }
    return 0;
}

// The path and system reason go to standard error, which keeps them out of the replies on standard
// output.
void name_unopened_output(const std::string& path, int reason) {
    std::fprintf(stderr, "quorsql: cannot open the output file %s: %s\n", path.c_str(), std::strerror(reason));
}

int output_open_failure(INPUT* p, const std::string& path, int reason) {
    name_unopened_output(path, reason);
    return set_errmsg(p, std::string(sqgetmsg(p, "SQ0738", 1)));
}

int create_ntr(INPUT*) { return 0; }

// Base "sales", level 2 and sequence 5 give "sales__2_5.htm". In a compound document, frame 1
// gives "sales__d1_2_5.htm", so drill pages of different frames do not overwrite each other.
int constr_drill_file(INPUT* p, std::string& out, std::string_view base, int frame_index, int level, int sequence) {
    const std::string b(base);
    if (p->compound)
        out = b + "__d" + std::to_string(frame_index) + "_" + std::to_string(level) + "_" + std::to_string(sequence) +
              ".htm";
    else
        out = b + "__" + std::to_string(level) + "_" + std::to_string(sequence) + ".htm";
    return 0;
}

std::string ntier_page_name(std::string_view base, std::span<const std::string> columns,
                            std::span<const std::string> values, int levels, int max) {
    // The smallest count limits the loop, so neither span is read past its end. With no levels the
    // name is just the base, as in "sales__.html".
    const int used = std::min({levels, max, static_cast<int>(columns.size()), static_cast<int>(values.size())});
    std::string name = std::string(base) + "__";
    // Labels come from the definition: cleaned like values, they cannot name another folder.
    for (int i = 0; i < used; ++i) name += page_value(columns[i]) + " " + page_value(values[i]) + " ";
    return finish_ntier_name(name);
}

int add_ntier_page(INPUT* p, std::string_view base, const std::string& name) {
    if (page_list_wanted(p, base)) return append_page_list(p, name);
    return 0;
}

int constr_ntier_file(INPUT* p, std::string& out, std::string_view base, std::span<const std::string> columns,
                      std::span<const std::string> values, int levels, int max) {
    out = ntier_page_name(base, columns, values, levels, max);
    return add_ntier_page(p, base, out);
}

// Each level has its own row of values, and indexes[i] picks the entry: row {"Q1", "Q2"} with
// index 1 gives "Q2". An index outside the row counts as an empty value.
int constr_xtab_ntier_file(INPUT* p, std::string& out, std::string_view base, std::span<const std::string> columns,
                           std::span<const std::vector<std::string>> value_rows, std::span<const int> indexes,
                           int levels, int max) {
    const int used = std::min({levels, max, static_cast<int>(columns.size()), static_cast<int>(value_rows.size()),
                               static_cast<int>(indexes.size())});
    std::string name = std::string(base) + "__";
    for (int i = 0; i < used; ++i) {
        const auto& row = value_rows[i];
        const int at = indexes[i];
        const std::string value = at >= 0 && at < static_cast<int>(row.size()) ? row[at] : std::string();
        name += page_value(columns[i]) + " " + page_value(value) + " ";
    }
    out = finish_ntier_name(name);
    // Cells can lead to the same page, so ntier_names lets each name into the list once. out is
    // already set by then, and a repeated name still returns 0 with a usable link.
    if (!page_list_wanted(p, base) || !p->ntier_names.insert(out).second) return 0;
    return append_page_list(p, out);
}

// Call this after the last page name, since append_page_list leaves the stream open between names.
int close_page_list(INPUT* p) {
    return close_file(p, p->dsc_file);
}
