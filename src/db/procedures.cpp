// Procedure definitions for the catalog tables: the header of a CREATE PROCEDURE text
// turned into the argument rows the dictionary shows, the body kept as written.
#include <cctype>
#include <cstdlib>

#include "layer.h"
#include "ocilite_admin.h"

namespace ocilite {
namespace {

// Returns -1 so that a caller can set the message and leave in a single return statement.
int fail(std::string& errmsg, std::string text) {
    errmsg = std::move(text);
    return -1;
}

// A forward-only cursor over the tokens of one text. A test that fails consumes nothing, so
// alternatives can be tried one after another at the same place. It holds only a view of the text,
// which must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text), toks_(tokenize(text)) {}
    // The token is upper-cased before the comparison, so w must be given in upper case. Quoted
    // names do not count as words.
    bool word(std::string_view w) const {
        if (i_ >= toks_.size() || toks_[i_].kind != Tok::Ident) return false;
        return upper_ascii(current()) == w;
    }
    bool accept(std::string_view w) {
        if (!word(w)) return false;
        ++i_;
        return true;
    }
    bool kind(Tok k) const { return i_ < toks_.size() && toks_[i_].kind == k; }
    bool accept(Tok k) {
        if (!kind(k)) return false;
        ++i_;
        return true;
    }
    // Past the last token this yields the phrase "end of text" for use in messages, so check
    // kind() before treating the result as input.
    std::string_view current() const {
        return i_ < toks_.size() ? text_.substr(static_cast<std::size_t>(toks_[i_].start), static_cast<std::size_t>(toks_[i_].len))
                                 : std::string_view("end of text");
    }
    // A name in dictionary form, or empty when there is none.
    std::string name() {
        if (kind(Tok::Ident)) {
            std::string n = upper_ascii(current());
            ++i_;
            return n;
        }
        if (kind(Tok::Quoted)) {
            std::string_view q = current();
            ++i_;
            // Only the outer quotes are removed. A doubled quote inside stays, and the validity
            // check in parse_procedure_definition then refuses the name.
            return std::string(q.substr(1, q.size() - 2));
        }
        return {};
    }
    bool number(int& v) {
        if (!kind(Tok::Number)) return false;
        v = std::atoi(std::string(current()).c_str());
        ++i_;
        return true;
    }
    // Returns the source from the current token onward, not a rebuilt token list, so line breaks
    // and literals in a body survive.
    std::string rest() const {
        return i_ < toks_.size() ? std::string(text_.substr(static_cast<std::size_t>(toks_[i_].start))) : std::string();
    }

private:
    std::string_view text_;
    std::vector<Token> toks_;
    std::size_t i_ = 0;
};

// Reads a scalar type into row; 0 or -1.
int read_type(Reader& r, ArgumentRow& row, std::string& errmsg) {
    std::string type = upper_ascii(r.current());
    if (!r.kind(Tok::Ident)) return fail(errmsg, "argument type expected at \"" + std::string(r.current()) + "\"");
    r.accept(Tok::Ident);
    if (type == "VARCHAR") type = "VARCHAR2";
    static constexpr const char* kTypes[] = {"VARCHAR2", "CHAR", "NUMBER", "INTEGER", "FLOAT", "DATE", "LONG"};
    bool known = false;
    for (const char* t : kTypes)
        if (type == t) known = true;
    if (!known) return fail(errmsg, "unsupported argument type \"" + type + "\"");
    row.dataType = type;
    if (type == "INTEGER") row.scale = 0;
    // NUMBER(7,2) sets precision 7 and scale 2, and NUMBER(7) sets scale 0, while a plain NUMBER
    // leaves both at the row's defaults. FLOAT takes a precision, the character types a length,
    // and INTEGER, DATE and LONG refuse a size.
    if (r.accept(Tok::LParen)) {
        int a = 0, b = 0;
        if (!r.number(a)) return fail(errmsg, "a number expected in the type of \"" + row.argumentName + "\"");
        bool two = r.accept(Tok::Comma);
        if (two && !r.number(b)) return fail(errmsg, "a scale expected in the type of \"" + row.argumentName + "\"");
        if (!r.accept(Tok::RParen)) return fail(errmsg, "')' expected in the type of \"" + row.argumentName + "\"");
        if (type == "NUMBER") {
            row.precision = a;
            row.scale = two ? b : 0;
        } else if (type == "FLOAT") {
            row.precision = a;
        } else if (type == "VARCHAR2" || type == "CHAR") {
            row.length = a;
        } else {
            return fail(errmsg, "type " + type + " takes no size");
        }
    }
    return 0;
}

}  // namespace

// Looks at the opening words only. A true result does not promise that parse_procedure_definition
// will accept the name, arguments or body.
bool is_procedure_definition(std::string_view text) {
    Reader r(text);
    if (!r.accept("CREATE")) return false;
    if (r.accept("OR") && !r.accept("REPLACE")) return false;
    return r.word("PROCEDURE");
}

int parse_procedure_definition(std::string_view text, ProcedureDefinition& out, std::string& errmsg) {
    // Everything is collected in a local definition and moved to out at the very end, so a failed
    // parse leaves the caller's object as it was.
    ProcedureDefinition def;
    Reader r(text);
    if (!r.accept("CREATE")) return fail(errmsg, "CREATE PROCEDURE expected");
    if (r.accept("OR")) {
        if (!r.accept("REPLACE")) return fail(errmsg, "OR REPLACE expected");
        def.orReplace = true;
    }
    if (!r.accept("PROCEDURE")) return fail(errmsg, "CREATE PROCEDURE expected");
    def.name = r.name();
    // The first name is taken for the procedure until a dot shows it was the package: PKG.RUN ends
    // with package PKG and name RUN.
    if (r.accept(Tok::Dot)) {
        def.package = def.name;
        def.name = r.name();
    }
    auto valid = [](const std::string& n) {
        return !n.empty() && n.size() <= static_cast<std::size_t>(kMaxIdentifierLength) && n.find('"') == std::string::npos;
    };
    if (!valid(def.name) || (!def.package.empty() && !valid(def.package)))
        return fail(errmsg, "procedure name expected (at most 30 characters) at \"" + std::string(r.current()) + "\"");
    // The argument list may be left out entirely, but an empty "()" is refused, because the loop
    // asks for a name before it looks for ')'.
    if (r.accept(Tok::LParen)) {
        int position = 0, sequence = 0;
        do {
            ArgumentRow row;
            row.argumentName = r.name();
            if (!valid(row.argumentName))
                return fail(errmsg, "argument name expected at \"" + std::string(r.current()) + "\"");
            // Element rows in this list have an empty name, which a valid argument cannot have, so
            // they never clash here.
            for (const auto& other : def.arguments)
                if (other.argumentName == row.argumentName) return fail(errmsg, "argument \"" + row.argumentName + "\" given twice");
            row.inOut = "IN";
            if (r.accept("IN")) {
                if (r.accept("OUT")) row.inOut = "IN/OUT";
            } else if (r.accept("OUT")) {
                row.inOut = "OUT";
            }
            // position counts the arguments, sequence counts the rows. For (A NUMBER, B TABLE OF
            // DATE, C CHAR) the positions of A, B and C are 1, 2 and 3, but their sequences are 1,
            // 2 and 4, as B's element row takes 3.
            row.position = ++position;
            row.sequence = ++sequence;
            if (r.accept("TABLE")) {
                if (!r.accept("OF")) return fail(errmsg, "TABLE OF expected for \"" + row.argumentName + "\"");
                // The element carries the scalar type and size while the named row says only
                // PL/SQL TABLE. Level 1 keeps it out of the formals that lookup_procedure reads.
                ArgumentRow element;
                element.position = 1;
                element.sequence = ++sequence;
                element.dataLevel = 1;
                element.inOut = row.inOut;
                if (read_type(r, element, errmsg)) return -1;
                row.dataType = "PL/SQL TABLE";
                def.arguments.push_back(row);
                def.arguments.push_back(element);
            } else {
                if (read_type(r, row, errmsg)) return -1;
                def.arguments.push_back(row);
            }
        } while (r.accept(Tok::Comma));
        if (!r.accept(Tok::RParen)) return fail(errmsg, "')' expected at \"" + std::string(r.current()) + "\"");
    }
    if (!r.accept("AS") && !r.accept("IS")) return fail(errmsg, "AS or IS expected at \"" + std::string(r.current()) + "\"");
    def.body = r.rest();
    // Trailing blanks and semicolons go together, so "X;\n;\n" is kept as "X"; split_body does not
    // need a final ';'. A body of nothing but these ends up empty and is refused.
    while (!def.body.empty() && (std::isspace(static_cast<unsigned char>(def.body.back())) || def.body.back() == ';'))
        def.body.pop_back();
    if (def.body.empty()) return fail(errmsg, "the procedure has no body");
    out = std::move(def);
    return 0;
}

}  // namespace ocilite
