// The drill summary store and the report summary rows of a drill top page.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine_fixture.h"
#include "engines/drill_summary.h"
#include "output/drill_label.h"

namespace {

using namespace engine_test;

// One store is carried through the steps in order, so each expected count includes the entries
// left by earlier steps. Level, function and column together form the key: "4" differs from
// "10.00" only in function and "7.00" only in level, yet both add an entry.
TEST(DrillSummary, StoreKeepsOneEntryPerGroupKey) {
    DrillSummaryStore store;
    struct Step {
        std::string text;
        int level, function, column;
        int count;             // entries after the step
        std::string expected;  // text of the step's entry afterwards
    };
    // The last step pins the length limit: 300 characters go in and 255 are expected back.
    const std::vector<Step> steps = {
        {"10.00", 1, 10, 3, 1, "10.00"},
        {"4", 1, 14, 3, 2, "4"},
        {"12.50", 1, 10, 3, 2, "12.50"},  // the next group of the same level replaces it
        {"7.00", 2, 10, 3, 3, "7.00"},
        {std::string(300, 'x'), 2, 14, 3, 4, std::string(255, 'x')},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text.substr(0, 10));
        store_drill_summary(s.text, s.level, s.function, s.column, nullptr, store);
        EXPECT_EQ(store.count, s.count);
        bool found = false;
        // The entry is looked up by its key, so the test does not depend on the order of entries;
        // without the found flag a missing entry would pass unnoticed.
        for (int i = 0; i < store.count; ++i) {
            const DrillSummaryEntry& e = store.entries[static_cast<std::size_t>(i)];
            if (e.level == s.level && e.function == s.function && e.column == s.column) {
                EXPECT_EQ(e.text, s.expected);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(DrillSummary, ReportSummaryRowsAlignUnderTheirHeaders) {
    EngineHome h;
    h.fresh("select 1 from dual", "x");
    // Comes back as the BGCOLOR of both summary rows.
    h.in.scolor = "eeeeee";
    std::vector<ReportSummary> records(3);
    records[0].function = 10;
    records[0].label = "Report Sum";
    records[0].level = 3;  // header position
    records[0].cell = "<TH>1</TH>";
    records[1].function = 10;
    records[1].label = "Report Sum";
    records[1].level = 5;
    records[1].cell = "<TH>2</TH>";
    records[2].function = 14;
    records[2].label = "Report Count";
    records[2].level = 0;  // no header cell: a table of its own
    records[2].cell = "<TH>9</TH>";
    const fs::path path = fs::path(h.in.dochome) / "summary.html";
    {
        // The inner scope ends the life of the File before slurp reads the same path.
        File out(path, "w");
        ASSERT_TRUE(out);
        // With 1 and 6 the label takes position 1, the values land at 3 and 5, and empty cells
        // fill 2, 4 and 6.
        output_drill_summary(&h.in, out.get(), records, 1, 6);
    }
    EXPECT_EQ(slurp(path),
              "<TR BGCOLOR=eeeeee>\n<TH ALIGN=LEFT COLSPAN=1>Report Sum</TH><TD><BR></TD><TH>1</TH><TD><BR></TD>"
              "<TH>2</TH><TD><BR></TD></TR>\n"
              "</TABLE><BR><BR>\n<TABLE CELLSPACING=0 CELLPADDING=1 BORDER WIDTH=100%>"
              "<TR BGCOLOR=eeeeee>\n<TH ALIGN=LEFT COLSPAN=1>Report Count</TH><TH>9</TH></TR>");
}

// The refusal must show in three places: the -1 result, the message and the error flag.
TEST(DrillSummary, DrillUpLabelRefusesTheTopLevel) {
    EngineHome h;
    h.fresh("select 1 from dual", "x");
    DrillTree tree;
    EXPECT_EQ(write_drill_up_label(&h.in, tree, 1, 2, 2), -1);
    EXPECT_EQ(h.in.errmsg, "Error: QUOR-0780: Internal Error, drill up label can't have blevel = 1\n");
    EXPECT_EQ(h.in.error, 1);
}

}  // namespace
