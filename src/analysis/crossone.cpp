// The one-axis cross-tab: no row dimensions, the measures as rows and the values of the last
// column dimension as columns.
#include "analysis/cross.h"
#include "core/sqmsg.h"

int build_one_dim_crosstab(PageSet&, std::FILE*, long long, INPUT* pinput, int, const std::string&) {
    return set_errmsg(pinput, "Error: a cross-tab without row dimensions is not available\n");
}
