/*
 * Keeps a profile with an image if the colour space named in the profile's header matches the
 * pixel format.
 */
#include "convertimg/core/IccProfile.h"

#include <algorithm>
#include <array>

namespace convertimg {
namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kColourSpaceOffset = 16;

bool colourSpaceIs(std::span<const std::uint8_t> profile, const char (&tag)[5]) {
    return std::equal(tag, tag + 4, profile.begin() + kColourSpaceOffset);
}

}  // namespace

void attachIccProfile(Image& image, std::span<const std::uint8_t> profile) {
    // Cleared first, so a short or unsuitable profile leaves the image with none.
    image.icc.clear();
    // Also keeps the read of bytes 16 to 19 in range.
    if (profile.size() < kHeaderBytes) {
        return;
    }
    const bool gray = image.format == PixelFormat::Gray8 || image.format == PixelFormat::GrayAlpha8;
    if (colourSpaceIs(profile, gray ? "GRAY" : "RGB ")) {
        image.icc.assign(profile.begin(), profile.end());
    }
}

}  // namespace convertimg
