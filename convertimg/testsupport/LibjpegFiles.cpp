/*
 * Compresses rows of samples into JPEG files held in memory. Both public functions go through
 * compress, handing it a callback that adjusts quality, scans or sampling after jpeg_set_defaults,
 * which would overwrite earlier settings, and before jpeg_start_compress, which puts them to use.
 * The standard error manager exits the process on a fatal libjpeg error, so no failure comes back
 * to the caller.
 */
#include "convertimg/testsupport/LibjpegFiles.h"

#include <cstdlib>

namespace convertimg::test {

namespace {

// `setup` runs once the defaults are set.
std::vector<std::uint8_t> compress(int width, int height, int components,
                                   const std::function<const std::uint8_t*(int)>& row,
                                   const std::function<void(jpeg_compress_struct&)>& setup) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Set before jpeg_create_compress, which already reports its errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates one itself and stores its final address and
    // size in these variables by the end of jpeg_finish_compress.
    jpeg_mem_dest(&c, &data, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    // Must precede jpeg_set_defaults, which chooses the file's colour space from it: RGB is stored
    // as YCbCr, CMYK stays CMYK.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[] = {const_cast<JSAMPROW>(row(y))};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress leaves the output buffer to its caller, so it is copied and then freed
    // here.
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> progressiveJpeg(int width, int height, int components,
                                          const std::function<const std::uint8_t*(int)>& row,
                                          std::span<const jpeg_scan_info> scans, int quality) {
    return compress(width, height, components, row, [&](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, quality, TRUE);
        if (scans.empty()) {
            jpeg_simple_progression(&c);
        } else {
            // libjpeg keeps this pointer without copying the scans; they must outlive the compress
            // call.
            c.scan_info = scans.data();
            c.num_scans = static_cast<int>(scans.size());
        }
    });
}

std::vector<std::uint8_t> baselineJpeg(int width, int height, const BaselineLayout& layout,
                                       const std::function<const std::uint8_t*(int)>& row) {
    return compress(width, height, layout.components, row, [&](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, layout.quality, TRUE);
        // The defaults give YCbCr's first component 2 x 2 sampling, so a layout of 1 x 1 is what
        // keeps the colour components at full resolution.
        c.comp_info[0].h_samp_factor = layout.horizontalSampling;
        c.comp_info[0].v_samp_factor = layout.verticalSampling;
        c.restart_in_rows = layout.restartRows;
        c.arith_code = layout.arithmetic ? TRUE : FALSE;
        c.optimize_coding = layout.optimizeCoding ? TRUE : FALSE;
        if (layout.components == 4) {
            c.write_Adobe_marker = TRUE;
        }
    });
}

}  // namespace convertimg::test
