// Statement front end: a small tokenizer that classifies a statement text, refuses what
// SQLite would silently accept differently (';', a second statement), and rewrites the
// Oracle forms SQLite lacks. Every rewrite is recorded in an offset map so that a parse
// error offset still points into the caller's text.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// Offsets refer to the original text, with end exclusive; start equal to end is a pure insertion.
struct Edit {
    int start;
    int end;
    std::string text;
    int seq;
};

// Collects edits without touching the source, so token indexes and offsets stay valid through all
// rewriting passes until build applies them in one go. The text and the token vector are only
// referenced and must outlive the object.
class Rewriter {
public:
    Rewriter(std::string_view src, const std::vector<Token>& toks) : src_(src), t_(toks) {}

    // An index past the end gives an empty text, so callers can look ahead without testing the
    // size.
    std::string_view text(std::size_t i) const {
        return i < t_.size() ? src_.substr(t_[i].start, t_[i].len) : std::string_view();
    }
    // The word must be given in upper case. Quoted tokens never match, so a column written as
    // "ORDER" is not mistaken for the keyword.
    bool is(std::size_t i, std::string_view word) const {
        if (i >= t_.size() || t_[i].kind != Tok::Ident) return false;
        std::string_view w = text(i);
        if (w.size() != word.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(w[k])) != word[k]) return false;
        return true;
    }
    // Past the last token the kind is Semi, so looking ahead at the end of the text behaves as at
    // the end of a statement.
    Tok kind(std::size_t i) const { return i < t_.size() ? t_[i].kind : Tok::Semi; }
    std::size_t size() const { return t_.size(); }
    // Unlike text and kind this does not check the index; the caller must know that the token
    // exists.
    const Token& tok(std::size_t i) const { return t_[i]; }

    void replace(int start, int end, std::string text) {
        edits_.push_back({start, end, std::move(text), static_cast<int>(edits_.size())});
    }
    void insert(int at, std::string text) { replace(at, at, std::move(text)); }

    void build(FrontResult& r) {
        // Stability matters for edits at the same offset, which must stay in the order they were
        // added. For a table t#1 the owner prefix is inserted first and the quoted name replaces
        // the token second, giving "HR"."t#1".
        std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
        int pos = 0;
        auto copy = [&](int from, int to) {
            if (to <= from) return;
            // Copied text gets a span with its length, so each character in it maps back exactly.
            r.spans.push_back({static_cast<int>(r.sql.size()), from, to - from});
            r.sql.append(src_.substr(from, to - from));
        };
        for (const auto& e : edits_) {
            if (e.start < pos) continue;  // overlapping edit: the first one wins
            copy(pos, e.start);
            // Length 0 marks text that has no counterpart in the source; offsets inside it map to
            // the place of the edit.
            r.spans.push_back({static_cast<int>(r.sql.size()), e.start, 0});
            r.sql += e.text;
            pos = e.end;
        }
        copy(pos, static_cast<int>(src_.size()));
    }

private:
    std::string_view src_;
    const std::vector<Token>& t_;
    std::vector<Edit> edits_;
};

std::string quoted_owner(const std::string& owner) { return "\"" + owner + "\"."; }

// Name of the object token at i without quotes, for the TEMP lookup.
std::string bare_name(const Rewriter& rw, std::size_t i) {
    std::string_view w = rw.text(i);
    // Strips the outer quotes only; the case of the name is left as written.
    if (rw.kind(i) == Tok::Quoted && w.size() >= 2) return std::string(w.substr(1, w.size() - 2));
    return std::string(w);
}

// Qualifies the object named at token i with the login owner unless it is qualified
// already or (for statements on existing objects) it lives in the TEMP schema.
void qualify(Rewriter& rw, std::size_t i, const FrontContext& ctx, bool existing) {
    // Where no name stands the text is left alone, so SQLite reports the syntax error itself.
    if (i >= rw.size() || (rw.kind(i) != Tok::Ident && rw.kind(i) != Tok::Quoted)) return;
    if (rw.kind(i + 1) == Tok::Dot) return;
    // A temporary table lives in SQLite's TEMP schema, and an owner prefix would make the
    // statement miss it.
    if (existing && ctx.isTempTable && ctx.isTempTable(bare_name(rw, i))) return;
    // For owner HR, UPDATE emp becomes UPDATE "HR".emp. Without the prefix SQLite would search the
    // attached schemas and could pick another owner's table.
    rw.insert(rw.tok(i).start, quoted_owner(ctx.owner));
}

// ORDER BY terms get Oracle's NULL placement: NULL sorts as the highest value.
void rewrite_null_ordering(Rewriter& rw) {
    // Any of these words outside parentheses ends the term list; ROWS, RANGE and GROUPS do so
    // inside a window definition.
    static constexpr std::string_view kClauseEnd[] = {"LIMIT", "OFFSET", "UNION", "INTERSECT", "EXCEPT", "MINUS",
                                                      "FETCH", "FOR",    "ROWS",  "RANGE",     "GROUPS"};
    // The outer scan goes on from i + 1 and not from the end of the list, so an ORDER BY nested in
    // a term's subquery gets its own pass.
    for (std::size_t i = 0; i + 1 < rw.size(); ++i) {
        if (!rw.is(i, "ORDER") || !rw.is(i + 1, "BY")) continue;
        int depth = 0;
        std::size_t termStart = i + 2;
        bool hasNulls = false;
        std::size_t last = 0;
        bool any = false;
        auto close_term = [&] {
            // SQLite treats NULL as the lowest value, so both directions need a suffix: "sal DESC,
            // name" becomes "sal DESC NULLS FIRST, name NULLS LAST". A term that states its own
            // placement is kept.
            if (any && !hasNulls) rw.insert(rw.tok(last).end(), rw.is(last, "DESC") ? " NULLS FIRST" : " NULLS LAST");
            hasNulls = false;
            any = false;
        };
        std::size_t j = termStart;
        for (; j < rw.size(); ++j) {
            Tok k = rw.kind(j);
            if (k == Tok::LParen) {
                ++depth;
            } else if (k == Tok::RParen) {
                // A closing parenthesis that was not opened within the list belongs to the
                // surrounding subquery or OVER clause and ends the list.
                if (depth == 0) break;
                --depth;
            } else if (depth == 0) {
                if (k == Tok::Semi) break;
                // Only commas outside parentheses separate terms; those between function arguments
                // have depth above 0.
                if (k == Tok::Comma) {
                    close_term();
                    continue;
                }
                bool end = false;
                for (auto w : kClauseEnd)
                    if (rw.is(j, w)) end = true;
                if (end) break;
                if (rw.is(j, "NULLS")) hasNulls = true;
            }
            // Parentheses count as well, so for UPPER(name) the suffix lands behind the closing
            // one.
            last = j;
            any = true;
        }
        close_term();
    }
}

void token_rewrites(Rewriter& rw) {
    for (std::size_t i = 0; i < rw.size(); ++i) {
        const Token& t = rw.tok(i);
        if (t.kind == Tok::Ident) {
            std::string_view w = rw.text(i);
            // SQLite does not accept # in an unquoted name. Quoting changes nothing else, as
            // SQLite compares quoted names without regard to ASCII case too.
            if (w.find('#') != std::string_view::npos) {
                std::string quoted(1, '"');
                quoted.append(w);
                quoted += '"';
                rw.replace(t.start, t.end(), std::move(quoted));
            } else if ((rw.is(i, "SYSDATE") || rw.is(i, "USER")) && !(i > 0 && rw.kind(i - 1) == Tok::Dot) &&
                       rw.kind(i + 1) != Tok::LParen && rw.kind(i + 1) != Tok::Dot) {
                // SYSDATE and USER are functions on the SQLite side and need parentheses. Next to
                // a dot the word is part of a qualified name, and before a parenthesis it is a
                // call already, so both are left alone.
                rw.insert(t.end(), "()");
            } else if (rw.is(i, "MINUS")) {
                rw.replace(t.start, t.end(), "EXCEPT");
            }
        } else if (t.kind == Tok::Op && rw.text(i) == "/") {
            // SQLite divides integers as integers; '*' and '/' share one level, so this keeps the tree.
            rw.insert(t.start, "*1.0");
        }
    }
}

// Reads a list of name = value settings starting behind ALTER SESSION, which are tokens 0 and 1.
// Settings are only checked and collected in r; those before a faulty one stay there, so the error
// has to be looked at first.
void parse_alter_session(const Rewriter& rw, std::string_view src, FrontResult& r) {
    std::size_t i = 2;
    if (!rw.is(i, "SET")) {
        r.error = make_error(922, {}, i < rw.size() ? rw.tok(i).start : static_cast<int>(src.size()));
        return;
    }
    ++i;
    if (i >= rw.size()) {
        r.error = make_error(922, {}, static_cast<int>(src.size()));
        return;
    }
    while (i < rw.size()) {
        // Each setting needs exactly three tokens, and the last condition catches a text that ends
        // right after the equals sign.
        if (rw.kind(i) != Tok::Ident || rw.kind(i + 1) != Tok::Op || rw.text(i + 1) != "=" || i + 2 >= rw.size()) {
            r.error = make_error(922, {}, rw.tok(i).start);
            return;
        }
        std::string name = upper_ascii(rw.text(i));
        std::string_view raw = rw.text(i + 2);
        std::string value;
        Tok vk = rw.kind(i + 2);
        if (vk == Tok::String || vk == Tok::Quoted) {
            // Runs between the outer quotes. In 'a''b' the first inner quote is added and its twin
            // skipped, giving a'b.
            for (std::size_t k = 1; k + 1 < raw.size(); ++k) {
                value += raw[k];
                if (raw[k] == raw[0]) ++k;  // doubled quote
            }
        } else if (vk == Tok::Ident || vk == Tok::Number) {
            value = std::string(raw);
        } else {
            r.error = make_error(922, {}, rw.tok(i + 2).start);
            return;
        }
        if (name == "NLS_DATE_FORMAT") {
            DateFormat f;
            // Compiled only to see whether the format is valid; what is handed on is the text.
            if (compile_date_format(value, f) != 0) {
                r.error = make_error(1821, {}, rw.tok(i + 2).start);
                return;
            }
        } else if (name == "NLS_NUMERIC_CHARACTERS") {
            // Needs two different characters, neither of them a digit or a sign that could occur
            // in a number format: ",." passes, while ".." and "+," are refused.
            if (value.size() != 2 || value[0] == value[1] || std::isdigit(static_cast<unsigned char>(value[0])) ||
                std::isdigit(static_cast<unsigned char>(value[1])) || std::strchr("+-<>", value[0]) ||
                std::strchr("+-<>", value[1])) {
                r.error = make_error(922, {}, rw.tok(i + 2).start);
                return;
            }
        } else {
            // An unknown parameter is refused instead of ignored, so the caller does not believe
            // that it took effect.
            r.error = make_error(2248, {}, rw.tok(i).start);
            return;
        }
        r.settings.emplace_back(name, value);
        i += 3;
        // The comma is optional, since Oracle separates these settings with blanks.
        if (i < rw.size() && rw.kind(i) == Tok::Comma) ++i;
    }
}

// Oracle forms SQLite would refuse with a puzzling message, or accept with another meaning.
OraError refuse_unsupported(const Rewriter& rw) {
    // The first match in text order decides the error. The checks work on tokens, so blanks as in
    // "( + )" make no difference and string literals cannot trigger them.
    for (std::size_t i = 0; i < rw.size(); ++i) {
        const int at = rw.tok(i).start;
        if (rw.kind(i) == Tok::LParen && rw.kind(i + 1) == Tok::Op && rw.text(i + 1) == "+" && i + 2 < rw.size() &&
            rw.kind(i + 2) == Tok::RParen)
            return make_error(3001, "unimplemented feature (outer join operator (+); use LEFT OUTER JOIN)", at);
        if ((rw.is(i, "CONNECT") && rw.is(i + 1, "BY")) || (rw.is(i, "START") && rw.is(i + 1, "WITH")))
            return make_error(3001, "unimplemented feature (hierarchical queries: CONNECT BY, START WITH)", at);
        if (rw.kind(i) == Tok::Dot && (rw.is(i + 1, "NEXTVAL") || rw.is(i + 1, "CURRVAL")) && i > 0)
            return make_error(2289, "sequence " + upper_ascii(rw.text(i - 1)) + " does not exist (the layer has no sequences)",
                              rw.tok(i - 1).start);
    }
    return {};
}

// Offset in the rewritten text of the character at an original offset.
int rewritten_offset(const FrontResult& r, int original) {
    // Only copied spans can contain the character. With a span of rewritten 12, original 7 and
    // length 3, original offset 8 becomes 12 + 1 = 13. A character that was replaced gives the end
    // of the text.
    for (const auto& s : r.spans)
        if (s.length > 0 && original >= s.original && original < s.original + s.length)
            return s.rewritten + (original - s.original);
    return static_cast<int>(r.sql.size());
}

// Adapts the statement by its leading keywords and refines the kind set by the caller. It only
// adds edits; ctasToken changes only for CREATE TABLE ... AS, and names the first token of the
// query.
void statement_rewrites(Rewriter& rw, const FrontContext& ctx, FrontResult& r, int& ctasToken) {
    if (rw.is(0, "DELETE")) {
        r.kind = StatementKind::Dml;
        r.isDelete = true;
        std::size_t i = 1;
        if (rw.is(1, "FROM"))
            i = 2;
        else if (i < rw.size())
            rw.insert(rw.tok(1).start, "FROM ");  // Oracle makes FROM optional
        // In DELETE emp, "FROM " and the owner prefix are inserted at the same offset, so this
        // call must come second: DELETE FROM "HR".emp.
        qualify(rw, i, ctx, true);
    } else if (rw.is(0, "INSERT")) {
        r.kind = StatementKind::Dml;
        std::size_t i = 1;
        // Steps over SQLite's conflict clause, as in INSERT OR REPLACE INTO.
        if (rw.is(i, "OR")) i += 2;
        if (rw.is(i, "INTO")) qualify(rw, i + 1, ctx, true);
    } else if (rw.is(0, "UPDATE")) {
        r.kind = StatementKind::Dml;
        std::size_t i = 1;
        if (rw.is(i, "OR")) i += 2;
        qualify(rw, i, ctx, true);
    } else if (rw.is(0, "TRUNCATE") && rw.is(1, "TABLE")) {
        // SQLite has no TRUNCATE, so the text becomes a DELETE, but the kind stays Ddl and
        // isDelete is not set.
        r.kind = StatementKind::Ddl;
        rw.replace(rw.tok(0).start, rw.tok(1).end(), "DELETE FROM");
        qualify(rw, 2, ctx, true);
    } else if (rw.is(0, "ALTER") && rw.is(1, "TABLE")) {
        r.kind = StatementKind::Ddl;
        qualify(rw, 2, ctx, true);
    } else if (rw.is(0, "DROP")) {
        r.kind = StatementKind::Ddl;
        // Token 1 is the type of object, so the name is token 2, or token 4 after IF EXISTS.
        std::size_t i = 2;
        if (rw.is(i, "IF") && rw.is(i + 1, "EXISTS")) i += 2;
        qualify(rw, i, ctx, true);
        // Oracle suffixes SQLite has no use for.
        std::size_t e = rw.size();
        if (e >= 2 && rw.is(e - 2, "CASCADE") && rw.is(e - 1, "CONSTRAINTS"))
            rw.replace(rw.tok(e - 2).start, rw.tok(e - 1).end(), "");
        else if (e >= 1 && rw.is(e - 1, "PURGE"))
            rw.replace(rw.tok(e - 1).start, rw.tok(e - 1).end(), "");
    } else if (rw.is(0, "CREATE")) {
        r.kind = StatementKind::Ddl;
        std::size_t i = 1;
        bool orReplace = false, temp = false;
        if (rw.is(1, "OR") && rw.is(2, "REPLACE")) {
            orReplace = true;
            i = 3;
        }
        if (rw.is(i, "GLOBAL") && rw.is(i + 1, "TEMPORARY")) {
            // SQLite knows the keyword TEMP but not GLOBAL.
            rw.replace(rw.tok(i).start, rw.tok(i + 1).end(), "TEMP");
            temp = true;
            i += 2;
        } else if (rw.is(i, "TEMP") || rw.is(i, "TEMPORARY")) {
            temp = true;
            ++i;
        }
        if (rw.is(i, "UNIQUE")) ++i;
        const bool table = rw.is(i, "TABLE"), view = rw.is(i, "VIEW");
        if (rw.is(i, "TRIGGER")) r.isCreateTrigger = true;
        // Other kinds of object pass on without an owner prefix.
        if (!(table || view || rw.is(i, "INDEX") || rw.is(i, "TRIGGER"))) return;
        ++i;
        if (rw.is(i, "IF") && rw.is(i + 1, "NOT") && rw.is(i + 2, "EXISTS")) i += 3;
        const std::size_t nameTok = i;
        const bool qualified = rw.kind(i + 1) == Tok::Dot;
        // SQLite refuses an owner prefix on a temporary object. For a permanent one existing is
        // false: the new object belongs in the owner's schema even if a temporary table has the
        // same name.
        if (!temp) qualify(rw, i, ctx, false);
        // First token behind the name. In CREATE TABLE t AS SELECT the name is token 2, after is 3
        // and the query starts at token 4; a qualified name takes three tokens instead of one.
        std::size_t after = qualified ? i + 3 : i + 1;
        // Built as separate text because ctasTarget and preSql are used outside the rewritten
        // statement, where the recorded edits do not reach.
        std::string target = qualified ? std::string(rw.text(nameTok)) + "." + std::string(rw.text(nameTok + 2))
                                       : (temp ? std::string("temp.") : quoted_owner(ctx.owner)) +
                                             std::string(rw.text(nameTok));
        // The same quoting that token_rewrites applies in the statement itself: "HR".t#1 becomes
        // "HR"."t#1". An unquoted name has no dot, so the last dot is the separator.
        if (target.find('#') != std::string::npos && rw.kind(qualified ? nameTok + 2 : nameTok) == Tok::Ident) {
            std::size_t dot = target.rfind('.');
            target = target.substr(0, dot + 1) + "\"" + target.substr(dot + 1) + "\"";
        }
        if (temp) {
            // ON COMMIT PRESERVE/DELETE ROWS: SQLite temp tables live for the session.
            for (std::size_t k = 0; k + 3 < rw.size(); ++k)
                if (rw.is(k, "ON") && rw.is(k + 1, "COMMIT") && rw.is(k + 3, "ROWS"))
                    rw.replace(rw.tok(k).start, rw.tok(k + 3).end(), "");
        }
        // Matches only if AS directly follows the name, so a table with a column list keeps the
        // kind Ddl.
        if (table && rw.is(after, "AS")) {
            r.kind = StatementKind::Ctas;
            r.ctasTarget = target;
            ctasToken = static_cast<int>(after + 1);
        } else if (view && orReplace) {
            // SQLite cannot replace a view, so OR REPLACE is cut out and preSql, which has to run
            // first, drops the old one. IF EXISTS covers the case that there is none.
            rw.replace(rw.tok(1).start, rw.tok(2).end(), "");
            r.preSql = "DROP VIEW IF EXISTS " + target;
        }
    }
}

}  // namespace

static bool ident_start_char(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// Accepts $ and # inside a name as Oracle does, but ident_start_char does not accept them at the
// start. Bind names follow the same rule.
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Offsets are bytes of the given text. Blanks and comments produce no token, so build carries them
// over unchanged. It reports no errors: an unclosed literal or comment runs to the end and is left
// for SQLite to judge.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    while (i < n) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            auto e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? n : static_cast<int>(e) + 2;
            continue;
        }
        int start = i;
        if (c == '\'' || c == '"') {
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote is part of the literal: 'it''s' is a single token of 7
                    // characters.
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // One token for the whole literal keeps semicolons, slashes and keywords inside it out
            // of reach of the checks and rewrites.
            out.push_back({c == '\'' ? Tok::String : Tok::Quoted, start, i - start});
            continue;
        }
        if (ident_start_char(c)) {
            while (i < n && ident_char(s[i])) ++i;
            // X'..' blob literals stay one token.
            if (i - start == 1 && (c == 'x' || c == 'X') && i < n && s[i] == '\'') {
                ++i;
                while (i < n && s[i] != '\'') ++i;
                if (i < n) ++i;
                out.push_back({Tok::String, start, i - start});
                continue;
            }
            out.push_back({Tok::Ident, start, i - start});
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // A sign belongs to the number only right behind an e: 1e-5 is one token, 1-5 is
            // three. The first character is a digit or a dot, so s[i - 1] is read only within the
            // token.
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                             ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
            out.push_back({Tok::Number, start, i - start});
            continue;
        }
        // A marker needs at least one name character behind it; a lone ? becomes an operator
        // token.
        if ((c == ':' || c == '?' || c == '@' || c == '$') && i + 1 < n && ident_char(s[i + 1])) {
            ++i;
            while (i < n && ident_char(s[i])) ++i;
            out.push_back({Tok::Bind, start, i - start});
            continue;
        }
        ++i;
        Tok kind = Tok::Op;
        switch (c) {
            case ';': kind = Tok::Semi; break;
            case '(': kind = Tok::LParen; break;
            case ')': kind = Tok::RParen; break;
            case ',': kind = Tok::Comma; break;
            case '.': kind = Tok::Dot; break;
            default:
                // Joins pairs such as || and <= into one token. A slash is never joined, so
                // token_rewrites can recognise division by comparing the whole token.
                if (i < n && std::strchr("|<>=!", c) && std::strchr("|<>=", s[i])) ++i;
        }
        out.push_back({kind, start, i - start});
    }
    return out;
}

// Works byte by byte and keeps the length, so positions found in the result are valid in the input
// as well.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Quotes, dots, blanks and slashes all fail, which valid_owner relies on before it uses a name as
// a file name.
bool is_plain_identifier(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!ident_char(c)) return false;
    return true;
}

// The reverse of rewritten_offset, relying on spans in ascending order as build writes them. With
// the spans {0,0,7}, {7,7,0} and {12,7,3}, offset 9 lies in inserted text and gives 7, while 13
// gives 7 + 1 = 8.
int original_offset(const std::vector<OffsetSpan>& spans, int rewritten) {
    const OffsetSpan* best = nullptr;
    for (const auto& s : spans)
        if (s.rewritten <= rewritten) best = &s;
    if (!best) return 0;
    if (best->length == 0) return best->original;
    int d = rewritten - best->rewritten;
    // Clamped to the end of the span, so an offset past the end of the text does not point beyond
    // the original.
    return best->original + (d < best->length ? d : best->length);
}

// SQLite names an unaliased column after its expression text, so sal/12 would appear as
// sal*1.0/12. This restores the caller's form, though sysdate() comes back as SYSDATE in upper
// case.
std::string undo_rewrites_in_name(std::string_view name) {
    std::string s(name);
    auto replace_all = [&s](std::string_view from, std::string_view to) {
        std::string u = upper_ascii(s);
        std::size_t p = 0;
        while ((p = u.find(from, p)) != std::string::npos) {
            s.replace(p, from.size(), to);
            // The upper-case copy is changed in step with s so that the next position found still
            // fits both.
            u.replace(p, from.size(), to);
            p += to.size();
        }
    };
    replace_all("*1.0/", "/");
    replace_all("SYSDATE()", "SYSDATE");
    replace_all("USER()", "USER");
    return s;
}

// Classifies first, then refuses, then edits, and builds last. Statements that return early leave
// sql empty, and every error offset set here refers to the original text.
FrontResult prepare_statement_text(std::string_view original, const FrontContext& ctx) {
    FrontResult r;
    std::vector<Token> toks = tokenize(original);
    Rewriter rw(original, toks);
    if (toks.empty()) {
        r.error = make_error(900);
        return r;
    }
    if (rw.is(0, "ALTER") && rw.is(1, "SESSION")) {
        r.kind = StatementKind::AlterSession;
    } else if (rw.is(0, "BEGIN")) {
        // Returns before the semicolon check because a block contains semicolons of its own.
        r.kind = StatementKind::PlSql;  // the block is read by the PL/SQL unit
        return r;
    } else if (rw.is(0, "DECLARE")) {
        r.kind = StatementKind::PlSql;
        r.error = make_error(3001, "unimplemented feature (PL/SQL declarations; only BEGIN ... END blocks of calls and DML)");
        return r;
    } else if ((rw.is(0, "COMMIT") || rw.is(0, "ROLLBACK")) && (toks.size() == 1 || rw.is(1, "WORK"))) {
        r.kind = rw.is(0, "COMMIT") ? StatementKind::Commit : StatementKind::Rollback;
    } else if (rw.is(0, "SELECT") || rw.is(0, "WITH") || rw.kind(0) == Tok::LParen || rw.is(0, "VALUES")) {
        r.kind = StatementKind::Query;
    } else {
        // A provisional kind for everything else; statement_rewrites turns it into Ddl or Ctas
        // where that applies.
        r.kind = StatementKind::Dml;
    }

    // A trigger body contains semicolons between its statements, so the check is skipped. The
    // keyword is token 2 in CREATE TEMP TRIGGER.
    bool trigger = rw.is(0, "CREATE") && (rw.is(1, "TRIGGER") || rw.is(2, "TRIGGER"));
    if (!trigger) {
        for (std::size_t i = 0; i < toks.size(); ++i) {
            if (toks[i].kind != Tok::Semi) continue;
            // A semicolon as the last token is 911, as in "SELECT 1;". If anything follows it, as
            // in "SELECT 1; SELECT 2", the error is 933 at the first semicolon.
            r.error = make_error(i + 1 == toks.size() ? 911 : 933, {}, toks[i].start);
            return r;
        }
    }
    if (r.kind == StatementKind::AlterSession) {
        parse_alter_session(rw, original, r);
        return r;
    }
    if (r.kind == StatementKind::Commit || r.kind == StatementKind::Rollback) return r;

    if (OraError e = refuse_unsupported(rw); e.code) {
        r.error = e;
        return r;
    }
    int ctasToken = -1;
    statement_rewrites(rw, ctx, r, ctasToken);
    // Must follow statement_rewrites: replacing a name with # moves build past it, and an owner
    // prefix added later at the same start would be dropped.
    token_rewrites(rw);
    // Comes after token_rewrites so that both insertions behind ORDER BY SYSDATE land in the right
    // order: SYSDATE() NULLS LAST.
    rewrite_null_ordering(rw);
    rw.build(r);
    // Possible only after build, which fills the spans. If the text ends after AS there is no such
    // token, and the start is the end of the rewritten text.
    if (ctasToken >= 0)
        r.ctasQueryStart = ctasToken < static_cast<int>(toks.size())
                               ? rewritten_offset(r, toks[static_cast<std::size_t>(ctasToken)].start)
                               : static_cast<int>(r.sql.size());
    return r;
}

}  // namespace ocilite
