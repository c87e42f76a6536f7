#include "output/csv.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/codes.h"
#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/input.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "output/html.h"
#include "core/file.h"
#include "output/sendfile.h"

namespace {

bool writes_rows(OutputType t) { return csv_copy_output(t) || t == OUT_CSV_NULL; }

int write_fields(INPUT* pinput, std::span<const std::string> values) {
    // The line is put together first and written in one call; its text is reused from row to row.
    static CsvLine line;
    line.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view prefix = i == 0 ? std::string_view() : std::string_view(pinput->csvdelimiter);
        line.add(prefix, pinput->csvdelimiter, values[i], pinput->double_quote_csv);
    }
    line.end();
    return put_text(pinput->csv_out.get(), line.text()) != 0 ? -1 : 0;
}

std::string with_level(const std::string& name, int level, int number) {
    return name + "__" + std::to_string(level) + "_" + std::to_string(number);
}

int link_cell(INPUT* pinput, std::FILE* stream, std::string url, std::string_view text) {
    std::string handler;
    getAssignedCGIScript(pinput, url, &handler);
    return put_text(stream, "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"" + url + "\" TARGET=\"_blank\" " + handler + ">" +
                                std::string(text) + "</a></TH>\n");
}

// The folder of the run's CSV and spreadsheet files, with its closing slash: an n-tier
// report's own folder below the output folder, except for a temporary run.
std::string csv_folder(INPUT* pinput) {
    std::string out = run_folder(pinput, crosstab_block(pinput) ? OutputKind::Crosstab : OutputKind::Html) + "/";
    if (pinput->tmp_output != 1 && pinput->ntiers == 1) out += pinput->repname + "/";
    return out;
}

}  // namespace

std::string& getCSVRPTFileName(INPUT* pinput, std::string& out, std::string_view ext) {
    out = csv_folder(pinput) + pinput->repname + "." + std::string(ext);
    return out;
}

int open_csvfile(INPUT* pinput) {
    if (pinput->office97 == 1) {
        pinput->out_type = OUT_HTML;
        return 0;
    }
    std::string_view ext;
    if (csv_copy_output(pinput->out_type)) ext = "csv";
    else if (pinput->out_type == OUT_CSV_NULL) ext = "csv_null";
    else return 0;
    std::string path;
    getCSVRPTFileName(pinput, path, ext);
    const std::size_t buffer = static_cast<std::size_t>(std::max(pinput->buffer_cache_size, 0));
    // The output name comes from the request: it must name a file in the output folder.
    const bool plain =
        safe_name(pinput->repname) && safe_name(pinput->user) && output_folder_inside(pinput, path);
    File& file = pinput->csv_out;
    file.close();
    if (plain && path.size() <= SIDE_FILE_PATH_MAX) {
        // errno stays the reason a staging folder could not be made.
        const auto open_twin = [&] {
            const std::string where = staged_output_path(pinput, path);
            return !where.empty() && open_replacing(file, where, buffer) == 0;
        };
        if (!open_twin()) {
            // The user's folders may not exist yet: make them and try once more.
            if (create_dir(pinput) != 0) return -1;
            if (!open_twin()) return output_open_failure(pinput, path, errno);
        }
    }
    if (!file) return set_errmsg(pinput, std::string(sqgetmsg(pinput, "SQ0738", 1)));
    return 0;
}

namespace {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;

// Whether some byte of word equals the byte repeated in pattern.
constexpr bool has_byte(std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;
    return ((x - EVERY_BYTE) & ~x & (EVERY_BYTE << 7)) != 0;
}

// Whether the eight bytes of w hold the byte d (repeated in delimiter), a line end or a quote.
constexpr bool special_in(std::uint64_t w, std::uint64_t delimiter) {
    return has_byte(w, delimiter) || has_byte(w, EVERY_BYTE * static_cast<unsigned char>('\n')) ||
           has_byte(w, EVERY_BYTE * static_cast<unsigned char>('"'));
}

// Whether text holds the byte d, a line end or a quote; with copy set the text is copied to
// out as it is looked at (out then holds garbage when the answer is yes). Eight bytes a test:
// a row's fields are many, short and mostly plain.
template <bool copy>
bool scan_special(std::string_view text, char d, char* out) {
    const std::uint64_t delimiter = EVERY_BYTE * static_cast<unsigned char>(d);
    const char* s = text.data();
    std::size_t n = text.size();
    for (; n > 8; s += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        if (special_in(w, delimiter)) return true;
        if constexpr (copy) {
            std::memcpy(out, &w, 8);
            out += 8;
        }
    }
    if (n == 0) return false;
    // The last one to eight bytes fill one word, some of them twice: the first and the last
    // piece of a size (overlapping when the tail is short), copied out the same way.
    const auto ends = [&]<class Piece>(Piece) {
        Piece head, tail;
        std::memcpy(&head, s, sizeof head);
        std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
        if constexpr (copy) {
            std::memcpy(out, &head, sizeof head);
            std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
        }
        return head | static_cast<std::uint64_t>(tail) << (8 * sizeof head);
    };
    std::uint64_t w;
    if (n >= 4) {
        w = ends(std::uint32_t{});
    } else if (n >= 2) {
        const std::uint64_t half = ends(std::uint16_t{});
        w = half | half << 32;
    } else {
        if constexpr (copy) *out = s[0];
        w = EVERY_BYTE * static_cast<unsigned char>(s[0]);
    }
    return special_in(w, delimiter);
}

// A field holding the delimiter, a line end or a quote is quoted.
bool needs_quotes(std::string_view v, std::string_view delimiter) {
    if (delimiter.size() == 1) return scan_special<false>(v, delimiter[0], nullptr);
    return !delimiter.empty() && (v.find(delimiter) != std::string_view::npos ||
                                  v.find('\n') != std::string_view::npos || v.find('"') != std::string_view::npos);
}

}  // namespace

void CsvLine::add(std::string_view prefix, std::string_view delimiter, std::string_view v, int quote_all) {
    // Room for the prefix, every character doubled and two quotes.
    char* o = line_.room(prefix.size() + 2 * v.size() + 2);
    if (prefix.size() == 1) {
        *o++ = prefix[0];
    } else if (!prefix.empty()) {
        std::memcpy(o, prefix.data(), prefix.size());
        o += prefix.size();
    }
    // A plain value is copied while it is looked at (behind the opening quote with quote_all).
    char* at = quote_all ? o + 1 : o;
    bool plain;
    if (delimiter.size() == 1) {
        plain = !scan_special<true>(v, delimiter[0], at);
    } else {
        plain = !needs_quotes(v, delimiter);
        if (plain && !v.empty()) std::memcpy(at, v.data(), v.size());
    }
    if (plain && quote_all) {
        *o = '"';
        o[v.size() + 1] = '"';
        o += v.size() + 2;
    } else if (plain) {
        o += v.size();
    } else {
        // Quoted, every quote doubled.
        *o++ = '"';
        for (const char c : v) {
            if (c == '"') *o++ = '"';
            *o++ = c;
        }
        *o++ = '"';
    }
    line_.commit(o);
}

int csv_Delimiter_Out_File(std::FILE* stream, std::string_view prefix, std::string_view delimiter,
                           std::optional<std::string_view> value, int quote_all) {
    if (!value) return -1;
    const std::string_view v = *value;
    const bool quoted = needs_quotes(v, delimiter);
    // Written in pieces straight to the stream: a field costs no heap allocation.
    int rc = put_text(stream, prefix);
    const auto put = [&](std::string_view text) {
        if (put_text(stream, text) != 0) rc = -1;
    };
    if (quoted) {
        // Every quote doubled.
        put("\"");
        std::size_t from = 0;
        for (std::size_t q = v.find('"'); q != std::string_view::npos; q = v.find('"', q + 1)) {
            put(v.substr(from, q + 1 - from));
            put("\"");
            from = q + 1;
        }
        put(v.substr(from));
        put("\"");
    } else if (quote_all) {
        put("\"");
        put(v);
        put("\"");
    } else {
        put(v);
    }
    return rc;
}

int csv_header(INPUT* pinput, std::span<const std::string> names) {
    const OutputType t = pinput->out_type;
    if (!csv_rows_output(t) || pinput->csv_header_on != 1 || pinput->compound != 0 ||
        !pinput->csv_out)
        return 0;
    write_fields(pinput, names);
    return 0;
}

int write_csv_row(INPUT* pinput, std::span<const std::string> values) {
    if (!writes_rows(pinput->out_type) || pinput->compound != 0 || !pinput->csv_out) return 0;
    return write_fields(pinput, values);
}

int write_csv_line(INPUT* pinput, std::string_view line) {
    if (!writes_rows(pinput->out_type) || pinput->compound != 0 || !pinput->csv_out) return 0;
    return put_text(pinput->csv_out.get(), line) != 0 ? -1 : 0;
}

int close_csvfile(INPUT* pinput) {
    pinput->csvdelimiter = ",";
    if (!writes_rows(pinput->out_type) || !pinput->csv_out) return 0;
    errno = 0;
    // A CSV file cut short by a full disk must not pass as written.
    if (pinput->csv_out.close() != 0) {
        if (errno == 0) errno = EIO;
        return check_error(pinput);
    }
    return 0;
}

int build_xls_path(INPUT* pinput, std::string_view name, std::string& out) {
    if (pinput->repstyle == STYLE_CSV || pinput->compound == 1) return 0;
    const std::string path = csv_folder(pinput) + std::string(name);
    const ReportStyle r = pinput->repstyle;
    const bool paged = pinput->multipage != 0 || pinput->out_type == OUT_HTML_SPREADSHEET || r == STYLE_DRILL || r == STYLE_DRILL_CHART || r == STYLE_SUBSTYLE_DRILL;
    std::string code;
    cookie_create(pinput->cookie_key, paged ? path : pinput->single_page_path, code);
    out = pinput->cgipath + "/" + SCRIPT_XLS + "?" + code;
    return 0;
}

int csv_xls_link(INPUT* pinput, std::FILE* stream, int page, int level, int number, std::string_view path) {
    const OutputType t = pinput->out_type;
    if (!(writes_rows(t) || spreadsheet_output(t)) || pinput->compound == 1 || pinput->frame == 1) return 0;
    int rc = put_text(stream, "<TABLE><TR>\n");
    const ReportStyle r = pinput->repstyle;
    const bool tier = pinput->ntiers == 1 || r == STYLE_DRILL_CHART || r == STYLE_SUBSTYLE_DRILL;
    const bool xtab_state = crosstab_state(pinput);
    const std::string& name = pinput->repname;
    std::string base;
    if (tier) {
        if (level > 0) {
            const std::size_t slash = path.rfind('/');
            base = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
        } else {
            base = name;
        }
    } else if (r == STYLE_DRILL && xtab_state) {
        base = level == 0 ? name : with_level(name, level, number);
    } else if (r == STYLE_DRILL && level != 1) {
        base = with_level(name, level, number);
    } else {
        base = pinput->onepage == 1 || page < 1 ? name : name + "__" + std::to_string(page);
    }

    if (csv_rows_output(t)) {
        std::string target = name + ".csv";
        bool wanted = true;
        if (t != OUT_HTML_CSV_SPREADSHEET && level > 0 && (pinput->ntiers == 1 || r == STYLE_DRILL_CHART)) wanted = false;
        if (t == OUT_HTML_CSV_SPREADSHEET && r == STYLE_DRILL_CHART) {
            wanted = level > 0;
            if (wanted) target = (base.size() >= 3 ? base.substr(0, base.size() - 3) : std::string()) + "csv";
        }
        if (t == OUT_HTML_CSV_SPREADSHEET && r == STYLE_SUBSTYLE_DRILL && level != 0) wanted = false;
        if (wanted && rc == 0) {
            std::string url;
            build_href_path(pinput, target, url);
            rc = link_cell(pinput, stream, url, "CSV Output");
        }
    }
    if (spreadsheet_output(t) && !(r == STYLE_DRILL_CHART && level == 0) && r != STYLE_CSV) {
        std::string page_name;
        if (tier && level > 0) page_name = base;
        else if (r == STYLE_DRILL && xtab_state) page_name = base + (level == 0 ? ".html" : ".htm");
        else if (r == STYLE_DRILL) page_name = base + ((pinput->onepage != 1 && page > 0) || level != 1 ? ".htm" : ".html");
        else page_name = base + (pinput->onepage == 1 || page < 1 ? ".html" : ".htm");
        std::string url;
        build_xls_path(pinput, page_name, url);
        url += "&text=1";
        if (rc == 0) rc = link_cell(pinput, stream, url, "Excel 97 Output");
    }
    if (t == OUT_HTML_SPREADSHEET_PDF && rc == 0) {
        std::string url;
        build_href_path(pinput, name + ".pdf", url);
        rc = link_cell(pinput, stream, url, "PDF Output");
    }
    if (rc == 0) rc = put_text(stream, "</TABLE><BR>\n");
    return rc;
}

std::string& delimitSpecialChar(std::string_view text, std::string& out, char pattern, std::string_view escape) {
    out.clear();
    for (char c : text) {
        if (c == pattern) out += escape;
        out += c;
    }
    return out;
}

