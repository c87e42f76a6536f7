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
    end_process(1);
}

}  // namespace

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
        end_process(1);
    }
    pinput->vembsql_home = "quorvmb";
    pinput->doc_vembsql_home = "quorvmb";

    // The codec needs the installation key; without it no coded login can be read.
    std::string why;
    if (cookie_init(&pinput->cookie_key, pinput->home, &why) != 0) construction_failed(pinput, why);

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
    // Only the parts of the user's locale that the engine uses are read (character classes and
    // lengths, month and day names, system error texts), and once: the environment they come from
    // does not change during a run. Loading every category opened a dozen locale files.
    static const bool user_locale = [] {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_TIME, "");
        std::setlocale(LC_MESSAGES, "");
        return true;
    }();
    (void)user_locale;
    // Numbers are read and written with "." as the decimal point whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    static_cast<CommandSettings&>(*p) = CommandSettings{};
    // Kept across commands: the temporary-output choice of a compound, frame or batch run and
    // a configured heading colour.
    if (p->compound == 0 && p->frame == 0 && p->batch_mode == 0) p->tmp_output = 0;
    if (p->hcolor.empty()) p->hcolor = DEFAULT_COLOR;
    // What a command starts with beyond the record's own defaults.
    p->mcolor = DEFAULT_COLOR;
    p->scolor = DEFAULT_COLOR;
    p->sum_formats.clear();  // sized by the break functions of the run that reads them

    // A page list left open by the previous command is finished here, so it never carries
    // names into the next command's list.
    p->dsc_file.close();
    // A CSV file left open by a failed run is finished here.
    p->csv_out.close();
    return 0;
}

void free_space(INPUT* p) {
    p->semibuf_cap = 0;
    cookie_term(&p->cookie_key);
    sqfree(p);
    p->lda.reset();
    p->picture_stage.reset();
    p->expected_pictures.clear();
    p->last_failure.clear();
    p->sum_formats.clear();
    p->temptab_list.clear();
    p->iptunnelparm.clear();
    p->iptunnel = 0;
    p->iptunnelparm_count = 0;
    p->iptunnelparm_capacity = 0;
    for (auto& s : p->chart_strings) s.clear();
    p->ntier_names.clear();
    freehash(p->temptab_registry);
    p->home.clear();
    p->sql.clear();
    p->sql.shrink_to_fit();
}

void exit_free_partial(INPUT* pinput) {
    free_space(pinput);
    reply(PROMPT);
    end_process(1);
}
