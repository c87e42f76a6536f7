// Which keyword a line is taken for, by the interpreter and by each definition reader, and what
// the line then changes in the run context. The lines are chosen where keywords share a prefix,
// where the compare lengths differ, and where a reader takes a keyword otherwise than the
// interpreter or than another reader.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "command/command.h"
#include "command/reader.h"
#include "command_fixture.h"

namespace {

// The first value stands for the command interpreter, which gets the line as input through call;
// the other six are definition readers, which find the same line in a file. That split is why
// matched and effect deal with the interpreter first and treat the rest alike.
enum class Runner { interpreter, rpt, cht, par, car, car_img, img };
// The order here is also the order of the texts in a case with several expected results, because
// the test compares RUNNERS[i] with expected.at(i). Adding, dropping or moving a runner means
// changing those cases too. Index 4 is parse_car, for example, so "para-start" is checked there
// against " | errmsg=QUOR-0222".
constexpr Runner RUNNERS[] = {Runner::interpreter, Runner::rpt, Runner::cht, Runner::par,
                              Runner::car,         Runner::car_img, Runner::img};

// The name goes into the failure trace of the test. The switch has no default, so a compiler that
// checks enum switches can report a runner added without a name; the return after it is for values
// outside the enumeration.
const char* runner_name(Runner r) {
    switch (r) {
    case Runner::interpreter: return "interpreter";
    case Runner::rpt: return "parse_rpt";
    case Runner::cht: return "parse_cht";
    case Runner::par: return "parse_par";
    case Runner::car: return "parse_car";
    case Runner::car_img: return "parse_car_img";
    case Runner::img: return "parse_img";
    }
    return "";
}

// Gives the kind under which reader_keyword looks a line up. Both img and interpreter end in the
// default branch and yield image, so a caller has to sort out the interpreter beforehand, as
// matched does.
ReaderKind reader_kind(Runner r) {
    switch (r) {
    case Runner::rpt: return ReaderKind::report;
    case Runner::cht: return ReaderKind::chart;
    case Runner::par: return ReaderKind::parameter;
    case Runner::car: return ReaderKind::chart_parameter;
    case Runner::car_img: return ReaderKind::image_parameter;
    default: return ReaderKind::image;
    }
}

// The matched keyword as far as it is compared ("" for none).
std::string matched(Runner r, const std::string& line) {
    if (r == Runner::interpreter) {
        const Keyword* k = find_keyword(line);
        // The word is cut to the length the lookup compares, so the text shows which part of the
        // line decided the match. "ord_ascending" gives "ord_asc", although the row's full word is
        // "ord_asc=". A null row becomes the empty text.
        return k ? std::string(k->word.substr(0, k->compared())) : "";
    }
    // The readers have rows of their own, and the same line may match there at another length or
    // not at all. "pcube-startx" is taken as "pcube-start" by the interpreter but as "pcube-star"
    // by parse_car, and "widthadjust0" finds a keyword in parse_par alone, which compares the
    // eleven letters without the equals sign.
    const auto* k = reader_keyword(reader_kind(r), line);
    return k ? std::string(k->word.substr(0, k->compared())) : "";
}

// The run-context fields keywords set, as name=value texts.
std::vector<std::pair<std::string, std::string>> snapshot(const INPUT& in) {
    // Two snapshots have the same names at the same positions, whatever the context holds. The
    // function changes depends on that, so an entry must not be left out under some condition.
    std::vector<std::pair<std::string, std::string>> out;
    // Each printed name is paired with a pointer to member, so one loop can read the field from
    // whichever context is passed in. The name is the one the expected texts use and may differ
    // from the field, as template does for template_. A field that is not listed can change
    // unnoticed: "vsn= | " says that no listed field changed, not that the line did nothing.
    const std::pair<const char*, const std::string INPUT::*> texts[] = {
        {"sql", &INPUT::sql},           {"template", &INPUT::template_}, {"startcol", &INPUT::startcol},
        {"startfun", &INPUT::startfun}, {"startbrk", &INPUT::startbrk},  {"substyle", &INPUT::substyle},
        {"numfmt", &INPUT::numfmt},     {"datefmt", &INPUT::datefmt},    {"slabel", &INPUT::slabel},
        {"rprefix", &INPUT::rprefix},   {"rsuffix", &INPUT::rsuffix},    {"tbfmt", &INPUT::tbfmt},
        {"bgcond", &INPUT::bgcond},     {"reptitle", &INPUT::reptitle},  {"scolor", &INPUT::scolor},
        {"axis1", &INPUT::axis1},       {"axis3", &INPUT::axis3},        {"axis4", &INPUT::axis4},
        {"mapfile", &INPUT::mapfile},   {"chartemplate", &INPUT::chartemplate},
        {"charttype", &INPUT::charttype}, {"datarange", &INPUT::datarange}, {"format", &INPUT::format},
        {"footer", &INPUT::footer},     {"pmfile", &INPUT::pmfile},      {"rdesc", &INPUT::rdesc},
        {"params", &INPUT::params},     {"flabel", &INPUT::flabel},      {"dimsql", &INPUT::dimsql},
        {"meas", &INPUT::meas},         {"meascht", &INPUT::meascht},    {"hier", &INPUT::hier},
        {"cgicallback", &INPUT::cgicallback}, {"pagesetup", &INPUT::pagesetup},
        {"csvdelimiter", &INPUT::csvdelimiter}, {"tics", &INPUT::tics},
    };
    // Integer fields need their own list because a pointer to member has one fixed type. Here
    // inline and csv_header are the printed names of inline_ and csv_header_on.
    const std::pair<const char*, const int INPUT::*> numbers[] = {
        {"row_num", &INPUT::row_num},       {"rep_align", &INPUT::rep_align},
        {"office97", &INPUT::office97},     {"gen_image", &INPUT::gen_image},
        {"combo_chart", &INPUT::combo_chart}, {"grouping", &INPUT::grouping},
        {"widthadjust", &INPUT::widthadjust}, {"yformat", &INPUT::yformat},
        {"inline", &INPUT::inline_},        {"needesc", &INPUT::needesc},
        {"max_return_rows", &INPUT::max_return_rows}, {"user_max_rows", &INPUT::user_max_rows},
        {"encode_url", &INPUT::encode_url}, {"csv_header", &INPUT::csv_header_on},
        {"multipage", &INPUT::multipage},   {"repdate", &INPUT::repdate},
        {"taborder", &INPUT::taborder},     {"hinside", &INPUT::hinside},
        {"showpar", &INPUT::showpar},       {"error", &INPUT::error},
    };
    // The order of these steps is the order in the expected texts: strings, integers, the three
    // codes below, then the message. That is why "axis4=x" comes before "gen_image=0" in one
    // result. Reordering the lists would break cases that change more than one field.
    for (const auto& [name, field] : texts) out.emplace_back(name, in.*field);
    for (const auto& [name, field] : numbers) out.emplace_back(name, std::to_string(in.*field));
    // Enumerations are recorded as their numeric codes, so "csv-start" reads "state=44 repstyle=1"
    // in the table. Renumbering an enumerator therefore changes expected results even if the
    // behaviour stays the same.
    out.emplace_back("state", std::to_string(code_value(in.state)));
    out.emplace_back("repstyle", std::to_string(code_value(in.repstyle)));
    out.emplace_back("out_type", std::to_string(code_value(in.out_type)));
    out.emplace_back("errmsg", in.errmsg);
    return out;
}

// Pairs are compared by position and the names in before are not looked at, so both lists must
// come from snapshot. Equal lists give the empty text.
std::string changes(const std::vector<std::pair<std::string, std::string>>& before,
                    const std::vector<std::pair<std::string, std::string>>& after) {
    std::string s;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A line that sets a field to the value it has anyway leaves no trace. "gen_image=0" shows
        // nothing for the interpreter but "gen_image=0" for parse_car_img, because that reader
        // ends with another value when the line is absent.
        if (before[i].second == after[i].second) continue;
        if (!s.empty()) s += " ";
        // A copy, since it may be shortened below. For "Error: QUOR-0214: Internal error" the
        // first 7 characters, "Error: ", are skipped and the next 9 kept, which leaves
        // "QUOR-0214". Wording in the catalog can then change without touching the cases. "Error:
        // invalid document path" has no number and stays whole.
        std::string value = after[i].second;
        // A catalog message is shown by its number.
        if (value.starts_with("Error: QUOR-")) value = value.substr(7, 9);
        s += after[i].first + "=" + value;
    }
    return s;
}

// One run context with the settings and services a line may need. Running a line alters the
// context, so each measurement takes a fresh Run, and effect holds two of them side by side to
// compare.
struct Run : Interpreter {
    Run() {
        // These settings are the same in the run with the line and in the run without it, so they
        // do not show up as changes themselves. The parse_rpt result "max_return_rows=5" for
        // "user_max_rows=5" is obtained with this 1000 in place.
        in.max_return_rows_cfg = 1000;
        in.default_template = "default.html";
        in.repname = "out";
        // The services are reached through a reference, so the functions assigned here remain in
        // place after the constructor. Both do nothing but return 0, whatever they are passed,
        // which keeps their work out of the compared fields.
        CommandServices& s = command_services();
        s.set_frame_button = [](INPUT*, std::string_view, int) { return 0; };
        s.execute_temporary_table = [](INPUT*, std::string_view, std::string_view) { return 0; };
    }
    // The context after the definition ran in the reader.
    std::vector<std::pair<std::string, std::string>> read(Runner r, const std::string& definition) {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before a reader opens it. Truncation removes the definition
        // of an earlier read, and binary mode keeps line feeds as they are.
        std::ofstream(path("drovenix/user/demo/rpt/m.def"), std::ios::binary | std::ios::trunc) << definition;
        // The argument lists hold char*, to which a string literal does not convert, hence the
        // local arrays. Each list ends with a null pointer that is not part of the count 1 passed
        // to the reader.
        char name[] = "m.def";
        char* argv[] = {name, nullptr};
        // parse_car_img is given the definition as an "img=" argument, whereas parse_par and
        // parse_car get the bare file name.
        char img_name[] = "img=m.def";
        char* img_argv[] = {img_name, nullptr};
        // What a reader prints is caught and dropped, so for readers a case checks fields alone.
        // GoogleTest allows one capture of standard output at a time, so each path through the
        // switch has to reach the matching GetCapturedStdout call.
        testing::internal::CaptureStdout();
        // Return values are ignored; a failure shows through errmsg or another listed field. The
        // interpreter has no definition file to read, so its branch leaves the context as it is.
        switch (r) {
        case Runner::rpt: parse_rpt(&in, "m.def", 0); break;
        case Runner::cht: parse_cht(&in, "m.def", 0); break;
        case Runner::par: parse_par(&in, argv, 1, 0, "", 0); break;
        case Runner::car: parse_car(&in, argv, 1, 0, ""); break;
        case Runner::car_img: parse_car_img(&in, img_argv, 1, 0, ""); break;
        case Runner::img: parse_img(&in, "m.def", 0); break;
        case Runner::interpreter: break;
        }
        testing::internal::GetCapturedStdout();
        return snapshot(in);
    }
};

// What the line changes: the fields after it against the fields without it. Standard output of
// the interpreter is shown without its prompts.
std::string effect(Runner r, const std::string& line) {
    if (r == Runner::interpreter) {
        // The comparison run executes "exit" by itself. Since the tested run ends with the same
        // command, whatever starting and leaving the interpreter do to the fields cancels out, and
        // what remains is due to the line.
        Run base;
        base.call("exit\n");
        Run t;
        std::string out = t.call(line + "\nexit\n");
        for (std::string prompt : {std::string(PROMPT_FIRST), std::string(PROMPT_NEXT)}) {
            // The search starts again from the beginning after each removal, so it also finds a
            // prompt formed when the text on both sides closes up. The prompts must not be empty:
            // an empty text is found at position 0 each time and the loop would not end.
            for (auto at = out.find(prompt); at != std::string::npos; at = out.find(prompt)) out.erase(at, prompt.size());
        }
        std::string s = changes(snapshot(base.in), snapshot(t.in));
        // Output comes after the fields, with a blank between them if there are any.
        // "templatelist" gives "state=28 out=;" and a line feed, while a line that prints nothing
        // gets no "out=" at all.
        if (!out.empty()) s += (s.empty() ? "" : " ") + std::string("out=") + out;
        return s;
    }
    // The comparison run reads an empty definition. Values a reader sets by itself, without any
    // keyword, are then in both snapshots and drop out.
    Run base;
    Run t;
    // C++ does not fix which of the two reads runs first, but the calls do not overlap. Each one
    // writes its definition and parses it before returning, so the result is the same in either
    // order, even if both use the same file.
    return changes(base.read(r, ""), t.read(r, line + "\n"));
}

// Line feeds shown as "\n", so that a case is one line of text.
std::string shown(std::string s) {
    // The replacement is a backslash and the letter n, so it contains no line feed and the search
    // can go on from the same position without finding it again. The text is passed by value,
    // which leaves the caller's copy untouched.
    for (auto at = s.find('\n'); at != std::string::npos; at = s.find('\n', at)) s.replace(at, 1, "\\n");
    return s;
}

}  // namespace

// Each line is checked twice per runner: matched asks the lookup alone, and effect runs the line
// and compares the context. Together they tell a wrong keyword from a right one with a wrong
// result. "datarange=9" is recognised by five runners, for instance, but changes a field in
// parse_cht and parse_car only.
TEST(KeywordMachine, WhichRowALineMatchesAndWhatItChanges) {
    // Per runner (interpreter, rpt, cht, par, car, car_img, img), or one text for all of them:
    // "the keyword as far as it is compared | the fields the line changed". A reader's errmsg
    // without a keyword is its unknown-line message.
    struct Case {
        const char* line;
        // Holds either one text or seven. A single text states that all runners agree, as for
        // "yformat=3"; as soon as one differs, all seven have to be written out.
        std::vector<std::string> expected;
    } cases[] = {
        {"ord_asc=1", {"ord_asc | "}},
        {"ord_ascending", {"ord_asc | "}},
        {"sqlcol_alias=x", {"sqlcol_alias | "}},
        {"sqlcol=",
         {" | error=1 errmsg=QUOR-0214 out=Error: QUOR-0214: Internal error, Unknown Command sqlcol=\\n",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"exit now",
         {"exit | ",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"zzz=1",
         {" | error=1 errmsg=QUOR-0214 out=Error: QUOR-0214: Internal error, Unknown Command zzz=1\\n",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"",
         {" | ",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"spblkpost=demo.p2", {"spblkpost= | "}},
        {"param=x", {"param= | "}},
        {"paramval=&A=1", {"paramval= | params=&A=1"}},
        {"gen_image",
         {"gen_image | gen_image=1",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"gen_image=0",
         {"gen_image= | ",
          "gen_image= | ",
          "gen_image= | ",
          "gen_image= | ",
          "gen_image= | ",
          "gen_image= | gen_image=0",
          "gen_image= | gen_image=0"}},
        {"cross-start",
         {"cross-start | state=81",
          "cross-start | state=81",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"cross-startx",
         {"cross-start | state=81",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"pcube-startx",
         {"pcube-start | state=55",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          "pcube-star | state=55",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"para-start",
         {"para-start | state=18",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          "para-start | state=8",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"pcht-start",
         {"pcht-start | state=37",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          "pcht-start | state=15",
          "pcht-start | state=15",
          " | errmsg=QUOR-0241"}},
        {"csv-start",
         {"csv-start | state=44 repstyle=1",
          "csv-start | state=44 repstyle=1",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"widthadjust0",
         {" | error=1 errmsg=QUOR-0214 out=Error: QUOR-0214: Internal error, Unknown Command widthadjust0\\n",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          "widthadjust | ",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"widthadjust=0",
         {"widthadjust= | widthadjust=0",
          "widthadjust= | widthadjust=0",
          " | errmsg=QUOR-0236",
          "widthadjust | widthadjust=0",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"rdescX", {"rdesc | "}},
        {"vsn=6", {"vsn= | "}},
        {"load",
         {"load | ",
          "load | ",
          "load | ",
          "load | ",
          "load | ",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"Quor_end",
         {"Quor_end | ",
          "Quor_end | ",
          "Quor_end | ",
          "Quor_end | ",
          " | errmsg=QUOR-0222",
          "Quor_end | ",
          "Quor_end | "}},
        {"numfmt=1|2;",
         {"numfmt= | numfmt=1|2;",
          "numfmt= | numfmt=1|2;",
          " | errmsg=QUOR-0236",
          "numfmt= | numfmt=1|2;",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"startqry=select 1 from dual;", {"startqry= | sql=select 1 from dual"}},
        {"measumm=m1",
         {"measumm= | meas=m1",
          "measumm= | meas=m1",
          " | errmsg=QUOR-0236",
          "measumm= | meas=m1",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"meascht=m1",
         {"meascht= | meascht=m1",
          " | errmsg=QUOR-0283",
          "meascht= | meascht=m1",
          " | errmsg=QUOR-0264",
          "meascht= | meascht=m1",
          "meascht= | ",
          "meascht= | "}},
        {"template=t.html", {"template= | template=t.html"}},
        {"templatelist",
         {"templatelist | state=28 out=;\\n",
          " | errmsg=QUOR-0283",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"chartemplate=user/x.tpl",
         {"chartemplate= | chartemplate=user/x.tpl",
          "chartemplate= | chartemplate=user/x.tpl",
          "chartemplate= | chartemplate=user/x.tpl",
          "chartemplate= | chartemplate=user/x.tpl",
          "chartemplate= | chartemplate=user/x.tpl",
          "chartemplate= | chartemplate=user/x",
          "chartemplate= | chartemplate=user/x"}},
        {"pmfile=../x.pm",
         {"pmfile= | error=1 errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n",
          "pmfile= | errmsg=Error: invalid document path\\n"}},
        {"office97=1",
         {"office97= | office97=1",
          "office97= | office97=1",
          "office97= | ",
          "office97= | office97=1",
          "office97= | ",
          "office97= | ",
          "office97= | "}},
        {"row_num=0",
         {"row_num= | error=1 errmsg=QUOR-0203",
          "row_num= | errmsg=QUOR-0278",
          "row_num= | errmsg=QUOR-0233",
          "row_num= | errmsg=QUOR-0257",
          "row_num= | errmsg=QUOR-0227",
          "row_num= | errmsg=QUOR-0518",
          "row_num= | errmsg=QUOR-0238"}},
        {"rep-align=2",
         {"rep-align= | rep_align=2",
          "rep-align= | ",
          " | errmsg=QUOR-0236",
          "rep-align= | ",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"axis3= a ", {"axis3= | axis3=a"}},
        {"axis4=x",
         {"axis4= | axis4=x",
          " | errmsg=QUOR-0283",
          "axis4= | axis4=x",
          " | errmsg=QUOR-0264",
          "axis4= | axis4=x",
          " | errmsg=QUOR-0523",
          "axis4= | axis4=x gen_image=0"}},
        {"format= ##.# ",
         {"format= | format= ##.#",
          " | errmsg=QUOR-0283",
          "format= | format= ##.#",
          " | errmsg=QUOR-0264",
          "format= | format= ##.#",
          "format= | format=##.#",
          "format= | format=##.#"}},
        {"charttype= pie ",
         {"charttype= | charttype=pie",
          " | errmsg=QUOR-0283",
          "charttype= | charttype=pie",
          " | errmsg=QUOR-0264",
          "charttype= | charttype=pie",
          "charttype= | charttype=pie",
          "charttype= | charttype=pie"}},
        {"datarange=9",
         {"datarange= | ",
          " | errmsg=QUOR-0283",
          "datarange= | datarange=9",
          " | errmsg=QUOR-0264",
          "datarange= | datarange=9",
          "datarange= | ",
          "datarange= | "}},
        {"scolor=0123456789012345678901234567890123456789",
         {"scolor= | scolor=0123456789012345678901234567890123456789",
          "scolor= | scolor=012345678901234567890123456789012345678",
          " | errmsg=QUOR-0236",
          "scolor= | scolor=012345678901234567890123456789012345678",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"header=",
         {"header= | ",
          " | errmsg=QUOR-0283",
          "header= | ",
          " | errmsg=QUOR-0264",
          "header= | ",
          "header= | ",
          "header= | "}},
        {"footer= f ",
         {"footer= | footer= f",
          " | errmsg=QUOR-0283",
          "footer= | footer= f",
          " | errmsg=QUOR-0264",
          "footer= | footer= f",
          "footer= | footer=f",
          "footer= | footer=f"}},
        {"hier=a;",
         {"hier= | hier=a;",
          " | errmsg=QUOR-0283",
          "hier= | hier=a;",
          " | errmsg=QUOR-0264",
          "hier= | hier=a;",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"user_max_rows=5",
         {"user_max_rows= | user_max_rows=5",
          "user_max_rows= | max_return_rows=5",
          " | errmsg=QUOR-0236",
          " | errmsg=QUOR-0264",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"cgicallback=",
         {"cgicallback= | ",
          " | errmsg=QUOR-0283",
          "cgicallback= | ",
          " | errmsg=QUOR-0264",
          "cgicallback= | ",
          "cgicallback= | ",
          "cgicallback= | "}},
        {"combo_chart",
         {"combo_chart | combo_chart=1",
          " | errmsg=QUOR-0283",
          "combo_chart | combo_chart=1",
          " | errmsg=QUOR-0264",
          "combo_chart | combo_chart=1",
          "combo_chart | combo_chart=1",
          "combo_chart | combo_chart=1"}},
        {"mapfile=world.map",
         {"mapfile= | mapfile=world.map",
          " | errmsg=QUOR-0283",
          "mapfile= | mapfile=world.map",
          " | errmsg=QUOR-0264",
          "mapfile= | mapfile=world.map",
          "mapfile= | ",
          "mapfile= | "}},
        {"flabel=f;",
         {"flabel= | flabel=f",
          "flabel= | flabel=f",
          " | errmsg=QUOR-0236",
          "flabel= | flabel=f",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"decrypt=0",
         {"decrypt= | encode_url=1",
          "decrypt= | encode_url=1",
          " | errmsg=QUOR-0236",
          "decrypt= | encode_url=1",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"yformat=3", {"yformat= | yformat=3"}},
        {"inline=0",
         {"inline= | inline=0",
          " | errmsg=QUOR-0283",
          "inline= | inline=0",
          " | errmsg=QUOR-0264",
          "inline= | inline=0",
          "inline= | ",
          "inline= | "}},
        {"repdate=0", {"repdate= | repdate=0"}},
        {"taborder=0",
         {"taborder= | taborder=0",
          "taborder= | taborder=0",
          " | errmsg=QUOR-0236",
          "taborder= | taborder=0",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"hinside=1", {"hinside= | hinside=1"}},
        {"showpar=1", {"showpar= | showpar=1"}},
        {"needesc=1", {"needesc= | needesc=1"}},
        {"nogroup",
         {"nogroup | grouping=0",
          " | errmsg=QUOR-0283",
          "nogroup | grouping=0",
          " | errmsg=QUOR-0264",
          "nogroup | grouping=0",
          "nogroup | grouping=0",
          "nogroup | grouping=0"}},
        {"out_type=4",
         {"out_type= | out_type=4",
          "out_type= | out_type=4",
          " | errmsg=QUOR-0236",
          "out_type= | out_type=4",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"csv_header=0", {"csv_header= | csv_header=0"}},
        {"pageSetup=A4",
         {"pageSetup= | pagesetup=A4",
          "pageSetup= | ",
          " | errmsg=QUOR-0236",
          "pageSetup= | ",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"multipage=0",
         {"multipage= | multipage=0",
          "multipage= | multipage=0",
          "multipage= | ",
          "multipage= | multipage=0",
          "multipage= | ",
          "multipage= | ",
          "multipage= | "}},
        {"cartesian=1", {"cartesian= | "}},
        {"jinfo=x",
         {"jinfo= | ",
          "jinfo= | ",
          " | errmsg=QUOR-0236",
          "jinfo= | ",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"repformat=x",
         {"repformat= | ",
          "repformat= | ",
          "repformat= | ",
          "repformat= | ",
          " | errmsg=QUOR-0222",
          " | errmsg=QUOR-0523",
          "repformat= | "}},
        {"chartaxes=x",
         {"chartaxes= | ",
          " | errmsg=QUOR-0283",
          "chartaxes= | ",
          " | errmsg=QUOR-0264",
          "chartaxes= | ",
          "chartaxes= | ",
          "chartaxes= | "}},
        {"dimsql=d",
         {"dimsql= | dimsql=d",
          " | errmsg=QUOR-0283",
          "dimsql= | dimsql=d",
          " | errmsg=QUOR-0264",
          "dimsql= | dimsql=d",
          " | errmsg=QUOR-0523",
          " | errmsg=QUOR-0241"}},
        {"tics=1,2",
         {"tics= | tics=1,2",
          " | errmsg=QUOR-0283",
          "tics= | tics=1,2",
          " | errmsg=QUOR-0264",
          "tics= | tics=1,2",
          "tics= | ",
          "tics= | "}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(RUNNERS); ++i) {
            Runner r = RUNNERS[i];
            // The trace lasts for one pass of the inner loop, so a failure message names just the
            // runner and line it belongs to.
            SCOPED_TRACE(std::string(runner_name(r)) + ": \"" + c.line + "\"");
            // The separator is added even if a side is empty, so blanks in the expected texts
            // count: no keyword gives a text starting with " | ", and no change gives one ending
            // in "| ".
            std::string got = matched(r, c.line) + " | " + shown(effect(r, c.line));
            // With several texts, at throws for a list that is too short instead of reading past
            // its end, so a forgotten entry fails the test. EXPECT lets the remaining runners and
            // lines be checked after a mismatch.
            EXPECT_EQ(got, c.expected.size() == 1 ? c.expected[0] : c.expected.at(i));
        }
    }
}
