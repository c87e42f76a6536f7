// A small structural check of a generated page: comments end, attribute quotes close inside
// their tag, and the elements that must be closed (HTML, HEAD, BODY, FORM, SELECT, TABLE,
// CENTER, SCRIPT, A) are closed in order. Returns the first fault, or an empty text.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace form_test {

inline std::string html_fault(const std::string& page) {
    static const std::vector<std::string> closed = {"HTML", "HEAD", "BODY", "FORM", "SELECT", "TABLE", "CENTER",
                                                    "SCRIPT", "A"};
    std::vector<std::string> open;
    std::size_t i = 0;
    while ((i = page.find('<', i)) != std::string::npos) {
        if (page.compare(i, 4, "<!--") == 0) {
            const auto end = page.find("-->", i + 4);
            if (end == std::string::npos) return "comment at " + std::to_string(i) + " never ends";
            i = end + 3;
            continue;
        }
        // The tag runs to the first ">" outside double quotes.
        std::size_t j = i + 1;
        bool quoted = false;
        for (; j < page.size(); ++j) {
            if (page[j] == '"') quoted = !quoted;
            else if (page[j] == '>' && !quoted) break;
            else if (page[j] == '<' && !quoted) return "tag at " + std::to_string(i) + " holds '<'";
        }
        if (j >= page.size()) return "tag at " + std::to_string(i) + " never ends";
        std::string tag = page.substr(i + 1, j - i - 1);
        const bool end_tag = !tag.empty() && tag[0] == '/';
        if (end_tag) tag.erase(0, 1);
        std::string name;
        for (char c : tag) {
            if (std::isspace(static_cast<unsigned char>(c))) break;
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (std::find(closed.begin(), closed.end(), name) != closed.end()) {
            if (!end_tag) {
                if (name == "FORM" && std::find(open.begin(), open.end(), "FORM") != open.end())
                    return "FORM inside FORM at " + std::to_string(i);
                open.push_back(name);
            } else {
                if (open.empty() || open.back() != name)
                    return "</" + name + "> at " + std::to_string(i) + " closes " + (open.empty() ? "nothing" : open.back());
                open.pop_back();
            }
        }
        if (name == "SCRIPT" && !end_tag) {
            const auto end = page.find("</SCRIPT>", j);
            if (end == std::string::npos) return "SCRIPT never ends";
            i = end;
            continue;
        }
        i = j + 1;
    }
    if (!open.empty()) return "unclosed " + open.back();
    return {};
}

}  // namespace form_test
