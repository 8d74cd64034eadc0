/*
 * Passes each fuzzer input unchanged to parseAsMetadata, which ignores what the parsers return.
 */
#include "convertimg/fuzz/MetadataParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    convertimg::fuzz::parseAsMetadata(data, size);
    return 0;
}
