#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convertimg/core/Error.h"
#include "convertimg/core/FileWriter.h"

namespace convertimg::detail {

// Length, type, data, and the CRC of type and data.
void writeChunk(FileWriter& out, const char (&type)[5], const std::uint8_t* data, std::size_t size);

// Bytes of the zlib stream as IDAT chunks, none longer than decoders allow.
void writeImageData(FileWriter& out, std::span<const std::uint8_t> stream);

// The data of an iCCP chunk for `profile`, deflated at `level`.
Result<std::vector<std::uint8_t>> iccpData(std::span<const std::uint8_t> profile, int level);

}  // namespace convertimg::detail
