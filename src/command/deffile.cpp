// Definition mode and definition files, and the recorded-command log.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "command/cmdlog.h"
#include "command/command.h"
#include "command/command_services.h"
#include "core/doctree.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"

namespace {


// Stores a definition block that arrives line by line: kw_definition turns the mode on and opens a
// hidden scratch file, deferred appends the lines that follow, and finish_definition writes the
// end line and renames the scratch file over the stored definition. These steps share c.def and
// the error state in INPUT, and a failure before the rename leaves the stored definition as it
// was. The code also keeps a growing log of command lines in INPUT: rptcmdinit empties it,
// rptcmdput appends to it and rptcmdfree drops the texts.
struct DefinitionKind {
    BlockCode state;
    std::string_view start_line;
    std::string_view extension;
};

// Block code, first line and extension of each definition file kind. A "tmpsp=" block
// (103) writes a stored-procedure definition, the kind "all-sp" lists.
constexpr DefinitionKind DEFINITION_KINDS[] = {
    {STATE_QUERY, "query-start", "rpt"},     {STATE_REPORT, "report-start", "rpt"},
    {STATE_CHART, "chart-start", "cht"},     {STATE_CHART2D, "chart2d-start", "cht"},
    {STATE_PARA, "para-start", "par"},       {STATE_PQUERY, "pquery-start", "par"},
    {STATE_CUBE, "cube-start", "cub"},       {STATE_PCHART, "pcht-start", "car"},
    {STATE_PCHART2D, "pcht2d-start", "car"}, {STATE_PCUBE, "pcube-start", "cbr"},
    {STATE_COMPOUND, "com-start", "cmp"},    {STATE_FRAME, "frame-start", "cmp"},
    {STATE_CROSS, "cross-start", "ctb"},     {STATE_PCROSS, "pcross-start", "ctr"},
    {STATE_PCOMPOUND, "cmr-start", "cmr"},   {STATE_PFRAME, "framepar-start", "cmr"},
    {STATE_TMPSP, "p-start", "sp"},
};

// Creates the scratch file beside the definition file of the current block kind and
// writes its first two lines. 0, or -1 with the message in errmsg.
int open_definition(CommandCall& c) {
    INPUT* p = c.p;
    std::string_view start_line, extension;
    if (!definition_kind(p->state, start_line, extension)) return set_error_msg(p, "SQ0739");
    const std::string& owner = p->fileowner.empty() ? p->user : p->fileowner;
    if (!safe_name(owner)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    std::string folder = user_folder(p->dochome, owner, OutputKind::Rpt);
    c.def.target = folder + "/" + p->repname + "." + std::string(extension);
    if (!output_folder_inside(p, c.def.target)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    // Hidden, and without a definition extension, so that no listing shows it.
    c.def.scratch = folder + "/.~" + p->repname + "-" + std::to_string(getpid()) + ".tmp";
    c.def.stream.open(c.def.scratch, "w");
    if (!c.def.stream) {
        // The open also fails when the folder does not exist yet, so the folder is created and the
        // open tried once more.
        if (command_services().create_dir(p) < 0) return -1;
        c.def.stream.open(c.def.scratch, "w");
        if (!c.def.stream) {
            c.def.scratch.clear();
            return set_error_msg(p, "SQ0740");
        }
    }
    set_capped(p->scratch_path, c.def.target, PATH_CAP);
    c.def.opened = true;
    std::string head = std::string(start_line) + "\n" + DEFINITION_VERSION_LINE + "\n";
    // A failed write is only noted here; finish_definition reports it and drops the file.
    if (std::fputs(head.c_str(), c.def.stream.get()) < 0) c.def.write_failed = true;
    return 0;
}

}  // namespace

// Removes the scratch file, never the target. The on flag keeps its value, so deferred goes on
// taking lines after a failure.
void DefinitionFile::discard() {
    stream.reset();
    if (!scratch.empty()) std::remove(scratch.c_str());
    scratch.clear();
    opened = false;
}

bool CommandCall::deferred(std::string_view line) {
    if (!def.on) return false;
    if (p->error == 0 && !def.write_failed && def.stream) {
        std::string text(line);
        text += '\n';
        if (std::fputs(text.c_str(), def.stream.get()) < 0) def.write_failed = true;
    }
    // True even when the line was dropped, so the rest of a failed definition still counts as
    // taken.
    return true;
}

// Both views are set only on a match. Query and report share "rpt", so either one replaces a
// definition of the same name.
bool definition_kind(BlockCode state, std::string_view& start_line, std::string_view& extension) {
    for (const DefinitionKind& k : DEFINITION_KINDS) {
        if (k.state == state) {
            start_line = k.start_line;
            extension = k.extension;
            return true;
        }
    }
    return false;
}

Outcome kw_definition(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    if (k.code == code_value(STATE_TMPSP)) p->state = STATE_TMPSP;
    std::string name = value_of(line);
    remove_white(name);
    c.def.discard();
    // Set before the name is checked: after a refused name, the lines that follow are still taken
    // by deferred.
    c.def.on = true;
    c.def.write_failed = false;
    if (check_file(name, p) < 0) return Outcome::setting;
    // "sales.v2.rpt" becomes "sales"; the extension comes from the block kind instead.
    auto cut = name.find_first_of(". ");
    if (cut != std::string::npos) name.resize(cut);
    if (!safe_output_name(name)) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        return Outcome::setting;
    }
    set_capped(p->repname, name, USER_CAP);
    open_definition(c);
    return Outcome::setting;
}

bool finish_definition(CommandCall& c, std::string_view end_line) {
    INPUT* p = c.p;
    if (p->error) {
        c.def.discard();
        out_error_msg(p);
        return false;
    }
    if (!c.def.opened) return false;
    if (!c.def.write_failed) {
        std::string text(end_line);
        text += '\n';
        if (std::fputs(text.c_str(), c.def.stream.get()) < 0) c.def.write_failed = true;
    }
    errno = 0;
    // Closing flushes the buffer, so a full disk may show only here; the rename has to wait for
    // it.
    if (!c.def.write_failed && c.def.stream.close() != 0) c.def.write_failed = true;
    if (c.def.write_failed) {
        int saved = errno;
        c.def.discard();
        // Removing the scratch file can change errno, so the value from the failed close is put
        // back.
        errno = saved;
        // The stored definition is kept; say so even when errno tells nothing.
        if (check_error(p) == 0) set_error_msg(p, "SQ0740");
        out_error_msg(p);
        return false;
    }
    // Both paths lie in one folder, so the rename replaces the old definition in one step.
    if (std::rename(c.def.scratch.c_str(), c.def.target.c_str()) != 0) {
        c.def.discard();
        set_error_msg(p, "SQ0740");
        out_error_msg(p);
        return false;
    }
    c.def.scratch.clear();
    c.def.opened = false;
    reply(RDF_GENERATED);
    return true;
}

int rptcmdinit(INPUT* p) {
    if (p->cmdlog_capacity == 0) {
        p->cmdlog_capacity = CMDLOG_INITIAL_CAPACITY;
        p->cmdlog_items.assign(CMDLOG_INITIAL_CAPACITY, std::string());
    } else {
        rptcmdfree(p);
    }
    p->cmdlog_count = 0;
    p->cmdlog_recording = 0;
    return 0;
}

int rptcmdput(INPUT* p, std::string_view line) {
    if (p->cmdlog_capacity == 0) rptcmdinit(p);
    // One slot stays free: with a capacity of 8, the eighth line (count 7) already doubles it to
    // 16.
    if (p->cmdlog_count + 1 >= p->cmdlog_capacity) {
        p->cmdlog_capacity *= 2;
        p->cmdlog_items.resize(p->cmdlog_capacity);
    }
    p->cmdlog_items[p->cmdlog_count++] = std::string(line);
    return 0;
}

// Capacity and slots stay, so rptcmdput can go on from slot 0 without a new rptcmdinit.
void rptcmdfree(INPUT* p) {
    for (int i = 0; i < p->cmdlog_count && i < static_cast<int>(p->cmdlog_items.size()); ++i) {
        p->cmdlog_items[i].clear();
        p->cmdlog_items[i].shrink_to_fit();
    }
    p->cmdlog_count = 0;
    p->cmdlog_recording = 0;
}

// Each blank but the last of a run is replaced, so "a   b" gives "a&nbsp&nbsp b" and HTML keeps
// the width.
std::string replaceSpace(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') out += "&nbsp";
        else out += text[i];
    }
    return out;
}
