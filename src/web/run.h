// The form scripts: "quorerep" takes a parameter form's post and runs the engine in batch
// mode for it; the reply sends the browser to the finished page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cgi.h"
#include "site.h"

namespace web {

// The login a form post carries: "userid" holds the codec text of USER/password when
// "passwd" is "1", else the user name with the password in "passwd". 0 with the plain
// login and the user's folder name, or -1 with the reason in why.
int form_login(const Site& site, const Request& req, std::string& login, std::string& user, std::string& why);

// The run values of a post: every field named like a parameter ("&NAME"), several values of
// one name joined by ",", a date widget's parts ("subparam:N") joined in order. 0 with the
// list "&A=1;&B='x'", or -1 with the reason in why.
int form_run_values(const Request& req, std::string& list, std::string& why);

// The definition a post names, as the batch form wants it: <user>/rpt/<name>. -1 when the
// name is not a plain definition name of that folder.
int form_definition(std::string_view user, std::string_view procdef, std::string& out);

// Output name of one web run: the definition's base name, made unique for this request.
std::string run_output_name(std::string_view procdef);

struct EngineRun {
    int status = -1;
    std::string out;  // what the engine printed (bounded)
    std::string err;  // what it printed on standard error (bounded)
};
// Runs the engine with these arguments inside this process, its standard output and error
// captured, and answers with reply_with_result (also when the engine ends the process itself).
// The program's exit status.
int run_engine_and_reply(const Site& site, const std::vector<std::string>& args);

// The page address in an engine's "htmlfile=" line, as a location for this server; "" when
// the output holds none or it points elsewhere.
std::string result_location(const Site& site, std::string_view engine_out);

// The engine's messages for an error page: the reasons it printed on standard error, else
// its "Error" lines; never the rest of its output.
std::string engine_messages(std::string_view engine_out, std::string_view engine_err);

// The answer to a run: a redirect to its page when the run succeeded and the page is one the
// web serves, else the engine's messages (500, with a link to the run's error page when it
// has one) or a refusal (403).
int reply_with_result(const Site& site, const EngineRun& run);

int report_request(const Site& site, const Request& req);

}  // namespace web
