// Stored-procedure blocks with run parameters bound by position, and the run's temporary
// tables with the registry that keeps a table from being rebuilt for the same statement.
#include "core/plsql.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <oci7.h>

#include "core/array_fetch.h"
#include "core/dbfun.h"
#include "core/hash.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"

namespace {

// Given to oparse so that the parse is put off to a later call: a mistake in a statement may first
// show at oexec, so both results have to be tested.
constexpr int DEFERRED = 1;
constexpr unsigned NATIVE = 2;
// Bytes per row in the flat type name arrays of get_SP_param_datatype: row r starts at r * 33 and
// holds at most 32 characters and the ending zero.
constexpr int TYPE_NAME_BUFFER = 33;
constexpr const char* NO_OWNER = "USER Name are supposed to be included.\n";
constexpr const char* BAD_CALL = "Error: Invalid procedure call, expected owner.[package.]procedure[(arguments)]\n";
// Must stay equal to the type literal in the dictionary query below, since execute_plsql_block
// compares the declared type with it to choose an array bind.
constexpr const char* PLSQL_TABLE = "PL/SQL TABLE";
constexpr const char* OUTPUT_PARAM = "OUTPUT_PARAM";

bool identifier_char(char c) {
    // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// A name of letters, digits, '_', '$' and '#', starting at i; its end, or npos.
std::size_t scan_name(std::string_view t, std::size_t i) {
    const std::size_t start = i;
    while (i < t.size() && identifier_char(t[i])) ++i;
    if (i == start || i - start > MAX_CALL_NAME) return std::string_view::npos;
    return i;
}

// Passes over spaces and tabs only, so a line break between the tokens of a call makes
// check_procedure_call refuse it.
std::size_t skip_blanks(std::string_view t, std::size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return i;
}

// One argument: "&name", a number, a quoted text ('' inside) or NULL; its end, or npos.
std::size_t scan_argument(std::string_view t, std::size_t i) {
    if (i >= t.size()) return std::string_view::npos;
    if (t[i] == '&') return scan_name(t, i + 1);
    if (t[i] == '\'') {
        for (std::size_t j = i + 1; j < t.size(); ++j) {
            if (t[j] != '\'') continue;
            // A doubled quote stands for one quote inside the text, so both are stepped over: in
            // 'it''s' the pair at 3 and 4 is skipped and the quote at 6 ends the argument, giving
            // 7.
            if (j + 1 < t.size() && t[j + 1] == '\'') {
                ++j;
                continue;
            }
            return j + 1;
        }
        return std::string_view::npos;
    }
    std::size_t j = i;
    if (t[j] == '-' || t[j] == '+') ++j;
    const std::size_t digits = j;
    while (j < t.size() && (std::isdigit(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
    // Only a sign, digits and points are taken. In "1e5" the scan ends at 1, and the caller then
    // finds 'e' where a comma or ')' must stand and refuses the call.
    if (j > digits) return j;
    const std::size_t end = scan_name(t, i);
    if (end != std::string_view::npos) {
        std::string word(t.substr(i, end - i));
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "NULL") return end;
    }
    return std::string_view::npos;
}

// The parts of a checked call. An empty package means a standalone procedure and leaves the
// package conditions out of the dictionary query.
struct CallName {
    std::string owner;
    std::string package;
    std::string procedure;
};

// Needs a call that check_procedure_call has accepted, so that a first '.' is there to end the
// owner.
CallName split_call(std::string_view call) {
    CallName n;
    const auto dot = call.find('.');
    n.owner = call.substr(0, dot);
    std::string_view rest = call.substr(dot + 1);
    const auto paren = rest.find('(');
    const auto second = rest.find('.');
    // A second dot divides package and procedure only when it stands before the '('. In
    // "app.run(1.5)" the rest is "run(1.5)", with the parenthesis at 3 and the dot at 5, so the
    // dot belongs to the number and package stays empty.
    if (second != std::string_view::npos && (paren == std::string_view::npos || second < paren)) {
        n.package = rest.substr(0, second);
        rest = rest.substr(second + 1);
    }
    std::string proc(rest.substr(0, rest.find('(')));
    // The check permits blanks before the parenthesis, as in "run (&a)", but the dictionary is
    // asked for the bare name.
    remove_white(proc);
    n.procedure = proc;
    return n;
}

// Only text is folded to lower case, so word must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// A temporary table name: an identifier, optionally owner-qualified.
bool table_name(std::string_view name) {
    std::size_t end = scan_name(name, 0);
    if (end == std::string_view::npos) return false;
    if (end == name.size()) return true;
    if (name[end] != '.') return false;
    // A failed scan gives npos, which cannot equal the size, so "app." is refused, and so is
    // "a.b.c", where the scan stops at the second dot.
    return scan_name(name, end + 1) == name.size();
}

// The values of one bound item, laid out as the layer reads them at execute time.
struct BindSlot {
    std::string name;
    std::vector<char> values;
    // One per value: -1 binds a null and the bytes in values are then ignored, 0 binds the value.
    std::vector<int16_t> indicators;
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> codes;
    // The number of array elements in use. The bind call gets its address, so the slot may not
    // move between obndra and oexec.
    uint32_t count = 0;
};

enum class BindKind { Text, Integer, Double, Date, Unsupported };

// Chooses how the values of an argument are bound. room is the bytes one value takes in
// BindSlot::values and external the type code for obndra; both are left unset for Unsupported.
// NUMBER with a positive scale must be tested before plain NUMBER, which would otherwise catch it
// and bind it as an integer.
BindKind bind_kind(const ArgumentType& t, int& room, int& external) {
    const std::string_view type = t.bind_type;
    if (type.starts_with("VARCHAR2") || type.starts_with("LONG") || type.starts_with("CHAR")) {
        room = TEXT_BIND_ROOM;
        external = OCI_EXT_STRING;
        return BindKind::Text;
    }
    // Numbers with decimals go in as doubles: a 4-byte float would change 1234567.89.
    if ((type.starts_with("NUMBER") && t.scale > 0) || type == "FLOAT") {
        room = sizeof(double);
        external = OCI_EXT_FLOAT;
        return BindKind::Double;
    }
    if (type.starts_with("NUMBER") || type.starts_with("INTEGER")) {
        room = sizeof(int32_t);
        external = OCI_EXT_INTEGER;
        return BindKind::Integer;
    }
    if (type.starts_with("DATE")) {
        room = DB_DATE_SIZE;
        external = OCI_EXT_DATE;
        return BindKind::Date;
    }
    return BindKind::Unsupported;
}

bool is_null_text(std::string_view v) { return v.substr(0, 4) == "NULL" || v.substr(0, 4) == "null"; }

// Decimal text to a 32-bit integer; false when it is no number or out of range.
bool to_int32(const std::string& text, int32_t& out) {
    // strtoll sets errno only on failure, so an older ERANGE left there would make a good number
    // look out of range.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Anything but a whole text read as an in-range integer goes to the second reading. For "12.0"
    // strtoll stops at the point and strtod then gives 12; "12.5" fails the floor test;
    // "3000000000" is read here but fails the range test both times.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        // A decimal text ("12.0") is read as a number and must be whole.
        errno = 0;
        const double d = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(d) || d != std::floor(d) ||
            d < INT32_MIN || d > INT32_MAX)
            return false;
        out = static_cast<int32_t>(d);
        return true;
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool to_double(const std::string& text, double& out) {
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // isfinite is needed because strtod also accepts "inf" and "nan". out is written even when the
    // result is false, so it may be used only after true.
    return end != text.c_str() && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

// Undo everything since the last commit and keep the server's text for the caller.
int roll_back(INPUT* p) {
    // The message is fetched before the rollback, which is itself a call to the server and could
    // replace the error state. The fixed -1 lets callers return this result directly.
    get_errmsg(p);
    orol(&p->lda->lda);
    return -1;
}

// A value the engine cannot convert ends the call like a failed bind.
int bad_value(INPUT* p, std::string_view item, std::string_view value) {
    // The server has reported nothing here, so the message is built from the item and its value
    // instead of being read with get_errmsg.
    orol(&p->lda->lda);
    return set_errmsg(p, "Error: Value '" + std::string(value) + "' of " + std::string(item) +
                             " is not a number in range\n");
}

}  // namespace

// Returns 0 only when the whole text is owner.[package.]procedure with an optional list of simple
// arguments. execute_plsql_block copies the call into its block as text, so this check keeps
// operators, nested calls and further statements out of it; widening the grammar widens what can
// be run.
int check_procedure_call(std::string_view call) {
    std::string_view t = call;
    if (!t.empty() && t.back() == ';') t.remove_suffix(1);
    std::size_t i = scan_name(t, 0);
    if (i == std::string_view::npos || i >= t.size() || t[i] != '.') return -1;
    i = scan_name(t, i + 1);
    if (i == std::string_view::npos) return -1;
    if (i < t.size() && t[i] == '.') {
        i = scan_name(t, i + 1);
        if (i == std::string_view::npos) return -1;
    }
    i = skip_blanks(t, i);
    if (i == t.size()) return 0;
    if (t[i] != '(') return -1;
    i = skip_blanks(t, i + 1);
    // An empty list "()" is accepted here because the loop below demands an argument on each turn.
    if (i < t.size() && t[i] == ')') return skip_blanks(t, i + 1) == t.size() ? 0 : -1;
    // Each turn reads one argument and then needs ',' or ')'. After a comma another argument must
    // follow, so "(1,)" fails in scan_argument, and after ')' only blanks may remain.
    for (;;) {
        i = scan_argument(t, skip_blanks(t, i));
        if (i == std::string_view::npos) return -1;
        i = skip_blanks(t, i);
        if (i >= t.size()) return -1;
        if (t[i] == ')') return skip_blanks(t, i + 1) == t.size() ? 0 : -1;
        if (t[i] != ',') return -1;
        ++i;
    }
}

namespace {

// The block's own statement is shown while it runs; the definition's query comes back after.
class KeepStatement {
public:
    // The objects nest: execute_plsql_block saves the definition's query, and
    // get_SP_param_datatype, called from it, saves the block while its own dictionary query is
    // shown. Each destructor puts back its text on every return path.
    explicit KeepStatement(INPUT* p) : p_(p), saved_(p->sql) {}
    ~KeepStatement() { p_->sql = std::move(saved_); }
    KeepStatement(const KeepStatement&) = delete;
    KeepStatement& operator=(const KeepStatement&) = delete;

private:
    INPUT* p_;
    std::string saved_;
};

}  // namespace

// Looks up the types of the first count arguments in the order of their SEQUENCE. A failed query
// gives an empty vector. With too few rows the error is reported but the rows found are still
// returned, so the caller must compare its index with the size.
std::vector<ArgumentType> get_SP_param_datatype(INPUT* p, std::string_view owner, std::string_view package,
                                                std::string_view procedure, int count) {
    const KeepStatement keep(p);
    std::vector<ArgumentType> types;
    if (count <= 0) {
        set_errmsg(p, "The parameter number is 0!\n");
        reply_failure(p, p->errmsg);
        return types;
    }
    const bool packaged = !package.empty();
    // The first half joins each PL/SQL table argument to its element type, which the dictionary
    // lists at the next SEQUENCE; the second half gives plain arguments with their type in both
    // columns. A table of VARCHAR2 at 1 (element at 2) and a NUMBER at 3 give two rows: 1 with
    // PL/SQL TABLE and VARCHAR2, 3 with NUMBER twice. The test for a named argument keeps the
    // unnamed element rows out.
    std::string s = "SELECT a.SEQUENCE, a.DATA_TYPE, e.DATA_TYPE, e.DATA_SCALE FROM ALL_ARGUMENTS a, ALL_ARGUMENTS e "
                    "WHERE a.OWNER = :O AND a.OBJECT_NAME = :P";
    if (packaged) s += " AND a.PACKAGE_NAME = :K";
    s += " AND a.DATA_TYPE = 'PL/SQL TABLE' AND e.OWNER = a.OWNER AND e.OBJECT_NAME = a.OBJECT_NAME";
    if (packaged) s += " AND e.PACKAGE_NAME = a.PACKAGE_NAME";
    s += " AND e.SEQUENCE = a.SEQUENCE + 1 UNION SELECT SEQUENCE, DATA_TYPE, DATA_TYPE, DATA_SCALE FROM ALL_ARGUMENTS "
         "WHERE OWNER = :O AND OBJECT_NAME = :P";
    if (packaged) s += " AND PACKAGE_NAME = :K";
    s += " AND ARGUMENT_NAME IS NOT NULL AND DATA_TYPE <> 'PL/SQL TABLE' ORDER BY 1";
    set_capped(p->sql, s, SQL_CAP);
    TextBinds binds;
    binds.add(":O", owner);
    binds.add(":P", procedure);
    if (packaged) binds.add(":K", package);
    Cda* cda = &p->lda->cda;
    std::vector<char> declared(static_cast<std::size_t>(count) * TYPE_NAME_BUFFER, '\0');
    std::vector<char> element(static_cast<std::size_t>(count) * TYPE_NAME_BUFFER, '\0');
    std::vector<int32_t> scales(static_cast<std::size_t>(count), 0);
    // Three runs of count indicators in one array: declared types, element types, scales. With
    // count 4 the scale of row 1 has its indicator at 9.
    std::vector<int16_t> ind(static_cast<std::size_t>(count) * 3, 0);
    // The chain stops at the first call that fails. Column 1, the SEQUENCE, serves only the
    // ordering and is not fetched into a variable.
    if (oparse(cda, p->sql.c_str(), -1, DEFERRED, NATIVE) != 0 || binds.bind(cda) != 0 ||
        odefin(cda, 2, declared.data(), TYPE_NAME_BUFFER, OCI_EXT_STRING, -1, &ind[0], nullptr, -1, -1, nullptr,
               nullptr) != 0 ||
        odefin(cda, 3, element.data(), TYPE_NAME_BUFFER, OCI_EXT_STRING, -1, &ind[count], nullptr, -1, -1, nullptr,
               nullptr) != 0 ||
        odefin(cda, 4, scales.data(), sizeof(int32_t), OCI_EXT_INTEGER, -1, &ind[2 * count], nullptr, -1, -1,
               nullptr, nullptr) != 0 ||
        oexec(cda) != 0) {
        get_errmsg(p);
        reply_failure(p, p->errmsg);
        return types;
    }
    const int rc = ofen(cda, count);
    // Running out of rows is no failure here, since the row count below deals with it, and a type
    // name cut to its buffer is accepted.
    if (rc != 0 && cda->rc != OCI_NO_DATA && cda->rc != OCI_TRUNCATED && cda->rc != 0) {
        get_errmsg(p);
        reply_failure(p, p->errmsg);
        return types;
    }
    const int rows = static_cast<int>(cda->rpc);
    if (rows < count) {
        set_errmsg(p, "Data-Fetching Error: Return rows less than " + std::to_string(count) + "!\n");
        reply_failure(p, p->errmsg);
    }
    for (int r = 0; r < rows && r < count; ++r) {
        ArgumentType t;
        t.declared_type = &declared[static_cast<std::size_t>(r) * TYPE_NAME_BUFFER];
        t.bind_type = &element[static_cast<std::size_t>(r) * TYPE_NAME_BUFFER];
        // A null scale leaves no usable number in scales, so it is read as 0.
        t.scale = ind[2 * count + r] == -1 ? 0 : scales[r];
        types.push_back(std::move(t));
    }
    return types;
}

// Runs the checked call as an anonymous block and commits. Item i of the parameter list takes the
// type of argument i, while the name before its '=' ties the value to a placeholder. A failure at
// the server or in converting a value rolls back, which also undoes earlier uncommitted work on
// the connection.
int execute_plsql_block(INPUT* p, std::string_view call_text, int kind) {
    const KeepStatement keep(p);
    std::string call(call_text);
    remove_semicolon(call);
    // Tested ahead of the full check so that a call without an owner gets its own message.
    if (call.find('.') == std::string::npos) {
        reply_failure(p, NO_OWNER);
        return -1;
    }
    // Only a procedure call with references and literals is ever put into a block.
    if (check_procedure_call(call) != 0) return set_errmsg(p, BAD_CALL);
    if (p->connected != 1 || !p->lda) return set_errmsg(p, "Error: Not yet connected\n");
    const CallName name = split_call(call);
    std::string params = kind == PLSQL_POST ? p->post_params : p->pre_params;
    // With "app.run(&a)" the block calls app.run(:a) once the loop below has turned each '&' into
    // the ':' of a bind placeholder.
    std::string block = "BEGIN\n\t" + call + ";\nEND;";
    for (char& c : block)
        if (c == '&') c = ':';
    Cda* cda = &p->lda->cda;
    // p->sql gets a copy limited by SQL_CAP for display; the parse below works on the whole block.
    set_capped(p->sql, block, SQL_CAP);

    remove_semicolon(params);
    if (params.empty()) {
        if (oparse(cda, block.c_str(), -1, DEFERRED, NATIVE) != 0 || oexec(cda) != 0 || ocom(&p->lda->lda) != 0)
            return roll_back(p);
        return 0;
    }
    const std::vector<std::string> items = get_list3(params, MAX_CALL_ITEMS, ';', '\'');
    const std::vector<ArgumentType> types =
        get_SP_param_datatype(p, name.owner, name.package, name.procedure, static_cast<int>(items.size()));
    set_capped(p->sql, block, SQL_CAP);
    // The block can be parsed only now, because the type lookup above uses the same cursor for its
    // own query.
    if (oparse(cda, block.c_str(), -1, DEFERRED, NATIVE) != 0) return roll_back(p);

    std::vector<BindSlot> slots;
    // obndra keeps addresses inside the slots until oexec. The reserve covers one slot per item,
    // so push_back never reallocates and moves slots that are already bound.
    slots.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Items beyond the arguments the dictionary knows, and unsupported types, stay unbound.
        if (i >= types.size()) continue;
        int room = 0;
        int external = 0;
        const BindKind k = bind_kind(types[i], room, external);
        if (k == BindKind::Unsupported) {
            reply("Error: Data Type " + types[i].bind_type + " in column " + std::to_string(i) +
                  " is not supported in this application!\n");
            continue;
        }
        const auto eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string value_text = item.substr(eq + 1);
        if (value_text == OUTPUT_PARAM) continue;
        const bool array = types[i].declared_type == PLSQL_TABLE;
        std::vector<std::string> values = get_list3(value_text, MAX_ITEM_VALUES, ',', '\'');
        // A scalar argument takes the first value only and the rest of the list is dropped.
        if (!array && values.size() > 1) values.resize(1);

        BindSlot slot;
        slot.count = static_cast<uint32_t>(values.size());
        slot.values.assign(values.size() * static_cast<std::size_t>(room), '\0');
        slot.indicators.assign(values.size(), 0);
        slot.lengths.assign(values.size(), 0);
        slot.codes.assign(values.size(), 0);
        for (std::size_t v = 0; v < values.size(); ++v) {
            std::string value;
            undelimite(values[v].c_str(), value, "'", '\'');
            char* at = &slot.values[v * static_cast<std::size_t>(room)];
            std::string trimmed = value;
            remove_white(trimmed);
            // An empty value is a null for numbers and dates, while for text it goes on and is
            // bound as an empty string of length 1.
            if (is_null_text(value) || (k != BindKind::Text && trimmed.empty())) {
                slot.indicators[v] = -1;
                continue;
            }
            switch (k) {
            case BindKind::Text: {
                // Text longer than the room is cut, leaving one byte for the ending zero that the
                // prefilled buffer supplies. The length counts that zero: "abc" gives 4.
                const std::size_t n = std::min(trimmed.size(), static_cast<std::size_t>(room) - 1);
                std::memcpy(at, trimmed.data(), n);
                slot.lengths[v] = static_cast<uint16_t>(n + 1);
                break;
            }
            case BindKind::Integer: {
                int32_t n = 0;
                if (!to_int32(trimmed, n)) return bad_value(p, item.substr(0, eq), trimmed);
                // Copied as bytes because the buffer is a char array, through which an int32_t
                // should not be written directly.
                std::memcpy(at, &n, sizeof n);
                slot.lengths[v] = sizeof n;
                break;
            }
            case BindKind::Double: {
                double d = 0;
                if (!to_double(trimmed, d)) return bad_value(p, item.substr(0, eq), trimmed);
                std::memcpy(at, &d, sizeof d);
                slot.lengths[v] = sizeof d;
                break;
            }
            case BindKind::Date:
                if (date_convert(trimmed.c_str(), reinterpret_cast<unsigned char*>(at)) != 0) {
                    orol(&p->lda->lda);
                    p->error = 1;
                    return -1;
                }
                slot.lengths[v] = DB_DATE_SIZE;
                break;
            case BindKind::Unsupported: break;
            }
        }
        if (item.empty() || item[0] != '&') return roll_back(p);
        // For "&id=7" eq is 3, so the two characters after '&' give the placeholder ":id".
        slot.name = ":" + item.substr(1, eq - 1);
        slots.push_back(std::move(slot));
        // The bind must use the slot at its final place in the vector; addresses taken from the
        // local one would point into a moved-from object.
        BindSlot& s = slots.back();
        // The last element limit and the element count are passed for arrays only; 0 and null make
        // it the bind of a single value.
        const int rc = obndra(cda, s.name.c_str(), -1, s.values.data(), room, external, -1, s.indicators.data(),
                              s.lengths.data(), s.codes.data(), array ? MAX_ARRAY_BIND : 0,
                              array ? &s.count : nullptr, nullptr, -1, -1);
        if (rc != 0) return roll_back(p);
    }
    // The bound memory is read during this call, so slots has to stay alive and unchanged up to
    // here.
    if (oexec(cda) != 0 || ocom(&p->lda->lda) != 0) return roll_back(p);
    return 0;
}

// Takes the text between the first and second "|~", or all after the first when there is no
// second: "select 1 from dual|~tmp_a|~x" gives "tmp_a". Without a separator out keeps what it
// held.
std::string& get_temptab_name(INPUT*, std::string& out, std::string_view value) {
    const auto first = value.find("|~");
    if (first == std::string_view::npos) return out;
    const std::string_view rest = value.substr(first + 2);
    out = rest.substr(0, rest.find("|~"));
    return out;
}

// Without a separator find gives npos and the whole value is returned.
std::string get_temptab_statement(std::string_view value) { return std::string(value.substr(0, value.find("|~"))); }

int execute_temporary_table(INPUT* p, std::string_view statement, std::string_view name) {
    // Only a table name is ever dropped or registered.
    if (!table_name(name))
        return set_errmsg(p, "Error: QUOR-0992: Unable to create temporary table '" + std::string(name) +
                                 "', not a table name");
    // Leading spaces are dropped for the comparison and the keyword test only; the statement is
    // run as it was given.
    std::string_view trimmed = statement;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    const HASHTAB* known = lookuphash(p->temptab_registry, name);
    // The registry keeps the statement each table was built from. The same text again means the
    // table is there and nothing is run; any other difference, even in case or trailing blanks,
    // leads to a rebuild.
    if (known != nullptr && known->value && *known->value == trimmed) return 0;
    if (!starts_with_nocase(trimmed, "select") && !starts_with_nocase(trimmed, "create") &&
        !starts_with_nocase(trimmed, "insert") && !starts_with_nocase(trimmed, "with"))
        return set_errmsg(p, "Error: QUOR-0990: Create TEMPORARY table SQL command is not SELECT, CREAT or INSERT");
    const std::string table(name);
    // Only a table in the registry is dropped. When the drop fails the entry stays, as the old
    // table does.
    if (known != nullptr) {
        if (execute_sql_direct(p, "drop table " + table) != 0)
            return set_errmsg(p, "Error: QUOR-0991: Unable to drop temporary table '" + table + "', " + p->errmsg);
    }
    if (execute_sql_direct(p, statement) != 0) {
        // The old table may be dropped by now, so its entry has to go too; otherwise a later call
        // with the old statement would match it and return 0 without a table.
        removehash(p->temptab_registry, table);
        return set_errmsg(p, "Error: QUOR-0992: Unable to create temporary table '" + table + "', " + p->errmsg);
    }
    // The old entry is taken out first so that the name is left with one statement. known may
    // point to that entry and must not be used from here on.
    removehash(p->temptab_registry, table);
    const std::string text(trimmed);
    auto entry = makenode(table.c_str(), text.c_str());
    // Without a node the call still succeeds, but the table is not registered.
    if (entry) enterhash(std::move(entry), p->temptab_registry);
    return 0;
}

// Runs the list from its end to its front. A statement is removed only after it has succeeded, so
// after a failure it and those before it remain, and the next call starts with it again.
int execute_temptab_list(INPUT* p) {
    while (!p->temptab_list.empty()) {
        if (execute_sql_direct(p, p->temptab_list.back()) != 0) return -1;
        p->temptab_list.pop_back();
    }
    return 0;
}
