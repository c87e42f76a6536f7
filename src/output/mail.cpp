/*
 * Composes mail texts and passes them to an external mail program under the home folder. send_mail
 * builds one batch notification and sends it to the mail recipients and, if given, to a pager
 * list, while send_alert_mail joins the parts of an alert. Both end in send_one, which builds the
 * argument vector, checks the recipients, then runs the program and waits for it. The outcome does
 * not travel back: the send functions return 0 either way.
 */
#include "output/mail.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/doctree.h"
#include "core/input.h"
#include "core/shell.h"
#include "core/stdout_reply.h"
#include "core/strlist.h"
#include "output/delivery.h"
#include "output/sendfile.h"

namespace {

// Comma, blank and @ are not in this set, so a list of several recipients can pass.
constexpr std::string_view REFUSED_RECIPIENT_CHARS = ";`'\"\\&$:|[]<>/*~()^?=}{";
constexpr const char* DEFAULT_SUBJECT = "Message from Tavrin Orpel Scheduler";
constexpr const char* PAGER_SUBJECT = "Message Paging from Tavrin Orpel Scheduler";
constexpr const char* RUN_FAILED = "Schedule job ran unsuccessfully, No Report or Chart generated.";
constexpr const char* RUN_SUCCEEDED = "Schedule job ran successfully.";
constexpr std::string_view PAGER_MARK = ",PL=";

std::string program_path(INPUT* pinput, std::string_view name) {
    // Trailing slashes go before "/bin/" is added: "/opt/q//" gives "/opt/q/bin/" plus the name.
    // The size test also keeps back() off an empty string.
    std::string home = pinput->home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/bin/" + std::string(name);
}

// Copies what the mail program printed to our diagnostics: standard output is the caller's.
void forward_output(int fd) {
    // Negative means that no capture file could be made. The rewind is needed because the
    // program's output has moved the shared file offset to the end.
    if (fd < 0) return;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stderr);
    }
}

// Starts the mail program with an argument vector, its standard output in a private file
// that is removed after the attempt.
void run_mail_program(INPUT* pinput, const std::vector<std::string>& args) {
    // mkstemp writes the chosen name over the X characters, so out_path then names the real file
    // for the later unlink.
    std::string out_path = tmp_folder(pinput->dochome) + "/test.out.XXXXXX";
    int out = ::mkstemp(out_path.data());
    // The template is assigned anew in full, since the failed call may have altered the old one.
    if (out < 0) {
        out_path = "/tmp/test.out.XXXXXX";
        out = ::mkstemp(out_path.data());
    }
    // Without a capture file the program still runs, with its output discarded.
    const SpawnIo io{.out = out >= 0 ? SpawnStream::to_fd(out) : SpawnStream::null()};
    const SpawnResult r = spawn_and_wait(args, io);
    if (r.start_error != 0)
        std::fprintf(stderr, "quorsql: cannot start the mail program %s: %s\n", args[0].c_str(),
                     std::strerror(r.start_error));
    else
        forward_output(out);
    if (out >= 0) {
        ::close(out);
        ::unlink(out_path.c_str());
    }
}

void send_one(INPUT* pinput, std::string_view recipients, std::string_view text, std::string_view subject) {
    // The arguments are built before the recipients are checked, so an unknown mailer is reported
    // even for a refused list. The empty test also protects run_mail_program, which reads args[0].
    const std::vector<std::string> args = mail_arguments(pinput, recipients, text, subject);
    if (args.empty() || verify_email(recipients) != 1) return;
    run_mail_program(pinput, args);
}

bool postie(INPUT* pinput) { return pinput->mailer == POSTIE_MAILER; }

}  // namespace

// One refused character anywhere rejects the whole list, not just the recipient that holds it.
int verify_email(std::string_view recipients) {
    if (recipients.empty()) return 0;
    return recipients.find_first_of(REFUSED_RECIPIENT_CHARS) == std::string_view::npos ? 1 : 0;
}

std::vector<std::string> mail_arguments(INPUT* pinput, std::string_view recipients, std::string_view text,
                                        std::string_view subject) {
    const std::string sender = pinput->email_id.empty() ? DEFAULT_SENDER : pinput->email_id;
    const std::string to(recipients);
    // The default program takes each option and its value as two arguments, postie as one, such as
    // "-s:Hello". Each argument is its own vector element, so blanks in text or subject need no
    // quoting.
    if (pinput->mailer.empty() || pinput->mailer == DEFAULT_MAILER)
        return {program_path(pinput, DEFAULT_MAILER), "-h", pinput->mail_server, "-f", sender, "-t", to,
                "-m", std::string(text), "-s", std::string(subject)};
    if (postie(pinput))
        return {program_path(pinput, POSTIE_MAILER), "-host:" + pinput->mail_server, "-from:" + sender, "-to:" + to,
                "-msg:" + std::string(text), "-s:" + std::string(subject)};
    reply(UNKNOWN_MAILER_MESSAGE);
    return {};
}

int send_sql_mail(INPUT* pinput, std::string_view recipients, std::string_view text, std::string_view subject) {
    send_one(pinput, recipients, text, subject);
    return 0;
}

int send_alert_mail(INPUT* pinput, std::string_view recipients, std::string_view timestamp,
                    std::string_view message, std::string_view extra, std::string_view subject) {
    // For postie each part starts on a new line with a blank before it, otherwise the three parts
    // share one line.
    const std::string_view joint = postie(pinput) ? "\n " : " ";
    std::string text(timestamp);
    text += joint;
    text += message;
    text += joint;
    text += extra;
    send_one(pinput, recipients, text, subject);
    return 0;
}

std::string batch_notification_text(INPUT* pinput, std::string_view timestamp) {
    std::string text(timestamp);
    if (pinput->error != 0) {
        text += " ";
        text += RUN_FAILED;
        if (!pinput->errmsg.empty()) {
            text += "\tReason - ";
            text += pinput->errmsg;
        }
        // The failure text is flattened to one line, as errmsg may bring line breaks. Tabs stay.
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return text;
    }
    std::string file = pinput->repname;
    // The order of the tests matters: CSV style wins over office97. With office97 at 1 and a
    // report state, "sales" becomes "sales.xls", but inside a compound frame it becomes
    // "sales.html".
    const bool compound_frame = pinput->compound == 1 && pinput->frame == 1;
    if (pinput->repstyle == STYLE_CSV) file += ".csv";
    else if (pinput->office97 == 1 && pinput->state == STATE_REPORT && !compound_frame) file += ".xls";
    else file += ".html";
    std::string prefix;
    mail_cgipath(pinput, prefix);
    text += "\t";
    text += RUN_SUCCEEDED;
    text += "\tReport Generated: ";
    text += file;
    text += "\t";
    text += prefix;
    return text;
}

int send_mail(INPUT* pinput, std::string_view recipients) {
    if (pinput->mail_server.empty()) return 0;
    const std::string subject = pinput->email_header.empty() ? DEFAULT_SUBJECT : pinput->email_header;
    std::string_view to = recipients;
    std::string pager;
    // "ops,PL= night " is split into the mail list "ops" and the pager list "night". Without the
    // mark the whole text is the mail list.
    if (const std::size_t at = recipients.find(PAGER_MARK); at != std::string_view::npos) {
        to = recipients.substr(0, at);
        pager.assign(recipients.substr(at + PAGER_MARK.size()));
        const std::size_t b = pager.find_first_not_of(" \t\r\n");
        const std::size_t e = pager.find_last_not_of(" \t\r\n");
        // A list of blanks only gives npos for b, and substr would throw on that start, so it
        // becomes empty instead.
        pager = b == std::string::npos ? std::string() : pager.substr(b, e - b + 1);
    }
    // Built once, so mail and pager copy carry the same timestamp and wording. email_header
    // changes the subject of the mail only.
    const std::string text = batch_notification_text(pinput, get_timestamp());
    send_sql_mail(pinput, to, text, subject);
    // An empty pager list sends nothing (and names no mail program).
    if (!pager.empty()) send_sql_mail(pinput, pager, text, PAGER_SUBJECT);
    return 0;
}
