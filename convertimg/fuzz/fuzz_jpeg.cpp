/*
 * Hands each fuzzer input to decodeJpeg through decodeAloneAndShared, whose result goes back to
 * libFuzzer.
 */
#include "convertimg/codecs/Codecs.h"
#include "convertimg/fuzz/FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return convertimg::fuzz::decodeAloneAndShared(&convertimg::decodeJpeg, data, size);
}
