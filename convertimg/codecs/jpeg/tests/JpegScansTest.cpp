// What a progressive JPEG may make the decoder do is bounded by the file: each
// scan is a pass over the whole image, so scans that carry almost no bytes
// (all-zero bands in end-of-band runs) are refused past a few, while real
// progressive files decode.
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/LibjpegFiles.h"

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
    std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
    return test::progressiveJpeg(
        side, side, 1,
        [&](int y) {
            for (int x = 0; x < side; ++x) {
                row[static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(flat ? 128 : 96 + ((x * 7 + y * 3) & 63));
            }
            return row.data();
        },
        std::span<const jpeg_scan_info>(scans, static_cast<std::size_t>(n)), 95);
}

TEST(JpegScans, ScansThatCarryNoBytesAreRefusedPastAFew) {
    const auto bytes = manyScans(1024, true);
    const Result<Image> image =
        decodeJpeg(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_FALSE(image) << bytes.size() << " bytes decoded";
    EXPECT_EQ(image.error().code, ErrorCode::Corrupt);
    EXPECT_EQ(image.error().detail, "trop de passes progressives");
}

TEST(JpegScans, ScansPaidForByTheirBytesDecode) {
    const auto bytes = manyScans(256, false);
    const Result<Image> image =
        decodeJpeg(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(image) << message(image.error());
    EXPECT_EQ(image.value().width, 256);
    const Result<Image> flatSmall =
        decodeJpeg(MemoryFile(manyScans(16, true)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(flatSmall) << "a tiny image's passes cost nothing: " << message(flatSmall.error());
}

}  // namespace
}  // namespace convertimg
