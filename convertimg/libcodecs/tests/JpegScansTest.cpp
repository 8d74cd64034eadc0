// What a progressive JPEG may make the decoder do is bounded by the file: each
// scan is a pass over the whole image, so scans that carry almost no bytes
// (all-zero bands in end-of-band runs) are refused past a few, while real
// progressive files decode.
#include "convertimg/libcodecs/LibCodecs.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace convertimg {
namespace {

// A gray progressive JPEG of side x side whose scans send each of the 64
// coefficient bands alone, then refine it bit by bit: 704 scans. A flat image
// sends next to nothing in each; a textured one pays for them with its bytes.
std::vector<std::uint8_t> manyScans(int side, bool flat) {
    constexpr int kPasses = 11;
    static jpeg_scan_info scans[64 * kPasses];
    int n = 0;
    for (int band = 0; band < 64; ++band) {
        for (int pass = 0; pass < kPasses; ++pass, ++n) {
            scans[n].comps_in_scan = 1;
            scans[n].component_index[0] = 0;
            scans[n].Ss = band;
            scans[n].Se = band;
            scans[n].Ah = pass == 0 ? 0 : kPasses - pass;
            scans[n].Al = kPasses - 1 - pass;
        }
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &data, &size);
    c.image_width = static_cast<JDIMENSION>(side);
    c.image_height = static_cast<JDIMENSION>(side);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.scan_info = scans;
    c.num_scans = n;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            row[static_cast<std::size_t>(x)] =
                static_cast<JSAMPLE>(flat ? 128 : 96 + ((x * 7 + y * 3) & 63));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

TEST(JpegScans, ScansThatCarryNoBytesAreRefusedPastAFew) {
    const auto bytes = manyScans(1024, true);
    const Result<Image> image = decodeJpeg(MemoryFile(bytes), DecodeLimits{});
    ASSERT_FALSE(image) << bytes.size() << " bytes decoded";
    EXPECT_EQ(image.error().code, ErrorCode::Corrupt);
    EXPECT_EQ(image.error().detail, "trop de passes progressives");
}

TEST(JpegScans, ScansPaidForByTheirBytesDecode) {
    const auto bytes = manyScans(256, false);
    const Result<Image> image = decodeJpeg(MemoryFile(bytes), DecodeLimits{});
    ASSERT_TRUE(image) << message(image.error());
    EXPECT_EQ(image.value().width, 256);
    const Result<Image> flatSmall = decodeJpeg(MemoryFile(manyScans(16, true)), DecodeLimits{});
    ASSERT_TRUE(flatSmall) << "a tiny image's passes cost nothing: " << message(flatSmall.error());
}

}  // namespace
}  // namespace convertimg
