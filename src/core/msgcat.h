// The message catalog kept inside the run context: one pool of ID=text lines (a message
// file's content or the built-in catalog) and the one result buffer every lookup reuses.
#pragma once

#include <string>

inline constexpr int MSG_RESULT_SIZE = 4096;  // lookups answer at most 4,095 characters
inline constexpr const char* MSG_READY_TAG = "MSGCTX";

struct MessageCatalog {
    std::string tag;             // MSG_READY_TAG while a pool is loaded
    std::string message_file;    // path of the message file asked for
    std::string language_table;  // language table text used (empty when none)
    bool has_language_table = false;
    std::string pool;            // whole catalog text
    int pool_length = 0;
    bool pool_is_builtin = false;  // the pool came from the built-in catalog
    char result[MSG_RESULT_SIZE] = {};
    int result_size = MSG_RESULT_SIZE;
};
