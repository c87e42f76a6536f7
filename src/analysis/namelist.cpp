// Name lists.
#include "analysis/namelist.h"

#include "output/yformat.h"

hlist get_hlist(INPUT*, std::string_view text) { return hlist{std::string(text)}; }

void insert_hlist(INPUT*, hlist& list, std::string_view text) { list.emplace_back(text); }

int output_hlist(std::FILE* stream, const hlist& list) {
    std::string text = "\n\n";
    for (const std::string& node : list) {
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
    std::string text = prefix + "<param name=sel1 value=\"";
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (i > 1) text += ";";
        text += list[i];
    }
    text += "\">" + suffix + "\n";
    return std::fwrite(text.data(), 1, text.size(), page) == text.size() ? 0 : -1;
}

void free_hlist(hlist& list) { hlist().swap(list); }
