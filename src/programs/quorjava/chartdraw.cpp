// Drawing of a chart picture with libgd: title, value axis with ticks in the chart's number
// format, category labels, the bars, lines, areas or pie slices, and a legend below. The 3-D
// engine adds a shaded depth to bars and pies.
#include <gd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/outfile.h"
#include "plotengine.h"

namespace {

constexpr const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr double TITLE_POINTS = 12.0;
constexpr double LABEL_POINTS = 8.0;
// Both the slanted sides of a bar and the thickness of a pie use this; the plot area is reduced by
// it so that the added depth stays inside.
constexpr int DEPTH = 8;  // the 3-D engine's depth in pixels
constexpr int PAD = 10;
constexpr int SWATCH = 10;
// The aim, not the exact number: range() rounds the step up and then widens the ends to whole
// steps. Values from -1 to 9 give a step of 2 and an axis from -2 to 10, which is six steps.
constexpr int TICKS = 5;

// The order matters: bars, slices and legend swatches all pick their colour by position in this
// table, so they agree only while they index it the same way.
constexpr unsigned char PALETTE[][3] = {
    {70, 110, 180}, {220, 60, 50},  {80, 170, 80},  {240, 170, 30}, {140, 90, 170}, {60, 180, 190},
    {200, 110, 60}, {230, 120, 170}, {120, 120, 120}, {170, 190, 40}, {30, 70, 120},  {150, 40, 40},
};
constexpr int PALETTE_SIZE = static_cast<int>(sizeof PALETTE / sizeof PALETTE[0]);

struct ImageDeleter {
    void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// Lays out and paints one chart on an image it does not own. draw() sets the plot edges and the
// value range first; y_of() and the drawing methods read them and are wrong before that. The chart
// is held by reference, so it must outlive the canvas.
class Canvas {
public:
    Canvas(const ChartData& c, gdImagePtr im) : c_(c), im_(im) {
        // White comes first because gd takes the first colour allocated in a palette image as its
        // background. With three shades for each palette entry, 39 of the 256 possible colours are
        // used.
        white_ = gdImageColorAllocate(im_, 255, 255, 255);
        black_ = gdImageColorAllocate(im_, 0, 0, 0);
        grid_ = gdImageColorAllocate(im_, 215, 215, 215);
        for (int i = 0; i < PALETTE_SIZE; ++i) {
            int r, g, b;
            chart_colour(i, r, g, b);
            fill_.push_back(gdImageColorAllocate(im_, r, g, b));
            // Two thirds of the front colour for the side and 50 more per channel for the lid,
            // capped at 255: 70, 110, 180 gives 46, 73, 120 and 120, 160, 230.
            side_.push_back(gdImageColorAllocate(im_, r * 2 / 3, g * 2 / 3, b * 2 / 3));
            lid_.push_back(gdImageColorAllocate(im_, std::min(255, r + 50), std::min(255, g + 50), std::min(255, b + 50)));
        }
    }
    int draw(std::string& error);

private:
    // Text extent; false when the font cannot be used.
    bool measure(const std::string& text, double points, bool bold, int& w, int& h) {
        int box[8];
        // Without an image gd only computes the bounding box. It returns null on success and a
        // message otherwise, which is kept for draw() to report.
        char* e = gdImageStringFT(nullptr, box, black_, const_cast<char*>(bold ? FONT_BOLD : FONT), points, 0.0, 0, 0,
                                  const_cast<char*>(text.c_str()));
        if (e != nullptr) {
            font_error_ = e;
            return false;
        }
        // The box holds x, y pairs from the lower left corner anticlockwise, so this is lower
        // right minus lower left, and the height is lower left minus upper left.
        w = box[2] - box[0];
        h = box[1] - box[7];
        return true;
    }
    // Text with its top-left corner at x, y (or centred on x).
    void text(const std::string& t, int x, int y, double points, bool bold, int colour, bool centred = false) {
        int w = 0, h = 0;
        if (!measure(t, points, bold, w, h)) return;
        if (centred) x -= w / 2;
        int box[8];
        // gd places text by its baseline, not its top, so y is moved down by about the font's
        // height in pixels: 10 for 8 points, 15 for 12.
        gdImageStringFT(im_, box, colour, const_cast<char*>(bold ? FONT_BOLD : FONT), points, 0.0, x,
                        y + static_cast<int>(points * 1.33), const_cast<char*>(t.c_str()));
    }
    int colour_index(std::size_t series, std::size_t category) const {
        const std::size_t i = one_series() ? category : series;
        return static_cast<int>(i % static_cast<std::size_t>(PALETTE_SIZE));
    }
    // A lone series of bars or slices is coloured by category, as one colour for everything would
    // tell nothing. A line or an area is one shape, so it keeps the colour of its series.
    bool one_series() const { return c_.series.size() == 1 && c_.kind != ChartKind::line && c_.kind != ChartKind::area; }
    // Pixel rows grow downwards, so the fraction is taken off the bottom. With an axis from 0 to
    // 100 between rows 20 and 220, the value 25 lands on row 170. high_ must be above low_, which
    // range() ensures.
    int y_of(double v) const {
        const double f = (v - low_) / (high_ - low_);
        return bottom_ - static_cast<int>(std::lround(f * (bottom_ - top_)));
    }
    void range();
    void axes();
    void bars(bool stacked);
    void lines(bool area);
    void pie();
    int legend_height();
    void legend(int y);
    void box(int x0, int y0, int x1, int y1, int colour_i);

    const ChartData& c_;
    gdImagePtr im_;
    int white_, black_, grid_;
    std::vector<int> fill_, side_, lid_;
    std::string font_error_;
    // The plot rectangle in pixels; top_edge_ is the row below the title, and top_ lies DEPTH
    // lower for the 3-D engine.
    int left_ = 0, right_ = 0, top_edge_ = 0, top_ = 0, bottom_ = 0;
    double low_ = 0, high_ = 1, step_ = 1;
};

// Finds the axis ends and a step of 1, 2, 5 or 10 times a power of ten. A largest value of 230
// with none below zero gives raw 46, mag 10 and f 4.6, hence a step of 50 and an axis from 0 to
// 250.
void Canvas::range() {
    // Starting both at zero keeps the zero line on the axis, which bars and areas are drawn from.
    double lo = 0, hi = 0;
    const std::size_t n = c_.categories.size();
    for (std::size_t k = 0; k < n; ++k) {
        double pos = 0, neg = 0;
        for (const auto& s : c_.values) {
            const double v = s[k];
            // Stacked values reach as far as their sums, so positive and negative ones are
            // totalled apart for each category.
            if (c_.kind == ChartKind::stacked || c_.kind == ChartKind::area) (v >= 0 ? pos : neg) += v;
            else {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        }
        hi = std::max(hi, pos);
        lo = std::min(lo, neg);
    }
    // With all values zero the span would be zero and its logarithm unusable; the axis then runs
    // from 0 to 1.
    if (hi - lo <= 0) hi = lo + 1;
    const double raw = (hi - lo) / TICKS;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    step_ = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * mag;
    low_ = std::floor(lo / step_) * step_;
    high_ = std::ceil(hi / step_) * step_;
    if (high_ <= low_) high_ = low_ + step_;
}

void Canvas::axes() {
    // The extra half step keeps the top tick when repeated adding has left v slightly above high_.
    // draw() measures the same ticks with the same loop to size the left margin, so the two must
    // change together.
    for (double v = low_; v <= high_ + step_ / 2; v += step_) {
        const int y = y_of(v);
        gdImageLine(im_, left_, y, right_, y, grid_);
        const std::string t = chart_number_text(v, c_.format_code, c_.pattern);
        int w = 0, h = 0;
        if (measure(t, LABEL_POINTS, false, w, h)) text(t, left_ - 6 - w, y - h / 2 - 2, LABEL_POINTS, false, black_);
    }
    gdImageLine(im_, left_, top_, left_, bottom_, black_);
    gdImageLine(im_, left_, y_of(0), right_, y_of(0), black_);
    const int n = static_cast<int>(c_.categories.size());
    const double slot = static_cast<double>(right_ - left_) / n;
    int widest = 0;
    for (const std::string& t : c_.categories) {
        int w = 0, h = 0;
        if (measure(t, LABEL_POINTS, false, w, h)) widest = std::max(widest, w);
    }
    // Labels that do not fit their slot are thinned to every step-th, so that each one shown
    // is whole; only a label wider than the whole axis is shortened.
    const int step = category_label_step(widest, slot, n);
    for (int k = 0; k < n; k += step) {
        std::string t = c_.categories[static_cast<std::size_t>(k)];
        int w = 0, h = 0;
        while (t.size() > 1 && measure(t, LABEL_POINTS, false, w, h) && w > slot * step - 2) t.pop_back();
        text(t, left_ + static_cast<int>(slot * (k + 0.5)), bottom_ + 4, LABEL_POINTS, false, black_, true);
    }
}

// Paints a bar's front between two corners in either vertical order, since a negative value has
// its end below the zero line. The 3-D engine then adds a darker side to the right and a lighter
// lid, both shifted up and right by DEPTH.
void Canvas::box(int x0, int y0, int x1, int y1, int i) {
    if (y0 > y1) std::swap(y0, y1);
    gdImageFilledRectangle(im_, x0, y0, x1, y1, fill_[static_cast<std::size_t>(i)]);
    if (!c_.three_d) return;
    gdPoint side[4] = {{x1 + 1, y0}, {x1 + 1 + DEPTH, y0 - DEPTH}, {x1 + 1 + DEPTH, y1 - DEPTH}, {x1 + 1, y1}};
    gdImageFilledPolygon(im_, side, 4, side_[static_cast<std::size_t>(i)]);
    gdPoint lid[4] = {{x0, y0 - 1}, {x0 + DEPTH, y0 - 1 - DEPTH}, {x1 + 1 + DEPTH, y0 - 1 - DEPTH}, {x1 + 1, y0 - 1}};
    gdImageFilledPolygon(im_, lid, 4, lid_[static_cast<std::size_t>(i)]);
}

void Canvas::bars(bool stacked) {
    const std::size_t n = c_.categories.size(), s = c_.series.size();
    // The 3-D engine gives up DEPTH pixels on the right, where the side of the last bar goes.
    const double slot = static_cast<double>(right_ - left_ - (c_.three_d ? DEPTH : 0)) / static_cast<double>(n);
    // Bars fill 70% of a slot and the rest is the gap. In a slot of 100 two series get 35 each,
    // starting 15 and 50 into it.
    const double group = slot * 0.7;
    const double width = stacked ? group : group / static_cast<double>(s);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = left_ + slot * static_cast<double>(k) + (slot - group) / 2;
        double pos = 0, neg = 0;
        for (std::size_t j = 0; j < s; ++j) {
            const double v = c_.values[j][k];
            double from = 0, to = v;
            if (stacked) {
                // Positive values pile up and negative ones pile down from zero: 3, -2, 4 gives
                // boxes 0 to 3, 0 to -2 and 3 to 7.
                double& acc = v >= 0 ? pos : neg;
                from = acc;
                acc += v;
                to = acc;
            }
            const double x0 = stacked ? x : x + width * static_cast<double>(j);
            // Rectangles include their last column, so one is taken off to keep neighbouring bars
            // from overlapping.
            box(static_cast<int>(x0), y_of(to), static_cast<int>(x0 + width) - 1, y_of(from), colour_index(j, k));
        }
    }
}

void Canvas::lines(bool area) {
    const std::size_t n = c_.categories.size(), s = c_.series.size();
    const double slot = static_cast<double>(right_ - left_) / static_cast<double>(n);
    // The middle of the slot, where axes() centres the category's label.
    auto x_of = [&](std::size_t k) { return left_ + static_cast<int>(slot * (static_cast<double>(k) + 0.5)); };
    if (area) {
        // Stacked areas, the last series on top, drawn from the top down so each stays visible.
        std::vector<std::vector<double>> tops(s, std::vector<double>(n, 0.0));
        for (std::size_t k = 0; k < n; ++k) {
            double acc = 0;
            // Running totals: values 3 and 4 give tops of 3 and 7.
            for (std::size_t j = 0; j < s; ++j) tops[j][k] = acc += c_.values[j][k];
        }
        for (std::size_t j = s; j-- > 0;) {
            std::vector<gdPoint> pts;
            for (std::size_t k = 0; k < n; ++k) pts.push_back({x_of(k), y_of(tops[j][k])});
            // Closes the polygon along the zero line; the lower series painted later cover what is
            // not this one's share.
            pts.push_back({x_of(n - 1), y_of(0)});
            pts.push_back({x_of(0), y_of(0)});
            gdImageFilledPolygon(im_, pts.data(), static_cast<int>(pts.size()), fill_[colour_index(j, 0)]);
        }
        return;
    }
    // The thickness stays with the image, so it is put back to 1 at the end.
    gdImageSetThickness(im_, 2);
    for (std::size_t j = 0; j < s; ++j) {
        const int colour = fill_[colour_index(j, 0)];
        for (std::size_t k = 0; k < n; ++k) {
            const int x = x_of(k), y = y_of(c_.values[j][k]);
            if (k > 0) gdImageLine(im_, x_of(k - 1), y_of(c_.values[j][k - 1]), x, y, colour);
            // A five-pixel marker, which also makes a series with a single category visible.
            gdImageFilledRectangle(im_, x - 2, y - 2, x + 2, y + 2, colour);
        }
    }
    gdImageSetThickness(im_, 1);
}

void Canvas::pie() {
    // The first series, one slice per category; negative values have no slice.
    const std::vector<double>& v = c_.values[0];
    double total = 0;
    for (double x : v) total += std::max(0.0, x);
    // The 3-D pie's rim hangs DEPTH below its top face, so the face is raised by half of that to
    // centre the whole.
    const int cx = (left_ + right_) / 2, cy = (top_ + bottom_) / 2 - (c_.three_d ? DEPTH / 2 : 0);
    const int d = std::max(10, std::min(right_ - left_, bottom_ - top_ - (c_.three_d ? DEPTH : 0)) - 10);
    const int h = c_.three_d ? d * 2 / 3 : d;
    if (total <= 0) {
        gdImageEllipse(im_, cx, cy, d, h, black_);
        return;
    }
    auto slices = [&](int y, bool shade) {
        // gd counts degrees clockwise from three o'clock, so 270 is the top. Values 1 and 3 give
        // slices from 270 to 360 and from 360 to 630.
        double at = 270;  // from the top, clockwise
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (v[k] <= 0) continue;
            const double sweep = 360.0 * v[k] / total;
            // The running angles are rounded, not the sweeps, so each slice starts on the very
            // degree where the last one ended and rounding leaves no gaps.
            const int from = static_cast<int>(std::lround(at)), to = static_cast<int>(std::lround(at + sweep));
            // A slice too thin for a whole degree is left out, as gd takes equal angles for a full
            // circle.
            if (to > from) {
                const std::size_t i = k % static_cast<std::size_t>(PALETTE_SIZE);
                gdImageFilledArc(im_, cx, y, d, h, from, to, shade ? side_[i] : fill_[i], gdPie);
            }
            at += sweep;
        }
    };
    // The rim is a pile of shaded pies, one per pixel row from the bottom up, with the bright face
    // painted last on top.
    if (c_.three_d)
        for (int y = cy + DEPTH; y > cy; --y) slices(y, true);
    slices(cy, false);
}

int Canvas::legend_height() {
    const int rows = static_cast<int>(one_series() || c_.kind == ChartKind::pie ? c_.categories.size() : c_.series.size());
    int w = 0, h = 0;
    if (!measure("Ag", LABEL_POINTS, false, w, h)) return -1;
    // Entries flow left to right; the height is a guess from an average entry width.
    const int per_row = std::max(1, (c_.width - 2 * PAD) / 120);
    return ((rows + per_row - 1) / per_row) * (std::max(h, SWATCH) + 6);
}

void Canvas::legend(int y) {
    // A pie shows categories even when the chart has several series, so its legend must name
    // those.
    const bool by_category = one_series() || c_.kind == ChartKind::pie;
    const std::vector<std::string>& names = by_category ? c_.categories : c_.series;
    const int per_row = std::max(1, (c_.width - 2 * PAD) / 120);
    int w = 0, h = 0;
    measure("Ag", LABEL_POINTS, false, w, h);
    const int line = std::max(h, SWATCH) + 6;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int col = static_cast<int>(i) % per_row, row = static_cast<int>(i) / per_row;
        const int x = PAD + col * 120, top = y + row * line;
        const int colour = fill_[i % static_cast<std::size_t>(PALETTE_SIZE)];
        gdImageFilledRectangle(im_, x, top + 2, x + SWATCH, top + 2 + SWATCH, colour);
        std::string t = names[i];
        while (t.size() > 1 && measure(t, LABEL_POINTS, false, w, h) && w > 120 - SWATCH - 10) t.pop_back();
        text(t, x + SWATCH + 4, top, LABEL_POINTS, false, black_);
    }
}

int Canvas::draw(std::string& error) {
    gdImageFilledRectangle(im_, 0, 0, c_.width - 1, c_.height - 1, white_);
    int tw = 0, th = 0;
    // Tries the bold font before anything depends on it, so a missing font is an error and not a
    // chart without its title.
    if (!measure("Ag", TITLE_POINTS, true, tw, th)) {
        error = "cannot use the chart font: " + font_error_;
        return -1;
    }
    top_edge_ = PAD;
    if (!c_.title.empty()) {
        text(c_.title, c_.width / 2, PAD, TITLE_POINTS, true, black_, true);
        top_edge_ += th + PAD;
    }
    const int legend_h = legend_height();
    int lw = 0, lh = 0;
    measure("Ag", LABEL_POINTS, false, lw, lh);
    // Must come before the tick labels are measured, as it sets the ends and the step they are
    // made from.
    range();
    int label_w = 0;
    for (double v = low_; v <= high_ + step_ / 2; v += step_) {
        int w = 0, h = 0;
        if (measure(chart_number_text(v, c_.format_code, c_.pattern), LABEL_POINTS, false, w, h)) label_w = std::max(label_w, w);
    }
    top_ = top_edge_ + (c_.three_d ? DEPTH : 0);
    // From the picture's bottom edge up: margin, legend, margin, then a line of category labels
    // with 8 pixels of space.
    bottom_ = c_.height - PAD - legend_h - PAD - lh - 8;
    left_ = PAD + label_w + 8;
    right_ = c_.width - PAD;
    // Also keeps the spans that the drawing methods scale by above zero.
    if (bottom_ - top_ < 20 || right_ - left_ < 20) {
        error = "the picture is too small for the chart";
        return -1;
    }
    if (c_.kind == ChartKind::pie) {
        pie();
    } else {
        axes();
        if (c_.kind == ChartKind::line) lines(false);
        else if (c_.kind == ChartKind::area) lines(true);
        else bars(c_.kind == ChartKind::stacked);
    }
    legend(c_.height - PAD - legend_h);
    return 0;
}

}  // namespace

// The smallest step at which the widest label and its gap fit the slots it spans. If they need 50
// pixels and a slot has 20, the step is 3 and labels 0, 3, 6 and so on are shown. It stops at
// count, which leaves the first label alone.
int category_label_step(int widest, double slot, int count) {
    if (count <= 1 || slot <= 0) return 1;
    int step = 1;
    while (step < count && widest + CATEGORY_LABEL_GAP > slot * step) ++step;
    return step;
}

void chart_colour(int i, int& r, int& g, int& b) {
    // The second remainder brings negative numbers into range: -1 picks the last entry, 11, and 12
    // the first again.
    const auto& c = PALETTE[((i % PALETTE_SIZE) + PALETTE_SIZE) % PALETTE_SIZE];
    r = c[0];
    g = c[1];
    b = c[2];
}

int draw_chart(const ChartData& chart, std::string& error) {
    Image im(gdImageCreate(chart.width, chart.height));
    if (!im) {
        error = "cannot make a picture of " + std::to_string(chart.width) + " x " + std::to_string(chart.height);
        return -1;
    }
    Canvas canvas(chart, im.get());
    // Nothing has been opened yet, so a chart that cannot be drawn leaves an existing output file
    // as it was.
    if (canvas.draw(error) != 0) return -1;
    int size = 0;
    // The encoded bytes belong to gd and are released with gdFree, on failure to write as well.
    void* bytes = gdImageGifPtr(im.get(), &size);
    if (bytes == nullptr) {
        error = "cannot encode the picture";
        return -1;
    }
    // Written under a hidden temporary name and moved into place, so a failed run leaves no
    // half picture.
    OutputFile out;
    // Each step runs only if the one before it succeeded, so a short write is never committed.
    bool ok = out.open(chart.output, 0, 0666) == 0;
    ok = ok && std::fwrite(bytes, 1, static_cast<std::size_t>(size), out.get()) == static_cast<std::size_t>(size);
    ok = ok && out.commit() == 0;
    // Saved at once, since gdFree and discard may change errno before the message is made.
    const int reason = errno;
    gdFree(bytes);
    if (!ok) {
        out.discard();
        error = "cannot write " + chart.output + ": " + std::strerror(reason);
        return -1;
    }
    return 0;
}
