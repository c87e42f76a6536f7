/*
 * Announces a finished output, either as a publication record or as text for the repository
 * tables. insert_file_info_into_rp asks registration_of for a ready closure, then runs it at once
 * or hands it to the stage to run after the commit. The time stamp and texts are fixed when the
 * closure is built; delivery happens when it runs. With use_comm set the record goes to standard
 * output or a batch file through deliver; otherwise to_repository passes the text to the installed
 * writer.
 */
#include "output/publish_record.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "core/codes.h"
#include "core/input.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"

namespace {

// Set through set_repository_writer; while it is null, to_repository only reports the text on
// stderr.
RepositoryWriter repository_writer = nullptr;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }


bool ntier_output(const INPUT* p) { return p->ntiers == 1 && p->repstyle == STYLE_SUBSTYLE_DRILL; }

// Looks for the extension anywhere in the name, so "a.xlsx" also gives T=XLS. Other names give an
// empty part, and the record then has two separators in a row.
std::string_view type_part(std::string_view name) {
    if (contains(name, ".pdf")) return "T=PDF";
    if (contains(name, ".csv")) return "T=CSV";
    if (contains(name, ".xls")) return "T=XLS";
    return "";
}

std::string_view object_type(const INPUT* p) {
    // Compound and frame runs count as reports whatever the state says, so this test must come
    // first.
    if (p->compound == 1 || p->frame == 1) return "srpt";
    if (p->state == STATE_CHART || p->state == STATE_CHART2D) return "scht";
    if (p->state == STATE_CUBE) return "scub";
    if (crosstab_block(p)) return "sctb";
    return "srpt";
}

// Batch runs name the job: the output name without its date stamp.
std::string job_part(const INPUT* p) {
    if (p->batch_mode == 0) return "";
    std::string job = p->repname;
    if ((p->rpt_compatibility & COMPAT_KEEP_STAMP) == 0) {
        // Cuts at the first double underscore: "sales__0415" becomes "sales". A name without one
        // is kept whole.
        const std::size_t stamp = job.find("__");
        if (stamp != std::string::npos) job.resize(stamp);
    }
    return "|;J=" + job;
}

// "sales.html" gives "sales"; a name without ".html", such as "sales.htm", comes back unchanged.
std::string parent_name(std::string_view name) {
    const std::size_t html = name.find(".html");
    return std::string(html == std::string_view::npos ? name : name.substr(0, html));
}

void to_repository(INPUT* pinput, const std::string& text, int kind) {
    if (repository_writer != nullptr) repository_writer(pinput, text, kind);
    else std::fprintf(stderr, "quorsql: no repository writer; not registered: %s\n", text.c_str());
}

// Delivers a record: standard output, or a batch record file in batch runs.
void deliver(INPUT* pinput, std::string_view name, const std::string& record) {
    if (pinput->batch_mode != 0) write_batch_record(pinput, name, record);
    else reply(record);
}

}  // namespace

void set_repository_writer(RepositoryWriter writer) { repository_writer = writer; }

std::string stamp_digits(std::string_view stamp) {
    std::string digits;
    // Pairs of offset and length that skip the separators: "2031/02/03 04:05" gives
    // "203102030405". The size check below keeps substr from throwing on a short stamp, which just
    // yields fewer digits.
    const std::pair<std::size_t, std::size_t> parts[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}};
    for (auto [at, n] : parts)
        if (at < stamp.size()) digits += stamp.substr(at, n);
    return digits;
}

std::string record_id() {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    char id[32];
    // The seconds are not padded: 5000042007 ms is second 5000042, which leaves 42, and gives
    // "42007". Ids repeat after a million seconds and within one millisecond, so callers cannot
    // rely on them being unique.
    std::snprintf(id, sizeof id, "%ld%03u", static_cast<long>((now / 1000) % 1000000),
                  static_cast<unsigned>(now % 1000));
    return id;
}

std::string publication_record(INPUT* pinput, std::string_view name, std::string_view stamp) {
    const std::string n(name);
    std::string r = "CUORSQL> N=" + n;
    // The n-tier form adds the L part and the parent name in P, and its X value tells only
    // cross-tab from report.
    if (ntier_output(pinput)) {
        r += "|;L=" + pinput->dsc_path + "|;D=" + pinput->rdesc + "|;O=" + pinput->user + "|;X=" +
             (crosstab_state(pinput) ? "cctb" : "crpt") + "|;M=" + stamp_digits(stamp) + "|;P=" + parent_name(name);
    } else {
        r += "|;D=" + pinput->rdesc + "|;O=" + pinput->user + "|;X=" + std::string(object_type(pinput)) +
             "|;M=" + stamp_digits(stamp);
    }
    r += "|;" + std::string(type_part(name)) + "|;F=" + pinput->rfolderid + job_part(pinput) + "\n";
    return r;
}

std::string repository_text(INPUT* pinput, std::string_view name, std::string_view stamp) {
    const std::string& owner = pinput->user;
    const std::string n(name);
    const std::string s(stamp);
    const std::string& d = pinput->description;
    // Compound and frame outputs are filed under Report with the description field left empty.
    if (pinput->compound == 1 || pinput->frame == 1) return owner + "/Report/Static/" + n + ";" + owner + ";;" + s + ";;";
    std::string folder = "/Report/Static/";
    if (pinput->state == STATE_CHART || pinput->state == STATE_CHART2D) folder = "/Chart/Static/";
    else if (pinput->state == STATE_CUBE) folder = "/Cube/Static/";
    else if (crosstab_block(pinput)) folder = "/Crosstab/Static/";
    return owner + folder + n + ";" + owner + ";" + d + ";" + s + ";;";
}

int write_batch_record(INPUT* pinput, std::string_view name, const std::string& record) {
    // Everything from the first dot on is dropped: "sales.v2.html" gives "sales".
    const std::string stem(name.substr(0, name.find('.')));
    const std::string folder = pinput->home + "/server/batch/";
    std::string path = folder + pinput->user + "_" + stem + "_" + record_id() + ".txt";
    // The owner and output name become part of a file name: they must be plain names.
    if (safe_name(pinput->user) && safe_name(stem)) {
        for (int attempt = 0; attempt < BATCH_RECORD_ATTEMPTS; ++attempt) {
            if (attempt > 0) {
                // Another run took this id: wait for the clock to give a new one.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                path = folder + pinput->user + "_" + stem + "_" + record_id() + ".txt";
            }
            // O_EXCL makes the create fail when the file exists, so two runs with the same id
            // cannot write into one file. Only that case is tried again; any other error ends the
            // loop.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            // A short write counts as failure. It is not retried, and the error line below names
            // the path last tried.
            const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
            const bool closed = ::close(fd) == 0;
            if (written && closed) return 0;
            break;
        }
    }
    reply("Error: unable to write CUORSQL> to " + path + "\n");
    return -1;
}

namespace {

// The registration of the output name as it stands now; what it writes waits for the call.
std::function<void()> registration_of(INPUT* pinput, std::string_view name) {
    // Taken once, so a parent and all its child pages carry the same stamp even when the closure
    // runs much later.
    const std::string stamp = get_timestamp();
    // The closure needs its own copy, because the caller's text behind the view may be gone by the
    // time of the commit. pinput is held as a bare pointer and must still be alive then.
    std::string n(name);
    if (ntier_output(pinput)) {
        const std::string parent = parent_name(name);
        if (pinput->use_comm == 1) {
            return [pinput, n = std::move(n), record = publication_record(pinput, name, stamp)] {
                // The record announces only the parent output, so the page list is closed unread.
                pinput->dsc_file.close();
                deliver(pinput, n, record);
            };
        }
        const std::string& owner = pinput->user;
        const std::string folder = crosstab_state(pinput) ? "/Crosstab/Static/" : "/Report/Static/";
        const std::string parent_path = owner + folder + parent + ".ntr";
        const std::string tail = ";" + owner + ";" + pinput->description + ";" + stamp + ";;" + parent_path + ";";
        std::string publish = parent_path + ";" + owner + ";" + pinput->description + ";" + stamp + ";;";
        std::string head = owner + folder + parent + "/";
        return [pinput, n = std::move(n), publish = std::move(publish), head = std::move(head), tail] {
            // The parent entry goes out before its children, whose texts end with the parent's
            // path. The output itself is the first child.
            to_repository(pinput, publish, DML_PUBLISH);
            to_repository(pinput, head + n + tail, DML_CHILD);
            // The page list is read when the pages it names are in place.
            if (File& list = pinput->dsc_file) {
                // The list goes from writing to reading on one stream, which needs a flush or
                // reposition in between; rewind also makes reading start at the first page.
                std::fflush(list.get());
                std::rewind(list.get());
                std::string child;
                while (read_line(list, child, PAGE_LIST_LINE_MAX)) {
                    remove_white(child);
                    if (!child.empty()) to_repository(pinput, head + child + tail, DML_CHILD);
                }
                list.close();
            }
        };
    }
    if (pinput->use_comm == 1)
        return [pinput, n = std::move(n), record = publication_record(pinput, name, stamp)] { deliver(pinput, n, record); };
    return [pinput, text = repository_text(pinput, name, stamp)] { to_repository(pinput, text, DML_PUBLISH); };
}

}  // namespace

int insert_file_info_into_rp(INPUT* pinput, std::string_view name) {
    std::function<void()> registration = registration_of(pinput, name);
    // A staged run registers its output once it is in place: a run whose commit fails has
    // registered nothing.
    if (pinput->stage) pinput->stage->after_commit(std::move(registration));
    else registration();
    return 0;
}
