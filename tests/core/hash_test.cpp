/*
 * Drives a chained hash table in which equal names stack up: entering a name again hides its older
 * value, and removing it uncovers that value. Buckets go through init_hash before use, makenode
 * builds an entry that enterhash takes over, and freehash leaves every bucket empty.
 */
#include "core/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// After "ab" is entered as "first" and "second", a lookup gives "second"; one removal brings back
// "first", another leaves nothing, and a third is harmless. Removing "dj" from the shared bucket
// must not disturb "ab".
TEST(HashTable, EnterLookupRemove) {
    enum Op { ENTER, LOOKUP, REMOVE };
    struct Step {
        Op op;
        const char* name;
        const char* value;  // ENTER: value to store; LOOKUP: expected value, nullptr for none
    };
    // "ab" and "dj" share a bucket.
    const std::vector<Step> steps = {
        {LOOKUP, "ab", nullptr},
        {ENTER, "ab", "first"},
        {ENTER, "dj", "other"},
        {ENTER, "ab", "second"},
        {LOOKUP, "ab", "second"},
        {LOOKUP, "dj", "other"},
        {LOOKUP, "a", nullptr},
        {REMOVE, "ab", nullptr},
        {LOOKUP, "ab", "first"},
        {LOOKUP, "dj", "other"},
        {REMOVE, "dj", nullptr},
        {LOOKUP, "ab", "first"},
        {LOOKUP, "dj", nullptr},
        {REMOVE, "ab", nullptr},
        {LOOKUP, "ab", nullptr},
        {REMOVE, "ab", nullptr},
    };
    HashBuckets tab;
    init_hash(tab);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + s.name);
        switch (s.op) {
        case ENTER: {
            HASHTAB* entered = enterhash(makenode(s.name, s.value), tab);
            ASSERT_NE(entered, nullptr);
            break;
        }
        case LOOKUP: {
            HASHTAB* found = lookuphash(tab, s.name);
            if (s.value == nullptr) {
                EXPECT_EQ(found, nullptr);
            } else {
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found->name, s.name);
                // The fallback text makes an entry without a value fail the comparison instead of
                // reading an empty optional.
                EXPECT_EQ(found->value.value_or("<absent>"), s.value);
            }
            break;
        }
        case REMOVE:
            removehash(tab, s.name);
            break;
        }
    }
}

TEST(HashTable, AbsentTextsAndRelease) {
    HashBuckets tab;
    init_hash(tab);
    // A null text is stored as absent, which is different from "": the entry made from "" below is
    // found, this one isn't.
    auto entry = makenode(nullptr, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->name.has_value());
    EXPECT_FALSE(entry->value.has_value());
    enterhash(std::move(entry), tab);
    // An entry without a name is never found, not even by the empty name.
    EXPECT_EQ(lookuphash(tab, ""), nullptr);
    enterhash(makenode("", nullptr), tab);
    ASSERT_NE(lookuphash(tab, ""), nullptr);
    EXPECT_FALSE(lookuphash(tab, "")->value.has_value());

    // A long chain in one bucket is released without exhausting the stack.
    for (int i = 0; i < 300000; ++i) enterhash(makenode("", "v"), tab);
    // Different names spread entries beyond the bucket of the long chain, so the release is
    // checked across the table.
    for (int i = 0; i < 50; ++i) enterhash(makenode(("n" + std::to_string(i)).c_str(), "v"), tab);
    freehash(tab);
    for (const auto& head : tab) EXPECT_EQ(head, nullptr);
    EXPECT_EQ(lookuphash(tab, "n1"), nullptr);
}

}  // namespace
