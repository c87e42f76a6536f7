// The main configuration file of the installation.
#pragma once

#include "core/input.h"

// Sets the configuration fields' defaults, reads "<home>/drovenix/admin/vembsql.cfg" and
// checks the required settings. Returns only when they are present; otherwise prints the
// message frame and ends the process with status 1.
void init_param(INPUT* pinput);
