/*
 * Builds the folder paths and file names of a run's outputs purely by joining strings; nothing
 * here touches the disk or changes the run's record. Folder functions stack up from a root, and
 * the web forms reuse them with "/" and the alias as root, so disk and web paths keep the same
 * shape below it. The run's settings then choose between the temporary and the user's folder, and
 * which kind of folder applies. File names with their extension are chosen separately by
 * announced_name, which returns no folder.
 */
#include "core/doctree.h"

#include "core/codes.h"

namespace {

// Puts in one slash and tidies nothing: "/srv" gives "/srv/drovenix/user", while "/srv/" would
// give a double slash.
std::string joined(std::string_view root, std::string_view tree) {
    std::string out(root);
    out += '/';
    out += tree;
    return out;
}

}  // namespace

std::string users_folder(std::string_view root) { return joined(root, USER_TREE); }

std::string user_folder(std::string_view root, std::string_view user) {
    std::string out = users_folder(root);
    out += '/';
    out += user;
    return out;
}

std::string user_folder(std::string_view root, std::string_view user, OutputKind kind) {
    std::string out = user_folder(root, user);
    out += '/';
    out += kind_folder(kind);
    return out;
}

std::string user_path(std::string_view root, std::string_view rel) {
    std::string out = users_folder(root);
    out += '/';
    out += rel;
    return out;
}

std::string tmp_folder(std::string_view root) { return joined(root, TMP_TREE); }

std::string lock_folder(std::string_view dochome) { return joined(tmp_folder(dochome), TMP_LOCK_FOLDER); }

std::string web_user_folder(std::string_view alias, std::string_view user, OutputKind kind) {
    // The alias comes without its leading slash: "web", "ann" and Chart give
    // "/web/drovenix/user/ann/chart".
    return user_folder("/" + std::string(alias), user, kind);
}

std::string web_tmp_folder(std::string_view alias) { return tmp_folder("/" + std::string(alias)); }

std::string web_user_path(std::string_view alias, std::string_view rel) { return user_path("/" + std::string(alias), rel); }

std::string run_folder(const INPUT* p, std::string_view root, OutputKind kind) {
    // In a temporary run user and kind play no part, so outputs of every kind share one folder and
    // only their names keep them apart.
    return p->tmp_output == 1 ? tmp_folder(root) : user_folder(root, p->user, kind);
}

std::string run_folder(const INPUT* p, OutputKind kind) { return run_folder(p, p->dochome, kind); }

std::string output_base(const INPUT* p, OutputKind kind, std::string_view name) {
    std::string out = run_folder(p, kind);
    out += '/';
    out += name;
    return out;
}

std::string output_base(const INPUT* p, OutputKind kind) { return output_base(p, kind, p->repname); }

std::string web_run_folder(const INPUT* p, std::string_view alias, OutputKind kind) {
    return p->tmp_output == 1 ? web_tmp_folder(alias) : web_user_folder(alias, p->user, kind);
}

OutputKind member_kind(const INPUT* p, OutputKind own) {
    return p->compound == 1 || p->frame == 1 ? OutputKind::Html : own;
}

OutputKind report_kind(const INPUT* p) {
    // crosstab_prev alone is not enough: inside a compound or frame presentation the answer stays
    // Html, in line with member_kind.
    return crosstab_prev(p) && p->compound != 1 && p->frame != 1 ? OutputKind::Crosstab : OutputKind::Html;
}

std::string announced_name(const INPUT* p, Announce where, int member) {
    const std::string& n = p->repname;
    switch (where) {
        case Announce::FramesetBody:
            // The spreadsheet test comes first and wins over XML and PDF. Only the "__0" names
            // belong to a single member; the XML and PDF names carry no number.
            if (p->office97 == 1) return n + "__0.xls";
            if (xml_output(p)) return n + ".xml";
            if (p->out_type == OUT_PDF) return n + ".pdf";
            return n + "__0.htm";
        case Announce::FrameButton:
            // Member 2 of "sales" becomes "sales__2.xls" here, or "sales__2.htm" below.
            if (p->office97 == 1) return n + "__" + std::to_string(member) + ".xls";
            if (xml_output(p)) return n + ".xml";
            return n + "__" + std::to_string(member) + ".htm";
        case Announce::DrillTop:
            if (p->office97 == 1) return n + ".xls";
            if (p->frame == 1) return n + ".htm";
            return n + ".html";
        case Announce::AlertLink:
            return n + (p->office97 == 1 && p->compound != 1 ? ".xls" : ".html");
        // Only Result leaves the switch; the other places have all returned by now.
        case Announce::Result: break;
    }
    // The order of these tests is the rule: CSV wins over a PDF or XML output type, and those win
    // over the presentation test.
    if (p->repstyle == STYLE_CSV) return n + ".csv";
    if (p->out_type == OUT_PDF) return n + ".pdf";
    if (xml_output(p)) return n + ".xml";
    if (p->repstyle == STYLE_PDF) return n + ".pdf";
    // Must stay ahead of the spreadsheet test, so that a presentation with office97 set is still
    // announced as its .html page.
    if (p->compound == 1 || p->frame == 1) return n + ".html";
    if (p->office97 == 1 || p->repstyle == STYLE_SPREADSHEET) {
        const BlockCode s = p->state;
        // Only these block codes get a spreadsheet name; any other falls through to .html. With
        // multipage 0, "sales" gives "sales__page.xls", otherwise "sales.xls".
        if (s == STATE_QUERY || s == STATE_REPORT || s == STATE_PARA || s == STATE_DRILL || crosstab_code(s))
            return n + (p->multipage == 0 ? "__page.xls" : ".xls");
    }
    return n + ".html";
}
