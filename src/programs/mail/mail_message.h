// The mail sender's rules apart from delivery: its two argument forms and the message it
// builds, so both can be checked without a mail server.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

struct MailRequest {
    std::string host;     // host, host:port, or file:<path>
    std::string from;
    std::string to;       // recipients, separated by ","
    std::string text;
    std::string subject;
};

// Reads either form: "-h host -f from -t to -m text -s subject", or "-host:host -from:from
// -to:to -msg:text -s:subject". false with a reason in error when an option is unknown, a
// value is missing, or the host or recipients are absent.
bool parse_mail_arguments(const std::vector<std::string>& args, MailRequest& request, std::string& error);
// The recipients, trimmed, without empty entries.
std::vector<std::string> mail_recipients(std::string_view to);
// The message: header fields, a blank line and the text, lines ended by CRLF.
std::string build_message(const MailRequest& request, std::time_t when, std::string_view message_id);
// The text as one mbox entry: the "From " separator line, the message with LF line ends and
// body lines beginning with "From " (after any ">") quoted by one more ">", a blank line.
std::string mbox_entry(const MailRequest& request, std::time_t when, std::string_view message);
