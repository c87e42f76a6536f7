/*
 * Turns text into positioned glyphs and gathers them until the font changes or the caller flushes.
 * TextRuns::add selects the font, then has PdfFont::place append to the pending glyphs and
 * clusters, and adds the bytes to the pending text only if that worked. The three buffers describe
 * one run and must stay in step, since flush hands them to cairo together.
 */
#include "pdftext.h"

#include <cmath>

namespace {

// Cairo keeps a path's current point in 24.8 fixed point (rounded to the nearest, ties to
// even): its text call starts at the point so kept, not at the one asked for.
double on_point_grid(double v) { return std::nearbyint(v * 256.0) / 256.0; }

// The UTF-8 length of the sequence led by byte b (the text is valid UTF-8).
int sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    return 4;
}

}  // namespace

// Holds its own references to face and scaled font, so both outlive later font changes on cr. On a
// cairo error the pointers stay null, and advance and place then return false.
PdfFont::PdfFont(cairo_t* cr) {
    cairo_font_face_t* face = cairo_get_font_face(cr);
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    size_ = m.xx;
    face_ = cairo_font_face_reference(face);
    scaled_ = cairo_scaled_font_reference(scaled);
}

PdfFont::~PdfFont() {
    if (scaled_ != nullptr) cairo_scaled_font_destroy(scaled_);
    if (face_ != nullptr) cairo_font_face_destroy(face_);
}

void PdfFont::select(cairo_t* cr) const {
    cairo_set_font_face(cr, face_);
    cairo_set_font_size(cr, size_);
}

const PdfFont::Glyph* PdfFont::glyph(std::string_view text, std::size_t at, int& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = sequence_length(lead);
    if (at + static_cast<std::size_t>(length) > text.size()) return nullptr;
    Glyph* g = nullptr;
    if (lead < 0x80) {
        g = &ascii_[lead];
    } else {
        // Keeps the lead byte's payload bits, then adds six from each following byte: C3 A9 gives
        // 3, then 3 * 64 + 41 = 233, which is U+00E9.
        char32_t cp = lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        // Growth of an unordered_map does not move its elements, so glyph pointers handed out
        // earlier stay valid.
        g = &others_[cp];
    }
    if (g->known) return g;
    // Cairo maps each character on its own (no shaping in its text call), so one character's
    // glyph and advance hold wherever it stands.
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t s = cairo_scaled_font_text_to_glyphs(scaled_, 0, 0, text.data() + at, length, &glyphs,
                                                              &count, nullptr, nullptr, nullptr);
    // A failed look-up leaves known false, so it is not cached and the next call asks cairo again.
    if (s == CAIRO_STATUS_SUCCESS && count == 1) {
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(scaled_, glyphs, 1, &e);
        g->index = glyphs[0].index;
        g->x_advance = e.x_advance;
        g->y_advance = e.y_advance;
        g->known = cairo_scaled_font_status(scaled_) == CAIRO_STATUS_SUCCESS;
    }
    cairo_glyph_free(glyphs);
    return g->known ? g : nullptr;
}

bool PdfFont::advance(std::string_view text, double& x_advance) {
    if (scaled_ == nullptr) return false;
    double x = 0;
    int length = 0;
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(length)) {
        const Glyph* g = glyph(text, at, length);
        if (g == nullptr) return false;
        x += g->x_advance;
    }
    x_advance = x;
    return true;
}

bool PdfFont::place(std::string_view text, double x, double y, std::vector<cairo_glyph_t>& glyphs,
                    std::vector<cairo_text_cluster_t>& clusters) {
    if (scaled_ == nullptr) return false;
    const std::size_t glyphs_before = glyphs.size();
    const std::size_t clusters_before = clusters.size();
    // Only the start is rounded, not the advances added later: 10.3 * 256 = 2636.8 becomes 2637,
    // so x starts at 10.30078125.
    x = on_point_grid(x);
    y = on_point_grid(y);
    int length = 0;
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(length)) {
        const Glyph* g = glyph(text, at, length);
        if (g == nullptr) {
            // Drops the glyphs already placed for this text but keeps those of earlier texts in
            // the run.
            glyphs.resize(glyphs_before);
            clusters.resize(clusters_before);
            return false;
        }
        glyphs.push_back(cairo_glyph_t{g->index, x, y});
        // The cluster byte lengths must add up to the text's length, which is why add appends the
        // same text.
        clusters.push_back(cairo_text_cluster_t{length, 1});
        x += g->x_advance;
        y += g->y_advance;
    }
    return true;
}

bool TextRuns::add(PdfFont& font, std::string_view text, double x, double y) {
    // Must come before place: a font change flushes here, while the buffers still hold only the
    // old font's glyphs.
    select(font);
    if (!font.place(text, x, y, glyphs_, clusters_)) return false;
    text_.append(text);
    return true;
}

void TextRuns::flush() {
    if (glyphs_.empty()) return;
    cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
    text_.clear();
    glyphs_.clear();
    clusters_.clear();
}

void TextRuns::select(const PdfFont& font) {
    // Fonts are compared by address, so a PdfFont must stay alive and in place while it is
    // selected here.
    if (font_ == &font) return;
    // The old run is drawn before cr changes, as cairo draws glyphs in the font set at that
    // moment.
    flush();
    font.select(cr_);
    font_ = &font;
}
