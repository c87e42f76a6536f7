// The repository session (user management, file registration).
#pragma once

#include "core/input.h"

// Opens the repository session with the stored login; 0 (prints "Connected") or -1.
int UMconnect(INPUT* pinput);
