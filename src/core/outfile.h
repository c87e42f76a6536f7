// How outputs replace their previous version. A run writes each output file under a private
// temporary name in the output's own folder (".<name>.part-XXXXXX") and renames it over the
// output's name only when it is complete and closed without error: a reader sees the old file
// or the new one, never a part of one, and a failed or interrupted run leaves the previous
// output as it was. The rename replaces a symbolic link at the name instead of writing
// through it.
//
// Temporaries are registered while they exist, so that a signal that ends the run removes
// them (remove_pending_outputs, async-signal-safe); what a SIGKILL leaves behind is removed by
// later runs (sweep_stale_outputs). Runs that write one output take its lock first
// (OutputLock), so that two runs never interleave their files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"

// Marks a temporary output name: ".<name>" + this + six random characters.
inline constexpr std::string_view OUTPUT_PART_MARK = ".part-";
// How long a run waits for another run writing the same output.
inline constexpr int OUTPUT_LOCK_WAIT_SECONDS = 60;
// A temporary older than this belongs to a run that was killed.
inline constexpr std::time_t STALE_OUTPUT_AGE = 60 * 60;

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the output at final_path: creates and opens its temporary in the same folder with
    // mode (less the umask), fully buffered with buffer_size bytes (0: the library's buffer).
    // An output already started here is discarded first. 0, or -1 with errno set.
    int open(const std::string& final_path, std::size_t buffer_size = 0, mode_t mode = 0644);

    std::FILE* get() const noexcept { return file_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(file_); }
    const std::string& final_path() const noexcept { return final_; }
    const std::string& temporary_path() const noexcept { return temporary_; }

    // Flushes and closes the temporary, which keeps its name until commit or discard. 0, or -1
    // with errno (a write error, a full disk); the temporary is then removed.
    int finish();
    // finish() when still open, then renames the temporary over the final name. 0, or -1 with
    // errno: the temporary is removed and the previous output is untouched.
    int commit();
    // Removes the temporary (open or finished); the previous output stays as it was.
    void discard() noexcept;

private:
    File file_;
    std::string final_, temporary_;
    int slot_ = -1;
    bool finished_ = false;
};

// The temporary's name for an output at final_path, before its random characters.
std::string output_part_template(const std::string& final_path);
// True for a name (no folder) that output_part_template made.
bool is_output_part_name(std::string_view name);

// The registry of temporaries that a signal must remove. register_pending_output keeps path
// (a file, or a folder whose files and itself are removed) and returns its slot, or -1 when
// the registry is full (the temporary is then left to the sweep).
int register_pending_output(const std::string& path, bool folder = false) noexcept;
void release_pending_output(int slot) noexcept;
// Removes every registered temporary. Async-signal-safe (unlink, rmdir and getdents only).
void remove_pending_outputs() noexcept;

// Hidden folders that replaced outputs are moved into until their blocks are released
// (".replaced-XXXXXX"), and whether a name is one of them.
inline constexpr std::string_view REPLACED_FOLDER_PREFIX = ".replaced-";
bool is_replaced_folder_name(std::string_view name);

// The record of a commit under way (see OutputStage), in each of its staging folders: in the
// staging folder of the set's place the whole record ("T <output name>" first), in the others
// "P <that staging folder>".
inline constexpr const char* COMMIT_RECORD_NAME = ".commit";

// Removes temporaries (files and folders named by is_output_part_name) and folders of replaced
// files (is_replaced_folder_name) in folder that were last changed more than STALE_OUTPUT_AGE
// before now: runs killed without a chance to clean up. A staging folder of a commit cut
// short stays, whatever its age, for the next run of its output to finish: with pending
// given, the ones that hold the whole record are added to it. Does not descend into other
// folders. The number removed.
int sweep_stale_outputs(const std::string& folder, std::time_t now, std::vector<std::string>* pending = nullptr);

// Serialises the runs that write one output: an exclusive lock on a file named after the
// output's path in a lock folder of the tree (not beside the output, where listings would
// show it), held until release or the end of the process (the system drops it when a run
// dies). The holder removes the file when it lets go, so that one-off outputs (every web
// request names its own) leave no lock files behind; a run that waited on a removed file sees
// that after taking it, and takes the file now at the name instead.
class OutputLock {
public:
    OutputLock() = default;
    ~OutputLock() { release(); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    // Takes the lock of the output whose path without suffix is output_base (folder and output
    // name), waiting up to wait_seconds for a run that holds it. 0; -1 with errno EWOULDBLOCK
    // when the wait ran out, other errno when the lock file cannot be made. A lock held here
    // for another output is released first; for the same output it is kept.
    int acquire(const std::string& lock_folder, const std::string& output_base,
                int wait_seconds = OUTPUT_LOCK_WAIT_SECONDS);
    // Removes the lock file and drops the lock. Only in the process that took it: a forked
    // copy that ends leaves the lock with its owner.
    void release() noexcept;
    bool held() const noexcept { return fd_ >= 0; }
    const std::string& output_base() const noexcept { return base_; }
    // The lock file of output_base in lock_folder.
    static std::string file_for(const std::string& lock_folder, const std::string& output_base);

private:
    int fd_ = -1;
    pid_t owner_ = 0;
    int slot_ = -1;
    std::string base_, path_;
};
