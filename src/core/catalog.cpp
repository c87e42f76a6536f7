// Catalog and value lists: each list is one statement on the session's cursor, fetched in
// arrays and answered in pieces on standard output.
#include "core/catalog.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include <oci7.h>

#include "core/array_fetch.h"
#include "core/audit.h"
#include "core/dbfun.h"
#include "core/lookup.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"

namespace {

// A deferred parse reaches the server with the execute or describe that follows, so an error in
// the statement can first show up there instead of at oparse.
constexpr int DEFERRED = 1;
constexpr int AT_ONCE = 0;
constexpr unsigned NATIVE = 2;
constexpr const char* NOT_CONNECTED = "Error: Not yet connected\n";
constexpr const char* NO_OWNER = "USER Name are supposed to be included.\n";

// This list selects one column, the two below select owner and name. run_table_col derives its
// column count from p->state, so state and statement must be chosen together.
constexpr const char* USER_TABLES =
    "SELECT TABLE_NAME FROM USER_CATALOG WHERE TABLE_TYPE IN ('TABLE', 'VIEW','SYNONYM') ORDER BY 1";
// PUBLIC is excluded here and is not among the owners of SYSTEM_TABLES either, so its objects
// appear in neither list.
constexpr const char* ALL_TABLES =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE','VIEW','SYNONYM') AND OWNER NOT IN "
    "('SYS','SYSTEM', 'PUBLIC') ORDER BY 1, 2";
constexpr const char* SYSTEM_TABLES =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE','VIEW','SYNONYM') AND OWNER IN "
    "('SYS','SYSTEM') ORDER BY 1, 2";

// The first half finds subprograms through their argument with SEQUENCE 1 and names packaged ones
// PACKAGE.NAME. POSITION 0 is a function's return value, so the test on it leaves functions out.
// The second half adds standalone procedures that have no arguments, and UNION removes those found
// by both halves.
constexpr const char* USER_PROCEDURES =
    "SELECT CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME ELSE o.OBJECT_NAME END\n"
    "  FROM USER_OBJECTS o, USER_ARGUMENTS a\n"
    " WHERE o.OBJECT_TYPE IN ('PACKAGE','PROCEDURE') AND o.STATUS = 'VALID'\n"
    "   AND a.SEQUENCE = 1 AND a.POSITION <> 0\n"
    "   AND ((o.OBJECT_TYPE = 'PACKAGE' AND a.PACKAGE_NAME = o.OBJECT_NAME)\n"
    "     OR (o.OBJECT_TYPE = 'PROCEDURE' AND a.PACKAGE_NAME IS NULL AND a.OBJECT_NAME = o.OBJECT_NAME))\n"
    "UNION\n"
    "SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID'\n"
    "ORDER BY 1";
constexpr const char* ALL_PROCEDURES =
    "SELECT o.OWNER, CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME "
    "ELSE o.OBJECT_NAME END\n"
    "  FROM ALL_OBJECTS o, ALL_ARGUMENTS a\n"
    " WHERE o.OBJECT_TYPE IN ('PACKAGE','PROCEDURE') AND o.STATUS = 'VALID'\n"
    "   AND a.OWNER = o.OWNER AND a.SEQUENCE = 1 AND a.POSITION <> 0\n"
    "   AND ((o.OBJECT_TYPE = 'PACKAGE' AND a.PACKAGE_NAME = o.OBJECT_NAME)\n"
    "     OR (o.OBJECT_TYPE = 'PROCEDURE' AND a.PACKAGE_NAME IS NULL AND a.OBJECT_NAME = o.OBJECT_NAME))\n"
    "UNION\n"
    "SELECT OWNER, OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID'\n"
    "ORDER BY 1, 2";

// process_column compares p->sql with this text to decide whether to bind, and the placeholder
// names must match those passed to TextBinds::add.
constexpr const char* TABLE_COLUMNS =
    "SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = :T AND OWNER = :O ORDER BY COLUMN_NAME";

// Foreign keys between two tables, looked up in both directions: in the first half A refers to B,
// in the second B refers to A, with the referring column first in both. Matching POSITION pairs
// the columns of a composite key: (X, Y) referring to (P, Q) gives X with P and Y with Q, not four
// combinations.
constexpr const char* JOIN_PAIRS =
    "SELECT DISTINCT a.OWNER || '.' || a.TABLE_NAME || '.' || a.COLUMN_NAME,\n"
    "                b.OWNER || '.' || b.TABLE_NAME || '.' || b.COLUMN_NAME\n"
    "  FROM ALL_CONSTRAINTS c, ALL_CONS_COLUMNS a, ALL_CONS_COLUMNS b\n"
    " WHERE c.CONSTRAINT_TYPE = 'R' AND c.TABLE_NAME IN (:TA, :TB)\n"
    "   AND a.OWNER = c.OWNER AND a.CONSTRAINT_NAME = c.CONSTRAINT_NAME\n"
    "   AND b.OWNER = c.R_OWNER AND b.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME\n"
    "   AND a.POSITION = b.POSITION\n"
    "   AND a.OWNER = :OA AND a.TABLE_NAME = :TA AND b.OWNER = :OB AND b.TABLE_NAME = :TB\n"
    "UNION ALL\n"
    "SELECT DISTINCT a.OWNER || '.' || a.TABLE_NAME || '.' || a.COLUMN_NAME,\n"
    "                b.OWNER || '.' || b.TABLE_NAME || '.' || b.COLUMN_NAME\n"
    "  FROM ALL_CONSTRAINTS c, ALL_CONS_COLUMNS a, ALL_CONS_COLUMNS b\n"
    " WHERE c.CONSTRAINT_TYPE = 'R' AND c.TABLE_NAME IN (:TA, :TB)\n"
    "   AND a.OWNER = c.OWNER AND a.CONSTRAINT_NAME = c.CONSTRAINT_NAME\n"
    "   AND b.OWNER = c.R_OWNER AND b.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME\n"
    "   AND a.POSITION = b.POSITION\n"
    "   AND a.OWNER = :OB AND a.TABLE_NAME = :TB AND b.OWNER = :OA AND b.TABLE_NAME = :TA";

Cda* cursor(INPUT* p) { return &p->lda->cda; }

// cursor() dereferences lda without a test, so this has to hold before any statement is run. The
// process_ functions and the get_data_ and get_join_list requests check it; get_table_col,
// get_SP_name, get_columns and get_SP_arguments leave it to their caller.
bool session_open(INPUT* p) { return p->connected == 1 && p->lda != nullptr; }

// The error reply of a failed call: the get_errmsg text after the pieces already written.
int fail(INPUT* p) {
    get_errmsg(p);
    reply_failure(p, p->errmsg);
    return -1;
}

// Parses sql, binds, executes. 0, or -1 after the error reply.
int run(INPUT* p, int deferred, TextBinds* binds) {
    Cda* cda = cursor(p);
    // The statement always comes from p->sql, so a caller stores it there first.
    if (oparse(cda, p->sql.c_str(), -1, deferred, NATIVE) != 0) return fail(p);
    // Every list is a query; texts that passed the SELECT guard must not be able to write.
    if (p->only_select && oreadonly(cda) != 0) return fail(p);
    if (binds != nullptr && binds->bind(cda) != 0) return fail(p);
    if (oexec(cda) != 0) return fail(p);
    return 0;
}

bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Decides whether a name may go into a statement unquoted. Blanks, quotes, dots and semicolons
// fail, and so does an empty text, which split_spec relies on to refuse missing parts.
bool identifier(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!identifier_char(c)) return false;
    return true;
}

// The login user as the dictionary's owner name.
std::string login_owner(INPUT* p) { return get_upp_tabname(p->db_user); }

std::string column_item(std::string_view name, std::string_view type) {
    // The prefix test also catches types with a suffix after FLOAT. A column UNIT PRICE of type
    // FLOAT becomes "UNIT PRICE" NUMBER; with the quotes kept, because the blank would otherwise
    // end the name.
    const std::string shown = type.substr(0, 5) == "FLOAT" ? "NUMBER" : std::string(type);
    if (name.find(' ') != std::string_view::npos) return "\"" + std::string(name) + "\" " + shown + ";";
    return std::string(name) + " " + shown + ";";
}

// A value item: in double quotes with inner quotes doubled when it holds ';' or '"'.
std::string value_item(std::string_view value) {
    if (value.find_first_of(";\"") == std::string_view::npos) return std::string(value) + ";";
    std::string out = "\"";
    for (char c : value) {
        // The value 5" pipe comes out as "5"" pipe"; so a reader can tell an inner quote from the
        // closing one.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\";";
}

// The lists' array-fetch loop: defines the columns, then answers the items of each full array
// as one piece with piece_end after it. The items of the last array, or those up to the row at
// which add_row asks to stop, stay in items for the caller's closing reply. A failed fetch
// answers the pieces so far, then the error reply. 0, or -1.
int fetch_pieces(INPUT* p, ArrayFetch& fetch, std::string& items, std::string_view piece_end,
                 const std::function<bool(int)>& add_row) {
    if (fetch.define() != 0) return fail(p);
    for (;;) {
        bool last = false;
        const int rows = fetch.next(last);
        if (rows < 0) {
            reply(items);
            return fail(p);
        }
        for (int r = 0; r < rows; ++r)
            if (!add_row(r)) return 0;
        // When the total is an exact multiple of the array size, the end shows only on an extra
        // fetch: 1000 names in arrays of 500 arrive as 500, 500 and 0. items is then empty, and
        // the caller's closing reply still ends the list.
        if (last) return 0;
        reply(items + std::string(piece_end));
        items.clear();
    }
}

// Name lists (tables, columns, procedures): arrays of 500 names, a piece after each full
// array and the last piece with a line break.
int name_list(INPUT* p, int columns, TextBinds* binds, const std::function<std::string(const ArrayFetch&, int)>& item) {
    if (run(p, DEFERRED, binds) != 0) return -1;
    ArrayFetch fetch(cursor(p), columns, NAME_ARRAY_ROWS, NAME_BUFFER);
    std::string items;
    const auto add = [&](int r) {
        items += item(fetch, r);
        return true;
    };
    if (fetch_pieces(p, fetch, items, "", add) != 0) return -1;
    reply(items + "\n");
    return 0;
}

// Distinct-value lists: arrays of VALUE_ARRAY_ROWS values cut at the session's row limit, each
// full array's piece followed by piece_end; no rows at all answer ";".
int value_list(INPUT* p, std::string_view piece_end) {
    // A failure has already been answered by fail(), so the result is 0 here as well. The callers
    // return -1 just for requests they refuse before the statement runs.
    if (run(p, DEFERRED, nullptr) != 0) return 0;
    ArrayFetch fetch(cursor(p), 1, VALUE_ARRAY_ROWS, VALUE_BUFFER);
    std::string items;
    int count = 0;
    const auto add = [&](int r) {
        items += value_item(fetch.value(r, 0));
        // The row is added before the limit is tested: a limit of 3 stops after the third value,
        // and a limit of 1 or less still answers one.
        return ++count < p->max_return_rows;
    };
    if (fetch_pieces(p, fetch, items, piece_end, add) != 0) return 0;
    // count is tested instead of items, since items is also empty when full pieces went out and
    // the last array held nothing.
    reply(count == 0 ? std::string(";\n") : items + "\n");
    return 0;
}

int run_table_col(INPUT* p, TextBinds* binds) {
    // p->state selects both the number of columns to define and the item format, and must fit the
    // statement already in p->sql. States other than the two tested are answered as OWNER.NAME;
    // items.
    const BlockCode code = p->state;
    if (code == LIST_USER_TABLES)
        return name_list(p, 1, binds, [](const ArrayFetch& f, int r) { return std::string(f.value(r, 0)) + ";"; });
    if (code == LIST_COLUMNS)
        return name_list(p, 2, binds, [](const ArrayFetch& f, int r) { return column_item(f.value(r, 0), f.value(r, 1)); });
    return name_list(p, 2, binds, [](const ArrayFetch& f, int r) {
        return std::string(f.value(r, 0)) + "." + std::string(f.value(r, 1)) + ";";
    });
}

// One part of a distinct-value request: an identifier or a double-quoted name.
struct SpecPart {
    std::string text;
    bool quoted = false;
};

// Splits a dotted name into parts: HR."Order Lines".QTY gives three, the middle one marked as
// quoted. A dot inside quotes belongs to the name. On false, parts may already hold the parts read
// before the error.
bool split_spec(std::string_view spec, std::vector<SpecPart>& parts) {
    std::size_t i = 0;
    while (i <= spec.size()) {
        SpecPart part;
        if (i < spec.size() && spec[i] == '"') {
            const auto close = spec.find('"', i + 1);
            // Refuses a quote that is never closed and an empty pair of quotes.
            if (close == std::string_view::npos || close == i + 1) return false;
            // The quotes stay in the text, so get_data_list can place the part into its statement
            // unchanged.
            part.text = std::string(spec.substr(i, close - i + 1));
            part.quoted = true;
            i = close + 1;
        } else {
            std::size_t end = i;
            while (end < spec.size() && spec[end] != '.') ++end;
            part.text = std::string(spec.substr(i, end - i));
            if (!identifier(part.text)) return false;
            i = end;
        }
        parts.push_back(std::move(part));
        if (i == spec.size()) return true;
        if (spec[i] != '.') return false;  // a quote must be followed by '.' or end the text
        ++i;
        // A trailing dot promises a part that does not follow, so the text is refused.
        if (i == spec.size()) return false;
    }
    return true;
}

}  // namespace

int get_table_col(INPUT* p) { return run_table_col(p, nullptr); }

int process_tables(INPUT* p) {
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    const BlockCode code = p->state;
    const char* statement = code == LIST_USER_TABLES ? USER_TABLES : code == LIST_SYSTEM_TABLES ? SYSTEM_TABLES : ALL_TABLES;
    set_capped(p->sql, statement, SQL_CAP);
    // With the lookup on, only the user's own list can be served from it. The other lists are
    // answered as empty with a lone ";" and no query. If lookup_user_table returns anything but 0,
    // the statement in p->sql is run as usual.
    if (p->lookup_table_on == 1) {
        if (code != LIST_USER_TABLES) {
            reply(";\n");
            return 0;
        }
        if (lookup_user_table(p) == 0) return 0;
    }
    get_table_col(p);
    return 0;
}

int get_SP_name(INPUT* p) {
    if (p->state == LIST_USER_PROCEDURES) {
        // USER_PROCEDURES selects no owner, so the login owner is put in front of each name. Both
        // procedure lists thus have the same form, such as HR.PAY.RAISE; for a packaged procedure.
        const std::string owner = login_owner(p);
        set_capped(p->sql, USER_PROCEDURES, SQL_CAP);
        return name_list(p, 1, nullptr,
                         [&](const ArrayFetch& f, int r) { return owner + "." + std::string(f.value(r, 0)) + ";"; });
    }
    set_capped(p->sql, ALL_PROCEDURES, SQL_CAP);
    return name_list(p, 2, nullptr, [](const ArrayFetch& f, int r) {
        return std::string(f.value(r, 0)) + "." + std::string(f.value(r, 1)) + ";";
    });
}

int process_procedures(INPUT* p) {
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    get_SP_name(p);
    return 0;
}

int process_column(INPUT* p, std::string_view spec) {
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    std::string owner;
    std::string table;
    const auto dot = spec.find('.');
    if (dot == std::string_view::npos) {
        owner = login_owner(p);
        table = spec;
    } else {
        // Names given with an owner are bound as written and compared exactly, so they must
        // already have the dictionary's case.
        owner = spec.substr(0, dot);
        table = spec.substr(dot + 1);
    }
    if (p->oracle_synonym) return get_columns(p, owner, table);
    set_capped(p->sql, TABLE_COLUMNS, SQL_CAP);
    if (p->lookup_column_on == 1) lookup_column(p, owner, table);
    TextBinds binds;
    binds.add(":T", table);
    binds.add(":O", owner);
    // A column.cfg statement carries its names as literals and takes no values.
    const bool standard = p->sql == TABLE_COLUMNS;
    // run_table_col chooses its format by p->state, so the column code is set for this one call
    // and the command's own state is put back afterwards.
    const BlockCode saved = p->state;
    p->state = LIST_COLUMNS;
    run_table_col(p, standard ? &binds : nullptr);
    p->state = saved;
    return 0;
}

// Tries the dictionary first and, when it has no rows for the name, describes the object through a
// select on it. A database error is answered and still returns 0. Leaves its last statement in
// p->sql.
int get_columns(INPUT* p, std::string_view owner, std::string_view table) {
    set_capped(p->sql, TABLE_COLUMNS, SQL_CAP);
    TextBinds binds;
    binds.add(":T", table);
    binds.add(":O", owner);
    if (run(p, DEFERRED, &binds) != 0) return 0;
    ArrayFetch fetch(cursor(p), 2, NAME_ARRAY_ROWS, NAME_BUFFER);
    std::string items;
    int total = 0;
    const auto add = [&](int r) {
        ++total;
        items += column_item(fetch.value(r, 0), fetch.value(r, 1));
        return true;
    };
    if (fetch_pieces(p, fetch, items, "", add) != 0) return 0;
    // total counts over the whole list. items would not do: after exactly one full array it is
    // empty although columns were sent.
    if (total > 0) {
        reply(items + "\n");
        return 0;
    }
    // No dictionary rows (a synonym): describe the select list of the object itself. Only
    // plain names are put into the statement.
    if (!identifier(owner) || !identifier(table)) {
        reply("\n");
        return 0;
    }
    set_capped(p->sql, "select * from " + std::string(owner) + "." + std::string(table), SQL_CAP);
    Cda* cda = cursor(p);
    // This statement is parsed and described but never executed, so no rows of the object are
    // read. As the parse is deferred, a missing object may only be reported by the first odescr.
    if (oparse(cda, p->sql.c_str(), -1, DEFERRED, NATIVE) != 0) return fail(p), 0;
    std::string collected;
    for (int pos = 1;; ++pos) {
        ColumnDesc d;
        // The length is read and written by odescr: it goes in as the room in the name buffer and
        // comes back as the name's length. It has to be set anew for each column.
        d.name_length = COLUMN_NAME_ROOM;
        if (odescr(cda, pos, &d.dbsize, &d.datatype, d.name, &d.name_length, &d.display_size, &d.precision, &d.scale,
                   &d.null_ok) != 0) {
            // Running past the last column is the normal end of the loop. For other errors the
            // columns collected so far are sent before the error reply.
            if (cda->rc == OCI_VAR_NOT_IN_SELECT_LIST) break;
            reply(collected);
            return fail(p), 0;
        }
        const std::string name(d.name, static_cast<std::size_t>(std::max(0, std::min(d.name_length, COLUMN_NAME_ROOM))));
        const int t = d.datatype;
        // Only three type names are given on this path: a code outside the number list and other
        // than 12 is shown as VARCHAR2. The dictionary path passes on DATA_TYPE instead.
        const char* type = (t == 2 || t == 3 || t == 4 || t == 6 || t == 7 || t == 68) ? "NUMBER"
                           : t == 12                                                   ? "DATE"
                                                                                       : "VARCHAR2";
        collected += column_item(name, type);
        // Tested after the item is added, so a piece can exceed the limit by part of one item but
        // never splits an item.
        if (collected.size() > DESCRIBE_PIECE_MAX) {
            reply(collected);
            collected.clear();
        }
    }
    reply(collected + "\n");
    return 0;
}

int get_SP_arguments(INPUT* p, std::string_view owner, std::string_view package, std::string_view procedure) {
    std::string statement =
        "SELECT ARGUMENT_NAME, IN_OUT, DATA_TYPE, DATA_PRECISION, DATA_SCALE, DATA_LENGTH FROM ALL_ARGUMENTS "
        "WHERE OBJECT_NAME = :P AND OWNER = :O";
    if (!package.empty()) statement += " AND PACKAGE_NAME = :K";
    statement += " AND ARGUMENT_NAME IS NOT NULL ORDER BY SEQUENCE";
    set_capped(p->sql, statement, SQL_CAP);
    TextBinds binds;
    binds.add(":P", procedure);
    binds.add(":O", owner);
    // :K is bound only when the statement contains it, since binding a name that is not in the
    // statement is an error. This test must stay in step with the one that adds the condition.
    if (!package.empty()) binds.add(":K", package);
    if (run(p, DEFERRED, &binds) != 0) return 0;
    ArrayFetch fetch(cursor(p), 6, NAME_ARRAY_ROWS, NAME_BUFFER);
    std::string items = "1;";
    const auto add = [&](int r) {
        const std::string_view mode = fetch.value(r, 1);
        const char* code = mode == "IN" ? "1" : mode == "OUT" ? "2" : mode == "IN/OUT" ? "3" : "-1";
        // Precision, scale and length can be NULL and are then sent as 0, so an item keeps its six
        // fields. An input argument AMOUNT with precision 10, scale 2 and length 22 reads
        // AMOUNT|1|NUMBER|10|2|22;
        auto number = [&](int c) { return fetch.is_null(r, c) ? std::string("0") : std::string(fetch.value(r, c)); };
        items += std::string(fetch.value(r, 0)) + "|" + code + "|" + std::string(fetch.value(r, 2)) + "|" + number(3) +
                 "|" + number(4) + "|" + number(5) + ";";
        return true;
    };
    if (fetch_pieces(p, fetch, items, "", add) != 0) return 0;
    // An argument-less procedure answers "1;" alone: the front end always gets its line.
    reply(items + "\n");
    return 0;
}

int process_parameter(INPUT* p, std::string_view spec) {
    // The form is checked before the session, so a name without an owner gets the NO_OWNER reply
    // even when not connected.
    const auto dot = spec.find('.');
    if (dot == std::string_view::npos) {
        reply_failure(p, NO_OWNER);
        return -1;
    }
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    const std::string_view owner = spec.substr(0, dot);
    std::string_view rest = spec.substr(dot + 1);
    std::string_view package;
    // A second dot marks a package: HR.PAY.RAISE gives owner HR, package PAY and procedure RAISE,
    // while HR.RAISE leaves the package empty and its condition out of the statement.
    const auto second = rest.find('.');
    if (second != std::string_view::npos) {
        package = rest.substr(0, second);
        rest = rest.substr(second + 1);
    }
    get_SP_arguments(p, owner, package, rest);
    return 0;
}

int get_data_list(INPUT* p, std::string_view spec) {
    std::vector<SpecPart> parts;
    // The count must be tested before the quoting rules below, which index the part before the
    // last one and need at least two parts.
    const bool parsed = split_spec(spec, parts) && (parts.size() == 2 || parts.size() == 3);
    // The accepted forms quote the table or the column, never the owner and never both.
    const bool accepted = parsed && !(parts.size() == 3 && parts[0].quoted) &&
                          !(parts[parts.size() - 2].quoted && parts.back().quoted);
    if (!accepted) {
        reply_failure(p, sqformat(p, "SQ1271", msg_args(spec)));
        return -1;
    }
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    const std::string& column = parts.back().text;
    const std::string& table = parts[parts.size() - 2].text;
    // Table and column names cannot be bound as values, so the checked parts are joined into the
    // text. HR."Order Lines".QTY becomes SELECT DISTINCT QTY FROM HR."Order Lines" WHERE QTY is
    // NOT NULL.
    std::string statement = "SELECT DISTINCT " + column + " FROM ";
    if (parts.size() == 3) statement += parts[0].text + ".";
    statement += table + " WHERE " + column + " is NOT NULL";
    set_capped(p->sql, statement, SQL_CAP);
    // Pieces of this list end in a line break each.
    return value_list(p, "\n");
}

int get_data_value(INPUT* p, std::string_view statement) {
    if (validate_select(p, statement) != 0) {
        reply_failure(p, sqgetmsg(p, "SQ1272", 1));
        return -1;
    }
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    // The caller's statement runs as given, without an added DISTINCT. value_list defines one
    // column, so only the first one selected is answered.
    set_capped(p->sql, statement, SQL_CAP);
    return value_list(p, "");
}

int get_join_list(INPUT* p, std::string_view spec) {
    if (!session_open(p)) {
        reply_failure(p, NOT_CONNECTED);
        return -1;
    }
    // The two tables are separated by ';', as in HR.DEPT;HR.EMP. Without it the whole text is the
    // first table and the second is empty. An owner left out becomes the login owner.
    const auto semi = spec.find(';');
    const std::string_view a = spec.substr(0, semi);
    const std::string_view b = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
    std::string owner_a, table_a, owner_b, table_b;
    if (const auto dot = a.rfind('.'); dot != std::string_view::npos) {
        owner_a = get_upp_tabname(a.substr(0, dot));
        table_a = get_upp_tabname(a.substr(dot + 1));
    } else {
        owner_a = login_owner(p);
        table_a = get_upp_tabname(a);
    }
    if (const auto dot = b.rfind('.'); dot != std::string_view::npos) {
        owner_b = get_upp_tabname(b.substr(0, dot));
        table_b = get_upp_tabname(b.substr(dot + 1));
    } else {
        owner_b = login_owner(p);
        table_b = b;
    }
    set_capped(p->sql, JOIN_PAIRS, SQL_CAP);
    TextBinds binds;
    binds.add(":TA", table_a);
    binds.add(":TB", table_b);
    binds.add(":OA", owner_a);
    binds.add(":OB", owner_b);
    if (run(p, AT_ONCE, &binds) != 0) return 0;
    // Arrays of one row, so next() delivers either one pair or none, and the end comes with a call
    // that delivers none.
    ArrayFetch fetch(cursor(p), 2, 1, VALUE_BUFFER);
    if (fetch.define() != 0) return fail(p), 0;
    std::string lines;
    const std::string marker = table_a + ".";
    for (;;) {
        bool last = false;
        const int rows = fetch.next(last);
        // Lines are collected until the end, so after a failed fetch only the error reply is sent.
        if (rows < 0) return fail(p), 0;
        if (rows == 1) {
            const std::string first(fetch.value(0, 0));
            const std::string second(fetch.value(0, 1));
            // Puts the first requested table on the left. For DEPT;EMP, the row HR.EMP.DEPT_ID,
            // HR.DEPT.ID lacks "DEPT." in its first name and is turned round to HR.DEPT.ID =
            // HR.EMP.DEPT_ID;
            const std::string line = first.find(marker) != std::string::npos ? first + " = " + second + ";\n"
                                                                              : second + " = " + first + ";\n";
            // A line that would pass the limit is left out whole, and reading goes on, so a
            // shorter one may still be added. Without any pair the reply is a lone line break.
            if (lines.size() + line.size() <= JOIN_REPLY_MAX) lines += line;
        }
        if (last) break;
    }
    reply(lines + "\n");
    return 0;
}
