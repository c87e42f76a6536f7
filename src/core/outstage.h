// The outputs of one engine run, written into private staging folders and moved into place
// together when the run ends well.
//
// Each output folder the run writes into gets one staging folder beside its files
// (".<output name>.part-XXXXXX", registered so that a signal removes it). Writers ask
// staged_output_path() where to write an output; the announcements of the run ("htmlfile="
// lines) are held until the commit. The commit rule:
//   1. the commit writes a record of itself into the staging folders (the set's place, the
//      folder of the run's first file, holds the whole record) and from then on a signal
//      that asks the run to end waits for the end of the run (hold_termination); what the
//      staging folders hold is complete, so a commit cut short (SIGKILL) is finished forward
//      from the record by the next run of the output, before it does anything else;
//   2. folders are committed in the reverse order of their first use and files in the reverse
//      order of their creation, so that the entry page, the first file a run makes, is the
//      last to change: a reader following links from it only finds complete files;
//   3. an old file at a name is first moved into a hidden ".replaced-XXXXXX" folder (a cheap
//      rename; its blocks are released later by a detached process, see remove_replaced_files),
//      then the staged file is renamed over the name. A rename that fails puts back what the
//      commit moved so far: the previous set stays as it was (where even that fails, the
//      commit is finished forward, now or by the next run);
//   4. the files the previous set had and the new one has not are retired: the set's list of
//      its own files (".<output name>.set" in the set's place: hidden, so never served and
//      never swept) names them; a set made before such lists by the old page name patterns.
//      The new list takes its place, the record and the staging folders are removed;
//   5. the held announcements go out, then the actions kept for after the commit run.
// A run that fails discards its staging folders: the previous outputs stay as they were.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/texthash.h"

class File;

// Marker between the output name and the alert id in an alert page's name.
inline constexpr const char* ALERT_PAGE_MARKER = "__alert_";
// The list of a set's files is ".<output name>" + this, in the set's place.
inline constexpr const char* SET_LIST_SUFFIX = ".set";

class OutputStage {
public:
    // stem: the output name. The commit retires the files of the previous set that the new one
    // does not have and keeps the list of the new set's files; an empty stem (a stage of a few
    // files that belong to another output's set) does neither.
    explicit OutputStage(std::string stem) : stem_(std::move(stem)) {}
    ~OutputStage() { discard(); }
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // The path to write the output final_path at: inside the staging folder of its folder,
    // made on first use (the output folder too, when missing). The first use of a stage with a
    // stem first finishes a commit of the same output that was cut short. "" when no staging
    // folder can be made or such a commit cannot be finished (errno set).
    std::string path_for(const std::string& final_path);
    // Keeps an announcement for the commit.
    void hold(std::string text) { held_.push_back(std::move(text)); }
    // Keeps something that must not happen unless the outputs are in place (a mail saying the
    // report is ready, the registration of the output), done after the announcements; a
    // discarded run or a failed commit drops it.
    void after_commit(std::function<void()> action) { after_.push_back(std::move(action)); }
    // Moves the staged files into place as the rule above says, prints the held announcements
    // and runs the kept actions. 0, or -1 with errno when the files could not be moved: the
    // previous set is then in place again (or, where not even that could be done, the record
    // stays for the next run of the output to finish the commit) and nothing is announced.
    int commit();
    // Removes the staging folders and forgets the announcements.
    void discard() noexcept;
    bool empty() const noexcept { return folders_.empty(); }
    // A set that an enclosing run owns (a presentation): the runs of its members write into it
    // and leave the lock, the commit and the discard to that run.
    void set_enclosing() noexcept { enclosing_ = true; }
    bool enclosing() const noexcept { return enclosing_; }

    using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

private:
    struct Folder {
        std::string final_folder;
        std::string staging;
        int slot = -1;
        std::vector<std::string> names;  // in the order of their creation
        // The same names for look-ups: a run of thousands of pages asks for each once.
        NameSet named;
    };
    // The first use of the stage: the run's next output begins, and the set's place is swept
    // and freed of a commit cut short. false when such a commit could not be finished.
    bool begin_set(const std::string& place);

    std::string stem_;
    std::vector<Folder> folders_;
    std::vector<std::string> held_;
    std::vector<std::function<void()>> after_;
    NameSet swept_;  // folders swept by this stage
    bool enclosing_ = false;
};

struct INPUT;

// Where a writer of the run writes the output final_path: its staged path while an engine run
// stages its outputs (INPUT::stage), else final_path itself. "" when the staging folder cannot
// be made.
std::string staged_output_path(INPUT* pinput, const std::string& final_path);

// Takes the lock of the output at output_base (folder and output name, no suffix) for the run.
// Only a lock held by another run stops it: a tree whose lock folder cannot be made runs
// unserialised rather than not at all. 0; -1 when another run holds it, with the busy message
// naming shown_name (the run's repname unless given) in errmsg.
int take_output_lock(INPUT* pinput, const std::string& output_base);
int take_output_lock(INPUT* pinput, const std::string& output_base, std::string_view shown_name);

// Moves an existing regular file at path into the hidden ".replaced-XXXXXX" folder of its
// folder, so that a new file can take its name without releasing the old one's blocks now.
// false when it stays (nothing there, not a regular file, or the move failed).
// always: also within the first few files of a run, which are otherwise renamed over.
bool move_aside(const std::string& path, bool always = false);
// Opens path for writing (a symbolic link there is replaced, never written through; see
// open_output). Beyond the first few files of a run, an
// existing file that holds data is first moved into a hidden folder beside it: writing over it
// would release its blocks while the new pages are written, which made a rerun over the
// previous run's page set far slower than a fresh run. 0, or -1 with errno set.
int open_replacing(File& file, const std::string& path, std::size_t buffer_size);
// Removes the files move_aside moved: a large set in a detached process of its own session,
// so that neither the reply nor the end of the request's process group waits for or stops it.
void remove_replaced_files();

// The rename the commits move files with (and move_aside): ::rename, unless a test puts in
// one that fails (nullptr puts ::rename back).
using RenameFunction = int (*)(const char* from, const char* to);
void set_commit_rename(RenameFunction rename) noexcept;

// Once the commit of an output's set has begun, the run is no longer ended by a signal that
// asks it to end (SIGTERM, SIGINT, SIGHUP, SIGPIPE): the commit is finished, announced and
// followed by its actions, and the run ends with the truth. True from the start of such a
// commit until end_commit_protection. Async-signal-safe.
bool commit_begun() noexcept;
// Called by the signal handler while commit_begun(): keeps sig for later. Async-signal-safe.
void hold_termination(int sig) noexcept;
// The signal kept while the outputs were committed, 0 when none.
int held_termination() noexcept;
// The run ends, or goes on to its next command: signals end it again. The next output a run
// begins does this itself, and a signal kept until then ends the run before that output.
void end_commit_protection() noexcept;
