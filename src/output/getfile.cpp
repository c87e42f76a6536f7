// Directory listings of the document tree: which folder a listing code scans, which names
// it lists and in which form, written in pieces as the folder is read.
#include "output/getfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "core/doctree.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "output/listing.h"

namespace {

// A user's folder below the document home or (the chart templates) below the install home.
enum class Root { UserFolder, HomeUserFolder, HomeFolder, DocFolder };
// Dated gives "time|name;", Plain gives "name;" and UserPrefixed gives "user/name;". PageRow adds
// nothing to the collected text, because its rows go to one_page_html instead. Only Dated and
// PageRow read a file's time.
enum class Item { Dated, Plain, UserPrefixed, PageRow };

struct Listing {
    int code;
    Root root;
    const char* folder;
    // One matching text is enough to list a name. Slots a row leaves out are null, and matches
    // passes over them.
    const char* filters[3];
    Item item;
    // Must be set for Dated and PageRow, since time_failure reads it for them. The other forms
    // read no time and leave it null.
    const char* time_message;  // catalog id, or a literal text for the listing page
};

constexpr const char* PAGE_TIME_MESSAGE = "Error: QUOR-0051:Stat error\n";
constexpr const char* CHILD_TIME_MESSAGE = "Error: QUOR-0054:Stat error\n";

// A code may stand in one row only: getfile runs through the whole table without stopping, so a
// later row with the same code would win. Codes 17 and 56 both list the .rpt names in rpt, the
// first with times and the second without.
constexpr Listing LISTINGS[] = {
    {16, Root::UserFolder, "html", {".html", ".csv", ".ntr"}, Item::Dated, "SQ0051"},
    {17, Root::UserFolder, "rpt", {".rpt"}, Item::Dated, "SQ0052"},
    {20, Root::UserFolder, "rpt", {".cht"}, Item::Dated, "SQ0056"},
    {21, Root::UserFolder, "chart", {".html"}, Item::Dated, "SQ0057"},
    {22, Root::UserFolder, "rpt", {".par"}, Item::Dated, "SQ0054"},
    {28, Root::HomeFolder, "drovenix/templates", {".html"}, Item::Plain, nullptr},
    {35, Root::DocFolder, "drovenix/sql", {".sql"}, Item::Plain, nullptr},
    {39, Root::UserFolder, "rpt", {".car"}, Item::Dated, "SQ0055"},
    {43, Root::UserFolder, "rpt", {".cmp"}, Item::Dated, "SQ0053"},
    {46, Root::HomeFolder, "drovenix/map", {".dat"}, Item::Plain, nullptr},
    {47, Root::HomeFolder, "drovenix/chartemplate", {".cha", ".ch2"}, Item::Plain, nullptr},
    {48, Root::HomeUserFolder, "chart", {".cha", ".ch2"}, Item::UserPrefixed, nullptr},
    {53, Root::HomeFolder, "drovenix/chartemplate", {".pm"}, Item::Plain, nullptr},
    {56, Root::UserFolder, "rpt", {".rpt"}, Item::Plain, nullptr},
    {57, Root::UserFolder, "rpt", {".cht"}, Item::Plain, nullptr},
    {58, Root::UserFolder, "rpt", {".car"}, Item::Plain, nullptr},
    {59, Root::UserFolder, "rpt", {".par"}, Item::Plain, nullptr},
    {60, Root::UserFolder, "html", {".html", ".csv", ".ntr"}, Item::Plain, nullptr},
    {61, Root::UserFolder, "chart", {".html"}, Item::Plain, nullptr},
    {62, Root::UserFolder, "rpt", {".cmp"}, Item::Plain, nullptr},
    {64, Root::UserFolder, "rpt", {".sp"}, Item::Dated, "SQ0052"},
    {65, Root::UserFolder, "rpt", {".sp"}, Item::Plain, nullptr},
    {76, Root::UserFolder, "rpt", {".cub"}, Item::Dated, "SQ0056"},
    {77, Root::UserFolder, "rpt", {".cub"}, Item::Plain, nullptr},
    {78, Root::UserFolder, "cube", {".html"}, Item::Dated, "SQ0057"},
    {79, Root::UserFolder, "cube", {".html"}, Item::Plain, nullptr},
    {80, Root::HomeFolder, "drovenix/frame_template", {".html"}, Item::Plain, nullptr},
    {82, Root::UserFolder, "form", {".html"}, Item::Dated, "SQ0051"},
    {83, Root::UserFolder, "form", {".html"}, Item::Plain, nullptr},
    {84, Root::UserFolder, "rpt", {".ctb"}, Item::Dated, "SQ0052"},
    {85, Root::UserFolder, "rpt", {".ctb"}, Item::Plain, nullptr},
    {87, Root::UserFolder, "crosstab", {".html", ".csv", ".ntr"}, Item::Dated, "SQ0051"},
    {88, Root::UserFolder, "crosstab", {".html", ".csv", ".ntr"}, Item::Plain, nullptr},
    {91, Root::UserFolder, "rpt", {".ctr"}, Item::Dated, "SQ0052"},
    {92, Root::UserFolder, "rpt", {".ctr"}, Item::Plain, nullptr},
    {93, Root::UserFolder, "html", {".html", ".csv", ".ntr"}, Item::PageRow, PAGE_TIME_MESSAGE},
    {94, Root::UserFolder, "rpt", {".cmr"}, Item::Dated, "SQ0053"},
    {95, Root::UserFolder, "rpt", {".cmr"}, Item::Plain, nullptr},
    {97, Root::UserFolder, "rpt", {".cbr"}, Item::Dated, "SQ0056"},
    {98, Root::UserFolder, "rpt", {".cbr"}, Item::Plain, nullptr},
    {120, Root::HomeFolder, "drovenix/stylesheets", {".xsl"}, Item::Plain, nullptr},
};

// unique_ptr calls this only for a non-null pointer, so a failed opendir needs no special care.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The part may stand anywhere in the text and case counts: "sales.html.old" contains ".html",
// "SALES.HTML" does not.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool matches(const Listing& l, std::string_view name) {
    for (const char* f : l.filters)
        if (f != nullptr && contains(name, f)) return true;
    return false;
}

// A time such as "2024/03/05 09:07" takes 16 characters and the NUL, well within FILE_TIME_SIZE.
std::string time_text(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[FILE_TIME_SIZE];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &tm);
    return buf;
}

// out is written only after stat succeeds, so a caller's text survives a failure.
bool modification_time(const std::string& path, std::string& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    out = time_text(st.st_mtime);
    return true;
}

// The folder of a listing, ending in "/"; empty when the owner is not a plain name.
std::string listing_folder(INPUT* p, const Listing& l) {
    if (l.root == Root::DocFolder) return p->dochome + "/" + l.folder + "/";
    if (l.root == Root::UserFolder || l.root == Root::HomeUserFolder) {
        // The user name becomes a part of the path, so it is checked before the path is built. The
        // empty result makes getfile answer as it does for a missing folder.
        if (!safe_name(p->user)) return {};
        const std::string& root = l.root == Root::UserFolder ? p->dochome : p->home;
        return user_folder(root, p->user) + "/" + l.folder + "/";
    }
    return p->home + "/" + l.folder + "/";
}

// SQ0051 is the one catalog message formatted with the path, and it gets its line end here. The
// other catalog texts are sent as they come.
void time_failure(INPUT* p, const Listing& l, const std::string& path) {
    if (l.item == Item::PageRow) reply(l.time_message);
    else if (std::string_view(l.time_message) == "SQ0051") reply(sqformat(p, "SQ0051", msg_args(path)) + "\n");
    else reply(std::string(sqgetmsg(p, l.time_message, 1)));
}

}  // namespace

int getfile(INPUT* p, int* listed) {
    const Listing* l = nullptr;
    for (const Listing& each : LISTINGS)
        if (each.code == code_value(p->state)) l = &each;
    if (l == nullptr) {
        reply(std::string(sqgetmsg(p, "SQ0050", 1)));
        return -1;
    }
    const std::string folder = listing_folder(p, *l);
    // The owner closes the folder on every return below, the early one after an unreadable time
    // included.
    Dir dir(folder.empty() ? nullptr : ::opendir(folder.c_str()));
    if (!dir) {
        reply(";\n");
        return -1;
    }
    std::string items;
    // Counts every entry read, matching or not, "." and ".." included, so a written piece can hold
    // far fewer than LISTING_PIECE items or none.
    int examined = 0;
    int rows = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        ++examined;
        const std::string name = e->d_name;
        if (matches(*l, name)) {
            // Adds to the caller's value and never resets it, so counts can run on over several
            // listings.
            if (listed != nullptr) ++*listed;
            if (l->item == Item::Plain) {
                items += name + ";";
            } else if (l->item == Item::UserPrefixed) {
                items += "user/" + name + ";";
            } else {
                std::string when;
                // One unreadable time ends the whole listing. Pieces already sent stay sent, and
                // the items collected since the last piece are dropped.
                if (!modification_time(folder + name, when)) {
                    time_failure(p, *l, folder + name);
                    return -1;
                }
                if (l->item == Item::Dated) {
                    items += when + "|" + name + ";";
                } else {
                    // The order decides for a name with both endings: "a.csv.ntr" gets 4, not 1.
                    const int kind = contains(name, ".ntr") ? 4 : contains(name, ".csv") ? 1 : 0;
                    one_page_html(p, name, when, p->user, "", kind, ++rows);
                }
            }
        }
        // With 1200 entries, pieces go out after entries 500 and 1000, and the last 200 are
        // covered by the reply after the loop.
        if (examined % LISTING_PIECE == 0) {
            reply(items);
            items.clear();
        }
    }
    // The lone ";" stands for a folder that yielded no entry at all. Entries without a match end
    // in an empty piece instead.
    if (examined == 0) items = ";";
    reply(items);
    return 0;
}

// The state chooses the folder and the form, while the caller gives the text to look for. counter
// runs on from the caller's value, and so do the piece limits: starting at 300, the first piece
// ends after 200 entries.
int getfile_ext(INPUT* p, std::string_view ext, int& counter) {
    const char* sub = nullptr;
    bool dated = false;
    // STATE_PCOMPOUND turns this off: its entries are counted but none is listed.
    bool listed = true;
    switch (p->state) {
    case STATE_RPT_LIST_DATED: sub = "rpt"; dated = true; break;
    case STATE_RPT_LIST: sub = "rpt"; break;
    case STATE_HTML_LIST_DATED: sub = "html"; dated = true; break;
    case STATE_HTML_LIST: sub = "html"; break;
    case STATE_PCOMPOUND: sub = "html"; listed = false; break;
    default: reply(std::string(sqgetmsg(p, "SQ0058", 1))); return -1;
    }
    // Only text is put together here. The folder is opened on the next line, and only when the
    // user name passes safe_name.
    const std::string folder = user_folder(p->dochome, p->user) + "/" + sub + "/";
    Dir dir(safe_name(p->user) ? ::opendir(folder.c_str()) : nullptr);
    if (!dir) {
        reply(";\n");
        return -1;
    }
    std::string items;
    while (const dirent* e = ::readdir(dir.get())) {
        ++counter;
        const std::string name = e->d_name;
        if (listed && contains(name, ext)) {
            if (dated) {
                std::string when;
                if (!modification_time(folder + name, when)) {
                    reply(std::string(sqgetmsg(p, "SQ0054", 1)));
                    return -1;
                }
                items += when + "|" + name + ";";
            } else {
                items += name + ";";
            }
        }
        if (counter % LISTING_PIECE == 0) {
            reply(items);
            items.clear();
        }
    }
    // Tests the running total, so the lone ";" appears only if earlier calls counted nothing
    // either.
    reply(counter != 0 ? items : std::string(";"));
    return 0;
}

int get_child(INPUT* p, std::string_view name) {
    // "region.html" gives the folder "region". Without a dot, find returns npos and the whole name
    // is kept.
    const std::string_view cut = name.substr(0, name.find('.'));
    const std::string root = users_folder(p->dochome);
    const std::string folder = root + "/" + std::string(cut) + "/";
    // The child folder lies in the document tree; the name must not lead out of it.
    Dir dir(safe_relative_path(cut) && path_inside(folder, root) ? ::opendir(folder.c_str()) : nullptr);
    if (!dir) {
        reply(";\n");
        return -1;
    }
    std::string items;
    int listed = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string entry = e->d_name;
        // Leaves out "." and ".." together with the hidden entries.
        if (entry.empty() || entry[0] == '.') continue;
        std::string when;
        if (!modification_time(folder + entry, when)) {
            reply(CHILD_TIME_MESSAGE);
            return -1;
        }
        items += when + "|" + entry + ";";
        // Counts listed items, not entries read, so a full piece holds exactly LISTING_PIECE
        // items.
        if (++listed % LISTING_PIECE == 0) {
            reply(items);
            items.clear();
        }
    }
    reply(listed > 0 ? items : std::string(";"));
    return 0;
}

int getfile_timestamp(INPUT*, std::string_view path, std::string& out) {
    std::string when;
    if (!modification_time(std::string(path), when)) return -1;
    out = when;
    return 0;
}
