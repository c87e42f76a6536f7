// The frame list page's member entries.
#include "output/frame_button.h"

#include <cstdio>
#include <string>

#include "core/codes.h"
#include "core/cookie.h"
#include "core/doctree.h"
#include "output/htmlfun.h"
#include "output/sendfile.h"

namespace {

void write(std::FILE* f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f); }

}  // namespace

// The order matters: encode_cgipath fills url, which getAssignedCGIScript then takes to set the
// handler.
void frame_link(INPUT* p, std::string_view file, std::string& url, std::string& handler) {
    encode_cgipath(p, file, url);
    getAssignedCGIScript(p, url, &handler);
}

int set_frame_button(INPUT* p, std::string_view member_name, int member) {
    std::FILE* list = p->compound_out;
    if (list == nullptr || p->frame != 1) return 0;
    const std::string file = announced_name(p, Announce::FrameButton, member);
    std::string url, handler;
    frame_link(p, file, url, handler);
    // The script part is written just once, ahead of the first link, so member 0 has to be added
    // before the others.
    if (member == 0) {
        write(list, "\n");
        html_add_script(p, list);
    }
    // The report title wins; without one the last part of the member's path is shown, so
    // "sales/north" gives "north".
    std::string label = p->reptitle;
    if (label.empty()) {
        const std::size_t slash = member_name.rfind('/');
        label = std::string(slash == std::string_view::npos ? member_name : member_name.substr(slash + 1));
    }
    // Here the link carries a code made from the member's file path instead of the page URL. For
    // member 2 that path ends in repname followed by "__2.htm", so it must match the name the
    // member's output is stored under.
    if (p->form_output == 1) {
        std::string code;
        cookie_create(p->cookie_key,
                      web_user_folder(p->vembsql_home, p->user, OutputKind::Html) + "/" + p->repname + "__" +
                          std::to_string(member) + ".htm",
                      code);
        write(list, "<P><A HREF=\"" + p->asurl + "?AS_TEMPLATE_EC=" + code + "\" Target=\"body\"><b>" + label +
                        "</b></A>\n");
    } else {
        write(list, "<P><A HREF=\"" + url + "\" " + handler + " Target=\"body\"><b>" + label + "</b></A>\n");
    }
    return 0;
}
