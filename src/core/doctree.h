// The document tree: where the outputs of a run go and what they are called. Every unit that
// names a folder of the tree, an output's path or the file a run announces asks here, so the
// folder names live in one place (the web's allow-table reads them from here too).
#pragma once

#include <string>
#include <string_view>

struct INPUT;

// The tree's two top folders, relative to a document or install home.
inline constexpr std::string_view USER_TREE = "drovenix/user";
inline constexpr std::string_view TMP_TREE = "drovenix/tmp";
// The folder of the outputs' lock files, in the temporary folder (whose sweep leaves it alone).
inline constexpr std::string_view TMP_LOCK_FOLDER = ".locks";

// The folders of a user's part of the tree.
enum class OutputKind { Html, Chart, Crosstab, Cube, Form, Rpt, Schedule };
constexpr std::string_view kind_folder(OutputKind kind) {
    switch (kind) {
        case OutputKind::Html: return "html";
        case OutputKind::Chart: return "chart";
        case OutputKind::Crosstab: return "crosstab";
        case OutputKind::Cube: return "cube";
        case OutputKind::Form: return "form";
        case OutputKind::Rpt: return "rpt";
        case OutputKind::Schedule: return "schedule";
    }
    return "html";
}

// root/drovenix/user, root/drovenix/user/<user>, root/drovenix/user/<user>/<kind>.
std::string users_folder(std::string_view root);
std::string user_folder(std::string_view root, std::string_view user);
std::string user_folder(std::string_view root, std::string_view user, OutputKind kind);
// root/drovenix/user/<rel>: a name given as "<owner>/<folder>/<file>".
std::string user_path(std::string_view root, std::string_view rel);
// root/drovenix/tmp: temporary runs' outputs and the runs' private scratch folders.
std::string tmp_folder(std::string_view root);
// The output locks of a document home: one per output name, beside the temporary outputs.
std::string lock_folder(std::string_view dochome);

// The same folders as the web names them below its alias: "/<alias>/drovenix/...".
std::string web_user_folder(std::string_view alias, std::string_view user, OutputKind kind);
std::string web_tmp_folder(std::string_view alias);
std::string web_user_path(std::string_view alias, std::string_view rel);

// The output folder of a run below its document home: the temporary folder for a temporary
// run, else the user's folder of that kind.
std::string run_folder(const INPUT* p, OutputKind kind);
std::string run_folder(const INPUT* p, std::string_view root, OutputKind kind);
// An output's base path (folder and name, no extension): run_folder + "/" + name.
std::string output_base(const INPUT* p, OutputKind kind, std::string_view name);
std::string output_base(const INPUT* p, OutputKind kind);  // named after the run's repname

// The same as the web names it below its alias.
std::string web_run_folder(const INPUT* p, std::string_view alias, OutputKind kind);

// The folder kind of a chart's or cube's output: a presentation's members all live in its html
// folder, a run of its own in the kind's folder.
OutputKind member_kind(const INPUT* p, OutputKind own);

// A report run's folder kind: a cross-tab's own folder when the last block was a cross-tab
// outside a presentation (whose members all share the html folder).
OutputKind report_kind(const INPUT* p);

// Where a file name is announced. One rule, with the places that differ from the result on
// purpose named here.
enum class Announce {
    // The file a finished run announces: .csv, .pdf, .xml, a presentation's page, the
    // spreadsheet (.xls, or __page.xls when the spreadsheet was written one file per page) or
    // the page.
    Result,
    // The body a frame presentation's frameset opens: its first member (__0, .htm like every
    // member page, or .xls), or the whole presentation when it is one XML or PDF document.
    FramesetBody,
    // A frame button's member file. No PDF case: a PDF presentation is one document and
    // writes no buttons; XML members all write into the one presentation document.
    FrameButton,
    // The top page of a drill-down: a frame member's pages are .htm like every member page.
    DrillTop,
    // The page an alert links to: a spreadsheet outside a compound page, else the page.
    AlertLink,
};
// The file name announced at that place; member numbers a frame presentation's member.
std::string announced_name(const INPUT* p, Announce where = Announce::Result, int member = 0);
