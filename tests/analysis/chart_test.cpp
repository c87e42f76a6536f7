// The chart engine on the fixture EMP table: whole chart pages in script and plain applet
// modes compared with golden files (grouped, one-row, combination and file charts, with a
// category that holds an apostrophe), the data files beside them, the failures, the image
// chart's command line run through sh into an argument printer, and the run context left
// as it was for the next chart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../engines/engine_fixture.h"
#include "analysis/analysis.h"
#include "analysis/chart.h"
#include "analysis/image.h"

namespace {

using namespace engine_test;

// JOB with CLERK shown as O'Brien: sums 800 (O'Brien), 5425 (MANAGER), 4100 (SALESMAN).
constexpr const char* BY_JOB =
    "select case when job = 'CLERK' then 'O''Brien' else job end, sum(sal), count(*) from emp group by job "
    "order by job";

// Adds to the engine fixture what a chart needs. Tests call chart_block first and then set their
// own fields, so a row can override the values given here, as the plain applet rows do with
// rpt_compatibility.
struct ChartHome : EngineHome {
    fs::path chart(const std::string& file) const { return fs::path(in.dochome) / "drovenix/user/demo/chart" / file; }
    void chart_block(const std::string& sql, const std::string& name, int state) {
        fresh(sql, name);
        in.state = BlockCode{state};
        in.cgipath = "/cgi-bin";
        in.rpt_compatibility = 0;
    }
};

// Swaps each occurrence of the home folder for a fixed mark, so that a page can be compared with a
// golden file wherever the home lies. The search resumes at the place just replaced, so home must
// be non-empty and must not occur in the mark itself, or the loop would not end.
std::string without_home(std::string text, const std::string& home) {
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at)) text.replace(at, home.size(), "@HOME@");
    return text;
}

// Each row checks four things: the returned row count, the printed result line, the page itself
// and the data files left beside it.
TEST(ChartEngine, GoldenPages) {
    ChartHome h;
    struct Case {
        const char* name;
        const char* sql;
        std::function<void(INPUT&)> set;
        int rows;
        std::vector<std::pair<const char*, const char*>> files;  // file in the chart folder, content ("" absent)
    };
    // The statement orders by the real job, so O'Brien (CLERK) comes first. Inline data runs row
    // by row, pay then heads: 800;1 for O'Brien, 5425;2 for MANAGER, 4100;3 for SALESMAN. With
    // inline_ at 0 the same rows go to an .rdb file, one line each with the category in front, and
    // no .dat stays. The combination chart leaves neither file behind.
    const std::vector<Case> cases = {
        {"grouped_script", BY_JOB,
         [](INPUT& in) {
             in.axis1 = "EMP.JOB";
             in.axis2 = "Measure;Pay;Heads";
             in.reptitle = "Pay 'by' job";
             in.hinside = 1;
             in.footer = "O'Brien & co";
         },
         3, {{"grouped_script.dat", "800;1;5425;2;4100;3"}, {"grouped_script.rdb", ""}}},
        {"grouped_plain", BY_JOB,
         [](INPUT& in) {
             in.axis1 = "JOB";
             in.axis2 = "measure;Pay;Heads";
             in.rpt_compatibility = 4;
             in.charttype = "bar";
         },
         3, {{"grouped_plain.dat", "800;1;5425;2;4100;3"}}},
        {"single_row", "select sum(sal), count(*) from emp",
         [](INPUT& in) {
             in.axis2 = "Pay;Total;Heads";
             in.grouping = 0;
             in.combo_chart = 1;
         },
         1, {}},
        {"combination", BY_JOB,
         [](INPUT& in) {
             in.axis1 = "JOB;x";
             in.axis2 = "Measure;Pay;Heads";
             in.combo_chart = 1;
             in.meascht = "bar";
             in.chartcolor = "red";
         },
         3, {{"combination.dat", ""}, {"combination.rdb", ""}}},
        {"grouped_file", BY_JOB,
         [](INPUT& in) {
             in.axis1 = "JOB";
             in.axis2 = "Measure;Pay;Heads";
             in.inline_ = 0;
             in.sorting = 2;
         },
         3, {{"grouped_file.rdb", "O'Brien;800;1\nMANAGER;5425;2\nSALESMAN;4100;3\n"}, {"grouped_file.dat", ""}}},
    };
    for (const Case& c : cases) {
        // The case name is also the report name, so each row writes its own page and data files
        // and one home can serve them all.
        h.chart_block(c.sql, c.name, 32);
        c.set(h.in);
        const Outcome o = run_captured([&] { return process_chart_list(&h.in, 0); });
        // Fatal, because a failed run has no page to compare. The engine's message goes into the
        // failure text.
        ASSERT_EQ(o.rc, c.rows) << c.name << ": " << h.in.errmsg;
        // The whole output is compared, since this line is how a caller learns the page's address;
        // the web tier looks for "htmlfile=" in it.
        EXPECT_EQ(o.out, "\nhtmlfile=quorvmb/drovenix/user/demo/chart/" + std::string(c.name) + ".html\n") << c.name;
        // The page can contain the home's path, so it is masked before the comparison.
        expect_golden("../analysis/chart/" + std::string(c.name) + ".html",
                      without_home(slurp(h.chart(std::string(c.name) + ".html")), h.in.dochome));
        for (const auto& [file, content] : c.files) {
            // An empty string in the table means that the file must not exist, so a row can't ask
            // for a file that exists but is empty.
            if (*content == '\0') EXPECT_FALSE(fs::exists(h.chart(file))) << c.name << " " << file;
            else EXPECT_EQ(slurp(h.chart(file)), content) << c.name << " " << file;
        }
    }
}

// Each failure must return -1, leave its exact message in errmsg and put the report name back,
// since the caller goes on using the same INPUT.
TEST(ChartEngine, Failures) {
    ChartHome h;
    struct Case {
        const char* name;
        const char* sql;
        std::function<void(INPUT&)> set;
        const char* message;
    };
    // The first entry of axis2 is a heading and not a column: "M;Pay;Heads" counts as 2 columns,
    // which one select item can't fill. The combination row asks for three measures where the
    // select list has one beside the category.
    const std::vector<Case> cases = {
        {"no rows", "select job, sal from emp where 1 = 0", [](INPUT& in) { in.axis2 = "M;Pay"; },
         "Error: QUOR-0384: Query returns no row, can't generate chart\n"},
        {"not a select", "delete from emp", [](INPUT& in) { in.axis2 = "M;Pay"; },
         "Error: QUOR-0383: Invalid SQL statement! only select allow here\n"},
        {"one-row count", "select sum(sal) from emp",
         [](INPUT& in) {
             in.axis2 = "M;Pay;Heads";
             in.grouping = 0;
         },
         "Error: QUOR-0320: select-list items (1) and column in axis2 (2) mismatch\n"},
        {"combination count", "select job, sum(sal) from emp group by job",
         [](INPUT& in) {
             in.axis1 = "JOB";
             in.axis2 = "M;Pay;Heads;Bonus";
             in.combo_chart = 1;
         },
         "Error: QUOR-0324: Measure column(4), select list(2) mismatch\n"},
        {"image combination with a third axis", "select job, sum(sal) from emp group by job",
         [](INPUT& in) {
             in.axis2 = "M;Pay";
             in.axis3 = "Q";
             in.combo_chart = 1;
             in.gen_image = 1;
         },
         "Error: QUOR-0326: Can't open combo data file\n"},
    };
    for (const Case& c : cases) {
        h.chart_block(c.sql, "bad", 32);
        c.set(h.in);
        const Outcome o = run_captured([&] { return process_chart_list(&h.in, 0); });
        EXPECT_EQ(o.rc, -1) << c.name;
        EXPECT_EQ(h.in.errmsg, c.message) << c.name;
        // Members run under names such as "bad__1", so the plain name has to come back on the
        // error paths too.
        EXPECT_EQ(h.in.repname, "bad") << c.name;
    }
}

TEST(ChartEngine, RowCapAndContextLeftForTheNextChart) {
    ChartHome h;
    h.chart_block("select ename, sal from emp order by ename", "capped", 32);
    h.in.axis1 = "ENAME;x";
    h.in.axis2 = "measure;Pay";
    h.in.axis4 = "";
    // The table has six employees. The cap keeps the first two by name, ALLEN and CLARK, and the
    // return value counts the rows kept, not the rows found.
    h.in.row_num = 2;
    h.in.inline_ = 0;
    h.in.cgicallback = "/cgi-bin/x";
    // As a frame member the chart goes to the html folder instead of chart, and member number 1
    // makes its file name capped__1.
    h.in.frame = 1;
    const Outcome o = run_captured([&] { return process_chart_list(&h.in, 1); });
    ASSERT_EQ(o.rc, 2) << h.in.errmsg;
    EXPECT_EQ(o.out, "");  // frame members print no result line
    EXPECT_EQ(slurp(fs::path(h.in.dochome) / "drovenix/user/demo/html/capped__1.rdb"), "ALLEN;1600\nCLARK;2450\n");
    // The next chart of a run reads the same fields, so name and axes must be whole again,
    // including the ";x" after the column. The call-back is the exception: it is used up by this
    // chart and must be empty.
    EXPECT_EQ(h.in.repname, "capped");
    EXPECT_EQ(h.in.axis1, "ENAME;x");
    EXPECT_EQ(h.in.axis2, "measure;Pay");
    EXPECT_EQ(h.in.cgicallback, "");
}

// "dimsql=" in a chart: the drill-across file beside the row file, named after the chart's
// axes, and (applet charts) the call-back parameter that points at it.
TEST(ChartEngine, DrillAcrossFile) {
    ChartHome h;
    struct Case {
        const char* name;
        int compatibility;
        bool image;
        const char* dimsql;
        const char* mat;       // after the EN_UID line
        const char* callback;  // the page's call-back line, "" when none
    };
    const std::string dir = h.in.home + "/drovenix/user/demo/chart/";
    // The parts of dimsql, split at "|", go to the axes in order: the first to JOB, the second to
    // DEPTNO. An empty first part leaves out the JOB line, as in across_plain. A "~" is dropped,
    // and a bare definition name gets the user's rpt folder, so "~sales" becomes demo/rpt/sales,
    // while "fin/byjob.rpt" already has a folder and stays.
    const std::vector<Case> cases = {
        {"across_script", 0, false, "select * from dept|~sales", "JOB;select * from dept\nDEPTNO;demo/rpt/sales\n",
         "document.writeln('<param name=cgicallback value=\"' + setCgiCallBack_613() + '/cgi-bin/dacross_orcl, @DIR@"
         "across_script.mat, b\"' + '>');\n"},
        {"across_plain", 4, false, "|~fin/byjob.rpt", "DEPTNO;fin/byjob.rpt\n",
         "<param name=cgicallback value=\"/cgi-bin/dacross_orcl, @DIR@across_plain.mat, b\">\n"},
        {"across_image", 0, true, "sales", "JOB;demo/rpt/sales\n", ""},
    };
    for (const Case& c : cases) {
        h.chart_block("select job, deptno, sum(sal) from emp group by job, deptno order by 1, 2", c.name, 15);
        // The .mat file names this axis just JOB: the table in front and the part after ";" are
        // left out there.
        h.in.axis1 = "EMP.JOB;x";
        h.in.axis3 = "DEPTNO";
        h.in.axis2 = "Measure;Pay";
        h.in.rpt_compatibility = c.compatibility;
        h.in.dimsql = c.dimsql;
        h.in.cgicallback = "/cgi-bin/other";  // dimsql wins
        h.in.encoded_login = "CODED";
        h.in.gen_image = c.image ? 1 : 0;
        const Outcome o = run_captured([&] { return process_chart_list(&h.in, 0); });
        take_expected_pictures(&h.in);  // no image script runs here
        ASSERT_GE(o.rc, 0) << c.name << ": " << h.in.errmsg;
        if (c.image) {
            // An image chart's files wait for its picture; here they are let go as if it came.
            EXPECT_FALSE(fs::exists(dir + c.name + ".mat")) << c.name;
            // Fatal, because the next line dereferences the stage. Until commit runs, the .mat
            // file is not visible under its final name, which the check above confirms.
            ASSERT_TRUE(h.in.stage) << c.name;
            const Outcome kept = run_captured([&] { return h.in.stage->commit(); });
            EXPECT_EQ(kept.rc, 0) << c.name;
            // Dropped only after the commit, so that nothing of this picture stays attached to the
            // INPUT.
            h.in.stage.reset();
            take_picture_stage(&h.in);
        }
        // Checked for image charts as well, after their commit, so all three kinds must leave the
        // same layout: the login line first, then one line for each axis that has a target.
        EXPECT_EQ(slurp(dir + c.name + ".mat"), "EN_UID=CODED\n" + std::string(c.mat)) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat((dir + c.name + ".mat").c_str(), &st), 0) << c.name;
        // The mask removes the file type bits of st_mode and keeps the permissions, which must be
        // read and write for the owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;  // it carries the coded login
        const std::string page = slurp(h.chart(std::string(c.name) + ".html"));
        std::string expected = c.callback;
        // The folder is known only at run time, so the table holds a mark of five characters in
        // its place. Each expected line has at most one.
        if (const std::size_t at = expected.find("@DIR@"); at != std::string::npos) expected.replace(at, 5, dir);
        const std::size_t at = page.find("cgicallback");
        if (expected.empty()) {
            EXPECT_EQ(at, std::string::npos) << c.name;
        } else {
            ASSERT_NE(at, std::string::npos) << c.name;
            // Cuts out the whole line around the match, line break included. On a first line rfind
            // gives npos, and adding 1 wraps it to 0, the start of the page.
            const std::size_t begin = page.rfind('\n', at) + 1;
            EXPECT_EQ(page.substr(begin, page.find('\n', at) + 1 - begin), expected) << c.name;
            // A second call-back would mean that the address set in cgicallback was written beside
            // the one from dimsql.
            EXPECT_EQ(page.find("cgicallback", at + 1), std::string::npos) << c.name;
        }
        // dimsql is used up by the chart and must not reach the next one, while the axes come back
        // as they were set.
        EXPECT_EQ(h.in.dimsql, "") << c.name;
        EXPECT_EQ(h.in.axis1, "EMP.JOB;x") << c.name;
        EXPECT_EQ(h.in.axis3, "DEPTNO") << c.name;
    }
}

// An image chart in a frame run adds its member's entry to the frame list page when its
// command line is written: labelled by its title, else by its definition file's name.
TEST(ImageChart, FrameListEntry) {
    ChartHome h;
    struct Case {
        const char* name;
        int frame;
        int member;
        const char* title;
        const char* defpath;
        const char* entry;  // the list page's text (members after the first: their entry alone)
    };
    // The label is the title when there is one, else the definition's file name without folder and
    // ending (sales_bar), else the report name (board). The link always points at the member's own
    // page, board__N.htm. Outside a frame run the list gets nothing, even with a definition path
    // set.
    const std::vector<Case> cases = {
        {"second member, no title", 1, 1, "", "/h/drovenix/user/demo/rpt/sales_bar.cht",
         "<P><A HREF=\"/quorvmb/drovenix/user/demo/html/board__1.htm\"  Target=\"body\"><b>sales_bar</b></A>\n"},
        {"titled member", 1, 2, "Sales 2026", "/h/drovenix/user/demo/rpt/sales_bar.cht",
         "<P><A HREF=\"/quorvmb/drovenix/user/demo/html/board__2.htm\"  Target=\"body\"><b>Sales 2026</b></A>\n"},
        {"no definition file", 1, 3, "", "",
         "<P><A HREF=\"/quorvmb/drovenix/user/demo/html/board__3.htm\"  Target=\"body\"><b>board</b></A>\n"},
        {"not a frame run", 0, 1, "", "/h/x.cht", ""},
    };
    for (const Case& c : cases) {
        h.chart_block("select 1 from emp", "board", 32);
        h.in.frame = c.frame;
        h.in.reptitle = c.title;
        h.in.defpath = c.defpath;
        // Keeps the link readable; with coded links the expected entries could not be written out
        // as plain text.
        h.in.encode_url = 0;
        char* text = nullptr;
        std::size_t size = 0;
        // compound_out is a plain stream pointer that this test opens and closes itself. It stands
        // in for the frame list page, so the entry can be read from memory.
        h.in.compound_out = open_memstream(&text, &size);
        ASSERT_NE(h.in.compound_out, nullptr);
        std::string script_text;
        {
            char* line = nullptr;
            std::size_t line_size = 0;
            h.in.image_script.reset(open_memstream(&line, &line_size));
            // This call alone must add the entry; process_chart_list is not run here.
            prepare_image_data(&h.in, c.member);
            // Closing comes before the read, since only then are the buffer and its length
            // complete.
            h.in.image_script.close();
            script_text.assign(line, line_size);
            std::free(line);
        }
        std::fclose(h.in.compound_out);
        // The stream is closed, so the pointer is cleared before the INPUT is used for the next
        // row.
        h.in.compound_out = nullptr;
        const std::string list(text, size);
        std::free(text);
        EXPECT_NE(script_text.find("Plot2DEngine"), std::string::npos) << c.name;  // the line is still written
        EXPECT_EQ(list, c.entry) << c.name;
    }
}

// The image chart's command line, run by the shell into a program that prints its
// arguments one a line into the chart log.
TEST(ChartEngine, ImageArgumentsThroughTheShell) {
    ChartHome h;
    const fs::path printer = fs::path(h.in.home) / "argv-printer";
    // A file argument ("@path") is followed by the file's text in braces.
    std::ofstream(printer) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; case \"$a\" in @*) "
                              "printf '{%s}\\n' \"$(cat \"${a#@}\")\";; esac; done\n";
    // The script starts the printer as a program, which needs the execute permission.
    fs::permissions(printer, fs::perms::owner_all);
    struct Case {
        const char* name;
        std::function<void(INPUT&)> set;
        std::vector<std::string> data;  // the arguments after the axis argument
        std::vector<std::pair<std::string, std::string>> files;
    };
    const std::string dir = h.in.dochome + "/drovenix/user/demo/chart/";
    // A grouped chart puts all measures into one file, row by row; a combination chart writes one
    // file for each measure, so 800;5425;4100 and 1;2;3 are separate. The one-row chart needs no
    // files: its totals 10325 (800 + 5425 + 4100) and 6 (1 + 2 + 3) stand in the command line
    // itself. Image charts put "__0" into their data file names even for member 0.
    const std::vector<Case> cases = {
        {"grouped",
         [](INPUT& in) {
             in.axis1 = "JOB";
             in.axis2 = "Measure;Pay;Heads";
             in.appletsize = "400,300";
         },
         {"@" + dir + "grouped__0_Measure.dat", "@" + dir + "grouped__0_JOB.dat", "-", "-", "@" + dir + "grouped__0.dat",
          "2,1", "-", "0,1,2", "400", "300"},
         {{"grouped__0_JOB.dat", "JOB;O'Brien;MANAGER;SALESMAN"},
          {"grouped__0_Measure.dat", "Measure;Pay;Heads"},
          {"grouped__0.dat", "800;1;5425;2;4100;3"}}},
        {"combination",
         [](INPUT& in) {
             in.axis1 = "JOB";
             in.axis2 = "Measure;Pay;Heads";
             in.combo_chart = 1;
         },
         {"@" + dir + "combination__0_0.dat", "Measure;Pay;Heads", "2,2,1", "..", "..", "0", "1", "2",
          "@" + dir + "combination__0_1.dat", "@" + dir + "combination__0_2.dat", "-", "-", "0,1,2"},
         {{"combination__0_0.dat", "JOB;O'Brien;MANAGER;SALESMAN"},
          {"combination__0_1.dat", "800;5425;4100"},
          {"combination__0_2.dat", "1;2;3"}}},
        {"one row",
         [](INPUT& in) {
             in.axis2 = "Pay;Total;Heads";
             in.grouping = 0;
         },
         {"Pay;Total;Heads", "None;VALUE", "-", "-", "10325;6", "-", "-", "0,1,2"}, {}},
    };
    for (const Case& c : cases) {
        // Compared as a std::string, because == on two char pointers would compare addresses. The
        // blank is dropped since the name becomes part of file names.
        const std::string name = c.name == std::string("one row") ? "onerow" : c.name;
        h.chart_block(c.name == std::string("one row") ? "select sum(sal), count(*) from emp" : BY_JOB, name, 32);
        c.set(h.in);
        h.in.gen_image = 1;
        // The printer takes the place of the Java program, so what would have reached the engine
        // ends up in the chart's log.
        h.in.javapath = printer.string();
        h.in.java_cp_option = "cp";
        // The blank tests quoting: the class path must arrive as the one argument [a b].
        h.in.classpath = "a b";
        // Variable, backquotes and apostrophes would each be changed by an unquoted shell word.
        // The log must show the title letter for letter.
        h.in.reptitle = "Pay $HOME `x` 'q'";
        h.in.hinside = 1;
        // The script file is opened before the engine has written anything, so its folder may not
        // exist yet.
        fs::create_directories(dir);
        const std::string script_name = name + ".sh";
        h.in.image_script.open(dir + script_name, "w");
        ASSERT_TRUE(h.in.image_script);
        // Writes the start of the command line into the open script. process_chart_list then adds
        // the arguments that depend on the query's rows, so the two calls can't be swapped.
        prepare_image_data(&h.in);
        const Outcome o = run_captured([&] { return process_chart_list(&h.in, 0); });
        ASSERT_GE(o.rc, 0) << c.name << ": " << h.in.errmsg;
        // The printer draws no picture: the run says so.
        EXPECT_EQ(gen_image_chart(&h.in, h.in.image_script, dir.substr(0, dir.size() - 1), script_name), -1) << c.name;
        EXPECT_EQ(h.in.errmsg, "Error: QUOR-0796: the chart engine left no image " + dir + name + ".gif\n") << c.name;
        // The script is removed even though the run failed for want of a picture.
        EXPECT_FALSE(fs::exists(dir + script_name)) << c.name;
        std::string expected = "[-cp]\n[a b]\n[quorvmb.Plot2DKit.Plot2DEngine]\n[" + h.in.home +
                               "/drovenix/chartemplate]\n[default2D]\n[" + dir + name +
                               "]\n[Pay $HOME `x` 'q'#+#+#+#+12#+#+]\n[--]\n[;12,-2,-,-,-]\n";
        for (const std::string& a : c.data) {
            expected += "[" + a + "]\n";
            // Only "@" arguments name files, and the printer follows those with the file's text in
            // braces. The name after the last slash finds the expected text; a file missing from
            // the table would add no braces here and so fail the comparison.
            if (a[0] != '@') continue;
            const std::string file = a.substr(a.rfind('/') + 1);
            for (const auto& [name_of, content] : c.files)
                if (name_of == file) expected += "{" + content + "}\n";
        }
        // The engine's input files and its picture lie in a private folder of the run, which
        // goes with it.
        std::string log = slurp(dir + name + ".log");
        const std::string part = "/." + name + ".gif.part-";
        EXPECT_NE(log.find(part), std::string::npos) << log;
        // The folder's name ends in six characters that can differ from run to run. Erasing them
        // with the part before turns "chart/.grouped.gif.part-XXXXXX/grouped__0.dat" into
        // "chart/grouped__0.dat", which is what the table lists. Each pass shortens the log, so
        // searching again from the start still ends.
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part)) log.erase(at, part.size() + 6);
        EXPECT_EQ(log, expected) << c.name;
        // The private folder must be gone after a failed run too, so no name in the chart folder
        // may contain ".part".
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << c.name << " " << e.path();
    }
}

}  // namespace
