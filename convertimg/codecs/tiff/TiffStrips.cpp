#include "convertimg/codecs/tiff/TiffStrips.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/ScratchPool.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/core/WritebackStarter.h"

namespace convertimg::detail {
namespace {

// Strips that a worker's own libtiff handle compresses into memory. The
// handle never writes a file: what libtiff writes while it compresses strip k
// is strip k's bytes, kept until taken; everything else it writes (its header,
// and the directory when it is closed) is thrown away.
class StripCompressor {
  public:
    // A handle of the same layout and compression as `like`. Null on failure.
    static std::unique_ptr<StripCompressor> make(TIFF* like, const Image& image,
                                                 PixelFormat rowFormat) {
        auto c = std::unique_ptr<StripCompressor>(new StripCompressor(image, rowFormat));
        c->tif_ = openTiffClientForWrite(c.get(), readProc, writeProc, seekProc, closeProc,
                                         sizeProc, mapProc, unmapProc, c->messages_);
        if (!c->tif_) {
            return nullptr;
        }
        if (!copyLayout(like, c->tif_.get())) {  // out of memory: see abandonTiff
            abandonTiff(std::move(c->tif_));
            return nullptr;
        }
        return c;
    }

    const TiffMessages& messages() const { return messages_; }

    // Strip k compressed, into `bytes`. False when libtiff refused.
    bool compress(std::uint32_t k, std::uint32_t rowsPerStrip, std::vector<std::uint8_t>& bytes) {
        const int first = static_cast<int>(k * rowsPerStrip);
        const int rows = std::min(static_cast<int>(rowsPerStrip), image_.height - first);
        const std::size_t rowBytes =
            static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(channelsOf(format_));
        rows_.resize(rowBytes * static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            convertRow(image_.row(first + i), image_.format,
                       rows_.data() + rowBytes * static_cast<std::size_t>(i), format_,
                       image_.width);
        }
        written_.clear();
        // libtiff may change the rows it is given (the predictor works in place).
        errno = 0;
        if (TIFFWriteEncodedStrip(tif_.get(), k, rows_.data(),
                                  static_cast<tmsize_t>(rows_.size())) < 0) {
            if (errno == ENOMEM) {
                messages_.outOfMemory = true;
            }
            return false;
        }
        bytes.swap(written_);
        return true;
    }

  private:
    StripCompressor(const Image& image, PixelFormat format) : image_(image), format_(format) {}

    static bool copyLayout(TIFF* from, TIFF* to) {
        std::uint32_t width = 0, length = 0, rowsPerStrip = 0;
        std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
        TIFFGetField(from, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(from, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetField(from, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        TIFFGetField(from, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(from, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(from, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(from, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(from, TIFFTAG_COMPRESSION, &compression);
        bool ok = TIFFSetField(to, TIFFTAG_IMAGEWIDTH, width) &&
                  TIFFSetField(to, TIFFTAG_IMAGELENGTH, length) &&
                  TIFFSetField(to, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
                  TIFFSetField(to, TIFFTAG_BITSPERSAMPLE, bits) &&
                  TIFFSetField(to, TIFFTAG_SAMPLESPERPIXEL, samples) &&
                  TIFFSetField(to, TIFFTAG_PHOTOMETRIC, photometric) &&
                  TIFFSetField(to, TIFFTAG_PLANARCONFIG, planar) &&
                  TIFFSetField(to, TIFFTAG_COMPRESSION, compression);
        std::uint16_t predictor = 0;
        if (ok && TIFFGetField(from, TIFFTAG_PREDICTOR, &predictor)) {
            ok = TIFFSetField(to, TIFFTAG_PREDICTOR, predictor);
        }
        return ok;
    }

    static StripCompressor* self(thandle_t h) { return static_cast<StripCompressor*>(h); }
    static tmsize_t readProc(thandle_t, void*, tmsize_t) { return -1; }
    static tmsize_t writeProc(thandle_t h, void* data, tmsize_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        try {
            self(h)->written_.insert(self(h)->written_.end(), p, p + size);
        } catch (...) {
            return -1;
        }
        return size;
    }
    // Every strip starts at the same place, just past the header: the
    // offsets are never written anywhere that counts.
    static toff_t seekProc(thandle_t, toff_t offset, int whence) {
        return whence == SEEK_SET ? offset : kHeaderBytes;
    }
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t) { return kHeaderBytes; }
    static int mapProc(thandle_t, void**, toff_t*) { return 0; }
    static void unmapProc(thandle_t, void*, toff_t) {}

    static constexpr toff_t kHeaderBytes = 8;
    const Image& image_;
    const PixelFormat format_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t> written_;
    TiffMessages messages_;  // outlives tif_, declared before it
    TiffPtr tif_;
};

// Images of fewer strips are compressed by their own worker alone.
constexpr std::uint32_t kSharedFromStrips = 8;

}  // namespace

Status writeTiffStrips(TIFF* out, const Image& image, PixelFormat rowFormat,
                       PieceScheduler* scheduler) {
    std::uint32_t rowsPerStrip = 0;
    TIFFGetField(out, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip =
        std::clamp<std::uint32_t>(rowsPerStrip, 1, static_cast<std::uint32_t>(image.height));
    const std::uint32_t strips = TIFFNumberOfStrips(out);
    ScratchPool<StripCompressor> compressors(
        [&] { return StripCompressor::make(out, image, rowFormat); });
    const auto compress = [&](std::size_t k, std::vector<std::uint8_t>& bytes) -> Status {
        if (stopRequested() || image.abandoned()) {
            return stoppedError();
        }
        const auto compressor = compressors.take();
        // A handle that writes only to memory fails to open only for lack of it.
        if (!compressor.get()) {
            return fail(ErrorCode::OutOfMemory);
        }
        if (!compressor->compress(static_cast<std::uint32_t>(k), rowsPerStrip, bytes)) {
            return tiffError(ErrorCode::WriteFailed, "compression TIFF impossible",
                             compressor->messages());
        }
        return Ok{};
    };
    WritebackStarter writeback;
    const auto write = [&](std::size_t k, std::vector<std::uint8_t>& bytes) -> Status {
        errno = 0;  // libtiff's handler keeps the system's reason (TiffMessages)
        if (TIFFWriteRawStrip(out, static_cast<std::uint32_t>(k), bytes.data(),
                              static_cast<tmsize_t>(bytes.size())) < 0) {
            return errno == ENOMEM ? fail(ErrorCode::OutOfMemory)
                                   : fail(ErrorCode::WriteFailed, "écriture TIFF impossible");
        }
        writeback.wrote(TIFFFileno(out), bytes.size());
        return Ok{};
    };
    const bool split = scheduler && strips >= kSharedFromStrips;
    return makeInOrder<std::vector<std::uint8_t>>(split ? scheduler : nullptr, strips, compress,
                                                  write);
}

}  // namespace convertimg::detail
