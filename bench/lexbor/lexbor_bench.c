/* lexbor's side of the HTML parser comparison (bench/htmlview/peers.sh):
 * the same command line, loop and output as bench/htmlview/peer_bench.cpp.
 * lexbor is a benchmark peer only: this program is the one thing linked
 * with it, and it is never shipped.
 *
 *   lexbor_bench parse|roundtrip|fragment|fragment-roundtrip FILE...
 *   lexbor MODE NAME BYTES US_PER_RUN      (one line per file)
 * QL_BENCH_SECONDS and QL_BENCH_ONCE as there.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <lexbor/html/html.h>
#include <lexbor/html/serialize.h>

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

/* Processor time, user and system, as peer_bench.cpp times. */
static double cpu_us(void) { return (double)clock() * 1e6 / CLOCKS_PER_SEC; }

static const unsigned char* g_bytes;
static size_t g_size;
static int g_fragment, g_serialise;
static lxb_html_document_t* g_holder;
static size_t g_sink;

/* One run: a whole document parse (and serialisation), or a fragment in
 * the holder document's body, destroyed again afterwards. */
static void run_once(void) {
    if (g_fragment) {
        lxb_dom_element_t* body = lxb_dom_interface_element(lxb_html_document_body_element(g_holder));
        lxb_dom_node_t* root = lxb_html_document_parse_fragment(g_holder, body, g_bytes, g_size);
        if (root == NULL) { fprintf(stderr, "lexbor: fragment parse failed\n"); exit(1); }
        if (g_serialise) {
            lexbor_str_t str = {0};
            lxb_html_serialize_deep_str(root, &str);
            g_sink += str.length;
            lexbor_str_destroy(&str, g_holder->dom_document.text, false);
        } else {
            g_sink += 1;
        }
        lxb_dom_node_destroy_deep(root);
    } else {
        lxb_html_document_t* doc = lxb_html_document_create();
        if (doc == NULL || lxb_html_document_parse(doc, g_bytes, g_size) != LXB_STATUS_OK) {
            fprintf(stderr, "lexbor: parse failed\n");
            exit(1);
        }
        if (g_serialise) {
            lexbor_str_t str = {0};
            lxb_html_serialize_tree_str(lxb_dom_interface_node(doc), &str);
            g_sink += str.length;
        } else {
            g_sink += 1;
        }
        lxb_html_document_destroy(doc);
    }
}

static double fastest_us(void) {
    const char* s = getenv("QL_BENCH_SECONDS");
    double budget = s ? atof(s) : 1.0;
    if (budget <= 0) budget = 1.0;
    const char* once = getenv("QL_BENCH_ONCE");
    if (once && *once == '1') { /* one run, for a peak memory of one parse */
        const double t0 = cpu_us();
        run_once();
        return cpu_us() - t0;
    }
    run_once(); /* warm-up */
    size_t n = 0, cap = 64;
    double* runs = malloc(cap * sizeof *runs);
    const double start = now_us();
    do {
        const double t0 = cpu_us();
        run_once();
        if (n == cap) runs = realloc(runs, (cap *= 2) * sizeof *runs);
        runs[n++] = cpu_us() - t0;
    } while (n < 3 || now_us() - start < budget * 1e6);
    double m = runs[0];
    for (size_t i = 1; i < n; ++i)
        if (runs[i] < m) m = runs[i];
    free(runs);
    return m;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: lexbor_bench parse|roundtrip|fragment|fragment-roundtrip FILE...\n");
        return 2;
    }
    const char* mode = argv[1];
    g_fragment = strcmp(mode, "fragment") == 0 || strcmp(mode, "fragment-roundtrip") == 0;
    g_serialise = strcmp(mode, "roundtrip") == 0 || strcmp(mode, "fragment-roundtrip") == 0;
    if (!g_fragment && !g_serialise && strcmp(mode, "parse") != 0) {
        fprintf(stderr, "lexbor_bench: unknown mode %s\n", mode);
        return 2;
    }
    g_holder = lxb_html_document_create();
    static const unsigned char empty[] = "";
    lxb_html_document_parse(g_holder, empty, 0);
    for (int i = 2; i < argc; ++i) {
        FILE* f = fopen(argv[i], "rb");
        if (f == NULL) { fprintf(stderr, "cannot read %s\n", argv[i]); return 1; }
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        unsigned char* bytes = malloc((size_t)size + 1);
        if (fread(bytes, 1, (size_t)size, f) != (size_t)size) { fprintf(stderr, "cannot read %s\n", argv[i]); return 1; }
        fclose(f);
        g_bytes = bytes;
        g_size = (size_t)size;
        const double us = fastest_us();
        const char* name = strrchr(argv[i], '/');
        printf("lexbor %s %s %zu %.1f\n", mode, name ? name + 1 : argv[i], g_size, us);
        fflush(stdout);
        free(bytes);
    }
    lxb_html_document_destroy(g_holder);
    return g_sink == 0;
}
