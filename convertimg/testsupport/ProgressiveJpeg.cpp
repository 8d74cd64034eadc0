/*
 * Compresses an image in memory with libjpeg, taking one row at a time from the caller's function,
 * and returns the finished file's bytes. The settings build on each other: the colour space comes
 * before jpeg_set_defaults, which reads it, and the scan script after it, since the defaults would
 * clear it.
 */
#include "convertimg/testsupport/ProgressiveJpeg.h"

#include <cstdlib>

namespace convertimg::test {

std::vector<std::uint8_t> progressiveJpeg(int width, int height, int components,
                                          const std::function<const std::uint8_t*(int)>& row,
                                          std::span<const jpeg_scan_info> scans, int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null buffer libjpeg allocates its own and grows it as needed; jpeg_destroy_compress
    // leaves it to the caller, hence the free below.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &data, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (scans.empty()) {
        jpeg_simple_progression(&c);
    } else {
        c.scan_info = scans.data();
        c.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[] = {const_cast<JSAMPROW>(row(y))};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

}  // namespace convertimg::test
