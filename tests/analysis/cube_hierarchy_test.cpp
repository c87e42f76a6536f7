// Dimension hierarchies, measure files, the drill-across file, the hierarchy tree generator
// and name lists: the exact texts the cube builder and the applets read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/hierarchy.h"
#include "analysis/hierarchy_tree.h"
#include "analysis/namelist.h"
#include "engines/brkfun.h"
#include "output/cellfmt.h"

namespace {

namespace fs = std::filesystem;

// Runs the hierarchy, measure, drill-across and name-list writers on small inputs and compares
// what they produce character by character. Inputs go in as temporary files made by file_with or
// as fields of a fresh INPUT. Results come back through slurp from a TempDir, or from memory
// through open_memstream. Failures are judged by the return code together with a message. The
// tests build their own directories and INPUT objects, so they can run in whatever order.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a fresh directory for the length of a scope: the constructor makes it and the destructor
// removes it with all it holds. Use it as a local object and don't copy it, since the copy's
// destructor would remove the same directory.
struct TempDir {
    fs::path root;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "quorhie-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer that data() gives,
        // and it returns that same buffer. The path takes its own copy before tmpl goes out of
        // scope.
        root = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code form keeps remove_all from throwing filesystem_error, which would end the
        // program if it left a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string str() const { return root.string(); }
};

// Gives an anonymous temporary file that the returned File owns. Its position is left at the end
// of the text, so a reader has to go back to the start first: tree() rewinds it, while the build
// functions get it just as it is here.
File file_with(const std::string& text) {
    File f(std::tmpfile());
    std::fputs(text.c_str(), f.get());
    return f;
}

// The listing genHieFile writes for the given path file text.
struct TreeRun {
    // 0 when the listing was written, -1 when a line of the path file was refused.
    int rc;
    std::string out;
    std::string error;
};
// Runs genHieFile with '@' as the separator and gathers the listing in memory, so no directory is
// needed.
TreeRun tree(const std::string& paths, const std::string& caption = "All time") {
    File in = file_with(paths);
    std::rewind(in.get());
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    TreeRun r;
    r.rc = genHieFile(in.get(), out, caption, 0, '@', r.error);
    // open_memstream brings text and size up to date on a flush or close, so the stream is closed
    // before text is read. The buffer then belongs to this function, which frees it after copying.
    std::fclose(out);
    r.out = text ? text : "";
    std::free(text);
    return r;
}

TEST(CubeHierarchy, DimensionNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"sum(t.sales)", "sales"},
        {"t.region name", "region_name"},
        {"  region \t", "region"},
        {"to_char(d,'YYYY')", "d"},
        {"a/b\\c", "a_b_c"},
        {"count(x), y", "x"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(build_dim_name(name), 0);
        EXPECT_EQ(name, c.out) << "name: " << c.in;
    }
}

// Both checks return a text naming the problem, and an empty text means the value may be written.
// Line breaks and double quotes are refused by both. ';' and '@' are refused by cube_value_problem
// alone, and '@' even though the separator passed is '#'. A ':' or a backslash passes both.
TEST(CubeHierarchy, ValuesTheLineFormatsCannotCarry) {
    const struct {
        const char* value;
        bool refused;
        bool refused_in_hierarchy;  // by hierarchy_member_problem, which a drill chart asks
    } cases[] = {
        {"East", false, false},        {"East\nWest", true, true}, {"a\rb", true, true},
        {"say \"hi\"", true, true},    {"a;b", true, false},        {"x@y", true, false},
        {"http://x", false, false},    {"a\\:b", false, false},     {"a#b", true, false},  // '#' is the separator here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!cube_value_problem(c.value, '#').empty(), c.refused) << "value: " << c.value;
        EXPECT_EQ(!hierarchy_member_problem(c.value).empty(), c.refused_in_hierarchy) << "value: " << c.value;
    }
}

// The member form keeps the levels of a path and the fields of a line apart whatever a value
// holds, and the tree's listing writes every text in it.
TEST(CubeHierarchy, MemberFormEscapesWhatSeparates) {
    const struct {
        const char* value;
        // The character escaped besides ':', ';' and the backslash. With '#' as separator an '@'
        // stays as it is, so "a@b#c" gains a single backslash, before the '#'.
        char separator;
        const char* form;
    } cases[] = {
        {"East", '@', "East"},
        {"http://x:8080", '@', "http\\://x\\:8080"},
        {"a;b@c", '@', "a\\;b\\@c"},
        {"a@b#c", '#', "a@b\\#c"},
        {"back\\slash\\", '@', "back\\\\slash\\\\"},
        {"a@b", '\0', "a@b"},
    };
    for (const auto& c : cases) {
        // The "x" already in the string shows that append_cube_member adds to it and does not
        // replace it.
        std::string out = "x";
        EXPECT_EQ(append_cube_member(out, c.value, c.separator), std::string("x") + c.form) << c.value;
        char room[64];
        // The end of the form is taken from the return value, not from a terminating zero in room.
        EXPECT_EQ(std::string(room, put_cube_member(room, c.value, c.separator)), c.form) << c.value;
    }
    // Levels holding ":" under a root caption holding one: ids are the escaped names joined.
    const TreeRun r = tree("a:b;x\na:b;y\\z\nc;d@e\n", "All: of it");
    ASSERT_EQ(r.rc, 0) << r.error;
    EXPECT_EQ(r.out, "\n\"All\\: of it\" \"a\\:b\" \"c\" \n\n"
                     "\"a\\:b\" \"x:a\\:b\" \"y\\\\z:a\\:b\" \n\"c\" \"d\\@e:c\" \n\n"
                     "\"x:a\\:b@x\" \n\"y\\\\z:a\\:b@y\\\\z\" \n\"d\\@e:c@d\\@e\" \n\n");
}

// build_hie_file sorts the value lines, drops repeated ones and writes a header with the
// separator, a line with the caption and all members, then a line for each member. The lines b, a,
// b, c give the members "a" "b" "c", with "b" once.
TEST(CubeHierarchy, FlatHierarchyFromValueFile) {
    const struct {
        const char* values;
        // Number of lines to take, counted before repeats are dropped: 4 in the first case, though
        // three members come out.
        long long rows;
        const char* caption;
        const char* expected;
    } cases[] = {
        {"b\na\nb\nc\n", 4, "Region", "\"region\" @\n\"Region\" \"a\" \"b\" \"c\" \n\"a\"\n\"b\"\n\"c\"\n"},
        {"East\n", 1, "", "\"region\" @\n\"All region\" \"East\" \n\"East\"\n"},
        // Only the first rows lines count; lines are trimmed.
        {"  z \ny\nx\n", 2, "R", "\"region\" @\n\"R\" \"y\" \"z\" \n\"y\"\n\"z\"\n"},
        // Members and caption in the member form of the cube files.
        {"http://x\na\\b\n", 2, "All: of it",
         "\"region\" @\n\"All\\: of it\" \"a\\\\b\" \"http\\://x\" \n\"a\\\\b\"\n\"http\\://x\"\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        INPUT in;
        File slot = file_with(c.values);
        ASSERT_EQ(build_hie_file(&in, "region", c.caption, slot, dir.str(), c.rows), 0) << in.errmsg;
        EXPECT_FALSE(slot) << "the value file is closed";
        EXPECT_EQ(slurp(dir.root / "region.hie"), c.expected) << "values: " << c.values;
    }
}

// The setting holds one entry for each dimension, parted by ';', and a closing ';' adds no entry.
// "null" gives flag 0, while a file name after '@', a member list and a select give flag 1. In a
// member list '~' parts lines and '|' parts members, so "Q1|Q2~Q3|Q4" becomes two lines of
// quarter.hie. "a;b" holds two entries for one dimension and fails.
TEST(CubeHierarchy, HierarchySetting) {
    const struct {
        const char* hier;
        int dims;
        int rc;
        // Compared on success alone, as the loop leaves a failing case before it looks at the
        // flags.
        std::vector<int> flags;
        const char* message;
    } cases[] = {
        {"", 2, 0, {0, 0}, ""},
        {"null;@time.hie;", 2, 0, {0, 1}, ""},
        {"Q1|Q2~Q3|Q4;select x from t", 2, 0, {1, 1}, ""},
        {"a;b", 1, -1, {0}, "Error: Dimension column error hier=(2), dim=(1) mismatched\n"},
        {"say \"x\"", 1, -1, {1}, "holds a character"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        INPUT in;
        in.only_select = 1;
        in.hier = c.hier;
        std::vector<int> flags;
        std::vector<File> slots;
        const std::vector<std::string> names{"quarter", "time"};
        EXPECT_EQ(get_dimension_hierarchy(&in, c.dims, flags, slots, dir.str(), names), c.rc) << c.hier;
        EXPECT_NE(in.errmsg.find(c.message), std::string::npos) << c.hier << ": " << in.errmsg;
        if (c.rc != 0) continue;
        EXPECT_EQ(flags, c.flags) << c.hier;
        ASSERT_EQ(slots.size(), static_cast<std::size_t>(c.dims));
        // The select entry belongs to the second dimension, "time". It is the one kind of entry
        // here that leaves an open file in slots[1] and a time.1 in the directory; a ready file or
        // a member list leaves neither.
        const bool select = std::string(c.hier).find("select") != std::string::npos;
        EXPECT_EQ(static_cast<bool>(slots[1]), select) << c.hier;
        EXPECT_EQ(fs::exists(dir.root / "time.1"), select) << c.hier;
        if (std::string(c.hier).starts_with("Q1")) {
            EXPECT_EQ(slurp(dir.root / "quarter.hie"), "\"quarter\" @\n\n\"Q1\" \"Q2\" \n\"Q3\" \"Q4\" \n");
        }
    }
}

// The listing goes level by level, with an empty line after each: first the root with its kids,
// then the nodes of each level, each followed by its own kids. An id names the node first and then
// its parents, which keeps "Q1:2001" apart from "Q1:2002". Below the top level a line starts with
// id, separator and name, as in "Q1:2001@Q1".
TEST(CubeHierarchy, TreeListing) {
    const struct {
        const char* name;
        const char* paths;
        // In these cases a line with more fields than the first loses the surplus, so
        // "2002;Q3;extra" counts as "2002;Q3". A line with fewer fields is refused and fails the
        // whole run.
        int rc;
        const char* expected;
    } cases[] = {
        {"two years", "2001;Q1\n2001;Q2\n2002;Q1\n", 0,
         "\n\"All time\" \"2001\" \"2002\" \n\n"
         "\"2001\" \"Q1:2001\" \"Q2:2001\" \n\"2002\" \"Q1:2002\" \n\n"
         "\"Q1:2001@Q1\" \n\"Q2:2001@Q2\" \n\"Q1:2002@Q1\" \n\n"},
        {"uneven fan-out over three levels", "A;x;1\nA;x;2\nA;x;3\nA;y;1\nB;z;9\n", 0,
         "\n\"All time\" \"A\" \"B\" \n\n"
         "\"A\" \"x:A\" \"y:A\" \n\"B\" \"z:B\" \n\n"
         "\"x:A@x\" \"1:x:A\" \"2:x:A\" \"3:x:A\" \n\"y:A@y\" \"1:y:A\" \n\"z:B@z\" \"9:z:B\" \n\n"
         "\"1:x:A@1\" \n\"2:x:A@2\" \n\"3:x:A@3\" \n\"1:y:A@1\" \n\"9:z:B@9\" \n\n"},
        {"last line without a line end, extra fields dropped", "2001;Q1\n2002;Q3;extra", 0,
         "\n\"All time\" \"2001\" \"2002\" \n\n"
         "\"2001\" \"Q1:2001\" \n\"2002\" \"Q3:2002\" \n\n"
         "\"Q1:2001@Q1\" \n\"Q3:2002@Q3\" \n\n"},
        {"no paths", "", 0, "\n\"All time\" \n\n\n"},
        {"a short line", "2001;Q1\n2002\n", -1, ""},
    };
    for (const auto& c : cases) {
        const TreeRun r = tree(c.paths);
        EXPECT_EQ(r.rc, c.rc) << c.name << ": " << r.error;
        if (c.rc == 0) {
            EXPECT_EQ(r.out, c.expected) << c.name;
        } else {
            EXPECT_NE(r.error.find("Invalid content"), std::string::npos) << c.name << ": " << r.error;
        }
    }
}

// The single path takes 9,002 bytes: 6,000 for the top name, the ';', 3,000 for its kid and the
// line end. Reading it in pieces would yield extra members or a line short of fields.
TEST(CubeHierarchy, TreeLongLinesAreReadWhole) {
    const std::string top(6000, 'T');
    const TreeRun r = tree(top + ";" + std::string(3000, 'q') + "\n");
    ASSERT_EQ(r.rc, 0) << r.error;
    EXPECT_NE(r.out.find("\"All time\" \"" + top + "\" \n"), std::string::npos);
    // One member per level: no split of the long line into extra members.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 2 + 2 + 2);
}

// Nodes are handled by their index in info.nodes, not by pointer. addHieNode looks for the name
// among the kids of the given parent, so "Q1" under 2001 and "Q1" under 2002 are two nodes with
// equal names, and adding "Q1" under 2001 again returns the first index.
TEST(CubeHierarchy, TreeStoresEachTextOnce) {
    HieInfo info;
    initHieInfo(info, nullptr, nullptr);
    const std::int32_t root = createParseNode(info);
    const std::int32_t a = addHieNode(info, root, "2001");
    const std::int32_t b = addHieNode(info, root, "2002");
    const std::int32_t qa = addHieNode(info, a, "Q1");
    const std::int32_t qb = addHieNode(info, b, "Q1");
    EXPECT_NE(qa, qb);
    EXPECT_EQ(info.nodes[static_cast<std::size_t>(qa)].name, info.nodes[static_cast<std::size_t>(qb)].name);
    EXPECT_EQ(addHieNode(info, a, "Q1"), qa) << "an existing kid is found";
    EXPECT_EQ(getKidCnt(info, root), 2);
    // Kids are counted from 1, so number 2 of the two years is also the last one.
    EXPECT_EQ(getNthChild(info, root, 2), b);
    EXPECT_EQ(getLastKid(info, root), b);
    EXPECT_EQ(getParent(info, qb), b);
    const struct {
        const char* text;
        // For one or three characters the sum is the first and last character plus 32 times the
        // length; with four, the inner two are added as well. "abcd" gives 97 + 98 + 100 + 99 +
        // 128 = 522, and 522 % 307 = 215. Bytes above 127 count as negative: 0xE9 is -23, so the
        // last text gives -23 - 23 + 96 = 50.
        unsigned bucket;
    } hashes[] = {{"", 0}, {"A", (65 + 65 + 32) % 307}, {"abcd", (97 + 98 + 100 + 99 + 128) % 307},
                  {"\xE9t\xE9", static_cast<unsigned>((static_cast<std::uint32_t>(-23 - 23 + 96))) % 307}};
    for (const auto& h : hashes) EXPECT_EQ(hashString(h.text, HIE_BUCKET_COUNT), h.bucket) << h.text;
    freeHieInfo(info);
}

// The path file is out of order and repeats a line. time.hdt gets the sorted distinct paths, three
// out of four lines, and time.hie gets a header with the separator followed by the tree listing.
// The separator comes from cube_data_separator, so ids read "Q1:2001#Q1".
TEST(CubeHierarchy, DimensionHierarchyFromPathFile) {
    TempDir dir;
    INPUT in;
    in.cube_data_separator = '#';
    File slot = file_with("2002;Q1\n2001;Q2\n2001;Q1\n2001;Q2\n");
    ASSERT_EQ(build_dim_hierarchy(&in, "time", "", dir.str(), 2, slot, 4), 0) << in.errmsg;
    EXPECT_EQ(slurp(dir.root / "time.hie"),
              "\"time\" #\n\n\"All time\" \"2001\" \"2002\" \n\n"
              "\"2001\" \"Q1:2001\" \"Q2:2001\" \n\"2002\" \"Q1:2002\" \n\n"
              "\"Q1:2001#Q1\" \n\"Q2:2001#Q2\" \n\"Q1:2002#Q1\" \n\n");
    EXPECT_EQ(slurp(dir.root / "time.hdt"), "2001;Q1\n2001;Q2\n2002;Q1\n");

    // The second line has one field against two in the first. The tree's refusal must come through
    // as -1, with its text in errmsg and the error flag set.
    File bad = file_with("2001;Q1\n2002\n");
    EXPECT_EQ(build_dim_hierarchy(&in, "bad", "", dir.str(), 2, bad, 2), -1);
    EXPECT_NE(in.errmsg.find("Invalid content"), std::string::npos) << in.errmsg;
    EXPECT_EQ(in.error, 1);
}

// The sorts must agree with std::sort on std::string, which compares bytes as unsigned values. The
// sizes cover none, one and two lines and both sides of QUICKSORT_MAX_LINES.
TEST(CubeHierarchy, SortsAgree) {
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}, QUICKSORT_MAX_LINES,
                                QUICKSORT_MAX_LINES + 1}) {
        std::vector<std::string> lines;
        // Numbers below 5,000 bring repeats in the larger sets. Two lines out of three end in a
        // character whose bytes are above 127; a comparison of signed characters would place those
        // before "a" and fail here.
        for (std::size_t i = 0; i < n; ++i) lines.push_back(std::to_string(gen() % 5000) + (i % 3 ? "\xC3\xA9" : "a"));
        std::vector<std::string> expected = lines;
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> q = lines;
        // Both bounds are inclusive, so an empty list has no valid last index and the call is left
        // out.
        if (n > 0) quicksort(q, 0, static_cast<long>(n) - 1);
        EXPECT_EQ(q, expected) << "quicksort of " << n;
        std::vector<std::string> chosen = lines;
        sort_hierarchy_lines(chosen);
        EXPECT_EQ(chosen, expected) << "sort of " << n;
        if (n <= 1000) {
            std::vector<std::string> s = lines;
            string_straight_sort(s, n);
            EXPECT_EQ(s, expected) << "straight sort of " << n;
        }
    }
}

TEST(CubeHierarchy, MeasureFiles) {
    TempDir dir;
    INPUT in;
    ASSERT_EQ(build_cube_measure_file(&in, dir.str(), {"sales", "qty"}), 0) << in.errmsg;
    EXPECT_EQ(slurp(dir.root / "Measure.hie"), "\"Measure\"\n\n\"sales\"\n\"qty\"\n");

    BreakFunction sum;
    // Columns count from 1 in labels, so 3 is "sales" and 4 is "qty".
    sum.column = 3;
    sum.level = 2;
    sum.function = SUMFUN_SUM;
    sum.name = "Sum";
    BreakFunction count = sum;
    count.function = SUMFUN_COUNT;
    count.name = "Count";
    // Sits on level 1 while the runs below ask for level 2, so it adds no measure to the first
    // case, and on its own it leaves nothing to write.
    BreakFunction other_level = sum;
    other_level.level = 1;
    other_level.column = 4;
    BreakFunction qty = sum;
    qty.column = 4;
    BreakFunction average = sum;
    average.function = 11;
    average.name = "Average";
    const std::vector<std::string> labels{"region", "product", "sales", "qty"};
    // A measure takes the plain column label while its column has one function. Two functions on a
    // column would then share a name, so they are written as "Sum of sales" and "Count of sales".
    const struct {
        const char* name;
        std::vector<BreakFunction> functions;
        int rc;
        const char* measure;
        const char* fields;
        const char* message;
    } cases[] = {
        {"two on one column", {sum, other_level, count}, 0, "\"Sum of sales\"\n\"Count of sales\"\n",
         ";Sum of sales;Count of sales", ""},
        {"distinct columns", {sum, qty}, 0, "\"sales\"\n\"qty\"\n", ";sales;qty", ""},
        {"another function", {sum, average}, -1, "", "", "QUOR-0606"},
        {"nothing on the last level", {other_level}, -1, "", "", "QUOR-0607"},
    };
    for (const auto& c : cases) {
        INPUT run;
        File measure((dir.root / "m.hie"), "w");
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* data = open_memstream(&text, &size);
        EXPECT_EQ(build_measure_hie(&run, measure, data, 2, c.functions, labels), c.rc) << c.name;
        std::fclose(data);
        // Closing also moves the text out of the stdio buffer, without which the slurp below could
        // see an incomplete file.
        EXPECT_FALSE(measure) << c.name << ": the measure file is closed";
        EXPECT_EQ(std::string(text ? text : ""), c.fields) << c.name;
        std::free(text);
        if (c.rc == 0) {
            EXPECT_EQ(slurp(dir.root / "m.hie"), c.measure) << c.name;
        }
        EXPECT_NE(run.errmsg.find(c.message), std::string::npos) << c.name << ": " << run.errmsg;
    }
}

// Targets in dimsql are parted by "|~" and matched with the names by position. A SELECT is kept as
// written, while a bare name is placed under the user's rpt directory, so "sales" becomes
// "jo/rpt/sales". A position with no target writes no line, and the fourth target of the first
// case has no dimension left to go with.
TEST(CubeHierarchy, DrillAcrossFile) {
    const struct {
        const char* name;
        const char* dimsql;
        int state;
        // The chart cases take their names from the axes, not from the list passed in. Axis 1
        // gives its first field alone, so "t.region;x" yields "region", or "Axis1" if that field
        // is blank. Axis 4 gives a name for both of its fields.
        const char* axis1;
        const char* axis3;
        const char* axis4;
        const char* expected;
    } cases[] = {
        {"targets", "SELECT * FROM sales WHERE region = ':1'|~|~sales|~demo/rpt/x.rpt", 27, "", "", "",
         "EN_UID=CODED\nregion;SELECT * FROM sales WHERE region = ':1'\nyear;jo/rpt/sales\n"},
        {"chart axes", "a|~b|~c|~d", 15, "t.region;x", "year", "m.quarter;month", "EN_UID=CODED\nregion;jo/rpt/a\n"
         "year;jo/rpt/b\nquarter;jo/rpt/c\nmonth;jo/rpt/d\n"},
        {"chart without axis names", "a", 32, ";x", "", "", "EN_UID=CODED\nAxis1;jo/rpt/a\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        INPUT in;
        in.user = "jo";
        in.encoded_login = "CODED";
        in.dimsql = c.dimsql;
        in.state = BlockCode{c.state};
        in.axis1 = c.axis1;
        in.axis3 = c.axis3;
        in.axis4 = c.axis4;
        std::vector<std::string> targets;
        const std::string path = dir.str() + "/cube";
        ASSERT_EQ(build_dim_sql_matfile(&in, targets, path, {"region", "quarter", "year"}, 3), 0) << in.errmsg;
        EXPECT_EQ(slurp(path + ".mat"), c.expected) << c.name;
        struct stat st {};
        ASSERT_EQ(stat((path + ".mat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name << ": the coded login is private";
    }
    // With no targets set the call still succeeds, but it leaves no .mat file, not even one with
    // just the login line.
    TempDir dir;
    INPUT none;
    std::vector<std::string> targets;
    EXPECT_EQ(build_dim_sql_matfile(&none, targets, dir.str() + "/cube", {"region"}, 1), 0);
    EXPECT_FALSE(fs::exists(dir.root / "cube.mat"));
}

// The path's backslashes become slashes and ".mat" is added. Compatibility 4 writes a plain tag; 2
// wraps it in document.writeln, where setCgiCallBack_613 supplies the front of the address when
// the page runs.
TEST(CubeHierarchy, DrillAcrossParameter) {
    const struct {
        int compatibility;
        const char* expected;
    } cases[] = {
        {4, "<param name=cgicallback value=\"/cgi-bin/dacross_orcl, /h/cube/c.mat, b\">\n"},
        {2, "document.writeln('<param name=cgicallback value=\"' + setCgiCallBack_613() + '/cgi-bin/dacross_orcl, "
            "/h/cube/c.mat, b\"' + '>');\n"},
    };
    for (const auto& c : cases) {
        INPUT in;
        in.dimsql = "x";
        in.cgipath = "/cgi-bin";
        in.rpt_compatibility = c.compatibility;
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* page = open_memstream(&text, &size);
        write_cgicallback_info(&in, page, "\\h\\cube\\c");
        std::fclose(page);
        EXPECT_EQ(std::string(text ? text : ""), c.expected) << c.compatibility;
        std::free(text);
    }
}

TEST(CubeHierarchy, NameLists) {
    INPUT in;
    in.rpt_compatibility = 4;
    hlist list = get_hlist(&in, "Total");
    // The "\n" entry breaks the line in the plain listing but is an ordinary value in sel1,
    // between two semicolons. The caption "Total" shows up in the listing and not in sel1.
    for (const char* t : {"East", "\n", "West", "North"}) insert_hlist(&in, list, t);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* page = open_memstream(&text, &size);
    EXPECT_EQ(output_hlist(page, list), 0);
    EXPECT_EQ(output_applet_sel_hlist(&in, page, list), 0);
    std::fclose(page);
    EXPECT_EQ(std::string(text), "\n\n\"Total\" \"East\" \n\"West\" \"North\" <param name=sel1 value=\"East;\n;West;North\">\n");
    std::free(text);
    free_hlist(list);
    EXPECT_TRUE(list.empty());

    // Members are data: in a script page each is one escaped value of the list, inside a
    // string the script can't leave.
    INPUT script;
    hlist members = get_hlist(&script, "Total");
    for (const char* t : {"O'Brien", "a\\;b", "<b>\"x\"&"}) insert_hlist(&script, members, t);
    text = nullptr;
    page = open_memstream(&text, &size);
    EXPECT_EQ(output_applet_sel_hlist(&script, page, members), 0);
    std::fclose(page);
    // Three escapes are laid over each other. The list form turns ';' into "&semi" and '&' into
    // "&amp", without a semicolon that would split the list. The HTML form then turns their '&'
    // into "&amp;", and the script form puts a backslash before quotes and backslashes. So the ';'
    // in the second member ends as "&amp;semi".
    EXPECT_EQ(std::string(text), "document.writeln('<param name=sel1 value=\"O\\'Brien;a\\\\&amp;semib;"
                                 "&lt;b&gt;&quot;x&quot;&amp;amp\">');\n");
    std::free(text);
}

}  // namespace
