// Formula evaluator: the arithmetic of formula columns and cells. Decimal numbers, + - * /,
// parentheses and a minus sign directly before a number; infix is converted to postfix
// with an operator stack and evaluated with a stack of numbers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

struct INPUT;

// Both stacks hold this many pending entries; one more fails with a push message.
inline constexpr int POSTFIX_STACK_SIZE = 100;

inline constexpr int POSTFIX_OPERATOR = 0;
inline constexpr int POSTFIX_NUMBER = 1;

// Results of evaluateExpression and evaluatePostfix.
inline constexpr int EVAL_FAILED = 0;
inline constexpr int EVAL_OK = 1;
inline constexpr int EVAL_DIVIDE_BY_ZERO = 2;

struct PostfixEntry {
    int kind = POSTFIX_OPERATOR;
    char op = 0;        // kind POSTFIX_OPERATOR; 0 for the entry of a failed pop
    double number = 0;  // kind POSTFIX_NUMBER
};

struct PostfixStack {
    int top = -1;
    std::array<PostfixEntry, POSTFIX_STACK_SIZE> entries{};
};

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

std::unique_ptr<PostfixStack> createPostfixStack();
int initPostfixStack(PostfixStack* stack);
int destroyPostfixStack(std::unique_ptr<PostfixStack>& stack);
int isEmptyPostfixStack(const PostfixStack& stack);
int isFullPostfixStack(const PostfixStack& stack);
// 1 when stored on top; 0 when stack is nullptr or full.
int pushPostfixStack(PostfixStack* stack, const PostfixEntry& entry);
// The top entry, removed; an empty or missing stack gives an operator entry with op 0.
PostfixEntry popPostfixStack(PostfixStatus& status, PostfixStack* stack);
PostfixEntry getPostfixStackTop(PostfixStatus& status, const PostfixStack* stack);
int isOperator(int c);
// 3 for * /, 2 for + -, 1 for (, -1 otherwise.
int getOperatorPrecedence(int c);
double useOperator(char op, double a, double b);

// The same operations on the run context: a failure puts the catalog text of its message,
// with a line feed, into errmsg and sets error. An empty formula and a division by zero
// leave both untouched.
int evaluateExpression(INPUT* pinput, const char* expr, double* out);
// The postfix text, or on failure the run's message text (it begins "Error:").
std::string convertInfixToPostfix(INPUT* pinput, std::string_view expr);
int evaluatePostfix(INPUT* pinput, const char* postfix, double* out);
PostfixEntry popPostfixStack(INPUT* pinput, PostfixStack* stack);
PostfixEntry getPostfixStackTop(INPUT* pinput, const PostfixStack* stack);
double useOperator(INPUT* pinput, char op, double a, double b);
