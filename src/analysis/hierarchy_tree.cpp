// The hierarchy tree generator. The tree keeps its nodes in one array and its texts in one
// pool, so a hierarchy of many thousand members costs a handful of reallocations, and a
// member repeated under many parents is stored once (nodes compare texts by pool offset).
#include "analysis/hierarchy_tree.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// First sizes of the arrays; they grow by the vectors' own steps.
constexpr std::size_t FIRST_NODES = 327680 / sizeof(HieNode);
constexpr std::size_t FIRST_POOL = 65535;
constexpr std::size_t FIRST_ENTRIES = 40960 / sizeof(HieInfo::Entry);

// One whole line without its line end; false at the end of the file.
bool read_whole_line(std::FILE* in, std::string& line) {
    // The line is cleared before the first read, so at the end of the file the caller gets false
    // and an empty text.
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::getc(in)) != EOF) {
        // Set even for a bare line end, so an empty line still counts as a line; a last line
        // without a line end counts too.
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool put(std::FILE* out, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// A node's label: its name, then ":" and the name of each ancestor below the root.
std::string node_label(const HieInfo& info, std::int32_t node, char separator) {
    std::string label;
    append_cube_member(label, getString(info, info.nodes[static_cast<std::size_t>(node)].name), separator);
    // The walk stops below the root, so the caption never enters a label. For the path 2024;Q1;Jan
    // the node Jan gives Jan:Q1:2024, while the root and its own kids give just their names.
    for (std::int32_t a = getParent(info, node); a >= 0 && a != info.root; a = getParent(info, a))
        append_cube_member(label.append(":"), getString(info, info.nodes[static_cast<std::size_t>(a)].name), separator);
    return label;
}

bool escaped_in_member(char c, char separator) {
    // Without the test for '\0', a separator of '\0' would put a backslash before each NUL byte of
    // a member.
    return c == '\\' || c == ':' || c == ';' || (c == separator && c != '\0');
}

}  // namespace

std::string& append_cube_member(std::string& out, std::string_view value, char separator) {
    for (char c : value) {
        if (escaped_in_member(c, separator)) out += '\\';
        out += c;
    }
    return out;
}

// Writes no terminating NUL; the caller continues at, or ends the text at, the returned pointer.
char* put_cube_member(char* out, std::string_view value, char separator) {
    for (char c : value) {
        if (escaped_in_member(c, separator)) *out++ = '\\';
        *out++ = c;
    }
    return out;
}

unsigned hashString(std::string_view text, std::uint16_t count) {
    const std::size_t n = text.size();
    // An empty text has no b(0) to read, and a count of 0 would divide by zero; both give bucket
    // 0.
    if (n == 0 || count == 0) return 0;
    const auto b = [&](std::size_t i) { return static_cast<std::int32_t>(static_cast<signed char>(text[i])); };
    std::int32_t sum = 32 * static_cast<std::int32_t>(n);
    // Below four bytes only the first and last are added, and in a one-byte text they are the same
    // byte, added twice. With 307 buckets, "Q1" gives 64 + 81 + 49 = 194; "East" gives 128 + 69 +
    // 97 + 116 + 115 = 525, so bucket 218.
    if (n < 4) sum += b(0) + b(n - 1);
    else sum += b(0) + b(1) + b(n - 1) + b(n - 2);
    // Signed bytes can make the sum negative; the cast before the modulo keeps the result within 0
    // to count - 1.
    return static_cast<std::uint32_t>(sum) % count;
}

// Needs the buckets that initHieInfo sets up. Equal texts get the same offset, which is what lets
// addHieNode compare names as plain numbers.
std::int32_t enterHashTab(HieInfo& info, std::string_view text) {
    const unsigned bucket = hashString(text, static_cast<std::uint16_t>(info.buckets.size()));
    // link points at the slot that holds the next entry's index, first the bucket itself and then
    // an entry's next, so an empty bucket and a longer chain are handled alike.
    std::int32_t* link = &info.buckets[bucket];
    while (*link >= 0) {
        HieInfo::Entry& e = info.entries[static_cast<std::size_t>(*link)];
        if (text == getString(info, e.text)) return e.text;
        link = &e.next;
    }
    // Taken before the append, so it is where the new text starts: after "Total" at offset 0, the
    // next new text starts at 6, past the NUL.
    const auto offset = static_cast<std::int32_t>(info.strings.size());
    info.strings.append(text).push_back('\0');
    const auto entry = static_cast<std::int32_t>(info.entries.size());
    info.entries.push_back({offset, -1});
    // The push may have moved the entries: find the chain's end again.
    link = &info.buckets[bucket];
    while (*link >= 0) link = &info.entries[static_cast<std::size_t>(*link)].next;
    *link = entry;
    return offset;
}

const char* getString(const HieInfo& info, std::int32_t offset) {
    // Covers the -1 of a node that has no name yet, so callers can print the result without a
    // test. Otherwise the pointer goes into the pool and holds only until enterHashTab adds
    // another text.
    if (offset < 0 || static_cast<std::size_t>(offset) >= info.strings.size()) return "";
    return info.strings.c_str() + offset;
}

void initHieInfo(HieInfo& info, std::FILE* input, std::FILE* output) {
    info = HieInfo{};
    info.input = input;
    info.output = output;
    info.nodes.reserve(FIRST_NODES);
    info.strings.reserve(FIRST_POOL);
    info.entries.reserve(FIRST_ENTRIES);
    info.buckets.assign(HIE_BUCKET_COUNT, -1);
    info.levels = 1;
    if (input != nullptr) {
        std::string first;
        // The first line fixes the depth for the whole file: 2024;Q1;Jan has two ";" and gives 3
        // levels. The rewind lets buildHieInfoTree read this line again as a path, so the input
        // must be seekable.
        read_whole_line(input, first);
        for (char c : first)
            if (c == ';') ++info.levels;
        std::rewind(input);
    }
}

void freeHieInfo(HieInfo& info) {
    info.nodes = {};
    info.strings = {};
    info.entries = {};
    info.buckets = {};
    // With the root at -1, printHieInfoTree refuses the record. The two streams are not closed
    // here.
    info.root = -1;
}

// The new node hangs nowhere until addChildNode links it. The push may move the array, so callers
// hold on to indices, not to references into nodes.
std::int32_t createParseNode(HieInfo& info) {
    HieNode n;
    n.self = static_cast<std::int32_t>(info.nodes.size());
    info.nodes.push_back(n);
    return n.self;
}

void addChildNode(HieInfo& info, std::int32_t parent, std::int32_t node) {
    HieNode& p = info.nodes[static_cast<std::size_t>(parent)];
    HieNode& n = info.nodes[static_cast<std::size_t>(node)];
    // The old last kid must be linked to the new node before last_kid is overwritten below. A
    // first kid keeps the left of -1 it was created with.
    if (p.last_kid >= 0) {
        info.nodes[static_cast<std::size_t>(p.last_kid)].right = node;
        n.left = p.last_kid;
    } else {
        p.first_kid = node;
    }
    n.right = -1;
    p.last_kid = node;
    n.parent = parent;
    ++p.kid_count;
}

// Only this parent's kids are searched: 2024;Q1 and 2025;Q1 make two Q1 nodes that share one pool
// offset. Unsorted paths still merge, at the price of a longer walk.
std::int32_t addHieNode(HieInfo& info, std::int32_t parent, std::string_view text) {
    const std::int32_t name = enterHashTab(info, text);
    // Paths come sorted, so the wanted kid is usually the last one.
    for (std::int32_t k = getLastKid(info, parent); k >= 0; k = getLSibling(info, k))
        if (info.nodes[static_cast<std::size_t>(k)].name == name) return k;
    const std::int32_t node = createParseNode(info);
    info.nodes[static_cast<std::size_t>(node)].name = name;
    addChildNode(info, parent, node);
    return node;
}

std::int32_t getFirstKid(const HieInfo& info, std::int32_t node) {
    return node < 0 ? -1 : info.nodes[static_cast<std::size_t>(node)].first_kid;
}
std::int32_t getLastKid(const HieInfo& info, std::int32_t node) {
    return node < 0 ? -1 : info.nodes[static_cast<std::size_t>(node)].last_kid;
}
// Counts from 1: n = 1 is the first kid, n = 3 takes two steps to the right. An n below 1 or past
// the last kid gives -1.
std::int32_t getNthChild(const HieInfo& info, std::int32_t node, int n) {
    std::int32_t k = getFirstKid(info, node);
    for (int i = 1; i < n && k >= 0; ++i) k = getRSibling(info, k);
    return n < 1 ? -1 : k;
}
std::int32_t getParent(const HieInfo& info, std::int32_t node) {
    return node < 0 ? -1 : info.nodes[static_cast<std::size_t>(node)].parent;
}
std::int32_t getLSibling(const HieInfo& info, std::int32_t node) {
    return node < 0 ? -1 : info.nodes[static_cast<std::size_t>(node)].left;
}
std::int32_t getRSibling(const HieInfo& info, std::int32_t node) {
    return node < 0 ? -1 : info.nodes[static_cast<std::size_t>(node)].right;
}
int getKidCnt(const HieInfo& info, std::int32_t node) {
    return node < 0 ? 0 : info.nodes[static_cast<std::size_t>(node)].kid_count;
}

int buildHieInfoTree(HieInfo& info, std::string_view caption, std::string& error) {
    if (info.input == nullptr) {
        error = "File open error";
        return -1;
    }
    info.root = createParseNode(info);
    info.nodes[static_cast<std::size_t>(info.root)].name = enterHashTab(info, caption);
    std::string line;
    long long number = 0;
    while (read_whole_line(info.input, line)) {
        ++number;
        std::int32_t current = info.root;
        std::size_t start = 0;
        for (int level = 0; level < info.levels; ++level) {
            // start == line.size() is an empty last field and is accepted; one past it means the
            // fields have run out. With 3 levels, "2024;Q1" (7 characters) leaves start at 8 after
            // two fields and is refused, while "2024;Q1;" gets an empty third member.
            if (start > line.size()) {
                // A short path would hang members at the wrong depth.
                error = "Invalid content in the HDT file; line " + std::to_string(number) + " has " +
                        std::to_string(level) + " of " + std::to_string(info.levels) + " levels";
                return -1;
            }
            std::size_t end = line.find(';', start);
            if (end == std::string::npos) end = line.size();
            current = addHieNode(info, current, std::string_view(line).substr(start, end - start));
            start = end + 1;
        }
    }
    // read_whole_line returns false for a read error as well as for the end of the file, so a tree
    // cut short by an error is told apart only here.
    if (std::ferror(info.input)) {
        error = std::string("cannot read the path file: ") + std::strerror(errno);
        return -1;
    }
    return 0;
}

int printHieInfoTree(HieInfo& info, char separator, std::string& error) {
    if (info.input == nullptr || info.output == nullptr || info.root < 0) {
        error = "File open error";
        return -1;
    }
    std::FILE* out = info.output;
    bool ok = put(out, "\n");
    std::vector<std::int32_t> chain{info.root};
    std::vector<std::int32_t> next;
    std::string text;
    // The root's level comes on top of the levels of the paths, hence the + 1; the last round
    // writes the leaves, which have no kids to list.
    for (int level = 1; level <= info.levels + 1 && ok; ++level) {
        next.clear();
        for (std::int32_t n : chain) {
            const std::string label = node_label(info, n, separator);
            text = "\"" + label;
            // With "|" as separator, level 1 writes "Total" "2024", level 2 "2024" "Q1:2024", and
            // level 3 "Q1:2024|Q1" "Jan:Q1:2024".
            if (level >= 3)
                append_cube_member(text.append(1, separator), getString(info, info.nodes[static_cast<std::size_t>(n)].name),
                                   separator);
            text += "\" ";
            for (std::int32_t k = getFirstKid(info, n); k >= 0; k = getRSibling(info, k)) {
                append_cube_member(text.append("\""), getString(info, info.nodes[static_cast<std::size_t>(k)].name),
                                   separator);
                // The kid's name plus this node's label equals what node_label returns for the kid
                // in the next round. At level 1 the label is the caption, which stays out.
                if (level >= 2) text.append(":").append(label);
                text += "\" ";
                next.push_back(k);
            }
            text += "\n";
            ok = ok && put(out, text);
        }
        ok = ok && put(out, "\n");
        chain.swap(next);
    }
    if (!ok || std::ferror(out)) {
        error = std::string("cannot write the hierarchy file: ") + std::strerror(errno);
        return -1;
    }
    return 0;
}

int genHieFile(std::FILE* input, std::FILE* output, std::string_view caption, int debug, char separator,
               std::string& error) {
    HieInfo info;
    int rc = 0;
    try {
        // Inside the try because the first reservations can already run out of memory. A null
        // input passes here and is reported by buildHieInfoTree.
        initHieInfo(info, input, output);
        rc = buildHieInfoTree(info, caption, error);
        if (rc == 0 && debug != 0) {
            std::vector<std::int32_t> chain{info.root};
            while (!chain.empty()) {
                std::vector<std::int32_t> next;
                for (std::int32_t n : chain) {
                    const std::int32_t parent = getParent(info, n);
                    std::fprintf(stderr, "%s:%s ", parent < 0 ? "" : getString(info, info.nodes[static_cast<std::size_t>(parent)].name),
                                 getString(info, info.nodes[static_cast<std::size_t>(n)].name));
                    for (std::int32_t k = getFirstKid(info, n); k >= 0; k = getRSibling(info, k)) next.push_back(k);
                }
                std::fputc('\n', stderr);
                chain.swap(next);
            }
        }
        if (rc == 0) rc = printHieInfoTree(info, separator, error);
    } catch (const std::bad_alloc&) {
        error = "Insufficient memory";
        rc = -1;
    }
    // Reached after success, a failed step and a caught bad_alloc alike, since the steps above set
    // rc instead of returning.
    freeHieInfo(info);
    return rc;
}
