/* Writes a valid gray progressive JPEG of SIDE x SIDE pixels whose scans send each
 * of the 64 coefficient bands alone, then refine it bit by bit: 704 scans, each one
 * a pass over the whole image for the decoder. Used to check by hand what the scan bound
 * lets through:  cc make-slow-jpeg.c -ljpeg -o make-slow-jpeg && ./make-slow-jpeg 16384 > slow.jpg */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#define PASSES 11 /* first pass at Al = 10, then ten refinements */

int main(int argc, char** argv) {
    const int side = argc > 1 ? atoi(argv[1]) : 4096;
    static jpeg_scan_info scans[64 * PASSES];
    int n = 0;
    for (int band = 0; band < 64; ++band) {
        for (int pass = 0; pass < PASSES; ++pass, ++n) {
            scans[n].comps_in_scan = 1;
            scans[n].component_index[0] = 0;
            scans[n].Ss = band;
            scans[n].Se = band;
            scans[n].Ah = pass == 0 ? 0 : PASSES - pass;
            scans[n].Al = PASSES - 1 - pass;
        }
    }
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, stdout);
    c.image_width = (JDIMENSION)side;
    c.image_height = (JDIMENSION)side;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.scan_info = scans;
    c.num_scans = n;
    jpeg_start_compress(&c, TRUE);
    JSAMPLE* row = malloc((size_t)side);
    for (int y = 0; y < side; ++y) {
        /* Fine texture, so that every band carries bits and the file passes
         * the decoder's size check. */
        for (int x = 0; x < side; ++x) row[x] = (JSAMPLE)(96 + ((x * 7 + y * 3) & 63));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(row);
    fprintf(stderr, "%d x %d, %d scans\n", side, side, n);
    return 0;
}
