// Scripts of the outside generators: the head every generated script starts with.
#include "analysis/image.h"

#include "core/shell.h"

int set_java_path(FILE* script, std::string_view folder, std::string_view language) {
    write_script_head(script, folder, language);
    return 0;
}
