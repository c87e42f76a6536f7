// Build-time generator of the built-in message catalog: turns the shipped message file into
// a C++ table compiled into the engine, so the file stays the one source of the texts.
// A missing file gives an empty table (lookups then answer the unknown-id text).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static std::string literal(const std::string& line) {
    std::string out = "\"";
    for (unsigned char c : line) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            // Octal escapes keep the raw bytes (the Shift-JIS chart words) and avoid trigraphs.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_catalog <message file> <output.cpp>\n");
        return 2;
    }
    std::vector<std::string> lines;
    std::ifstream in(argv[1], std::ios::binary);
    if (in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
    }
    std::string out =
        "// Generated from the shipped message file; do not edit.\n"
        "#include \"core/builtin_catalog.h\"\n\n"
        "const char* const szErrMsgFile[] = {\n";
    for (const auto& l : lines) out += "    " + literal(l) + ",\n";
    out += "    nullptr};\n\nconst int szErrMsgFileCount = " + std::to_string(lines.size()) + ";\n";
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << out;
    return o ? 0 : 1;
}
