/*
 * Turns an image into the pieces of one zlib stream, a strip of rows at a time. For each strip,
 * deflate() fetches the rows as the PNG stores them, filters them into one buffer, checksums that
 * buffer and compresses it as a whole. The row buffers and previous_ are overwritten by every
 * call, so one object serves one call at a time, though strips may come in any order.
 */
#include "convertimg/codecs/png/PngStrips.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <libdeflate.h>

#include "convertimg/codecs/png/DeflateJoin.h"
#include "convertimg/codecs/png/PngFilter.h"

namespace convertimg::detail {

namespace {

// Strips of about this many filtered bytes: each starts without the history
// of the one before, which costs a few hundred bytes.
constexpr std::size_t kStripBytes = std::size_t{256} << 10;

std::size_t rowBytesOf(const Image& image, PixelFormat rowFormat, const PngColours* colours) {
    const auto width = static_cast<std::size_t>(image.width);
    if (colours) {
        // Samples under 8 bits are packed and a row ends on a whole byte: 5 pixels of 2 bits are
        // 10 bits, (10 + 7) / 8 = 2 bytes.
        return (width * static_cast<std::size_t>(colours->bitDepth()) + 7) / 8;
    }
    return width * static_cast<std::size_t>(channelsOf(rowFormat));
}

}  // namespace

std::unique_ptr<PngStrips> PngStrips::make(const Image& image, PixelFormat rowFormat,
                                           const PngColours* colours, int level) {
    auto compressor = makeDeflater(level);
    if (!compressor) {
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. The result keeps a reference
    // to `image` and the `colours` pointer, so both must outlive it.
    return std::unique_ptr<PngStrips>(
        new PngStrips(image, rowFormat, colours, std::move(compressor.value())));
}

// Members initialise in the order the class declares them, and later ones build on rowBytes_ and
// rowsPerStrip_. Rows of 3000 bytes give 262144 / 3001 = 87 rows a strip; a row longer than a
// strip still gets a strip of its own.
PngStrips::PngStrips(const Image& image, PixelFormat rowFormat, const PngColours* colours,
                     Deflater compressor)
    : image_(image),
      colours_(colours),
      // Palette indices and samples under 8 bits are no magnitudes that
      // predict each other: filtered, dithered GIFs came out 35 % larger.
      filterRows_(!colours || (colours->gray() && colours->bitDepth() == 8)),
      bpp_(colours ? 1 : channelsOf(rowFormat)),
      rowBytes_(rowBytesOf(image, rowFormat, colours)),
      rowsPerStrip_(static_cast<int>(std::clamp<std::size_t>(
          kStripBytes / (rowBytes_ + 1), 1, static_cast<std::size_t>(image.height)))),
      compressor_(std::move(compressor)),
      convert_(colours || image.format == rowFormat ? nullptr
                                                    : rowConverter(image.format, rowFormat)),
      converted_(convert_ || colours ? 2 * rowBytes_ : 0),
      scratch_(4 * rowBytes_),
      strip_(std::make_unique_for_overwrite<std::uint8_t[]>(
          (rowBytes_ + 1) * static_cast<std::size_t>(rowsPerStrip_))),
      bound_(libdeflate_deflate_compress_bound(
          compressor_.get(), (rowBytes_ + 1) * static_cast<std::size_t>(rowsPerStrip_))),
      deflated_(std::make_unique_for_overwrite<std::uint8_t[]>(bound_)) {}

std::size_t PngStrips::filteredBytes(int k) const {
    // The last strip holds what is left: with 200 rows and 87 a strip, strip 2 has 200 - 174 = 26.
    return (rowBytes_ + 1) *
           static_cast<std::size_t>(std::min(rowsPerStrip_, image_.height - k * rowsPerStrip_));
}

bool PngStrips::deflate(int k, std::vector<std::uint8_t>& piece, std::uint32_t& adler) {
    piece.clear();
    if (k == 0) {
        piece.push_back(0x78);  // deflate, 32 KiB window, default level
        piece.push_back(0x9C);
    }
    const int first = k * rowsPerStrip_;
    const int rows = std::min(rowsPerStrip_, image_.height - first);
    // Filters predict from the row above even across a strip's edge, so that row is fetched again
    // here instead of relying on an earlier call.
    previous_ = first > 0 ? sourceRow(first - 1) : nullptr;
    for (int i = 0; i < rows; ++i) {
        filterRow(first + i, strip_.get() + (rowBytes_ + 1) * static_cast<std::size_t>(i));
    }
    const std::size_t bytes = filteredBytes(k);
    adler = libdeflate_adler32(1, strip_.get(), bytes);
    const std::size_t n = libdeflate_deflate_compress(compressor_.get(), strip_.get(), bytes,
                                                      deflated_.get(), bound_);
    if (n == 0) {
        return false;
    }
    // Only the last piece may end the deflate stream; the others must let the next one follow.
    if (k + 1 < count()) {
        return appendJoinable(piece, {deflated_.get(), n});
    }
    piece.insert(piece.end(), deflated_.get(), deflated_.get() + n);
    return true;
}

const std::uint8_t* PngStrips::sourceRow(int y) {
    const std::uint8_t* row = image_.row(y);
    if (!colours_ && !convert_) {
        return row;
    }
    // Two slots by parity keep the row above intact while the current one is written: row 8 goes
    // to slot 0, row 7 stays in slot 1, and row 9 then replaces it.
    std::uint8_t* target = converted_.data() + static_cast<std::size_t>(y % 2) * rowBytes_;
    if (colours_) {
        colours_->packRow(image_, y, target);
    } else {
        convert_(row, target, image_.width);
    }
    return target;
}

void PngStrips::filterRow(int y, std::uint8_t* out) {
    const std::uint8_t* row = sourceRow(y);
    if (filterRows_) {
        filterPngRow(row, previous_, rowBytes_, bpp_, out, scratch_.data());
    } else {
        out[0] = static_cast<std::uint8_t>(PngFilter::None);
        std::memcpy(out + 1, row, rowBytes_);
    }
    // Set only after filtering, which needs the old value.
    previous_ = row;
}

}  // namespace convertimg::detail
