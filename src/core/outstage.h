// The outputs of one engine run, written into private staging folders and moved into place
// together when the run ends well.
//
// Each output folder the run writes into gets one staging folder beside its files
// (".<output name>.part-XXXXXX", registered so that a signal removes it). Writers ask
// staged_output_path() where to write an output; the announcements of the run ("htmlfile="
// lines) are held until the commit. The commit rule:
//   1. signals are blocked, so that a run is never ended half-way through the renames;
//   2. folders are committed in the reverse order of their first use and files in the reverse
//      order of their creation, so that the entry page, the first file a run makes, is the
//      last to change: a reader following links from it only finds complete files;
//   3. an old file at a name is first moved into a hidden ".replaced-XXXXXX" folder (a cheap
//      rename; its blocks are released later by a detached process, see remove_replaced_files),
//      then the staged file is renamed over the name;
//   4. the staging folders are removed and signals unblocked; the held announcements go out,
//      then the actions kept for after the commit run.
// A run that fails discards its staging folders: the previous outputs stay as they were.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/texthash.h"

class File;

// Marker between the output name and the alert id in an alert page's name.
inline constexpr const char* ALERT_PAGE_MARKER = "__alert_";

class OutputStage {
public:
    // stem: the output name; the commit also retires pages of the previous set that the new
    // one does not have ("<stem>__<n>.htm" and the drill and member forms of it, and the alert
    // pages "<stem>__alert_<id>.html").
    explicit OutputStage(std::string stem) : stem_(std::move(stem)) {}
    ~OutputStage() { discard(); }
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // The path to write the output final_path at: inside the staging folder of its folder,
    // made on first use (the output folder too, when missing). "" when no staging folder can
    // be made (errno set).
    std::string path_for(const std::string& final_path);
    // Keeps an announcement for the commit.
    void hold(std::string text) { held_.push_back(std::move(text)); }
    // Keeps something that must not happen unless the outputs are in place (a mail saying the
    // report is ready), done after the announcements; a discarded run drops it.
    void after_commit(std::function<void()> action) { after_.push_back(std::move(action)); }
    // Moves the staged files into place as the rule above says and prints the held
    // announcements. 0, or -1 with errno when a file could not be moved (the files moved
    // before it stay moved; the rest are discarded).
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
    // Moves aside the pages of the previous set that the new one lacks and puts the new set's
    // names found in the folder into taken. false when the folder was not read.
    bool retire_old_pages(const Folder& folder, NameSet& taken) const;

    std::string stem_;
    std::vector<Folder> folders_;
    std::vector<std::string> held_;
    std::vector<std::function<void()>> after_;
    bool enclosing_ = false;
};

struct INPUT;

// Where a writer of the run writes the output final_path: its staged path while an engine run
// stages its outputs (INPUT::stage), else final_path itself. "" when the staging folder cannot
// be made.
std::string staged_output_path(INPUT* pinput, const std::string& final_path);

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
