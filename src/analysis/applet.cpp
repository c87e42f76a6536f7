/*
 * Writes a chart applet into an open page stream: the alignment tag, the applet tag, its parameter
 * lines and the closing tags. The page's mode decides the wrapping, and each parameter writer
 * builds an Affix from the run context, so a text goes out either bare or as an escaped line of
 * script. set_align comes first, then set_codebase, which opens the tag through chart_codebase;
 * the parameter writers follow and end_applet closes what was opened. Mode and alignment are
 * derived again at each step, so sign_applet, rpt_compatibility and rep_align must keep their
 * values from opening to closing.
 */
#include "analysis/applet.h"

#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <memory>

#include "core/doctree.h"
#include "core/file.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/escape.h"
#include "core/sqmsg.h"
#include "core/strclean.h"

namespace {

// rpt_compatibility option: applet pages are plain HTML.
constexpr int COMPAT_PLAIN_APPLET = 4;
constexpr const char* SCRIPT_PREFIX = "document.writeln('";
constexpr const char* CHART_CODE = "code=quorvmb.QuorApplic.TRMApp.class";
constexpr const char* CHART_APPLET_ATTRIBUTES = "code=quorvmb.QuorApplic.TRMApp width=600 height=400";

enum class Mode { plain, script, sign };

// A signed applet takes precedence over the plain HTML option. The option is tested as a bit: 4
// and 6 both select plain pages, while 2 leaves the page in script mode.
Mode mode_of(const INPUT* p) {
    if (p->sign_applet != 0) return Mode::sign;
    return (p->rpt_compatibility & COMPAT_PLAIN_APPLET) != 0 ? Mode::plain : Mode::script;
}

void put(std::FILE* s, std::string_view text) {
    if (s != nullptr) std::fwrite(text.data(), 1, text.size(), s);
}

// The parameter prefix and suffix of the page's mode.
struct Affix {
    std::string prefix;
    std::string suffix;
    // Both calls work on the same two strings, in the order ChartRun::prepare uses too, so that
    // parameter lines from here and from the chart engine are wrapped alike.
    explicit Affix(INPUT* p) {
        getSignAppletPrefixSuffix(p, prefix, suffix);
        getClickScriptPrefixSuffix(p, prefix, suffix);
    }
    // One parameter line: prefix, text, suffix, line end.
    void line(std::FILE* s, std::string_view text) const {
        put(s, prefix);
        // The text alone is escaped. The prefix and suffix are the script around the literal, and
        // escaping their quotes would break the statement.
        put(s, literal_text(text, prefix));
        put(s, suffix);
        put(s, "\n");
    }
};

// Blanks around the number are ignored and atoi stops at the first non-digit, so " 12x " gives 12.
// Blank text returns false and leaves value untouched; "0" or "-3" also returns false but has
// already overwritten value.
bool positive_number(std::string_view text, int& value) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    if (a == b) return false;
    const std::string part(text.substr(a, b - a));
    value = std::atoi(part.c_str());
    return value > 0;
}

std::string trimmed(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return std::string(text.substr(a, b - a));
}

std::string number(int v) { return std::to_string(v); }

}  // namespace

// The prefix serves as the mode flag here: an empty one means that the text lands directly in
// HTML, where JavaScript escapes would show up as stray characters.
std::string literal_text(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return std::string(text);
    return js_string(text);
}

// "600,400" gives 600 and 400. Without a comma, or with a side outside the range, both outputs
// keep what the caller put in them, which set_olap_codebase uses for its defaults.
bool applet_size(const INPUT* pinput, int& width, int& height) {
    // Read without cutting appletsize: later writers of the same page read it again.
    const std::string& size = pinput->appletsize;
    const std::size_t comma = size.find(',');
    if (comma == std::string::npos) return false;
    const int w = std::atoi(size.substr(0, comma).c_str());
    const int h = std::atoi(size.substr(comma + 1).c_str());
    if (w < 1 || w > MAX_APPLET_SIDE || h < 1 || h > MAX_APPLET_SIDE) return false;
    width = w;
    height = h;
    return true;
}

// Any value other than 2 or 3 centres the applet. end_applet repeats the same choice for the
// closing tag, so a new alignment has to be added in both places.
int set_align(std::FILE* stream, INPUT* pinput) {
    switch (pinput->rep_align) {
        case 2: put(stream, "<LEFT>"); break;
        case 3: put(stream, "<RIGHT>"); break;
        default: put(stream, "<CENTER>"); break;
    }
    return 0;
}

// The applet is closed before its alignment tag, the reverse of the order in which they were
// opened. In script mode this also ends the SCRIPT element that chart_codebase started.
int end_applet(std::FILE* stream, INPUT* pinput) {
    switch (mode_of(pinput)) {
        case Mode::sign: set_javascript_chart_tailer(pinput, stream); break;
        case Mode::plain: put(stream, "</applet>"); break;
        case Mode::script: put(stream, "document.writeln('</applet>');\n</SCRIPT>"); break;
    }
    switch (pinput->rep_align) {
        case 2: put(stream, "</LEFT>\n"); break;
        case 3: put(stream, "</RIGHT>\n"); break;
        default: put(stream, "</CENTER>\n"); break;
    }
    return 0;
}

// Height comes before width here, the opposite of applet_size; both are plain ints, so swapped
// arguments would compile without a warning.
int chart_codebase(INPUT* pinput, std::FILE* stream, int height, int width) {
    INPUT* p = pinput;
    const Affix a(p);
    set_javascript_chart_header(p, stream, "chart-pa.js");
    std::string tag_prefix;
    switch (mode_of(p)) {
        // A signed page gets the same writeln prefix for the tag but no SCRIPT element from here.
        // Its parameter lines use the Affix prefix instead, which may differ from this one.
        case Mode::sign: tag_prefix = SCRIPT_PREFIX; break;
        case Mode::plain: break;
        case Mode::script:
            put(stream, "\n<SCRIPT LANGUAGE='JavaScript'>\n");
            tag_prefix = SCRIPT_PREFIX;
            break;
    }
    const bool with_http = p->url_codebase == 1 && !p->http_path.empty();
    std::string codebase;
    // A configured codebase is used as it is, with http_path put directly in front and no slash
    // added. Without one the path is built from vembsql_home: a home of "abc" gives
    // "/abc/packages/", preceded by http_path when url_codebase is 1.
    if (!p->codebase.empty()) codebase = with_http ? p->http_path + p->codebase : p->codebase;
    else if (with_http) codebase = p->http_path + "/" + p->vembsql_home + "/packages/";
    else codebase = "/" + p->vembsql_home + "/packages/";
    std::string tag = tag_prefix + "<applet codebase=\"" + codebase + "\" ";
    if (p->chart_cab_zip == 1) tag += "archive=vembchart.jar ";
    tag += std::string(CHART_CODE) + " width=" + number(width) + " height=" + number(height) + ">" + a.suffix + "\n";
    put(stream, tag);
    set_javascript_chart_content(p, stream, CHART_APPLET_ATTRIBUTES);
    // The cab file is named in a parameter, so it has to follow the applet tag, whereas the jar is
    // an attribute inside that tag. Both depend on the same option.
    if (p->chart_cab_zip == 1) a.line(stream, "<PARAM NAME=\"cabbase\" VALUE=\"vembchart.cab\">");
    return 0;
}

int set_codebase(std::FILE* stream, INPUT* pinput) {
    INPUT* p = pinput;
    const Affix a(p);
    int w = 0, h = 0;
    auto panel = [&](std::string_view what) { a.line(stream, "<param name=showpanel value=" + std::string(what) + ">"); };
    auto use3d = [&]() { a.line(stream, "<param name=use3d value=\"yes\">"); };
    auto chartsize = [&](int cw, int ch) {
        a.line(stream, "<param name=chartsize value=\"" + number(cw) + "," + number(ch) + "\">");
    };
    static constexpr const char* panels[] = {"tableleft", "chartleft", "tabletop", "charttop"};
    // A usable appletsize scales the chart to the applet; otherwise the default size and fixed
    // chart sizes apply.
    if (applet_size(p, w, h)) {
        chart_codebase(p, stream, h, w);
        set_chart_param(stream, p);
        // A parameter file whose name contains "table" suppresses the showpanel line, and a chart
        // template suppresses the chart size.
        const bool show_panel = p->pmfile.find("table") == std::string::npos;
        const bool show_size = p->chartemplate.empty();
        // The product is cut to whole pixels: an applet of 600 by 400 with factor 0.75 gives a
        // chart of 450 by 300.
        auto sized = [&](double f) {
            if (show_size) chartsize(static_cast<int>(w * f), static_cast<int>(h * f));
        };
        switch (p->appletype) {
            case 1:
                if (show_panel) panel("chart");
                use3d();
                sized(0.6);
                break;
            case 2:
                if (show_panel) panel("chart");
                sized(0.75);
                break;
            case 3:
                if (show_panel) panel("table");
                if (!p->axis3.empty()) use3d();
                break;
            case 4: case 5: case 6: case 7:
                // Types 4 to 7 map to entries 0 to 3 of panels, so type 6 shows "tabletop". The
                // case labels keep the index inside the array.
                if (show_panel) panel(panels[p->appletype - 4]);
                break;
            default:
                if (show_panel) panel("chart");
                if (p->state == STATE_CHART) {
                    use3d();
                    sized(0.6);
                } else {
                    sized(0.75);
                }
                break;
        }
    } else {
        // Types 5 to 7 have no case of their own in this branch and take the default one, while
        // type 4 shows both panels. The sizes for types 1 and 2 are 0.6 and 0.75 of 620 by 400:
        // 372 by 240 and 465 by 300.
        chart_codebase(p, stream, DEFAULT_APPLET_HEIGHT, DEFAULT_APPLET_WIDTH);
        switch (p->appletype) {
            case 1:
                panel("chart");
                use3d();
                chartsize(372, 240);
                break;
            case 2:
                panel("chart");
                chartsize(465, 300);
                break;
            case 3:
                panel("table");
                if (!p->axis3.empty()) use3d();
                break;
            case 4: panel("both"); break;
            default:
                panel("chart");
                if (p->state == STATE_CHART) {
                    use3d();
                    chartsize(360, 240);
                } else {
                    chartsize(450, 300);
                }
                break;
        }
    }
    a.line(stream, "<param name=disablesave value=\"VRML\">");
    return 0;
}

int set_olap_codebase(std::FILE* stream, INPUT* pinput) {
    int w = DEFAULT_APPLET_WIDTH, h = DEFAULT_APPLET_HEIGHT;
    // The result can be ignored because a failed read leaves the defaults in w and h.
    applet_size(pinput, w, h);
    put(stream, "<applet codebase=\"/VembOLAP/packages/\" code=quorvmb.VembOLAP.VOApplet width=" + number(w) +
                    " height=" + number(h) + ">\n");
    return 0;
}

// Copies a parameter file line by line, or writes built-in defaults when pmfile is empty, "none",
// refused by safe_name or cannot be opened. A file that opens but is empty yields no parameters at
// all, not the defaults.
int set_chart_param(std::FILE* stream, INPUT* pinput) {
    INPUT* p = pinput;
    const Affix a(p);
    // The parameter file must lie in the chart template folder.
    if (!p->pmfile.empty() && p->pmfile != "none" && safe_name(p->pmfile)) {
        std::ifstream in(p->home + "/drovenix/chartemplate/" + p->pmfile, std::ios::binary);
        if (in) {
            std::string line;
            while (std::getline(in, line)) {
                // getline drops the line feed but keeps the carriage return of a CRLF file, which
                // would otherwise end up inside the parameter line.
                if (const std::size_t cr = line.find('\r'); cr != std::string::npos) line.erase(cr, 1);
                a.line(stream, line);
            }
            return 0;
        }
    }
    a.line(stream, "<param name=legendpos value=top>");
    a.line(stream, "<param name=menucolor value=beige>");
    a.line(stream, "<param name=deffont value=\"Dialog,12\">");
    a.line(stream, sqgetmsg(p, "CHARTBACKGROUND", 0));
    a.line(stream, sqgetmsg(p, "CHARTCOLORS", 0));
    a.line(stream, "<param name=piecolors value=\"20,12,1,8,13,15,20,5,3,2,10,4,9,6,11,7,14,16,19,18,17\">");
    return 0;
}

int setChartTemplate(INPUT* pinput, std::FILE* stream) {
    INPUT* p = pinput;
    // A named template is referenced by one parameter and replaces the whole default set below,
    // including set_chart_param.
    if (!p->chartemplate.empty() && p->chartemplate != "none") return set_descriptor(stream, p);
    const Affix a(p);
    a.line(stream, "<param name=framestyle value=plain>");
    a.line(stream, "<param name=headerpos value=top>");
    a.line(stream, "<param name=fittowindow value=yes>");
    // A map file decides the chart type before charttype is looked at. A combination chart gets no
    // type here because combination_setup has already written "combo".
    if (!p->mapfile.empty()) a.line(stream, "<param name=charttype value=map>");
    else if (p->combo_chart == 0 && !p->charttype.empty())
        a.line(stream, "<param name=charttype value=\"" + htmlEscSpecChar(p->charttype) + "\">");
    set_chart_param(stream, p);
    return 0;
}

// The name is cut at its first dot and the extension picks the parameter: "bar.cht" gives chart
// with "bar", and "bar.xyz" gives 2dchart with "bar".
int set_descriptor(std::FILE* stream, INPUT* pinput) {
    if (stream == nullptr) return 0;
    INPUT* p = pinput;
    const Affix a(p);
    std::string name = p->chartemplate;
    std::string kind = "2dchart";
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
        // ".cht" and ".cha..." name 3-D chart templates.
        const std::string ext = name.substr(dot + 1);
        if (ext.find("cha") != std::string::npos || ext.find("cht") != std::string::npos) kind = "chart";
        name.resize(dot);
    }
    // The five characters of "user/" and anything before them are dropped: "user/bar" becomes
    // "/bar" below the user's own web folder.
    if (const std::size_t user = name.find("user/"); user != std::string::npos)
        a.line(stream, "<param name=" + kind + " value=\"" + web_user_folder(p->vembsql_home, p->user, OutputKind::Chart) +
                           "/" + name.substr(user + 5) + "\">");
    else
        a.line(stream, "<param name=" + kind + " value=\"/" + p->vembsql_home + "/drovenix/chartemplate/" + name + "\">");
    return 0;
}

// " 2 , 3 " is written as "2,3" and "4" as "4". Zero, negative or missing numbers, on either side
// of a comma, fall back to "1,1".
int set_tics(std::FILE* stream, INPUT* pinput) {
    const Affix a(pinput);
    const std::string& t = pinput->tics;
    int first = 0, second = 0;
    if (const std::size_t comma = t.find(','); comma != std::string::npos) {
        const std::string_view left = std::string_view(t).substr(0, comma);
        const std::string_view right = std::string_view(t).substr(comma + 1);
        if (positive_number(left, first) && positive_number(right, second)) {
            a.line(stream, "<param name=tics value=\"" + trimmed(left) + "," + trimmed(right) + "\">");
            return 0;
        }
    } else if (positive_number(t, first)) {
        a.line(stream, "<param name=tics value=\"" + number(first) + "\">");
        return 0;
    }
    a.line(stream, "<param name=tics value=\"1,1\">");
    return 0;
}

int chart_header_param(INPUT* pinput, std::FILE* stream) {
    const Affix a(pinput);
    if (pinput->hinside == 1 && !pinput->reptitle.empty()) {
        a.line(stream, "<param name=header value=\"" + htmlEscSpecChar(pinput->reptitle) + "\">");
        a.line(stream, "<param name=noheader value=4>");
    } else {
        a.line(stream, "<param name=noheader value=5>");
    }
    return 0;
}

// Compound members are told apart by their index: part 2 of "rep" is named "rep__2" in both
// parameters.
int write_chart_path(INPUT* pinput, std::FILE* stream, int part_index) {
    INPUT* p = pinput;
    if (p->state == STATE_CHART || p->state == STATE_CHART2D) return 0;
    const Affix a(p);
    // A cube's own page lives in the cube folder; members of a compound or a frame in html.
    const std::string name = p->compound == 1 ? p->repname + "__" + number(part_index) : p->repname;
    const OutputKind kind = member_kind(p, p->state == STATE_CUBE ? OutputKind::Cube : OutputKind::Html);
    a.line(stream, "<param name=path value=\"" + web_run_folder(p, p->doc_vembsql_home, kind) + "/" + name + "\">");
    a.line(stream, "<param name=name value=\"" + name + "\">");
    if (p->iptunnel == 1) {
        // The stored count is capped by the real size of the list, so a count that is too high
        // cannot index past its end.
        const int n = std::min<int>(p->iptunnelparm_count, static_cast<int>(p->iptunnelparm.size()));
        for (int i = 0; i < n; ++i) a.line(stream, p->iptunnelparm[static_cast<std::size_t>(i)]);
    }
    return 0;
}

// The file holds the values of all measures interleaved on one line and is read once per measure.
// With count 3, "1;2;3;4;5;6" gives "1;4", "2;5" and "3;6". A file that cannot be opened writes
// nothing.
int fillChartSubvalue(INPUT* pinput, std::FILE* stream, int count) {
    INPUT* p = pinput;
    // The name comes from the request; it must stay a file of the folder.
    if (!safe_name(p->repname) || (p->tmp_output != 1 && !safe_name(p->user))) return 0;
    // A run that stages its outputs wrote the file into its staging folder; read there, it is
    // removed before the run ends and never takes its name.
    const std::string path = staged_output_path(
        p, output_base(p, OutputKind::Chart) + ".dat");
    File in(path, "rb");
    if (!in) return 0;
    const Affix a(p);
    std::string value;
    for (int i = 1; i <= count; ++i) {
        put(stream, a.prefix + "<param name=subvalues" + number(i) + " value=\"");
        // Each measure starts again from the first value; rewind also clears the end-of-file state
        // that the previous pass may have left.
        std::rewind(in.get());
        long position = 0;
        bool first = true;
        int c = 0;
        value.clear();
        // Values at positions i - 1, i - 1 + count, ...: the values of measure i.
        do {
            c = std::getc(in.get());
            // The first line break ends the data just as the end of the file does; a ";" is the
            // one delimiter after which reading goes on.
            if (c == ';' || c == EOF || c == '\n' || c == '\r') {
                if (c == EOF && value.empty() && position == 0) break;
                if (position % count == i - 1) {
                    if (!first) put(stream, ";");
                    put(stream, value);
                    first = false;
                }
                ++position;
                value.clear();
                if (c != ';') break;
            } else {
                value += static_cast<char>(c);
            }
        } while (true);
        put(stream, "\">" + a.suffix + "\n");
    }
    // The stream is closed before the file is removed by name.
    in.reset();
    remove_a_file(path);
    return 0;
}
