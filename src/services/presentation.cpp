// Frame and compound presentations: reading a presentation (a ".cmr" file or the members the
// interpreter gathered), merging the run values into its members, and building it: one
// compound page, or a frame list page, a frameset page and one output per member.
#include "services/presentation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/chart.h"
#include "analysis/image.h"
#include "core/codes.h"
#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/filepath.h"
#include "core/file.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/htmlfun.h"
#include "output/sendfile.h"
#include "services/forms.h"

namespace {

constexpr char QUOTE = '\'';

bool starts(std::string_view text, std::string_view head) { return text.starts_with(head); }
bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string trimmed(std::string_view text) {
    std::string s(text);
    remove_white(s);
    return s;
}

std::string after_equal(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : trimmed(line.substr(eq + 1));
}

void drop_trailing_semicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
}

int write(std::FILE* f, std::string_view text) {
    if (f == nullptr) return -1;
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() ? 0 : -1;
}

// A presentation's file in its run folder: the user's html folder or the temporary one.
std::string output_path(INPUT* p, std::string_view file) { return output_base(p, OutputKind::Html, file); }

// Opens a page of the presentation in its set, making the user's folders once when they are
// missing.
int open_page(INPUT* p, File& page, const std::string& path, std::string_view failure_id) {
    const std::size_t buffer = static_cast<std::size_t>(std::max(p->buffer_cache_size, 0));
    const auto opened = [&] {
        const std::string where = staged_output_path(p, path);
        return !where.empty() && page.open(where, "w", buffer) == 0;
    };
    if (!output_folder_inside(p, path) || (!opened() && (create_dir(p), !opened())))
        return set_error_msg(p, failure_id);
    return 0;
}

// The presentation's page and every member's files are one set under the presentation's lock
// (its members take none of their own): they take their places together when the whole
// presentation ends well, and a failed or killed one leaves the previous presentation as it
// was. Starts the set as the run's stage. 0, or -1 with the message in errmsg.
int begin_set(INPUT* p) {
    const std::string base = output_path(p, p->repname);
    if (!output_folder_inside(p, base)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    // Only a lock held by another run stops this one, as for the engines.
    if (take_output_lock(p, base) != 0) return -1;
    p->stage = std::make_unique<OutputStage>(p->repname);
    p->stage->set_enclosing();
    return 0;
}

// Moves the set into place and prints the announcement held with it. 0, or -1 with the
// message in errmsg (the previous presentation stays).
int commit_set(INPUT* p) {
    const std::unique_ptr<OutputStage> set = std::move(p->stage);
    errno = 0;
    if (set->commit() == 0) return 0;
    if (errno == 0) errno = EIO;
    check_error(p);
    p->error = 1;
    return -1;
}

// The members' folder of a batch run: the owner's rpt folder in the users' tree taken from the
// presentation's own path.
std::string folder_from_defpath(const std::string& defpath) {
    const std::size_t root = defpath.find("drovenix");
    if (root == std::string::npos) return {};
    const std::size_t user = defpath.find("user", root);
    if (user == std::string::npos) return {};
    const std::size_t slash = defpath.find('/', user);
    if (slash == std::string::npos) return {};
    const std::size_t end = defpath.find_first_of("/\\", slash + 1);
    if (end == std::string::npos) return {};
    return defpath.substr(0, end) + "/rpt";
}

// One presentation build: the state shared by its members.
struct Build {
    INPUT* p;
    const MemberReaders& readers;
    std::string folder;
    std::string login;
    bool frame;
    std::string page_path;  // the compound page or the frame list page
    // Image members share one script (the run's image_script), run after the last member.
    bool script_open = false;
    std::string image_folder, image_name;
    // A form member's failure lets the later members run; the presentation still fails.
    std::string form_failure;
    // The presentation's set (p->stage until the commit).
    OutputStage* set = nullptr;

    ~Build() {
        if (script_open) {
            // Not drawn: the pictures asked for go with their folder (and the script in it), so
            // that a later chart of the session does not wait for them.
            p->image_script.close();
            take_picture_stage(p);
            take_expected_pictures(p);
        }
        // Not committed: the set goes, the previous presentation stays.
        if (set != nullptr && p->stage.get() == set) p->stage.reset();
    }

    int begin() {
        if (begin_set(p) < 0) return -1;
        set = p->stage.get();
        return 0;
    }

    // A member name without "/" lies in the presentation's folder. A folder in the users'
    // tree is given as the tree names it ("<owner>/rpt/<name>"), so the readers' member name
    // (the text before the first ".") never starts in a folder name of the install path.
    std::string resolve(std::string_view name) const {
        if (folder.empty() || has(name, "/")) return std::string(name);
        const std::string users = "/" + std::string(USER_TREE) + "/";
        const std::size_t at = folder.find(users);
        if (at != std::string::npos && at + users.size() < folder.size())
            return folder.substr(at + users.size()) + "/" + std::string(name);
        return folder + "/" + std::string(name);
    }
    // The folder the parameter readers join with a bare name; none for a name with "/".
    std::string folder_for(std::string_view name) const { return has(name, "/") ? std::string() : folder; }

    // Opens the image script on the first image member, in the private folder the pictures
    // are drawn in. 0, or -1 with the message id's text.
    int open_image_script(std::string_view open_id, std::string_view split_id) {
        if (script_open) return 0;
        std::string path;
        if (chart_script_path(p, path) != 0 || p->image_script.open(path, "w") != 0) return set_error_msg(p, open_id);
        script_open = true;
        if (extract_file(path, image_folder, image_name) != 0) return set_error_msg(p, split_id);
        set_java_path(p->image_script.get(), image_folder, p->language);
        return 0;
    }

    // The collected image charts drawn. 0, or -1 with the message in errmsg.
    int run_image_script() {
        if (!script_open) return 0;
        script_open = false;
        return gen_image_chart(p, p->image_script, image_folder, image_name) < 0 ? -1 : 0;  // closes the script
    }

    // Splits a member line into the parameter readers' fields: name, then "&"-items.
    struct Fields {
        std::string text;
        std::vector<char*> argv;
        int argc = 0;
    };
    Fields split(std::string_view entry) const {
        Fields f;
        f.text = std::string(entry);
        f.argv.assign(MAX_PRESENTATION_VALUES + 1, nullptr);
        if (frame)
            get_par_car_list(f.text.data(), &f.argc, f.argv.data(), MAX_PRESENTATION_VALUES);
        else
            get_par_car_list3(f.text.data(), &f.argc, f.argv.data(), MAX_PRESENTATION_VALUES, QUOTE);
        return f;
    }

    // Runs one member by its kind. The reader's result (0, or -1 with the message in errmsg).
    int run_member(const std::string& entry, int index) {
        const bool image = has(entry, "img=");
        if (has(entry, ".cht")) {
            if (!image) return readers.parse_cht(p, resolve(entry), index);
            if (open_image_script(frame ? "SQ0287" : "SQ0293", frame ? "SQ0288" : "SQ0294") < 0) return -1;
            return readers.parse_img(p, resolve(after_equal(entry)), index);
        }
        if (has(entry, "bldform=")) {
            const std::string spec = entry.substr(entry.find("bldform=") + 8);
            if (build_html_runtime_form(p, spec, login, index, 1) < 0) {
                form_failure = p->errmsg.empty() ? "Error: the form member " + spec + " failed\n" : p->errmsg;
                p->errmsg.clear();
                p->error = 0;
            }
            return 0;
        }
        if (has(entry, ".par") || has(entry, ".ctr")) {
            Fields f = split(entry);
            if (f.argc < 1) return set_error_msg(p, "SQ1413");
            return readers.parse_par(p, f.argv.data(), f.argc, index, folder_for(f.argv[0]), 0);
        }
        if (has(entry, ".car")) {
            if (image && open_image_script(frame ? "SQ0289" : "SQ0295", frame ? "SQ0290" : "SQ0296") < 0) return -1;
            Fields f = split(entry);
            if (f.argc < 1) return set_error_msg(p, "SQ1413");
            const std::string_view name = image ? std::string_view(f.argv[0]).substr(std::string_view(f.argv[0]).find('=') + 1)
                                                : std::string_view(f.argv[0]);
            return image ? readers.parse_car_img(p, f.argv.data(), f.argc, index, folder_for(name))
                         : readers.parse_car(p, f.argv.data(), f.argc, index, folder_for(name));
        }
        if (has(entry, ".cub")) return readers.parse_cht(p, resolve(entry), index);
        if (has(entry, ".cbr")) {
            Fields f = split(entry);
            if (f.argc < 1) return set_error_msg(p, "SQ1413");
            return readers.parse_car(p, f.argv.data(), f.argc, index, folder_for(f.argv[0]));
        }
        if (has(entry, ".sp")) return parse_sp(p, resolve(entry), login, index);
        return readers.parse_rpt(p, resolve(entry), index);
    }

    // A member run with the presentation's output name kept, whatever the member sets.
    int member(const std::string& entry, int index) {
        const std::string repname = p->repname;
        int rc = run_member(entry, index);
        p->repname = repname;
        if (rc >= 0 && p->error) rc = -1;  // a member that stopped with a printed failure
        if (p->stage.get() != set) rc = -1;  // a member that gave up the set failed
        if (rc < 0) {
            p->error = 1;
            if (p->errmsg.empty()) set_errmsg(p, "Error: the presentation member " + entry + " failed\n");
        }
        return rc;
    }
};

// The presentation's result line: the compound or frameset page, whatever the last member's
// output kind was.
void announce(INPUT* p) {
    const ReportStyle repstyle = p->repstyle;
    const OutputType out_type = p->out_type;
    const int office97 = p->office97;
    p->repstyle = STYLE_BREAK;
    p->out_type = OUT_HTML;
    p->office97 = 0;
    sendfile(p);
    p->repstyle = repstyle;
    p->out_type = out_type;
    p->office97 = office97;
}

// The kinds of definition a member line of the interpreter's compound block may name.
bool names_definition(std::string_view line) {
    for (std::string_view kind : {".rpt", ".par", ".ctr", ".cht", ".cub", ".cbr", ".car", ".ctb"})
        if (has(line, kind)) return true;
    return false;
}

int presentation_from_interpreter(INPUT* p, std::string_view params, char** members, int member_count,
                                  std::string_view folder, std::string_view login, const MemberReaders& readers) {
    if (p->frame == 1) {
        if (!params.empty()) {
            if (p->framelist.empty()) return set_error_msg(p, "SQ0215");
            p->framelist = merge_frame_values(p->framelist, getargs3(params, MAX_PRESENTATION_VALUES, QUOTE));
        }
        return process_frame(p, folder, login, readers);
    }
    const std::vector<std::string> values = get_list3(params, MAX_PRESENTATION_VALUES, '|', QUOTE);
    std::size_t next = 0;
    std::vector<std::string> rows;
    for (int i = 0; i < member_count && members != nullptr; ++i) {
        const std::string line = members[i] ? trimmed(members[i]) : std::string();
        if (starts(line, "template=")) {
            rows.push_back(line);
        } else if (names_definition(line)) {
            std::string merged;
            if (next < values.size() && merge_row_values(line, values[next], merged)) {
                ++next;
                rows.push_back(merged);
            } else {
                rows.push_back(line);
            }
        } else {
            // Nothing is built from a list that names something other than a definition.
            return set_error_msg(p, "SQ1413");
        }
    }
    std::vector<char*> pointers;
    for (std::string& r : rows) pointers.push_back(r.data());
    return process_compound(p, pointers.data(), static_cast<int>(pointers.size()), folder, login, readers);
}

}  // namespace

std::string member_file_name(std::string_view entry) {
    std::string t = trimmed(entry);
    const std::size_t blank = t.find_first_of(" \t");
    if (blank != std::string::npos) t.resize(blank);
    return t;
}

bool merge_row_values(std::string_view row, std::string_view value, std::string& out) {
    const std::vector<std::string> entries = getargs3(row, MAX_PRESENTATION_ROWS, QUOTE);
    const std::vector<std::string> fields = getargs3(value, MAX_RUN_VALUE_FIELDS, QUOTE);
    std::vector<bool> used(fields.size(), false);
    bool replaced = false;
    out.clear();
    for (const std::string& e : entries) {
        std::string text = trimmed(e);
        if (text.empty()) continue;
        const std::string name = member_file_name(text);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (used[k] || member_file_name(fields[k]) != name) continue;
            used[k] = true;
            text = trimmed(fields[k]);
            replaced = true;
            break;
        }
        out += text + ";";
    }
    return replaced;
}

std::string merge_frame_values(std::string_view framelist, const std::vector<std::string>& values) {
    std::vector<std::string> members = getargs3(framelist, MAX_PRESENTATION_ROWS, QUOTE);
    std::size_t position = 0;  // the next member a value may replace
    std::size_t kept = members.size();
    bool replaced = false;
    for (const std::string& v : values) {
        const std::string value = trimmed(v);
        const std::string name = member_file_name(value);
        if (name.empty()) continue;
        for (std::size_t m = position; m < members.size(); ++m) {
            if (member_file_name(members[m]) != name) continue;
            members[m] = value;
            position = m + 1;
            kept = position;
            replaced = true;
            break;
        }
    }
    if (replaced) members.resize(kept);
    std::string out;
    for (const std::string& m : members) {
        const std::string t = trimmed(m);
        if (t.empty()) continue;
        if (!out.empty()) out += ";";
        out += t;
    }
    return out;
}

int parsePresentationPar(INPUT* p, std::string_view name, std::string_view params, char** members,
                         int member_count, std::string_view folder, std::string_view login,
                         const MemberReaders& readers) {
    if (name.empty()) return presentation_from_interpreter(p, params, members, member_count, folder, login, readers);

    std::string path;
    if (p->compound == 1 && !folder.empty()) {
        if (safe_relative_path(name)) path = std::string(folder) + "/" + std::string(name);
    } else if (get_filepath(p, name, path) < 0) {
        path.clear();
    }
    if (path.empty()) return set_error_msg(p, "SQ0265", msg_args(name));
    const std::vector<std::string> values = get_list(params, MAX_PRESENTATION_VALUES, '|');
    p->fborder = 1;
    File file(path, "r");
    if (!file) return set_error_msg(p, "SQ0265", msg_args(name));
    set_capped(p->defpath, path, PATH_CAP);

    std::vector<std::string> rows;
    std::size_t next_value = 0;
    std::string framelist_text;
    bool frame_end = false;
    std::string text;
    while (read_line(file, text, PRESENTATION_LINE_MAX - 1)) {
        std::string line = trimmed(text);
        if (starts(line, "cmr-start") || starts(line, "com-start")) {
            p->compound = 1;
            p->state = STATE_COMPOUND;
            rows.clear();
        } else if (starts(line, "com-end") || starts(line, "cmr-end")) {
            break;
        } else if (starts(line, "ftemplate=")) {
            drop_trailing_semicolon(line);
            if (p->error) continue;
            const std::string v = after_equal(line);
            if (!v.empty() && !starts(v, "none.html")) set_capped(p->ftemplate, v, TEMPLATE_CAP);
        } else if (starts(line, "framelist=")) {
            const std::string v = after_equal(line);
            if (v.empty() || v[0] == ';') set_error_msg(p, "SQ0215");
            else framelist_text = v;
        } else if (starts(line, "framesize=")) {
            p->framesize = std::atoi(after_equal(line).c_str());
        } else if (starts(line, "fborder=")) {
            if (starts(after_equal(line), "0")) p->fborder = 0;
        } else if (starts(line, "framepar-start") || starts(line, "frame-start")) {
            p->frame = 1;
            p->state = STATE_FRAME;
        } else if (starts(line, "framepar-end") || starts(line, "frame-end")) {
            frame_end = true;
            break;
        } else if (starts(line, "horizontal=")) {
            if (p->error) continue;
            if (static_cast<int>(rows.size()) >= MAX_PRESENTATION_ROWS) {
                set_errmsg(p, sqformat(p, "SQ0188", msg_args(MAX_PRESENTATION_ROWS)) + "\n");
                continue;
            }
            const std::string row = line.substr(line.find('=') + 1);
            std::string merged;
            if (next_value < values.size() && merge_row_values(row, values[next_value], merged)) ++next_value;
            else merge_row_values(row, std::string_view(), merged);
            rows.push_back(merged);
        } else if (starts(line, "rdesc") || starts(line, "rfolderid")) {
            if (!p->error) (starts(line, "rdesc") ? p->rdesc : p->rfolderid) = after_equal(line);
        } else if (starts(line, "template=")) {
            drop_trailing_semicolon(line);
            if (p->error) continue;
            const std::string v = after_equal(line);
            if (!v.empty() && !starts(v, "none.html")) {
                if (p->compound == 1) rows.push_back(line);
                else set_capped(p->template_, v, TEMPLATE_CAP);
            } else if (!p->default_template.empty() && p->compound != 1) {
                p->template_ = p->default_template;
            }
        }
    }
    file.reset();

    // The members of a frame presentation are the file's own; the run values (one per member)
    // only give them their parameters.
    if (p->frame == 1 && !framelist_text.empty()) {
        std::vector<std::string> frame_values;
        for (const std::string& v : values)
            if (!trimmed(v).empty()) frame_values.push_back(v);
        p->framelist = merge_frame_values(framelist_text, frame_values);
    }
    // A presentation read with a fault builds nothing: its message is the outcome.
    if (p->error) return -1;
    if (frame_end || p->frame == 1) {
        if (p->framelist.empty()) return set_error_msg(p, "SQ0215");
        return process_frame(p, folder, login, readers);
    }
    std::vector<char*> pointers;
    for (std::string& r : rows) pointers.push_back(r.data());
    return process_compound(p, pointers.data(), static_cast<int>(pointers.size()), folder, login, readers);
}

int process_compound(INPUT* p, char** members, int member_count, std::string_view folder, std::string_view login,
                     const MemberReaders& readers) {
    if (p->repname.empty()) return set_error_msg(p, "SQ0291");
    Build b{p, readers, std::string(folder), std::string(login), false};
    b.page_path = output_path(p, p->repname + ".html");
    File page;
    if (b.begin() < 0 || open_page(p, page, b.page_path, "SQ0292") < 0) return -1;
    p->compound = 1;
    p->frame = 0;
    p->compound_out = page.get();
    const std::string rdesc = p->rdesc, rfolderid = p->rfolderid;
    // The page is the presentation's to close, exactly once, whatever the members did.
    auto finish = [&](bool restore) {
        p->compound_out = nullptr;
        const int rc = page.close();
        if (restore) {
            p->rdesc = rdesc;
            p->rfolderid = rfolderid;
        }
        return rc;
    };

    write(page.get(), "<HTML>\n");
    if (p->repdate) get_time(p, page.get());
    if (p->batch_mode == 1 && b.folder.empty()) b.folder = folder_from_defpath(p->defpath);

    int index = 0;
    for (int r = 0; r < member_count && members != nullptr && !p->error; ++r) {
        if (members[r] == nullptr) continue;
        const std::vector<std::string> entries = getargs3(members[r], MAX_PRESENTATION_ROWS, QUOTE);
        write(page.get(), "<TABLE WIDTH=100%>");
        for (const std::string& e : entries) {
            const std::string entry = trimmed(e);
            if (entry.empty()) continue;
            write(page.get(), "<TD valign=TOP>\n");
            if (has(entry, ".html")) {
                if (has(entry, "template=")) {
                    p->template_ = trimmed(entry.substr(entry.find("template=") + 9));
                    get_templatefile(p, page.get());
                    p->template_.clear();
                }
            } else if (b.member(entry, index++) < 0) {
                finish(true);
                return -1;
            }
            write(page.get(), "</TD>\n");
        }
        write(page.get(), "</TABLE>\n<BR>\n");
    }
    write(page.get(), "</HTML>\n");
    if (finish(true) != 0) return set_error_msg(p, "SQ0292");
    if (b.run_image_script() < 0) {
        p->error = 1;
        return -1;
    }
    if (!b.form_failure.empty()) return set_errmsg(p, b.form_failure);
    if (p->error) return -1;
    announce(p);
    return commit_set(p);
}

int process_frame(INPUT* p, std::string_view folder, std::string_view login, const MemberReaders& readers) {
    if (p->repname.empty()) return set_error_msg(p, "SQ0284");
    std::vector<std::string> members;
    for (const std::string& m : getargs3(p->framelist, MAX_PRESENTATION_ROWS, QUOTE)) {
        std::string t = trimmed(m);
        if (!t.empty()) members.push_back(t);
    }
    const std::string rdesc = p->rdesc, rfolderid = p->rfolderid, title = p->template_;
    Build b{p, readers, std::string(folder), std::string(login), true};
    b.page_path = output_path(p, p->repname + "__list.htm");
    if (b.begin() < 0) return -1;
    // The frameset page is the entry of the set: named first, it is the last to take its place.
    const std::string frameset = output_path(p, p->repname + ".html");
    if (output_folder_inside(p, frameset) && staged_output_path(p, frameset).empty()) {
        create_dir(p);
        staged_output_path(p, frameset);
    }
    File list;
    if (open_page(p, list, b.page_path, "SQ0286") < 0) return -1;
    p->frame = 1;
    p->compound = 0;
    p->compound_out = list.get();
    auto finish = [&]() {
        p->compound_out = nullptr;
        const int rc = list.close();
        p->rdesc = rdesc;
        p->rfolderid = rfolderid;
        return rc;
    };

    if (!p->ftemplate.empty()) {
        get_frame_template(p);
    } else {
        write(list.get(), "<HTML>\n<BODY BGCOLOR=\"000080\" TEXT=\"white\" LINK=\"white\" VLINK=\"red\">\n"
                          "<H2>List of Selections:</H2>\n<HR>\n");
    }
    if (p->batch_mode == 1 && b.folder.empty()) b.folder = folder_from_defpath(p->defpath);

    for (std::size_t i = 0; i < members.size(); ++i) {
        if (b.member(members[i], static_cast<int>(i)) < 0) {
            finish();
            return -1;
        }
        if (i == 0 && build_top_frame_page(p, title) < 0) break;
    }
    write(list.get(), "</HTML>\n");
    if (finish() != 0) return set_error_msg(p, "SQ0286");
    if (p->error) return -1;  // the frameset page failed: its message is the outcome
    if (b.run_image_script() < 0) {
        p->error = 1;
        return -1;
    }
    if (!b.form_failure.empty()) return set_errmsg(p, b.form_failure);
    announce(p);
    return commit_set(p);
}

int build_top_frame_page(INPUT* p, std::string_view title_template) {
    const bool wrapped = (p->rpt_compatibility & COMPAT_NO_SCRIPTS) == 0;
    const std::string pre = wrapped ? "document.writeln('" : "";
    const std::string post = wrapped ? "');" : "";
    File page;
    if (open_page(p, page, output_path(p, p->repname + ".html"), "SQ0285") < 0) return -1;
    std::FILE* f = page.get();
    std::string text = "<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + p->charset +
                       "\">\n";
    write(f, text);
    html_add_script(p, f);
    text = "</HEAD>\n";
    if (wrapped) text += "<SCRIPT LANGUAGE=\"JavaScript1.2\">\n";
    const bool titled = !title_template.empty();
    if (titled) {
        text += pre + "<FRAMESET rows=\"130, *\">" + post + "\n";
        text += pre + "<FRAME SRC=\"/" + p->vembsql_home + "/drovenix/templates/" + std::string(title_template) +
                "\" NAME=title>" + post + "\n";
    }
    const std::string cols = std::to_string(p->framesize) + "%, " + std::to_string(100 - p->framesize) + "%";
    if (p->fborder == 0)
        text += pre + "<FRAMESET FRAMEBORDER=\"NO\" BORDER=\"0\" cols=\"" + cols + "\">" + post + "\n";
    else
        text += pre + "<FRAMESET cols=\"" + cols + "\">" + post + "\n";
    const bool session = p->encode_url == 1 && wrapped;
    auto frame_line = [&](std::string_view file, std::string_view frame_name) {
        std::string url, handler;
        frame_link(p, file, url, handler);
        if (session)
            return pre + "<FRAME SRC=\"' + getSessionIDURL() + '" + url + "\" NAME=" + std::string(frame_name) + ">" +
                   post + "\n";
        return pre + "<FRAME SRC=\"" + url + "\" NAME=" + std::string(frame_name) + ">" + post + "\n";
    };
    text += frame_line(p->repname + "__list.htm", "list");
    text += frame_line(announced_name(p, Announce::FramesetBody), "body");
    text += pre + (titled ? "</FRAMESET></FRAMESET>" : "</FRAMESET>") + post + "\n";
    if (wrapped) text += "</SCRIPT>\n";
    text += "</HTML>\n";
    if (write(f, text) != 0 || page.close() != 0) return set_error_msg(p, "SQ0285");
    return 0;
}

int buildCMRParamList(INPUT* p, std::string_view path, std::string_view params, std::string& out) {
    out.assign(params);
    const std::vector<std::string> items = setargs(params, MAX_PRESENTATION_VALUES);
    if (items.size() <= 1 || path.empty()) return 0;
    File file(std::string(path), "r");
    if (!file) return 0;
    out.clear();
    std::size_t current = 0;
    std::string text;
    while (read_line(file, text, SCHEDULE_PRESENTATION_LINE_MAX - 1)) {
        const std::string line = trimmed(text);
        if (starts(line, "framepar-start")) {
            out = items[0];
            break;
        }
        if (!starts(line, "horizontal=") || p->error) continue;
        bool row_took = false;
        for (const std::string& entry : getargs3(line.substr(line.find('=') + 1), MAX_PRESENTATION_ROWS, QUOTE)) {
            if (current >= items.size()) break;
            const std::string& item = items[current];
            const std::size_t blank = item.find(' ');
            if (blank == std::string::npos) {
                set_errmsg(p, "Error: QUOR-0297: Invalid parameter list\n");
                continue;
            }
            if (trimmed(entry).empty() || member_file_name(entry) != item.substr(0, blank)) continue;
            // Items of one row are joined by "; ", rows by " | ", so each row's items come back
            // as one run value of that row.
            if (row_took) out += "; ";
            else if (!out.empty()) out += " | ";
            out += item;
            row_took = true;
            ++current;
        }
    }
    return p->error ? -1 : 0;
}
