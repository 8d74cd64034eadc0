#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "convertimg/core/Error.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/Image.h"

namespace convertimg {
class PieceScheduler;
}

namespace convertimg::detail {

// What a writer does to one row: its own packing, run-length coding or
// conversion, with whatever buffers it needs. One is made for each thread
// that encodes rows at once.
class RowCoder {
  public:
    virtual ~RowCoder() = default;
    // Row i in the file's order, encoded at `out` (at most the bound's bytes);
    // the end of what it wrote. No encoding crosses a row.
    virtual std::uint8_t* encode(int i, std::uint8_t* out) = 0;
};

// How a writer's rows are cut and how large they can grow.
struct BandRows {
    std::size_t rowBytes;  // bytes of a row before encoding, to cut bands by
    std::size_t rowBound;  // the most bytes an encoded row takes
};

// Every row of `image`, encoded by coders from `makeCoder` and appended to
// `out` in order. With a scheduler and enough bands, bands of rows are encoded
// by any of its workers and written in order: the same bytes as row by row.
// Alone, bands are encoded straight into the writer's buffer. makeCoder throws
// when memory runs out, as make_unique does; it never returns null.
Status encodeBands(const Image& image, BandRows rows, PieceScheduler* scheduler, FileWriter& out,
                   const std::function<std::unique_ptr<RowCoder>()>& makeCoder);

}  // namespace convertimg::detail
