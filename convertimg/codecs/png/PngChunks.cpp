#include "convertimg/codecs/png/PngChunks.h"

#include <algorithm>
#include <memory>

#include <libdeflate.h>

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
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    const std::unique_ptr<libdeflate_compressor, Free> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) {
        return fail(ErrorCode::OutOfMemory, "compresseur PNG");
    }
    static constexpr char kName[] = "ICC Profile";  // with its terminating zero
    std::vector<std::uint8_t> data(kName, kName + sizeof kName);
    data.push_back(0);  // compression method: deflate
    const std::size_t start = data.size();
    data.resize(start + libdeflate_zlib_compress_bound(compressor.get(), profile.size()));
    const std::size_t n = libdeflate_zlib_compress(compressor.get(), profile.data(), profile.size(),
                                                   data.data() + start, data.size() - start);
    if (n == 0) {
        return fail(ErrorCode::WriteFailed, "compression du profil ICC impossible");
    }
    data.resize(start + n);
    return data;
}

}  // namespace convertimg::detail
