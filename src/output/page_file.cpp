/*
 * Turns an errno value from output writing into the run's error message; 0 and EINVAL count as no
 * error.
 */
#include "output/page_file.h"

#include <cerrno>
#include <cstring>

#include "core/input.h"
#include "core/sqmsg.h"

int file_write_error(INPUT* pinput, int err) {
    if (err == 0 || err == EINVAL) return 0;
    if (err == ENOSPC) return set_errmsg(pinput, sqformat(pinput, "SQ0830", {}) + "\n");
    return set_errmsg(pinput, sqformat(pinput, "SQ0831", msg_args(std::strerror(err))) + "\n");
}
