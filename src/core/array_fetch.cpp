/*
 * Reads query rows in arrays and binds text values for placeholders. define() ties the column
 * buffers to the cursor, then repeated next() calls refill them, and value() and is_null() read
 * the latest array. Buffers run column by column: with 500 rows, row 3 of column 1 is element 503.
 * A view from value() is overwritten by the next fetch.
 */
#include "core/array_fetch.h"

ArrayFetch::ArrayFetch(Cda* cda, int columns, int rows, int width)
    : cda_(cda),
      columns_(columns),
      rows_(rows),
      width_(width),
      data_(static_cast<std::size_t>(columns) * rows * width, '\0'),
      indicators_(static_cast<std::size_t>(columns) * rows, 0),
      lengths_(static_cast<std::size_t>(columns) * rows, 0),
      codes_(static_cast<std::size_t>(columns) * rows, 0) {}

int ArrayFetch::define() {
    for (int c = 0; c < columns_; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * rows_;
        const int rc = odefin(cda_, c + 1, &data_[at * width_], width_, OCI_EXT_STRING, -1, &indicators_[at],
                              nullptr, -1, -1, &lengths_[at], &codes_[at]);
        if (rc != 0) return rc;
    }
    return 0;
}

int ArrayFetch::next(bool& last) {
    const uint32_t before = cda_->rpc;
    const int rc = ofen(cda_, rows_);
    // rpc counts over the whole cursor, so the difference is this call's share: 1203 rows in
    // arrays of 500 end with 1203 - 1000 = 203.
    const int arrived = static_cast<int>(cda_->rpc - before);
    if (rc == 0) {
        last = false;
        return rows_;
    }
    if (cda_->rc == OCI_NO_DATA) {
        last = true;
        return arrived;
    }
    // A truncated value is no error: the array came whole.
    if (cda_->rc == 0 || cda_->rc == OCI_TRUNCATED) {
        last = false;
        return rows_;
    }
    return -1;
}

std::string_view ArrayFetch::value(int row, int column) const {
    const std::size_t at = static_cast<std::size_t>(column) * rows_ + row;
    if (indicators_[at] == -1) return {};
    return std::string_view(&data_[at * width_]);
}

bool ArrayFetch::is_null(int row, int column) const {
    return indicators_[static_cast<std::size_t>(column) * rows_ + row] == -1;
}

void TextBinds::add(std::string name, std::string_view value) { values_.emplace_back(std::move(name), value); }

int TextBinds::bind(Cda* cda) {
    for (auto& [name, value] : values_) {
        // The length includes the closing NUL. Finish add() before bind(): a growing values_ can
        // move texts away from their bound addresses.
        const int rc = obndra(cda, name.c_str(), -1, value.data(), static_cast<int>(value.size()) + 1, OCI_EXT_STRING,
                              -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
        if (rc != 0) return rc;
    }
    return 0;
}
