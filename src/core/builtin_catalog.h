// The built-in message catalog: the lines of the shipped English message file, generated at
// build time. Used when no message file can be read.
#pragma once

extern const char* const szErrMsgFile[];
extern const int szErrMsgFileCount;
