/*
 * Checks the mail side of batch reports, first in parts and then as a whole. The parts are the
 * check of the recipient list, the argument list for each mail program and the text that reports
 * success or failure. The last test runs send_mail with a shell script as the mail program and
 * reads from its log which calls were made and with which arguments.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "output/delivery.h"
#include "output/mail.h"
#include "output_fixture.h"

namespace {

using output_test::ScratchTree;
using output_test::slurp;

// Commas separate recipients, with or without a space after them. An empty list is refused, and so
// is a list with a semicolon, quote, bracket or other such sign anywhere in it.
TEST(Mail, RecipientLists) {
    const struct {
        const char* list;
        int ok;
    } cases[] = {
        {"a@x.org", 1}, {"a@x.org, b@y.org", 1}, {"", 0},        {"a@x.org;b@y.org", 0}, {"a/b@x.org", 0},
        {"a=b@x.org", 0}, {"`id`@x", 0},       {"a$b@x", 0},      {"a|b", 0},             {"a'b", 0},
        {"a\"b", 0},     {"a\\b", 0},          {"a&b", 0},        {"a:b", 0},             {"a[b]", 0},
        {"a<b>", 0},     {"a*b", 0},           {"a~b", 0},        {"a(b)", 0},            {"a^b", 0},
        {"a?b", 0},      {"a{b}", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(verify_email(c.list), c.ok) << c.list;
}

// quormail takes each option and its value as two arguments, while postie takes them joined, as in
// -host:mx:25. An empty mailer means quormail, and an empty email_id makes Tavrin the sender. The
// message stays one argument with its spaces and quotes unchanged, because the result is a list
// and not a command line.
TEST(Mail, ArgumentForms) {
    const struct {
        const char* mailer;
        const char* email_id;
        std::vector<std::string> args;
    } cases[] = {
        {"", "", {"/h/bin/quormail", "-h", "mx:25", "-f", "Tavrin", "-t", "a@x", "-m", "it's a \"text\"", "-s", "S j"}},
        {"quormail", "me@x", {"/h/bin/quormail", "-h", "mx:25", "-f", "me@x", "-t", "a@x", "-m", "it's a \"text\"", "-s", "S j"}},
        {"postie", "", {"/h/bin/postie", "-host:mx:25", "-from:Tavrin", "-to:a@x", "-msg:it's a \"text\"", "-s:S j"}},
        {"postie", "me@x", {"/h/bin/postie", "-host:mx:25", "-from:me@x", "-to:a@x", "-msg:it's a \"text\"", "-s:S j"}},
    };
    for (const auto& c : cases) {
        INPUT in;
        in.home = "/h/";
        in.mail_server = "mx:25";
        in.mailer = c.mailer;
        in.email_id = c.email_id;
        EXPECT_EQ(mail_arguments(&in, "a@x", "it's a \"text\"", "S j"), c.args) << c.mailer << " " << c.email_id;
    }
    INPUT in;
    // An unknown mailer gives an empty list and an error on standard output, so capturing has to
    // start before the call.
    in.mailer = "sendit";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mail_arguments(&in, "a@x", "t", "s").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: QUOR-3920: We don't support other mail program except postie and quormail.\n");
}

// The file ending follows the report: html by default, csv for style 1 and xls for office97. In a
// reason each line-end character becomes one space, so "\r\n" leaves two and the last "\n" leaves
// one at the end. http_path adds a web address to the success text.
TEST(Mail, BatchNotificationTexts) {
    const struct {
        const char* name;
        int error;
        const char* errmsg;
        int repstyle;
        int office97;
        const char* http_path;
        const char* text;
    } cases[] = {
        {"success", 0, "", 0, 0, "", "T\tSchedule job ran successfully.\tReport Generated: r.html\t"},
        {"csv list", 0, "", 1, 0, "", "T\tSchedule job ran successfully.\tReport Generated: r.csv\t"},
        {"spreadsheet", 0, "", 0, 1, "", "T\tSchedule job ran successfully.\tReport Generated: r.xls\t"},
        {"web prefix", 0, "", 0, 0, "http://w", "T\tSchedule job ran successfully.\tReport Generated: r.html\thttp://w/quorvmb/"},
        {"failure with a reason over two lines", 1, "Error: one\r\ntwo\n", 0, 0, "",
         "T Schedule job ran unsuccessfully, No Report or Chart generated.\tReason - Error: one  two "},
        {"failure without a reason", 1, "", 0, 0, "", "T Schedule job ran unsuccessfully, No Report or Chart generated."},
    };
    for (const auto& c : cases) {
        INPUT in;
        in.repname = "r";
        in.state = STATE_REPORT;
        in.error = c.error;
        in.errmsg = c.errmsg;
        in.repstyle = ReportStyle{c.repstyle};
        in.office97 = c.office97;
        in.http_path = c.http_path;
        EXPECT_EQ(batch_notification_text(&in, "T"), c.text) << c.name;
    }
}

// A stand-in mail program that keeps each argument it gets on a line of its own.
TEST(Mail, SendMailSplitsThePagerListAndPassesEveryArgumentWhole) {
    ScratchTree tree;
    INPUT in;
    output_test::prepare(in, tree);
    in.repname = "r";
    in.mail_server = "mx";
    const std::string log = (tree.dir / "calls").string();
    // The script writes each argument in brackets and one newline per run, so a log line stands
    // for one call. Its last echo gives the check on standard output something to catch.
    tree.write("bin/quormail", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + log +
                                   "'; done\necho >> '" + log + "'\necho 'error: printed by the program'\n");
    // The script must be executable, or it could not be started as a program.
    chmod((tree.dir / "bin/quormail").c_str(), 0755);
    testing::internal::CaptureStdout();
    // What follows PL= goes out as a second mail with the paging subject. The comma before it and
    // the spaces around p1@x are dropped.
    EXPECT_EQ(send_mail(&in, "r1@x, r2@x,PL= p1@x "), 0);
    // A refused recipient list, and below it an empty mail server, also return 0 but start no
    // program. A result of 0 therefore does not mean that a mail went out.
    EXPECT_EQ(send_mail(&in, "r1@x;rm -rf"), 0);
    in.mail_server.clear();
    EXPECT_EQ(send_mail(&in, "r1@x"), 0);
    // The program's own output never reaches the caller's protocol.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string calls = slurp(log);
    const std::string text = "\tSchedule job ran successfully.\tReport Generated: r.html\t";
    const std::size_t first = calls.find('\n');
    ASSERT_NE(first, std::string::npos) << calls;
    EXPECT_NE(calls.find("[-h][mx][-f][Tavrin][-t][r1@x, r2@x][-m]["), std::string::npos) << calls;
    EXPECT_NE(calls.find(text + "][-s][Message from Tavrin Orpel Scheduler]\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("[-t][p1@x][-m]["), std::string::npos) << calls;
    EXPECT_NE(calls.find("[-s][Message Paging from Tavrin Orpel Scheduler]\n"), std::string::npos) << calls;
    // Two lines for three send_mail calls: both come from the first one, the mail and the page.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 2) << calls;
    // No private output file is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(tree.dir / "drovenix/tmp"));
}

}  // namespace
