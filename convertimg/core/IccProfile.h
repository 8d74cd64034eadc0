#pragma once

#include <cstdint>
#include <span>

#include "convertimg/core/Image.h"

namespace convertimg {

// Gives the image a copy of `profile` when the profile describes the image's own
// colours (RGB for colour, gray for gray). A CMYK file's profile does not fit the
// RGB pixels it is decoded to, and readers refuse a PNG or TIFF that pairs them.
void attachIccProfile(Image& image, std::span<const std::uint8_t> profile);

}  // namespace convertimg
