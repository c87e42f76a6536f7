/*
 * Turns command line arguments into a MailRequest, and the request into a mail message or an mbox
 * entry. parse_mail_arguments checks the request, build_message writes it with CRLF line ends, and
 * mbox_entry takes that finished message and stores it with LF ends. mail_recipients serves both
 * the check and the To field, so the two agree on who is addressed. The time and the message id
 * come from the caller.
 */
#include "mail_message.h"

#include <array>
#include <clocale>
#include <cstdio>

namespace {

std::string trimmed(std::string_view text) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = text.find_last_not_of(" \t");
    return std::string(text.substr(b, e - b + 1));
}

// A header value stays on its one line.
std::string one_line(std::string_view text) {
    // CR and LF each become a blank, so a value with a line break in it cannot begin another
    // header field.
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Dates in the fixed English form mail needs, whatever the locale.
std::string mail_date(std::time_t when) {
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&when, &tm);
    // tm_gmtoff is in seconds east of UTC. The sign is printed apart so that hours and minutes are
    // taken from a positive number: -12600 seconds is -210 minutes and prints as -0330.
    const long offset = tm.tm_gmtoff / 60;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday % 7],
                  tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return buffer;
}

// The date of the mbox separator line: in UTC, without a zone, the day padded with a blank. Time 0
// gives "Thu Jan  1 00:00:00 1970".
std::string ctime_date(std::time_t when) {
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&when, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %04d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buffer;
}

// The body with every line end made CRLF.
std::string crlf_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A CRLF pair is taken as one line end; without this step its LF would add an empty
            // line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    // The last line is closed too, so an empty text becomes a single CRLF.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

}  // namespace

bool parse_mail_arguments(const std::vector<std::string>& args, MailRequest& request, std::string& error) {
    struct Option {
        std::string_view short_form;
        std::string_view joined_form;
        std::string MailRequest::*field;
    };
    static const Option options[] = {{"-h", "-host:", &MailRequest::host},
                                     {"-f", "-from:", &MailRequest::from},
                                     {"-t", "-to:", &MailRequest::to},
                                     {"-m", "-msg:", &MailRequest::text},
                                     {"-s", "-s:", &MailRequest::subject}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool known = false;
        for (const Option& o : options) {
            // The short form must match whole, which keeps "-s" apart from "-s:Hello", handled by
            // the joined form below.
            if (a == o.short_form) {
                if (i + 1 >= args.size()) {
                    error = "option " + a + " needs a value";
                    return false;
                }
                // The next argument is taken as the value even if it begins with "-". When an
                // option is repeated, the last one wins.
                request.*o.field = args[++i];
                known = true;
                break;
            }
            if (a.rfind(o.joined_form, 0) == 0) {
                request.*o.field = a.substr(o.joined_form.size());
                known = true;
                break;
            }
        }
        if (!known) {
            error = "unknown argument " + a;
            return false;
        }
    }
    // Checked after the loop so that options may come in any order. Subject and text may stay
    // empty.
    if (request.host.empty()) {
        error = "no mail server given";
        return false;
    }
    // Counts usable entries rather than testing for an empty string, so "," is refused as well.
    if (mail_recipients(request.to).empty()) {
        error = "no recipients given";
        return false;
    }
    if (request.from.empty()) {
        error = "no sender given";
        return false;
    }
    return true;
}

std::vector<std::string> mail_recipients(std::string_view to) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t comma = to.find(',');
        // Without a comma left, the count is npos and substr takes the whole rest. "a@x, ,b@y,"
        // yields a@x and b@y.
        std::string r = trimmed(to.substr(0, comma));
        if (!r.empty()) out.push_back(std::move(r));
        if (comma == std::string_view::npos) break;
        to.remove_prefix(comma + 1);
    }
    return out;
}

std::string build_message(const MailRequest& request, std::time_t when, std::string_view message_id) {
    std::string to;
    // The field is rebuilt from the cleaned list, so "a@x,,b@y" is written as "a@x, b@y".
    for (const std::string& r : mail_recipients(request.to)) to += (to.empty() ? "" : ", ") + r;
    std::string m;
    m += "Date: " + mail_date(when) + "\r\n";
    m += "From: " + one_line(request.from) + "\r\n";
    m += "To: " + one_line(to) + "\r\n";
    m += "Subject: " + one_line(request.subject) + "\r\n";
    m += "Message-ID: <" + std::string(message_id) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n";
    // This empty line ends the header; mbox_entry finds the start of the body by it.
    m += "\r\n";
    m += crlf_lines(request.text);
    return m;
}

std::string mbox_entry(const MailRequest& request, std::time_t when, std::string_view message) {
    std::string out = "From " + one_line(request.from) + " " + ctime_date(when) + "\n";
    bool in_body = false;
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        // A last line without LF runs to the end of the message, and the step to end + 1 then ends
        // the loop.
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (in_body) {
            // "From me" becomes ">From me" and ">From me" becomes ">>From me", so a reader can
            // undo it by removing one ">". Unquoted, such a line could be taken for the start of
            // the next entry.
            const std::size_t quotes = line.find_first_not_of('>');
            if (quotes != std::string_view::npos && line.substr(quotes).rfind("From ", 0) == 0) out += '>';
        } else if (line.empty()) {
            // Only the first empty line switches to the body; later ones are body text and are
            // copied.
            in_body = true;
        }
        out += line;
        out += '\n';
        at = end + 1;
    }
    out += '\n';
    return out;
}
