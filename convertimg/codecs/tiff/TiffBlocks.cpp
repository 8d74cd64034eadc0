/*
 * Brings libtiff's decoded tiles or strips into an 8-bit interleaved image through one reusable
 * buffer. The block geometry is settled and checked first, since the copy loops trust it for their
 * bounds. Blocks are then read top to bottom, left to right and, for separate planes, one channel
 * at a time; each is copied or narrowed into its place. Inverted gray and premultiplied alpha come
 * out as stored, for the caller to finish.
 */
#include "convertimg/codecs/tiff/TiffBlocks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {

namespace {

// A 16-bit sample to 8 bits, rounded to the nearest level.
std::uint8_t narrowed(const std::uint8_t* sample) {
    // Adding 32767, half the divisor, rounds to nearest: 128 gives 65407 / 65535 = 0, 129 gives
    // 65662 / 65535 = 1. The largest sum, 16744192, fits 32 bits.
    std::uint16_t v = 0;
    std::memcpy(&v, sample, 2);  // libtiff hands samples out in the machine's byte order
    return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

}  // namespace

// The image must already have the file's size and channel count. On an error or a stop, it is left
// partly filled.
Status readTiffBlocks(TIFF* tif, Image& image, const TiffMessages& messages) {
    std::uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const std::size_t sampleBytes = bits == 16 ? 2 : 1;
    const bool tiled = TIFFIsTiled(tif) != 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const auto channels = static_cast<std::size_t>(image.channels());
    // With a single channel both planar layouts hold the same bytes, so the contiguous path
    // serves.
    const bool separate = planar == PLANARCONFIG_SEPARATE && channels > 1;
    const std::size_t perPixel = separate ? 1 : channels;  // samples of a pixel in one block
    const auto width = static_cast<std::uint32_t>(image.width);
    const auto height = static_cast<std::uint32_t>(image.height);
    std::uint32_t blockWidth = width;
    std::uint32_t blockHeight = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockHeight);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockHeight);
        // The tag's default is the largest 32-bit value, meaning one strip; it becomes the image
        // height here, and 0 becomes 1.
        blockHeight = std::clamp<std::uint32_t>(blockHeight, 1, height);
    }
    // A tile far larger than the picture (a strip never is) would cost its
    // memory for nothing: a few bytes of header could ask for gigabytes.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // The floor lets small pictures keep ordinary tiles: 10 x 10 pixels still allow 4 * 262144 =
    // 1048576 pixels a tile.
    if (std::uint64_t{blockWidth} * blockHeight > std::max<std::uint64_t>(pixels, 1u << 18) * 4) {
        return fail(ErrorCode::Corrupt, "tuiles TIFF démesurées pour l'image");
    }
    const std::size_t rowBytes = std::size_t{blockWidth} * perPixel * sampleBytes;
    const tmsize_t blockBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    // A zero side would keep the loops from advancing, and a block shorter than its rows would be
    // read past its end.
    if (blockWidth == 0 || blockHeight == 0 || blockBytes <= 0 ||
        static_cast<std::uint64_t>(blockBytes) < std::uint64_t{rowBytes} * blockHeight) {
        return fail(ErrorCode::Corrupt, "taille des blocs TIFF incohérente");
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockBytes));
    for (std::uint32_t y0 = 0; y0 < height; y0 += blockHeight) {
        if (stopRequested()) {
            return stoppedError();
        }
        const std::uint32_t rows = std::min(blockHeight, height - y0);
        for (std::uint32_t x0 = 0; x0 < width; x0 += blockWidth) {
            // Edge tiles carry padding: at width 100 with 64-pixel tiles, the second gives 36
            // columns, yet its rows stay rowBytes apart.
            const std::size_t cols = std::min(blockWidth, width - x0);
            for (std::size_t plane = 0; plane < (separate ? channels : 1); ++plane) {
                const auto p = static_cast<std::uint16_t>(plane);
                // The last strip holds only the rows left; a tile is always whole.
                const tmsize_t need = tiled ? blockBytes : static_cast<tmsize_t>(rowBytes * rows);
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, p),
                                                block.data(), need)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, p), block.data(),
                                                 need);
                // libtiff returns -1 on failure, so one test catches errors and short reads.
                if (got != need) {
                    return tiffError(ErrorCode::Corrupt, "données TIFF illisibles", messages);
                }
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const std::uint8_t* in = block.data() + rowBytes * r;
                    std::uint8_t* out = image.row(static_cast<int>(y0 + r)) + x0 * channels;
                    if (!separate && sampleBytes == 1) {
                        std::memcpy(out, in, cols * channels);
                    } else if (!separate) {
                        for (std::size_t i = 0; i < cols * channels; ++i) {
                            out[i] = narrowed(in + 2 * i);
                        }
                    } else if (sampleBytes == 1) {
                        for (std::size_t x = 0; x < cols; ++x) {
                            // Each plane fills every channels-th byte: in RGB, plane 1 at x = 2
                            // lands on out[7].
                            out[x * channels + plane] = in[x];
                        }
                    } else {
                        for (std::size_t x = 0; x < cols; ++x) {
                            out[x * channels + plane] = narrowed(in + 2 * x);
                        }
                    }
                }
            }
        }
    }
    return Ok{};
}

}  // namespace convertimg::detail
