// The page a failed SELECT leaves for the caller: the statement and the server's message.
#pragma once

#include "core/input.h"

// Writes the SQL error page "<dochome>/drovenix/tmp/<repname>.html" for the failed
// statement in sql and prints its "htmlfile=" line; nothing at all in quiet mode (seterr).
void sql_error(INPUT* pinput);
