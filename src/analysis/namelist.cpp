// Name lists.
#include "analysis/namelist.h"

#include "analysis/applet.h"
#include "core/escape.h"
#include "output/yformat.h"

hlist get_hlist(INPUT*, std::string_view text) { return hlist{std::string(text)}; }

void insert_hlist(INPUT*, hlist& list, std::string_view text) { list.emplace_back(text); }

int output_hlist(std::FILE* stream, const hlist& list) {
    std::string text = "\n\n";
    for (const std::string& node : list) {
        // A node holding just a line end breaks the row and is not quoted: Year, "\n", Q1 puts
        // "Year" and "Q1" on separate lines.
        if (node == "\n") text += "\n";
        else text.append("\"").append(node).append("\" ");
    }
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? 0 : -1;
}

int output_applet_sel_hlist(INPUT* pinput, std::FILE* page, const hlist& list) {
    std::string prefix;
    std::string suffix;
    getSignAppletPrefixSuffix(pinput, prefix, suffix);
    getClickScriptPrefixSuffix(pinput, prefix, suffix);
    // Members are data: each is escaped as one value of the list.
    std::string value;
    // Starts at 1 to leave out the head: the list a, b, c gives b;c, and a list of one text or
    // none gives an empty value.
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (i > 1) value += ";";
        value += htmlEscSpecChar(list[i]);
    }
    const std::string text = prefix + literal_text("<param name=sel1 value=\"" + value + "\">", prefix) + suffix + "\n";
    return std::fwrite(text.data(), 1, text.size(), page) == text.size() ? 0 : -1;
}

// Swapping with an empty temporary also gives up the list's storage, which clear() would keep.
void free_hlist(hlist& list) { hlist().swap(list); }
