/*
 * Splits texts into fields without copying: separators are overwritten with NUL and the field
 * pointers lead into the caller's text, so they last as long as that text does. The plain
 * splitters hand split_fields a way to find a separator and a way to cut it, while
 * split_member_line does the same work for lines made of a name and "&" items. Quote-aware
 * splitters search through next_unquoted, which counts quote bytes before each candidate; single-
 * or two-byte separators are found by mbchr, which follows the character set of the current
 * locale. The std::string_view forms go through split_copy, which runs an in-place splitter on a
 * private copy and returns strings of its own.
 */
#include "core/strlist.h"

#include "core/runclock.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace {

// Byte length of the character ch stands for: a value of 256 or more is a two-byte character.
int char_length(int ch) { return ch >= 256 ? 2 : 1; }

// The common rule of every splitter: find(field) locates the separator that ends the field
// starting there, cut(separator) writes the NULs and returns where the next field starts.
template <typename Find, typename Cut>
int split_fields(char* text, int* count, char** fields, int max, Find find, Cut cut) {
    *count = 0;
    // No slot may be written here, so fields stays untouched and count takes max itself, zero or
    // negative.
    if (max < 1) {
        *count = max;
        return 0;
    }
    // Set before any search, so an empty text still yields one empty field.
    fields[0] = text;
    int n = 0;
    char* field = text;
    while (char* separator = find(field)) {
        char* next = cut(separator);
        ++n;
        // The separator has already been cut, so the last field ends there and does not hold the
        // rest of the text. With max 2, "a;b;c" gives "a" and "b", and n + 1 = 3 is brought back
        // to 2 below.
        if (n >= max) break;
        fields[n] = next;
        field = next;
    }
    *count = std::min(n + 1, max);
    return 0;
}

// The member-line rule of the presentation readers: the name ends at the first blank
// (further blanks skipped), every later field at " &" (its trailing blanks removed).
template <typename FindBlank, typename FindAmp>
int split_member_line(char* text, int* count, char** fields, int max, FindBlank find_blank,
                      FindAmp find_amp) {
    *count = 0;
    if (max < 1) {
        *count = max;
        return 0;
    }
    fields[0] = text;
    int n = 0;
    if (char* blank = find_blank(text)) {
        *blank = '\0';
        // The name counts as ended even when max is 1; it has then been cut at the blank and the
        // rest is dropped.
        n = 1;
        if (n < max) {
            char* field = blank + 1;
            while (*field == ' ') ++field;
            fields[n] = field;
            while (char* amp = find_amp(field)) {
                *amp = '\0';
                // Stops at the start of the field, so an empty field cannot eat into the one
                // before it.
                for (char* back = amp; back > field && back[-1] == ' ';) *--back = '\0';
                ++n;
                if (n >= max) break;
                // Resumes on the "&", not after it, so later items keep that sign. "name  a b  &c
                // &d" splits into "name", "a b", "&c" and "&d".
                field = amp + 1;
                fields[n] = field;
            }
        }
    }
    *count = std::min(n + 1, max);
    return 0;
}

char* cut_one(char* separator) {
    *separator = '\0';
    return separator + 1;
}

// ch as the locale's wide character; false when the locale has no such character.
bool to_wide(int ch, wchar_t* out) {
    // The two-byte form is lead byte times 256 plus trail byte: 0x8140 becomes 0x81 and 0x40. The
    // conversion counts only if it uses up all the bytes given, so half a character or two
    // separate ones are refused.
    char bytes[2];
    std::size_t n = 0;
    if (ch < 256) {
        bytes[n++] = static_cast<char>(ch);
    } else {
        bytes[n++] = static_cast<char>(ch / 256);
        bytes[n++] = static_cast<char>(ch % 256);
    }
    std::mbstate_t state{};
    return std::mbrtowc(out, bytes, n, &state) == n;
}

}  // namespace

// Stepping by whole characters keeps the second byte of a two-byte character from passing for a
// separator: in a Shift-JIS locale a trail byte 0x5C is not a backslash. This depends on the
// locale the process has set; in the "C" locale each byte is a character and a ch of 256 or more
// is not found.
const char* mbchr(const char* text, int ch) {
    if (text == nullptr) return nullptr;
    wchar_t wide_ch = 0;
    const bool have_wide = to_wide(ch, &wide_ch);
    const std::size_t max_len = MB_CUR_MAX;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;) {
        // Keeps the decoder from reading past the end of the text when it is cut off inside a
        // character.
        const std::size_t avail = std::min<std::size_t>(max_len, end - p);
        std::mbstate_t state{};
        const std::size_t r = std::mbrlen(p, avail, &state);
        // Invalid or cut-off sequences count as single bytes.
        const std::size_t len = (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2) || r == 0) ? 1 : r;
        if (len == 1) {
            // The cast makes bytes above 127 compare as 128 to 255, the range ch uses, even where
            // char is signed.
            if (static_cast<unsigned char>(*p) == ch) return p;
        } else if (have_wide) {
            wchar_t wide = 0;
            std::mbstate_t conv{};
            if (std::mbrtowc(&wide, p, len, &conv) == len && wide == wide_ch) return p;
        }
        p += len;
    }
    return nullptr;
}

char* mbchr(char* text, int ch) { return const_cast<char*>(mbchr(static_cast<const char*>(text), ch)); }

namespace {

// Shared walk of get_next_char and get_next_str: find(from) yields the next candidate,
// step is how far past a quoted candidate the search resumes.
template <typename Find>
const char* next_unquoted(const char* text, int quote, std::size_t step, Find find) {
    if (text == nullptr || *text == '\0') return nullptr;
    const char quote_byte = static_cast<char>(quote);
    // The count carries on from one candidate to the next, so no byte is counted twice.
    const char* counted = text;
    std::size_t quotes = 0;
    const char* from = text;
    for (;;) {
        const char* hit = find(from);
        if (hit == nullptr) return nullptr;
        // Quote bytes from the start of the text up to the byte before the candidate.
        for (; counted < hit; ++counted)
            if (*counted == quote_byte) ++quotes;
        // An even count means that all quotes opened so far are closed. In a';'b;c the first ";"
        // has one quote before it and is passed over, the second has two and is returned.
        if (quotes % 2 == 0) return hit;
        // A quoted candidate on the last byte ends the search. The test also ensures that hit + 2,
        // the longest step, is no further than the closing NUL.
        if (hit[0] == '\0' || hit[1] == '\0') return nullptr;
        from = hit + step;
    }
}

}  // namespace

const char* get_next_char(const char* text, int ch, int quote) {
    return next_unquoted(text, quote, char_length(ch), [ch](const char* from) { return mbchr(from, ch); });
}

char* get_next_char(char* text, int ch, int quote) {
    return const_cast<char*>(get_next_char(static_cast<const char*>(text), ch, quote));
}

const char* get_next_str(const char* text, const char* pattern, int quote) {
    if (pattern == nullptr) return nullptr;
    // Resuming one byte on, not a whole pattern on, also finds an occurrence that overlaps the
    // quoted one.
    return next_unquoted(text, quote, 1, [pattern](const char* from) { return std::strstr(from, pattern); });
}

char* get_next_str(char* text, const char* pattern, int quote) {
    return const_cast<char*>(get_next_str(static_cast<const char*>(text), pattern, quote));
}

int setargs(char* text, int* count, char** fields, int max) {
    // Searches by bytes, without regard to the locale, unlike get_list and getargs3, which go
    // through mbchr.
    return split_fields(text, count, fields, max, [](char* f) { return std::strchr(f, ';'); }, cut_one);
}

int get_param(char* text, int* count, char** fields, int max) {
    return split_fields(text, count, fields, max, [](char* f) { return std::strchr(f, ' '); }, cut_one);
}

int get_list(char* text, int* count, char** fields, int max, int ch) {
    // Both bytes of a wide separator have to be stepped over, or the next field would begin with
    // its trail byte. The NUL goes on the first byte alone.
    const int len = char_length(ch);
    return split_fields(
        text, count, fields, max, [ch](char* f) { return mbchr(f, ch); },
        [len](char* sep) {
            *sep = '\0';
            return sep + len;
        });
}

int getargs3(char* text, int* count, char** fields, int max, int quote) {
    return get_list3(text, count, fields, max, ';', quote);
}

int get_list3(char* text, int* count, char** fields, int max, int ch, int quote) {
    const int len = char_length(ch);
    // Quotes are counted afresh from the start of each field. As cuts are made where the count is
    // even, this gives the same answer as counting from the start of the text.
    return split_fields(
        text, count, fields, max, [ch, quote](char* f) { return get_next_char(f, ch, quote); },
        [len](char* sep) {
            *sep = '\0';
            return sep + len;
        });
}

int get_list2(char* text, int* count, char** fields, int max, const char* separator) {
    // The field pointer skips the whole separator: cutting "a::b" at "::" leaves a ":" after the
    // NUL, and the next field starts at "b".
    const std::size_t len = std::strlen(separator);
    return split_fields(
        text, count, fields, max, [separator](char* f) { return std::strstr(f, separator); },
        [len](char* sep) {
            *sep = '\0';
            return sep + len;
        });
}

int get_delimiter_list(char* text, int* count, char** fields, int max, const char* separator) {
    const std::size_t len = std::strlen(separator);
    return split_fields(
        text, count, fields, max, [separator](char* f) { return std::strstr(f, separator); },
        [len](char* sep) {
            // Clears the entire separator, so no piece of it is left between the fields for code
            // that looks at the raw buffer.
            std::memset(sep, 0, len);
            return sep + len;
        });
}

int get_par_car_list(char* text, int* count, char** fields, int max) {
    return split_member_line(
        text, count, fields, max, [](char* t) { return std::strchr(t, ' '); },
        [](char* f) { return std::strstr(f, " &"); });
}

int get_par_car_list3(char* text, int* count, char** fields, int max, int quote) {
    return split_member_line(
        text, count, fields, max, [quote](char* t) { return get_next_char(t, ' ', quote); },
        [quote](char* f) { return get_next_str(f, " &", quote); });
}

int get_timestamp(char* out) {
    std::time_t now = run_time_now();
    std::tm local{};
    localtime_r(&now, &local);
    // The 16 characters of a four-digit year's text and their NUL fit well within TIMESTAMP_SIZE.
    // When strftime returns 0 the buffer contents are unspecified, hence the explicit empty text.
    if (std::strftime(out, TIMESTAMP_SIZE, "%Y/%m/%d %H:%M", &local) == 0) out[0] = '\0';
    return 0;
}

std::string get_timestamp() {
    char buffer[TIMESTAMP_SIZE];
    get_timestamp(buffer);
    return buffer;
}

std::vector<std::string> split_copy(std::string_view text, int max, const Splitter& splitter) {
    // The copy supplies the closing NUL that a string_view need not have. The C searches stop at a
    // NUL inside the text, so what follows it is lost.
    std::string work(text);
    // The extra slot keeps the array non-empty when max is 0 or less; count is then not positive
    // and the result is empty.
    std::vector<char*> fields(static_cast<std::size_t>(std::max(max, 0)) + 1, nullptr);
    int count = 0;
    splitter(work.data(), &count, fields.data(), max);
    std::vector<std::string> result;
    // The fields point into work, which dies on return, so they have to be copied out here.
    for (int i = 0; i < count; ++i) result.emplace_back(fields[static_cast<std::size_t>(i)]);
    return result;
}

std::vector<std::string> setargs(std::string_view text, int max) {
    // The lambda passes a char* and so picks the in-place overload; the bare name would be
    // ambiguous between the two forms.
    return split_copy(text, max, [](char* t, int* c, char** f, int m) { return setargs(t, c, f, m); });
}

std::vector<std::string> get_list(std::string_view text, int max, int ch) {
    return split_copy(text, max, [ch](char* t, int* c, char** f, int m) { return get_list(t, c, f, m, ch); });
}

std::vector<std::string> getargs3(std::string_view text, int max, int quote) {
    return split_copy(text, max,
                      [quote](char* t, int* c, char** f, int m) { return getargs3(t, c, f, m, quote); });
}

std::vector<std::string> get_list3(std::string_view text, int max, int ch, int quote) {
    return split_copy(text, max,
                      [ch, quote](char* t, int* c, char** f, int m) { return get_list3(t, c, f, m, ch, quote); });
}

std::vector<std::string> get_list2(std::string_view text, int max, std::string_view separator) {
    // Gives the separator the closing NUL get_list2 relies on. Capturing it by reference is
    // enough, since the splitter has finished before this function returns.
    const std::string sep(separator);
    return split_copy(text, max,
                      [&sep](char* t, int* c, char** f, int m) { return get_list2(t, c, f, m, sep.c_str()); });
}
