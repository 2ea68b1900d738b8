/* Samples the X screen every few milliseconds while pop-ups rise and judges
 * every sample: wherever a pop-up's top border shows, its header ink and its
 * close image must be there, and nowhere may a solid black block show (a
 * window mapped before its first frame, or a layered window drawn without
 * its content). Reads what the X server shows, not what Wine thinks it drew.
 *
 *   frame_sampler X Y W H MS INTERVAL_MS STOP_FILE [DUMP_DIR]
 *   frame_sampler --files FRAME.ppm...
 *
 * Samples the rectangle X, Y, W x H of the root window for at most MS
 * milliseconds (or until STOP_FILE exists), one sample every INTERVAL_MS.
 * Prints one line per defect and a last line
 *   samples=N visible=V defects=D popups_max=P
 * DUMP_DIR receives the first defective samples as PPM files. With --files
 * it judges saved frames (the demo's) the same way.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int W, H;
static unsigned char *rgb; /* W * H * 3 */

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static const unsigned char *px(int x, int y) { return rgb + ((size_t)y * W + x) * 3; }

/* The border's colour, RGB(128, 128, 255), with room for dithering. */
static int is_border(int x, int y) {
    if (x < 0 || y < 0 || x >= W || y >= H) return 0;
    const unsigned char *p = px(x, y);
    return abs(p[0] - 128) <= 14 && abs(p[1] - 128) <= 14 && p[2] >= 230;
}

static int is_white(int x, int y) {
    const unsigned char *p = px(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

static int is_black(int x, int y) {
    const unsigned char *p = px(x, y);
    return p[0] < 24 && p[1] < 24 && p[2] < 24;
}

static int is_ink(const unsigned char *p) { return p[0] + p[1] + p[2] < 300; }

/* The close image's frame (#9EA7B4) and cross (#58616E), or whatever a
 * larger drawing of it mixes of them: grey-blue, neither white nor border. */
static int is_close_ink(const unsigned char *p) {
    int r = p[0], g = p[1], b = p[2];
    return b > r && b - r <= 40 && r >= 60 && r <= 200 && g >= r && g <= b;
}

static void get_image(Display *d, int x, int y) {
    XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, W, H, AllPlanes, ZPixmap);
    if (!img) return;
    if (img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
        img->blue_mask == 0xFF && img->byte_order == LSBFirst) {
        for (int j = 0; j < H; ++j) {
            const unsigned char *row = (const unsigned char *)img->data + (size_t)j * img->bytes_per_line;
            unsigned char *o = rgb + (size_t)j * W * 3;
            for (int i = 0; i < W; ++i, o += 3) {
                o[0] = row[i * 4 + 2];
                o[1] = row[i * 4 + 1];
                o[2] = row[i * 4];
            }
        }
        XDestroyImage(img);
        return;
    }
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            unsigned long v = XGetPixel(img, i, j);
            unsigned char *o = rgb + ((size_t)j * W + i) * 3;
            o[0] = (v >> 16) & 0xFF;
            o[1] = (v >> 8) & 0xFF;
            o[2] = v & 0xFF;
        }
    XDestroyImage(img);
}

static void dump(const char *dir, int n) {
    char path[4096];
    snprintf(path, sizeof path, "%s/defect%04d.ppm", dir, n);
    FILE *f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(rgb, 3, (size_t)W * H, f);
    fclose(f);
}

/* A 10 x 10 square of black anywhere in the sample. */
static int find_black_block(int *bx, int *by) {
    int *run = calloc((size_t)W, sizeof *run);  /* black rows ending here, per column of 10-wide runs */
    int found = 0;
    for (int y = 0; y < H && !found; ++y) {
        int len = 0;
        for (int x = 0; x < W; ++x) {
            len = is_black(x, y) ? len + 1 : 0;
            if (len >= 10) {
                if (++run[x] >= 10) { *bx = x - 9; *by = y - 9; found = 1; break; }
            } else {
                run[x] = 0;
            }
        }
    }
    free(run);
    return found;
}

/* Judges the sample in rgb; prints its defects. Returns the number of
 * pop-ups seen and sets *bad. */
static int judge(long samples, double t, int X, int Y, int *bad_out) {
        int bad = 0, popups = 0, bx, by;
        if (find_black_block(&bx, &by)) {
            printf("defect sample=%ld t=%.0f black block at %d,%d\n", samples, t, X + bx, Y + by);
            bad = 1;
        }
        for (int y = 1; y + 3 < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (!is_border(x, y) || is_border(x - 1, y)) continue;
                /* A GIF's palette may flip a stray pixel of the line. */
                int x1 = x;
                while (x1 < W && (is_border(x1, y) || is_border(x1 + 1, y) || is_border(x1 + 2, y))) ++x1;
                while (x1 > x && !is_border(x1 - 1, y)) --x1;
                int len = x1 - x;
                /* A top edge: the first of its rows, with the side lines
                 * going down from both ends, below the form's white first
                 * row and something that is not the form above that. The
                 * bottom edge of a pop-up over the sides of one behind it
                 * has the same lines but the pop-up's own white above. */
                if (len >= 150 && y >= 2 && !is_border(x + len / 2, y - 1) && !is_white(x + len / 2, y - 2) &&
                    is_border(x, y + 2) && is_border(x1 - 1, y + 2)) {
                    ++popups;
                    double s = len / 343.0;  /* the border is 343 px wide at 96 dpi */
                    int side = 0;
                    while (y + side < H && is_border(x, y + side)) ++side;
                    /* Offsets from the border's top-left corner, in twips at
                     * 15 twips a pixel scaled by s. */
                    #define T(tw) ((int)((tw) * s / 15.0 + 0.5))
                    if (side >= T(420)) {
                        int ink = 0;
                        for (int j = y + T(40); j < y + T(400) && j < H; ++j)
                            for (int i = x + T(850); i < x + T(850 + 3855) && i < W; ++i)
                                if (is_ink(px(i, j))) ++ink;
                        if (ink < 15) {
                            printf("defect sample=%ld t=%.0f pop-up at %d,%d without header ink (%d)\n",
                                   samples, t, X + x, Y + y, ink);
                            bad = 1;
                        }
                    }
                    if (side >= T(300)) {
                        int close = 0;
                        for (int j = y + T(40); j < y + T(280) && j < H; ++j)
                            for (int i = x + T(4780); i < x + T(5020) && i < W; ++i)
                                if (is_close_ink(px(i, j))) ++close;
                        if (close < 12) {
                            printf("defect sample=%ld t=%.0f pop-up at %d,%d without close image (%d)\n",
                                   samples, t, X + x, Y + y, close);
                            bad = 1;
                        }
                    }
                    #undef T
                }
                x = x1;
            }
        }
    *bad_out = bad;
    return popups;
}

static int read_ppm(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    int w, h, max;
    if (fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255) { fclose(f); return 0; }
    fgetc(f);
    if (w != W || h != H || !rgb) { free(rgb); W = w; H = h; rgb = malloc((size_t)W * H * 3); }
    size_t n = fread(rgb, 3, (size_t)W * H, f);
    fclose(f);
    return n == (size_t)W * H;
}

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--files") == 0) {
        /* Judges saved frames (PPM files) instead of the screen. */
        long frames = 0, visible = 0, defects = 0;
        int popups_max = 0;
        for (int i = 2; i < argc; ++i) {
            if (!read_ppm(argv[i])) { fprintf(stderr, "cannot read %s\n", argv[i]); return 2; }
            ++frames;
            int bad = 0, popups = judge(frames, 0, 0, 0, &bad);
            if (popups > popups_max) popups_max = popups;
            if (popups > 0 || bad) ++visible;
            if (bad) { ++defects; printf("defective frame %s\n", argv[i]); }
        }
        printf("samples=%ld visible=%ld defects=%ld popups_max=%d\n", frames, visible, defects, popups_max);
        return 0;
    }
    if (argc < 8) {
        fprintf(stderr, "usage: %s X Y W H MS INTERVAL_MS STOP_FILE [DUMP_DIR]\n", argv[0]);
        return 2;
    }
    int X = atoi(argv[1]), Y = atoi(argv[2]);
    W = atoi(argv[3]);
    H = atoi(argv[4]);
    double limit = atof(argv[5]), interval = atof(argv[6]);
    const char *stop = argv[7], *dumpdir = argc > 8 ? argv[8] : NULL;
    Display *d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "cannot open the display\n"); return 2; }
    rgb = malloc((size_t)W * H * 3);
    long samples = 0, visible = 0, defects = 0, dumped = 0;
    int popups_max = 0;
    double start = now_ms();
    while (now_ms() - start < limit && access(stop, F_OK) != 0) {
        double t0 = now_ms();
        get_image(d, X, Y);
        ++samples;
        int bad = 0;
        int popups = judge(samples, t0 - start, X, Y, &bad);
        if (popups > popups_max) popups_max = popups;
        if (popups > 0 || bad) ++visible;
        if (bad) {
            ++defects;
            if (dumpdir && dumped < 40) dump(dumpdir, (int)samples), ++dumped;
        }
        fflush(stdout);
        double spent = now_ms() - t0;
        if (spent < interval) {
            double wait = (interval - spent) / 1000.0;
            struct timespec ts = {(time_t)wait, (long)((wait - (time_t)wait) * 1e9)};
            nanosleep(&ts, NULL);
        }
    }
    printf("samples=%ld visible=%ld defects=%ld popups_max=%d\n", samples, visible, defects, popups_max);
    XCloseDisplay(d);
    return 0;
}
