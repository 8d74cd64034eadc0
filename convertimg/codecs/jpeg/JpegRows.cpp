#include "convertimg/codecs/jpeg/JpegRows.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {
namespace {

// Rows an encoder waiting for them is told of at once: one wake-up per
// libjpeg row group of a 4:2:0 file, not one per row.
constexpr JDIMENSION kRowsPerPublish = 16;
// Decoders sharing one file's bands. Each reads the data before its bands, so
// each one more costs more than it saves past five (100 megapixels: 0.24 s
// alone, 0.12 s with five, the same with eight for 60 % more time in all).
constexpr std::size_t kBandDecoders = 5;
// A band holds about this many of the run's pieces of rows, whole rows of
// blocks; a file of fewer than kSharedFromPieces pieces is decoded alone.
constexpr std::size_t kPiecesPerBand = 8;
constexpr std::size_t kSharedFromPieces = 48;

// CMYK as Adobe writes it stores inverted values (255 = no ink).
void cmykRowToRgb(const JSAMPLE* src, std::uint8_t* dst, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        int c = src[4 * x], m = src[4 * x + 1], ye = src[4 * x + 2], k = src[4 * x + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        }
        dst[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
        dst[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        dst[3 * x + 2] = static_cast<std::uint8_t>((ye * k + 127) / 255);
    }
}

std::vector<JSAMPLE> cmykRowFor(const Image& image, const JpegRowKind& kind) {
    return std::vector<JSAMPLE>(kind.cmyk ? 4 * static_cast<std::size_t>(image.width) : 0);
}

// The rows from where `d` is up to `last`, CMYK through `cmykRow`; a guarded step.
void readRows(Decompressor& d, const JpegRowKind& kind, Image& image, JDIMENSION last,
              JSAMPLE* cmykRow, EarlyImage* early) {
    j_decompress_ptr cinfo = &d.cinfo;
    while (cinfo->output_scanline < last) {
        std::uint8_t* row = image.row(static_cast<int>(cinfo->output_scanline));
        JSAMPROW target = kind.cmyk ? cmykRow : row;
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1) {
            break;
        }
        if (kind.cmyk) {
            cmykRowToRgb(cmykRow, row, cinfo->output_width, kind.inverted);
        }
        const JDIMENSION done = cinfo->output_scanline;
        if (early && (done % kRowsPerPublish == 0 || done == cinfo->output_height)) {
            early->publish(static_cast<int>(done));
        }
    }
}

Error incomplete() {
    return fail(ErrorCode::Truncated, "données JPEG incomplètes");
}

// Rows in bands of whole rows of blocks (8 or 16 rows), so that no band's
// first row needs the rows of the band before it.
JDIMENSION bandRowsOf(const Decompressor& d, std::size_t rowBytes, const DecodeLimits& limits) {
    const auto blockRows = static_cast<std::size_t>(d.cinfo.max_v_samp_factor) * DCTSIZE;
    const std::size_t rows = std::clamp<std::size_t>(kPiecesPerBand * limits.bandBytes / rowBytes,
                                                     1, d.cinfo.image_height);
    return static_cast<JDIMENSION>((rows + blockRows - 1) / blockRows * blockRows);
}

// A decompressor like `first`, started over the same file.
bool startLike(Decompressor& d, const InputFile& file, const Decompressor& first) {
    d.bridge.scanWork = first.bridge.scanWork;
    return guarded(d.bridge, [&] {
        createOver(d, file);
        jpeg_read_header(&d.cinfo, TRUE);
        d.cinfo.out_color_space = first.cinfo.out_color_space;
        jpeg_start_decompress(&d.cinfo);
    });
}

// The bands of one image, claimed in order by its decoders: each goes on from
// where it is to the next band it claims, skipping the rows between (libjpeg
// then reads their data but builds no pixels).
class SharedRows {
  public:
    SharedRows(Decompressor& first, const InputFile& file, const JpegRowKind& kind, Image& image,
               EarlyImage* early, JDIMENSION bandRows)
        : first_(first),
          file_(file),
          kind_(kind),
          image_(image),
          early_(early),
          bandRows_(bandRows),
          bands_((static_cast<std::size_t>(image.height) + bandRows - 1) / bandRows),
          done_(bands_, false) {}

    // Decoder `decoder`'s bands; the first decoder is `first`, already started.
    void run(std::size_t decoder) {
        std::optional<Decompressor> own;
        Decompressor* d = decoder == 0 ? &first_ : nullptr;
        std::size_t band = 0;
        try {
            std::vector<JSAMPLE> cmykRow = cmykRowFor(image_, kind_);
            while (claim(band)) {
                if (stopRequested()) {
                    return failed(band, stoppedError());
                }
                if (!d) {
                    own.emplace();
                    if (!startLike(*own, file_, first_)) {
                        return failed(band, rowsFailure(own->bridge));
                    }
                    d = &*own;
                }
                if (Status read = readBand(*d, cmykRow.data(), band); !read) {
                    return failed(band, read.error());
                }
                finished(band);
            }
        } catch (const std::bad_alloc&) {
            failed(band, fail(ErrorCode::OutOfMemory));
        }
    }

    // Once every decoder ran: the error of the first band that failed, in row
    // order, as when the rows are read one after another.
    Status outcome(bool ran) {
        std::lock_guard lock(mutex_);
        if (error_) {
            return *error_;
        }
        if (!ran || ready_ < bands_) {
            return stoppedError();
        }
        return Ok{};
    }

  private:
    bool claim(std::size_t& band) {
        band = next_.fetch_add(1, std::memory_order_relaxed);
        return band < bands_ && band < failedBand_.load(std::memory_order_relaxed);
    }

    Status readBand(Decompressor& d, JSAMPLE* cmykRow, std::size_t band) {
        j_decompress_ptr cinfo = &d.cinfo;
        const auto height = static_cast<JDIMENSION>(image_.height);
        const auto first = static_cast<JDIMENSION>(band) * bandRows_;
        const JDIMENSION last = std::min(height, first + bandRows_);
        if (!guarded(d.bridge, [&] {
                if (cinfo->output_scanline < first) {
                    jpeg_skip_scanlines(cinfo, first - cinfo->output_scanline);
                }
                if (cinfo->output_scanline != first) {
                    return;
                }
                readRows(d, kind_, image_, last, cmykRow, nullptr);
                // The file's end is read as when the rows come one after another.
                if (last == height) {
                    jpeg_finish_decompress(cinfo);
                }
            })) {
            return rowsFailure(d.bridge);
        }
        if (cinfo->output_scanline != last) {
            return incomplete();
        }
        return Ok{};
    }

    void finished(std::size_t band) {
        std::lock_guard lock(mutex_);
        done_[band] = true;
        while (ready_ < bands_ && done_[ready_]) {
            ++ready_;
        }
        if (early_) {
            early_->publish(static_cast<int>(std::min<std::size_t>(
                ready_ * bandRows_, static_cast<std::size_t>(image_.height))));
        }
    }

    void failed(std::size_t band, Error error) {
        std::lock_guard lock(mutex_);
        if (error_ && errorBand_ < band) {
            return;
        }
        errorBand_ = band;
        error_ = std::move(error);
        failedBand_.store(band, std::memory_order_relaxed);
        // No more rows will come: the encoder waiting for them goes on now.
        if (early_) {
            early_->abandon();
        }
    }

    Decompressor& first_;
    const InputFile& file_;
    const JpegRowKind& kind_;
    Image& image_;
    EarlyImage* early_;
    const JDIMENSION bandRows_;
    const std::size_t bands_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> failedBand_{SIZE_MAX};

    std::mutex mutex_;
    std::vector<bool> done_;
    std::size_t ready_ = 0;  // bands 0 ... ready_ - 1 are done
    std::optional<Error> error_;
    std::size_t errorBand_ = 0;
};

}  // namespace

Status readRowsAlone(Decompressor& d, const JpegRowKind& kind, Image& image, EarlyImage* early) {
    std::vector<JSAMPLE> cmykRow = cmykRowFor(image, kind);
    JSAMPLE* buffer = cmykRow.data();
    j_decompress_ptr cinfo = &d.cinfo;
    if (!guarded(d.bridge, [&] {
            readRows(d, kind, image, cinfo->output_height, buffer, early);
            jpeg_finish_decompress(cinfo);
        })) {
        return rowsFailure(d.bridge);
    }
    if (cinfo->output_scanline < cinfo->output_height) {
        return incomplete();
    }
    return Ok{};
}

JDIMENSION sharedBandRows(Decompressor& d, std::size_t rowBytes, const DecodeLimits& limits,
                          const RunContext& context) {
    if (!context.pieces() || jpeg_has_multiple_scans(&d.cinfo)) {
        return 0;
    }
    const std::uint64_t bytes = std::uint64_t{rowBytes} * d.cinfo.image_height;
    const JDIMENSION bandRows = bandRowsOf(d, rowBytes, limits);
    const bool worth = bytes >= kSharedFromPieces * limits.bandBytes &&
                       bandRows < d.cinfo.image_height && context.pieces()->helpersIdle();
    return worth ? bandRows : 0;
}

Status readRowsShared(Decompressor& d, const InputFile& file, const JpegRowKind& kind, Image& image,
                      EarlyImage* early, RunContext& context, JDIMENSION bandRows) {
    SharedRows shared(d, file, kind, image, early, bandRows);
    const bool ran =
        runPieces(context.pieces(), kBandDecoders, [&](std::size_t k) { shared.run(k); });
    return shared.outcome(ran);
}

}  // namespace convertimg::detail
