// Array fetches of text columns on the session's cursor, as the catalog and value lists
// use them: one buffer per column holding `rows` elements of `width` bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <oci7.h>

class ArrayFetch {
public:
    ArrayFetch(Cda* cda, int columns, int rows, int width);
    // Defines the columns 1..columns as NUL-terminated texts. 0, or the layer's code.
    int define();
    // Fetches the next array: the number of rows that arrived (>= 0) with last set when
    // no further array follows, or -1 on an error (the cursor's return code tells it).
    int next(bool& last);
    // The value of a column (from 0) in a row of the current array; empty for NULL.
    std::string_view value(int row, int column) const;
    bool is_null(int row, int column) const;

private:
    Cda* cda_;
    int columns_;
    int rows_;
    int width_;
    std::vector<char> data_;
    std::vector<int16_t> indicators_;
    std::vector<uint16_t> lengths_;
    std::vector<uint16_t> codes_;
};

// Named text values for a statement's placeholders; the texts live as long as the object,
// since the layer reads bound buffers when the statement executes.
class TextBinds {
public:
    void add(std::string name, std::string_view value);
    // Binds every value on the cursor. 0, or the layer's code.
    int bind(Cda* cda);

private:
    std::vector<std::pair<std::string, std::string>> values_;
};
