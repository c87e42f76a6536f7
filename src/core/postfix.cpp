/*
 * Evaluates arithmetic text in two passes. convertInfixToPostfix writes operands straight to the
 * output and holds operators on a stack until precedence or a parenthesis releases them;
 * evaluatePostfix then works that text off with a stack of numbers. So "(1+2)*3" becomes "1 2 + 3
 * * " and yields 9. Some malformed input, such as a lone sign or two operands side by side, gets
 * through the conversion and fails only in the evaluation.
 */
#include "core/postfix.h"

#include <cctype>
#include <charconv>
#include <array>
#include <cstring>

namespace {

constexpr int POSTFIX_OPERATOR = 0;
constexpr int POSTFIX_NUMBER = 1;

struct PostfixEntry {
    int kind = POSTFIX_OPERATOR;
    char op = 0;        // kind POSTFIX_OPERATOR; 0 for the entry of a failed pop
    double number = 0;  // kind POSTFIX_NUMBER
};

// top is the index of the newest entry: -1 when empty, POSTFIX_STACK_SIZE - 1 when full.
struct PostfixStack {
    int top = -1;
    std::array<PostfixEntry, POSTFIX_STACK_SIZE> entries{};
};

// The cast matters: std::isdigit and std::isspace are undefined for negative char values.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Keeps the pointer, not a copy, so msgid must outlive status; the callers here pass literals.
int fail(PostfixStatus& status, const char* msgid) {
    status.msgid = msgid;
    return EVAL_FAILED;
}

PostfixEntry operator_entry(char op) {
    PostfixEntry e;
    e.kind = POSTFIX_OPERATOR;
    e.op = op;
    return e;
}

PostfixEntry number_entry(double v) {
    PostfixEntry e;
    e.kind = POSTFIX_NUMBER;
    e.number = v;
    return e;
}

// The decimal number at the start of [p, end); 0 when there is none.
double read_decimal(const char* p, const char* end) {
    double v = 0;
    // from_chars leaves v at 0 when nothing matches or the value is out of range. It ignores the
    // locale, so the decimal point is always ".".
    std::from_chars(p, end, v, std::chars_format::general);
    return v;
}

// A token starting with "-" is a number when it reads as a non-zero number, or when it is
// a negative zero ("-0", "-0.0", "-.0"); otherwise it is the minus operator.
bool is_negative_number(const char* p, const char* token_end) {
    // A zero result is ambiguous: "-" and "-0" both read as 0. The scan below tells them apart by
    // requiring at least one "0", so "3*-0" keeps its operand instead of meeting a second
    // operator.
    if (read_decimal(p, token_end) != 0) return true;
    int zeros = 0;
    int points = 0;
    for (const char* q = p + 1; q < token_end; ++q) {
        if (*q == '0')
            ++zeros;
        else if (*q == '.' && points == 0)
            ++points;
        else
            return false;
    }
    return zeros > 0;
}

int isEmptyPostfixStack(const PostfixStack& stack) { return stack.top < 0 ? 1 : 0; }

int isFullPostfixStack(const PostfixStack& stack) { return stack.top >= POSTFIX_STACK_SIZE - 1 ? 1 : 0; }

int pushPostfixStack(PostfixStack* stack, const PostfixEntry& entry) {
    if (stack == nullptr || isFullPostfixStack(*stack)) return 0;
    stack->entries[static_cast<std::size_t>(++stack->top)] = entry;
    return 1;
}

// A failed pop returns an operator entry, so a caller that needs a number detects the failure by
// kind alone.
PostfixEntry popPostfixStack(PostfixStatus& status, PostfixStack* stack) {
    if (stack == nullptr) {
        status.msgid = "SQ1326";
        return operator_entry(0);
    }
    if (isEmptyPostfixStack(*stack)) {
        status.msgid = "SQ1327";
        return operator_entry(0);
    }
    return stack->entries[static_cast<std::size_t>(stack->top--)];
}

PostfixEntry getPostfixStackTop(PostfixStatus& status, const PostfixStack* stack) {
    if (stack == nullptr) {
        status.msgid = "SQ1326";
        return operator_entry(0);
    }
    if (isEmptyPostfixStack(*stack)) {
        status.msgid = "SQ1328";
        return operator_entry(0);
    }
    return stack->entries[static_cast<std::size_t>(stack->top)];
}

int isOperator(int c) {
    return c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' ? 1 : 0;
}

// "(" ranks below the four arithmetic operators, so the popping loop of the conversion stops at it
// and operators outside an open group stay on the stack.
int getOperatorPrecedence(int c) {
    switch (c) {
    case '*':
    case '/':
        return 3;
    case '+':
    case '-':
        return 2;
    case '(':
        return 1;
    default:
        return -1;
    }
}

double useOperator(char op, double a, double b) {
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    default: return 0;
    }
}

}  // namespace

int convertInfixToPostfix(PostfixStatus& status, std::string_view expr, std::string& out) {
    out.clear();
    PostfixStack stack;
    bool sign_allowed = true;
    bool seen_token = false;
    char prev = 0;  // last character of the last token
    int opens = 0;
    int closes = 0;
    // True when an operator or ")" may follow. A number ending in "." does not count, so "5.+1" is
    // refused with SQ1336.
    const auto after_operand = [&prev] { return is_digit(prev) || prev == ')'; };
    const auto write_operator = [&out](char op) {
        out += op;
        out += ' ';
    };

    std::size_t i = 0;
    while (i < expr.size()) {
        const char c = expr[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        // A minus is a sign only at the start, after an operator or after "(": "2--3" becomes "2
        // -3 - ", which is 5. After ")" the flag is still false from the operand inside the group,
        // so "(3)-2" subtracts.
        if (is_digit(c) || c == '.' || (c == '-' && sign_allowed)) {
            const std::size_t start = i;
            if (c == '-') out += expr[i++];
            while (i < expr.size() && (is_digit(expr[i]) || expr[i] == '.')) out += expr[i++];
            out += ' ';
            sign_allowed = false;
            seen_token = true;
            // A lone sign passes as an operand here; the evaluation rejects it.
            prev = (c == '-' && i - start == 1) ? '0' : expr[i - 1];
            continue;
        }
        if (!isOperator(c)) return fail(status, "SQ1329");
        // Only a number, a signed number or "(" can open a formula; "+3" stops here.
        if (!seen_token && c != '(') return fail(status, "SQ1330");
        if (c == '(') {
            if (!pushPostfixStack(&stack, operator_entry(c))) return fail(status, "SQ1331");
            ++opens;
            sign_allowed = true;
        } else if (c == ')') {
            if (!after_operand()) return fail(status, "SQ1332");
            if (++closes > opens) return fail(status, "SQ1333");
            // Writes the group's operators, newest first, and drops its "(", as postfix needs no
            // parentheses.
            for (bool first = true;; first = false) {
                if (isEmptyPostfixStack(stack)) return fail(status, "SQ1333");
                const PostfixEntry e = popPostfixStack(status, &stack);
                if (e.kind == POSTFIX_NUMBER) return fail(status, first ? "SQ1334" : "SQ1335");
                if (e.op == '(') break;
                write_operator(e.op);
            }
        } else {
            if (!after_operand()) return fail(status, "SQ1336");
            // Popping on equal precedence makes operators group from the left: "8-2-1" becomes "8
            // 2 - 1 - ", which is 5. With ">" it would be 8-(2-1), which is 7.
            while (!isEmptyPostfixStack(stack) &&
                   getOperatorPrecedence(getPostfixStackTop(status, &stack).op) >= getOperatorPrecedence(c)) {
                const PostfixEntry e = popPostfixStack(status, &stack);
                if (e.kind == POSTFIX_NUMBER) return fail(status, "SQ1337");
                write_operator(e.op);
            }
            if (!pushPostfixStack(&stack, operator_entry(c))) return fail(status, "SQ1338");
            sign_allowed = true;
        }
        prev = c;
        seen_token = true;
        ++i;
    }
    while (!isEmptyPostfixStack(stack)) {
        const PostfixEntry e = popPostfixStack(status, &stack);
        if (e.kind == POSTFIX_NUMBER) return fail(status, "SQ1339");
        write_operator(e.op);
    }
    // Checked after the stack is emptied, so on this failure out already holds partial text,
    // including the unmatched "(".
    if (opens > closes) return fail(status, "SQ1340");
    return EVAL_OK;
}

int evaluatePostfix(PostfixStatus& status, const char* postfix, double* out) {
    if (postfix == nullptr) return fail(status, "SQ1341");
    PostfixStack stack;
    const char* p = postfix;
    while (*p != '\0') {
        if (is_space(*p)) {
            ++p;
            continue;
        }
        const char* token_end = p;
        while (*token_end != '\0' && !is_space(*token_end)) ++token_end;
        if (is_digit(*p) || (*p == '-' && is_negative_number(p, token_end))) {
            if (!pushPostfixStack(&stack, number_entry(read_decimal(p, token_end)))) return fail(status, "SQ1343");
            p = token_end;
            continue;
        }
        // A number starting with "." ends here too: "1+.5" fails with SQ1344, while "1+0.5" gives
        // 1.5.
        if (!isOperator(*p)) return fail(status, "SQ1344");
        const char op = *p++;
        // The right operand was pushed last and comes off first: "7 2 - " gives b = 2, a = 7 and
        // the result 5.
        const PostfixEntry b = popPostfixStack(status, &stack);
        // The message set here replaces the one a failed pop has just stored.
        if (b.kind != POSTFIX_NUMBER) return fail(status, "SQ1345");
        const PostfixEntry a = popPostfixStack(status, &stack);
        if (a.kind != POSTFIX_NUMBER) return fail(status, "SQ1346");
        // Returns before *out is written and without a message; a negative zero divisor compares
        // equal to 0 as well.
        if (op == '/' && b.number == 0) return EVAL_DIVIDE_BY_ZERO;
        if (!pushPostfixStack(&stack, number_entry(useOperator(op, a.number, b.number))))
            return fail(status, "SQ1348");
    }
    const PostfixEntry result = popPostfixStack(status, &stack);
    if (result.kind != POSTFIX_NUMBER) return fail(status, "SQ1349");
    // Operands left over mean an operator was missing: "2(3)" converts to "2 3 " and is refused
    // here.
    if (!isEmptyPostfixStack(stack)) return fail(status, "SQ1350");
    if (out != nullptr) *out = result.number;
    return EVAL_OK;
}

int evaluateExpression(PostfixStatus& status, std::string_view expr, double* out) {
    std::string postfix;
    if (!convertInfixToPostfix(status, expr, postfix)) return EVAL_FAILED;
    // An empty formula, or one whose first number is written ".5", is refused silently.
    if (postfix.empty() || !(is_digit(postfix[0]) || postfix[0] == '-')) return EVAL_FAILED;
    double value = 0;
    const int rc = evaluatePostfix(status, postfix.c_str(), &value);
    // The caller's *out changes only on success, so it keeps its old value after a failure or a
    // division by zero.
    if (rc == EVAL_OK && out != nullptr) *out = value;
    return rc == EVAL_OK || rc == EVAL_DIVIDE_BY_ZERO ? rc : EVAL_FAILED;
}
