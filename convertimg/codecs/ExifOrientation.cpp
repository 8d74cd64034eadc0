/*
 * Turns decoded pixels upright as their EXIF orientation asks and hands the file's metadata to the
 * image. Both attaching functions move `found` into the image, so once attachIfUpright has
 * returned true, withMetadata must not follow with the same object. An orientation of 1 means
 * there is nothing to turn.
 */
#include "convertimg/codecs/ExifOrientation.h"

#include <cstring>
#include <utility>

#include "convertimg/core/PixelRows.h"
#include "convertimg/metadata/Exif.h"

namespace convertimg::detail {
namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

int exifOrientation(std::span<const std::uint8_t> app1) {
    // The size is checked first, so memcmp does not read past a short payload.
    if (app1.size() < sizeof kExifHeader ||
        std::memcmp(app1.data(), kExifHeader, sizeof kExifHeader) != 0) {
        return 1;
    }
    return metadata::exifOrientation(app1.subspan(sizeof kExifHeader));
}

Image orientUpright(const Image& image, int orientation, RunContext& context) {
    const int w = image.width;
    const int h = image.height;
    // Orientations 5 to 8 exchange rows and columns, so the result is h wide and w high.
    const bool swaps = orientation >= 5 && orientation <= 8;
    Image out = context.uninitialisedImage(swaps ? h : w, swaps ? w : h, image.format);
    out.icc = image.icc;
    out.metadata = image.metadata;
    const auto c = static_cast<std::size_t>(image.channels());
    // Walking the result, not the source, writes each of its pixels once, which matters because
    // its memory starts uninitialised.
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            // Source pixel (sx, sy) shown at (x, y) once the photo is upright.
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    // For a 4 x 3 source the result is 3 x 4, and its top left pixel (0, 0) comes
                    // from (0, 2), the source's bottom left.
                    sx = y, sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y, sy = x;
                    break;
                default:
                    break;
            }
            std::memcpy(dst + c * static_cast<std::size_t>(x),
                        image.row(sy) + c * static_cast<std::size_t>(sx), c);
        }
    }
    return out;
}

bool attachIfUpright(Image& image, Metadata& found) {
    if (metadata::exifOrientation(found.exif) != 1) {
        return false;
    }
    metadata::attachMetadata(image, std::move(found), false);
    return true;
}

void withMetadata(Image& image, Metadata found, RunContext& context) {
    // Read before `found` is moved from, as it is needed again afterwards.
    const int orientation = metadata::exifOrientation(found.exif);
    if (orientation != 1) {
        image = orientUpright(image, orientation, context);
    }
    metadata::attachMetadata(image, std::move(found), orientation != 1);
}

}  // namespace convertimg::detail
