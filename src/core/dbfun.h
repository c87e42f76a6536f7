// The main database session: log-in, log-off and the interrupt used by the signal handler.
#pragma once

#include <string_view>

#include "core/input.h"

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
// Interrupts the running database call. Async-signal-safe: only sets the layer's
// interrupt flag; no stdio, no allocation.
void interrupt_session(INPUT* pinput);
