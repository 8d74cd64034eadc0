/*
 * Wraps libdeflate's allocation, release and zlib compression, turning its null and zero results
 * into error values.
 */
#include "convertimg/codecs/png/Deflater.h"

#include <string>

#include <libdeflate.h>

namespace convertimg::detail {

void FreeDeflater::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

void FreeInflater::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

Result<Deflater> makeDeflater(int level) {
    Deflater deflater(libdeflate_alloc_compressor(level));
    if (!deflater) {
        return fail(ErrorCode::OutOfMemory, "compresseur PNG");
    }
    return deflater;
}

Result<Inflater> makeInflater() {
    Inflater inflater(libdeflate_alloc_decompressor());
    if (!inflater) {
        return fail(ErrorCode::OutOfMemory, "décompresseur PNG");
    }
    return inflater;
}

// The compressor lives for this call only and is freed on every return path by its deleter.
Status appendZlib(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, int level,
                  std::string_view what) {
    auto deflater = makeDeflater(level);
    if (!deflater) {
        return deflater.error();
    }
    libdeflate_compressor* compressor = deflater.value().get();
    const std::size_t start = out.size();
    // Grows `out` to the worst case for this size, so the stream is written in place after the
    // existing bytes; the real length is set at the end.
    out.resize(start + libdeflate_zlib_compress_bound(compressor, data.size()));
    const std::size_t n = libdeflate_zlib_compress(compressor, data.data(), data.size(),
                                                   out.data() + start, out.size() - start);
    // libdeflate reports failure as 0 bytes. Cutting back to `start` leaves the caller's earlier
    // bytes as they were.
    if (n == 0) {
        out.resize(start);
        return fail(ErrorCode::WriteFailed, "compression du " + std::string(what) + " impossible");
    }
    out.resize(start + n);
    return Ok{};
}

}  // namespace convertimg::detail
