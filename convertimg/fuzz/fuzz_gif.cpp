#include "convertimg/libcodecs/GifDecode.h"
#include "convertimg/libcodecs/LibCodecs.h"

#include <cstdlib>
#include <cstring>

// Our LZW decoder reads what giflib reads, pixel for pixel and error for
// error, or leaves the frame to giflib: any difference aborts. Comparing every
// row reads every pixel, so that a short buffer shows under AddressSanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace convertimg;
    DecodeLimits limits;
    limits.maxPixels = std::uint64_t{1} << 22;
    const MemoryFile file({data, size});
    const auto ours = decodeGif(file, limits);
    const auto giflib = detail::decodeGifWithGiflib(file, limits);
    if (bool(ours) != bool(giflib)) std::abort();
    if (!ours) {
        if (message(ours.error()) != message(giflib.error())) std::abort();
        return 0;
    }
    const Image& a = ours.value();
    const Image& b = giflib.value();
    if (a.width != b.width || a.height != b.height || a.format != b.format) std::abort();
    const std::size_t rowBytes = static_cast<std::size_t>(a.width) * a.channels();
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) std::abort();
    return 0;
}
