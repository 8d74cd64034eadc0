#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convertimg/codecs/png/Deflater.h"
#include "convertimg/codecs/png/PngColours.h"
#include "convertimg/core/Image.h"
#include "convertimg/core/PixelRows.h"

namespace convertimg::detail {

// Filters an image strip by strip and deflates each strip on its own, so that
// only one strip of filtered rows is held at a time; the strips are pieces of
// the one zlib stream that the image data must be. Strips are independent of
// each other: any order, any thread, one PngStrips per thread.
class PngStrips {
  public:
    // With `colours`, rows go out as its samples; otherwise in `rowFormat`.
    // Null when no compressor can be had.
    static std::unique_ptr<PngStrips> make(const Image& image, PixelFormat rowFormat,
                                           const PngColours* colours, int level);

    int count() const { return (image_.height + rowsPerStrip_ - 1) / rowsPerStrip_; }
    // Bytes of filtered rows in strip k, which its Adler-32 covers.
    std::size_t filteredBytes(int k) const;

    // Strip k as its piece of the zlib stream, into `piece`: the stream's
    // header first for strip 0, joinable to the next piece unless it is the
    // last. Its rows' Adler-32 (started at 1) goes to `adler`. False when
    // compression fails.
    bool deflate(int k, std::vector<std::uint8_t>& piece, std::uint32_t& adler);

  private:
    PngStrips(const Image& image, PixelFormat rowFormat, const PngColours* colours,
              Deflater compressor);
    // Row y as the PNG stores it, before filtering.
    const std::uint8_t* sourceRow(int y);
    void filterRow(int y, std::uint8_t* out);

    const Image& image_;
    const PngColours* colours_;
    const bool filterRows_;
    const int bpp_;
    const std::size_t rowBytes_;
    const int rowsPerStrip_;
    const Deflater compressor_;
    const RowConvertFn convert_;
    std::vector<std::uint8_t> converted_;
    std::vector<std::uint8_t> scratch_;
    std::unique_ptr<std::uint8_t[]> strip_;
    const std::size_t bound_;
    std::unique_ptr<std::uint8_t[]> deflated_;
    const std::uint8_t* previous_ = nullptr;
};

}  // namespace convertimg::detail
