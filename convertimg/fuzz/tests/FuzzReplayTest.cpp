// The fuzz targets' own checks, replayed on the files we keep: the crafted
// damaged and hostile files, the odd variants, and every input a fuzzer once
// crashed, hung or leaked on (testdata/crashers/<decoder>/, kept by
// scripts/fuzz.sh). Each file goes through every target, whatever its format,
// as a mutated input would; in the sanitizer build a bad read fails here too.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/fuzz/FuzzDecoder.h"
#include "convertimg/fuzz/GifAgreement.h"
#include "convertimg/fuzz/MetadataParsers.h"
#include "convertimg/fuzz/PngCrcs.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;

// A decoded image is whole; a refusal says why.
void expectConsistent(const Result<Image>& image) {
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

using Bytes = std::vector<std::uint8_t>;

struct Target {
    const char* name;  // as scripts/fuzz.sh names the target and its crashers' folder
    DecodeFn decode;   // null for the metadata parsers
    // The target's own check: false where the fuzzer would stop.
    bool (*check)(const Bytes& bytes);
};

void PrintTo(const Target& t, std::ostream* out) {
    *out << t.name;
}

template <DecodeFn decode>
bool aloneAndShared(const Bytes& b) {
    return fuzz::sameAloneAndShared(decode, b.data(), b.size());
}

bool gifAgrees(const Bytes& b) {
    return fuzz::gifAgreesWithGiflib(b.data(), b.size());
}

bool pngMended(const Bytes& b) {
    Bytes png = b;
    fuzz::mendCrcs(png);
    const Result<Image> image =
        decodePng(MemoryFile(png), fuzz::fuzzLimits(), RunContext::inlineOnly());
    fuzz::touchLastRow(image);
    expectConsistent(image);
    return true;
}

bool metadataParsed(const Bytes& b) {
    fuzz::parseAsMetadata(b.data(), b.size());
    return true;
}

const Target kTargets[] = {
    {"bmp", decodeBmp, aloneAndShared<decodeBmp>},
    {"pcx", decodePcx, aloneAndShared<decodePcx>},
    {"tga", decodeTga, aloneAndShared<decodeTga>},
    {"gif", decodeGif, gifAgrees},
    {"jpeg", decodeJpeg, aloneAndShared<decodeJpeg>},
    {"tiff", decodeTiff, aloneAndShared<decodeTiff>},
    {"png", decodePng, pngMended},
    {"metadata", nullptr, metadataParsed},
};

// Every kept file, each folder's in name order. A crashers' folder that is
// there but empty is a mistake of its own.
std::vector<fs::path> keptFiles() {
    const fs::path data = CONVERTIMG_TESTDATA;
    std::vector<fs::path> folders = {data / "bad", data / "hostile", data / "variants"};
    if (fs::is_directory(data / "crashers")) {
        for (const auto& entry : fs::directory_iterator(data / "crashers")) {
            folders.push_back(entry.path());
        }
    }
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> here;
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    here.push_back(entry.path());
                }
            }
        }
        EXPECT_FALSE(here.empty()) << "nothing to replay in " << folder;
        std::sort(here.begin(), here.end());
        files.insert(files.end(), here.begin(), here.end());
    }
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptFilePassesTheTargetsCheck) {
    const Target& t = GetParam();
    const std::vector<fs::path> files = keptFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.parent_path().filename().string() + "/" + path.filename().string());
        const Bytes bytes = test::readFile(path);
        EXPECT_TRUE(t.check(bytes));
        // Then the program's own limit, above the fuzzers'.
        if (t.decode) {
            expectConsistent(t.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace convertimg
