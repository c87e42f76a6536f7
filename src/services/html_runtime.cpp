#include "services/forms.h"

void init_html_runtime(HtmlRuntime* runtime) { *runtime = HtmlRuntime{}; }
