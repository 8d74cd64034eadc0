#include "convertimg/codecs/png/PngChunks.h"

#include <algorithm>

#include <libdeflate.h>

#include "convertimg/codecs/png/Deflater.h"
#include "convertimg/core/ByteOrder.h"

namespace convertimg::detail {

namespace {

// Image data goes out in chunks of this size: decoders bound a single chunk.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

}  // namespace

void writeChunk(FileWriter& out, const char (&type)[5], const std::uint8_t* data,
                std::size_t size) {
    std::uint8_t field[4];
    storeBig32(field, static_cast<std::uint32_t>(size));
    out.bytes(field, 4);
    out.bytes(type, 4);
    if (size > 0) {
        out.bytes(data, size);
    }
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    // Not called for an empty chunk: a null buffer makes libdeflate return 0.
    if (size > 0) {
        crc = libdeflate_crc32(crc, data, size);
    }
    storeBig32(field, crc);
    out.bytes(field, 4);
}

void writeImageData(FileWriter& out, std::span<const std::uint8_t> stream) {
    for (std::size_t at = 0; at < stream.size(); at += kIdatBytes) {
        writeChunk(out, "IDAT", stream.data() + at, std::min(kIdatBytes, stream.size() - at));
    }
}

Result<std::vector<std::uint8_t>> iccpData(std::span<const std::uint8_t> profile, int level) {
    static constexpr char kName[] = "ICC Profile";  // with its terminating zero
    std::vector<std::uint8_t> data(kName, kName + sizeof kName);
    data.push_back(0);  // compression method: deflate
    if (Status deflated = appendZlib(data, profile, level, "profil ICC"); !deflated) {
        return deflated.error();
    }
    return data;
}

}  // namespace convertimg::detail
