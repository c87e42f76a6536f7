// Result delivery of a run: the result page copied to standard output, and the mail to the
// recipients of a batch run.
#pragma once

#include <string_view>

#include "core/input.h"

// Copies the temporary result page of the run to standard output; 0.
int send_result(INPUT* pinput);
// Mails the outcome of a batch run to the recipients; 0.
int send_mail(INPUT* pinput, std::string_view recipients);
