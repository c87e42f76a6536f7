/*
 * Exercises the doubly linked NODE list: sorted insertion, comparison, appending, lookup by name
 * and release. Each list is owned through its head, with every element owning the next one and
 * pointing back at the previous one without owning it. The insertion and append tests flatten
 * their lists with walk and compare the result with literal vectors, so one comparison covers both
 * order and links. The comparison test calls compareNODE directly, without a list.
 */
#include "core/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names of a list from the head, checking that the backward links mirror the forward ones.
std::vector<std::string> walk(const std::unique_ptr<NODE>& head, bool with_values = false) {
    std::vector<std::string> out;
    const NODE* prev = nullptr;
    for (const NODE* n = head.get(); n != nullptr; n = n->next.get()) {
        // The head must have a null backward link, since prev starts out null. A mismatch is
        // recorded but the walk goes on, so the caller still gets the full list to compare.
        EXPECT_EQ(n->prev, prev) << "backward link of " << n->name.value_or("<absent>");
        std::string item = n->name.value_or("<absent>");
        if (with_values) item += "#" + n->value.value_or("<absent>");
        out.push_back(item);
        prev = n;
    }
    return out;
}

TEST(SortedList, InsertsInOrder) {
    struct Case {
        const char* label;
        int type;
        int direction;
        std::vector<std::string> names;
        std::vector<std::string> expected;  // name#insertion index
    };
    const std::vector<Case> cases = {
        {"numbers ascending", NODE_NUMBER, 1, {"10", "9", "100"}, {"9#1", "10#0", "100#2"}},
        {"numbers descending", NODE_NUMBER, NODE_DESCENDING, {"10", "9", "100"}, {"100#2", "10#0", "9#1"}},
        {"text order", 0, 1, {"10", "9", "100"}, {"10#0", "100#2", "9#1"}},
        {"unknown type is text", 7, 1, {"b", "a"}, {"a#1", "b#0"}},
        {"ties keep insertion order ascending", 0, 1, {"b", "a", "b", "a"}, {"a#1", "a#3", "b#0", "b#2"}},
        {"ties keep insertion order descending", 0, NODE_DESCENDING, {"b", "a", "b", "a"},
         {"b#0", "b#2", "a#1", "a#3"}},
        {"numeric ties", NODE_NUMBER, 1, {"1.0", "1", "01"}, {"1.0#0", "1#1", "01#2"}},
        {"dates in calendar order", DATE_DAY_MONTH_YEAR, 1, {"01-FEB-2004", "15-JAN-2004", "31-DEC-2003"},
         {"31-DEC-2003#2", "15-JAN-2004#1", "01-FEB-2004#0"}},
        {"weekdays", DATE_WEEKDAY, 1, {"Wed", "Mon", "Sunday"}, {"Sunday#2", "Mon#1", "Wed#0"}},
        {"single element", NODE_NUMBER, 1, {"5"}, {"5#0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DateOrder order;
        std::unique_ptr<NODE> head;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // The insertion index is stored as the value, which lets equal names be told apart: b,
            // a, b, a ascending must give a#1, a#3, b#0, b#2.
            NODE* added = addNODESorted(order, newNODE(c.names[i].c_str(), std::to_string(i).c_str()), head,
                                        c.type, c.direction);
            // Stops the test here because the next check dereferences the returned element.
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(*added->name, c.names[i]);
        }
        EXPECT_EQ(walk(head, true), c.expected);
        EXPECT_EQ(order.text_order, 0);
    }
}

TEST(SortedList, CompareNode) {
    struct Case {
        const char* label;
        int type;
        const char* a;
        const char* b;
        int expected;
    };
    // Both nan rows expect 1, so swapping the operands does not flip the sign there as it does for
    // ordinary numbers.
    const std::vector<Case> cases = {
        {"both read as zero", NODE_NUMBER, "abc", "0", 0},
        {"numeric not textual", NODE_NUMBER, "9", "10", -1},
        {"leading numeric part", NODE_NUMBER, "12abc", "12", 0},
        {"exponent", NODE_NUMBER, "1e1", "10", 0},
        {"negative", NODE_NUMBER, "-5", "3", -1},
        {"not a number compares larger", NODE_NUMBER, "nan", "1", 1},
        {"not a number either side", NODE_NUMBER, "1", "nan", 1},
        {"text", 0, "9", "10", 1},
        {"text equal", 1, "x", "x", 0},
        {"month text", DATE_MONTH, "FEB", "JAN", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DateOrder order;
        EXPECT_EQ(compareNODE(order, c.a, c.b, c.type), c.expected);
    }
}

TEST(SortedList, AppendFindAndFree) {
    DateOrder order;
    std::unique_ptr<NODE> head;
    EXPECT_EQ(existsNODE(head.get(), "a"), nullptr);

    // The tail insert sorts only into an empty list.
    addTailNODESorted(order, newNODE("m", nullptr), head, 0, 1);
    // Goes behind m although it sorts before it, because the list is no longer empty.
    addTailNODESorted(order, newNODE("a", nullptr), head, 0, 1);
    addNODE(newNODE("z", "1"), head);
    addNODE(newNODE("a", "2"), head);
    // The list is now m, a, z, a, which is not sorted; b lands before m, the first name greater
    // than it.
    addNODESorted(order, newNODE("b", nullptr), head, 0, 1);
    EXPECT_EQ(walk(head), (std::vector<std::string>{"b", "m", "a", "z", "a"}));

    NODE* first_a = existsNODE(head.get(), "a");
    ASSERT_NE(first_a, nullptr);
    EXPECT_FALSE(first_a->value.has_value());
    // Searching from the element after the first match finds the next duplicate, here the one with
    // value 2.
    NODE* second_a = existsNODE(first_a->next.get(), "a");
    ASSERT_NE(second_a, nullptr);
    EXPECT_EQ(second_a->value.value_or(""), "2");
    EXPECT_EQ(existsNODE(head.get(), "q"), nullptr);

    // Freeing from an element on releases it and everything after it.
    freeNODE(first_a->prev->next);
    // Both a elements are gone by now, so first_a and second_a must not be used past this point.
    EXPECT_EQ(walk(head), (std::vector<std::string>{"b", "m"}));
    freeNODE(head);
    EXPECT_EQ(head, nullptr);

    // A long list is released without exhausting the stack (built front-first to stay linear).
    for (int i = 0; i < 300000; ++i) {
        auto node = newNODE("n", nullptr);
        node->next = std::move(head);
        // On the first pass there is no old head to link back.
        if (node->next) node->next->prev = node.get();
        head = std::move(node);
    }
    freeNODE(head);
    EXPECT_EQ(head, nullptr);
}

}  // namespace
