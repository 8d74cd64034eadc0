#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "convertimg/core/Error.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace convertimg::detail {

// libdeflate's compressor and decompressor, each held one way.
struct FreeDeflater {
    void operator()(libdeflate_compressor* compressor) const;
};
struct FreeInflater {
    void operator()(libdeflate_decompressor* decompressor) const;
};
using Deflater = std::unique_ptr<libdeflate_compressor, FreeDeflater>;
using Inflater = std::unique_ptr<libdeflate_decompressor, FreeInflater>;

// A compressor at `level` (1 to 12); OutOfMemory when libdeflate has none.
Result<Deflater> makeDeflater(int level);
// A decompressor; OutOfMemory when libdeflate has none.
Result<Inflater> makeInflater();

// `data` as one zlib stream deflated at `level`, appended to `out`. A failure
// names `what` ("profil ICC"): no block is ever left out without a word.
Status appendZlib(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, int level,
                  std::string_view what);

}  // namespace convertimg::detail
