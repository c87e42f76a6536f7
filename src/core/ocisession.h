// The main database session's two call-layer areas, kept in one block that the run
// context owns for the whole run.
#pragma once

#include <oci7.h>

struct OciSession {
    Lda lda{};  // logon data area
    Cda cda{};  // the one cursor every statement of the run is parsed on
};
static_assert(sizeof(OciSession) == 128, "logon area followed by cursor area, 64 bytes each");
