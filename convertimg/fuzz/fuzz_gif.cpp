#include <cstdlib>

#include "convertimg/fuzz/GifAgreement.h"

// Any difference between our decoder and giflib aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!convertimg::fuzz::gifAgreesWithGiflib(data, size)) {
        std::abort();
    }
    return 0;
}
