// The wall clock of the run (output-name stamps, audit times). Tests fix it with the
// environment variable QUORSQL_FIXED_TIME (seconds since the epoch); it changes nothing but
// the time these texts show.
#pragma once

#include <ctime>

std::time_t run_time_now();
