#include "services/form_common.h"

#include "core/creatdir.h"
#include "core/files.h"
#include "core/escape.h"
#include "core/strclean.h"
#include "output/htmlfun.h"
#include "services/forms.h"

std::string definition_line(const char* raw) {
    std::string line(raw);
    const auto lf = line.rfind('\n');
    if (lf != std::string::npos && lf != 0) line.erase(lf);
    return trimmed(line);
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view white = " \t\r\n";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(white);
    return std::string(text.substr(first, last - first + 1));
}

bool put(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::string esc(std::string_view text) { return html_text(text); }

std::string esc_markup(std::string_view text) {
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        append_html_text(out, text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote - from));
        if (quote == std::string_view::npos) return out;
        out += '"';
        from = quote + 1;
    }
}

std::vector<std::string> split_fields(std::string_view text, char sep, int max) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (static_cast<int>(out.size()) < max) {
        const auto at = text.find(sep, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

std::vector<std::string> param_fields(std::string_view entry) {
    if (!entry.empty() && entry.back() == ';') entry.remove_suffix(1);
    return split_fields(entry, ';', PARAM_FIELDS);
}

int FormPage::open(INPUT* p) {
    if (p->compound == 1 && p->compound_out != nullptr) {
        stream_ = p->compound_out;
        compound_ = true;
        return 0;
    }
    if (open_htmlfile(p, file_) != 0) return -1;
    stream_ = file_.get();
    return 0;
}

int FormPage::close(INPUT* p) {
    if (compound_ || !file_) return 0;
    stream_ = nullptr;
    if (file_.close() != 0 && check_error(p) != 0) return -1;
    return 0;
}

FrameName::FrameName(INPUT* p, int sequence) : p_(p) {
    if (p->frame != 1) return;
    saved_ = p->repname;
    p->repname = saved_ + "__" + std::to_string(sequence);
    renamed_ = true;
}

FrameName::~FrameName() {
    if (renamed_) p_->repname = saved_;
}
