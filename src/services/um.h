// The repository session (user management, file registration).
#pragma once

#include "core/input.h"

// Opens the repository session with the stored login; 0 (prints "Connected") or -1.
int UMconnect(INPUT* pinput);
// The repository listing of the "all-" commands (kind by state); the number of items listed.
int get_UMfiles(INPUT* pinput);
// The child outputs of a published object.
int get_UMchild(INPUT* pinput, const char* object);
