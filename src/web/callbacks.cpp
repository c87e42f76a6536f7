/*
 * Answers the web requests that run a stored procedure, look up a detail page, drill across to
 * another definition, or show and run an application-server form. A handler first gets a login,
 * from the request or decoded from a file on the server, and takes from it the user whose folder
 * the named definition must lie in. Names and posted values are checked before they are joined
 * into a PL/SQL block or a run item. The work then goes either to a Db session, which must log in
 * before it queries or calls, or to run_engine_and_reply with the login coded anew. A refused
 * request gets its error reply inside the handler, which then returns 1.
 */
#include "callbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "access.h"
#include "command/params.h"
#include "core/cookie.h"
#include "core/doctree.h"
#include "core/safe_name.h"
#include "oci7.h"
#include "run.h"

namespace web {
namespace {

// Db::call also declares this as the array size of a table bind.
constexpr int VALUE_LIST_MAX = 1000;   // options of one list, as the engine's own forms
// A bind counts the closing zero byte in this size, so its text holds at most 255 bytes. The fetch
// buffer in Db::column is one byte longer, so a fetched value can have 256.
constexpr int VALUE_BYTES = 256;       // one value of a list or a bind

// Changes only the ASCII letters, whatever the locale. The handlers use it to turn the name part
// of a login into the folder name, so a login of SCOTT leads to "scott".
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A letter, then letters, digits, "_", "$" or "#", 30 characters at most. Words that pass are
// written unquoted into the PL/SQL block of procedure_request, so blanks, dots, quotes and
// semicolons must keep failing here.
bool identifier(std::string_view word) {
    if (word.empty() || word.size() > 30) return false;
    if (!((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'))) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '#';
    });
}

// Empty pieces are kept: "a;;b" gives three pieces, "a;" gives "a" and "", and an empty text gives
// one empty piece. The loop runs while start equals the size so that the piece after a last
// separator is not lost.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The carriage return counts as a blank, so lines of files with CRLF ends compare the same once
// split at the line feed.
std::string trim(std::string_view text) {
    const std::size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return "";
    const std::size_t b = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(a, b - a + 1));
}

// Works in one pass and goes on after each replaced entity, so "&amp;lt;" becomes "&lt;" and not
// "<". An "&" that starts none of the five entities is copied as it is.
std::string html_unescape(std::string_view text) {
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool done = false;
        if (text[i] == '&')
            for (const auto& [entity, c] : entities)
                if (text.substr(i, std::strlen(entity)) == entity) {
                    out += c;
                    i += std::strlen(entity) - 1;
                    done = true;
                    break;
                }
        if (!done) out += text[i];
    }
    return out;
}

// A database session of the call layer, for value lists and procedure calls.
class Db {
public:
    // The cursor is closed before its session is logged off. open_ is set only when both were
    // opened, so an object that never logged in does nothing here.
    ~Db() {
        if (open_) {
            oclose(&cda_);
            ologof(&lda_);
        }
    }
    // Must succeed once before column or call, which both work on the cursor opened here. The text
    // is the whole "user/password" string, which is why the separate password argument is null.
    int login(const Site& site, const std::string& text) {
        const std::string root = site.home + "/database";
        ocilite_set_root(root.c_str());
        if (olog(&lda_, hda_, text.c_str(), -1, nullptr, -1, nullptr, -1, 0) != 0) {
            set_error(lda_.rc);
            return -1;
        }
        if (oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1) != 0) {
            set_error(cda_.rc);
            // open_ is still false at this point, so the destructor would not end the session; it
            // has to be logged off here.
            ologof(&lda_);
            return -1;
        }
        open_ = true;
        return 0;
    }
    // The first column of a query that cannot write, at most VALUE_LIST_MAX rows.
    int column(const std::string& sql, std::vector<std::string>& values) {
        values.clear();
        if (oparse(&cda_, sql.c_str(), -1, 0, 2) != 0 || oreadonly(&cda_) != 0) return fail();
        char buffer[VALUE_BYTES + 1] = {};
        int16_t ind = 0;
        uint16_t rlen = 0, rcode = 0;
        if (odefin(&cda_, 1, buffer, sizeof buffer, 5, -1, &ind, nullptr, -1, -1, &rlen, &rcode) != 0) return fail();
        if (oexec(&cda_) != 0) return fail();
        // Reaching the row limit is not an error: the list is cut there and reported as complete.
        while (static_cast<int>(values.size()) < VALUE_LIST_MAX) {
            const int rc = ofen(&cda_, 1);
            if (rc != 0 && cda_.rc == 1403) break;
            // 1406 means the value was longer than the buffer; the cut text is kept and the list
            // goes on. Any other code fails the call, and the rows read so far stay in values.
            if (rc != 0 && cda_.rc != 1406) return fail();
            // A negative indicator marks a database null, for which the buffer's text means
            // nothing.
            values.emplace_back(ind < 0 ? "" : buffer);
        }
        return 0;
    }
    // Runs a block with each bind a value, or a table of them when it has several. Values that
    // are numbers are bound as numbers, so numeric arguments compare as numbers.
    int call(const std::string& block, const std::vector<std::pair<std::string, std::vector<std::string>>>& binds) {
        if (oparse(&cda_, block.c_str(), -1, 0, 2) != 0) return fail();
        // The memory behind one bind: the values side by side, with a null indicator and a length
        // for each, and the element count of a table bind.
        struct Buffers {
            std::vector<char> data;
            std::vector<int16_t> ind;
            std::vector<uint16_t> len;
            uint32_t count = 0;
        };
        // obndra only records addresses, and oexec reads through them, so every buffer has to
        // outlive the loop. Each one sits behind its own pointer so that its count does not move
        // when this vector grows.
        std::vector<std::unique_ptr<Buffers>> kept;
        for (const auto& [name, values] : binds) {
            auto b = std::make_unique<Buffers>();
            // A variable without values still needs one element, which is then bound as null.
            const std::size_t n = std::max<std::size_t>(values.size(), 1);
            // One value that is not a number makes the whole bind text: "1", "2" go as numbers,
            // "1", "x" as strings. Blanks are refused because strtod would skip leading ones, and
            // isfinite turns away "nan", "inf" and overflowing values such as "1e999".
            const bool numbers = !values.empty() && std::all_of(values.begin(), values.end(), [](const std::string& v) {
                if (v.empty() || v.size() > 40 || v.find_first_of(" \t") != std::string::npos) return false;
                char* end = nullptr;
                const double d = std::strtod(v.c_str(), &end);
                return *end == '\0' && std::isfinite(d);
            });
            // Also the distance between two elements of the array: three text values take 3 * 256
            // = 768 bytes, three numbers 3 * 8 = 24.
            const int room = numbers ? static_cast<int>(sizeof(double)) : VALUE_BYTES;
            b->data.assign(n * static_cast<std::size_t>(room), 0);
            b->ind.assign(n, 0);
            b->len.assign(n, 0);
            for (std::size_t i = 0; i < n; ++i) {
                const std::string v = i < values.size() ? values[i] : "";
                char* at = b->data.data() + i * static_cast<std::size_t>(room);
                if (v.empty()) b->ind[i] = -1;
                if (numbers) {
                    const double d = std::strtod(v.c_str(), nullptr);
                    std::memcpy(at, &d, sizeof d);
                    b->len[i] = sizeof d;
                } else {
                    const std::size_t size = std::min<std::size_t>(v.size(), VALUE_BYTES - 1);
                    std::memcpy(at, v.data(), size);
                    // The length includes the closing zero, which the zero-filled buffer already
                    // holds: "abc" is stored with length 4.
                    b->len[i] = static_cast<uint16_t>(size + 1);
                }
            }
            b->count = static_cast<uint32_t>(n);
            // One value is bound as a plain argument, two or more as a PL/SQL table with its
            // current count. The number of values posted thus decides which kind of parameter the
            // procedure must accept.
            const bool table = values.size() > 1;
            const std::string var = ":" + name;
            if (obndra(&cda_, var.c_str(), -1, b->data.data(), room, numbers ? OCI_EXT_FLOAT : OCI_EXT_STRING, -1,
                       b->ind.data(), b->len.data(), nullptr, table ? VALUE_LIST_MAX : 0, table ? &b->count : nullptr,
                       nullptr, -1, -1) != 0)
                return fail();
            kept.push_back(std::move(b));
        }
        if (oexec(&cda_) != 0) {
            // The error text is taken before the rollback makes another call on the session.
            fail();
            orol(&lda_);
            return -1;
        }
        // The work of the block is made permanent here, so a procedure called this way need not
        // commit by itself.
        ocom(&lda_);
        return 0;
    }
    const std::string& error() const { return error_; }

private:
    // For errors of the cursor; a failed logon leaves its code in lda_ instead, so login passes
    // that one to set_error directly. The fixed -1 lets callers write "return fail()".
    int fail() {
        set_error(cda_.rc);
        return -1;
    }
    void set_error(int code) {
        char buffer[1024] = {};
        oerhms(&lda_, static_cast<int16_t>(code), buffer, sizeof buffer);
        // The bare number stands in when the call layer has no text for the code, so a failure is
        // never reported with an empty message.
        error_ = buffer[0] ? buffer : "ORA-" + std::to_string(code);
    }
    Lda lda_{};
    Cda cda_{};
    unsigned char hda_[256] = {};
    bool open_ = false;
    std::string error_;
};

// The user's own definition file, or "" when it cannot be read.
std::string read_definition(const Site& site, const std::string& user, const std::string& name) {
    // Both names become parts of a path, so each must pass safe_name before the path is built. An
    // empty file also gives "", so the caller treats it like a missing one.
    if (!safe_name(user) || !safe_name(name)) return "";
    std::ifstream in(user_folder(site.dochome, user, OutputKind::Rpt) + "/" + name, std::ios::binary);
    if (!in) return "";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// The drill-across file a call-back names: one the table gives to the call-backs.
int read_mat_file(const Site& site, const Request& req, std::string& text) {
    const std::string* mat = field(req, "mat");
    AllowedFile file;
    if (mat == nullptr || open_allowed(site, *mat, Use::callback, file) != 0) return -1;
    // A file that was opened but cannot be read gives an empty text and still 0; the callers then
    // find no matching line in it and answer 404.
    text = file.read();
    return 0;
}

}  // namespace

// The form names a file "<a>.<b>.sp" or "<a>.<b>.<c>.sp" in the user's rpt folder; the dotted name
// is the procedure, and the "invar=" lines of the file list its arguments. With hr.raise.sp and
// "invar=dept;pct" the block calls hr.raise(:dept, :pct), each bind filled from the form fields of
// the same name.
int procedure_request(const Site& site, const Request& req) {
    std::string login, user, why;
    if (form_login(site, req, login, user, why) != 0) {
        reply_error(400, why);
        return 1;
    }
    const std::string* procdef = field(req, "procdef");
    std::string name = procdef ? *procdef : "";
    const std::string own = user + "/rpt/";
    // Only the user's own prefix is cut off: for scott, "scott/rpt/hr.raise.sp" becomes
    // "hr.raise.sp". Another user's prefix stays, and its slash then fails the identifier test.
    if (name.rfind(own, 0) == 0) name = name.substr(own.size());
    const std::vector<std::string> parts = name.size() > 3 && lower(name.substr(name.size() - 3)) == ".sp"
                                               ? split(name.substr(0, name.size() - 3), '.')
                                               : std::vector<std::string>{};
    // A single word such as "raise.sp" is refused: the procedure must be qualified by one or two
    // names. The file is only looked for once every part is a plain name.
    const bool named = (parts.size() == 2 || parts.size() == 3) &&
                       std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return identifier(p); });
    const std::string definition = named ? read_definition(site, user, name) : "";
    if (definition.empty()) {
        reply_error(400, "The form names no procedure definition of its user.");
        return 1;
    }
    // The arguments are passed by position, so the order of the names in the file, over all
    // "invar=" lines, must be the order of the procedure's parameters.
    std::vector<std::string> invars;
    for (const std::string& line : split(definition, '\n')) {
        const std::string t = trim(line);
        if (t.rfind("invar=", 0) == 0)
            for (const std::string& v : split(t.substr(6), ';'))
                if (!trim(v).empty()) invars.push_back(trim(v));
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> binds;
    std::string args;
    for (const std::string& var : invars) {
        if (!identifier(var)) {
            reply_error(400, "The procedure definition names an input variable that is not a plain name.");
            return 1;
        }
        // Fields posted more than once give several values, in the order posted. Empty ones are
        // dropped, so a variable left blank is passed as null.
        std::vector<std::string> values;
        for (const Field& f : req.fields)
            if (f.name == var && !f.value.empty()) values.push_back(f.value);
        // Values of 256 bytes or more are refused rather than shortened, so the cut to 255 bytes
        // in Db::call does not happen to a value from here. Tabs and line ends count as control
        // characters.
        for (const std::string& v : values)
            if (v.size() >= VALUE_BYTES || std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
                reply_error(400, "The value of " + var + " is not valid.");
                return 1;
            }
        args += (args.empty() ? ":" : ", :") + var;
        binds.emplace_back(var, std::move(values));
    }
    std::string procedure;
    for (const std::string& p : parts) procedure += (procedure.empty() ? "" : ".") + p;
    const std::string block = "BEGIN\n\t" + procedure + (args.empty() ? "" : "(" + args + ")") + ";\nEND;";
    // The session is opened only after names and values have passed, so a malformed form costs no
    // logon.
    Db db;
    if (db.login(site, login) != 0) {
        reply_error(500, db.error());
        return 1;
    }
    if (db.call(block, binds) != 0) {
        reply_error(500, db.error());
        return 1;
    }
    reply_html("<HTML>\n<HEAD><TITLE>" + html_escape(procedure) + "</TITLE></HEAD>\n<BODY>\n<H3>Procedure " +
               html_escape(procedure) + " completed successfully.</H3>\n</BODY>\n</HTML>\n");
    return 0;
}

// The file holds lines of the form "member;path". The first line whose member equals the one asked
// for decides, and its page is sent if the table allows it.
int detail_request(const Site& site, const Request& req) {
    std::string text;
    const std::string* member = field(req, "member");
    if (member == nullptr || read_mat_file(site, req, text) != 0) {
        reply_forbidden();
        return 1;
    }
    for (const std::string& line : split(text, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        // The last semicolon divides the line, so a member may hold semicolons itself:
        // "A;B;/d/p.htm" has the member "A;B". The member is compared exactly, blanks included;
        // only the path is trimmed.
        const std::size_t semi = line.rfind(';');
        if (semi == std::string::npos || line.substr(0, semi) != *member) continue;
        AllowedFile page;
        // Being listed in the file is not enough: the page must pass the table again, this time
        // for sending to the browser.
        if (open_allowed(site, trim(line.substr(semi + 1)), Use::serve, page) != 0) {
            reply_forbidden();
            return 1;
        }
        reply_file(page.fd(), page.content_type());
        return 0;
    }
    reply_error(404, "No detail page for this member.");
    return 1;
}

// The file gives both the login to run with, on its "EN_UID=" line, and a target per dimension.
// The login's user must own the target, and the clicked member is passed as the parameter named
// after the dimension.
int drill_across_request(const Site& site, const Request& req) {
    std::string text;
    const std::string* dim = field(req, "dim");
    const std::string* value = field(req, "value");
    if (dim == nullptr || value == nullptr || read_mat_file(site, req, text) != 0) {
        reply_forbidden();
        return 1;
    }
    std::string coded_login, target;
    // The whole file is read, so with repeated lines the last one counts. For the dimension REGION
    // the line "REGION;scott/rpt/sales" sets the target "scott/rpt/sales"; the test for ";" keeps
    // REGION2 from matching.
    for (const std::string& raw : split(text, '\n')) {
        const std::string line = trim(raw);
        if (line.rfind("EN_UID=", 0) == 0) coded_login = line.substr(7);
        else if (line.size() > dim->size() && line.compare(0, dim->size(), *dim) == 0 && line[dim->size()] == ';')
            target = line.substr(dim->size() + 1);
    }
    std::string login = decode(site.key, coded_login);
    while (!login.empty() && (login.back() == ' ' || login.back() == '\0')) login.pop_back();
    // A login without a slash names no user, so it ends in the same reply as a missing target.
    const std::size_t slash = login.find('/');
    if (target.empty() || slash == std::string::npos || !identifier(*dim)) {
        reply_error(404, "This dimension has no drill-across target.");
        return 1;
    }
    const std::string user = lower(login.substr(0, slash));
    // A definition target, "<user>/rpt/<name>", runs with the member as its parameter; a
    // query target has no parameter to take the member and is not run from here.
    std::string definition;
    const std::size_t rpt = target.find("/rpt/");
    if (rpt == std::string::npos || form_definition(user, target.substr(rpt + 5), definition) != 0 ||
        target.substr(0, rpt) != user) {
        reply_error(400, "Drill-across to a query is not served; name a definition as the target.");
        return 1;
    }
    // The dimension has passed identifier by now, so only the value can still upset the item, for
    // example "&REGION=West".
    const std::string item = "&" + *dim + "=" + *value;
    // The item must come back from the splitter as one unchanged piece. A value that would be
    // taken apart into further parameters is refused here.
    const std::vector<std::string> items = split_parameters(item);
    if (items.size() != 1 || items[0] != item ||
        std::any_of(value->begin(), value->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        reply_error(400, "The member is not valid.");
        return 1;
    }
    std::string coded;
    // The engine is given the login in coded form, not as plain text.
    cookie_create(site.key, login, coded);
    return run_engine_and_reply(site, {site.home, coded, definition + ";" + item, run_output_name(definition), "3"});
}

// Reads a comma-separated list of quoted texts in which a doubled quote stands for one: "10","the
// ""big"" one" gives 10 and the "big" one. No blank may follow a comma, since reading stops at the
// first character that is not a quote. A text left open makes the whole result empty.
std::vector<std::string> quoted_texts(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size() && text[i] == '"') {
        std::string value;
        ++i;
        while (i < text.size()) {
            if (text[i] == '"') {
                // Must be tested before the quote is taken as the end of the text, or a doubled
                // quote would cut the value short.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                break;
            }
            value += text[i++];
        }
        if (i >= text.size()) return {};  // not closed
        out.push_back(value);
        ++i;
        if (i < text.size() && text[i] == ',') ++i;
        else break;
    }
    return out;
}

namespace {

// One attribute of a tag: the text after NAME= up to the next blank.
std::string attribute(std::string_view tag, std::string_view name) {
    // The blank before and the "=" after make the match exact: looking for CS does not find CS_EN.
    const std::string key = " " + std::string(name) + "=";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) return "";
    const std::size_t start = at + key.size();
    const std::size_t end = tag.find(' ', start);
    return std::string(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string options_html(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [value, label] : pairs)
        out += "<OPTION VALUE=\"" + html_escape(value) + "\">" + html_escape(label) + "\n";
    return out;
}

}  // namespace

// Copies the page and puts form controls in place of its "<!-- AS_" tags. The values function is
// called once for each tag that holds a query, in page order, and does the database work, so this
// code needs no session of its own. A tag without "-->" ends the search, and the rest of the page
// is copied unchanged.
std::string fill_form_template(std::string_view page,
                               const std::function<std::vector<std::string>(const std::string& sql)>& values) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t start = page.find("<!-- AS_", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = page.find("-->", start);
        if (end == std::string_view::npos) break;
        out.append(page.substr(at, start - at));
        const std::string_view tag = page.substr(start, end - start);
        // Position 5 lies just after "<!-- ", so the kind keeps its AS_ prefix.
        const std::string kind = std::string(tag.substr(5, tag.find(' ', 5) - 5));
        const std::string name = html_escape(attribute(tag, "DNAME"));
        std::vector<std::pair<std::string, std::string>> pairs;
        const std::size_t sql_at = tag.find(" SQL=\"");
        if (sql_at != std::string_view::npos) {
            // An offset of 5, not 6, leaves the opening quote in place, which quoted_texts needs
            // as its first character.
            const std::vector<std::string> texts = quoted_texts(tag.substr(sql_at + 5));
            // One text is a query, or NULL for no list. Two or more are a fixed list of value and
            // label by turns, where an odd last text is dropped: five texts give two options.
            if (texts.size() == 1 && texts[0] != "NULL") {
                // The query stands in the page in escaped form, so "&lt;" must become "<" before
                // it is run. Its one column serves as both value and label.
                for (const std::string& v : values(html_unescape(texts[0]))) pairs.emplace_back(v, v);
            } else if (texts.size() >= 2) {
                for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
                    pairs.emplace_back(html_unescape(texts[i]), html_unescape(texts[i + 1]));
            }
        }
        const bool multiple = tag.find(" MULTIPLE") != std::string_view::npos;
        if (kind == "AS_TEXT") {
            out += "<INPUT TYPE=\"text\" NAME=\"" + name + "\">";
        } else if (kind == "AS_RADIO" || kind == "AS_CHECKBOX") {
            const std::string type = kind == "AS_RADIO" ? "radio" : "checkbox";
            for (const auto& [value, label] : pairs)
                out += "<INPUT TYPE=\"" + type + "\" NAME=\"" + name + "\" VALUE=\"" + html_escape(value) + "\">" +
                       html_escape(label) + "<BR>\n";
        } else if (kind == "AS_DROPDOWN") {
            out += std::string("<SELECT NAME=\"") + name + "\"" + (multiple ? " MULTIPLE" : "") + ">\n" +
                   options_html(pairs) + "</SELECT>";
        } else {
            out.append(page.substr(start, end + 3 - start));  // a tag of step 2 or unknown: left as it is
        }
        at = end + 3;
    }
    out.append(page.substr(at));
    return out;
}

// Turns the NAME attribute of a report tag into a definition and its run items.
// NAME=sales;region='$REG';year=$YR with REG posted as A and B and YR as 2001 gives the definition
// "sales" and the values "region='A','B';year=2001". After -1 the two results may be partly filled
// and must not be used.
int fill_run_template(std::string_view tag, const Request& req, std::string& definition, std::string& values,
                      std::string& why) {
    definition.clear();
    values.clear();
    const std::string spec = attribute(tag, "NAME");
    const std::vector<std::string> items = split(spec, ';');
    if (items.empty() || items[0].empty()) {
        why = "The template names no report.";
        return -1;
    }
    definition = items[0];
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::string& item = items[i];
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string pname = item.substr(0, eq);
        std::string pattern = item.substr(eq + 1);
        // "$NAME", or "'$NAME'" for a value that goes in quotes: the form field after the "$".
        const bool quoted = pattern.size() >= 3 && pattern.front() == '\'' && pattern.back() == '\'';
        // Quoted, the two leading characters and the last one go: "'$REG'" has 6 characters, so 3
        // are taken from position 2, "REG". Unquoted, only the first goes. "$" and "'$'" both
        // leave an empty name.
        const std::string field_name =
            quoted ? pattern.substr(2, pattern.size() - 3) : pattern.empty() ? "" : pattern.substr(1);
        if (field_name.empty()) {
            why = "The template's item " + item + " names no form field.";
            return -1;
        }
        std::vector<std::string> given;
        for (const Field& f : req.fields)
            if (f.name == field_name && !f.value.empty()) given.push_back(f.value);
        if (given.empty()) continue;  // the definition's own default stands
        std::string value;
        for (std::size_t k = 0; k < given.size(); ++k) {
            std::string v = given[k];
            if (std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
                why = "The value of " + field_name + " holds control characters.";
                return -1;
            }
            if (quoted) {
                std::string doubled;
                // A quote inside the value is doubled so that it does not end the quoted text:
                // O'Hara becomes 'O''Hara'.
                for (char c : v) doubled += c == '\'' ? std::string("''") : std::string(1, c);
                v = "'" + doubled + "'";
            }
            value += (k ? "," : "") + v;
        }
        const std::string run_item = pname + "=" + value;
        // As in drill_across_request, the item must survive the splitter as one piece, so a posted
        // value cannot add run items of its own.
        const std::vector<std::string> split_items = split_parameters(run_item);
        if (split_items.size() != 1 || split_items[0] != run_item) {
            why = "The value of " + field_name + " is not valid.";
            return -1;
        }
        values += (values.empty() ? "" : ";") + run_item;
    }
    return 0;
}

// The request names its template only by a coded web address. What the template holds, not the
// request, decides the step: with a report or chart tag the posted values are run, otherwise the
// page is shown as a form.
int appserver_request(const Site& site, const Request& req) {
    const std::string* ec = field(req, "AS_TEMPLATE_EC");
    // Only upper-case hex digits in a multiple of 16 reach decode.
    if (ec == nullptr || ec->empty() || ec->size() % 16 != 0 ||
        ec->find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        reply_forbidden();
        return 1;
    }
    std::string web_path = decode(site.key, *ec);
    while (!web_path.empty() && (web_path.back() == ' ' || web_path.back() == '\0')) web_path.pop_back();
    AllowedFile file;
    // The decoded text is a web address, so it is first mapped to a path on disk and then held to
    // the table's rows for templates.
    if (open_allowed(site, alias_file(site, web_path), Use::template_, file) != 0) {
        reply_forbidden();
        return 1;
    }
    const std::string page = file.read();
    const std::size_t tag_at = page.find("<!-- AS_");
    // The connection is taken from the first tag only. If that tag is not closed, it runs to the
    // end of the page.
    const std::string any_tag = tag_at == std::string::npos ? "" : page.substr(tag_at, page.find("-->", tag_at) - tag_at);
    // Every tag carries the connection: a coded login, a plain one, or a named data source.
    std::string login;
    const std::string cs_en = attribute(any_tag, "CS_EN"), cs = attribute(any_tag, "CS");
    if (!cs_en.empty()) {
        login = decode(site.key, cs_en);
        while (!login.empty() && (login.back() == ' ' || login.back() == '\0')) login.pop_back();
    } else if (!cs.empty()) {
        login = cs;
    } else if (!any_tag.empty() && !attribute(any_tag, "DS").empty()) {
        reply_error(400, "Named data sources are not served by this application server.");
        return 1;
    }
    const std::size_t slash = login.find('/');
    // A login without a slash leaves the user empty, which the next test refuses. A page with no
    // AS_ tag skips that test; it asks for no value list, so it goes out unchanged without a
    // logon.
    const std::string user = slash == std::string::npos ? "" : lower(login.substr(0, slash));
    // A template lies in the form folder of the user whose login it holds.
    if (!any_tag.empty() && (user.empty() || file.path().rfind(user_folder(site.dochome, user, OutputKind::Form) + "/", 0) != 0)) {
        reply_forbidden();
        return 1;
    }

    const std::size_t report_at = page.find("<!-- AS_REPORT");
    const std::size_t chart_at = page.find("<!-- AS_CHART");
    if (report_at == std::string::npos && chart_at == std::string::npos) {
        // Step 1: the form, its value lists read with the template's login.
        Db db;
        // The logon waits for the first value list, so a form without queries opens no session. A
        // failed logon is not tried again for the later lists.
        bool connected = false, failed = false;
        std::string error;
        const std::string filled = fill_form_template(page, [&](const std::string& sql) {
            std::vector<std::string> values;
            if (!connected && !failed) {
                if (db.login(site, login) == 0) connected = true;
                else {
                    failed = true;
                    error = db.error();
                }
            }
            if (connected && db.column(sql, values) != 0) {
                failed = true;
                error = db.error();
            }
            return values;
        });
        // Looked at only after the whole page is filled: one failed list replaces the form with
        // the error, so no half-filled form is sent.
        if (failed) {
            reply_error(500, error);
            return 1;
        }
        reply_html(filled);
        return 0;
    }
    // Step 2: the report the template names, with the posted values.
    const std::size_t at = report_at != std::string::npos ? report_at : chart_at;
    const std::string tag = page.substr(at, page.find("-->", at) - at);
    std::string name, values, why, definition;
    if (fill_run_template(tag, req, name, values, why) != 0) {
        reply_error(400, why);
        return 1;
    }
    const std::size_t dynamic = name.rfind("/Dynamic/");
    // Keeps what follows the last "/Dynamic/", which is 9 characters long: "/x/Dynamic/sales"
    // becomes "sales". The definition is then looked up for the login's user, whatever folder the
    // template wrote.
    if (dynamic != std::string::npos) name = name.substr(dynamic + 9);
    if (form_definition(user, name, definition) != 0) {
        reply_error(400, "The template names no definition of its user.");
        return 1;
    }
    std::string coded;
    cookie_create(site.key, login, coded);
    // The semicolon is added only when there are values, so a run without parameters gets the bare
    // definition.
    return run_engine_and_reply(
        site, {site.home, coded, values.empty() ? definition : definition + ";" + values, run_output_name(name), "3"});
}

}  // namespace web
