/*
 * Reports a failed statement as a small HTML page and prints its link, falling back to a plain
 * message when there is no report name or the page cannot be written. After printing, it flushes
 * standard output and resets the error state, keeping part of it for a batch run.
 */
#include "output/sql_error.h"

#include <cstdio>
#include <string>

#include "core/dbfun.h"
#include "core/doctree.h"
#include "core/file.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "output/sendfile.h"

namespace {

bool write_text(std::FILE* f, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

void sql_error(INPUT* p) {
    if (p->seterr == 1) return;
    if (p->repname.empty()) {
        reply(sqgetmsg(p, "SQ1216", 0));
    } else {
        p->error = 1;
        set_capped(p->scratch_path, tmp_folder(p->dochome) + "/" + p->repname + ".html", PATH_CAP);
        File page;
        // The output name becomes a file name in the shared tmp folder: it must be a plain name.
        if (!safe_name(p->repname) || !output_folder_inside(p, p->scratch_path) ||
            open_output(page, p->scratch_path) != 0) {
            reply(sqgetmsg(p, "SQ1215", 0));
        } else {
            // Without a login area there is no parse position, and the page shows offset 0.
            const int offset = p->lda ? p->lda->cda.peo : 0;
            std::string html = "<HTML>\n";
            if ((p->rpt_compatibility & COMPAT_HIDE_SQL) == 0)
                html += "<H4 ALIGN=LEFT>SQL>" + html_escape(p->sql) + "</H4>\n<P>  \n";
            html += "<H4 ALIGN=LEFT>" + html_escape(p->errmsg) + "</H4>\n";
            html += "<H4 ALIGN=LEFT> Parse error at character offset " + std::to_string(offset) +
                    " in SQL statement.</H4>\n";
            html += "</HTML>\n";
            const bool written = write_text(page.get(), html);
            // The close runs first, even after a short write, because buffered data may fail only
            // then.
            if (page.close() != 0 || !written) {
                reply(sqgetmsg(p, "SQ1215", 0));
            } else {
                // Must precede encode_cgipath, which would otherwise place the link in a user
                // folder. It stays set afterwards.
                p->tmp_output = 1;
                std::string url;
                encode_cgipath(p, p->repname + ".html", url);
                reply("\nhtmlfile=" + url + "\n");
            }
        }
    }
    std::fflush(stdout);
    // The error page reported the failure: a batch run's notification still gives its reason.
    if (p->batch_mode && !p->errmsg.empty()) set_printed_failure(p, p->errmsg);
    p->errmsg.clear();
    // A batch run that got as far as the page attempt keeps error at 1.
    if (!p->batch_mode) p->error = 0;
}
