// Every input the fuzzers once crashed, hung or leaked on, replayed through its
// decoder (under the sanitizers in the sanitizer build): it decodes to a
// consistent image or is refused with a reason, never worse.
#include "convertimg/libcodecs/LibCodecs.h"
#include "convertimg/owncodecs/OwnCodecs.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

#include <gtest/gtest.h>

namespace convertimg {
namespace {

namespace fs = std::filesystem;

struct Decoder {
    const char* folder;  // under testdata/crashers, as named by scripts/fuzz.sh
    DecodeFn decode;
};

void PrintTo(const Decoder& c, std::ostream* out) {
    *out << c.folder;
}

const Decoder kDecoders[] = {
    {"bmp", decodeBmp},   {"pcx", decodePcx},   {"tga", decodeTga}, {"gif", decodeGif},
    {"jpeg", decodeJpeg}, {"tiff", decodeTiff}, {"png", decodePng},
};

class CrasherReplay : public ::testing::TestWithParam<Decoder> {};

TEST_P(CrasherReplay, EveryKeptInputEndsCleanly) {
    const Decoder& d = GetParam();
    const fs::path folder = fs::path(CONVERTIMG_TESTDATA) / "crashers" / d.folder;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no input kept for " << d.folder;
    // The fuzzers' own pixel limit, then the program's.
    DecodeLimits fuzzLimits;
    fuzzLimits.maxPixels = std::uint64_t{1} << 22;
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = test::readFile(entry.path());
        for (const DecodeLimits& limits : {fuzzLimits, DecodeLimits{}}) {
            const Result<Image> image = d.decode(MemoryFile(bytes), limits);
            if (image) {
                const Image& img = image.value();
                EXPECT_GT(img.width, 0);
                EXPECT_GT(img.height, 0);
                EXPECT_GE(img.stride, static_cast<std::size_t>(img.width) * img.channels());
                EXPECT_EQ(img.pixels.size(), img.stride * static_cast<std::size_t>(img.height));
            } else {
                EXPECT_GT(image.error().detail.size(), 3u) << "refusal without a reason";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, CrasherReplay, ::testing::ValuesIn(kDecoders),
                         [](const ::testing::TestParamInfo<Decoder>& info) {
                             return std::string(info.param.folder);
                         });

}  // namespace
}  // namespace convertimg
