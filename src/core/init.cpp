// Reading the main configuration file "vembsql.cfg" into the run context.
#include "core/init.h"

#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/lookup.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/stdout_reply.h"

namespace {

constexpr const char* CONFIG_FILE = "/drovenix/admin/vembsql.cfg";
// Longer lines are cut to this length before they are parsed, so the tail of an overlong value is
// dropped.
constexpr std::size_t LINE_MAX_CHARS = 1023;
constexpr std::size_t BR_COUNT_VALUE_MAX = 31;
constexpr int IPTUNNELPARM_FIRST_SLOTS = 10;
constexpr const char* PROMPT = "\nQUORSQL> ";
// The local application server's CGI endpoint, used when ASURL is not configured.
constexpr const char* DEFAULT_ASURL = "http://localhost/cgi-bin/ascgi.bat";

// How a value reaches its field. The yes/no kinds differ in what other text does: YesNoTri leaves
// the field alone unless the value begins with y or n, YesSets can only turn a flag on, and YesNo
// writes 0 for whatever does not begin with y.
enum class Kind {
    FileType, Character, Text, ClassRptFileGen, JavaPath, DocHome, Number, EncodeUrl, YesNoTri,
    YesSets, Integer, Alias, CopyCharset, CopyLanguage, ColNameBg, IptunnelParm, LookupTable,
    LookupColumn, Accepted, AuditLevel, YesNo, BrCount, NoClears, LanguageLine
};

// One row of the settings table. Only the first compare characters of name are matched against the
// key, so a key may differ after them: TABLE_DEFAULT_LAYOUT compares 14, which is
// "TABLE_DEFAULT_". The full name still selects the field in text_field, flag_field and apply.
struct Setting {
    const char* name;
    std::size_t compare;  // leading characters compared
    Kind kind;
};

// Test order matters: the first setting whose leading characters match wins. The longer
// SIGN_APPLET_PRINTING is tried before SIGN_APPLET so that it is reachable at all.
constexpr Setting SETTINGS[] = {
    {"FILETYPE", 8, Kind::FileType},
    {"CUBE_DATA_SEPARATOR", 19, Kind::Character},
    {"CLASSPATH", 9, Kind::Text},
    {"CLASS_RPTFILEGEN", 9, Kind::ClassRptFileGen},
    {"JAVAPATH", 8, Kind::JavaPath},
    {"DEFAULT_TEMPLATE", 16, Kind::Text},
    {"CODEBASE", 8, Kind::Text},
    {"CGIPATH", 7, Kind::Text},
    {"DOCHOME", 7, Kind::DocHome},
    {"PDOCHOME", 8, Kind::Text},
    {"OLAPHOME", 8, Kind::Text},
    {"HTTP_PATH", 9, Kind::Text},
    {"MAX_RETURN_ROWS", 15, Kind::Number},
    {"BUFFER_CACHE_SIZE", 17, Kind::Number},
    {"LONG_DATA_SIZE", 14, Kind::Number},
    {"ENCODE_URL", 10, Kind::EncodeUrl},
    {"SIGN_APPLET_PRINTING", 20, Kind::YesNoTri},
    {"SIGN_APPLET", 11, Kind::YesNoTri},
    {"SHOW_DESCRIPTION", 16, Kind::YesSets},
    {"USE_COMM", 8, Kind::YesSets},
    {"USE_GSCHE", 9, Kind::YesSets},
    {"TABLE_DEFAULT_LAYOUT", 14, Kind::Integer},
    {"SET_DRILL_PATH", 14, Kind::YesSets},
    {"SET_NULL_ZERO", 13, Kind::YesSets},
    {"VEMBSQL_HOME", 12, Kind::Alias},
    {"DOC_VEMBSQL_HOME", 16, Kind::Alias},
    {"LOCAL_CHARSET", 13, Kind::CopyCharset},
    {"LOCALE_LANGUAGE", 15, Kind::CopyLanguage},
    {"COL_NAME_BG", 12, Kind::ColNameBg},
    {"IPTUNNELPARM", 12, Kind::IptunnelParm},
    {"IPTUNNEL", 8, Kind::YesSets},
    {"RECORD_BATCH_FILES", 18, Kind::YesSets},
    {"CHART_CAB_ZIP", 13, Kind::YesSets},
    {"LOOKUP_TABLE", 12, Kind::LookupTable},
    {"LOOKUP_COLUMN", 13, Kind::LookupColumn},
    {"MAIL_SERVER", 11, Kind::Text},
    {"MAILER", 6, Kind::Text},
    {"EMAIL_ID", 8, Kind::Text},
    {"EMAIL_HEADER", 12, Kind::Text},
    {"DEFAULT_FLOAT_SCALE", 19, Kind::Accepted},
    {"OCI_TABLE_SORTED", 16, Kind::Accepted},
    {"OCI_COLUMN_SORTED", 17, Kind::Accepted},
    {"QUORPSWD", 8, Kind::Accepted},
    {"TITLE_STYLE", 11, Kind::Number},
    {"AUDIT_LEVEL", 11, Kind::AuditLevel},
    {"ASURL", 5, Kind::Text},
    {"URL_CODEBASE", 12, Kind::YesNo},
    {"SQL_IN_MAT_FILE", 10, Kind::YesNo},
    {"JAVAREPORT_CODE", 15, Kind::Text},
    {"JAVAREPORT", 10, Kind::YesNo},
    {"ORACLE_SYNONYM", 14, Kind::YesNo},
    {"DB2_SKIP_SYNONYM", 14, Kind::Accepted},
    {"RPT_TITLE_BR_COUNT", 18, Kind::BrCount},
    {"RPT_COMPATIBILITY", 17, Kind::Number},
    {"FORM_FIRST_YEAR", 15, Kind::Number},
    {"FORM_YEARS_AHEAD", 16, Kind::Number},
    {"ONLY_SELECT", 11, Kind::NoClears},
    {"DOUBLE_QUOTE_CSV", 16, Kind::YesNo},
    {"DEFAULT_LANGUAGE", 16, Kind::LanguageLine},
    {"JAPANESE", 8, Kind::LanguageLine},
    {"GERMAN", 6, Kind::LanguageLine},
    {"SPANISH", 7, Kind::LanguageLine},
    {"ENGLISH_US", 10, Kind::LanguageLine},
};

// The leading decimal integer of a value, 0 when there is none (as atoi reads it).
int leading_int(std::string_view v) {
    // atoi needs a terminated string, which a view does not promise, hence the copy.
    std::string s(v);
    return std::atoi(s.c_str());
}

bool begins_yes(std::string_view v) { return !v.empty() && (v[0] == 'y' || v[0] == 'Y'); }
bool begins_no(std::string_view v) { return !v.empty() && (v[0] == 'n' || v[0] == 'N'); }

// Text-valued settings by name.
std::string* text_field(INPUT* p, std::string_view name) {
    // apply dereferences the result without a test, so each Kind::Text row of SETTINGS needs its
    // line here. The names are compared in full and must be spelled as in the table.
    if (name == "CLASSPATH") return &p->classpath;
    if (name == "DEFAULT_TEMPLATE") return &p->default_template;
    if (name == "CODEBASE") return &p->codebase;
    if (name == "CGIPATH") return &p->cgipath;
    if (name == "PDOCHOME") return &p->pdochome;
    if (name == "OLAPHOME") return &p->olaphome;
    if (name == "HTTP_PATH") return &p->http_path;
    if (name == "MAIL_SERVER") return &p->mail_server;
    if (name == "MAILER") return &p->mailer;
    if (name == "EMAIL_ID") return &p->email_id;
    if (name == "EMAIL_HEADER") return &p->email_header;
    if (name == "ASURL") return &p->asurl;
    if (name == "JAVAREPORT_CODE") return &p->javareport_code;
    return nullptr;
}

int* flag_field(INPUT* p, std::string_view name) {
    // The same contract as text_field: each row of kind YesNoTri, YesSets or YesNo needs a line
    // here, because apply writes through the pointer unchecked.
    if (name == "SIGN_APPLET") return &p->sign_applet;
    if (name == "SIGN_APPLET_PRINTING") return &p->sign_applet_printing;
    if (name == "SHOW_DESCRIPTION") return &p->show_description;
    if (name == "USE_COMM") return &p->use_comm;
    if (name == "USE_GSCHE") return &p->use_gsche;
    if (name == "SET_DRILL_PATH") return &p->set_drill_path;
    if (name == "SET_NULL_ZERO") return &p->set_null_zero;
    if (name == "IPTUNNEL") return &p->iptunnel;
    if (name == "RECORD_BATCH_FILES") return &p->record_batch_files;
    if (name == "CHART_CAB_ZIP") return &p->chart_cab_zip;
    if (name == "URL_CODEBASE") return &p->url_codebase;
    if (name == "SQL_IN_MAT_FILE") return &p->sql_in_mat_file;
    if (name == "JAVAREPORT") return &p->javareport;
    if (name == "ORACLE_SYNONYM") return &p->oracle_synonym;
    if (name == "DOUBLE_QUOTE_CSV") return &p->double_quote_csv;
    return nullptr;
}

// Which settings of the text kind were given a value (the post-checks ask "not set").
struct Seen {
    // Set only by a nonempty value, so a line such as "CGIPATH=" still counts as not configured
    // and fails the check in init_param.
    bool cgipath = false, http_path = false, classpath = false, javapath = false, asurl = false,
         dochome = false, default_template = false;
};

void add_filetype(INPUT* p, std::string_view value) {
    // Entries without a leading dot are ignored, as are those beyond the MAX_FILETYPES slots of
    // the fixed array.
    if (value.empty() || value[0] != '.' || p->filetype_count >= MAX_FILETYPES) return;
    for (int i = 0; i < p->filetype_count; ++i) {
        const std::string& ext = p->filetype[i].extension;
        // The first entry for an extension stays; a repeated one is dropped.
        if (value.substr(0, ext.size()) == ext) return;
    }
    // ".csv;text/csv" is stored as extension ".csv" and type "text/csv". Without a semicolon the
    // entry is dropped.
    auto semi = value.find(';');
    if (semi == std::string_view::npos || semi == 0) return;
    FileTypeEntry& e = p->filetype[p->filetype_count];
    e.extension = value.substr(0, semi);
    e.mime_type = value.substr(semi + 1);
    // Counted only once both fields are filled, because the count decides which slots are in use.
    ++p->filetype_count;
}

// Stores one value according to the kind of its setting. key is the name as found in the file,
// while s.name is the table's spelling. Settings are applied in file order, so for most kinds a
// later line replaces an earlier one; FILETYPE, IPTUNNELPARM and the language lines accumulate
// instead.
void apply(INPUT* p, const Setting& s, const std::string& key, const std::string& value, Seen& seen) {
    std::string_view name = s.name;
    switch (s.kind) {
    case Kind::FileType: add_filetype(p, value); break;
    case Kind::Character:
        if (!value.empty()) p->cube_data_separator = value[0];
        break;
    case Kind::Text:
        // An empty value leaves the field and its Seen flag as they were.
        if (!value.empty()) {
            *text_field(p, name) = value;
            if (name == "CGIPATH") seen.cgipath = true;
            if (name == "HTTP_PATH") seen.http_path = true;
            if (name == "CLASSPATH") seen.classpath = true;
            if (name == "ASURL") seen.asurl = true;
            if (name == "DEFAULT_TEMPLATE") seen.default_template = true;
        }
        break;
    case Kind::ClassRptFileGen:
        if (!value.empty()) set_capped(p->class_rptfilegen, value, CLASS_RPTFILEGEN_CAP);
        break;
    case Kind::JavaPath:
        if (!value.empty()) {
            p->javapath = value;
            seen.javapath = true;
            // Only the last path component decides the option: "/usr/lib/jre" gives "cp", while
            // "/usr/jre/bin" ends in "bin" and gives "classpath". Both slash styles are
            // recognised.
            auto cut = value.find_last_of("/\\");
            std::string last = cut == std::string::npos ? value : value.substr(cut + 1);
            p->java_cp_option = last.find("jre") != std::string::npos ? "cp" : "classpath";
        }
        break;
    case Kind::DocHome:
        if (!value.empty()) {
            p->dochome = value;
            seen.dochome = true;
            p->dochome_set = 1;
            // Configuring a document home also turns URL encoding on, which makes HTTP_PATH
            // required in init_param. A later ENCODE_URL line can still turn it off.
            p->encode_url = 1;
        }
        break;
    case Kind::Number:
        if (!value.empty()) {
            int v = leading_int(value);
            // The three size limits must be positive: zero, a negative number or text without
            // digits falls back to the default that set_defaults uses. The other numbers below are
            // stored as read, including 0 and negative ones.
            if (name == "MAX_RETURN_ROWS") p->max_return_rows = v > 0 ? v : 1000;
            else if (name == "BUFFER_CACHE_SIZE") p->buffer_cache_size = v > 0 ? v : 65536;
            else if (name == "LONG_DATA_SIZE") p->long_data_size = v > 0 ? v : 1024;
            else if (name == "TITLE_STYLE") p->title_style = v;
            else if (name == "RPT_COMPATIBILITY") p->rpt_compatibility = v;
            else if (name == "FORM_FIRST_YEAR") p->form_first_year = v;
            else if (name == "FORM_YEARS_AHEAD") p->form_years_ahead = v;
        }
        break;
    // An empty value or one that does not begin with y turns encoding off, even when DOCHOME
    // turned it on earlier in the file.
    case Kind::EncodeUrl: p->encode_url = begins_yes(value) ? 1 : 0; break;
    case Kind::YesNoTri: {
        int* f = flag_field(p, name);
        if (begins_no(value)) *f = 0;
        else if (begins_yes(value)) *f = 1;
        break;
    }
    case Kind::YesSets:
        // A "no" does not undo an earlier "yes"; the flag starts at 0 in set_defaults and this
        // kind can only raise it.
        if (begins_yes(value)) *flag_field(p, name) = 1;
        break;
    case Kind::Integer: p->table_default_layout = leading_int(value); break;
    case Kind::Alias: {
        // Backslashes become forward slashes, so "a\b" is stored as "a/b". An empty value is
        // stored too and replaces the built-in alias.
        std::string v = value;
        for (char& c : v)
            if (c == '\\') c = '/';
        (name == "VEMBSQL_HOME" ? p->vembsql_home : p->doc_vembsql_home) = v;
        break;
    }
    case Kind::CopyCharset: set_capped(p->charset, value, CHARSET_CAP); break;
    // LANGUAGE_CAP is 4, so three characters are kept: "GERMAN" becomes "GER".
    case Kind::CopyLanguage: set_capped(p->language, value, LANGUAGE_CAP); break;
    case Kind::ColNameBg:
        // Only the exact key counts: the comparison includes the end of the key.
        if (key == "COL_NAME_BG") set_capped(p->hcolor, value, COLOR_CAP);
        break;
    case Kind::IptunnelParm:
        // The capacity is a number kept beside the vector, which manages its own storage. It
        // starts at 10 and doubles when full, so the 11th parameter raises it to 20.
        if (p->iptunnelparm_capacity == 0) p->iptunnelparm_capacity = IPTUNNELPARM_FIRST_SLOTS;
        else if (p->iptunnelparm_count >= p->iptunnelparm_capacity) p->iptunnelparm_capacity *= 2;
        p->iptunnelparm.push_back(value);
        // The count must follow each push_back, since the next capacity step is judged by it.
        ++p->iptunnelparm_count;
        break;
    case Kind::LookupTable:
        // Type names as the lookup files name them: a leading name ("Oracle8") counts, ';' separates.
        if (!value.empty()) lookup_dbtype(p, value, LOOKUP_KIND_TABLE);
        break;
    case Kind::LookupColumn:
        if (!value.empty()) lookup_dbtype(p, value, LOOKUP_KIND_COLUMN);
        break;
    // The setting is recognised but its value is not used, so old configuration files that contain
    // it still load.
    case Kind::Accepted: break;
    case Kind::AuditLevel:
        if (!value.empty()) p->audit_level = leading_int(value);
        // A negative level counts as 0.
        if (p->audit_level < 0) p->audit_level = 0;
        break;
    case Kind::YesNo: *flag_field(p, name) = begins_yes(value) ? 1 : 0; break;
    case Kind::BrCount: {
        // Two counts may be given, date first, then title. A comma is looked for first, then a
        // semicolon, then a bar: "3,1" sets date 3 and title 1.
        std::string v = value.substr(0, BR_COUNT_VALUE_MAX);
        auto sep = v.find(',');
        if (sep == std::string::npos) sep = v.find(';');
        if (sep == std::string::npos) sep = v.find('|');
        if (sep != std::string::npos) {
            int d = leading_int(v.substr(0, sep)), t = leading_int(v.substr(sep + 1));
            // Negative counts become 1, but 0 is kept, and a part without digits also reads as 0.
            p->rpt_date_br_count = d < 0 ? 1 : d;
            p->rpt_title_br_count = t < 0 ? 1 : t;
        } else {
            int d = leading_int(v);
            p->rpt_date_br_count = d < 0 ? 1 : d;
            // A single number sets the date count only; the title count becomes 1, not the default
            // of 2. "3" therefore gives date 3 and title 1.
            p->rpt_title_br_count = 1;
        }
        break;
    }
    // The restriction stays on unless the value clearly begins with n, so an empty or misspelt
    // value leaves it enabled.
    case Kind::NoClears: p->only_select = begins_no(value) ? 0 : 1; break;
    case Kind::LanguageLine:
        if (!value.empty()) {
            // Language lines are collected into one text, one per line feed, each as key, blank
            // and value. The new text is built in a copy because set_capped then cuts the whole to
            // 255 characters, so lines beyond that are lost.
            std::string conf = p->nls_conf;
            if (!conf.empty()) conf += '\n';
            conf += key + " " + value;
            // The first equals sign still in the collected text becomes a blank: a value "A=B"
            // under GERMAN is kept as "GERMAN A B".
            auto eq = conf.find('=');
            if (eq != std::string::npos) conf[eq] = ' ';
            set_capped(p->nls_conf, conf, NLS_CONF_CAP);
        }
        break;
    }
}

// Prints the message between two prompts and ends the process through exit_free_partial. As it
// does not return, the checks in init_param need no error path of their own.
[[noreturn]] void config_fatal(INPUT* p, std::string_view id) {
    reply(PROMPT);
    reply(std::string(sqgetmsg(p, id, 1)));
    reply(PROMPT);
    exit_free_partial(p);
}

// Handles one line of the file: cut, clean, split, then look up. It takes its own copy of the line
// because it edits it. Blank lines, comments, lines without an equals sign and unknown keys are
// passed over silently.
void apply_line(INPUT* p, std::string line, Seen& seen) {
    if (line.size() > LINE_MAX_CHARS) line.resize(LINE_MAX_CHARS);
    remove_white(line);
    if (line.empty() || line[0] == '#') return;
    // The split is at the first equals sign, so a value may contain more of them:
    // "IPTUNNELPARM=a=b" has the value "a=b".
    auto eq = line.find('=');
    if (eq == std::string::npos) return;
    std::string key = get_upp_tabname(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    remove_white(value);
    for (const Setting& s : SETTINGS) {
        std::string_view name = s.name;
        std::string_view prefix = name.substr(0, s.compare);
        // The key must be at least as long as the compared prefix, so "IPTUNNEL" passes over the
        // IPTUNNELPARM row and reaches its own. Characters after the prefix are not compared.
        if (key.compare(0, prefix.size(), prefix) == 0 && key.size() >= prefix.size()) {
            apply(p, s, key, value, seen);
            return;
        }
    }
}

// Runs before the file is read, so settings that are absent have known values. These assignments
// replace INPUT's member initialisers: changing the 1000 of max_return_rows there alone has no
// effect once init_param runs. Fields not listed, such as form_first_year, keep what they hold.
void set_defaults(INPUT* p) {
    p->setjs = 1;
    p->only_select = 1;
    p->max_return_rows = 1000;
    p->buffer_cache_size = 65536;
    p->long_data_size = 1024;
    p->table_default_layout = 1;
    p->rpt_title_br_count = 2;
    p->rpt_date_br_count = 2;
    p->rpt_compatibility = 2;
    p->class_rptfilegen = "tavrin.lumenquill.RenderMgr";
    p->csvdelimiter = ",";
    p->dbtype_name = "ORACLE";
    p->hcolor.clear();
    p->nls_conf.clear();
    p->charset.clear();
    p->language.clear();
    for (std::string* s : {&p->classpath, &p->javapath, &p->java_cp_option, &p->default_template, &p->codebase,
                           &p->cgipath, &p->pdochome, &p->olaphome, &p->http_path, &p->mail_server, &p->mailer,
                           &p->email_id, &p->email_header, &p->asurl, &p->javareport_code})
        s->clear();
    p->dochome.clear();
    p->cube_data_separator = '@';
    // Clearing filetype_count is enough to empty the file type table: add_filetype overwrites both
    // fields of a slot when it uses it again.
    for (int* f : {&p->encode_url, &p->sign_applet, &p->sign_applet_printing, &p->show_description, &p->use_comm,
                   &p->use_gsche, &p->set_drill_path, &p->set_null_zero, &p->iptunnel, &p->record_batch_files,
                   &p->chart_cab_zip, &p->title_style, &p->url_codebase, &p->sql_in_mat_file, &p->javareport,
                   &p->oracle_synonym, &p->double_quote_csv, &p->seterr, &p->audit_level,
                   &p->user_allow_cartesian, &p->user_max_rows, &p->cmdlog_count, &p->lookup_table_on,
                   &p->lookup_table_count, &p->lookup_column_on, &p->lookup_column_count, &p->filetype_count,
                   &p->dochome_set, &p->iptunnelparm_count, &p->iptunnelparm_capacity})
        *f = 0;
    // Emptied along with the counts reset above, so that list and count agree.
    p->iptunnelparm.clear();
    p->cmdlog_items.clear();
}

}  // namespace

// Defaults come first, then the lines in file order, then the checks, which need the final values.
// home must be set before the call, since the file's path and the fallback document home are built
// from it.
void init_param(INPUT* p) {
    set_defaults(p);
    std::string path = p->home + CONFIG_FILE;
    // stdio, not a C++ stream: the stream locale set-up would cost every request's start.
    File in(path, "rb");
    if (!in) config_fatal(p, "SQ0174");
    std::string text;
    read_rest(in, text);
    in.close();
    Seen seen;
    std::string line;
    // Lines as std::getline gives them: split at each line feed, a last line without one kept.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line.assign(text, at, end - at);
        apply_line(p, line, seen);
        // Steps over the line feed; after a last line without one, this passes the end of the text
        // and stops the loop.
        at = end + 1;
    }

    // Taken after the last line was applied, so the configured limit stays known if
    // max_return_rows changes later.
    p->max_return_rows_cfg = p->max_return_rows;
    if (!seen.default_template) p->default_template.clear();
    // encode_url may be 1 through DOCHOME alone, so this is tested after the whole file and not as
    // each line is read.
    if (p->encode_url == 1 && !seen.http_path) config_fatal(p, "SQ0177");
    if (!seen.cgipath) config_fatal(p, "SQ0178");
    // Tunnelling implies drill paths whatever SET_DRILL_PATH says and wherever the two lines
    // stand.
    if (p->iptunnel == 1) p->set_drill_path = 1;
    // Both Java settings are required and share one message.
    if (!seen.classpath || !seen.javapath) config_fatal(p, "SQ0175");
    if (!seen.asurl) p->asurl = DEFAULT_ASURL;
    // The fallback sets the folder only: dochome_set stays 0 and URL encoding is not turned on,
    // unlike a configured DOCHOME.
    if (!seen.dochome) p->dochome = p->home;
}
