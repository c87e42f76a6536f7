// The PDF writer's text runs: each glyph where cairo's own text call puts it, and a page drawn
// in runs the same as one drawn cell by cell.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdftext.h"

namespace {

class CairoText : public ::testing::Test {
protected:
    // Runs after the test body, when its surfaces, contexts and fonts are gone: cairo allows this
    // reset only while none of its objects is alive. FcFini comes second, as cairo's cached fonts
    // hold fontconfig data.
    void TearDown() override {
        // The font caches are process-wide; releasing them keeps leak checkers quiet.
        cairo_debug_reset_static_data();
        FcFini();
    }
};

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
using Context = std::unique_ptr<cairo_t, void (*)(cairo_t*)>;

// An A4 page in points whose output is thrown away. The callback reports success, since any other
// status would put the surface into an error state, and it captures nothing, so it converts to the
// plain function pointer cairo takes.
Surface pdf_surface() {
    const cairo_write_func_t discard = [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; };
    return Surface(cairo_pdf_surface_create_for_stream(discard, nullptr, 595.276, 841.89), &cairo_surface_destroy);
}

// Texts as the writer passes them: valid UTF-8, characters the font lacks included.
const std::vector<std::string> TEXTS = {
    "Region 17",
    "1,234,567.89",
    "Caf\xc3\xa9 na\xc3\xafve Stra\xc3\x9f" "e",
    "\xe2\x82\xac 12.50",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",            // not in the face: its missing glyph
    "\xf0\x9f\x98\x80 smile",                          // four bytes
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",                // right to left
    "tab\there \x7f",
    "W",
};

}  // namespace

// Equality is exact, with no tolerance, so advance() and place() have to match cairo's arithmetic
// to the last bit, rounding included.
TEST_F(CairoText, GlyphsAndAdvancesAreCairosOwn) {
    Surface surface = pdf_surface();
    Context cr(cairo_create(surface.get()), &cairo_destroy);
    struct Font {
        cairo_font_weight_t weight;
        double size;
    } fonts[] = {{CAIRO_FONT_WEIGHT_NORMAL, 9}, {CAIRO_FONT_WEIGHT_BOLD, 6.5}, {CAIRO_FONT_WEIGHT_BOLD, 13}};
    // Points off cairo's 1/256 grid, on it, and halfway between two of its steps.
    const double points[][2] = {{40, 94.725}, {146.94691358, 68.625}, {36 + 3.0 / 512, 100.5 + 1.0 / 512}, {0, 0}};
    for (const Font& f : fonts) {
        cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, f.weight);
        cairo_set_font_size(cr.get(), f.size);
        // Built from the context's current font, so face and size have to be set first.
        PdfFont font(cr.get());
        ASSERT_TRUE(font.ok());
        for (const std::string& text : TEXTS) {
            for (const auto& p : points) {
                SCOPED_TRACE(text + " at " + std::to_string(p[0]) + "," + std::to_string(p[1]) + " size " +
                             std::to_string(f.size));
                cairo_text_extents_t e;
                cairo_text_extents(cr.get(), text.c_str(), &e);
                // A value the font cannot return for these texts, so an advance() that succeeds
                // without setting it is noticed.
                double advance = -1;
                ASSERT_TRUE(font.advance(text, advance));
                EXPECT_EQ(advance, e.x_advance);

                // What cairo_show_text draws after a move to the point.
                cairo_move_to(cr.get(), p[0], p[1]);
                // cairo keeps path points in steps of 1/256, so the point read back can differ
                // from the one given: 94.725 is 24249.6 steps and comes back as 24250 steps,
                // 94.7265625. The expected glyphs start from there.
                double x = 0, y = 0;
                cairo_get_current_point(cr.get(), &x, &y);
                cairo_new_path(cr.get());
                cairo_glyph_t* expected = nullptr;
                int count = 0;
                cairo_text_cluster_t* expected_clusters = nullptr;
                int cluster_count = 0;
                cairo_text_cluster_flags_t flags{};
                // Given null arrays and zero counts, cairo allocates both results itself; they go
                // back through its own free calls below.
                ASSERT_EQ(cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr.get()), x, y, text.data(),
                                                           static_cast<int>(text.size()), &expected, &count,
                                                           &expected_clusters, &cluster_count, &flags),
                          CAIRO_STATUS_SUCCESS);
                std::vector<cairo_glyph_t> glyphs;
                std::vector<cairo_text_cluster_t> clusters;
                // Gets the point as given, not the x and y read back, so place() has to do the
                // rounding to cairo's grid itself.
                ASSERT_TRUE(font.place(text, p[0], p[1], glyphs, clusters));
                // Stops the test when the counts differ, as the loop would otherwise index past
                // the end of a shorter vector.
                ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i) {
                    EXPECT_EQ(glyphs[i].index, expected[i].index) << i;
                    EXPECT_EQ(glyphs[i].x, expected[i].x) << i;
                    EXPECT_EQ(glyphs[i].y, expected[i].y) << i;
                }
                ASSERT_EQ(clusters.size(), static_cast<std::size_t>(cluster_count));
                for (int i = 0; i < cluster_count; ++i) {
                    EXPECT_EQ(clusters[i].num_bytes, expected_clusters[i].num_bytes) << i;
                    EXPECT_EQ(clusters[i].num_glyphs, expected_clusters[i].num_glyphs) << i;
                }
                // Zero means the clusters run forward through the glyphs, for the right-to-left
                // text too. place() hands back no flags, so its clusters can only be read in that
                // order.
                EXPECT_EQ(flags, 0);
                cairo_glyph_free(expected);
                cairo_text_cluster_free(expected_clusters);
            }
        }
    }
    // A cairo context keeps its first error, so this one check covers the calls made on it above.
    EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
}

// Cells in two fonts, a grey band between them and a clipped cell, drawn once in runs and once
// a cell at a time with cairo's text call: the same pixels.
TEST_F(CairoText, RunsDrawWhatCellByCellDraws) {
    constexpr int WIDTH = 400, HEIGHT = 140;
    struct Cell {
        bool bold;
        double x, y;
        const char* text;
        bool band_before;  // a filled rectangle under the cell, drawn before it
        bool clipped;      // drawn inside a clip narrower than its text
    };
    const std::vector<Cell> cells = {
        {true, 10.3, 20.7, "Region", false, false},
        {true, 120.1, 20.7, "Amount", false, false},
        {false, 10.3, 40.2, "Europe \xe2\x82\xac", false, false},
        {false, 150.77, 40.2, "1,234.50", false, false},
        {false, 10.3, 60.9, "A long value the column cuts", false, true},
        {false, 150.77, 60.9, "99.00", false, false},
        {true, 10.3, 81.1, "Sum of Region Europe", true, false},
        {true, 150.2, 81.1, "1,333.50", false, false},
        {false, 10.3, 101.6, "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", false, false},
    };
    // Draws the cells on a fresh image and returns its pixels. With runs set, the text goes
    // through TextRuns and may wait there until flush(); otherwise each cell is drawn at once. The
    // bands and clips are the same code for both.
    auto draw = [&](bool runs) {
        Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT), &cairo_surface_destroy);
        Context cr(cairo_create(surface.get()), &cairo_destroy);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        // Each PdfFont is built right after its face is selected, as it takes the font the context
        // has at that moment. The size of 9 set here stays in force for the normal face.
        cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr.get(), 9);
        PdfFont bold(cr.get());
        cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        PdfFont normal(cr.get());
        TextRuns text(cr.get());
        for (const Cell& c : cells) {
            PdfFont& font = c.bold ? bold : normal;
            if (c.band_before) {
                // Text still waiting has to be drawn before the band, or it would land on top of
                // it. The band for the row at 81.1 spans 57.1 to 84.1 and so covers part of the
                // row at 60.9.
                text.flush();
                cairo_set_source_rgb(cr.get(), 0.85, 0.85, 0.85);
                cairo_rectangle(cr.get(), 5, c.y - 24, 300, 27);  // over the row above's descenders too
                cairo_fill(cr.get());
                // Back to black, or the text that follows would be drawn in the band's grey.
                cairo_set_source_rgb(cr.get(), 0, 0, 0);
            }
            if (runs) text.select(font);
            else font.select(cr.get());
            if (c.clipped) {
                // Draws the waiting cells before the clip is set, so that it cannot cut them.
                text.flush();
                cairo_save(cr.get());
                cairo_rectangle(cr.get(), c.x, c.y - 10, 60, 13);
                cairo_clip(cr.get());
            }
            if (runs) {
                EXPECT_TRUE(text.add(font, c.text, c.x, c.y)) << c.text;
            } else {
                cairo_move_to(cr.get(), c.x, c.y);
                cairo_show_text(cr.get(), c.text);
            }
            if (c.clipped) {
                // Draws the clipped cell while the clip still holds; after the restore its text
                // would run past the 60 units of the box.
                text.flush();
                cairo_restore(cr.get());
            }
        }
        text.flush();
        // cairo may hold drawing back, so the surface has to be flushed before its memory is read
        // directly.
        cairo_surface_flush(surface.get());
        EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        // Copies the pixels, as the surface is destroyed on return. The size uses cairo's stride,
        // the real length of a row in memory: 400 pixels of 4 bytes make 1,600 bytes, or 224,000
        // for 140 rows.
        return std::string(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())) * HEIGHT);
    };
    const std::string by_cell = draw(false);
    const std::string in_runs = draw(true);
    // A new image is all zero bytes, so a nonzero one proves that something was drawn; two blank
    // images would pass the comparison below.
    EXPECT_NE(by_cell.find_first_not_of('\0'), std::string::npos) << "nothing drawn";
    // Compared inside EXPECT_TRUE, so a failure does not print both pixel strings.
    EXPECT_TRUE(by_cell == in_runs);
}
