// The main database session: log-in with its session set-up, the error text of a failed
// call, the SQL error page, direct execution, log-off, and the per-column text buffers the
// engines fetch beside.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/input.h"

// Room for a described column name (the name buffer holds one more byte for the NUL).
inline constexpr int COLUMN_NAME_ROOM = 33;
// Most select items a query may have.
inline constexpr int MAX_SELECT_ITEMS = 255;
// Most characters of the server's message shown in an error text.
inline constexpr int ERROR_TEXT_SHOWN = 120;
// Most bytes of the server's message kept by execute_sql_direct.
inline constexpr int DIRECT_ERROR_MAX = 255;
// rpt_compatibility bit that leaves the statement off the SQL error page.
inline constexpr int COMPAT_HIDE_SQL = 0x20;

// One select-list column as the database describes it.
struct ColumnDesc {
    int32_t dbsize = 0;        // described size; the engine then sets its fetch width (no NUL)
    int16_t datatype = 0;      // internal type code (1 VARCHAR2, 2 NUMBER, 12 DATE, ...)
    char name[COLUMN_NAME_ROOM + 1] = {};
    int32_t name_length = COLUMN_NAME_ROOM;  // in: room; out: length of the name
    int32_t display_size = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    int16_t null_ok = 0;
};

// One engine's column text buffers: a slot is empty or holds dbsize + 1 bytes.
using ColumnBuffer = std::unique_ptr<char[]>;

// Logs in with user/password[@connect], opens the cursor and sets the session up.
// 0, or -1 with the failure printed and error set.
int oci_connect(INPUT* pinput, unsigned char* hda, std::string_view login);
// Log-out audit record, log-off of both sessions, release of the record; 0.
int disconnect_DB(INPUT* pinput);
// Puts "Error: " and the text of the cursor's last error into errmsg; sets error; 0.
int get_errmsg(INPUT* pinput);
// Runs the two session statements (date format, numeric characters); 0 or -1.
int set_oracle_date_format(INPUT* pinput);
// Runs the database type's option file "<home>/drovenix/admin/<type>.cfg"; 0.
int setDBOption(INPUT* pinput);
// Parses and executes one statement on the cursor. 0, or -1 with the server's message
// (without "Error: ") in errmsg and error set.
int execute_sql_direct(INPUT* pinput, std::string_view statement);
// Hook the engines call after the SELECT guard and before parsing; leaves sql as it is. 0.
int rebuild_sql(INPUT* pinput);
// One zeroed buffer of dbsize + 1 bytes per column for the first count slots. 0, or -1
// after printing SQ1202 (the slots filled so far stay filled).
int alloc_column_memory(INPUT* pinput, int count, std::span<ColumnBuffer> buffers,
                        std::span<const ColumnDesc> columns);
// Copies a column value into a buffer of room bytes, the NUL included, cut to fit. A value
// that does not fit means two buffers were sized apart: the assert stops there.
void copy_column_value(char* to, std::size_t room, std::string_view from);
// Releases every filled slot among the first count; returns count.
int free_column_memory(int count, std::span<ColumnBuffer> buffers);
// Interrupts the running database call. Async-signal-safe: only sets the layer's
// interrupt flag; no stdio, no allocation.
void interrupt_session(INPUT* pinput);
