#include "app/quorci.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "analysis/chart.h"
#include "command/command_services.h"
#include "core/audit.h"
#include "core/codes.h"
#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/dbfun.h"
#include "core/doctree.h"
#include "core/filepath.h"
#include "core/init.h"
#include "core/outfile.h"
#include "core/outstage.h"
#include "core/runclock.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strlist.h"
#include "core/tmpsweep.h"

namespace {

constexpr const char* PROMPT = "\nQUORSQL> ";
constexpr const char* JOB_SUCCEEDED = "Schedule job ran successfully\n";
constexpr const char* JOB_FAILED = "Schedule job ran unsuccessfully\n";
constexpr std::string_view HOME_ARGUMENT = "QUORHOME=";
constexpr std::size_t DEFINITION_CAP = 4096;  // joined text of a quoted definition
constexpr std::size_t LOGIN_TEXT_CAP = 256;
constexpr int MAX_DEFINITION_FIELDS = 128;
constexpr int HOST_DATA_AREA_SIZE = 256;
constexpr std::size_t CONNECT_PREFIX = 8;  // "connect " before the login of that command
constexpr int STAMP_BIT = 2;

// The services this entry calls: the one table the interpreter uses too.
CommandServices& services = command_services();

// Set while a batch run owes its caller a status line.
volatile std::sig_atomic_t status_line_owed = 0;

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Interrupts the running database call and ends the process. Only async-signal-safe work:
// the database rolls back what was not committed. A run cut short is a failed run, so a
// batch caller reads the failed status line and the exit status says so too. Once the run's
// outputs are being committed, a request to end waits: the outputs are the new ones, and the
// run announces them and ends with the truth.
extern "C" void sigcatch(int sig) {
    if (sig != SIGABRT && commit_begun()) {
        hold_termination(sig);
        return;
    }
    if (inputptr != nullptr && inputptr->connected) interrupt_session(inputptr);
    // What the run was writing replaces nothing: its temporaries go, the old outputs stay.
    remove_pending_outputs();
    if (status_line_owed) {
        if (reply_line_open()) write_all(STDOUT_FILENO, "\n");
        write_all(STDOUT_FILENO, JOB_FAILED);
    }
    _exit(128 + sig);
}

void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = sigcatch;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGABRT}) sigaction(sig, &sa, nullptr);
    // A file that passes the size limit fails its write (EFBIG), which the run reports as
    // for a full disk, instead of ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Splits text in place with one of the list splitters and keeps the fields' pointers.
struct Fields {
    std::vector<char> buffer;
    std::vector<char*> argv;
    int argc = 0;
};

void split_definition(std::string_view text, bool quote_aware, Fields& f) {
    f.buffer.assign(text.begin(), text.end());
    f.buffer.push_back('\0');
    f.argv.assign(MAX_DEFINITION_FIELDS + 1, nullptr);
    f.argc = 0;
    if (quote_aware)
        getargs3(f.buffer.data(), &f.argc, f.argv.data(), MAX_DEFINITION_FIELDS, '\'');
    else
        setargs(f.buffer.data(), &f.argc, f.argv.data(), MAX_DEFINITION_FIELDS);
}

int refuse_name(INPUT* pinput, std::string_view what, std::string_view name) {
    set_errmsg(pinput, "Error: " + std::string(what) + " \"" + std::string(name) +
                           "\" is not a plain file name; the run is refused");
    output_error_msg(pinput, "main");
    return -1;
}

// Output names also travel in the ";"- and "|"-separated listings: say which rule failed.
int refuse_output_name(INPUT* pinput, std::string_view name) {
    if (!safe_name(name)) return refuse_name(pinput, "the output name", name);
    set_errmsg(pinput, "Error: the output name \"" + std::string(name) +
                           "\" holds \";\" or \"|\", which separate the entries of listings; the run is refused");
    output_error_msg(pinput, "main");
    return -1;
}

struct Run {
    INPUT& in;
    std::string login;
    bool query_mode = false;
    int force_pdf = 0;
    unsigned char hda[HOST_DATA_AREA_SIZE] = {};
    bool job_failed = false;  // the run ended "Schedule job ran unsuccessfully"
};

// Opens the image chart's script (in the run's private folder beside the chart, once the
// chart's lock is held) and splits its path into folder and name; each failure has its own
// message. false after the error reply.
bool open_image_script(INPUT* p, const char* open_failed, std::string_view open_where, const char* split_failed,
                       std::string& folder, std::string& name) {
    if (p->tmp_output == 0 && !safe_name(p->user)) {
        refuse_name(p, "the document-tree owner", p->user);
        return false;
    }
    std::string path;
    int placed = chart_script_path(p, path);
    if (placed == -2) {
        // A new user's chart folder may not exist yet: make the document tree and try again.
        create_dir(p);
        placed = chart_script_path(p, path);
    }
    if (placed == 0) p->image_script.open(path, "w");
    if (!p->image_script) {
        if (placed != -1) set_error_msg(p, open_failed);
        output_error_msg(p, open_where);
        return false;
    }
    if (extract_file(path, folder, name) != 0) {
        set_error_msg(p, split_failed);
        output_error_msg(p, "main");
        return false;
    }
    return true;
}

// A chart that failed is not drawn: its script, which holds the environment, goes.
void discard_image_script(INPUT* p, const std::string& folder, const std::string& name) {
    p->image_script.close();
    std::remove((folder + "/" + name).c_str());
}

// Hands the finished script to the chart generator, which closes it.
void generate_image_chart(INPUT* p, const std::string& folder, const std::string& name) {
    if (services.gen_image_chart(p, p->image_script, folder, name) < 0) {
        p->error = 1;
        out_error_msg(p);
    }
}

// Image chart of a chart or cube parameter definition (".car"/".cbr" with "img=").
void image_chart_of_parameter_definition(Run& r, Fields& f) {
    INPUT* p = &r.in;
    std::string folder, name;
    if (!open_image_script(p, "SQ0365", "main", "SQ0366", folder, name)) return;
    services.set_java_path(p->image_script.get(), folder, p->language);
    p->gen_image = 1;
    if (p->error) {
        out_error_msg(p);
    } else if (services.parse_car_img(p, f.argv.data(), f.argc, 0, "") < 0) {
        p->error = 1;
        output_error_msg(p, "parse_car_img");
        discard_image_script(p, folder, name);
        return;
    }
    generate_image_chart(p, folder, name);
}

// Image chart of a chart definition (".cht" with "img=").
void image_chart_of_chart_definition(Run& r, const std::string& definition) {
    INPUT* p = &r.in;
    std::string folder, name;
    if (!open_image_script(p, "SQ0367", "main2", "SQ0368", folder, name)) return;
    std::string server = p->home;
    if (server.empty() || server.back() != '/') server += '/';
    server += "server";
    std::string line = "cd " + shell_quote(server) + "\n";
    std::fputs(line.c_str(), p->image_script.get());
    p->gen_image = 1;
    if (p->error) {
        out_error_msg(p);
        discard_image_script(p, folder, name);
        return;
    }
    auto eq = definition.find('=');
    std::string chart = eq == std::string::npos ? definition : definition.substr(eq + 1);
    if (services.parse_img(p, chart, 0) < 0) {
        output_error_msg(p, "parse_img");
        p->error = 1;
        discard_image_script(p, folder, name);
        return;
    }
    generate_image_chart(p, folder, name);
}

void dispatch(Run& r, const BatchArguments& a, std::string definition) {
    INPUT* p = &r.in;
    if (r.query_mode) {
        if (!safe_output_name(a.output_name)) {
            refuse_output_name(p, a.output_name);
            return;
        }
        set_capped(p->repname, a.output_name, USER_CAP);
        set_capped(p->sql, definition, SQL_CAP);
        // send_result copies the page from the temporary folder, so the list engine must write it there.
        p->tmp_output = 1;
        if (services.process_query_list(p, 0) < 0) {
            p->error = 1;
            output_error_msg(p, "process_query_list");
        } else {
            services.send_result(p);
        }
        return;
    }
    if (contains(definition, ".cmr")) {
        if (services.save_parameter(p, definition) < 0) {
            p->error = 1;
            return;
        }
        auto semi = definition.find(';');
        if (semi == std::string::npos) {
            // A presentation runs as "<name>;<run values>" (the values may be empty): say so.
            p->error = 1;
            set_errmsg(p, "Error: the presentation " + definition + " is run as \"" + definition +
                              ";<run values>\" (the values may be empty)\n");
            output_error_msg(p, "parsePresentationPar");
            return;
        }
        if (services.parsePresentationPar(p, definition.substr(0, semi), definition.substr(semi + 1), nullptr, 0,
                                          "", r.login) < 0) {
            p->error = 1;
            output_error_msg(p, "parsePresentationPar");
        }
        return;
    }
    if (contains(definition, ".car") || contains(definition, ".cbr")) {
        if (services.save_parameter(p, definition) < 0) {
            p->error = 1;
            return;
        }
        Fields f;
        split_definition(definition, false, f);
        if (f.argc > 0 && contains(f.argv[0], "img=")) {
            image_chart_of_parameter_definition(r, f);
        } else if (services.parse_car(p, f.argv.data(), f.argc, 0, "") < 0) {
            p->error = 1;
            output_error_msg(p, "parse_car");
        }
        return;
    }
    if (contains(definition, ".par") || contains(definition, ".ctr")) {
        if (services.save_parameter(p, definition) < 0) {
            p->error = 1;
            return;
        }
        Fields f;
        split_definition(definition, true, f);
        if (services.parse_par(p, f.argv.data(), f.argc, 0, "", r.force_pdf) < 0) {
            p->error = 1;
            output_error_msg(p, "parse_par");
        }
        return;
    }
    if (contains(definition, ".cht") && contains(definition, "img=")) {
        image_chart_of_chart_definition(r, definition);
        return;
    }
    // A relative definition path must stay below the user folders.
    bool full_path = !definition.empty() && (definition[0] == '/' || definition[0] == '\\');
    if (!full_path && !safe_relative_path(definition)) {
        refuse_name(p, "the definition path", definition);
        return;
    }
    if (!full_path && definition.find_first_of("/\\") == std::string::npos && !safe_name(p->user)) {
        refuse_name(p, "the document-tree owner", p->user);
        return;
    }
    std::string path;
    if (get_filepath(p, definition, path) < 0) {
        // Outside the users' folders a definition is not found; the message names what was asked for.
        set_error_msg(p, "SQ0184", msg_args(definition));
        output_error_msg(p, "main");
        return;
    }
    if (services.get_command(p, path, r.force_pdf) < 0) p->error = 1;
}

// Standard output is the caller's protocol (the failure may be only an error page's link);
// a person at a terminal or a log reads the reason on standard error, as one line.
void report_failure_on_stderr(INPUT* p) {
    std::string text = !printed_failure(p).empty() ? printed_failure(p) : p->errmsg;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) text = "the run failed";
    std::fprintf(stderr, "quorsql: %s\n", text.c_str());
}

void end_of_run(Run& r, const BatchArguments* a) {
    INPUT* p = &r.in;
    audit_info(p, 1, 2, 0, 0);
    if (p->batch_mode && !printed_failure(p).empty()) {
        // A command that printed its failure failed the run, though later commands reset the
        // flag; the notification gives the reason.
        p->error = 1;
        if (p->errmsg.empty()) set_capped(p->errmsg, printed_failure(p), ERRMSG_CAP);
    }
    if (a && a->has_recipients) services.send_mail(p, a->recipients);
    if (p->batch_mode) {
        r.job_failed = p->error != 0;
        // Callers look for the status line as a line of its own.
        if (reply_line_open()) reply("\n");
        status_line_owed = 0;
        reply(r.job_failed ? JOB_FAILED : JOB_SUCCEEDED);
        if (r.job_failed) report_failure_on_stderr(p);
    } else {
        reply(PROMPT);
    }
    services.disconnect_DB(p);
}

void batch(Run& r, int argc, char** argv) {
    INPUT* p = &r.in;
    BatchArguments a;
    if (!assemble_batch_arguments(argc, argv, a)) {
        set_error_msg(p, "SQ0315", msg_args(argc));
        output_error_msg(p, "main");
        end_of_run(r, nullptr);
        return;
    }
    if (a.has_recipients && contains(a.recipients, ";")) {
        // Nothing runs, and the mail programs refuse such a list too: say so, and fail.
        set_errmsg(p, "Error: the recipient list \"" + a.recipients +
                          "\" holds \";\": nothing was run and no mail can be sent to it\n");
        out_error_msg(p);
        end_of_run(r, &a);
        r.job_failed = true;
        return;
    }
    p->batch_mode = 1;
    status_line_owed = 1;
    if (const char* cs = std::getenv("charset")) set_capped(p->charset, cs, CHARSET_CAP);

    const std::string& login_arg = argv[2];
    bool decoded = true;
    switch (a.run_mode.empty() ? '\0' : a.run_mode[0]) {
    case '3': p->tmp_output = 1; p->seterr = 0; break;
    case '2': decoded = false; p->tmp_output = 1; p->seterr = 0; break;
    case '1': p->tmp_output = 0; p->seterr = 0; break;
    case '4': p->tmp_output = 1; p->seterr = 1; break;
    case '5': p->tmp_output = 0; p->seterr = 1; break;
    case '6': p->tmp_output = 0; p->seterr = 1; r.query_mode = true; break;
    case '7':
        p->tmp_output = 0;
        p->seterr = 0;
        p->out_type = OUT_PDF;
        r.force_pdf = 1;
        break;
    default: decoded = false; p->tmp_output = 0; p->seterr = 0; break;
    }
    std::string login;
    if (decoded) cookie_decode(p->cookie_key, login, login_arg.c_str());
    else login = login_arg;
    set_capped(r.login, login, LOGIN_TEXT_CAP);

    if (services.oci_connect(p, r.hda, r.login) < 0) {
        p->error = 1;
        // A plain USER/password given where the coded form is expected decodes to text without
        // "/": say where the coded form comes from.
        if (decoded && login.find('/') == std::string::npos) {
            std::string text = sqgetmsg(p, "SQ0152", 0);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            set_capped(p->errmsg,
                       text + "; run mode " + a.run_mode.substr(0, 1) +
                           " takes the login in its coded form, as bin/quorcode prints it",
                       ERRMSG_CAP);
        }
        end_of_run(r, &a);
        return;
    }
    std::string definition = a.definition;
    if (!r.query_mode && !take_owner(p, definition)) {
        output_error_msg(p, "main");
        end_of_run(r, &a);
        return;
    }
    if (p->record_batch_files == 1 && p->use_comm == 0) {
        // The repository log-on is tried, not required: its result must not fail the job.
        const int error = p->error;
        const std::string message = p->errmsg;
        const std::string printed = printed_failure(p);
        services.UMconnect(p);
        p->error = error;
        p->errmsg = message;
        set_printed_failure(p, printed);
    }

    std::time_t now = run_time_now();
    std::tm tm{};
    localtime_r(&now, &tm);
    std::string stamped = stamp_output_name(a.output_name, p->rpt_compatibility, tm);
    if (!r.query_mode && !safe_output_name(stamped)) {
        refuse_output_name(p, stamped);
        end_of_run(r, &a);
        return;
    }
    set_capped(p->repname, stamped, USER_CAP);

    // Requests leave their outputs in the shared temporary folder; the runs keep it bounded.
    if (p->tmp_output == 1 && !p->dochome.empty()) sweep_old_outputs(tmp_folder(p->dochome), std::time(nullptr));
    if (p->tmp_output == 0) audit_info_command(p, "sche=" + definition);
    dispatch(r, a, definition);
    p->image_script.close();  // left open by an early end
    end_of_run(r, &a);
}

void interactive(Run& r) {
    INPUT* p = &r.in;
    int rc = services.get_command(p, "", 0);
    // A signal kept while a command committed its outputs ends the session after that command.
    while (rc == 0 && held_termination() == 0) {
        end_commit_protection();
        if (p->state == STATE_CONNECT) {
            std::string text = p->sql.size() > CONNECT_PREFIX ? p->sql.substr(CONNECT_PREFIX) : std::string();
            services.oci_connect(p, r.hda, text);
        }
        rc = services.get_command(p, "", 0);
    }
    end_of_run(r, nullptr);
}

}  // namespace

bool assemble_batch_arguments(int argc, char** argv, BatchArguments& out) {
    // argv[1] home, argv[2] login, argv[3] definition, then output name, run mode, recipients
    out = BatchArguments{};
    std::string definition;
    if (argc == 6) {
        std::string_view d = argv[3];
        if (!d.empty() && d[0] == '"') {
            d.remove_prefix(1);
            auto q = d.find('"');
            if (q != std::string_view::npos) d = d.substr(0, q);
        }
        definition = d;
        out.output_name = argv[4];
        out.run_mode = argv[5];
    } else if (argc == 7 && std::strchr(argv[3], '"') == nullptr) {
        definition = argv[3];
        out.output_name = argv[4];
        out.run_mode = argv[5];
        out.recipients = argv[6];
        out.has_recipients = true;
    } else {
        if (argv[3][0] != '"') return false;
        definition = argv[3] + 1;
        int closing = -1;
        for (int i = 4; i < argc; ++i) {
            std::string_view arg = argv[i];
            auto q = arg.find('"');
            definition += ' ';
            if (q != std::string_view::npos) {
                definition += arg.substr(0, q);
                closing = i;
                break;
            }
            definition += arg;
        }
        if (closing < 0) return false;
        int rest = argc - 1 - closing;
        if (rest != 2 && rest != 3) return false;
        out.output_name = argv[closing + 1];
        out.run_mode = argv[closing + 2];
        if (rest == 3) {
            out.recipients = argv[closing + 3];
            out.has_recipients = true;
        }
    }
    set_capped(out.definition, definition, DEFINITION_CAP);
    return true;
}

std::string stamp_output_name(std::string_view name, int rpt_compatibility, const std::tm& t) {
    std::string n(name);
    auto dot = n.rfind('.');
    if (dot != std::string::npos) n.resize(dot);
    auto blank = n.find(' ');
    if (blank != std::string::npos) n.resize(blank);

    char buf[64];
    int year = t.tm_year + 1900, month = t.tm_mon + 1;
    if ((rpt_compatibility & STAMP_BIT) == 0) {
        std::snprintf(buf, sizeof buf, "__%02d-%02d-%d", month, t.tm_mday, year);
        return n + buf;
    }
    for (std::string_view marker : {"_$DATE$", "_$TIME$", "_$DATE_TIME$"}) {
        auto at = n.find(marker);
        if (at == std::string::npos) continue;
        bool at_end = at + marker.size() == n.size();
        n.resize(at);
        if (marker == "_$DATE$" && at_end)
            std::snprintf(buf, sizeof buf, "_%d%02d%02d", year, month, t.tm_mday);
        else if (marker == "_$TIME$" && at_end)
            std::snprintf(buf, sizeof buf, "_%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
        else
            std::snprintf(buf, sizeof buf, "_%d%02d%02d_%02d%02d%02d", year, month, t.tm_mday, t.tm_hour, t.tm_min,
                          t.tm_sec);
        return n + buf;
    }
    return n;
}

bool take_owner(INPUT* p, std::string& definition) {
    auto set_owner = [&](std::string_view name) {
        if (!safe_name(name)) {
            set_errmsg(p, "Error: the document-tree owner \"" + std::string(name) +
                              "\" is not a plain file name; the run is refused");
            return false;
        }
        set_capped(p->user, name, USER_CAP);
        return true;
    };
    auto mark = definition.find("#~");
    if (mark != std::string::npos) {
        std::string owner = definition.substr(0, mark);
        definition.erase(0, mark + 2);
        if (!owner.empty()) {
            if (!set_owner(owner)) return false;
            p->user_set = 1;
        }
    }
    if (!definition.empty() && (definition[0] == '/' || definition[0] == '\\')) return true;
    std::string_view rest = definition;
    if (rest.substr(0, 4) == "img=") rest.remove_prefix(4);
    auto cut = rest.find('/');
    if (cut == std::string_view::npos) cut = rest.find('\\');
    if (cut == std::string_view::npos) return true;
    return set_owner(rest.substr(0, cut));
}

int quorsql_main(int argc, char** argv) {
    install_signal_handlers();
    INPUT input;
    inputptr = &input;
    Run run{input, {}, false, 0, {}};
    input.errmsg.reserve(ERRMSG_CAP);
    input.schedule_count = 0;
    input.dbtype = 1;

    alloc_space(argc, argc > 1 ? argv[1] : nullptr, &input);
    init_param(&input);
    std::string language = input.language;
    if (init_nls(&input, language) != 0) {
        // The language code names a message file: a refused code ends the run.
        output_error_msg(&input, "init_nls");
        reply(argc >= 6 ? JOB_FAILED : PROMPT);
        free_space(&input);
        inputptr = nullptr;
        return 1;
    }
    input.ntier_names.clear();
    init_command(&input);
    input.framelist.clear();
    input.params.clear();
    input.pre_params.clear();
    input.post_params.clear();

    if (argc == 2 && std::string_view(argv[1]).substr(0, HOME_ARGUMENT.size()) == HOME_ARGUMENT)
        interactive(run);
    else
        batch(run, argc, argv);
    inputptr = nullptr;
    // The run has ended with the truth; a signal kept until here has nothing left to stop.
    end_commit_protection();
    // Cron and scripts see a failed job in the exit status as well.
    return run.job_failed ? 1 : 0;
}
