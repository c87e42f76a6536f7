// The formula evaluator's calls that report a failure as the run's message. Apart from the
// evaluator itself, which programs without a run context (the generator launcher) use too.
#include "core/input.h"
#include "core/postfix.h"
#include "core/sqmsg.h"

namespace {

// The catalog text of the evaluation's last failure, with a line feed, as the run's message.
void report_failure(INPUT* pinput, const PostfixStatus& status) {
    if (status.msgid != nullptr) set_errmsg(pinput, sqgetmsg(pinput, status.msgid, 1));
}

}  // namespace

int evaluateExpression(INPUT* pinput, const char* expr, double* out) {
    PostfixStatus status;
    const int rc = evaluateExpression(status, expr != nullptr ? expr : "", out);
    report_failure(pinput, status);
    return rc;
}

std::string convertInfixToPostfix(INPUT* pinput, std::string_view expr) {
    PostfixStatus status;
    std::string out;
    if (convertInfixToPostfix(status, expr, out)) return out;
    report_failure(pinput, status);
    return pinput->errmsg;
}

int evaluatePostfix(INPUT* pinput, const char* postfix, double* out) {
    PostfixStatus status;
    const int rc = evaluatePostfix(status, postfix, out);
    report_failure(pinput, status);
    return rc;
}
