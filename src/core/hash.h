// HASHTAB: a chained table of name/value texts in HASHSIZE buckets (the temporary tables a
// run created, with their statements). Entries own their texts; a bucket array owns its chains.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int HASHSIZE = 101;

struct HASHTAB {
    std::optional<std::string> name;   // absent only for entries never looked up
    std::optional<std::string> value;
    std::unique_ptr<HASHTAB> next;     // next entry of the same bucket

    HASHTAB() = default;
    HASHTAB(const HASHTAB&) = delete;
    HASHTAB& operator=(const HASHTAB&) = delete;
    ~HASHTAB();  // releases the rest of the chain without recursion
};

// The bucket heads; whoever holds the array owns every entry in it.
using HashBuckets = std::array<std::unique_ptr<HASHTAB>, HASHSIZE>;

// Empties every bucket (releasing what was there); returns tab.
HashBuckets& init_hash(HashBuckets& tab);
// A new entry with copies of name and value (nullptr stays absent); nullptr when out of memory.
std::unique_ptr<HASHTAB> makenode(const char* name, const char* value);
// Puts entry at the head of its name's bucket, even when the name is there already; returns it.
HASHTAB* enterhash(std::unique_ptr<HASHTAB> entry, HashBuckets& tab);
// The most recently entered entry with exactly this name, or nullptr.
HASHTAB* lookuphash(const HashBuckets& tab, std::string_view name);
// Unlinks and releases the most recently entered entry with this name, if any.
void removehash(HashBuckets& tab, std::string_view name);
// Releases every entry and leaves all buckets empty.
void freehash(HashBuckets& tab);
