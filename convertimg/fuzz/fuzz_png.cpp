/*
 * Mends the chunk CRCs in a copy of the input, since libFuzzer's own bytes must stay unchanged,
 * then decodes that copy.
 */
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/fuzz/FuzzDecoder.h"
#include "convertimg/fuzz/PngCrcs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    convertimg::fuzz::mendCrcs(png);
    return convertimg::fuzz::decodeOnce(&convertimg::decodePng, png.data(), png.size());
}
