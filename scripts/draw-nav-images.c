/* Draws the four navigation buttons of paged reports (home/images/tb_*.gif) with libgd.
 * The stored images were made once with:
 *   cc scripts/draw-nav-images.c -lgd -o /tmp/draw-nav-images && /tmp/draw-nav-images home/images
 */
#include <gd.h>
#include <stdio.h>
#include <string.h>

enum { W = 24, H = 20 };

/* One triangle pointing left (dir -1) or right (dir 1) with its tip at x. */
static void triangle(gdImagePtr im, int x, int dir, int color) {
    gdPoint p[3] = {{x, H / 2}, {x - dir * 7, 4}, {x - dir * 7, H - 5}};
    gdImageFilledPolygon(im, p, 3, color);
}

static int draw(const char* folder, const char* name, int dir, int bar) {
    gdImagePtr im = gdImageCreate(W, H);
    int back = gdImageColorAllocate(im, 238, 238, 238);
    int edge = gdImageColorAllocate(im, 128, 128, 128);
    int ink = gdImageColorAllocate(im, 32, 64, 128);
    gdImageFilledRectangle(im, 0, 0, W - 1, H - 1, back);
    gdImageRectangle(im, 0, 0, W - 1, H - 1, edge);
    /* Previous and next: two arrows; first and last: a bar and two arrows. */
    if (dir < 0) {
        if (bar) gdImageFilledRectangle(im, 4, 4, 5, H - 5, ink);
        triangle(im, bar ? 7 : 6, -1, ink);
        triangle(im, bar ? 14 : 13, -1, ink);
    } else {
        if (bar) gdImageFilledRectangle(im, W - 6, 4, W - 5, H - 5, ink);
        triangle(im, bar ? W - 8 : W - 7, 1, ink);
        triangle(im, bar ? W - 15 : W - 14, 1, ink);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* out = fopen(path, "wb");
    if (!out) {
        gdImageDestroy(im);
        return 1;
    }
    gdImageGif(im, out);
    fclose(out);
    gdImageDestroy(im);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("error: usage: draw-nav-images FOLDER\n", stderr);
        return 2;
    }
    int failed = draw(argv[1], "tb_first.gif", -1, 1) | draw(argv[1], "tb_previous.gif", -1, 0) |
                 draw(argv[1], "tb_next.gif", 1, 0) | draw(argv[1], "tb_last.gif", 1, 1);
    if (failed) fputs("error: cannot write the images\n", stderr);
    return failed;
}
