#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/tiff/TiffHandle.h"
#include "convertimg/fuzz/FuzzDecoder.h"

namespace {

using namespace convertimg;

// What this target decodes. libtiff's codecs (fax, JPEG, the RGBA interface)
// spend far more per pixel than our decoders, and inputs near the common
// pixel limit, with thousands of strips or with tiles far bigger than the
// page pile up in the corpus until the target runs a few dozen inputs a
// second; under these caps it runs thousands and still reaches every codec.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 18;
constexpr std::uint32_t kMaxSide = 1u << 12;
constexpr std::uint32_t kMaxStrips = 1u << 12;  // strips or tiles
constexpr std::int64_t kMaxPieceBytes = std::int64_t{1} << 20;

// False when the first directory names an image over the caps; true too when
// libtiff cannot read it (the decoder refuses it at once).
bool withinCaps(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file({data, size});
    detail::TiffMessages messages;
    detail::TiffSource source{&file, 0};
    const detail::TiffPtr tif = detail::openTiffForRead(source, messages, kMaxPieceBytes);
    if (!tif) {
        return true;
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels) {
        return false;
    }
    const std::uint64_t piece =
        TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    return TIFFNumberOfStrips(tif.get()) <= kMaxStrips &&
           piece <= static_cast<std::uint64_t>(kMaxPieceBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // -1 keeps an input over the caps out of the corpus.
    if (!withinCaps(data, size)) {
        return -1;
    }
    DecodeLimits limits = fuzz::fuzzLimits();
    limits.maxPixels = kMaxPixels;
    return fuzz::decodeAloneAndShared(&decodeTiff, data, size, limits);
}
