/*
 * Tests the formula evaluator whole and in its two steps, infix to postfix text and postfix text
 * to a number. The first three tests read the message id from a PostfixStatus. The last one uses
 * the overloads that take an INPUT, where the same ids become full texts in errmsg and raise the
 * error flag. Several failures carry no message at all, so the return code has to be checked as
 * well.
 */
#include "core/postfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lets the limit cases be built from POSTFIX_STACK_SIZE, so they stay on the boundary if that
// constant changes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A minus directly before a digit can be a sign, so 2*-3 is -6, but 2*- 3 fails because the blank
// leaves the minus an operator short of an operand. Empty text, .5+1 and division by zero end
// without a message id.
TEST(FormulaEvaluator, ExpressionsAndMessages) {
    struct Case {
        std::string expr;
        int rc;
        double value;       // checked when rc is EVAL_OK
        const char* msgid;  // nullptr: no message
    };
    // Exactly POSTFIX_STACK_SIZE open parentheses still fit; the extra pair in too_deep gives
    // SQ1331.
    const std::string deep = repeat("(", POSTFIX_STACK_SIZE) + "1" + repeat(")", POSTFIX_STACK_SIZE);
    const std::string too_deep = "(" + deep + ")";
    // The parentheses have filled the stack when the plus arrives, so the operator itself finds no
    // room and the id is SQ1338 instead.
    const std::string full_then_operator = repeat("(", POSTFIX_STACK_SIZE) + "1+2" + repeat(")", POSTFIX_STACK_SIZE);
    // The postfix form takes 2 characters for the first number and 4 for each added one, 2 + 399 *
    // 4 = 1598, and the sum is 400.
    const std::string long_sum = "1" + repeat("+1", 399);  // postfix text far beyond 500 bytes
    // Equal operators group from the left: 8-3-2 is 3, not 7, and 8/4/2 is 1, not 4. At the
    // operand limit, POSTFIX_STACK_SIZE numbers fit and fail only as leftovers (SQ1350), while one
    // more overflows (SQ1343).
    const std::vector<Case> cases = {
        {"1+2*3", EVAL_OK, 7, nullptr},
        {"(1+2)*3", EVAL_OK, 9, nullptr},
        {"8-3-2", EVAL_OK, 3, nullptr},
        {"8/4/2", EVAL_OK, 1, nullptr},
        {" (1200.5 + 300) * 2 ", EVAL_OK, 3001, nullptr},
        {"2*(3+4)-5/2", EVAL_OK, 11.5, nullptr},
        {"-3-2", EVAL_OK, -5, nullptr},
        {"2*-3", EVAL_OK, -6, nullptr},
        {"2*(-3)", EVAL_OK, -6, nullptr},
        {"5--0", EVAL_OK, 5, nullptr},
        {"1--0.0--0.0", EVAL_OK, 1, nullptr},
        {"0/7", EVAL_OK, 0, nullptr},
        {"5.", EVAL_OK, 5, nullptr},
        {deep, EVAL_OK, 1, nullptr},
        {long_sum, EVAL_OK, 400, nullptr},
        {"7/0", EVAL_DIVIDE_BY_ZERO, 0, nullptr},
        {"5/(3-3)", EVAL_DIVIDE_BY_ZERO, 0, nullptr},
        {"", EVAL_FAILED, 0, nullptr},
        {"   ", EVAL_FAILED, 0, nullptr},
        {".5+1", EVAL_FAILED, 0, nullptr},
        {"2x", EVAL_FAILED, 0, "SQ1329"},
        {")1", EVAL_FAILED, 0, "SQ1330"},
        {"+1", EVAL_FAILED, 0, "SQ1330"},
        {too_deep, EVAL_FAILED, 0, "SQ1331"},
        {"()", EVAL_FAILED, 0, "SQ1332"},
        {"(5.)", EVAL_FAILED, 0, "SQ1332"},
        {"1+2)", EVAL_FAILED, 0, "SQ1333"},
        {"1+*2", EVAL_FAILED, 0, "SQ1336"},
        {"5. + 1", EVAL_FAILED, 0, "SQ1336"},
        {"(+1)", EVAL_FAILED, 0, "SQ1336"},
        {full_then_operator, EVAL_FAILED, 0, "SQ1338"},
        {"(1+2", EVAL_FAILED, 0, "SQ1340"},
        {repeat("1 ", POSTFIX_STACK_SIZE + 1), EVAL_FAILED, 0, "SQ1343"},
        {"1+.5", EVAL_FAILED, 0, "SQ1344"},
        {"-(1+2)", EVAL_FAILED, 0, "SQ1345"},
        {"-", EVAL_FAILED, 0, "SQ1345"},
        {"1+", EVAL_FAILED, 0, "SQ1346"},
        {"2*- 3", EVAL_FAILED, 0, "SQ1346"},
        {"1 2", EVAL_FAILED, 0, "SQ1350"},
        {repeat("1 ", POSTFIX_STACK_SIZE), EVAL_FAILED, 0, "SQ1350"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("expression \"" + c.expr.substr(0, 60) + "\"");
        PostfixStatus status;
        // A value no case produces, so any store on a failing path shows up.
        double value = -12345;
        EXPECT_EQ(evaluateExpression(status, c.expr, &value), c.rc);
        if (c.rc == EVAL_OK) {
            EXPECT_DOUBLE_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -12345) << "nothing stored on failure";
        }
        // EXPECT_STREQ accepts two null pointers as equal but tells null from an empty string, so
        // "no message" is checked exactly.
        EXPECT_STREQ(status.msgid, c.msgid);
    }
}

// Conversion puts a blank after each token, the last included, and does not check operands: -(1+2)
// converts with EVAL_OK and is refused only on evaluation. Empty input converts to empty text.
TEST(FormulaEvaluator, PostfixText) {
    struct Case {
        const char* expr;
        const char* postfix;
    };
    const std::vector<Case> cases = {
        {"(1+2)*3", "1 2 + 3 * "},
        {"8-3-2", "8 3 - 2 - "},
        {"1+2*3", "1 2 3 * + "},
        {"-3-2", "-3 2 - "},
        {"2*(-3)", "2 -3 * "},
        {"-(1+2)", "- 1 2 + "},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        PostfixStatus status;
        // Old content must be replaced, which matters most for the empty expression, where nothing
        // would be written over it.
        std::string out = "stale";
        EXPECT_EQ(convertInfixToPostfix(status, c.expr, out), EVAL_OK);
        EXPECT_EQ(out, c.postfix);
        EXPECT_EQ(status.msgid, nullptr);
    }
}

// The right operand is the one on top of the stack, so 3 4 - is -1. Negative zero counts as a zero
// divisor, and a null text and an empty one have separate ids.
TEST(FormulaEvaluator, PostfixEvaluation) {
    struct Case {
        const char* postfix;
        int rc;
        double value;
        const char* msgid;
    };
    const std::vector<Case> cases = {
        {"3 4 -", EVAL_OK, -1, nullptr},
        {"-0 5 +", EVAL_OK, 5, nullptr},
        {"-.5 2 *", EVAL_OK, -1, nullptr},
        {"1 0 /", EVAL_DIVIDE_BY_ZERO, 0, nullptr},
        {"1 -0.0 /", EVAL_DIVIDE_BY_ZERO, 0, nullptr},
        {nullptr, EVAL_FAILED, 0, "SQ1341"},
        {"", EVAL_FAILED, 0, "SQ1349"},
        {"1 x", EVAL_FAILED, 0, "SQ1344"},
        {"+", EVAL_FAILED, 0, "SQ1345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postfix ? c.postfix : "<none>");
        PostfixStatus status;
        double value = 0;
        EXPECT_EQ(evaluatePostfix(status, c.postfix, &value), c.rc);
        if (c.rc == EVAL_OK) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
        EXPECT_STREQ(status.msgid, c.msgid);
    }
}

}  // namespace

#include "core/input.h"

namespace {

TEST(FormulaEvaluator, MessagesInTheRunContext) {
    struct Case {
        const char* expr;
        int rc;
        const char* errmsg;  // nullptr: errmsg and error untouched
    };
    const std::vector<Case> cases = {
        {"2x", EVAL_FAILED, "Error: QUOR-1329: Unrecognized operator encountered; Invalid output\n"},
        {")1", EVAL_FAILED, "Error: QUOR-1330: Expression begins with misplaced operator; Invalid output\n"},
        {"(1+2", EVAL_FAILED, "Error: QUOR-1340: Missing right parentheses; Invalid output\n"},
        {"-(1+2)", EVAL_FAILED, "Error: QUOR-1345: Non-double postfix operand2 encountered; Invalid output\n"},
        {"1 2", EVAL_FAILED,
         "Error: QUOR-1350: Extra postfix stack member encountered after result; Invalid output\n"},
        {"", EVAL_FAILED, nullptr},
        {nullptr, EVAL_FAILED, nullptr},
        {".5+1", EVAL_FAILED, nullptr},
        {"7/0", EVAL_DIVIDE_BY_ZERO, nullptr},
        {"1+1", EVAL_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr ? c.expr : "<none>");
        INPUT run;
        // Shows both outcomes: a message replaces the old text rather than being appended, and an
        // ending without a message leaves it alone.
        run.errmsg = "earlier";
        double value = 0;
        EXPECT_EQ(evaluateExpression(&run, c.expr, &value), c.rc);
        EXPECT_EQ(run.errmsg, c.errmsg ? c.errmsg : "earlier");
        // The flag follows the message, not the return code: 7/0 returns EVAL_DIVIDE_BY_ZERO with
        // error still 0.
        EXPECT_EQ(run.error, c.errmsg ? 1 : 0);
    }
    INPUT run;
    EXPECT_EQ(convertInfixToPostfix(&run, "(1+2)*3"), "1 2 + 3 * ");
    EXPECT_EQ(run.error, 0);
    // This overload returns the message in place of the postfix text, so a caller can tell them
    // apart by run.error.
    EXPECT_EQ(convertInfixToPostfix(&run, "1+2)"), "Error: QUOR-1333: Missing left parentheses; Invalid output\n");
    EXPECT_EQ(run.error, 1);
}

}  // namespace
