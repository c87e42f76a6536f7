// The code predicates: which block codes count as a cross-tab and which output types carry a
// spreadsheet, a CSV or an XML copy (the integers are the ones definition files carry).
#include <gtest/gtest.h>

#include "core/codes.h"

namespace {

TEST(Codes, CrosstabBlocks) {
    struct Case {
        int state, prev_state;
        bool state_is, prev_is, block;
    };
    // Codes 81 and 86 count and their neighbours 80, 82, 85 and 87 do not, so a range test would
    // fail here. State 8 is a block only when it follows 81 or 86; after 0 it is not.
    const Case cases[] = {
        {81, 0, true, false, true},   {86, 0, true, false, true},  {8, 81, false, true, true},
        {8, 86, false, true, true},   {8, 0, false, false, false}, {0, 8, false, false, false},
        {80, 82, false, false, false}, {85, 87, false, false, false},
    };
    for (const Case& c : cases) {
        INPUT in;
        in.state = BlockCode{c.state};
        in.prev_state = BlockCode{c.prev_state};
        // The table has no case names, so the numbers themselves identify a failing row.
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", prev_state " << c.prev_state);
        EXPECT_EQ(crosstab_state(&in), c.state_is);
        EXPECT_EQ(crosstab_prev(&in), c.prev_is);
        EXPECT_EQ(crosstab_block(&in), c.block);
    }
}

TEST(Codes, OutputTypes) {
    struct Case {
        int out_type;
        bool spreadsheet, csv_copy, xml;
    };
    // The groups overlap: 3 and 7 are both spreadsheet and CSV copy, 2 is a spreadsheet alone and
    // 1 a CSV copy alone. XML is 11 and 12, with 13 just outside.
    const Case cases[] = {
        {0, false, false, false}, {1, false, true, false},  {2, true, false, false}, {3, true, true, false},
        {4, false, false, false}, {5, false, false, false}, {6, false, false, false}, {7, true, true, false},
        {8, false, false, false}, {11, false, false, true}, {12, false, false, true}, {13, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "out_type " << c.out_type);
        INPUT in;
        in.out_type = OutputType{c.out_type};
        EXPECT_EQ(spreadsheet_output(in.out_type), c.spreadsheet);
        // The overload that takes the record must agree with the one that takes the type.
        EXPECT_EQ(spreadsheet_output(&in), c.spreadsheet);
        EXPECT_EQ(csv_copy_output(in.out_type), c.csv_copy);
        EXPECT_EQ(xml_output(in.out_type), c.xml);
        EXPECT_EQ(xml_output(&in), c.xml);
    }
}

}  // namespace
