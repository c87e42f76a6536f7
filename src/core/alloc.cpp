// Construction, per-command reset and release of the run context record.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cookie.h"
#include "core/hash.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"

INPUT* inputptr = nullptr;

namespace {

constexpr const char* PROMPT = "\nQUORSQL> ";
constexpr std::string_view HOME_ARGUMENT = "QUORHOME=";
constexpr int BATCH_ARGUMENT_COUNT = 6;  // program name and five arguments
constexpr const char* DEFAULT_COLOR = "cccccc";

// A failure while the record is built: message with a line feed, release, status 1.
[[noreturn]] void construction_failed(INPUT* pinput, const std::string& message) {
    reply(message + "\n");
    free_space(pinput);
    std::exit(1);
}

}  // namespace

void set_capped(std::string& buffer, std::string_view text, std::size_t capacity) {
    if (capacity > 0 && text.size() > capacity - 1) text = text.substr(0, capacity - 1);
    buffer.assign(text);
}

int alloc_space(int argc, const char* arg1, INPUT* pinput) {
    pinput->image_url.clear();
    pinput->single_page_path.clear();
    pinput->xtab_csv_path.clear();
    pinput->javareport_code.clear();
    pinput->pagesetup.clear();
    pinput->cookie_key = 0;
    pinput->login.clear();
    pinput->cube_data_separator = '@';

    std::string_view first = arg1 ? arg1 : "";
    if (argc == 2 && first.substr(0, HOME_ARGUMENT.size()) == HOME_ARGUMENT) {
        pinput->home = first.substr(first.find('=') + 1);
    } else if (argc >= BATCH_ARGUMENT_COUNT) {
        pinput->home = first;
    } else {
        reply(PROMPT);
        reply(sqformat(pinput, "SQ0000", msg_args(argc)) + "(alloc_space)\n");
        reply(PROMPT);
        free_space(pinput);
        std::exit(1);
    }
    pinput->vembsql_home = "quorvmb";
    pinput->doc_vembsql_home = "quorvmb";

    // The codec needs the installation key; without it no coded login can be read.
    std::string why;
    if (cookie_init(&pinput->cookie_key, pinput->home, &why) != 0) construction_failed(pinput, why);

    pinput->sum_formats.assign(MAX_SUMMARY_FORMATS, SummaryFormat{});
    pinput->lda = std::make_unique<OciSession>();
    pinput->params.clear();
    pinput->pre_params.clear();
    pinput->post_params.clear();
    init_hash(pinput->temptab_registry);
    pinput->defpath.clear();
    pinput->semibuf.clear();
    pinput->semibuf.reserve(SEMIBUF_CAP);
    pinput->semibuf_cap = static_cast<int>(SEMIBUF_CAP);
    return 0;
}

int init_command(INPUT* p) {
    std::setlocale(LC_ALL, "");
    // Numbers are read and written with "." as the decimal point whatever the user's locale.
    if (std::setlocale(LC_NUMERIC, "English") == nullptr) std::setlocale(LC_NUMERIC, "C");

    p->state = 0;
    p->prev_state = 0;
    if (p->compound == 0 && p->frame == 0 && p->batch_mode == 0) p->tmp_output = 0;
    p->repstyle = 0;
    p->substyle_style = 0;
    p->diszero = 0;
    p->rowpages = 200;
    p->onepage = 0;
    p->pagenum = 1;
    p->repdate = 1;
    p->taborder = 1;
    p->onebrkline = 1;
    p->onesumline = 1;
    p->rep_align = 0;
    p->detail = 1;
    p->hinside = 0;
    p->inline_ = 1;
    p->ntiers = 0;
    p->combo_chart = 0;
    p->grouping = 1;
    p->yformat = 0;
    p->labelsize = 3;
    p->needheader = 1;
    p->needesc = 0;
    p->out_type = 0;
    p->multipage = 1;
    p->widthadjust = 1;
    p->showpar = 0;
    p->csv_header_on = 1;
    p->office97 = 0;
    p->showtot = 1;
    p->appletype = 0;
    p->gen_image = 0;
    p->row_num = 0;
    p->fetchmax = 0;
    p->usefmt = 1;
    p->formula_count = 0;
    p->nullzero = 0;
    p->dimfmt = 0;
    p->ptype = 1;
    p->use_font_point = 0;
    p->form_output = -1;
    p->sorting = 0;

    if (p->hcolor.empty()) p->hcolor = DEFAULT_COLOR;  // keeps a configured COL_NAME_BG
    p->mcolor = DEFAULT_COLOR;
    p->scolor = DEFAULT_COLOR;

    for (std::string* s :
         {&p->dsc_path, &p->template_, &p->ftemplate, &p->sql, &p->startcol, &p->startfun, &p->startbrk,
          &p->substyle, &p->numfmt, &p->datefmt, &p->slabel, &p->rprefix, &p->rsuffix, &p->tbfmt, &p->thfmt,
          &p->tdfmt, &p->shfmt, &p->sdfmt, &p->bgcond, &p->reptitle, &p->allcolor, &p->altcolor, &p->tcolor,
          &p->axis1, &p->axis2, &p->axis3, &p->appletsize, &p->mapfile, &p->chartemplate, &p->charttype,
          &p->chartcolor, &p->datarange, &p->tics, &p->format, &p->footer, &p->pmfile, &p->printing_only,
          &p->description, &p->rdesc, &p->rfolderid, &p->params, &p->pre_params, &p->post_params, &p->dim,
          &p->dimparent, &p->meas, &p->hier, &p->invar, &p->submit, &p->poplist, &p->collen, &p->instruc,
          // texts whose reset is "none"
          &p->cgicallback, &p->audit_object, &p->axis4, &p->flabel, &p->dimsql, &p->image_url}) {
        s->clear();
    }
    // A page list left open by the previous command is finished here, so it never carries
    // names into the next command's list.
    p->dsc_file.close();
    // A CSV file left open by a failed run is finished here.
    p->csv_out.close();
    // Not owned: their owners close or release what these pointed to.
    p->ext_formats = nullptr;
    p->col_widths = nullptr;
    p->col_labels = nullptr;
    p->hrunp = nullptr;

    p->sum_formats.assign(MAX_SUMMARY_FORMATS, SummaryFormat{});
    p->dimfmt_level.fill(-1);
    p->dimfmt_type.fill(1);
    p->nls_conf.clear();
    p->csvdelimiter = ",";
    freehash(p->ntier_names);
    return 0;
}

void free_space(INPUT* p) {
    p->semibuf_cap = 0;
    cookie_term(&p->cookie_key);
    sqfree(p);
    p->lda.reset();
    p->sum_formats.clear();
    p->temptab_list.clear();
    p->temptab_count = 0;
    p->temptab_capacity = 0;
    p->iptunnelparm.clear();
    p->iptunnel = 0;
    p->iptunnelparm_count = 0;
    p->iptunnelparm_capacity = 0;
    for (auto& s : p->chart_strings) s.clear();
    freehash(p->ntier_names);
    freehash(p->temptab_registry);
    p->home.clear();
    p->sql.clear();
    p->sql.shrink_to_fit();
}

void exit_free_partial(INPUT* pinput) {
    free_space(pinput);
    reply(PROMPT);
    std::exit(1);
}
