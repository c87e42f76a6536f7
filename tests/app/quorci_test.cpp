/*
 * Runs the quorsql entry function inside the test process while the services behind it are
 * replaced by recording fakes. Three tests check the helpers that assemble the arguments, stamp
 * the output name and find the owner folder; the others run whole jobs and compare the recorded
 * calls and the printed text. The fakes share one global recorder, which also holds the return
 * codes they give. A run needs its fakes installed first, then the codes or overrides of the case,
 * and a login can be coded only after cookie_init has read the key of the home.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/chart.h"
#include "core/cookie.h"
#include "core/input.h"
#include "app/quorci.h"
#include "command/command_services.h"
#include "core/home_fixture.h"

namespace {

// --- recording fakes of the services the entry function calls ---------------------------

struct Recorder {
    // One text per service call, holding the arguments and, for some services, fields of INPUT as
    // they stood at that moment. Comparing the whole list checks the order of the calls, their
    // values and that no other recorded service ran.
    std::vector<std::string> calls;
    int connect_rc = 0;
    int get_command_rc = 0;
    // Shared by the query, parameter, chart and presentation readers, as a single run is expected
    // to reach one of them.
    int reader_rc = 0;
    std::string script_text;  // what the image script held when gen_image_chart got it
};
// The fakes capture nothing, so they reach their state through this global.
Recorder rec;

// The bar shows where the entry function split a definition. The text fin/c.car;a=1;b='x;y' is
// recorded for a parameterised chart as fin/c.car|a=1|b='x|y', so there the quotes don't protect
// the semicolon, while a .par run keeps '1;2' in one piece.
std::string joined(char** argv, int argc) {
    std::string s;
    for (int i = 0; i < argc; ++i) s += (i ? "|" : "") + std::string(argv[i]);
    return s;
}

void install_fakes() {
    // Starts from an empty recorder, which also sets the return codes back to 0. A test must
    // therefore set its codes after this has run.
    rec = Recorder{};
    CommandServices& s = command_services();
    s.oci_connect = [](INPUT* p, unsigned char*, std::string_view login) {
        rec.calls.push_back("oci_connect(" + std::string(login) + ")");
        // A refused login marks the INPUT and returns before the owner is filled in.
        if (rec.connect_rc < 0) {
            p->error = 1;
            return rec.connect_rc;
        }
        // as the session does: the owner is the lower-cased login user unless named
        if (!p->user_set) p->user = std::string(login.substr(0, login.find('/')));
        return 0;
    };
    s.UMconnect = [](INPUT*) {
        rec.calls.push_back("UMconnect");
        return -1;
    };
    s.process_query_list = [](INPUT* p, int member) {
        rec.calls.push_back("process_query_list(" + std::to_string(member) + ", repname=" + p->repname +
                            ", sql=" + p->sql + ")");
        // The message has two lines on purpose: the expected output of a failed query run holds
        // just the first, followed by the name of the step that failed.
        if (rec.reader_rc < 0) p->errmsg = "Error: query failed\nsecond line";
        return rec.reader_rc;
    };
    s.send_result = [](INPUT*) {
        rec.calls.push_back("send_result");
        return 0;
    };
    s.save_parameter = [](INPUT* p, std::string_view text) {
        rec.calls.push_back("save_parameter(" + std::string(text) + ")");
        return 0;
    };
    s.parsePresentationPar = [](INPUT* p, std::string_view name, std::string_view params, char**, int count,
                                std::string_view folder, std::string_view login) {
        rec.calls.push_back("parsePresentationPar(" + std::string(name) + ", " + std::string(params) + ", " +
                            std::to_string(count) + ", '" + std::string(folder) + "', " + std::string(login) + ")");
        return rec.reader_rc;
    };
    s.parse_car = [](INPUT*, char** argv, int argc, int member, std::string_view) {
        rec.calls.push_back("parse_car(" + joined(argv, argc) + ")");
        return rec.reader_rc;
    };
    s.parse_car_img = [](INPUT*, char** argv, int argc, int member, std::string_view) {
        rec.calls.push_back("parse_car_img(" + joined(argv, argc) + ")");
        return rec.reader_rc;
    };
    s.parse_img = [](INPUT* p, std::string_view name, int member) {
        rec.calls.push_back("parse_img(" + std::string(name) + ")");
        if (rec.reader_rc < 0) p->errmsg = "Error: no chart";
        return rec.reader_rc;
    };
    s.parse_par = [](INPUT* p, char** argv, int argc, int member, std::string_view, int force_pdf) {
        rec.calls.push_back("parse_par(" + joined(argv, argc) + ", pdf=" + std::to_string(force_pdf) + ")");
        if (rec.reader_rc < 0) p->errmsg = "Error: bad parameters";
        return rec.reader_rc;
    };
    // Records what the entry function has prepared by now: the full path, owner, stamped name,
    // temporary-output flag and output type. No message is set on failure, so a failing script
    // leaves only the status line in the output.
    s.get_command = [](INPUT* p, std::string_view path, int force_pdf) {
        rec.calls.push_back("get_command(" + std::string(path) + ", pdf=" + std::to_string(force_pdf) +
                            ", user=" + p->user + ", repname=" + p->repname + ", tmp=" +
                            std::to_string(p->tmp_output) + ", out_type=" + std::to_string(code_value(p->out_type)) + ")");
        return rec.get_command_rc;
    };
    s.set_java_path = [](FILE* f, std::string_view folder, std::string_view language) {
        rec.calls.push_back("set_java_path(" + std::string(folder) + ")");
        std::fputs("#!/bin/sh\n", f);
        return 0;
    };
    // Closing comes before reading: text still in the buffer of the open file would be absent from
    // the copy read back by path.
    s.gen_image_chart = [](INPUT* p, File& f, std::string_view folder, std::string_view name) {
        rec.calls.push_back("gen_image_chart(" + std::string(folder) + ", " + std::string(name) + ")");
        f.close();
        std::ifstream in(std::string(folder) + "/" + std::string(name));
        std::stringstream ss;
        ss << in.rdbuf();
        rec.script_text = ss.str();
        return 0;
    };
    s.send_mail = [](INPUT*, std::string_view recipients) {
        rec.calls.push_back("send_mail(" + std::string(recipients) + ")");
        return 0;
    };
}

// Installs the fakes and a fixed clock for one scope. The destructor puts the real services back
// even when an ASSERT leaves the test early. With this clock, report_$DATE$ becomes
// report_20240305 on whatever day the test runs.
struct Fakes {
    Fakes() {
        install_fakes();
        setenv("QUORSQL_FIXED_TIME", "1709633106", 1);  // 2024-03-05 10:05:06 UTC
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~Fakes() {
        reset_command_services();
        unsetenv("QUORSQL_FIXED_TIME");
    }
};

// Calls the entry function as a main would be called: argv points into the strings of the by-value
// copy, which stay alive and writable during the call, and ends in a null that the count leaves
// out. The return value is dropped, so a test judges a run by its printed text and the recorded
// calls.
std::string run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    quorsql_main(static_cast<int>(args.size()), argv.data());
    return testing::internal::GetCapturedStdout();
}

// Codes a login the way a batch caller passes it. The key has to be loaded with cookie_init
// beforehand, since the run decodes the text with the key of the same home.
std::string coded(const std::string& plain) {
    std::string out;
    encrypt2(plain, out);
    return out;
}

}  // namespace

// A quoted definition with spaces can arrive split over several arguments, and the function joins
// the pieces with single spaces up to the one holding the closing quote. From "a, b, c"tail, out,
// 1, x@y it gets the definition a b c, drops tail, and reads the rest as output name, run mode and
// recipients. Two or three entries must follow the closing piece, otherwise the command is
// refused.
TEST(EntryArguments, BatchForms) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after program, home, login
        bool ok;
        std::string definition, output, mode, recipients;
        bool has_recipients;
    } cases[] = {
        {"six entries", {"fin/rpt/a.rpt", "out", "1"}, true, "fin/rpt/a.rpt", "out", "1", "", false},
        {"six entries, quoted", {"\"fin/rpt/a.rpt\"x", "out", "1"}, true, "fin/rpt/a.rpt", "out", "1", "", false},
        {"six entries, quote not closed", {"\"fin a", "out", "1"}, true, "fin a", "out", "1", "", false},
        {"seven entries with recipients", {"d.rpt", "out", "1", "a@b"}, true, "d.rpt", "out", "1", "a@b", true},
        {"quote across arguments", {"\"a b", "c\"", "out", "1"}, true, "a b c", "out", "1", "", false},
        {"quote across arguments with recipients", {"\"a", "b", "c\"tail", "out", "1", "x@y"}, true, "a b c", "out",
         "1", "x@y", true},
        {"second quote inside argument 3 does not close", {"\"a\"b", "c\"", "out", "1"}, true, "a\"b c", "out", "1",
         "", false},
        {"not opened", {"a", "b\"", "out", "1", "r"}, false, "", "", "", "", false},
        {"never closed", {"\"a", "b", "out", "1"}, false, "", "", "", "", false},
        {"too many after the close", {"\"a", "b\"", "out", "1", "r", "extra"}, false, "", "", "", "", false},
        {"too few after the close", {"\"a", "b", "c\"", "out"}, false, "", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These three entries come first in a real command too, so the definition is always entry
        // 3 and the counts in the case names include them.
        std::vector<std::string> all = {"quorsql", "/home", "login"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        BatchArguments out;
        ASSERT_EQ(assemble_batch_arguments(static_cast<int>(all.size()), argv.data(), out), c.ok);
        // For a refused command the output fields are left unchecked; a caller may not rely on
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(out.definition, c.definition);
        EXPECT_EQ(out.output_name, c.output);
        EXPECT_EQ(out.run_mode, c.mode);
        EXPECT_EQ(out.recipients, c.recipients);
        EXPECT_EQ(out.has_recipients, c.has_recipients);
    }
}

// Compat values 2 and 3 replace a marker; 0 and 1 append the date and leave a marker as it stands.
// A marker at the very end gives just its own part, while text after it is dropped and the full
// date and time are put in: a_$TIME$_b becomes a_20240305_090807. Without a marker, values 2 and 3
// cut the name at a space and at its last dot, so a.b.c becomes a.b.
TEST(EntryArguments, OutputNameStamping) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so 124 and 2 mean March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 8;
    t.tm_sec = 7;
    struct Case {
        const char* name;
        int compat;
        const char* expected;
    } cases[] = {
        {"report_$DATE$", 2, "report_20240305"},
        {"report_$DATE$x", 2, "report_20240305_090807"},
        {"report_$TIME$", 2, "report_090807"},
        {"a_$TIME$_b", 2, "a_20240305_090807"},
        {"r_$DATE_TIME$", 2, "r_20240305_090807"},
        {"r_$DATE_TIME$.htm", 3, "r_20240305_090807"},
        {"report.html", 2, "report"},
        {"my report", 2, "my"},
        {"a.b.c", 2, "a.b"},
        {"plain", 0, "plain__03-05-2024"},
        {"report_$DATE$", 0, "report_$DATE$__03-05-2024"},
        {"report", 1, "report__03-05-2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stamp_output_name(c.name, c.compat, t), c.expected);
    }
}

// Finds whose folder a definition belongs to and strips the owner prefix from it. For
// ops#~fin/rpt/x.rpt the prefix sets ops and raises user_set, then the leading folder replaces the
// owner with fin, while the flag stays 1. An empty prefix leaves the flag 0. The img= mark is
// skipped in the search but stays in the text. A path starting with a separator names no owner, so
// the login user remains.
TEST(EntryArguments, DocumentTreeOwner) {
    struct Case {
        const char* definition;
        bool ok;
        std::string user;
        int user_set;
        std::string rest;
    } cases[] = {
        {"ops#~fin/rpt/x.rpt", true, "fin", 1, "fin/rpt/x.rpt"},
        {"ops#~x.rpt", true, "ops", 1, "x.rpt"},
        {"#~fin/rpt/x.rpt", true, "fin", 0, "fin/rpt/x.rpt"},
        {"img=mkt/x.cht", true, "mkt", 0, "img=mkt/x.cht"},
        {"img=mkt\\x.cht", true, "mkt", 0, "img=mkt\\x.cht"},
        {"img=x.cht", true, "login", 0, "img=x.cht"},
        {"/abs/fin/x.rpt", true, "login", 0, "/abs/fin/x.rpt"},
        {"\\abs\\x.rpt", true, "login", 0, "\\abs\\x.rpt"},
        {"sales.rpt", true, "login", 0, "sales.rpt"},
        {"fin\\rpt\\x.rpt", true, "fin", 0, "fin\\rpt\\x.rpt"},
        {"../etc/x", false, "login", 0, ""},
        {"./x", false, "login", 0, ""},
        {"a\\b/x.rpt", false, "login", 0, ""},
        {"img=/x.cht", false, "login", 0, ""},
        {"..#~x.rpt", false, "login", 0, ""},
        {"o\x01ps#~x.rpt", false, "login", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        // A new INPUT for each row, because the call writes the owner, the flag and the message
        // into it.
        INPUT in;
        in.user = "login";
        std::string def = c.definition;
        EXPECT_EQ(take_owner(&in, def), c.ok);
        // Checked for refused rows as well: a name that isn't plain must leave the login user and
        // the flag untouched.
        EXPECT_EQ(in.user, c.user);
        EXPECT_EQ(in.user_set, c.user_set);
        if (c.ok) EXPECT_EQ(def, c.rest);
        else EXPECT_NE(in.errmsg.find("not a plain file name"), std::string::npos);
    }
    INPUT in;
    std::string def = std::string(200, 'u') + "/x.rpt";
    EXPECT_TRUE(take_owner(&in, def));
    // An overlong owner is cut to 127 characters, not refused.
    EXPECT_EQ(in.user, std::string(127, 'u'));
}

// Whole batch runs from argument list to status line. The table shows how the run mode steers a
// job: 2 takes the login uncoded, 2, 3 and 4 write to the temporary area, 6 treats the definition
// as a query and keeps the extension of the output name, and 7 forces PDF. For a refused
// definition or output name the list of calls ends after the login, which shows that nothing was
// read or drawn.
TEST(EntryDispatch, BatchRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after program and home; "@login" is replaced by the coded login
        // What the fakes return for login, command script and reader; a negative value makes that
        // step fail.
        int connect_rc, get_command_rc, reader_rc;
        std::vector<std::string> calls;  // {H} stands for the home
        std::string out;
    } cases[] = {
        {"quoted definition, stamped name",
         {"@login", "\"a b", "c\"", "report_$DATE$", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)",
          "get_command({H}/drovenix/user/scott/rpt/a b c, pdf=0, user=scott, repname=report_20240305, tmp=0, "
          "out_type=0)"},
         "Schedule job ran successfully\n"},
        {"failing command script is a failed job",
         {"@login", "fin/rpt/x.rpt", "out.html", "3"},
         0, -1, 0,
         {"oci_connect(scott/tiger)",
          "get_command({H}/drovenix/user/fin/rpt/x.rpt, pdf=0, user=fin, repname=out, tmp=1, out_type=0)"},
         "Schedule job ran unsuccessfully\n"},
        {"owner named with #~",
         {"@login", "ops#~fin/rpt/x.rpt", "out", "5"},
         0, 0, 0,
         {"oci_connect(scott/tiger)",
          "get_command({H}/drovenix/user/fin/rpt/x.rpt, pdf=0, user=fin, repname=out, tmp=0, out_type=0)"},
         "Schedule job ran successfully\n"},
        {"run mode 2 takes the login as given",
         {"plain/pw", "x.rpt", "out", "2"},
         0, 0, 0,
         {"oci_connect(plain/pw)",
          "get_command({H}/drovenix/user/plain/rpt/x.rpt, pdf=0, user=plain, repname=out, tmp=1, out_type=0)"},
         "Schedule job ran successfully\n"},
        {"run mode 7 forces PDF",
         {"@login", "x.rpt", "out", "7"},
         0, 0, 0,
         {"oci_connect(scott/tiger)",
          "get_command({H}/drovenix/user/scott/rpt/x.rpt, pdf=1, user=scott, repname=out, tmp=0, out_type=4)"},
         "Schedule job ran successfully\n"},
        {"login failure ends the run",
         {"@login", "x.rpt", "out", "1"},
         -1, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Schedule job ran unsuccessfully\n"},
        {"parameter run, quotes keep a ;",
         {"@login", "fin/x.par;a='1;2';b=3", "out", "7"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "save_parameter(fin/x.par;a='1;2';b=3)",
          "parse_par(fin/x.par|a='1;2'|b=3, pdf=1)"},
         "Schedule job ran successfully\n"},
        {"parameter run failure",
         {"@login", "fin/x.ctr;a=1", "out", "1"},
         0, 0, -1,
         {"oci_connect(scott/tiger)", "save_parameter(fin/x.ctr;a=1)", "parse_par(fin/x.ctr|a=1, pdf=0)"},
         "Error: bad parameters(parse_par)\nSchedule job ran unsuccessfully\n"},
        {"parameterised chart",
         {"@login", "fin/c.car;a=1;b='x;y'", "out", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "save_parameter(fin/c.car;a=1;b='x;y')", "parse_car(fin/c.car|a=1|b='x|y')"},
         "Schedule job ran successfully\n"},
        {"presentation",
         {"@login", "fin/p.cmr;x=1", "out", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "save_parameter(fin/p.cmr;x=1)",
          "parsePresentationPar(fin/p.cmr, x=1, 0, '', scott/tiger)"},
         "Schedule job ran successfully\n"},
        {"presentation without parameters",
         {"@login", "sales.cmr", "out", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "save_parameter(sales.cmr)"},
         "Error: the presentation sales.cmr is run as \"sales.cmr;<run values>\" (the values may be empty)"
         "(parsePresentationPar)\nSchedule job ran unsuccessfully\n"},
        {"query mode keeps the output name",
         {"@login", "select * from emp", "q.csv", "6"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "process_query_list(0, repname=q.csv, sql=select * from emp)", "send_result"},
         "Schedule job ran successfully\n"},
        {"query mode failure",
         {"@login", "select * from emp", "q.csv", "6"},
         0, 0, -1,
         {"oci_connect(scott/tiger)", "process_query_list(0, repname=q.csv, sql=select * from emp)"},
         "Error: query failed(process_query_list)\nSchedule job ran unsuccessfully\n"},
        {"query mode refuses a path as output name",
         {"@login", "select 1", "../q.csv", "6"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the output name \"../q.csv\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n"},
        {"unsafe owner is refused",
         {"@login", "../etc/x.rpt", "out", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the document-tree owner \"..\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n"},
        {"definition climbing out of the user folders is refused",
         {"@login", "fin/../../etc/x", "out", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the definition path \"fin/../../etc/x\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n"},
        {"output name with a folder is refused",
         {"@login", "x.rpt", "a/b", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the output name \"a/b\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n"},
        {"empty output name is refused",
         {"@login", "x.rpt", ".html", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the output name \"\" is not a plain file name; the run is refused(main)\n"
         "Schedule job ran unsuccessfully\n"},
        {"recipients get the mail",
         {"@login", "x.rpt", "out", "1", "a@b.c"},
         0, 0, 0,
         {"oci_connect(scott/tiger)",
          "get_command({H}/drovenix/user/scott/rpt/x.rpt, pdf=0, user=scott, repname=out, tmp=0, out_type=0)",
          "send_mail(a@b.c)"},
         "Schedule job ran successfully\n"},
        {"recipient list with ; runs nothing, and says so",
         {"@login", "x.rpt", "out", "1", "a@b;c@d"},
         0, 0, 0,
         {"send_mail(a@b;c@d)"},
         "Error: the recipient list \"a@b;c@d\" holds \";\": nothing was run and no mail can be sent to it\n"
         "\nQUORSQL> "},
        {"output name with a listing separator is refused",
         {"@login", "x.rpt", "evil;fake|y", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)"},
         "Error: the output name \"evil;fake|y\" holds \";\" or \"|\", which separate the entries of listings; "
         "the run is refused(main)\nSchedule job ran unsuccessfully\n"},
        {"quote not closed",
         {"@login", "\"a", "b", "out", "1"},
         0, 0, 0,
         {},
         "Connection Failed:QUOR-0315:quorsql command error, number of command = 7 not 6 or 7.(main)\n\nQUORSQL> "},
        {"image chart of a chart definition without its folder: the tree is made",
         {"@login", "img=mkt/x.cht", "pic", "1"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "parse_img(mkt/x.cht)", "gen_image_chart({H}/drovenix/user/mkt/chart/{P}, pic.sh)"},
         "\nSchedule job ran successfully\n"},
        {"image chart of a chart definition",
         {"@login", "img=mkt/x.cht", "pic", "3"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "parse_img(mkt/x.cht)", "gen_image_chart({H}/drovenix/tmp/{P}, pic.sh)"},
         "Schedule job ran successfully\n"},
        {"image chart reader failure",
         {"@login", "img=mkt/x.cht", "pic", "3"},
         0, 0, -1,
         {"oci_connect(scott/tiger)", "parse_img(mkt/x.cht)"},
         "Error: no chart(parse_img)\nSchedule job ran unsuccessfully\n"},
        {"image chart of a parameterised chart",
         {"@login", "img=mkt/c.car;a=1", "pic", "4"},
         0, 0, 0,
         {"oci_connect(scott/tiger)", "save_parameter(img=mkt/c.car;a=1)", "set_java_path({H}/drovenix/tmp/{P})",
          "parse_car_img(img=mkt/c.car|a=1)", "gen_image_chart({H}/drovenix/tmp/{P}, pic.sh)"},
         "Schedule job ran successfully\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row, so no key, folder or output of an earlier run can affect the
        // next one.
        TempHome home;
        std::filesystem::create_directories(home.dir / "drovenix/tmp");
        Fakes fakes;
        // Set after the fakes are installed, because installing them replaces the recorder and
        // would wipe these codes.
        rec.connect_rc = c.connect_rc;
        rec.get_command_rc = c.get_command_rc;
        rec.reader_rc = c.reader_rc;
        std::vector<std::string> args = {"quorsql", home.path()};
        for (const auto& a : c.args) args.push_back(a == "@login" ? std::string("@") : a);
        // The codec key comes from the home's key file, read by the run itself.
        std::string out;
        {
            int key = 0;
            ASSERT_EQ(cookie_init(&key, home.path()), 0);
            for (auto& a : args)
                if (a == "@") a = coded("scott/tiger");
            out = run(args);
        }
        std::vector<std::string> expected;
        // Works on a copy, as the table is const, and replaces each {H} in the text by the path of
        // this row's home.
        for (std::string call : c.calls) {
            for (auto at = call.find("{H}"); at != std::string::npos; at = call.find("{H}"))
                call.replace(at, 3, home.path());
            expected.push_back(call);
        }
        // {P}: the image chart's private folder beside its output, which has a random name.
        static const std::regex private_folder(R"(/\.pic\.gif\.part-[A-Za-z0-9]{6})");
        // Turns a folder such as /.pic.gif.part-Ab12Cd into /{P} in the recorded calls, so a
        // random name can be compared with the fixed table.
        for (std::string& call : rec.calls) call = std::regex_replace(call, private_folder, "/{P}");
        EXPECT_EQ(rec.calls, expected);
        EXPECT_EQ(out, c.out);
    }
}

// The fake drawing service read the script back from disk, so this checks the text really written.
// The path stands in single quotes, which lets the shell take a home with spaces as one word. A
// .cht definition doesn't go through set_java_path, hence the script has no interpreter line.
TEST(EntryDispatch, ImageScriptStartsInTheServerFolder) {
    TempHome home;
    std::filesystem::create_directories(home.dir / "drovenix/tmp");
    Fakes fakes;
    int key = 0;
    ASSERT_EQ(cookie_init(&key, home.path()), 0);
    run({"quorsql", home.path(), coded("scott/tiger"), "img=mkt/x.cht", "pic", "3"});
    EXPECT_EQ(rec.script_text, "cd '" + home.path() + "/server'\n");
}

// What an image chart leaves for the image-chart run (its private picture folder, the pictures
// to wait for) is its run's: a run that ends without drawing takes the folder with it, and the
// next run in the process waits for its own pictures only.
TEST(EntryDispatch, ImageChartPicturesBelongToTheirRun) {
    TempHome home;
    std::filesystem::create_directories(home.dir / "drovenix/tmp");
    Fakes fakes;
    int key = 0;
    ASSERT_EQ(cookie_init(&key, home.path()), 0);
    // Static, so that the fakes below can reach them without a capture.
    static std::string drawn_in;
    static std::vector<std::string> waited_for;
    // The reader asks for its picture, as the chart engine does; a failing one ends the run
    // before anything is drawn.
    command_services().parse_img = [](INPUT* p, std::string_view name, int) {
        drawn_in = chart_image_folder(p);
        add_expected_picture(p, std::string(name) + ".gif");
        if (rec.reader_rc < 0) p->errmsg = "Error: no chart";
        return rec.reader_rc;
    };
    command_services().gen_image_chart = [](INPUT* p, File& script, std::string_view, std::string_view) {
        script.close();
        // Keeps the names this run was told to wait for. The result then depends on the picture
        // folder having been handed over: without one the fake returns -1 and the second run
        // couldn't report success.
        waited_for = take_expected_pictures(p);
        return take_picture_stage(p) != nullptr ? 0 : -1;
    };
    const std::string login = coded("scott/tiger");
    rec.reader_rc = -1;
    EXPECT_EQ(run({"quorsql", home.path(), login, "img=mkt/first.cht", "first", "3"}),
              "Error: no chart(parse_img)\nSchedule job ran unsuccessfully\n");
    // The reader must really have received a folder. An empty path doesn't exist either, so the
    // next check would pass without testing anything.
    ASSERT_FALSE(drawn_in.empty());
    EXPECT_FALSE(std::filesystem::exists(drawn_in)) << drawn_in;

    rec.reader_rc = 0;
    EXPECT_EQ(run({"quorsql", home.path(), login, "img=mkt/second.cht", "second", "3"}),
              "Schedule job ran successfully\n");
    // A name left behind by the failed run would appear here as a second entry, mkt/first.cht.gif.
    EXPECT_EQ(waited_for, std::vector<std::string>{"mkt/second.cht.gif"});
}

// A failure printed by one run is that run's: the next run in the process reports its own
// outcome and its own reason.
TEST(EntryDispatch, PrintedFailureBelongsToItsRun) {
    TempHome home;
    Fakes fakes;
    int key = 0;
    ASSERT_EQ(cookie_init(&key, home.path()), 0);
    // The same arguments serve three runs in one process, so a difference in output can come only
    // from the reader's result or from state kept between the runs.
    const std::vector<std::string> args = {"quorsql", home.path(), coded("scott/tiger"), "fin/x.par;a=1", "out", "1"};
    rec.reader_rc = -1;
    EXPECT_EQ(run(args), "Error: bad parameters(parse_par)\nSchedule job ran unsuccessfully\n");
    rec.reader_rc = 0;
    EXPECT_EQ(run(args), "Schedule job ran successfully\n");
    // A run that fails without a message of its own gives only where it failed.
    command_services().parse_par = [](INPUT*, char**, int, int, std::string_view, int) { return -1; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), "(parse_par)\nSchedule job ran unsuccessfully\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorsql: (parse_par)\n");
}

// With RECORD_BATCH_FILES=y in the configuration, a batch run opens the repository session right
// after the database login, so it is the second call. The fake refuses that session, and the
// outcome of the job isn't checked here.
TEST(EntryDispatch, RepositorySessionForRecordedBatchFiles) {
    TempHome home;
    home.config("CGIPATH=/cgi-bin\nCLASSPATH=/c\nJAVAPATH=/j\nRECORD_BATCH_FILES=y\n");
    Fakes fakes;
    int key = 0;
    ASSERT_EQ(cookie_init(&key, home.path()), 0);
    run({"quorsql", home.path(), coded("scott/tiger"), "x.rpt", "out", "1"});
    // Guards the index below: with fewer than two calls the test stops instead of reading past the
    // end.
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1], "UMconnect");
}

// Started with just a home, the program reads commands in a loop. The first call returns 0 with
// the connect state, so the entry function logs in with the text after "connect "; the second
// returns 0 and the loop goes on; the third returns 1 and ends it. The empty path in the recorded
// calls marks an interactive read, not a script file.
TEST(EntryDispatch, InteractiveLoop) {
    TempHome home;
    Fakes fakes;
    // get_command: first a "connect" command, then an ordinary one, then "exit"
    static int step;
    // The counter is static and outlives the test body, so it is reset for a repeated run in the
    // same process.
    step = 0;
    command_services().get_command = [](INPUT* p, std::string_view path, int) {
        rec.calls.push_back("get_command(" + std::string(path) + ")");
        ++step;
        if (step == 1) {
            p->state = STATE_CONNECT;
            p->sql = "connect scott/tiger@db";
            return 0;
        }
        p->state = STATE_NONE;
        return step == 2 ? 0 : 1;
    };
    std::string out = run({"quorsql", "QUORHOME=" + home.path()});
    std::vector<std::string> expected = {"get_command()", "oci_connect(scott/tiger@db)", "get_command()",
                                         "get_command()"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(out, "\nQUORSQL> ");
}

// A run cut short by a signal is a failed run: the exit status says so, and a batch caller
// still reads the failed status line (written from the handler).
TEST(EntrySignals, SignalEndsTheRunAsAFailure) {
    TempHome home;  // made before the fork, removed by this process
    const std::string out_file = home.path() + "/stdout";
    int key = 0;
    ASSERT_EQ(cookie_init(&key, home.path()), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGABRT}) {
        SCOPED_TRACE(sig);
        // Static because the fakes capture nothing. The child process inherits the value set just
        // before it starts.
        static int raised;
        raised = sig;
        // The statement runs in a child process, so neither the signal nor the exit reaches the
        // test program. The expected status is 128 plus the signal number, for example 143 for
        // SIGTERM, which is 15. Code 3 would mean that the run returned normally.
        EXPECT_EXIT(
            {
                Fakes fakes;
                command_services().get_command = [](INPUT* p, std::string_view, int) {
                    p->connected = 1;  // a database call is running
                    std::raise(raised);
                    return 1;
                };
                run({"quorsql", "QUORHOME=" + home.path()});
                std::exit(3);  // not reached: the handler ends the process
            },
            testing::ExitedWithCode(128 + sig), "");
        if (sig == SIGPIPE) continue;  // nobody reads a closed pipe
        // Removes the text of the previous signal, so a child that writes nothing can't pass on an
        // old status line.
        std::remove(out_file.c_str());
        auto batch_run = [&] {
            Fakes fakes;
            command_services().get_command = [](INPUT* p, std::string_view, int) {
                p->connected = 1;
                std::raise(raised);
                return 1;
            };
            // The handler ends the child, so its output has to go to a file that the parent can
            // read afterwards. Code 4 tells a file that couldn't be opened from a run that wasn't
            // interrupted.
            if (std::freopen(out_file.c_str(), "w", stdout) == nullptr) std::exit(4);
            std::vector<std::string> args = {"quorsql", home.path(), coded("scott/tiger"), "x.rpt", "out", "1"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // Called directly and not through run(), whose stdout capture would take the text away
            // from the file.
            quorsql_main(static_cast<int>(args.size()), argv.data());
            std::exit(3);
        };
        EXPECT_EXIT(batch_run(), testing::ExitedWithCode(128 + sig), "");
        std::ifstream in(out_file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The status line stands on a line of its own, once.
        const std::size_t at = text.find("Schedule job ran unsuccessfully\n");
        EXPECT_TRUE(at != std::string::npos && (at == 0 || text[at - 1] == '\n')) << text;
        // In the failed line "successfully" starts 19 characters in, after "Schedule job ran un".
        // Finding its first occurrence exactly there shows that no success line was written
        // earlier.
        EXPECT_EQ(text.find("successfully"), at + 19) << text;
    }
}
