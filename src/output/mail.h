// Mail through the mail sender installed with the engine (<home>/bin/quormail or
// <home>/bin/postie, chosen by MAILER): the notification of a batch run with its pager copy,
// and the data alerts. Nothing is sent without MAIL_SERVER; failures are not reported back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct INPUT;

// What MAILER names and the sender word used without EMAIL_ID.
inline constexpr const char* DEFAULT_MAILER = "quormail";
inline constexpr const char* POSTIE_MAILER = "postie";
inline constexpr const char* DEFAULT_SENDER = "Tavrin";
inline constexpr const char* UNKNOWN_MAILER_MESSAGE =
    "Error: QUOR-3920: We don't support other mail program except postie and quormail.\n";

// 1 when the recipient list may be used, 0 when it is empty or holds a refused character.
int verify_email(std::string_view recipients);
// The argument vector of the mail program for one message (program path first); empty with
// QUOR-3920 printed when MAILER names no program of ours.
std::vector<std::string> mail_arguments(INPUT* pinput, std::string_view recipients, std::string_view text,
                                        std::string_view subject);
// Runs the mail program for one notification. 0.
int send_sql_mail(INPUT* pinput, std::string_view recipients, std::string_view text, std::string_view subject);
// Runs the mail program for a data alert: the message argument joins timestamp, message and
// extra. 0.
int send_alert_mail(INPUT* pinput, std::string_view recipients, std::string_view timestamp,
                    std::string_view message, std::string_view extra, std::string_view subject);
// The notification text of a batch run (success or failure, by the error flag).
std::string batch_notification_text(INPUT* pinput, std::string_view timestamp);
