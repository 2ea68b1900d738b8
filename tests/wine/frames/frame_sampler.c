/* Samples the X screen every few milliseconds while pop-ups rise and judges
 * every sample: wherever a pop-up's top border shows, its header ink and its
 * close image must be there, and nowhere may a solid black block show (a
 * window mapped before its first frame, or a layered window drawn without
 * its content). Reads what the X server shows, not what Wine thinks it drew.
 *
 * On the screen it also reads the X server's own stacking of the pop-ups'
 * windows (found by the tag in their names), in the same server grab as the
 * pixels, and judges three more things in every sample:
 *   order  no pop-up stands above an older pop-up that it overlaps;
 *   look   a pop-up that no window covers shows what it showed when first
 *          seen whole (nothing of another window, no stale pixels on it);
 *   ghost  every pop-up frame in the pixels belongs to a pop-up window
 *          standing there (no window shows in two places at once).
 *
 *   frame_sampler [--control] X Y W H MS INTERVAL_MS STOP_FILE [DUMP_DIR]
 *   frame_sampler --files FRAME.ppm...
 *
 * Samples the rectangle X, Y, W x H of the root window for at most MS
 * milliseconds (or until STOP_FILE exists), one sample every INTERVAL_MS.
 * Prints one line per defect and a last line
 *   samples=N visible=V defects=D popups_max=P order=O look=L ghost=G
 * (D counts every defective sample, O, L and G the samples with each of
 * those defects). DUMP_DIR receives the first defective samples as PPM
 * files. With --files it judges saved frames (the demo's) by their pixels.
 * With --control the sampler makes each of the three faults itself, once a
 * pop-up has been seen whole: a window with a newer tag over it, paint on
 * it, and a copy of its frame on the desktop; then it stops.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int W, H;
static unsigned char *rgb; /* W * H * 3 */

/* The top-left corners of the pop-up frames the last judge found, in
 * sample coordinates. */
#define MAX_FRAMES 64
static int frame_x[MAX_FRAMES], frame_y[MAX_FRAMES], frames_found;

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
        frames_found = 0;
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
                    if (frames_found < MAX_FRAMES) {
                        frame_x[frames_found] = x;
                        frame_y[frames_found] = y;
                        ++frames_found;
                    }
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

/* ---- The X server's view: the pop-ups' windows and their stacking ---- */

typedef struct {
    Window id;
    int x, y, w, h;     /* root coordinates */
    int vx, vy, vw, vh; /* the part it shows (its shape's bounds), root coordinates */
    int stack;      /* among the root's viewable children, bottom first */
    int popup;      /* its name carries the tag */
    int translucent;
    char name[200]; /* from the tag's mark on: older pop-ups sort first */
} Win;

#define MAX_WINS 512
static Win wins[MAX_WINS];
static int nwins;
static const char kTagMark[] = "Vyr Popup";
static Atom opacity_atom = None;
static int has_shape;

static void read_windows(Display *d) {
    Window root_ret, parent_ret, *children = NULL;
    unsigned int n = 0;
    nwins = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent_ret, &children, &n)) return;
    for (unsigned int i = 0; i < n && nwins < MAX_WINS; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        Win *w = &wins[nwins];
        memset(w, 0, sizeof *w);
        w->id = children[i];
        w->x = a.x;
        w->y = a.y;
        w->w = a.width + 2 * a.border_width;
        w->h = a.height + 2 * a.border_width;
        w->stack = nwins;
        w->vx = w->x, w->vy = w->y, w->vw = w->w, w->vh = w->h;
        char *name = NULL;
        if (XFetchName(d, children[i], &name) && name) {
            const char *mark = strstr(name, kTagMark);
            if (mark) {
                w->popup = 1;
                snprintf(w->name, sizeof w->name, "%s", mark);
            }
            XFree(name);
        }
        if (w->popup && has_shape) {
            /* A window may show only part of itself. */
            int count = 0, ordering;
            XRectangle *r = XShapeGetRectangles(d, w->id, ShapeBounding, &count, &ordering);
            int x0 = w->w, y0 = w->h, x1 = 0, y1 = 0;
            for (int k = 0; k < count; ++k) {
                if (r[k].width == 0 || r[k].height == 0) continue;
                if (r[k].x < x0) x0 = r[k].x;
                if (r[k].y < y0) y0 = r[k].y;
                if (r[k].x + r[k].width > x1) x1 = r[k].x + r[k].width;
                if (r[k].y + r[k].height > y1) y1 = r[k].y + r[k].height;
            }
            if (r) XFree(r);
            if (x0 < 0) x0 = 0;
            if (y0 < 0) y0 = 0;
            if (x1 > w->w) x1 = w->w;
            if (y1 > w->h) y1 = w->h;
            if (x1 <= x0 || y1 <= y0) x0 = y0 = x1 = y1 = 0;
            w->vx = w->x + x0, w->vy = w->y + y0, w->vw = x1 - x0, w->vh = y1 - y0;
        }
        if (w->popup && opacity_atom != None) {
            Atom type;
            int format;
            unsigned long items = 0, after;
            unsigned char *data = NULL;
            if (XGetWindowProperty(d, w->id, opacity_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success && data) {
                w->translucent = items > 0;
                XFree(data);
            }
        }
        ++nwins;
    }
    if (children) XFree(children);
}

/* Whether what the two show overlaps. */
static int overlap(const Win *a, const Win *b) {
    return a->vw > 0 && a->vh > 0 && b->vw > 0 && b->vh > 0 && a->vx < b->vx + b->vw && b->vx < a->vx + a->vw &&
           a->vy < b->vy + b->vh && b->vy < a->vy + a->vh;
}

static int shows_whole(const Win *w) { return w->vx == w->x && w->vy == w->y && w->vw == w->w && w->vh == w->h; }

static int covered_from_above(int i) {
    for (int j = 0; j < nwins; ++j)
        if (wins[j].stack > wins[i].stack && overlap(&wins[i], &wins[j])) return 1;
    return 0;
}

/* A frame the pixels show at the window's place (its border lies a pixel
 * or two inside the window at any DPI). */
static int frame_index_at(const Win *w, int X, int Y) {
    for (int f = 0; f < frames_found; ++f) {
        int fx = X + frame_x[f], fy = Y + frame_y[f];
        if (fx >= w->x - 1 && fx <= w->x + 4 && fy >= w->y - 1 && fy <= w->y + 4) return f;
    }
    return -1;
}

/* Windows come and go between a listing and a read of them: such an error
 * leaves the read empty. */
static int ignore_x_error(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

/* The rows of a pop-up that its first frame draws: border, header, close
 * image and the icon's top (the body's view paints after it). */
static int head_rows(const Win *w) {
    int rows = (int)(w->w / 344.0 * 30 + 0.5);
    return rows < w->h ? rows : w->h;
}

/* What each pop-up's head showed when first seen whole and uncovered. */
typedef struct {
    Window id; /* X reuses the ids of a client that has gone: the name too */
    char name[200];
    int w, h;
    unsigned char *pix;
    int x, y;   /* where it stood when the head was taken */
    int steady; /* the head has been seen alike in this many samples */
} Look;
#define MAX_LOOKS 128
static Look looks[MAX_LOOKS];
static int nlooks;

static Look *find_look(const Win *w) {
    for (int i = 0; i < nlooks; ++i)
        if (looks[i].id == w->id && strcmp(looks[i].name, w->name) == 0) return &looks[i];
    return NULL;
}

static int inside(const Win *w, int X, int Y) { return w->x >= X && w->y >= Y && w->x + w->w <= X + W && w->y + w->h <= Y + H; }

enum { kOrder = 1, kLook = 2, kGhost = 4 };

/* Judges the windows against each other and against the pixels of the
 * same sample; returns the kinds of defect found. */
static int judge_windows(long samples, double t, int X, int Y, int pixels_bad) {
    int kinds = 0;
    for (int i = 0; i < nwins; ++i) {
        if (!wins[i].popup) continue;
        for (int j = 0; j < nwins; ++j) {
            if (!wins[j].popup || j == i || !overlap(&wins[i], &wins[j])) continue;
            /* i older than j, and j stacked above it */
            if (strcmp(wins[i].name, wins[j].name) < 0 && wins[j].stack > wins[i].stack) {
                printf("defect sample=%ld t=%.0f order: pop-up at %d,%d (%s) stands above the older one at %d,%d "
                       "(%s)\n",
                       samples, t, wins[j].x, wins[j].y, wins[j].name, wins[i].x, wins[i].y, wins[i].name);
                kinds |= kOrder;
            }
        }
    }
    for (int f = 0; f < frames_found; ++f) {
        int fx = X + frame_x[f], fy = Y + frame_y[f], owner = 0;
        for (int i = 0; i < nwins && !owner; ++i)
            owner = wins[i].popup && fx >= wins[i].x - 1 && fx <= wins[i].x + 4 && fy >= wins[i].y - 1 &&
                    fy <= wins[i].y + 4;
        if (!owner) {
            printf("defect sample=%ld t=%.0f ghost: a pop-up frame at %d,%d where no pop-up window stands\n", samples,
                   t, fx, fy);
            kinds |= kGhost;
        }
    }
    for (int i = 0; i < nwins; ++i) {
        const Win *w = &wins[i];
        if (!w->popup || w->translucent || !inside(w, X, Y) || covered_from_above(i)) continue;
        Look *look = find_look(w);
        if (!look || look->w != w->w || look->h != w->h || look->steady < 2) {
            /* First seen whole: its frame at its place, nothing wrong, and
             * the same head in two samples in a row at the same place (a
             * window just uncovered may show the screen's old pixels for a
             * moment). */
            if (pixels_bad || kinds || !shows_whole(w) || frame_index_at(w, X, Y) < 0) continue;
            if (look && look->w == w->w && look->h == w->h && look->x == w->x && look->y == w->y) {
                int same = 1;
                for (int j = 0; j < head_rows(w) && same; ++j)
                    same = memcmp(look->pix + (size_t)j * w->w * 3, px(w->x - X, w->y - Y + j), (size_t)w->w * 3) == 0;
                if (same) {
                    ++look->steady;
                    continue;
                }
            }
            if (!look) {
                if (nlooks == MAX_LOOKS) continue;
                look = &looks[nlooks++];
                look->pix = NULL;
            }
            look->x = w->x;
            look->y = w->y;
            look->steady = 1;
            free(look->pix);
            look->id = w->id;
            snprintf(look->name, sizeof look->name, "%s", w->name);
            look->w = w->w;
            look->h = w->h;
            look->pix = malloc((size_t)w->w * w->h * 3);
            for (int j = 0; j < head_rows(w); ++j)
                memcpy(look->pix + (size_t)j * w->w * 3, px(w->x - X, w->y - Y + j), (size_t)w->w * 3);
            continue;
        }
        long differ = 0;
        /* The rows of its head that it shows. */
        int j0 = w->vy - w->y, j1 = w->vy - w->y + w->vh;
        if (j1 > head_rows(w)) j1 = head_rows(w);
        for (int j = j0; j < j1; ++j)
            for (int k = w->vx - w->x; k < w->vx - w->x + w->vw; ++k) {
                const unsigned char *a = px(w->x - X + k, w->y - Y + j);
                const unsigned char *b = look->pix + ((size_t)j * w->w + k) * 3;
                if (abs(a[0] - b[0]) > 40 || abs(a[1] - b[1]) > 40 || abs(a[2] - b[2]) > 40) ++differ;
            }
        if (differ > (long)w->w * head_rows(w) / 100 && j1 > j0) {
            printf("defect sample=%ld t=%.0f look: the uncovered pop-up at %d,%d differs from its own head in %ld "
                   "pixels\n",
                   samples, t, w->x, w->y, differ);
            kinds |= kLook;
        }
    }
    return kinds;
}

/* The control: each fault made once, on a pop-up seen whole. */
typedef struct {
    int phase;      /* 0 waiting, 1 order, 2 look, 3 ghost, 4 done */
    int left;       /* samples left in this phase or pause */
    int pausing;
    Window target, cover;
    int tx, ty, tw, th, gx, gy;
    long found[4];  /* samples with the phase's own defect */
} Control;

static void control_step(Display *d, Control *c, int kinds, int X, int Y) {
    static const int kind_of[4] = {0, kOrder, kLook, kGhost};
    if (c->phase >= 1 && c->phase <= 3 && !c->pausing && (kinds & kind_of[c->phase])) ++c->found[c->phase];
    if (c->phase == 0) {
        /* A pop-up whose look is known, with room above it for the ghost. */
        for (int i = 0; i < nwins; ++i) {
            const Win *w = &wins[i];
            const Look *look = w->popup ? find_look(w) : NULL;
            if (!look || look->steady < 2 || !inside(w, X, Y) || w->y - w->h - 20 < Y) continue;
            c->target = w->id;
            c->tx = w->x, c->ty = w->y, c->tw = w->w, c->th = w->h;
            c->phase = 1;
            c->left = 15;
            XSetWindowAttributes at;
            at.override_redirect = True;
            at.background_pixel = 0xC8C8C8;
            c->cover = XCreateWindow(d, DefaultRootWindow(d), w->x + 20, w->y + w->h / 2, (unsigned)(w->w - 40),
                                     (unsigned)w->h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &at);
            XStoreName(d, c->cover, "Vyr Popup9999-12-31 23:59:59 control");
            XMapRaised(d, c->cover);
            XFlush(d);
            return;
        }
        return;
    }
    if (--c->left > 0) return;
    if (!c->pausing) {
        /* Undo the fault, then a pause before the next. */
        if (c->phase == 1) XDestroyWindow(d, c->cover);
        if (c->phase == 2) XClearArea(d, c->target, 0, 0, 0, 0, True);
        if (c->phase == 3) XClearArea(d, DefaultRootWindow(d), c->gx, c->gy, (unsigned)c->tw, (unsigned)c->th, False);
        XFlush(d);
        c->pausing = 1;
        c->left = 15;
        return;
    }
    c->pausing = 0;
    c->left = 15;
    ++c->phase;
    if (c->phase == 2) {
        /* Paint on the pop-up itself, as a stale frame would leave it. */
        GC gc = XCreateGC(d, c->target, 0, NULL);
        XSetForeground(d, gc, 0x00A000);
        XFillRectangle(d, c->target, gc, c->tw / 2 - 40, 4, 80, 16);
        XFreeGC(d, gc);
    } else if (c->phase == 3) {
        /* A copy of its frame on the desktop above it. */
        c->gx = c->tx;
        c->gy = c->ty - c->th - 20;
        XImage *img = XGetImage(d, DefaultRootWindow(d), c->tx, c->ty, (unsigned)c->tw, (unsigned)c->th, AllPlanes,
                                ZPixmap);
        if (img) {
            XPutImage(d, DefaultRootWindow(d), DefaultGC(d, DefaultScreen(d)), img, 0, 0, c->gx, c->gy,
                      (unsigned)c->tw, (unsigned)c->th);
            XDestroyImage(img);
        }
    }
    XFlush(d);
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
    int control_mode = argc > 1 && strcmp(argv[1], "--control") == 0;
    if (control_mode) ++argv, --argc;
    if (argc < 8) {
        fprintf(stderr, "usage: %s [--control] X Y W H MS INTERVAL_MS STOP_FILE [DUMP_DIR]\n", argv[0]);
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
    opacity_atom = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", True);
    XSetErrorHandler(ignore_x_error);
    int shape_event, shape_error;
    has_shape = XShapeQueryExtension(d, &shape_event, &shape_error);
    long samples = 0, visible = 0, defects = 0, dumped = 0, order = 0, look = 0, ghost = 0;
    int popups_max = 0;
    Control control;
    memset(&control, 0, sizeof control);
    double start = now_ms();
    while (now_ms() - start < limit && access(stop, F_OK) != 0 && control.phase < 4) {
        double t0 = now_ms();
        /* The stacking and the pixels of one moment. */
        XGrabServer(d);
        read_windows(d);
        get_image(d, X, Y);
        XUngrabServer(d);
        XFlush(d);
        ++samples;
        int bad = 0;
        int popups = judge(samples, t0 - start, X, Y, &bad);
        int kinds = judge_windows(samples, t0 - start, X, Y, bad);
        if (kinds & kOrder) ++order;
        if (kinds & kLook) ++look;
        if (kinds & kGhost) ++ghost;
        if (kinds) bad = 1;
        if (control_mode) control_step(d, &control, kinds, X, Y);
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
    if (control_mode)
        printf("control reached=%d order=%ld look=%ld ghost=%ld\n", control.phase, control.found[1], control.found[2],
               control.found[3]);
    printf("samples=%ld visible=%ld defects=%ld popups_max=%d order=%ld look=%ld ghost=%ld\n", samples, visible,
           defects, popups_max, order, look, ghost);
    XCloseDisplay(d);
    return 0;
}
