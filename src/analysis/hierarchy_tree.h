// The hierarchy tree generator: a file of paths, one a line with its levels separated by ";"
// (top level first), becomes the level listing of a tree hierarchy file. Every distinct text
// is stored once; nodes refer to each other by index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Members as the cube files carry them (the data file, the hierarchy files and the builder's
// store): "\", ":", ";" and the hierarchy separator each written after a "\", so that ":" joins
// the levels of a path, ";" the fields of a line and the separator a member and its label,
// whatever the member holds. A separator of '\0' is not escaped.
std::string& append_cube_member(std::string& out, std::string_view value, char separator);
// The same written at out, which has room for twice the value's size; returns the end.
char* put_cube_member(char* out, std::string_view value, char separator);

// Hash chains of the text pool.
inline constexpr std::uint16_t HIE_BUCKET_COUNT = 307;

struct HieNode {
    std::int32_t name = -1;  // offset of its text in the pool
    std::int32_t parent = -1;
    std::int32_t first_kid = -1;
    std::int32_t last_kid = -1;
    std::int32_t left = -1;   // siblings under the same parent, in creation order
    std::int32_t right = -1;
    std::int32_t self = -1;
    std::int32_t kid_count = 0;
};

// The generator's working record.
struct HieInfo {
    std::FILE* output = nullptr;
    std::FILE* input = nullptr;
    std::vector<HieNode> nodes;
    std::int32_t root = -1;
    std::string strings;  // every distinct text once, each ended by a NUL
    struct Entry {
        std::int32_t text = -1;
        std::int32_t next = -1;
    };
    std::vector<Entry> entries;
    std::vector<std::int32_t> buckets;
    std::uint16_t levels = 0;  // fields per path: 1 + the ";" of the first line
};

// The bucket of a text: signed bytes summed (first, second, last, second-to-last, 32 x
// length; first + last + 32 x length below four bytes), as unsigned, modulo count.
unsigned hashString(std::string_view text, std::uint16_t count);
// The pool offset of text, added when new.
std::int32_t enterHashTab(HieInfo& info, std::string_view text);
const char* getString(const HieInfo& info, std::int32_t offset);

// Sets up the record; with an input, counts the ";" of its first line and rewinds it.
void initHieInfo(HieInfo& info, std::FILE* input, std::FILE* output);
void freeHieInfo(HieInfo& info);

std::int32_t createParseNode(HieInfo& info);
void addChildNode(HieInfo& info, std::int32_t parent, std::int32_t node);
// The parent's kid named text, created when missing.
std::int32_t addHieNode(HieInfo& info, std::int32_t parent, std::string_view text);
std::int32_t getFirstKid(const HieInfo& info, std::int32_t node);
std::int32_t getLastKid(const HieInfo& info, std::int32_t node);
std::int32_t getNthChild(const HieInfo& info, std::int32_t node, int n);
std::int32_t getParent(const HieInfo& info, std::int32_t node);
std::int32_t getLSibling(const HieInfo& info, std::int32_t node);
std::int32_t getRSibling(const HieInfo& info, std::int32_t node);
int getKidCnt(const HieInfo& info, std::int32_t node);

// Reads every path under a root named caption. 0, or -1 with the reason in error (no input,
// a line with fewer fields than the first line's).
int buildHieInfoTree(HieInfo& info, std::string_view caption, std::string& error);
// Writes the level listing, every text in the cube files' member form. 0, or -1 with the
// reason in error.
int printHieInfoTree(HieInfo& info, char separator, std::string& error);

// The whole run: the listing of input's paths under caption into output (debug adds a dump of
// the levels on standard error). 0, or -1 with the reason in error (invalid content, no
// memory, a failed write).
int genHieFile(std::FILE* input, std::FILE* output, std::string_view caption, int debug, char separator,
               std::string& error);
