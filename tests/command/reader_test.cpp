// The definition readers against recording stand-ins of the engines: their keyword tables,
// their messages, the hand-off at the end keyword, and the image chart command line.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "command/image_command.h"
#include "command/params.h"
#include "command_fixture.h"
#include "core/safe_name.h"

namespace {

// Names the reader a table row is meant for; car and car_img differ in that the second gets its
// name with an img= prefix.
enum class R { rpt, cht, par, car, car_img, img };

// Puts recording functions into the shared services before a reader runs. They capture nothing, so
// they log through record(), and each returns 0 so that the reader carries on as after a success.
// The cross-tab and cube entries also log the state, because several start keywords lead to the
// same engine and the state shows which code the reader handed over.
struct Readers : Interpreter {
    Readers() {
        CommandServices& s = command_services();
        s.set_frame_button = [](INPUT*, std::string_view name, int member) {
            record("set_frame_button(" + std::string(name) + ", " + std::to_string(member) + ")");
            return 0;
        };
        s.execute_temporary_table = [](INPUT*, std::string_view statement, std::string_view name) {
            record("temptab(" + std::string(statement) + ", " + std::string(name) + ")");
            return 0;
        };
        s.process_crosstab = [](INPUT* p, int m) {
            record("process_crosstab(state=" + std::to_string(code_value(p->state)) + ", member=" + std::to_string(m) + ")");
            return 0;
        };
        s.process_cube = [](INPUT* p, int m) {
            record("process_cube(state=" + std::to_string(code_value(p->state)) + ", row_num=" + std::to_string(p->row_num) +
                   ", member=" + std::to_string(m) + ")");
            return 0;
        };
    }
    // Binary mode keeps line ends exactly as the table spells them, and truncation lets a second
    // write replace the first. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before a reader opens the file.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(path("drovenix/user/demo/rpt/" + name), std::ios::binary | std::ios::trunc) << text;
    }
    // Runs a reader on the definition name and its run values.
    int run(R reader, const std::string& name, std::vector<std::string> values = {}, int member = 0,
            int force = 0) {
        // The strings own the text and argv only points into them, so items must not grow or be
        // reassigned once the pointers are taken. The definition name is argument 0 and the run
        // values follow it.
        std::vector<std::string> items{name};
        items.insert(items.end(), values.begin(), values.end());
        std::vector<char*> argv;
        for (std::string& s : items) argv.push_back(s.data());
        int argc = static_cast<int>(argv.size());
        switch (reader) {
        // This reader, like parse_cht and parse_img, takes the name and member alone, so values
        // given in a row for one of them would be ignored. The force argument reaches parse_par
        // only.
        case R::rpt: return parse_rpt(&in, name, member);
        case R::cht: return parse_cht(&in, name, member);
        case R::par: return parse_par(&in, argv.data(), argc, member, "", force);
        case R::car: return parse_car(&in, argv.data(), argc, member, "");
        case R::car_img: {
            // Assigning a longer text can move the string's buffer, so argv[0] is taken again
            // afterwards. For m.def the reader sees img=m.def.
            items[0] = "img=" + name;
            argv[0] = items[0].data();
            return parse_car_img(&in, argv.data(), argc, member, "");
        }
        case R::img: return parse_img(&in, name, member);
        }
        return 0;
    }
};

const char* reader_name(R r) {
    switch (r) {
    case R::rpt: return "parse_rpt";
    case R::cht: return "parse_cht";
    case R::par: return "parse_par";
    case R::car: return "parse_car";
    case R::car_img: return "parse_car_img";
    case R::img: return "parse_img";
    }
    return "";
}

// Ends each call with a newline, so comparing the result with one text checks the number and order
// of the calls as well as their contents. An empty log gives an empty text.
std::string joined(const std::vector<std::string>& calls) {
    std::string s;
    for (const std::string& c : calls) s += c + "\n";
    return s;
}

}  // namespace

// Each row must end in -1 with error set and the exact message, including any trailing blank or
// newline. The code in the message differs from reader to reader for the same mistake, so a row
// also shows which reader spoke. An empty line counts as an unknown command, and a definition
// without its end line is refused even though its statement is complete.
TEST(DefinitionReaders, RefusalsAndTheirMessages) {
    struct Case {
        R reader;
        const char* definition;  // nullptr: no file
        std::vector<std::string> values;
        // Some refusals hold only inside a compound page: repstyle=1 is refused for parse_par with
        // 1 here, while the same definition with 0 runs the list engine in SettingsAndHandOff.
        int compound;
        std::string errmsg;
    } cases[] = {
        {R::rpt, nullptr, {}, 1, "Error: QUOR-0265: m.def Not Found"},
        {R::cht, nullptr, {}, 1, "Error: QUOR-0232: m.def Not Found"},
        {R::par, nullptr, {}, 0, "Error: QUOR-0242: m.def Not Found"},
        {R::car, nullptr, {}, 0, "Error: QUOR-0224: m.def Not Found"},
        {R::car_img, nullptr, {}, 0, "Error: QUOR-0515: m.def Not Found "},
        {R::img, nullptr, {}, 0, "Error: QUOR-0237: m.def Not Found(parse_img)"},
        {R::rpt, "report-start\n\nreport-end\n", {}, 1, "Error: QUOR-0283: Internal error, Unknown Command: \n"},
        {R::cht, "chart-start\n\nchart-end\n", {}, 1, "Error: QUOR-0236: Internal error, Unknown Command: \n"},
        {R::par, "para-start\n\npara-end\n", {}, 0, "Error: QUOR-0264: Internal error, Unknown Command: \n"},
        {R::car, "pcht-start\n\npara-end\n", {}, 0, "Error: QUOR-0222: Internal error, Unknown Command: \n"},
        {R::rpt, "report-start\nrow_num=0\nreport-end\n", {}, 1,
         "Error: QUOR-0278: Can't generate report or chart with negative number of rows\n"},
        {R::car, "pcht-start\nrow_num=0\npara-end\n", {}, 0,
         "Error: QUOR-0227: Can't generate report or chart with negative number of rows\n"},
        {R::rpt, "report-start\nrepstyle=1\nreport-end\n", {}, 1,
         "Error: QUOR-0282: Can't generate CSV format in compound html file\n"},
        {R::par, "para-start\nrepstyle=1\npara-end\n", {}, 1,
         "Error: QUOR-0244: Can't generate CSV format in compound html file\n"},
        {R::par, "para-start\npara-end\n", {"&REGION"}, 0,
         "Error: QUOR-0243: User error, Input parameter format error: &REGION  "},
        {R::car, "pcht-start\npara-end\n", {"&REGION"}, 0,
         "Error: QUOR-0225: User error, Input parameter format error: &REGION "},
        {R::par, "para-start\nuser_max_rows=5\npara-end\n", {}, 0,
         "Error: QUOR-0264: Internal error, Unknown Command: user_max_rows=5\n"},
        {R::car_img, "pcube-start\npara-end\n", {}, 0,
         "Error: QUOR-0523: Internal error, Unknown Command: pcube-start\n"},
        {R::cht, "chart-start\ncombo_chart\nchart-end\n", {}, 1,
         "Error: QUOR-0234: Combo Chart can't ran on 3D, only 2D allows\n"},
        {R::car, "pcht-start\ncombo_chart\npara-end\n", {}, 0,
         "Error: QUOR-0226: Combo Chart can't ran on 3D, only 2D allows\n"},
        {R::cht, "chart-start\nmapfile=world.map\nchart-end\n", {}, 1,
         "Error: QUOR-0235: Map Chart can't generate on 3D, only 2D allows\n"},
        {R::img, "chart-start\nmapfile=world.map\nchart-end\n", {}, 0,
         "Error: QUOR-0240: Map Chart can't generate on 3D, only 2D allows\n"},
        {R::cht, "chart2d-start\nmapfile=../../../etc/world.map\nchart-end\n", {}, 1, "Error: invalid document path\n"},
        {R::car, "pcht2d-start\npmfile=../x.pm\npara-end\n", {}, 0, "Error: invalid document path\n"},
        // The parameter file is named in the shared template folder: "user/" opens no other folder.
        {R::img, "chart2d-start\npmfile=../user/bob/rpt/secret.rpt\nchart-end\n", {}, 0, "Error: invalid document path\n"},
        {R::cht, "chart2d-start\npmfile=sub/p.pm\nchart-end\n", {}, 1, "Error: invalid document path\n"},
        {R::img, "chart2d-start\nchartemplate=user/../../x\nchart-end\n", {}, 0, "Error: invalid document path\n"},
        {R::par, "para-start\nstartqry=select 1 from dual\n", {}, 0,
         "Error: the definition m.def ends without its end line (para-end)\n"},
        {R::rpt, "report-start\nstartqry=select 1 from dual\n", {}, 1,
         "Error: the definition m.def ends without its end line (query-end, csv-end, report-end or cross-end)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reader_name(c.reader)) + ": " + (c.definition ? c.definition : "(no file)"));
        Readers t;
        t.in.repname = "out";
        // A null definition writes nothing, so the reader meets a missing file; an empty string
        // would have created an empty one.
        if (c.definition) t.write("m.def", c.definition);
        t.in.compound = c.compound;
        EXPECT_EQ(t.run(c.reader, "m.def", c.values), -1);
        EXPECT_EQ(t.in.errmsg, c.errmsg);
        EXPECT_EQ(t.in.error, 1);
        // The list, cube and cross-tab engines are logged under names that start with process_, so
        // finding no such text shows that the refusal came before the hand-off. The whole log is
        // printed on failure.
        EXPECT_EQ(joined(t.calls).find("process_"), std::string::npos) << joined(t.calls);
    }
}

// What each reader does differently from the interpreter, seen in the run context and in
// the calls it makes.
TEST(DefinitionReaders, SettingsAndHandOff) {
    struct Case {
        const char* what;
        R reader;
        std::string definition;
        std::vector<std::string> values;
        // Rows fill these five numbers by position, so changing their order would shift every row
        // without a compile error. In the row with the pre and post calls, 1, 0, 0, 100, 0 means a
        // compound run with user_max_rows at 100 and no frame, member or force.
        int compound, frame, member, user_max_rows, force;
        std::string calls;
        // Optional: a row that passes nullptr gives an empty function, which the loop tests before
        // calling.
        std::function<void(const INPUT&)> check;
    } cases[] = {
        {"two numfmt lines make one text; startqry over two lines is one statement", R::rpt,
         "report-start\nnumfmt=1|2;\nnumfmt=3|4\nstartqry=select ename,\nstartqry= job from emp;\nrep-align=2\nreport-end\n",
         {}, 1, 0, 3, 0, 0, "process_report_list(sql=select ename,job from emp, row_num=0)\n",
         [](const INPUT& in) {
             // The first line already ends in a semicolon, so 1|2; and 3|4 join without a second
             // one. The statement lines are trimmed as they are joined and the final semicolon is
             // cut, which gives "select ename,job from emp" in the call log.
             EXPECT_EQ(in.numfmt, "1|2;3|4");
             // The rep-align=2 line is accepted, yet the setting keeps its starting value.
             EXPECT_EQ(in.rep_align, 0);
         }},
        {"a statement ending in ';' loses it after the next line", R::rpt,
         "query-start\nstartqry=select 1 from dual;\ncsv_header=0\nquery-end\n", {}, 1, 0, 0, 0, 0,
         "process_query_list(sql=select 1 from dual, row_num=0)\n", nullptr},
        {"user_max_rows sets the value-list limit and leaves the row cap", R::rpt,
         "report-start\nuser_max_rows=50\nreport-end\n", {}, 1, 0, 0, 0, 0,
         "process_report_list(sql=, row_num=0)\n", [](const INPUT& in) { EXPECT_EQ(in.max_return_rows, 50); }},
        {"cross-start with a trailing blank starts a cross-tab; frame button first", R::rpt,
         "cross-start \ncross-end\n", {}, 0, 1, 2, 0, 0,
         "set_frame_button(m, 2)\nprocess_crosstab(state=81, member=2)\n", nullptr},
        {"a compound CSV member ending with csv-end runs the list engine", R::rpt,
         "csv-start\nstartqry=select 1 from dual\ncsv-end\n", {}, 1, 0, 0, 0, 0,
         "process_query_list(sql=select 1 from dual, row_num=0)\n", nullptr},
        {"report-end: row cap, pre and post calls around the engine", R::rpt,
         "report-start\nrow_num=500\nspblk=demo.p1(&X)\nspblkpost=demo.p2\nreport-end\n", {}, 1, 0, 0, 100, 0,
         "plsql1(demo.p1(&X), pre=, post=)\nprocess_report_list(sql=, row_num=100)\nplsql2(demo.p2, pre=, post=)\n",
         nullptr},
        {"office97 stays 0, two hier lines are one text", R::cht,
         "cube-start\noffice97=1\nhier=a;\nhier=b\nrow_num=500\ncube-end\n", {}, 1, 0, 4, 100, 0,
         "process_cube(state=27, row_num=500, member=4)\n", [](const INPUT& in) {
             // The office97=1 line is accepted without effect. The expected call also shows that
             // row_num stays 500 for the cube although user_max_rows is 100, unlike the report row
             // above, where 500 becomes 100.
             EXPECT_EQ(in.office97, 0);
             EXPECT_EQ(in.hier, "a;b");
         }},
        {"a second startqry line replaces the first", R::cht,
         "chart2d-start\nstartqry=select a, b from t\nstartqry=select c, d from u\nchart-end\n", {}, 1, 0, 0, 0, 0,
         "process_chart_list(sql=select c, d from u, row_num=0)\n", nullptr},
        {"chart2d with a map file runs the chart engine", R::cht,
         "chart2d-start\nmapfile=world.map\nstartqry=select a, b from t\nchart-end\n", {}, 1, 0, 0, 0, 0,
         "process_chart_list(sql=select a, b from t, row_num=0)\n",
         [](const INPUT& in) { EXPECT_EQ(in.mapfile, "world.map"); }},
        {"run values selected and substituted; force keeps out_type 4", R::par,
         "para-start\nout_type=1\nstartqry=select * from sales where region = &REGION\nparamval=&REGION='WEST'\npara-end\n",
         {"&REGION='EAST'", "&YEAR=2004"}, 0, 0, 0, 0, 1,
         "javareport=0\nbuild_cache_data(sql=select * from sales where region = 'EAST', row_num=0)\n",
         [](const INPUT& in) {
             // The run value 'EAST' wins over the 'WEST' of the paramval line, and &YEAR=2004 is
             // left out because the statement has no &YEAR.
             EXPECT_EQ(in.params, "&REGION='EAST'");
             // With force set, the definition's out_type=1 line does not take hold. The output
             // kind also decides the hand-off: the statement goes to build_cache_data after a
             // javareport call, not to process_report_list as in the next row.
             EXPECT_EQ(in.out_type, OUT_PDF);
         }},
        {"without run values the definition's own default is used", R::par,
         "para-start\nstartqry=select * from sales where region = &REGION\nparamval=&REGION='WEST'\npara-end\n", {}, 0,
         0, 0, 0, 0, "process_report_list(sql=select * from sales where region = 'WEST', row_num=0)\n", nullptr},
        {"two startqry lines are one statement, each line trimmed", R::par,
         "para-start\nstartqry=select a,\nstartqry=  b from t \npara-end\n", {}, 0, 0, 0, 0, 0,
         "process_report_list(sql=select a,b from t, row_num=0)\n", nullptr},
        {"a parameterised cross-tab runs as 81 outside presentations", R::par, "pcross-start\npara-end\n", {}, 0, 0, 0,
         0, 0, "process_crosstab(state=81, member=0)\n", nullptr},
        {"drill=1 makes a drill-down report", R::par, "para-start\ndrill=1\npara-end\n", {}, 0, 0, 0, 0, 0,
         "process_drill_report(sql=, row_num=0)\n", nullptr},
        {"style 1 outside presentations runs the list engine", R::par, "para-start\nrepstyle=1\npara-end\n", {}, 0, 0,
         0, 0, 0, "process_query_list(sql=, row_num=0)\n", nullptr},
        {"two startqry lines joined without a blank; 50 stays under the cap", R::car,
         "pcht2d-start\nstartqry=select a,\nstartqry=b from t\nrow_num=50\npara-end\n", {}, 0, 0, 0, 100, 0,
         "process_chart_list(sql=select a,b from t, row_num=50)\n", nullptr},
        {"a ';' inside a literal cuts the statement there", R::car,
         "pcht2d-start\nstartqry=select 'a;b' from t\nyformat=3\npara-end\n", {}, 0, 0, 0, 0, 0,
         "process_chart_list(sql=select 'a, row_num=0)\n", nullptr},
        {"pcube-start runs the cube engine as 27; run values outrank paramval", R::car,
         "pcube-start\nstartqry=select &A from t\nparamval=&A=1\ncsvdelimiter=TAB\nsorting=sideways\npara-end\n",
         {"&A=2"}, 0, 0, 0, 0, 0, "process_cube(state=27, row_num=0, member=0)\n", [](const INPUT& in) {
             // The run value 2 is used in place of the default 1, so the order of the two sources
             // matters here as it does for parse_par.
             EXPECT_EQ(in.sql, "select 2 from t");
             // The word TAB is turned into the tab character itself, not stored as three letters.
             EXPECT_EQ(in.csvdelimiter, "\t");
             // A word where a number is expected gives 0 and is not refused.
             EXPECT_EQ(in.sorting, 0);
         }},
        {"combo_chart after nogroup is ignored; 500 capped to 100", R::car,
         "pcht-start\nnogroup\ncombo_chart\nrow_num=500\npara-end\n", {}, 0, 0, 0, 100, 0,
         "process_chart_list(sql=, row_num=100)\n", [](const INPUT& in) { EXPECT_EQ(in.combo_chart, 0); }},
        {"temptab: run values put in once, never searched again", R::car,
         "pcht2d-start\ntemptab=create table tt as select &A, &B from t|~tt|~\npara-end\n", {"&A=&B", "&B=7"}, 0, 0,
         0, 0, 0, "temptab(create table tt as select '&B', 7 from t, tt)\nprocess_chart_list(sql=, row_num=0)\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reader_name(c.reader)) + ": " + c.what);
        Readers t;
        t.in.max_return_rows_cfg = 1000;
        t.write("m.def", c.definition);
        t.in.compound = c.compound;
        t.in.frame = c.frame;
        // This limit lowers a row_num that is above it and leaves a smaller one: with 100,
        // parse_car turns 500 into 100 and keeps 50. It is set on the context before the run, as
        // the readers take it from there, whereas member and force are passed as arguments.
        t.in.user_max_rows = c.user_max_rows;
        testing::internal::CaptureStdout();
        int rc = t.run(c.reader, "m.def", c.values, c.member, c.force);
        // The capture ends before the first check, because a failing check prints to standard
        // output itself and would land in the captured text. It must also end on each pass, since
        // the test library allows one capture of a stream at a time.
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0) << t.in.errmsg;
        EXPECT_EQ(out, "");
        EXPECT_EQ(joined(t.calls), c.calls);
        if (c.check) c.check(t.in);
    }
}

// The definitions here are well formed; what fails is the procedure call before the engine or the
// engine itself. Either way the reader must return -1, set error and keep the message of the step
// that failed.
TEST(DefinitionReaders, FailuresAfterTheFileIsReadAreFailedRuns) {
    struct Case {
        R reader;
        std::string definition;
        int plsql, engine;
        // The message names the engine that was reached, so it also pins the choice: repstyle=12
        // leads parse_rpt to process_drill_to_style and parse_par to process_drill_report.
        std::string errmsg;
    } cases[] = {
        {R::rpt, "report-start\nspblk=demo.p1\nreport-end\n", -1, 0, "Error: call failed\n"},
        {R::par, "para-start\nspblk=demo.p1\npara-end\n", -1, 0, "Error: call failed\n"},
        {R::car, "pcht2d-start\nspblk=demo.p1\npara-end\n", -1, 0, "Error: call failed\n"},
        {R::cht, "chart2d-start\nspblk=demo.p1\nchart-end\n", -1, 0, "Error: call failed\n"},
        {R::rpt, "report-start\nrepstyle=12\nreport-end\n", 0, -1, "Error: process_drill_to_style failed\n"},
        {R::par, "para-start\nrepstyle=12\nsubstyle=1;2|5\npara-end\n", 0, -1, "Error: process_drill_report failed\n"},
        {R::img, "chart2d-start\nchart-end\n", 0, -1, "Error: process_chart_list failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reader_name(c.reader)) + ": " + c.definition);
        Readers t;
        t.in.repname = "out";
        t.in.compound = 1;
        t.write("m.def", c.definition);
        g_plsql_result = c.plsql;
        g_engine_result = c.engine;
        testing::internal::CaptureStdout();
        EXPECT_EQ(t.run(c.reader, "m.def"), -1);
        // A failure prints nothing; the text is left in errmsg for the caller to show.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(t.in.errmsg, c.errmsg);
        EXPECT_EQ(t.in.error, 1);
    }
}

namespace {

// Runs the command line through sh into a program that prints its arguments one a line.
std::vector<std::string> words_of(const std::string& line, const std::filesystem::path& dir) {
    // The printer writes one argument a line, so an argument that held a newline would come back
    // as two words. The tables therefore use values without one.
    const std::filesystem::path printer = dir / "argv.sh";
    std::ofstream(printer) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
    // The command line starts the printer by its path, which needs execute permission; a newly
    // written file normally lacks it.
    std::filesystem::permissions(printer, std::filesystem::perms::owner_all);
    const std::filesystem::path script = dir / "run.sh";
    // The line goes into a script instead of straight into the command for system(), so its
    // quoting is read by the shell once, as a script line, and is not mixed with the redirection
    // added below.
    std::ofstream(script) << line << "\n";
    std::string cmd = "sh " + shell_quote(script.string()) + " > " + shell_quote((dir / "words").string());
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> words;
    std::ifstream in(dir / "words");
    // An empty argument leaves an empty line and so an empty word, which keeps a field that should
    // not be there visible in the comparison.
    for (std::string w; std::getline(in, w);) words.push_back(w);
    return words;
}

}  // namespace

// The fields are compared after a real shell has split the line, so wrong quoting shows up as
// extra, missing or altered words. Without a template the name comes from the chart, as pie2D or
// default3D. The template user/mine.tpl moves the folder to the user's chart folder and loses its
// ending. A pmfile adds one word after "--", while none adds no word.
TEST(ImageChartReaders, CommandLineWordByWord) {
    struct Case {
        const char* what;
        R reader;
        std::string definition;
        std::vector<std::string> values;
        std::vector<std::string> words;  // from the engine class on
    } cases[] = {
        {"2-D pie, format from the axis code", R::img,
         "chart2d-start\ncharttype=pie\nyformat=7\nreptitle=Sales\nchart-end\n", {},
         {"quorvmb.Plot2DKit.Plot2DEngine", "@H/drovenix/chartemplate", "pie2D", "@D/drovenix/user/demo/chart/out", "#+#+-$##,$##,$###+#+10#+#+", "--",
          ";12,0,-,-,-"}},
        {"a template of the user's own, parameter file set, format line", R::car_img,
         "pcht2d-start\nchartemplate=user/mine.tpl\npmfile=p.pm\nformat=##.#\naxis3=\nhinside=1\nreptitle=T\npara-end\n",
         {},
         {"quorvmb.Plot2DKit.Plot2DEngine", "@H/drovenix/user/demo/chart", "mine", "@D/drovenix/user/demo/chart/out", "T#+#+#+#+##.##+#+", "--",
          "@D/drovenix/chartemplate/p.pm", ";13,0,-,-,-"}},
        {"pmfile none, 3-D, title with shell characters", R::car_img,
         "pcht-start\npmfile=none\nhinside=1\nreptitle=a\"b$c`d\\e'f\npara-end\n", {"&T=1"},
         {"quorvmb.PlotKit.PlotEngine", "@H/drovenix/chartemplate", "default3D", "@D/drovenix/user/demo/chart/out",
          "a\"b$c`d\\e'f#+#+#+#+12#+#+", "--", ";12,-2,-,-,-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reader_name(c.reader)) + ": " + c.what);
        Readers t;
        // Home gets a folder of its own, so a word built from dochome by mistake would differ from
        // the expected one.
        t.in.home = t.path("h").string();
        t.in.repname = "out";
        // The blank in this path and the one in the class path must survive as part of one word
        // each. The option is given as classpath and is expected to come out as -classpath, so the
        // dash is added on the way.
        t.in.javapath = "/usr/bin/java x";
        t.in.java_cp_option = "classpath";
        t.in.classpath = "/a b/c.jar";
        t.write("m.def", c.definition);
        const std::filesystem::path script = t.path("script.sh");
        t.in.image_script.open(script.string(), "w");
        ASSERT_TRUE(t.in.image_script);
        std::filesystem::create_directories(t.path("drovenix/user/demo/chart"));
        std::ofstream(t.path("drovenix/user/demo/chart/out.gif")) << "old picture";
        int rc = t.run(c.reader, "m.def", c.values);
        // Closing flushes the buffered line to disk; reading the script earlier could give an
        // empty or partial text.
        t.in.image_script.close();
        ASSERT_EQ(rc, 0) << t.in.errmsg;
        // The previous picture stays until a new one is drawn whole.
        EXPECT_EQ(read_text(t.path("drovenix/user/demo/chart/out.gif")), "old picture");
        std::string line = read_text(script);
        ASSERT_FALSE(line.empty());
        // The line is left unfinished, with a closing blank and no newline, so words_of adds the
        // newline when it writes its script.
        EXPECT_EQ(line.back(), ' ');
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The shell treats two blanks like one, so the word comparison below can't see this
        // spacing and the raw text is checked instead.
        const bool two_blanks_after_class = line.find("Engine'  '") != std::string::npos;
        EXPECT_TRUE(two_blanks_after_class) << line;
        // The first word becomes the printer, so every field reaches it as an argument.
        auto first = line.find(' ', line.find('\'', 1));
        // The search for the closing quote starts at 1 to pass the opening one. For '/usr/bin/java
        // x' that quote is at 16 and the next blank at 17, so the rest is cut there; the first
        // blank in the line, at 14, would have split the path. The path is given back as an
        // ordinary argument so that it is checked too.
        std::string printed = shell_quote(t.path("argv.sh").string()) + " " + shell_quote("/usr/bin/java x") +
                              line.substr(first);
        std::vector<std::string> words = words_of(printed, t.path(""));
        // The picture is drawn in a private folder beside the chart folder.
        for (std::string& w : words) {
            // The folder name is 15 fixed characters and 6 that vary, so 21 are removed and
            // chart/.out.gif.part-abcdef/out becomes chart/out. The length is tested before the
            // character at that place is read. A word without such a folder must not contain /out
            // at all, which catches a picture drawn straight over the old one.
            const std::size_t at = w.find("/.out.gif.part-");
            if (at != std::string::npos && w.size() > at + 21 && w[at + 21] == '/') w.erase(at, 21);
            else EXPECT_EQ(w.find("/out"), std::string::npos) << w;
        }
        std::vector<std::string> expected{"/usr/bin/java x", "-classpath", "/a b/c.jar"};
        for (std::string w : c.words) {
            // The two marks stand for folders known only at run time; their two characters are
            // replaced by the folder's path.
            if (w.starts_with("@H")) w = t.in.home + w.substr(2);
            if (w.starts_with("@D")) w = t.in.dochome + w.substr(2);
            expected.push_back(w);
        }
        EXPECT_EQ(words, expected) << line;
    }
}

// A chart with a fourth axis is never a picture: the chart engine gets no command line, and
// the chart runs as an applet chart.
TEST(ImageChartReaders, AFourthAxisWritesNoCommandLine) {
    Readers t;
    t.in.home = t.path("h").string();
    t.in.repname = "out";
    t.write("m.def", "chart2d-start\naxis4=x\nyformat=14\nchart-end\n");
    const std::filesystem::path script = t.path("script.sh");
    t.in.image_script.open(script.string(), "w");
    ASSERT_TRUE(t.in.image_script);
    std::filesystem::create_directories(t.path("drovenix/user/demo/chart"));
    // The fourth axis is no error: the reader returns 0 and only the picture is given up.
    ASSERT_EQ(t.run(R::img, "m.def", {}), 0) << t.in.errmsg;
    t.in.image_script.close();
    // Opening with "w" has already created the file, so an empty text means that nothing was
    // written to it.
    EXPECT_EQ(read_text(script), "");
    EXPECT_EQ(t.in.gen_image, 0);
}

// Both image readers take several startqry lines as one statement, joined without a blank.
TEST(ImageChartReaders, StartqryLinesMakeOneStatement) {
    // The two readers accept different start and end keywords, so each needs its own definition
    // for the same pair of statement lines.
    const std::pair<R, std::string> cases[] = {
        {R::car_img, "pcht2d-start\nstartqry=select a,\nstartqry=b from t\npara-end\n"},
        {R::img, "chart2d-start\nstartqry=select a,\nstartqry=b from t\nchart-end\n"},
    };
    for (const auto& [reader, definition] : cases) {
        SCOPED_TRACE(reader_name(reader));
        Readers t;
        t.in.home = t.path("h").string();
        t.in.repname = "out";
        t.write("m.def", definition);
        const std::filesystem::path script = t.path("script.sh");
        t.in.image_script.open(script.string(), "w");
        ASSERT_TRUE(t.in.image_script);
        std::filesystem::create_directories(t.path("drovenix/user/demo/chart"));
        EXPECT_EQ(t.run(reader, "m.def", {}), 0) << t.in.errmsg;
        t.in.image_script.close();
        // Besides writing the command line, an image reader still hands the statement to the chart
        // engine. The comma at the end of the first line is followed directly by b, with no blank
        // between.
        EXPECT_EQ(joined(t.calls), "process_chart_list(sql=select a,b from t, row_num=0)\n");
    }
}

TEST(ImageChartReaders, EmptyParameterFileLeavesTwoBlanks) {
    // The ninth field, the parameter file, is empty and is written as nothing between its two
    // blanks, not as an empty pair of quotes, which the shell would pass on as one more argument
    // and so shift the last field. The other fields are quoted one by one, and the line ends in a
    // blank.
    ImageCommand c{"j", "-cp", "c", "E", "f", "n", "b", "t", "", ";12,-2,-,-,-"};
    EXPECT_EQ(image_command_line(c), "'j' '-cp' 'c' 'E'  'f' 'n' 'b' 't' '--'  ';12,-2,-,-,-' ");
}
