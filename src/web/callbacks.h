// The scripts behind procedure forms, chart and cube pages and application-server forms.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cgi.h"
#include "site.h"

namespace web {

// "quorproc": runs the procedure a procedure form names, its input variables bound as values
// in the order of the form definition's "invar=" line; answers with a page saying so.
int procedure_request(const Site& site, const Request& req);

// "detail" and "detail61": the drill chart's detail call-back. "mat" names the chart's
// drill-across file, "member" a member of its last level; the answer is that member's
// detail page.
int detail_request(const Site& site, const Request& req);

// "dacross_orcl": the cube's drill-across call-back. "mat" names the cube's drill-across file,
// "dim" a dimension and "value" a member; the dimension's target definition runs with the
// member as its parameter named after the dimension.
int drill_across_request(const Site& site, const Request& req);

// The application server that fills form templates ("ascgi.bat"): AS_TEMPLATE_EC names a
// step-1 template (the form, filled and shown) or a step-2 template (the report it runs).
int appserver_request(const Site& site, const Request& req);

// Helpers, for the tests.
// The quoted texts of an SQL="..." attribute ("" inside stands for one quote).
std::vector<std::string> quoted_texts(std::string_view text);
// The step-1 form with its tags replaced by fields; value lists come from lists(sql).
std::string fill_form_template(std::string_view page,
                               const std::function<std::vector<std::string>(const std::string& sql)>& values);
// The step-2 tag's definition and run values with the request's fields put in: 0, or -1 with
// the reason in why.
int fill_run_template(std::string_view tag, const Request& req, std::string& definition, std::string& values,
                      std::string& why);

}  // namespace web
