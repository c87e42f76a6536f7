// The repository session's statement runners: statements on the shared cursor or a private
// one, the listing reply of a query, single values, commits, and the id counter; and the texts
// of repository values (stamps, descriptions, listed names). The user manager and the
// published-object services both run their statements through these.
#include "services/um.h"

#include <algorithm>
#include <cstdio>

#include <oci7.h>

#include "core/array_fetch.h"
#include "core/stdout_reply.h"
#include "output/publish_record.h"

namespace {

// With the parse deferred, oparse does not yet send the statement, so an error in its text usually
// appears only at oexec; run_on therefore reads the database message after both calls.
constexpr int DEFERRED_PARSE = 1;
constexpr unsigned NATIVE_LANGUAGE = 2;
// Longest database message kept for a reply.
constexpr int MESSAGE_MAX = 255;

// The error code comes from cda->rc. A logon area has the same layout as a cursor, so um_commit
// passes the Lda for both arguments. Trailing line ends are stripped because callers add their own
// when they build a reply.
std::string message_of(Lda* lda, Cda* cda) {
    char buf[MESSAGE_MAX + 1] = {};
    oerhms(lda, static_cast<int16_t>(cda->rc), buf, sizeof buf);
    std::string text = buf;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Placeholders are numbered from 1 in the order of binds: two values fill :1 and :2. The holder
// belongs to run_on so that it is still alive when the statement executes.
int bind_all(Cda* cda, const UmBinds& binds, TextBinds& holder) {
    for (std::size_t i = 0; i < binds.size(); ++i) holder.add(":" + std::to_string(i + 1), binds[i]);
    return holder.bind(cda);
}

// Runs a statement on a cursor of the repository session; rows of a query go to on_row in
// arrays of UM_FETCH_ROWS, batch_end (may be empty) after each array.
int run_on(INPUT* p, Cda* cda, std::string_view statement, const UmBinds& binds, int columns,
           const std::function<void(const std::vector<std::string>&)>& on_row, const std::function<void()>& batch_end,
           std::string& message, long* rows) {
    // A string_view need not end in a NUL, but the length -1 below makes oparse look for one,
    // hence the copy.
    const std::string sql(statement);
    if (oparse(cda, sql.c_str(), -1, DEFERRED_PARSE, NATIVE_LANGUAGE) != 0) {
        message = message_of(&p->um_lda, cda);
        return -1;
    }
    TextBinds holder;
    if (bind_all(cda, binds, holder) != 0) {
        message = message_of(&p->um_lda, cda);
        return -1;
    }
    // With no columns the statement is executed without a fetch, and rows receives the number of
    // rows it processed, such as those an UPDATE changed.
    if (columns <= 0) {
        if (oexec(cda) != 0) {
            message = message_of(&p->um_lda, cda);
            return -1;
        }
        if (rows) *rows = static_cast<long>(cda->rpc);
        return 0;
    }
    ArrayFetch fetch(cda, columns, UM_FETCH_ROWS, UM_VALUE_WIDTH);
    if (fetch.define() != 0 || oexec(cda) != 0) {
        message = message_of(&p->um_lda, cda);
        return -1;
    }
    long count = 0;
    std::vector<std::string> row(static_cast<std::size_t>(columns));
    // The array that sets last can still hold rows, so the flag is tested only after they are
    // handled. If a later fetch fails, rows already given to on_row are not taken back and *rows
    // stays unset.
    for (bool last = false; !last;) {
        const int n = fetch.next(last);
        if (n < 0) {
            message = message_of(&p->um_lda, cda);
            return -1;
        }
        for (int r = 0; r < n; ++r) {
            // The same row vector is refilled for each row, so on_row must copy whatever it wants
            // to keep.
            for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = std::string(fetch.value(r, c));
            if (on_row) on_row(row);
        }
        count += n;
        // A final fetch that brings no rows does not trigger batch_end.
        if (batch_end && n > 0) batch_end();
    }
    if (rows) *rows = count;
    return 0;
}

// A second cursor on the repository logon, closed when it goes.
class PrivateCursor {
public:
    // A cursor of its own leaves a fetch in progress on um_cda undisturbed. If oopen fails, open_
    // stays false and the destructor closes nothing.
    explicit PrivateCursor(INPUT* p) { open_ = oopen(&cda_, &p->um_lda, nullptr, -1, -1, nullptr, -1) == 0; }
    ~PrivateCursor() {
        if (open_) oclose(&cda_);
    }
    // A copy would close the same cursor a second time.
    PrivateCursor(const PrivateCursor&) = delete;
    PrivateCursor& operator=(const PrivateCursor&) = delete;
    bool open() const { return open_; }
    Cda* cda() { return &cda_; }

private:
    Cda cda_{};
    bool open_ = false;
};

}  // namespace

// Runs on the shared um_cda, so on_row must not start another statement through this function:
// that would parse over the cursor still being fetched. Nothing is committed here.
int um_run(INPUT* p, std::string_view statement, const UmBinds& binds, int columns,
           const std::function<void(const std::vector<std::string>&)>& on_row, std::string& message, long* rows) {
    return run_on(p, &p->um_cda, statement, binds, columns, on_row, {}, message, rows);
}

int um_run_batched(INPUT* p, std::string_view statement, const UmBinds& binds, int columns,
                   const std::function<void(const std::vector<std::string>&)>& on_row,
                   const std::function<void()>& batch_end, std::string& message, long* rows) {
    return run_on(p, &p->um_cda, statement, binds, columns, on_row, batch_end, message, rows);
}

int um_commit(INPUT* p, std::string& message) {
    if (ocom(&p->um_lda) != 0) {
        // The message is read before the rollback, which is another call on the same Lda and would
        // overwrite its return code.
        message = message_of(&p->um_lda, &p->um_lda);
        um_rollback(p);
        return -1;
    }
    return 0;
}

void um_rollback(INPUT* p) { orol(&p->um_lda); }

// With exec_only 1 the statement is run and committed, and 0 is returned only if it touched at
// least one row; no rows gives -1 without a reply. Otherwise the rows are printed as a listing,
// and an empty result still returns 0.
int get_UMvalue(INPUT* p, std::string_view statement, const UmBinds& binds, int exec_only, int columns) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    std::string message;
    if (exec_only == 1) {
        long rows = 0;
        if (um_run(p, statement, binds, 0, {}, message, &rows) != 0 || um_commit(p, message) != 0) {
            um_rollback(p);
            reply("Error: " + message + "\n");
            return -1;
        }
        return rows > 0 ? 0 : -1;
    }
    if (columns < 1 || columns > 5) columns = 1;
    std::string text;
    long count = 0;
    // Fields are joined by | and each row ends in a semicolon: rows (a, b) and (c, d) become
    // "a|b;c|d;".
    auto on_row = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += '|';
            text += row[i];
        }
        text += ';';
    };
    // Each full array is printed at once, without a line end.
    auto batch_end = [&] {
        reply(text);
        text.clear();
    };
    if (run_on(p, &p->um_cda, statement, binds, columns, on_row, batch_end, message, &count) != 0) {
        if (!text.empty()) reply(text);
        reply("Error: " + message + "\n");
        return -1;
    }
    // The rows are already printed, so only the line end is due. An empty result prints one row of
    // empty fields: 3 columns give "||;".
    if (count > 0) reply("\n");
    else reply(std::string(static_cast<std::size_t>(columns - 1), '|') + ";\n");
    return 0;
}

// Only the row count matters, so no on_row is passed. A failed statement and an empty result both
// return -1; the printed reply tells them apart, while result gets 0 for both. With print 1,
// result is not written.
int UMverify(INPUT* p, std::string_view statement, const UmBinds& binds, int print, int* result) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    std::string message;
    long rows = 0;
    const int rc = um_run(p, statement, binds, 1, {}, message, &rows);
    const int found = rc == 0 && rows > 0 ? 1 : 0;
    if (print == 1) reply(rc != 0 ? "Error: SQL error\n" : found ? "1\n" : "0\n");
    else if (result) *result = found;
    return found ? 0 : -1;
}

// Keeps the first column of the first row, cut to size bytes; later rows are fetched but ignored.
// No row still returns 0 and leaves out untouched, so a caller must clear out beforehand to
// notice.
int UMfet_sql_value(INPUT* p, std::string_view statement, const UmBinds& binds, std::string& out, std::size_t size) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    std::string message;
    bool first = true;
    auto on_row = [&](const std::vector<std::string>& row) {
        if (!first) return;
        first = false;
        out = row[0].substr(0, size);
    };
    return um_run(p, statement, binds, 1, on_row, message) == 0 ? 0 : -1;
}

// Names are appended to what the vector already holds, and a failure returns -1 without a reply.
int exec_UMsql2(INPUT* p, std::string_view statement, const UmBinds& binds, std::vector<std::string>& names) {
    PrivateCursor cursor(p);
    if (!cursor.open()) return -1;
    std::string message;
    auto on_row = [&](const std::vector<std::string>& row) { names.push_back(row[0]); };
    return run_on(p, cursor.cda(), statement, binds, 1, on_row, {}, message, nullptr) == 0 ? 0 : -1;
}

// Collects names until one equals id1 or id2, which is itself left out. Rows A, B, C with id1 B
// leave A in names and return 2; without a match all three are added and the result is 0.
int exec_UMsql(INPUT* p, std::string_view statement, const UmBinds& binds, std::string_view id1, std::string_view id2,
               std::vector<std::string>& names) {
    PrivateCursor cursor(p);
    if (!cursor.open()) {
        reply("Error: " + message_of(&p->um_lda, &p->um_lda) + "\n");
        return -1;
    }
    std::string message;
    bool stopped = false;
    auto on_row = [&](const std::vector<std::string>& row) {
        if (stopped) return;
        if (row[0] == id1 || row[0] == id2) stopped = true;
        else names.push_back(row[0]);
    };
    if (run_on(p, cursor.cda(), statement, binds, 1, on_row, {}, message, nullptr) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    return stopped ? 2 : 0;
}

// The UPDATE keeps the counter row locked until the transaction ends, and this function does not
// end it: the caller must commit or roll back. A counter at 41 yields "42".
int UM_generate_id(INPUT* p, std::string& out, std::string& message) {
    // The counter row is changed before it is read, so two sessions never get the same id.
    if (um_run(p, "UPDATE QVRPIDS SET NEXTID = NEXTID + 1", {}, 0, {}, message) != 0) return -1;
    // An UPDATE that matches no row still succeeds, so a missing counter row shows only as out
    // staying empty after the read.
    out.clear();
    if (UMfet_sql_value(p, "SELECT NEXTID FROM QVRPIDS", {}, out) != 0 || out.empty()) {
        if (message.empty()) message = "no id counter in the repository";
        return -1;
    }
    return 0;
}

int UM_convert_timebuf(std::string_view stamp, std::string& out) {
    out = stamp_digits(stamp);
    return 0;
}

std::string um_cut_description(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), UM_DESCRIPTION_MAX)));
}

// Expects digits in the order year, month, day, hour, minute: "202403051430" gives "2024/03/05
// 14:30", 16 characters plus the NUL. Missing positions become blanks and anything past the
// twelfth is ignored.
std::string um_show_time(std::string_view d) {
    auto at = [&](std::size_t i) { return i < d.size() ? d[i] : ' '; };
    char out[17];
    std::snprintf(out, sizeof out, "%c%c%c%c/%c%c/%c%c %c%c:%c%c", at(0), at(1), at(2), at(3), at(4), at(5), at(6),
                  at(7), at(8), at(9), at(10), at(11));
    return out;
}

// kind is written only when a suffix is found, so the caller must set its default first. A name
// containing both gets 1, as .csv is tested first.
void get_user_file(INPUT* p, std::string_view name, std::string& owner, std::string& file, int& kind) {
    owner = p->user;
    file = std::string(name);
    if (name.find(".csv") != std::string_view::npos) kind = 1;
    else if (name.find(".xls") != std::string_view::npos) kind = 2;
}
