// Defines and fetches: values are converted straight into the caller's buffers, element
// by element, with no heap allocation per row.
#include <charconv>
#include <cmath>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// Numbers handed to finish_call to tell which call ended. FtFetch follows FtDefine and is
// therefore 31.
enum FunctionType : uint16_t { FtDefine = 30, FtFetch };

inline constexpr int kIndicatorTooLong = -2;  // full length above what an int16 indicator holds
inline constexpr std::size_t kDateTextRoom = 128;

// One value of the current row, from the live statement or from the rows stepped ahead.
struct Cell {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    // Borrowed, not owned: points into the live statement's value or into the row cache. It must
    // be used up before the next step or reset of the statement, or before the cache grows or is
    // cleared.
    const unsigned char* p = nullptr;
    std::size_t n = 0;
};

// The cell is read through its value object: one look-up of the column instead of one per
// call. Connections are opened without a mutex and used by one thread, so the value needs no
// lock of its own.
Cell live_cell(sqlite3_stmt* st, int col) {
    Cell c;
    sqlite3_value* v = sqlite3_column_value(st, col);
    // The type is taken first, because SQLite leaves it undefined once a value has been converted
    // by one of the accessors below.
    c.type = sqlite3_value_type(v);
    switch (c.type) {
        case SQLITE_INTEGER: c.i = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: c.d = sqlite3_value_double(v); break;
        case SQLITE_TEXT:
            // The text is fetched before its byte count: the call may convert the value to UTF-8,
            // and the count has to belong to that form.
            c.p = sqlite3_value_text(v);
            c.n = static_cast<std::size_t>(sqlite3_value_bytes(v));
            break;
        case SQLITE_BLOB:
            c.p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
            c.n = static_cast<std::size_t>(sqlite3_value_bytes(v));
            break;
        default: break;
    }
    return c;
}

Cell cached_cell(const RowCache& cache, std::size_t row, std::size_t ncols, int col) {
    // Cells lie row by row in one flat vector: with 3 columns, row 2 and column 1 are at 2 * 3 + 1
    // = 7. ncols must therefore be the column count used when the rows were stored.
    const CachedCell& k = cache.cells[row * ncols + static_cast<std::size_t>(col)];
    Cell c;
    c.type = k.type;
    c.i = k.i;
    c.d = k.d;
    // The cache keeps offsets, since its byte string may move while rows are added. The pointer is
    // formed only here, when the cell is read.
    c.p = reinterpret_cast<const unsigned char*>(cache.bytes.data()) + k.off;
    c.n = k.len;
    return c;
}

// One row's slot in the caller's arrays. The last three pointers are null when the caller gave no
// such array, and set_status then skips them.
struct Element {
    unsigned char* buf;
    int bufl;
    int16_t* ind;
    uint16_t* rlen;
    uint16_t* rcode;
};

Element element_of(const Define& d, int row) {
    Element e;
    // bufl is both the size of an element and the distance to the next: with 20-byte elements row
    // 3 starts at byte 60. The product is formed in ptrdiff_t, so large arrays do not overflow an
    // int.
    e.buf = d.buf + static_cast<std::ptrdiff_t>(row) * d.bufl;
    e.bufl = d.bufl;
    e.ind = d.indp ? d.indp + row : nullptr;
    e.rlen = d.rlen ? d.rlen + row : nullptr;
    e.rcode = d.rcode ? d.rcode + row : nullptr;
    return e;
}

void set_status(const Element& e, int ind, std::size_t rlen, uint16_t rcode) {
    if (e.ind) *e.ind = static_cast<int16_t>(ind);
    // A length beyond 65535 is reported as 65535 instead of wrapping round to a small number.
    if (e.rlen) *e.rlen = static_cast<uint16_t>(rlen > 0xffff ? 0xffff : rlen);
    if (e.rcode) *e.rcode = rcode;
}

// Writes text (plus pad blanks) as type 5 (with NUL) or 1; returns true when it was cut.
// The bytes of an element a value may fill: one is kept for the NUL of a terminated buffer.
std::size_t element_room(const Element& e, bool terminated) {
    return terminated ? (e.bufl > 0 ? static_cast<std::size_t>(e.bufl) - 1 : 0) : static_cast<std::size_t>(e.bufl);
}

// Ends an element after w of the value's full bytes went in: the NUL, then the status of a
// whole or a cut value. true when cut.
bool finish_element(const Element& e, bool terminated, std::size_t full, std::size_t w) {
    // w is at most element_room, which leaves out one byte for a terminated buffer, so the NUL
    // falls inside the element.
    if (terminated && e.bufl > 0) e.buf[w] = '\0';
    if (full > element_room(e, terminated)) {
        // The indicator tells the full length and rlen what was stored. Twelve characters for a
        // 10-byte type 5 buffer: 9 go in, the indicator is 12, rlen is 9 and rcode is
        // OCI_TRUNCATED.
        set_status(e, full > 32767 ? kIndicatorTooLong : static_cast<int>(full), w, OCI_TRUNCATED);
        return true;
    }
    set_status(e, 0, full, 0);
    return false;
}

// The pad blanks count as part of the value, so they alone can cause a cut: 3 bytes of text with
// pad 7 in a room of 5 store the text and 2 blanks, and the indicator says 10.
bool put_text(const Element& e, bool terminated, const char* text, std::size_t len, std::size_t pad) {
    const std::size_t full = len + pad;
    const std::size_t room = element_room(e, terminated);
    if (full <= room) {
        // Nearly every value fits: no cut to work out.
        if (len) std::memcpy(e.buf, text, len);
        if (pad) std::memset(e.buf + len, ' ', pad);
        if (terminated && e.bufl > 0) e.buf[full] = '\0';
        set_status(e, 0, full, 0);
        return false;
    }
    std::size_t w = full < room ? full : room;
    std::size_t fromText = w < len ? w : len;
    if (fromText) std::memcpy(e.buf, text, fromText);
    if (w > fromText) std::memset(e.buf + fromText, ' ', w - fromText);
    return finish_element(e, terminated, full, w);
}

bool put_hex(const Element& e, bool terminated, const unsigned char* p, std::size_t n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t full = 2 * n;
    const std::size_t room = element_room(e, terminated);
    std::size_t w = full < room ? full : room;
    // An even position takes the high half of a byte and an odd one the low half, so 0x4F gives
    // "4F". When the room is odd, the last byte shows only its first digit.
    for (std::size_t k = 0; k < w; ++k) e.buf[k] = static_cast<unsigned char>(kHex[(p[k / 2] >> (k % 2 ? 0 : 4)) & 0xf]);
    return finish_element(e, terminated, full, w);
}

// Text conversion by the column's Oracle type; returns 1406 when cut, else 0.
int convert_text(const Session& s, const ColumnInfo& col, const Cell& v, const Element& e, bool terminated) {
    char num[kNumberTextRoom];
    switch (v.type) {
        case SQLITE_INTEGER: {
            // to_chars writes no NUL; the length comes from the end pointer, and put_text adds the
            // terminator if the type needs one.
            const char* end = std::to_chars(num, num + sizeof num, v.i).ptr;
            return put_text(e, terminated, num, static_cast<std::size_t>(end - num), 0) ? 1406 : 0;
        }
        case SQLITE_FLOAT: {
            // Only a column of type 2 is formatted with its own scale; other columns pass -1. The
            // decimal character is that of the session.
            std::size_t n = format_number(v.d, col.type == 2 ? col.roundScale : -1, s.nls.decimal, num, sizeof num);
            return put_text(e, terminated, num, n, 0) ? 1406 : 0;
        }
        case SQLITE_BLOB: return put_hex(e, terminated, v.p, v.n) ? 1406 : 0;
        default: break;
    }
    const char* text = reinterpret_cast<const char*>(v.p);
    // Dates are stored as text in a canonical form and shown in the session's date format. A text
    // that does not parse as such falls through and is returned as stored.
    if (col.type == 12) {
        DateParts d;
        if (parse_canonical_date(text, v.n, d)) {
            char buf[kDateTextRoom];
            std::size_t n = format_date(s.nls.dateFormat, d, buf, sizeof buf);
            return put_text(e, terminated, buf, n, 0) ? 1406 : 0;
        }
    }
    // Fills up to the column's width: "ABC" in a column of width 10 gets 7 blanks. The width is
    // compared with bytes, and a value that is already as wide gets none.
    std::size_t pad = col.charWidth > 0 && v.n < static_cast<std::size_t>(col.charWidth)
                          ? static_cast<std::size_t>(col.charWidth) - v.n
                          : 0;
    return put_text(e, terminated, text, v.n, pad) ? 1406 : 0;
}

// A cell as a number for the integer and floating-point buffers: 0, 932 (a date or a value
// of no number type) or 1722 (a text that is not a number).
int cell_number(const ColumnInfo& col, const Cell& v, double& d) {
    switch (v.type) {
        case SQLITE_INTEGER: d = static_cast<double>(v.i); break;
        case SQLITE_FLOAT: d = v.d; break;
        case SQLITE_TEXT:
            // Tested before the parse, so a date is reported as a wrong type (932) and not as a
            // malformed number (1722).
            if (col.type == 12) return 932;
            if (!parse_number_text(std::string_view(reinterpret_cast<const char*>(v.p), v.n), d)) return 1722;
            break;
        default: return 932;
    }
    return 0;
}

// Rounds to a whole number, so 2.5 is stored as 3 and -2.5 as -3, then checks it against the
// buffer's width. An SQLite integer keeps its own 64 bits, because a double is exact only up to
// 2^53. On an error neither the buffer nor the status is written.
int convert_integer(const ColumnInfo& col, const Cell& v, const Element& e) {
    double d = 0;
    if (int rc = cell_number(col, v, d)) return rc;
    d = std::round(d);  // half away from zero
    int64_t x = v.type == SQLITE_INTEGER ? v.i : static_cast<int64_t>(d);
    if (!(d >= -9.3e18 && d <= 9.3e18)) return 1455;
    int64_t lo, hi;
    // The width picks the signed range: 300 does not fit one byte (-128 to 127) and gives 1455.
    // odefin admits only 1, 2, 4 and 8, so the default branch means 8.
    switch (e.bufl) {
        case 1: lo = INT8_MIN; hi = INT8_MAX; break;
        case 2: lo = INT16_MIN; hi = INT16_MAX; break;
        case 4: lo = INT32_MIN; hi = INT32_MAX; break;
        default: lo = INT64_MIN; hi = INT64_MAX; break;
    }
    if (x < lo || x > hi) return 1455;
    // Copied with memcpy because the caller's buffer need not be aligned for the integer type.
    if (e.bufl == 1) { int8_t y = static_cast<int8_t>(x); std::memcpy(e.buf, &y, 1); }
    else if (e.bufl == 2) { int16_t y = static_cast<int16_t>(x); std::memcpy(e.buf, &y, 2); }
    else if (e.bufl == 4) { int32_t y = static_cast<int32_t>(x); std::memcpy(e.buf, &y, 4); }
    else { std::memcpy(e.buf, &x, 8); }
    set_status(e, 0, static_cast<std::size_t>(e.bufl), 0);
    return 0;
}

// Shares cell_number with the integer path, so the same cells are refused with the same codes. The
// width is 4 or 8, as checked by odefin.
int convert_double(const ColumnInfo& col, const Cell& v, const Element& e) {
    double d = 0;
    if (int rc = cell_number(col, v, d)) return rc;
    if (e.bufl == 4) {
        float f = static_cast<float>(d);
        std::memcpy(e.buf, &f, 4);
    } else {
        std::memcpy(e.buf, &d, 8);
    }
    set_status(e, 0, static_cast<std::size_t>(e.bufl), 0);
    return 0;
}

// NULL is a success with indicator -1. Type 5 becomes an empty string and the numeric types become
// zero, but a type 1 buffer keeps its old bytes, so there only the indicator and the zero length
// tell of the NULL.
void put_null(const Define& d, const Element& e) {
    if (d.ftype == 5 && e.bufl > 0) e.buf[0] = '\0';
    if (d.ftype == 3 || d.ftype == 4) std::memset(e.buf, 0, static_cast<std::size_t>(e.bufl));
    set_status(e, -1, 0, 0);
}

// Converts one cell; 0, 1406 (cut, the row still counts) or a conversion error.
int convert_cell(const Session& s, ColumnInfo& col, const Define& d, const Cell& v, int row) {
    Element e = element_of(d, row);
    if (v.type == SQLITE_NULL) {
        put_null(d, e);
        return 0;
    }
    // Stands after the NULL test, because a NULL tells nothing about the column's type: the first
    // other value settles it. It must come before the conversion, which relies on col.type.
    if (!col.resolved) resolve_from_value(col, v.type, v.p, static_cast<int>(v.n));
    switch (d.ftype) {
        case 5: return convert_text(s, col, v, e, true);
        case 1: return convert_text(s, col, v, e, false);
        case 3: return convert_integer(col, v, e);
        // Type 4 is the only one left, since odefin stores no types but 1, 3, 4 and 5.
        default: return convert_double(col, v, e);
    }
}

}  // namespace

// Steps the query ahead of the fetch and keeps the row in the cache, from which ofen later serves
// it. At the end or on a failure it stores the outcome instead, and ofen reports that once the
// cached rows are used up.
int step_into_cache(Cursor& c) {
    sqlite3_stmt* st = c.stmt.get();
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            Cell v = live_cell(st, i);
            CachedCell k;
            k.type = v.type;
            k.i = v.i;
            k.d = v.d;
            // Noted before the append, so it marks where this cell's bytes will begin.
            k.off = c.cache.bytes.size();
            k.len = v.n;
            if (v.n) c.cache.bytes.append(reinterpret_cast<const char*>(v.p), v.n);
            c.cache.cells.push_back(k);
            if (static_cast<std::size_t>(i) < c.cols.size() && !c.cols[static_cast<std::size_t>(i)].resolved &&
                v.type != SQLITE_NULL) {
                const unsigned char* p = v.n ? reinterpret_cast<const unsigned char*>(c.cache.bytes.data()) + k.off : v.p;
                resolve_from_value(c.cols[static_cast<std::size_t>(i)], v.type, p, static_cast<int>(v.n));
            }
        }
        ++c.cache.rows;
        return rc;
    }
    // Kept for ofen, which must not step again after the reset below: SQLite would start the query
    // over from its first row.
    c.pendingStepRc = rc;
    // Mapped now and not when ofen reports it, since other calls on the connection may have
    // replaced the message by then.
    if (rc != SQLITE_DONE) c.pendingError = map_sqlite_error(c.session->db.get(), rc, c.kind, c.session->owner);
    sqlite3_reset(st);  // no read transaction stays open
    return rc;
}

}  // namespace ocilite

using namespace ocilite;

// Only records where a column's values are to go; ofen writes them later. The buffer and the
// optional arrays must stay valid until then and have an element for each row asked for in one
// fetch.
int odefin(Cda* cda, int pos, void* buf, int bufl, int ftype, int scale, int16_t* indp, const char* fmt, int fmtl,
           int fmtt, uint16_t* rlen, uint16_t* rcode) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtDefine);
    int rc = 0;
    {
        CallScope scope(*c->session);
        rc = select_column_ready(*c, cda, pos);
        // The conversions rely on these checks: they switch on ftype and write bufl bytes for a
        // number without testing either again.
        const bool unusable = (ftype != 1 && ftype != 3 && ftype != 4 && ftype != 5) || !buf || bufl <= 0 ||
                              (ftype == 3 && bufl != 1 && bufl != 2 && bufl != 4 && bufl != 8) ||
                              (ftype == 4 && bufl != 4 && bufl != 8);
        if (rc != 0) {
            // the check has recorded its error
        } else if (unusable) {
            rc = 3115;
            record_error(*c->session, make_error(3115));
        } else {
            // Sized once for the whole select list, so columns may be defined in any order; those
            // never defined keep their initial state. Positions count from 1, so position 3 is
            // entry 2.
            if (c->defines.size() < static_cast<std::size_t>(c->ncols)) c->defines.resize(static_cast<std::size_t>(c->ncols));
            Define& d = c->defines[static_cast<std::size_t>(pos - 1)];
            d.set = true;
            d.buf = static_cast<unsigned char*>(buf);
            d.bufl = bufl;
            d.ftype = ftype;
            d.indp = indp;
            d.rlen = rlen;
            d.rcode = rcode;
        }
    }
    return finish_call(cda, rc, FtDefine);
}

// Fills up to nrows elements, first with rows stepped ahead and then from the live statement. Each
// row goes to the element of its number within this call, so every call starts again at element 0.
int ofen(Cda* cda, int nrows) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtFetch);
    int rc = 0;
    {
        CallScope scope(*c->session);
        Session& s = *c->session;
        // An error put off by an earlier call comes before the state checks, so the caller sees
        // the real cause and not a 1002.
        if (c->deferred.code) {
            record_error(s, c->deferred);
            rc = c->deferred.code;
        } else if (!c->parsed || c->kind != StatementKind::Query || !c->executed) {
            rc = 1002;
            record_error(s, make_error(1002));
        } else if (c->exhausted) {
            // Answers without stepping: the statement was reset when the end was found, and
            // another step would run the query again.
            rc = 1403;
        } else {
            if (nrows < 1) nrows = 1;
            const std::size_t ncols = static_cast<std::size_t>(c->ncols);
            // Columns past the last define entry are not read at all, and with no defines the rows
            // are only counted.
            const std::size_t ndefs = c->defines.size() < ncols ? c->defines.size() : ncols;
            bool truncated = false;
            int row = 0;
            for (; row < nrows; ++row) {
                bool fromCache = false;
                std::size_t cacheRow = 0;
                // Cached rows were stepped earlier than anything the statement yields now, so they
                // go out first to keep the query's order.
                if (c->cache.pending()) {
                    fromCache = true;
                    cacheRow = c->cache.next++;
                } else {
                    if (c->cache.rows) c->cache.clear();
                    // A non-zero value is the end or failure that step_into_cache met. It is taken
                    // once and cleared; stepped then tells whether this call did the step and so
                    // has to map the error and reset the statement itself.
                    int step = c->pendingStepRc;
                    const bool stepped = step == 0;
                    c->pendingStepRc = 0;
                    if (stepped) step = sqlite3_step(c->stmt.get());
                    if (step == SQLITE_DONE) {
                        if (stepped) sqlite3_reset(c->stmt.get());  // no read transaction stays open
                        c->exhausted = true;
                        break;
                    }
                    if (step != SQLITE_ROW) {
                        OraError err = stepped ? map_sqlite_error(s.db.get(), step, c->kind, s.owner) : c->pendingError;
                        if (stepped) sqlite3_reset(c->stmt.get());
                        // After a failure the cursor counts as not executed, so a further fetch
                        // gets 1002 instead of running the query again.
                        c->executed = false;
                        record_error(s, err);
                        rc = err.code;
                        break;
                    }
                }
                int cellRc = 0;
                for (std::size_t col = 0; col < ndefs; ++col) {
                    const Define& d = c->defines[col];
                    if (!d.set) continue;  // undefined columns are skipped
                    Cell v = fromCache ? cached_cell(c->cache, cacheRow, ncols, static_cast<int>(col))
                                       : live_cell(c->stmt.get(), static_cast<int>(col));
                    int r = convert_cell(s, c->cols[col], d, v, row);
                    // A cut value does not end the row: the other columns are still converted, and
                    // the row counts.
                    if (r == 1406) {
                        truncated = true;
                    } else if (r) {
                        cellRc = r;
                        break;
                    }
                }
                // A conversion error ends the fetch. The failing row is not counted, though
                // columns before the bad one are already in its element; rows delivered earlier in
                // the call stay counted.
                if (cellRc) {
                    record_error(s, make_error(cellRc));
                    rc = cellRc;
                    break;
                }
                // Adds to the cursor's total and does not start at zero for each fetch: after 100
                // rows and then 30 it has grown by 130.
                ++c->rpc;
            }
            // The end of the data outranks a cut value. Asked for 10 rows with 4 left, the call
            // delivers 4 and returns 1403, so the caller must look at rpc. With exactly 10 left it
            // returns 0, and the next call gives 1403.
            if (rc == 0) rc = c->exhausted ? 1403 : (truncated ? 1406 : 0);
        }
        cda->rpc = c->rpc;
    }
    return finish_call(cda, rc, FtFetch);
}
