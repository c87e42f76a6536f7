// The text of a number as the pages show it by a number format: sign, currency sign, digits
// grouped by thousands, decimals. One routine for the engine's pages and for the report-file
// generator, which links this unit without the rest of the engine.
#pragma once

#include <string>
#include <string_view>

// Currency sign texts by code (index 0 and codes outside 1..6: none); utf8 chooses the euro
// sign's UTF-8 form over its legacy byte.
std::string_view currency_sign(int code, bool utf8);

// value with precision decimals, grouping 1 ("1,234.5") or 2 ("1.234,5") or none, and the
// currency sign of code currency, into out. false with out emptied when the precision is
// negative or the value is not a finite number.
bool number_text(double value, int precision, int grouping, int currency, bool utf8, std::string& out);
