// Dictionary views: TEMP views over every owner file the logon attached, with the owner as a
// literal in each branch so that "OWNER = :O" prunes the others. They and DUAL are made when a
// statement first names them, not at log-on: making them all cost more than a small report's
// whole run, and most requests never read the dictionary.
// Names come out in dictionary form (plain identifiers upper-cased); the layer's own
// tables (OCI$...) and SQLite's (sqlite_...) never show. accounts.db is never attached,
// so no view can reach a password hash.
#include <cctype>

#include "layer.h"

namespace ocilite {
namespace {

// Pseudo-owner of the dictionary itself, so that the system table list shows something.
constexpr const char* kDictionaryOwner = "SYS";
constexpr int kLongLength = 0;       // LONG, LONG RAW: no length in the dictionary
constexpr int kLobLength = 4000;     // CLOB, BLOB
constexpr int kNumberLength = 22;    // NUMBER and FLOAT
constexpr int kDateLength = 7;
// Counted in binary digits, as Oracle does for FLOAT; the same holds for kRealPrecision.
constexpr int kFloatPrecision = 126;
constexpr int kRealPrecision = 63;

// sqlite3_value_text must run before sqlite3_value_bytes, since converting to text can change the
// byte count. The view points into memory that SQLite owns, so it must not outlive the function
// call. NULL gives an empty view.
std::string_view text_of(sqlite3_value* v) {
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// Gives the dictionary form of a name: emp becomes EMP, while a name with a blank in it stays as
// it is. NULL stays NULL, which the ALL_ARGUMENTS branch needs for procedures outside a package.
void fn_ora_name(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string_view name = text_of(argv[0]);
    std::string out = is_plain_identifier(name) ? upper_ascii(name) : std::string(name);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as out is destroyed on return.
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// The order is tied to the name table in fn_ora_type, which is indexed by these values. A new
// family must be added at the same place in both.
enum class Family { Varchar, NVarchar, Char, NChar, Number, Integer, Float, Real, Double, Date, Long, Clob, Raw, LongRaw, Blob };

// Groups the declared words that the dictionary treats alike. The comparisons expect what
// read_declared produces: upper case, with a single blank in two-word types.
Family family_of(const Declared& d) {
    const std::string& w = d.word;
    if (w == "NVARCHAR2" || w == "NVARCHAR") return Family::NVarchar;
    if (w == "CHAR" || w == "CHARACTER") return Family::Char;
    if (w == "NCHAR") return Family::NChar;
    if (w == "NUMBER" || w == "DECIMAL" || w == "NUMERIC") return Family::Number;
    if (w == "INTEGER" || w == "INT" || w == "SMALLINT" || w == "BIGINT") return Family::Integer;
    if (w == "FLOAT") return Family::Float;
    if (w == "REAL") return Family::Real;
    if (w == "DOUBLE PRECISION" || w == "DOUBLE") return Family::Double;
    if (w == "DATE" || w == "DATETIME" || w == "TIMESTAMP") return Family::Date;
    if (w == "LONG") return Family::Long;
    if (w == "CLOB") return Family::Clob;
    if (w == "RAW") return Family::Raw;
    if (w == "LONG RAW") return Family::LongRaw;
    if (w == "BLOB") return Family::Blob;
    return Family::Varchar;  // VARCHAR2, TEXT, untyped: what describe calls VARCHAR2 too
}

// The copy into a string supplies the terminating zero that read_declared needs. A NULL type reads
// as an empty word and so falls into the Varchar family.
Declared declared_arg(sqlite3_value* v) {
    std::string text(text_of(v));
    return read_declared(text.c_str());
}

void fn_ora_type(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // One entry per Family value, in the same order. Integer shares NUMBER, and Real and Double
    // share FLOAT.
    static constexpr const char* kNames[] = {"VARCHAR2", "NVARCHAR2", "CHAR", "NCHAR", "NUMBER", "NUMBER", "FLOAT", "FLOAT",
                                             "FLOAT",    "DATE",      "LONG", "CLOB",  "RAW",    "LONG RAW", "BLOB"};
    const char* name = kNames[static_cast<int>(family_of(declared_arg(argv[0])))];
    // The names are constants that live as long as the program, so SQLite can use them without
    // copying.
    sqlite3_result_text(ctx, name, -1, SQLITE_STATIC);
}

// The declared length matters only for the text and RAW families: VARCHAR2(30) gives 30,
// NUMBER(10,2) still gives 22, and CHAR without a length gives 1.
void fn_ora_len(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Declared d = declared_arg(argv[0]);
    const int n = d.nargs > 0 ? d.args[0] : -1;
    switch (family_of(d)) {
        case Family::Varchar:
        case Family::NVarchar:
        case Family::Raw: return sqlite3_result_int(ctx, n > 0 ? n : kDefaultVarcharSize);
        case Family::Char:
        case Family::NChar: return sqlite3_result_int(ctx, n > 0 ? n : 1);
        case Family::Number:
        case Family::Integer:
        case Family::Float:
        case Family::Real:
        case Family::Double: return sqlite3_result_int(ctx, kNumberLength);
        case Family::Date: return sqlite3_result_int(ctx, kDateLength);
        case Family::Long:
        case Family::LongRaw: return sqlite3_result_int(ctx, kLongLength);
        case Family::Clob:
        case Family::Blob: return sqlite3_result_int(ctx, kLobLength);
    }
}

// Types without a precision fall through to NULL: NUMBER(10,2) gives 10, a bare NUMBER gives NULL,
// and a bare FLOAT gives 126.
void fn_ora_prec(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Declared d = declared_arg(argv[0]);
    const int n = d.nargs > 0 ? d.args[0] : -1;
    switch (family_of(d)) {
        case Family::Number:
            if (n > 0) return sqlite3_result_int(ctx, n);
            break;
        case Family::Float: return sqlite3_result_int(ctx, n > 0 ? n : kFloatPrecision);
        case Family::Real: return sqlite3_result_int(ctx, kRealPrecision);
        case Family::Double: return sqlite3_result_int(ctx, kFloatPrecision);
        default: break;
    }
    sqlite3_result_null(ctx);
}

void fn_ora_scale(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Declared d = declared_arg(argv[0]);
    switch (family_of(d)) {
        case Family::Number:
            // One argument implies whole numbers, so NUMBER(10) has scale 0 and NUMBER(10,2) has
            // scale 2. A bare NUMBER has no fixed scale and gives NULL.
            if (d.nargs > 0) return sqlite3_result_int(ctx, d.nargs > 1 ? d.args[1] : 0);
            break;
        case Family::Integer: return sqlite3_result_int(ctx, 0);
        default: break;
    }
    sqlite3_result_null(ctx);
}

std::string literal(const std::string& s) { return "'" + s + "'"; }  // owners are plain identifiers
// Like literal, this doesn't double quote characters inside the name, so it must be given owner
// names and not arbitrary text.
std::string schema(const std::string& s) { return "\"" + s + "\""; }

// Starts with AND, so it has to follow a WHERE condition, and it needs the schema table under the
// alias m. Comparing a substr avoids LIKE, where the underscore would match any character.
constexpr const char* kVisible =
    " AND substr(upper(m.name), 1, 7) <> 'SQLITE_' AND substr(upper(m.name), 1, 4) <> 'OCI$'";

// The table name must be given in upper case, because it is compared with upper(name). A failure
// to prepare, such as an owner that is not attached, counts as no table.
bool has_table(sqlite3* db, const std::string& owner, const char* table) {
    std::string sql = "SELECT 1 FROM " + schema(owner) + ".sqlite_schema WHERE type = 'table' AND upper(name) = ?1";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    // Takes over the statement, so it is released on return whatever the step gives.
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(st) == SQLITE_ROW;
}

// The view text: a typed empty first branch fixes the column names, then one branch per owner.
std::string union_view(const char* name, const char* header, const std::vector<std::string>& branches) {
    // WHERE 0 keeps the header row out of the results. A view with no branches can still be
    // created and queried; it returns no rows.
    std::string sql = std::string("CREATE TEMP VIEW ") + name + " AS SELECT " + header + " WHERE 0";
    for (const auto& b : branches) sql += "\nUNION ALL " + b;
    return sql;
}

// $ and # count as part of a word, so a name such as MY$DUAL is one word and is not taken for
// DUAL.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

// Upper-case names of the temp schema's tables and views.
std::vector<std::string> temp_objects(sqlite3* db) {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    // If this query fails, the list comes back empty and the caller will try to create everything
    // it wants.
    if (sqlite3_prepare_v2(db, "SELECT name FROM temp.sqlite_master WHERE type IN ('table', 'view')", -1, &st,
                           nullptr) != SQLITE_OK)
        return names;
    StmtHandle stmt(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* n = sqlite3_column_text(st, 0);
        if (n) names.push_back(upper_ascii(reinterpret_cast<const char*>(n)));
    }
    return names;
}

// Compares exactly, so both the list and the name must be in upper case.
bool contains(const std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// Names of the views the dictionary offers (and lists under SYS).
const std::vector<std::string>& dictionary_view_names() {
    // Each name here needs a statement in create_dictionary, and its length and first letter must
    // pass the quick test in named_dictionary_objects. Being static, the list can be returned by
    // reference.
    static const std::vector<std::string> names = {
        "ALL_ARGUMENTS", "ALL_CATALOG",  "ALL_CONS_COLUMNS", "ALL_CONSTRAINTS", "ALL_OBJECTS",     "ALL_TAB_COLUMNS",
        "ALL_TABLES",    "ALL_VIEWS",    "USER_ARGUMENTS",   "USER_CATALOG",    "USER_OBJECTS",    "USER_TAB_COLUMNS",
        "USER_TABLES",   "USER_VIEWS"};
    return names;
}

// Must succeed on a connection before the views are read there, because their text calls these
// functions. Stops at the first failure and returns its SQLite code.
int register_dictionary_functions(sqlite3* db) {
    struct Fn {
        const char* name;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Fn kFunctions[] = {{"ora_name", fn_ora_name}, {"ora_type", fn_ora_type}, {"ora_len", fn_ora_len},
                                        {"ora_prec", fn_ora_prec}, {"ora_scale", fn_ora_scale}};
    for (const auto& f : kFunctions) {
        // The functions depend on their argument alone and change nothing, as the DETERMINISTIC
        // and INNOCUOUS flags declare.
        int rc = sqlite3_create_function_v2(db, f.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                            f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// Scans the text word by word without parsing SQL, so a name inside a comment or string literal is
// found too; that costs no more than creating an unneeded object. Names are returned once each, in
// order of first appearance.
std::vector<std::string> named_dictionary_objects(std::string_view text) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!word_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && word_char(text[j])) ++j;
        const std::size_t n = j - i;
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        // A cheap test that spares most words the upper-case copy. DUAL is the shortest name with
        // 4 characters, ALL_CONS_COLUMNS and USER_TAB_COLUMNS are the longest with 16, and all of
        // them start with D, U or A.
        if (n >= 4 && n <= 16 && (first == 'D' || first == 'U' || first == 'A')) {
            std::string word = upper_ascii(text.substr(i, n));
            if ((word == "DUAL" || contains(dictionary_view_names(), word)) && !contains(found, word))
                found.push_back(word);
        }
        // Goes on after the whole word, so its tail is not tested as a word of its own.
        i = j;
    }
    return found;
}

// Creates the objects that text names and the temp schema lacks. Returns SQLITE_OK when there is
// nothing to do, otherwise the first SQLite error.
int ensure_dictionary(sqlite3* db, const std::string& login, const std::vector<std::string>& owners,
                      std::string_view text) {
    std::vector<std::string> wanted = named_dictionary_objects(text);
    if (wanted.empty()) return SQLITE_OK;
    // The count is fixed before the loop because the body appends to the list; the added ALL_
    // names need no visit. Indexing is used since an append can move the elements. USER_TABLES
    // adds ALL_TABLES.
    for (std::size_t k = 0, n = wanted.size(); k < n; ++k)  // a USER_ view reads its ALL_ view
        if (wanted[k].compare(0, 5, "USER_") == 0) {
            std::string all = "ALL_" + wanted[k].substr(5);
            if (!contains(wanted, all)) wanted.push_back(all);
        }
    // Looked up each time rather than remembered: a rollback takes back what was made inside
    // the transaction.
    const std::vector<std::string> existing = temp_objects(db);
    std::vector<std::string> missing;
    for (const auto& w : wanted)
        if (!contains(existing, w)) missing.push_back(w);
    if (missing.empty()) return SQLITE_OK;
    // DUAL is made here, as create_dictionary makes views only. It holds a single row.
    if (contains(missing, "DUAL")) {
        int rc = sqlite3_exec(db, "CREATE TEMP TABLE DUAL(DUMMY VARCHAR2(1)); INSERT INTO temp.DUAL VALUES('X')",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // Returns before the view texts for every owner are built. When views are missing as well,
    // DUAL stays in the list and does no harm, because no view statement has that name.
    if (missing.size() == 1 && missing[0] == "DUAL") return SQLITE_OK;
    return create_dictionary(db, login, owners, missing);
}

// Collects one list of SELECT branches per ALL_ view across the owners, then runs the statements
// whose names are in wanted. The names must not exist yet, since the statements have no IF NOT
// EXISTS. USER_ views need their ALL_ view as well, which ensure_dictionary sees to.
int create_dictionary(sqlite3* db, const std::string& login, const std::vector<std::string>& owners,
                      const std::vector<std::string>& wanted) {
    // Only the procedure views need to look into the owner files before the view text is built.
    const bool procedures = contains(wanted, "ALL_OBJECTS") || contains(wanted, "ALL_ARGUMENTS");
    std::vector<std::string> catalog, columns, objects, arguments, constraints, consColumns, tables, views;
    for (const auto& o : owners) {
        const std::string lit = literal(o), sch = schema(o);
        const std::string from = " FROM " + sch + ".sqlite_schema m";
        catalog.push_back("SELECT " + lit +
                          ", ora_name(m.name), CASE m.type WHEN 'table' THEN 'TABLE' ELSE 'VIEW' END" + from +
                          " WHERE m.type IN ('table', 'view')" + kVisible);
        tables.push_back("SELECT " + lit + ", ora_name(m.name)" + from + " WHERE m.type = 'table'" + kVisible);
        views.push_back("SELECT " + lit + ", ora_name(m.name), length(m.sql), m.sql" + from + " WHERE m.type = 'view'" +
                        kVisible);
        columns.push_back("SELECT " + lit +
                          ", ora_name(m.name), ora_name(p.name), ora_type(p.type), ora_len(p.type), ora_prec(p.type), "
                          "ora_scale(p.type), CASE WHEN p.\"notnull\" OR p.pk THEN 'N' ELSE 'Y' END, p.cid + 1" +
                          from + ", pragma_table_info(m.name, " + lit + ") p WHERE m.type IN ('table', 'view')" +
                          kVisible);
        // Indexes that SQLite makes itself have names starting with sqlite_ and are dropped by
        // kVisible. Procedures and packages are added as further branches below.
        objects.push_back("SELECT " + lit + ", ora_name(m.name), upper(m.type), 'VALID'" + from +
                          " WHERE m.type IN ('table', 'view', 'index')" + kVisible);
        // Constraint names are made up from the table name, so EMP has PK_EMP. The foreign key and
        // column branches build the same names, and queries join on them, so the patterns must be
        // changed together.
        constraints.push_back("SELECT " + lit + ", 'PK_' || ora_name(m.name), 'P', ora_name(m.name), NULL, NULL" + from +
                              " WHERE m.type = 'table'" + kVisible + " AND EXISTS (SELECT 1 FROM pragma_table_info(m.name, " +
                              lit + ") WHERE pk > 0)");
        // A foreign key pairs with the parent's primary key when it references exactly the
        // key's columns (in any order, or implicitly). A reference to another unique key gets
        // no parent constraint, so the column pairs built on it stay empty instead of wrong.
        const std::string parentPk = "(SELECT k.pk FROM pragma_table_info(f.\"table\", " + lit +
                                     ") k WHERE upper(k.name) = upper(g.\"to\"))";
        constraints.push_back(
            "SELECT " + lit + ", 'FK_' || ora_name(m.name) || '_' || (f.id + 1), 'R', ora_name(m.name), " + lit +
            ", CASE WHEN (SELECT count(*) FROM pragma_table_info(f.\"table\", " + lit +
            ") k WHERE k.pk > 0) = (SELECT count(*) FROM pragma_foreign_key_list(m.name, " + lit +
            ") g WHERE g.id = f.id) AND NOT EXISTS (SELECT 1 FROM pragma_foreign_key_list(m.name, " + lit +
            ") g WHERE g.id = f.id AND g.\"to\" IS NOT NULL AND coalesce(" + parentPk +
            ", 0) = 0) THEN 'PK_' || ora_name(f.\"table\") END" + from + ", pragma_foreign_key_list(m.name, " + lit +
            ") f WHERE m.type = 'table'" + kVisible + " AND f.seq = 0");
        // pk is the column's place in the key, counted from 1, and 0 for columns outside it, so it
        // serves as both filter and POSITION.
        consColumns.push_back("SELECT " + lit + ", 'PK_' || ora_name(m.name), ora_name(m.name), ora_name(p.name), p.pk" +
                              from + ", pragma_table_info(m.name, " + lit + ") p WHERE m.type = 'table'" + kVisible +
                              " AND p.pk > 0");
        // POSITION is the place in the parent's key, not in the foreign key, so that child and
        // parent columns pair up on equal positions. With a parent key (A, B) and X, Y referencing
        // (B, A), X gets 2 and Y gets 1. An implicit reference follows the key's own order, so seq
        // + 1 is enough.
        consColumns.push_back("SELECT " + lit + ", 'FK_' || ora_name(m.name) || '_' || (f.id + 1), ora_name(m.name), " +
                              "ora_name(f.\"from\"), CASE WHEN f.\"to\" IS NULL THEN f.seq + 1 ELSE (SELECT k.pk FROM "
                              "pragma_table_info(f.\"table\", " + lit + ") k WHERE upper(k.name) = upper(f.\"to\")) END" +
                              from + ", pragma_foreign_key_list(m.name, " + lit + ") f WHERE m.type = 'table'" +
                              kVisible);
        // Catalog tables made later in the session show from the next log-on.
        if (procedures && has_table(db, o, "OCI$PROCEDURES")) {
            // Added only when the table exists: SQLite accepts a view over a missing table but
            // then fails every query on that view.
            const std::string procs = " FROM " + sch + ".\"OCI$PROCEDURES\"";
            // nullif makes an empty package name count like NULL, so both mean a standalone
            // procedure.
            objects.push_back("SELECT " + lit + ", ora_name(OBJECT_NAME), 'PROCEDURE', coalesce(STATUS, 'VALID')" + procs +
                              " WHERE nullif(PACKAGE_NAME, '') IS NULL");
            // A package can appear in many rows, one for each of its procedures, and DISTINCT
            // reduces them to one object.
            objects.push_back("SELECT DISTINCT " + lit + ", ora_name(PACKAGE_NAME), 'PACKAGE', 'VALID'" + procs +
                              " WHERE nullif(PACKAGE_NAME, '') IS NOT NULL");
        }
        // If no owner has this table, ALL_ARGUMENTS consists of its empty header branch alone.
        if (procedures && has_table(db, o, "OCI$ARGUMENTS"))
            arguments.push_back("SELECT " + lit +
                                ", ora_name(OBJECT_NAME), ora_name(nullif(PACKAGE_NAME, '')), ora_name(ARGUMENT_NAME), "
                                "POSITION, SEQUENCE, DATA_LEVEL, DATA_TYPE, IN_OUT, DATA_LENGTH, DATA_PRECISION, "
                                "DATA_SCALE FROM " +
                                sch + ".\"OCI$ARGUMENTS\"");
    }
    // SQLite names the columns of a VALUES list column1, column2 and so on. This branch goes into
    // the catalog list alone, so the dictionary's own objects show in ALL_CATALOG under SYS.
    std::string sys = "SELECT '" + std::string(kDictionaryOwner) + "', column1, column2 FROM (VALUES ('DUAL', 'TABLE')";
    for (const auto& v : dictionary_view_names()) sys += ", ('" + v + "', 'VIEW')";
    sys += ")";
    catalog.push_back(sys);

    // The USER_ views compare OWNER with this literal exactly, so login must be spelled as it is
    // in owners.
    const std::string user = literal(login);
    // ALL_ views first: a USER_ view reads its ALL_ view.
    const std::pair<const char*, std::string> statements[] = {
        {"ALL_CATALOG", union_view("ALL_CATALOG", "'' AS OWNER, '' AS TABLE_NAME, '' AS TABLE_TYPE", catalog)},
        {"ALL_TABLES", union_view("ALL_TABLES", "'' AS OWNER, '' AS TABLE_NAME", tables)},
        {"ALL_VIEWS", union_view("ALL_VIEWS", "'' AS OWNER, '' AS VIEW_NAME, 0 AS TEXT_LENGTH, '' AS TEXT", views)},
        {"ALL_TAB_COLUMNS",
         union_view("ALL_TAB_COLUMNS",
                    "'' AS OWNER, '' AS TABLE_NAME, '' AS COLUMN_NAME, '' AS DATA_TYPE, 0 AS DATA_LENGTH, "
                    "0 AS DATA_PRECISION, 0 AS DATA_SCALE, '' AS NULLABLE, 0 AS COLUMN_ID",
                    columns)},
        {"ALL_OBJECTS",
         union_view("ALL_OBJECTS", "'' AS OWNER, '' AS OBJECT_NAME, '' AS OBJECT_TYPE, '' AS STATUS", objects)},
        {"ALL_ARGUMENTS",
         union_view("ALL_ARGUMENTS",
                    "'' AS OWNER, '' AS OBJECT_NAME, '' AS PACKAGE_NAME, '' AS ARGUMENT_NAME, 0 AS POSITION, "
                    "0 AS SEQUENCE, 0 AS DATA_LEVEL, '' AS DATA_TYPE, '' AS IN_OUT, 0 AS DATA_LENGTH, "
                    "0 AS DATA_PRECISION, 0 AS DATA_SCALE",
                    arguments)},
        {"ALL_CONSTRAINTS",
         union_view("ALL_CONSTRAINTS",
                    "'' AS OWNER, '' AS CONSTRAINT_NAME, '' AS CONSTRAINT_TYPE, '' AS TABLE_NAME, '' AS R_OWNER, "
                    "'' AS R_CONSTRAINT_NAME",
                    constraints)},
        {"ALL_CONS_COLUMNS",
         union_view("ALL_CONS_COLUMNS",
                    "'' AS OWNER, '' AS CONSTRAINT_NAME, '' AS TABLE_NAME, '' AS COLUMN_NAME, 0 AS POSITION",
                    consColumns)},
        {"USER_CATALOG",
         "CREATE TEMP VIEW USER_CATALOG AS SELECT TABLE_NAME, TABLE_TYPE FROM temp.ALL_CATALOG WHERE OWNER = " + user},
        {"USER_TABLES", "CREATE TEMP VIEW USER_TABLES AS SELECT TABLE_NAME FROM temp.ALL_TABLES WHERE OWNER = " + user},
        {"USER_VIEWS",
         "CREATE TEMP VIEW USER_VIEWS AS SELECT VIEW_NAME, TEXT_LENGTH, TEXT FROM temp.ALL_VIEWS WHERE OWNER = " + user},
        {"USER_TAB_COLUMNS",
         "CREATE TEMP VIEW USER_TAB_COLUMNS AS SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
         "DATA_SCALE, NULLABLE, COLUMN_ID FROM temp.ALL_TAB_COLUMNS WHERE OWNER = " +
             user},
        {"USER_OBJECTS",
         "CREATE TEMP VIEW USER_OBJECTS AS SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM temp.ALL_OBJECTS WHERE OWNER = " +
             user},
        {"USER_ARGUMENTS",
         "CREATE TEMP VIEW USER_ARGUMENTS AS SELECT OBJECT_NAME, PACKAGE_NAME, ARGUMENT_NAME, POSITION, SEQUENCE, "
         "DATA_LEVEL, DATA_TYPE, IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE FROM temp.ALL_ARGUMENTS WHERE OWNER = " +
             user},
    };
    for (const auto& [name, sql] : statements) {
        // The texts are built for all the views, but only the wanted ones are created.
        if (!contains(wanted, name)) continue;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        // Views made before the failure stay; the next call to ensure_dictionary finds them and
        // tries just the missing ones.
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace ocilite
