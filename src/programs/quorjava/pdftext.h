// Text of the PDF writer in runs: the glyphs of many cells drawn by one cairo operation, each
// glyph where cairo's own text call would put it. Cairo's cost in a PDF is per operation
// (recording, analysing and replaying each one at the page's end) and its text call looks up
// every character again; a run is one operation, and its characters' glyphs and advances are
// looked up once per font.
#pragma once

#include <cairo.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One font of the document (a face at a size) and its characters' glyphs.
class PdfFont {
public:
    // The face and size cr is set to now; cr's scaled font is the one measured.
    explicit PdfFont(cairo_t* cr);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    bool ok() const { return scaled_ != nullptr; }
    // Sets cr to this font.
    void select(cairo_t* cr) const;

    // The advance of valid UTF-8 text: cairo_text_extents' x_advance. false when cairo cannot
    // map the text.
    bool advance(std::string_view text, double& x_advance);
    // Appends the text's glyphs from (x, y) on, one cluster per character, as cairo_show_text
    // places them after a move to (x, y).
    bool place(std::string_view text, double x, double y, std::vector<cairo_glyph_t>& glyphs,
               std::vector<cairo_text_cluster_t>& clusters);

private:
    struct Glyph {
        unsigned long index = 0;
        double x_advance = 0;
        double y_advance = 0;
        bool known = false;
    };
    // The glyph of the character at text[at] (its UTF-8 length in length); nullptr when cairo
    // maps it to other than one glyph.
    const Glyph* glyph(std::string_view text, std::size_t at, int& length);

    cairo_font_face_t* face_ = nullptr;
    double size_ = 0;
    cairo_scaled_font_t* scaled_ = nullptr;
    std::array<Glyph, 128> ascii_{};
    std::unordered_map<char32_t, Glyph> others_;
};

// Text drawn in runs on one context: cells are added with their font and position, and a run
// is drawn when the font changes or the caller draws anything else (flush first).
class TextRuns {
public:
    explicit TextRuns(cairo_t* cr) : cr_(cr) {}

    // Adds valid UTF-8 text at (x, y) in font. false when the font cannot map it (nothing
    // added; the caller draws it with cairo's own text call).
    bool add(PdfFont& font, std::string_view text, double x, double y);
    // Draws the pending run, if any.
    void flush();
    // The font cr is set to (after a flush: the last run's).
    const PdfFont* font() const { return font_; }
    // Sets cr to font (flushing a run in another font).
    void select(const PdfFont& font);

private:
    cairo_t* cr_;
    const PdfFont* font_ = nullptr;
    std::string text_;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
};
