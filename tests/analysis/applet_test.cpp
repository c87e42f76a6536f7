// The applet tag writers in their three wrappings: plain HTML, script lines and the signed
// applet's page script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "analysis/applet.h"

namespace {

namespace fs = std::filesystem;

// What a writer puts into a stream.
std::string written(const std::function<void(std::FILE*)>& write) {
    // open_memstream sets the pointer and the size only on a flush or close, so both are read
    // after fclose. The buffer then belongs to this function, which copies it by length and frees
    // it.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    write(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Unscoped on purpose of use: a value converts to int, so the trace of a failing row shows 0 for
// plain, 1 for script and 2 for sign.
enum Wrap { plain, script, sign };

// Maps a wrapping to the two fields that select it. Plain sets rpt_compatibility to 6 (2 | 4),
// script and sign leave it at 2, so bit 4 separates plain from script and sign_applet separates
// script from sign. Other fields stay as they were.
void wrap(INPUT& in, Wrap w) {
    in.sign_applet = w == sign ? 1 : 0;
    in.rpt_compatibility = w == plain ? 2 | 4 : 2;
}

// The two prefix functions differ in script mode: the first gives an empty prefix there, the
// second gives document.writeln. In sign mode both write through "doc", the parameter of the
// page's own function.
TEST(AppletWriters, PrefixesByMode) {
    struct Case {
        Wrap mode;
        std::string sign_prefix, click_prefix, suffix;
    };
    const Case cases[] = {
        {plain, "", "", ""},
        {script, "", "document.writeln('", "');"},
        {sign, "doc.writeln('", "doc.writeln('", "');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        INPUT in;
        wrap(in, c.mode);
        // The strings start with text, so a function that leaves its arguments alone in plain mode
        // fails instead of passing on empty strings.
        std::string prefix = "old", suffix = "old";
        getSignAppletPrefixSuffix(&in, prefix, suffix);
        // This check has to come before the next call, which overwrites the same string. The
        // suffix is compared only once, after the second call.
        EXPECT_EQ(prefix, c.sign_prefix);
        getClickScriptPrefixSuffix(&in, prefix, suffix);
        EXPECT_EQ(prefix, c.click_prefix);
        EXPECT_EQ(suffix, c.suffix);
    }
}

TEST(AppletWriters, CodebaseAndSizes) {
    // Each row lists fragments the tag must hold and fragments it must not hold, so a row pins
    // only what its settings decide and not the whole output.
    struct Case {
        const char* name;
        Wrap mode;
        std::string appletsize;
        int appletype;
        int state;
        std::string chartemplate;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // A usable size goes into the tag as given; a zero width, a height of 10000 or a missing comma
    // gives 620 by 400. The chart size follows from the applet's size and type: 384,288 is 60
    // percent of 640 by 480, 372,240 is 60 percent of 620 by 400, and 465,300 is 75 percent of it.
    // The signed page carries two tags, and the one written through "doc" has its own 600 by 400.
    const std::vector<Case> cases = {
        {"640 by 480, 3-D chart without a template", script, "640,480", 0, 15, "",
         {"\n<SCRIPT LANGUAGE='JavaScript'>\ndocument.writeln('<applet codebase=\"/quorvmb/packages/\" "
          "code=quorvmb.QuorApplic.TRMApp.class width=640 height=480>');\n",
          "document.writeln('<param name=chartsize value=\"384,288\">');\n",
          "document.writeln('<param name=use3d value=\"yes\">');\n",
          "document.writeln('<param name=legendpos value=top>');\n",
          "document.writeln('<param name=background value=\"beige,black,black\">');\n",
          "document.writeln('<param name=disablesave value=\"VRML\">');\n"},
         {}},
        {"a width of 0 takes 620 by 400", plain, "0,480", 2, 0, "",
         {"<applet codebase=\"/quorvmb/packages/\" code=quorvmb.QuorApplic.TRMApp.class width=620 height=400>\n",
          "<param name=chartsize value=\"465,300\">\n"},
         {"writeln", "legendpos"}},
        {"10,000 is too high", plain, "640,10000", 1, 0, "", {"width=620 height=400>", "value=\"372,240\""}, {}},
        {"no comma", plain, "640", 0, 0, "", {"width=620 height=400>", "value=\"450,300\""}, {}},
        {"a template drops the chart size", plain, "640,480", 2, 0, "sales.cht", {"showpanel value=chart"},
         {"chartsize"}},
        {"the signed page script", sign, "640,480", 3, 0, "",
         {"var urlScript = urlProtocol + \"//\" + urlServer + \"/quorvmb/chart-pa.js\";\n",
          "document.writeln('<applet codebase=\"/quorvmb/packages/\" code=quorvmb.QuorApplic.TRMApp.class "
          "width=640 height=480>');\n",
          " doc.writeln('<applet codebase=\"' + urlBase + '\" archive=\"' + urlJAR + '\" "
          "code=quorvmb.QuorApplic.TRMApp width=600 height=400>');\n",
          "function writeParams(doc)\n{\n", "doc.writeln('<param name=showpanel value=table>');\n"},
         {"<SCRIPT LANGUAGE='JavaScript'>\ndocument"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new INPUT for each row, so no size, template or state carries over from the row
        // before.
        INPUT in;
        wrap(in, c.mode);
        in.appletsize = c.appletsize;
        in.appletype = c.appletype;
        in.state = BlockCode{c.state};
        in.chartemplate = c.chartemplate;
        const std::string text = written([&](std::FILE* f) { set_codebase(f, &in); });
        for (const std::string& s : c.present) { EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text; }
        for (const std::string& s : c.absent) { EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text; }
        // The fallback size must stay local to the writer: "0,480" still reads "0,480" afterwards
        // although the tag said 620 by 400.
        EXPECT_EQ(in.appletsize, c.appletsize);
    }
}

// These writers are compared in full, so an extra or missing line fails too. All rows run in plain
// mode, hence no document.writeln around the expected text.
TEST(AppletWriters, SmallParameterWriters) {
    struct Case {
        const char* name;
        std::function<void(INPUT&)> setup;
        std::function<void(INPUT*, std::FILE*)> write;
        std::string expected;
    };
    // The writers disagree on the order of stream and INPUT. Each lambda adapts one of them to the
    // (INPUT*, FILE*) form the table stores.
    const auto tics = [](INPUT* p, std::FILE* f) { set_tics(f, p); };
    const auto descriptor = [](INPUT* p, std::FILE* f) { set_descriptor(f, p); };
    // For tics, a zero in either number resets both to 1, so "5,0" gives "1,1". A template's
    // ending picks the parameter name and is then cut off, and a leading "user/" becomes the
    // folder of in.user. For the data path, tmp_output leads to tmp; otherwise a cube standing
    // alone goes to cube, while a frame or compound member goes to html. The member number is
    // appended as "__2", and 0 appends nothing.
    const std::vector<Case> cases = {
        {"tics 5 and 2", [](INPUT& in) { in.tics = "5, 2"; }, tics, "<param name=tics value=\"5,2\">\n"},
        {"tics with a zero", [](INPUT& in) { in.tics = "5,0"; }, tics, "<param name=tics value=\"1,1\">\n"},
        {"a single tic", [](INPUT& in) { in.tics = "4"; }, tics, "<param name=tics value=\"4\">\n"},
        {"no tics", [](INPUT&) {}, tics, "<param name=tics value=\"1,1\">\n"},
        {"a .cht template is a chart", [](INPUT& in) { in.chartemplate = "sales.cht"; }, descriptor,
         "<param name=chart value=\"/quorvmb/drovenix/chartemplate/sales\">\n"},
        {"a .c2d template is a 2-D chart", [](INPUT& in) { in.chartemplate = "sales.c2d"; }, descriptor,
         "<param name=2dchart value=\"/quorvmb/drovenix/chartemplate/sales\">\n"},
        {"a user template", [](INPUT& in) { in.chartemplate = "user/mine.cht"; in.user = "demo"; }, descriptor,
         "<param name=chart value=\"/quorvmb/drovenix/user/demo/chart/mine\">\n"},
        {"a title inside the chart", [](INPUT& in) { in.hinside = 1; in.reptitle = "Sales"; },
         [](INPUT* p, std::FILE* f) { chart_header_param(p, f); },
         "<param name=header value=\"Sales\">\n<param name=noheader value=4>\n"},
        {"no title", [](INPUT&) {}, [](INPUT* p, std::FILE* f) { chart_header_param(p, f); },
         "<param name=noheader value=5>\n"},
        {"data path of a parameterised chart", [](INPUT& in) { in.state = STATE_NONE; in.user = "demo"; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 0); },
         "<param name=path value=\"/quorvmb/drovenix/user/demo/html/r\">\n<param name=name value=\"r\">\n"},
        {"data path of a temporary run", [](INPUT& in) { in.state = STATE_CUBE; in.tmp_output = 1; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 0); },
         "<param name=path value=\"/quorvmb/drovenix/tmp/r\">\n<param name=name value=\"r\">\n"},
        {"a cube's own data path", [](INPUT& in) { in.state = STATE_CUBE; in.user = "demo"; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 0); },
         "<param name=path value=\"/quorvmb/drovenix/user/demo/cube/r\">\n<param name=name value=\"r\">\n"},
        {"a frame's cube member is in html",
         [](INPUT& in) { in.state = STATE_CUBE; in.frame = 1; in.user = "demo"; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 0); },
         "<param name=path value=\"/quorvmb/drovenix/user/demo/html/r\">\n<param name=name value=\"r\">\n"},
        {"a compound's cube member is in html under its member name",
         [](INPUT& in) { in.state = STATE_CUBE; in.compound = 1; in.user = "demo"; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 2); },
         "<param name=path value=\"/quorvmb/drovenix/user/demo/html/r__2\">\n<param name=name value=\"r__2\">\n"},
        {"a temporary compound's member",
         [](INPUT& in) { in.state = STATE_NONE; in.compound = 1; in.tmp_output = 1; in.repname = "r"; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 3); },
         "<param name=path value=\"/quorvmb/drovenix/tmp/r__3\">\n<param name=name value=\"r__3\">\n"},
        {"a chart block writes no path", [](INPUT& in) { in.state = STATE_CHART; },
         [](INPUT* p, std::FILE* f) { write_chart_path(p, f, 0); }, ""},
        {"plain end of the applet", [](INPUT& in) { in.rep_align = 3; },
         [](INPUT* p, std::FILE* f) { end_applet(f, p); }, "</applet></RIGHT>\n"},
        {"the signed writers stay quiet in plain mode", [](INPUT&) {},
         [](INPUT* p, std::FILE* f) {
             // All three write to the same stream, so the single empty expectation covers them
             // together.
             set_javascript_chart_header(p, f, "x.js");
             set_javascript_chart_content(p, f, "a");
             set_javascript_chart_tailer(p, f);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        // The mode is set before the row's setup, which may therefore override it.
        wrap(in, plain);
        c.setup(in);
        EXPECT_EQ(written([&](std::FILE* f) { c.write(&in, f); }), c.expected);
    }
}

TEST(AppletWriters, ScriptEndAndSubvalues) {
    // One INPUT serves both halves of the test, so the subvalues further down are wrapped in
    // script lines as well. With no alignment set, the applet closes with CENTER.
    INPUT in;
    wrap(in, script);
    EXPECT_EQ(written([&](std::FILE* f) { end_applet(f, &in); }), "document.writeln('</applet>');\n</SCRIPT></CENTER>\n");

    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("quorapplet-" + std::to_string(::getpid()));
    fs::create_directories(home / "drovenix/tmp");
    in.dochome = home.string();
    // With tmp_output set, the values are looked up as drovenix/tmp/<repname>.dat below dochome,
    // which is the path built next.
    in.tmp_output = 1;
    in.repname = "combo";
    const fs::path values = home / "drovenix/tmp/combo.dat";
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the writer reads it.
    std::ofstream(values) << "1;2;3;4;5;6";
    // The file holds the values row by row. With two series, every second value belongs to the
    // same one: 1;2;3;4;5;6 splits into 1;3;5 and 2;4;6.
    EXPECT_EQ(written([&](std::FILE* f) { fillChartSubvalue(&in, f, 2); }),
              "document.writeln('<param name=subvalues1 value=\"1;3;5\">');\n"
              "document.writeln('<param name=subvalues2 value=\"2;4;6\">');\n");
    // The writer removes the file once it has used it. The call after this one finds none and must
    // write nothing, not empty parameters.
    EXPECT_FALSE(fs::exists(values));
    EXPECT_EQ(written([&](std::FILE* f) { fillChartSubvalue(&in, f, 2); }), "");
    fs::remove_all(home);
}

}  // namespace
