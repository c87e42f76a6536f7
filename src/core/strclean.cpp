/*
 * Trims, escapes and reshapes short texts, largely through pairs of functions: a char* form
 * working in the caller's buffer and a std::string form with the same rule. A ";" inside a text
 * has two protected forms, the byte SEMI_SUBSTITUTE and the word SEMI_ENTITY; removesemibyfix
 * writes the first, colSemiBuf the second, and replacesemibyfix turns both back. date_convert
 * trims a copy of its text, splits it into numbers and packs them into the database's seven bytes,
 * handing an error text back or, in the shorter form, printing it through reply. State outlives a
 * call only in the buffers passed in, among them the semibuf of an INPUT, which is kept and grown
 * from use to use.
 */
#include "core/strclean.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/input.h"
#include "core/stdout_reply.h"

namespace {

// Compares characters directly, so the locale has no say and bytes above 127 are never white.
// Vertical tab and form feed do not count.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Leading decimal number as the C library reads it (none gives 0), kept within int.
long long leading_number(const std::string& token) {
    long long v = std::strtoll(token.c_str(), nullptr, 10);
    // strtoll has already stopped at the limits of long long; these checks narrow that to int. The
    // result stays a long long, so the caller's v + 1 cannot overflow even at INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return v;
}

// The three characters are interchangeable and runs of them count as one break. As "-" is among
// them, a token never carries a minus sign.
constexpr std::string_view DATE_SEPARATORS = " -:";

// Date texts carry at most year, month, day, hour, minute and second.
constexpr int DATE_FIELDS = 6;

}  // namespace

char* remove_white(char* src, char* dst) {
    if (src == nullptr || *src == '\0') {
        // With no source or an empty one, dst becomes the empty text; nothing is written when both
        // are the same buffer.
        if (dst != nullptr && dst != src) *dst = '\0';
        return dst;
    }
    // start is found before the tail is cut. In an all-white source it stops at the old NUL, so
    // the move below still copies just an empty text.
    char* start = src;
    while (is_white(*start)) ++start;
    // Walking back over the whole source also empties an all-white source.
    for (char* end = src + std::strlen(src); end > src && is_white(end[-1]);) *--end = '\0';
    // The regions overlap when dst is src, which memmove allows and memcpy does not. In place, "
    // ab " first loses its tail, then 3 bytes move down from offset 2 and give "ab".
    std::memmove(dst, start, std::strlen(start) + 1);
    return dst;
}

std::string& remove_white(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && is_white(text[end - 1])) --end;
    // The tail goes first, so the erase at the front has fewer bytes to shift. An all-white text
    // is already empty here, and the scan for start ends at once.
    text.erase(end);
    std::size_t start = 0;
    while (start < text.size() && is_white(text[start])) ++start;
    text.erase(0, start);
    return text;
}

int remove_semicolon(char* text) {
    if (text == nullptr) return 0;
    const std::size_t len = std::strlen(text);
    // The length test keeps an empty text from being read before its first byte. One ";" goes per
    // call: "a;;" becomes "a;".
    if (len > 0 && text[len - 1] == ';') text[len - 1] = '\0';
    return 0;
}

int remove_semicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
    return 0;
}

// Esc characters already in text get no mark of their own unless esc equals ch, which is the
// doubling case: "5%" with "%" for both becomes "5%%". The result is built apart and moved in, so
// pointers into the old text no longer hold.
std::string& escape_char(std::string& text, char ch, char esc) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == ch) out += esc;
        out += c;
    }
    text = std::move(out);
    return text;
}

char* escape_char(char* text, std::size_t capacity, int ch, int esc) {
    if (text == nullptr) return nullptr;
    const char target = static_cast<char>(ch);
    const std::size_t len = std::strlen(text);
    std::size_t hits = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (text[i] == target) ++hits;
    // Without a hit the text is returned as it is, before capacity is looked at.
    if (hits == 0) return text;
    // All checks come before the first write, which is why a text that does not fit stays
    // unchanged. "a%b" has 3 bytes and one hit, so it needs a capacity of 5 with the NUL.
    if (len + hits + 1 > capacity) return nullptr;
    // Fill from the back so every byte moves once.
    std::size_t to = len + hits;
    text[to] = '\0';
    for (std::size_t from = len; from > 0;) {
        --from;
        // to stays ahead of from by the number of hits still to be written, so text[from] is
        // intact when it is tested on the next line. For "a%b", "b" lands at 3, "%" at 2, esc at 1
        // and "a" at 0, where both indexes end together.
        text[--to] = text[from];
        if (text[from] == target) text[--to] = static_cast<char>(esc);
    }
    return text;
}

std::string get_upp_tabname(std::string_view src) {
    std::string out;
    for (char c : src) {
        if (c == '\0') break;
        if (c == ' ' || c == '\t' || c == '\n') continue;
        // Tested after blanks are skipped, so the limit counts kept characters, not source
        // characters. Blanks inside the name vanish too: "my tab" gives "MYTAB".
        if (out.size() >= static_cast<std::size_t>(UPP_TABNAME_MAX)) break;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

char* get_upp_tabname(const char* src, char* dst) {
    // The result is complete in its own string before dst is touched, so src and dst may overlap.
    // A null src gives an empty name.
    const std::string out = get_upp_tabname(std::string_view(src ? src : ""));
    std::memcpy(dst, out.c_str(), out.size() + 1);
    return dst;
}

int date_convert(const char* text, unsigned char* out, std::string& message) {
    message.clear();
    if (text == nullptr || out == nullptr) {
        message = "Error when converting date: Memory is not allocated!\n";
        return -1;
    }
    std::string work(text);
    // Tab, CR and LF are no separators, so a line end left after a final blank would count as one
    // more field.
    remove_white(work);
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < work.size()) {
        const std::size_t start = work.find_first_not_of(DATE_SEPARATORS, pos);
        if (start == std::string::npos) break;
        std::size_t end = work.find_first_of(DATE_SEPARATORS, start);
        if (end == std::string::npos) end = work.size();
        tokens.push_back(work.substr(start, end - start));
        pos = end;
    }
    const int count = static_cast<int>(tokens.size());
    // Fields are stored before their number is judged, so out may be partly written when -1 is
    // returned. "2024-03-15 13:45" has five fields and gives 120, 124, 3, 15, 14, 46 and, from the
    // switch below, 1.
    for (int i = 0; i < count && i < DATE_FIELDS; ++i) {
        const long long v = leading_number(tokens[static_cast<std::size_t>(i)]);
        switch (i) {
        case 0:
            out[0] = static_cast<unsigned char>(v / 100 + 100);
            out[1] = static_cast<unsigned char>(v % 100 + 100);
            break;
        case 1:
            out[2] = static_cast<unsigned char>(v);
            break;
        case 2:
            out[3] = static_cast<unsigned char>(v);
            break;
        default:  // hour, minute, second are stored plus one
            out[i + 1] = static_cast<unsigned char>(v + 1);
            break;
        }
    }
    // A date may stop after the day or the minute; the missing time parts become 1, the stored
    // form of zero. An hour without minutes makes four fields and is an error.
    switch (count) {
    case 3:
        out[4] = out[5] = out[6] = 1;
        return 0;
    case 5:
        out[6] = 1;
        return 0;
    case 6:
        return 0;
    default:
        message = "Date Format Error, only " + std::to_string(count) + " columns!\n";
        return -1;
    }
}

int date_convert(const char* text, unsigned char* out) {
    std::string message;
    const int rc = date_convert(text, out, message);
    if (rc != 0) reply(message);
    return rc;
}

namespace {

// Length of text after every "&semi" in it became ";", done in place in [text, text+len).
std::size_t unescape_semi(char* text, std::size_t len) {
    const std::size_t entity = std::strlen(SEMI_ENTITY);
    std::size_t w = 0;
    for (std::size_t r = 0; r < len;) {
        if (len - r >= entity && std::memcmp(text + r, SEMI_ENTITY, entity) == 0) {
            // A match reads five bytes and writes one, so w never passes r and no unread byte is
            // overwritten. The output is not scanned again.
            text[w++] = ';';
            r += entity;
        } else {
            text[w++] = text[r++];
        }
    }
    return w;
}

void replace_byte(char* text, std::size_t len, char from, char to) {
    for (std::size_t i = 0; i < len; ++i)
        if (text[i] == from) text[i] = to;
}

}  // namespace

char* htmlEscSpecChar3(char* text) {
    if (text == nullptr) return nullptr;
    // The new length is at most the old one, so the NUL falls inside the buffer.
    text[unescape_semi(text, std::strlen(text))] = '\0';
    return text;
}

std::string& htmlEscSpecChar3(std::string& text) {
    text.resize(unescape_semi(text.data(), text.size()));
    return text;
}

char* htmlEscCharsemi(char* text) {
    if (text != nullptr) replace_byte(text, std::strlen(text), ';', SEMI_SUBSTITUTE);
    return text;
}

std::string& htmlEscCharsemi(std::string& text) {
    replace_byte(text.data(), text.size(), ';', SEMI_SUBSTITUTE);
    return text;
}

char* htmlEscChar3(char* text) {
    if (text != nullptr) replace_byte(text, std::strlen(text), SEMI_SUBSTITUTE, ';');
    return text;
}

std::string& htmlEscChar3(std::string& text) {
    replace_byte(text.data(), text.size(), SEMI_SUBSTITUTE, ';');
    return text;
}

char* removesemibyfix(char* text) {
    if (text != nullptr && *text != '\0') htmlEscCharsemi(text);
    return text;
}

std::string& removesemibyfix(std::string& text) { return htmlEscCharsemi(text); }

char* replacesemibyfix(char* text) {
    // The two steps undo different encodings and do not disturb each other: a text holding one
    // "&semi" and one SEMI_SUBSTITUTE comes back with two ";".
    if (text != nullptr && *text != '\0') htmlEscChar3(htmlEscSpecChar3(text));
    return text;
}

std::string& replacesemibyfix(std::string& text) { return htmlEscChar3(htmlEscSpecChar3(text)); }

int colSemiBuf(std::string& semibuf, const char* text) {
    // On 0 the caller has to go on with text itself, since semibuf may still hold an earlier
    // value.
    if (text == nullptr || std::strchr(text, ';') == nullptr) return 0;
    semibuf.clear();
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ';')
            semibuf += SEMI_ENTITY;
        else
            semibuf += *p;
    }
    return 1;
}

int colSemiBuf(INPUT* pinput, const char* text) {
    if (text == nullptr) return 0;
    std::size_t semis = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == ';') ++semis;
    if (semis == 0) return 0;
    // An upper bound, because the ";" that each entity replaces is counted as well: "a;b;c" gives
    // 5 + 2 * 5 = 15, while the result has 13 characters.
    const std::size_t needed = std::strlen(text) + std::strlen(SEMI_ENTITY) * semis;
    try {
        // Grow by a spare block, so a run of similar values reallocates rarely.
        if (static_cast<std::size_t>(pinput->semibuf_cap) < needed + 1) {
            const std::size_t cap = needed + 1 < SEMIBUF_CAP ? SEMIBUF_CAP : needed + 1 + SEMIBUF_CAP;
            pinput->semibuf.reserve(cap);
            // Recorded after reserve has succeeded, so a failed allocation does not leave a
            // capacity the buffer lacks.
            pinput->semibuf_cap = static_cast<int>(cap);
        }
        return colSemiBuf(pinput->semibuf, text);
    } catch (const std::bad_alloc&) {
        reply("Error: fail to alloc(size=" + std::to_string(needed + 1) + ") memory in htmlEscSpecCharsemi()\n");
        end_process(-1);
    }
}

int undelimite(const char* text, std::string& out, std::string_view replacement, char quote) {
    if (text == nullptr) return -1;
    const std::string_view t(text);
    // A lone quote is both first and last character; asking for two keeps size() - 2 below from
    // wrapping round.
    if (t.size() < 2 || t.front() != quote || t.back() != quote) {
        out.assign(t);
        return 0;
    }
    out.clear();
    const std::string_view inner = t.substr(1, t.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // With the quote itself as replacement, a doubled quote becomes a single one: 'it''s'
        // gives it's.
        if (inner[i] == quote) {
            out += replacement;
            ++i;  // the character after the quote goes with it
        } else {
            out += inner[i];
        }
    }
    return 0;
}
