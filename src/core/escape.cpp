#include "core/escape.h"

#include <array>
#include <cstring>

// Kept free of the rest of core: the generator launcher builds it on its own.

namespace {

// "&semi" as an attribute carries it: the browser leaves no ";" that could split a list.
constexpr std::string_view PARAM_SEMI_TEXT = "&amp;semi";

// The replacement of each byte in one place; empty: copied as it is.
struct Table {
    std::array<std::string_view, 256> with{};
    std::array<bool, 256> special{};
    void set(unsigned char c, std::string_view text) {
        with[c] = text;
        special[c] = true;
    }
};

Table html_table(bool attribute) {
    Table t;
    t.set('&', "&amp;");
    t.set('<', "&lt;");
    t.set('>', "&gt;");
    t.set('"', "&quot;");
    if (attribute) t.set('\'', "&#39;");
    return t;
}

Table xml_table(bool attribute) {
    Table t;
    // Dropped: the special flag with an empty replacement.
    for (unsigned char c = 0; c < 0x20; ++c) t.special[c] = true;
    t.with['\t'] = {};
    t.special['\t'] = false;
    t.special['\n'] = false;
    t.set('\r', "&#13;");
    t.set('&', "&amp;");
    t.set('<', "&lt;");
    t.set('>', "&gt;");
    if (attribute) {
        t.set('\n', "&#10;");
        t.set('\t', "&#9;");
        t.set('"', "&quot;");
        t.set('\'', "&apos;");
    }
    return t;
}

// The list form first ("&" as "&amp", ";" as "&semi"), then HTML entities with their ";" over
// that: the browser decodes the entities, and the list form is what reaches the reader.
Table param_table() {
    Table t;
    t.set('<', "&lt;");
    t.set('>', "&gt;");
    t.set('"', "&quot;");
    t.set('&', "&amp;amp");
    t.set(';', PARAM_SEMI_TEXT);
    return t;
}

const Table& html_text_table() {
    static const Table t = html_table(false);
    return t;
}
const Table& html_attribute_table() {
    static const Table t = html_table(true);
    return t;
}
const Table& xml_text_table() {
    static const Table t = xml_table(false);
    return t;
}
const Table& xml_attribute_table() {
    static const Table t = xml_table(true);
    return t;
}

std::size_t first_special(const Table& t, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (t.special[static_cast<unsigned char>(text[i])]) return i;
    return std::string_view::npos;
}

// Appends text from byte from on, every special byte replaced.
std::string& append_from(std::string& out, const Table& t, std::string_view text, std::size_t from) {
    std::size_t run = from;
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!t.special[c]) continue;
        out.append(text.data() + run, i - run);
        out.append(t.with[c]);
        run = i + 1;
    }
    return out.append(text.data() + run, text.size() - run);
}

std::string& append_escaped(std::string& out, const Table& t, std::string_view text) {
    const std::size_t at = first_special(t, text);
    if (at == std::string_view::npos) return out.append(text);
    out.append(text.data(), at);
    return append_from(out, t, text, at);
}

std::string escaped(const Table& t, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    return append_escaped(out, t, text);
}

std::string_view escaped_view(const Table& t, std::string_view text, std::string& scratch) {
    const std::size_t at = first_special(t, text);
    if (at == std::string_view::npos) return text;
    scratch.assign(text.data(), at);
    return append_from(scratch, t, text, at);
}

}  // namespace

std::string html_text(std::string_view text) { return escaped(html_text_table(), text); }

std::string& append_html_text(std::string& out, std::string_view text) {
    return append_escaped(out, html_text_table(), text);
}

std::string_view html_text(std::string_view text, std::string& scratch) {
    return escaped_view(html_text_table(), text, scratch);
}

std::string& html_text_in_place(std::string& text, std::string& scratch) {
    const std::string_view e = html_text(text, scratch);
    if (e.data() != text.data()) text.swap(scratch);
    return text;
}

std::string html_attribute(std::string_view text) { return escaped(html_attribute_table(), text); }

std::string& append_html_attribute(std::string& out, std::string_view text) {
    return append_escaped(out, html_attribute_table(), text);
}

std::string_view html_attribute(std::string_view text, std::string& scratch) {
    return escaped_view(html_attribute_table(), text, scratch);
}

std::string url_component(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string xml_text(std::string_view text) { return escaped(xml_text_table(), text); }

std::string& append_xml_text(std::string& out, std::string_view text) {
    return append_escaped(out, xml_text_table(), text);
}

std::string xml_attribute(std::string_view text) { return escaped(xml_attribute_table(), text); }

std::string& append_xml_attribute(std::string& out, std::string_view text) {
    return append_escaped(out, xml_attribute_table(), text);
}

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a "<" followed by rest starts a tag other than script.
bool opens_plain_tag(std::string_view rest) {
    if (rest.empty() || !ascii_letter(rest[0])) return false;
    constexpr std::string_view SCRIPT = "script";
    if (rest.size() < SCRIPT.size()) return true;
    for (std::size_t i = 0; i < SCRIPT.size(); ++i)
        if ((rest[i] | 0x20) != SCRIPT[i]) return true;
    return false;
}

}  // namespace

std::string js_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<':
                // "</", "<!--" and "<script" change how a script element ends; a "<" that
                // starts any of them, or ends the text, is written as "\x3C".
                if (opens_plain_tag(text.substr(i + 1))) out += c;
                else out += "\\x3C";
                break;
            default: out += c; break;
        }
    }
    return out;
}

std::string htmlEscSpecChar(std::string_view text) {
    static const Table t = param_table();
    return escaped(t, text);
}
