#include "core/texthash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Word-load comparison: texts of every length up to a few words, equal and differing at each
// byte (where an overlapping load could miss or misplace a difference).
TEST(TextHash, SameTextAtEveryLengthAndPosition) {
    for (std::size_t n = 0; n <= 27; ++n) {
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
        const std::string copy = a;
        EXPECT_TRUE(same_text(a, copy)) << n;
        EXPECT_EQ(text_hash_words(a), text_hash_words(copy)) << n;
        EXPECT_FALSE(same_text(a, a + "x")) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = '\0';
            EXPECT_FALSE(same_text(a, b)) << n << " at " << i;
            EXPECT_FALSE(same_text(b, a)) << n << " at " << i;
        }
    }
}

// Numbers in the order added, found again across the index's growth; absent texts, texts
// that are prefixes of others and the empty text are told apart.
TEST(TextHash, IndexNumbersTextsInTheOrderAdded) {
    TextIndex index;
    EXPECT_EQ(index.find(""), 0u);
    EXPECT_EQ(index.find("x"), 0u);
    std::vector<std::string> texts = {"", "E", "Ea", "East", "East ", "2001", "2001:Q1", "2001:Q1:"};
    for (int i = 0; i < 5000; ++i) texts.push_back("member-" + std::to_string(i * 7919 % 100003));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(index.find(texts[k]), 0u) << texts[k];
        EXPECT_EQ(index.add(texts[k]), k + 1) << texts[k];
    }
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(index.find(texts[k]), k + 1) << texts[k];
    EXPECT_EQ(index.find("member-100003"), 0u);
    EXPECT_EQ(index.find("Eas"), 0u);
    EXPECT_EQ(index.texts(), texts);
    EXPECT_EQ(index.release(), texts);
    EXPECT_EQ(index.find("East"), 0u);
    EXPECT_EQ(index.add("East"), 1u);
    EXPECT_EQ(index.find("East"), 1u);
}

}  // namespace
