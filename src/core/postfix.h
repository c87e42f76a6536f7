// Formula evaluator: the arithmetic of formula columns and cells. Decimal numbers, + - * /,
// parentheses and a minus sign directly before a number; infix is converted to postfix
// with an operator stack and evaluated with a stack of numbers.
#pragma once

#include <string>
#include <string_view>

struct INPUT;

// Both stacks hold this many pending entries; one more fails with a push message.
inline constexpr int POSTFIX_STACK_SIZE = 100;

// Results of evaluateExpression and evaluatePostfix.
inline constexpr int EVAL_FAILED = 0;
inline constexpr int EVAL_OK = 1;
inline constexpr int EVAL_DIVIDE_BY_ZERO = 2;

// Outcome of one evaluation: the catalog identifier of the last failure ("SQ1329" ...),
// nullptr when none. A later failure overwrites an earlier one.
struct PostfixStatus {
    const char* msgid = nullptr;
};

// 1 with *out set; 2 for a division by zero (no message); 0 on any other failure.
int evaluateExpression(PostfixStatus& status, std::string_view expr, double* out);
// 1 with the postfix text (each token followed by one blank) in out; 0 on failure.
int convertInfixToPostfix(PostfixStatus& status, std::string_view expr, std::string& out);
// 1 with *out set; 2 for a division by zero; 0 on failure. postfix may be nullptr.
int evaluatePostfix(PostfixStatus& status, const char* postfix, double* out);

// The same operations on the run context: a failure puts the catalog text of its message,
// with a line feed, into errmsg and sets error. An empty formula and a division by zero
// leave both untouched.
int evaluateExpression(INPUT* pinput, const char* expr, double* out);
// The postfix text, or on failure the run's message text (it begins "Error:").
std::string convertInfixToPostfix(INPUT* pinput, std::string_view expr);
int evaluatePostfix(INPUT* pinput, const char* postfix, double* out);
