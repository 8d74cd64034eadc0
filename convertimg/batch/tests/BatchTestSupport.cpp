/*
 * Gives the batch tests their folders and files: a fixture makes in/ and out/ before a test, and
 * the helpers write sources there, decode results and list what a folder holds. Pictures go
 * through the converter's own BMP encoder and decoder, run inline.
 */
#include "convertimg/batch/tests/BatchTestSupport.h"

#include <algorithm>
#include <fstream>

#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/codecs/Codecs.h"

namespace convertimg::test {

void ScratchFolder::SetUp() {
    fs::create_directories(in);
    fs::create_directories(out);
}

void writeBmp(const fs::path& path, int width, int height, int seed) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = PixelFormat::RGB8;
    image.stride = static_cast<std::size_t>(width) * 3;
    image.pixels.resize(image.stride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // The cast keeps the value modulo 256: seed 1 starts with the bytes 31, 38, 45.
        image.pixels[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed) * 31);
    }
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_TRUE(encodeBmp(image, EncodeOptions{}, path.string(), RunContext::inlineOnly()).ok());
}

Image decodeFile(const fs::path& path) {
    auto image = decodeFileAt(path.string(), DecodeLimits{}, RunContext::inlineOnly());
    // A failed decode gives a default Image, so callers check the size before they read rows.
    return image ? std::move(image.value()) : Image{};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace convertimg::test
