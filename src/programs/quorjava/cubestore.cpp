// The cube builder class: checks the cube files and writes the aggregated store. Rows are read
// one at a time; memory follows the number of cells, not the number of rows.
#include "cubestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/linereader.h"
#include "core/texthash.h"
#include "core/outfile.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr int MAX_DIMENSIONS = 7;
constexpr std::string_view STORE_SUFFIX = ".cst";
// The viewer's copy of the store, beside it.
constexpr std::string_view VIEWER_SUFFIX = ".json";
constexpr std::string_view NULL_MEASURE = "-2147483647";
constexpr std::string_view FORMAT_VERSION = "2003";

template <class Lines>
bool read_line(Lines& in, std::string& line) {
    std::string_view text;
    if (!in.next(text)) {
        line.clear();
        return false;
    }
    line.assign(text);
    return true;
}

// The first sep at or after from that no "\" escapes (from starts a character, not its
// escape), or npos. Members carry "\", ":" and ";" of their own after a "\".
std::size_t unescaped(std::string_view text, char sep, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == sep) return i;
    }
    return std::string_view::npos;
}

// The fields of a line; with members, a "\" escapes the character after it (cell lines).
std::vector<std::string_view> split(std::string_view text, char sep, bool members = false) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = members ? unescaped(text, sep, start) : text.find(sep, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The quoted words of a line: "a" "b c" "d" gives a, b c, d.
bool quoted_words(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] != '"') return false;
        const std::size_t end = line.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        words.emplace_back(line.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return true;
}

// The data file's lines, read in large blocks: a row costs a search for its line end, not a
// call into the stream. A line longer than the block grows it.
class BlockLines {
public:
    explicit BlockLines(std::FILE* stream) : stream_(stream), text_(1 << 16) {}

    // The next line with its line end ("\n", "\r\n") dropped; false at the end of the file or
    // on a read error (the stream's error flag tells). The text lives until the next call.
    bool next(std::string_view& line) {
        for (;;) {
            char* const begin = text_.data() + start_;
            if (auto* end = static_cast<char*>(std::memchr(begin, '\n', end_ - start_))) {
                start_ += static_cast<std::size_t>(end - begin) + 1;
                line = without_cr({begin, static_cast<std::size_t>(end - begin)});
                return true;
            }
            if (done_) {
                if (start_ == end_) return false;
                line = without_cr({begin, end_ - start_});
                start_ = end_;
                return true;
            }
            std::memmove(text_.data(), begin, end_ - start_);
            end_ -= start_;
            start_ = 0;
            if (end_ == text_.size()) text_.resize(text_.size() * 2);
            const std::size_t n = std::fread(text_.data() + end_, 1, text_.size() - end_, stream_);
            end_ += n;
            done_ = n == 0;
        }
    }

private:
    static std::string_view without_cr(std::string_view line) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }
    std::FILE* stream_;
    std::vector<char> text_;
    std::size_t start_ = 0;  // the next line's first byte
    std::size_t end_ = 0;    // one past the last byte read
    bool done_ = false;
};

using CellKey = std::array<std::uint32_t, MAX_DIMENSIONS>;

// Cell keys numbered from 0 in the order first seen, with an open-addressed index on them.
class CellIndex {
public:
    // The number of key's cell, made when new (then it is size() - 1).
    std::size_t cell(const CellKey& key) {
        if ((keys_.size() + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            const std::uint32_t n = slots_[i];
            if (n == 0) {
                keys_.push_back(key);
                slots_[i] = static_cast<std::uint32_t>(keys_.size());
                return keys_.size() - 1;
            }
            if (same(keys_[n - 1], key)) return n - 1;
        }
    }
    std::size_t size() const { return keys_.size(); }
    const CellKey& key(std::size_t cell) const { return keys_[cell]; }

private:
    // Without a call: the library compares arrays with memcmp.
    static bool same(const CellKey& a, const CellKey& b) {
        std::uint32_t differ = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differ |= a[i] ^ b[i];
        return differ == 0;
    }
    static std::uint64_t hash(const CellKey& key) {
        constexpr std::uint64_t K = 0x9E3779B97F4A7C15ULL;
        std::uint64_t h = 0;
        for (std::size_t i = 0; i < key.size(); i += 2) {
            const std::uint64_t high = i + 1 < key.size() ? static_cast<std::uint64_t>(key[i + 1]) << 32 : 0;
            h = (h ^ (key[i] | high)) * K;
            h ^= h >> 32;
        }
        return h;
    }
    void grow() {
        slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
        mask_ = slots_.size() - 1;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            std::size_t i = hash(keys_[k]) & mask_;
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = static_cast<std::uint32_t>(k + 1);
        }
    }
    std::vector<CellKey> keys_;
    std::vector<std::uint32_t> slots_;  // a key's number + 1; 0: empty
    std::size_t mask_ = 0;
};

// Adds count rows whose nm sums are at values to the cell of key in cells (made when new).
// -1 with the measure's number in measure when a sum would leave the range of the store's
// integers: a wrapped sum would be a wrong figure shown as a right one.
int add(CellIndex& cells, std::vector<long long>& counts, std::vector<long long>& sums, std::size_t nm,
        const CellKey& key, long long count, const long long* values, std::size_t& measure) {
    const std::size_t cell = cells.cell(key);
    if (cell == counts.size()) {
        counts.push_back(0);
        sums.resize(sums.size() + nm, 0);
    }
    counts[cell] += count;
    for (std::size_t m = 0; m < nm; ++m) {
        if (__builtin_add_overflow(sums[cell * nm + m], values[m], &sums[cell * nm + m])) {
            measure = m;
            return -1;
        }
    }
    return 0;
}

class Builder {
public:
    int run(const std::string& name, const std::string& structure, std::string& error);

private:
    int read_structure(const std::string& path, const std::string& name, std::string& error);
    int check_hierarchies(std::string& error);
    int read_rows(std::string& error);
    int write_store(const std::string& path, std::string& error);
    // The id of a member (a path prefix), made on first sight as a child of parent at depth
    // levels.
    std::uint32_t member_id(std::size_t dim, std::string_view member, std::uint32_t parent, int depth);
    // The id of a row's member and its depth, made with its uppers on first sight.
    std::uint32_t leaf_id(std::size_t dim, std::string_view member, int& depth);

    std::string dir_;
    std::string name_;
    std::vector<std::string> dims_;
    std::vector<std::string> measures_;
    std::vector<int> levels_;  // per dimension, from the first row
    std::vector<TextIndex> ids_;  // per dimension: the members, by id - 1
    std::vector<std::vector<std::uint32_t>> parents_;  // per dimension, by id - 1 (0: the top)
    std::vector<std::vector<int>> depths_;  // per dimension, by id - 1
    CellIndex cells_;
    std::vector<long long> sums_;  // cell * measures
    std::vector<long long> counts_;
};

int Builder::read_structure(const std::string& path, const std::string& name, std::string& error) {
    FilePtr in(std::fopen(path.c_str(), "rb"), &std::fclose);
    LineReader lines(in.get());
    if (!in) {
        error = "cannot read the structure file " + path;
        return -1;
    }
    std::string line;
    std::string cube_line;
    for (int i = 0; i < 3 && read_line(lines, line); ++i)
        if (i == 2) cube_line = line;
    std::vector<std::string> words;
    if (!quoted_words(cube_line, words) || words.size() < 5 || words[1] != "DBengine" || words.back() != "Measure") {
        error = "structure file " + path + " has no cube line";
        return -1;
    }
    if (words[0] != name) {
        error = "structure file " + path + " names the cube " + words[0] + ", not " + name;
        return -1;
    }
    dims_.assign(words.begin() + 3, words.end() - 1);
    if (dims_.size() > static_cast<std::size_t>(MAX_DIMENSIONS)) {
        error = "more than " + std::to_string(MAX_DIMENSIONS) + " dimensions in " + path;
        return -1;
    }
    for (const std::string& d : dims_) {
        if (d.empty() || d.find('/') != std::string::npos || d == "." || d == "..") {
            error = "dimension name \"" + d + "\" in " + path + " names no file";
            return -1;
        }
    }
    return 0;
}

int Builder::check_hierarchies(std::string& error) {
    std::string line;
    for (const std::string& d : dims_) {
        const std::string path = dir_ + "/" + d + ".hie";
        FilePtr in(std::fopen(path.c_str(), "rb"), &std::fclose);
        LineReader lines(in.get());
        if (!in) {
            error = "cannot read the hierarchy file " + path;
            return -1;
        }
        if (!read_line(lines, line) || !line.starts_with("\"" + d + "\"")) {
            error = "hierarchy file " + path + " does not begin with the dimension's name";
            return -1;
        }
    }
    const std::string path = dir_ + "/Measure.hie";
    FilePtr in(std::fopen(path.c_str(), "rb"), &std::fclose);
    LineReader lines(in.get());
    if (!in) {
        error = "cannot read the measure file " + path;
        return -1;
    }
    std::vector<std::string> listed;
    std::vector<std::string> words;
    bool caption = true;
    while (read_line(lines, line)) {
        if (line.empty()) continue;
        if (!quoted_words(line, words) || words.size() != 1) {
            error = "measure file " + path + " has a line that is not one quoted name";
            return -1;
        }
        if (caption) caption = false;
        else listed.push_back(words[0]);
    }
    if (listed != measures_) {
        error = "the measures of " + path + " differ from those of the data file";
        return -1;
    }
    return 0;
}

std::uint32_t Builder::member_id(std::size_t dim, std::string_view member, std::uint32_t parent, int depth) {
    if (const std::uint32_t id = ids_[dim].find(member); id != 0) return id;
    parents_[dim].push_back(parent);
    depths_[dim].push_back(depth);
    return ids_[dim].add(member);
}

std::uint32_t Builder::leaf_id(std::size_t dim, std::string_view member, int& depth) {
    // Most rows repeat a member seen before, whose uppers are made with it.
    if (const std::uint32_t id = ids_[dim].find(member); id != 0) {
        depth = depths_[dim][id - 1];
        return id;
    }
    std::uint32_t id = 0;
    depth = 0;
    for (std::size_t colon = unescaped(member, ':', 0);; colon = unescaped(member, ':', colon + 1)) {
        id = member_id(dim, member.substr(0, colon), id, ++depth);
        if (colon == std::string_view::npos) return id;
    }
}

// A measure's hundredths: a decimal integer with an optional "-", as from_chars reads it.
bool measure_value(std::string_view text, long long& value) {
    // Up to 18 digits no value can leave the range: read them here, longer texts by from_chars.
    if (text.size() <= 18) {
        const char* p = text.data();
        const char* const end = p + text.size();
        const bool negative = p != end && *p == '-';
        if (negative) ++p;
        if (p == end) return false;
        long long v = 0;
        for (; p != end; ++p) {
            const auto d = static_cast<unsigned char>(*p - '0');
            if (d > 9) return false;
            v = v * 10 + d;
        }
        value = negative ? -v : v;
        return true;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

int Builder::read_rows(std::string& error) {
    const std::string path = dir_ + "/" + name_ + ".dat";
    FilePtr in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) {
        error = "cannot read the data file " + path;
        return -1;
    }
    BlockLines lines(in.get());
    std::string line;
    if (!read_line(lines, line) || line != ";" + std::to_string(dims_.size() + 1) + ";Measure") {
        error = "data file " + path + " does not begin with the dimension count of the structure file";
        return -1;
    }
    read_line(lines, line);
    std::vector<std::string_view> names = split(line, ';');
    if (names.size() < dims_.size() + 1) {
        error = "data file " + path + " names too few dimensions and measures";
        return -1;
    }
    for (std::size_t i = 0; i < dims_.size(); ++i) {
        if (names[i] != dims_[i]) {
            error = "data file " + path + " names dimension " + std::string(names[i]) + " where the structure has " +
                    dims_[i];
            return -1;
        }
    }
    measures_.assign(names.begin() + static_cast<std::ptrdiff_t>(dims_.size()), names.end());
    if (measures_.size() == 1 && measures_[0].empty()) measures_.clear();
    if (measures_.empty()) {
        error = "data file " + path + " names no measure";
        return -1;
    }

    const std::size_t nd = dims_.size();
    const std::size_t nm = measures_.size();
    ids_.resize(nd);
    parents_.resize(nd);
    depths_.resize(nd);
    levels_.assign(nd, 0);
    // Per dimension the ids of a leaf's member at each level (0 = the whole dimension).
    std::vector<std::vector<std::uint32_t>> choices(nd);
    std::vector<long long> values(nm);
    std::vector<std::size_t> at(nd);
    CellIndex leaves;
    std::vector<long long> leaf_counts;
    std::vector<long long> leaf_sums;
    long long number = 2;
    CellKey row_key{};  // the row's member of each dimension
    std::string_view row;
    while (lines.next(row)) {
        ++number;
        if (row.empty()) continue;
        const auto where = [&]() { return path + " line " + std::to_string(number); };
        // One pass over the line, field by field.
        std::size_t start = 0;
        for (std::size_t f = 0; f < nd + nm; ++f) {
            std::size_t end = unescaped(row, ';', start);
            if ((end == std::string_view::npos) != (f + 1 == nd + nm)) {
                error = where() + " does not have " + std::to_string(nd + nm) + " fields";
                return -1;
            }
            if (end == std::string_view::npos) end = row.size();
            const std::string_view field = row.substr(start, end - start);
            start = end + 1;
            if (f < nd) {
                if (field.empty()) {
                    error = where() + " has an empty member of " + dims_[f];
                    return -1;
                }
                // Rows sorted by a dimension repeat the row before's member, checked then.
                const std::uint32_t before = row_key[f];
                if (before != 0 && same_text(ids_[f].texts()[before - 1], field)) continue;
                int depth = 0;
                row_key[f] = leaf_id(f, field, depth);
                if (levels_[f] == 0) levels_[f] = depth;
                if (depth != levels_[f]) {
                    error = where() + " gives " + dims_[f] + " " + std::to_string(depth) + " levels, not " +
                            std::to_string(levels_[f]);
                    return -1;
                }
                continue;
            }
            long long v = 0;
            if (field != NULL_MEASURE && !measure_value(field, v)) {
                error = where() + " has the measure value \"" + std::string(field) + "\", not a number";
                return -1;
            }
            values[f - nd] = v;
        }
        // The row goes into its leaf cell (every dimension at its deepest member); the other
        // levels are summed from the leaves once every row is in.
        std::size_t m = 0;
        if (add(leaves, leaf_counts, leaf_sums, nm, row_key, 1, values.data(), m) != 0) {
            error = where() + " takes the sum of " + measures_[m] + " beyond the largest a cube holds";
            return -1;
        }
    }
    if (std::ferror(in.get())) {
        error = "cannot read the data file " + path;
        return -1;
    }
    // Every combination of the levels of every dimension gets each leaf: a member's ancestors
    // follow from its id, as each member is a path prefix made once with its parent.
    for (std::size_t index = 0; index < leaves.size(); ++index) {
        const CellKey& leaf = leaves.key(index);
        for (std::size_t d = 0; d < nd; ++d) {
            auto& c = choices[d];
            c.clear();
            for (std::uint32_t id = leaf[d]; id != 0; id = parents_[d][id - 1]) c.push_back(id);
            c.push_back(0);
            std::reverse(c.begin(), c.end());
        }
        std::fill(at.begin(), at.end(), 0);
        for (;;) {
            CellKey key{};
            for (std::size_t d = 0; d < nd; ++d) key[d] = choices[d][at[d]];
            std::size_t m = 0;
            if (add(cells_, counts_, sums_, nm, key, leaf_counts[index], &leaf_sums[index * nm], m) != 0) {
                error = "data file " + path + " sums " + measures_[m] + " beyond the largest a cube holds";
                return -1;
            }
            std::size_t d = 0;
            while (d < nd && ++at[d] == choices[d].size()) at[d++] = 0;
            if (d == nd) break;
        }
    }
    if (counts_.empty()) {
        error = "data file " + path + " holds no rows";
        return -1;
    }
    return 0;
}

// Writes a file under a hidden temporary name and moves it into place, so a failed run leaves
// the last good file as it was.
int write_whole_file(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    bool ok = out.open(path, 0, 0666) == 0;
    ok = ok && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    ok = ok && out.commit() == 0;
    if (!ok) {
        const int reason = errno;
        out.discard();
        error = "cannot write " + path + ": " + std::strerror(reason);
        return -1;
    }
    return 0;
}

void json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

// A sum in hundredths as a decimal number: 1234 is 12.34, -5 is -0.05.
void json_hundredths(std::string& out, long long hundredths) {
    const unsigned long long magnitude =
        hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths) : static_cast<unsigned long long>(hundredths);
    if (hundredths < 0) out += '-';
    out += std::to_string(magnitude / 100);
    const unsigned cents = static_cast<unsigned>(magnitude % 100);
    if (cents != 0) {
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
    }
}

int Builder::write_store(const std::string& path, std::string& error) {
    const std::size_t nd = dims_.size();
    const std::size_t nm = measures_.size();
    struct Line {
        std::string text;
        CellKey key;
        std::size_t cell;
    };
    std::vector<Line> lines;
    lines.reserve(cells_.size());
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
        const CellKey& key = cells_.key(cell);
        std::string text;
        for (std::size_t d = 0; d < nd; ++d) {
            if (d > 0) text += ';';
            text += key[d] == 0 ? std::string(CUBE_STORE_ALL) : ids_[d].texts()[key[d] - 1];
        }
        for (std::size_t m = 0; m < nm; ++m) text += ";" + std::to_string(sums_[cell * nm + m]);
        text += ";" + std::to_string(counts_[cell]) + "\n";
        lines.push_back({std::move(text), key, cell});
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.text < b.text; });
    std::string store = std::string(CUBE_STORE_HEAD) + "\n#dimensions ";
    for (std::size_t d = 0; d < nd; ++d) store += (d > 0 ? ";" : "") + dims_[d];
    store += "\n#measures ";
    for (std::size_t m = 0; m < nm; ++m) store += (m > 0 ? ";" : "") + measures_[m];
    store += "\n";
    for (const Line& l : lines) store += l.text;
    if (write_whole_file(path, store, error) != 0) return -1;

    // The same cells for the page's viewer, which reads JSON: sums as decimal numbers.
    std::string view = "{\"cube\":";
    json_string(view, name_);
    view += ",\"dimensions\":[";
    for (std::size_t d = 0; d < nd; ++d) {
        if (d > 0) view += ',';
        json_string(view, dims_[d]);
    }
    view += "],\"measures\":[";
    for (std::size_t m = 0; m < nm; ++m) {
        if (m > 0) view += ',';
        json_string(view, measures_[m]);
    }
    view += "],\"all\":";
    json_string(view, CUBE_STORE_ALL);
    view += ",\"cells\":[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        view += i > 0 ? ",\n[" : "\n[";
        for (std::size_t d = 0; d < nd; ++d) {
            json_string(view, l.key[d] == 0 ? std::string_view(CUBE_STORE_ALL) : std::string_view(ids_[d].texts()[l.key[d] - 1]));
            view += ',';
        }
        for (std::size_t m = 0; m < nm; ++m) {
            json_hundredths(view, sums_[l.cell * nm + m]);
            view += ',';
        }
        view += std::to_string(counts_[l.cell]) + "]";
    }
    view += "]}\n";
    return write_whole_file(dir_ + "/" + name_ + std::string(VIEWER_SUFFIX), view, error);
}

int Builder::run(const std::string& name, const std::string& structure, std::string& error) {
    name_ = name;
    const std::size_t slash = structure.rfind('/');
    dir_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : structure.substr(0, slash));
    if (read_structure(structure, name, error) != 0) return -1;
    if (read_rows(error) != 0) return -1;
    if (check_hierarchies(error) != 0) return -1;
    return write_store(dir_ + "/" + name_ + std::string(STORE_SUFFIX), error);
}

}  // namespace

int read_cube_store(const std::string& path, CubeStoreContents& store, std::string& error) {
    store = CubeStoreContents{};
    FilePtr in(std::fopen(path.c_str(), "rb"), &std::fclose);
    LineReader lines(in.get());
    if (!in) {
        error = "cannot read " + path;
        return -1;
    }
    std::string line;
    if (!read_line(lines, line) || line != CUBE_STORE_HEAD) {
        error = path + " is not a cube store";
        return -1;
    }
    for (const char* head : {"#dimensions ", "#measures "}) {
        if (!read_line(lines, line) || !line.starts_with(head)) {
            error = path + " lacks its " + std::string(head) + "line";
            return -1;
        }
        auto& list = std::string_view(head) == "#measures " ? store.measures : store.dimensions;
        for (std::string_view f : split(std::string_view(line).substr(std::strlen(head)), ';')) list.emplace_back(f);
    }
    while (read_line(lines, line)) {
        const std::vector<std::string_view> f = split(line, ';', true);
        const std::size_t nd = store.dimensions.size();
        if (f.size() != nd + store.measures.size() + 1) {
            error = path + " has a cell line of " + std::to_string(f.size()) + " fields";
            return -1;
        }
        std::string key;
        for (std::size_t d = 0; d < nd; ++d) key += (d > 0 ? ";" : "") + std::string(f[d]);
        CubeStoreCell cell;
        for (std::size_t i = nd; i < f.size(); ++i) {
            long long v = 0;
            std::from_chars(f[i].data(), f[i].data() + f[i].size(), v);
            if (i + 1 == f.size()) cell.rows = v;
            else cell.sums.push_back(v);
        }
        store.cells[key] = cell;
    }
    return 0;
}

int build_cube_store(const Invocation& call, std::string& error) {
    if (call.args.size() < 4 || call.args[2] != "-") {
        error = "usage: " + call.class_name + " 2003 name - structure-file";
        return -1;
    }
    if (call.args[0] != FORMAT_VERSION) {
        error = "unknown cube format " + call.args[0];
        return -1;
    }
    const std::string& name = call.args[1];
    if (name.empty() || name.find('/') != std::string::npos) {
        error = "cube name \"" + name + "\" names no file";
        return -1;
    }
    Builder builder;
    return builder.run(name, call.args[3], error);
}
