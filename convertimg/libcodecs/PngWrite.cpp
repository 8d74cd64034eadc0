// Our own PNG writer: libspng's encoder deflates through zlib, which alone took
// 2.8 s for a 12-megapixel photograph at level 5; libdeflate compresses the
// same filtered rows several times faster at a similar size, but only whole
// buffers, which libspng cannot hand it.
#include "PngWrite.h"

#include "LibCodecs.h"

#include "DeflateJoin.h"
#include "OutputFile.h"
#include "PngColours.h"
#include "PngFilter.h"
#include "core/FileWriter.h"
#include "core/PixelRows.h"
#include "core/WorkShare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <libdeflate.h>

namespace convertimg::detail {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Image data goes out in chunks of this size: decoders bound a single chunk.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// Images of fewer pieces are deflated by their own worker alone: helpers
// would each bring a compressor and a strip for little gain.
constexpr int kSharedFromPieces = 8;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Length, type, data, and the CRC of type and data.
void writeChunk(FileWriter& out, const char (&type)[5], const std::uint8_t* data,
                std::size_t size) {
    std::uint8_t field[4];
    putBigEndian(field, static_cast<std::uint32_t>(size));
    out.bytes(field, 4);
    out.bytes(type, 4);
    if (size > 0) out.bytes(data, size);
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    // Not called for an empty chunk: a null buffer makes libdeflate return 0.
    if (size > 0) crc = libdeflate_crc32(crc, data, size);
    putBigEndian(field, crc);
    out.bytes(field, 4);
}

struct Layout {
    PixelFormat rowFormat;  // BGR orders are written as RGB
    std::uint8_t colorType;
    std::uint8_t bitDepth = 8;
};

constexpr Layout layoutFor(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray8:
            return {PixelFormat::Gray8, 0};
        case PixelFormat::GrayAlpha8:
            return {PixelFormat::GrayAlpha8, 4};
        case PixelFormat::RGB8:
        case PixelFormat::BGR8:
            return {PixelFormat::RGB8, 2};
        case PixelFormat::RGBA8:
        case PixelFormat::BGRA8:
            return {PixelFormat::RGBA8, 6};
    }
    return {PixelFormat::RGB8, 2};
}

// Filters the image strip by strip and deflates each strip on its own, so that
// only one strip of filtered rows is held at a time; the strips are joined into
// the one zlib stream that the image data must be.
class StripDeflater {
  public:
    // With `colours`, rows go out as its samples; otherwise in `rowFormat`.
    StripDeflater(const Image& image, PixelFormat rowFormat, const PngColours* colours,
                  libdeflate_compressor* compressor)
        : image_(image),
          colours_(colours),
          filterRows_(!colours || (colours->gray() && colours->bitDepth() == 8)),
          bpp_(colours ? 1 : channelsOf(rowFormat)),
          rowBytes_(colours
                        ? (static_cast<std::size_t>(image.width) *
                               static_cast<std::size_t>(colours->bitDepth()) +
                           7) /
                              8
                        : static_cast<std::size_t>(image.width) * static_cast<std::size_t>(bpp_)),
          rowsPerStrip_(static_cast<int>(std::clamp<std::size_t>(
              kStripBytes / (rowBytes_ + 1), 1, static_cast<std::size_t>(image.height)))),
          compressor_(compressor),
          convert_(colours || image.format == rowFormat ? nullptr
                                                        : rowConverter(image.format, rowFormat)),
          converted_(convert_ || colours ? 2 * rowBytes_ : 0),
          scratch_(4 * rowBytes_),
          strip_(std::make_unique_for_overwrite<std::uint8_t[]>(
              (rowBytes_ + 1) * static_cast<std::size_t>(rowsPerStrip_))),
          bound_(libdeflate_deflate_compress_bound(
              compressor, (rowBytes_ + 1) * static_cast<std::size_t>(rowsPerStrip_))),
          deflated_(std::make_unique_for_overwrite<std::uint8_t[]>(bound_)) {}

    int pieces() const { return (image_.height + rowsPerStrip_ - 1) / rowsPerStrip_; }
    // Bytes of filtered rows in piece k, which its Adler-32 covers.
    std::size_t pieceBytes(int k) const {
        return (rowBytes_ + 1) *
               static_cast<std::size_t>(std::min(rowsPerStrip_, image_.height - k * rowsPerStrip_));
    }

    // Piece k of the zlib stream, into `piece`: the stream's header first for
    // piece 0, joinable to the next piece unless it is the last. Its rows'
    // Adler-32 (started at 1) goes to `adler`. False when compression fails.
    // Pieces are independent of each other: any order, any thread, one
    // StripDeflater per thread.
    bool piece(int k, std::vector<std::uint8_t>& piece, std::uint32_t& adler) {
        piece.clear();
        if (k == 0) {
            piece.push_back(0x78);  // deflate, 32 KiB window, default level
            piece.push_back(0x9C);
        }
        const int first = k * rowsPerStrip_;
        const int rows = std::min(rowsPerStrip_, image_.height - first);
        previous_ = first > 0 ? sourceRow(first - 1) : nullptr;
        for (int i = 0; i < rows; ++i)
            filterRow(first + i, strip_.get() + (rowBytes_ + 1) * static_cast<std::size_t>(i));
        const std::size_t bytes = pieceBytes(k);
        adler = libdeflate_adler32(1, strip_.get(), bytes);
        const std::size_t n =
            libdeflate_deflate_compress(compressor_, strip_.get(), bytes, deflated_.get(), bound_);
        if (n == 0) return false;
        if (k + 1 < pieces()) return appendJoinable(piece, {deflated_.get(), n});
        piece.insert(piece.end(), deflated_.get(), deflated_.get() + n);
        return true;
    }

  private:
    // Strips of about this many filtered bytes: each starts without the history
    // of the one before, which costs a few hundred bytes.
    static constexpr std::size_t kStripBytes = std::size_t{256} << 10;

    // Row y as the PNG stores it, before filtering.
    const std::uint8_t* sourceRow(int y) {
        const std::uint8_t* row = image_.row(y);
        if (!colours_ && !convert_) return row;
        std::uint8_t* target = converted_.data() + static_cast<std::size_t>(y % 2) * rowBytes_;
        if (colours_)
            colours_->packRow(image_, y, target);
        else
            convert_(row, target, image_.width);
        return target;
    }

    void filterRow(int y, std::uint8_t* out) {
        const std::uint8_t* row = sourceRow(y);
        if (filterRows_) {
            filterPngRow(row, previous_, rowBytes_, bpp_, out, scratch_.data());
        } else {
            out[0] = static_cast<std::uint8_t>(PngFilter::None);
            std::memcpy(out + 1, row, rowBytes_);
        }
        previous_ = row;
    }

    const Image& image_;
    const PngColours* colours_;
    // Palette indices and samples under 8 bits are no magnitudes that predict
    // each other: filtered, the dithered GIFs of our photographs came out 35 %
    // larger than unfiltered.
    const bool filterRows_;
    const int bpp_;
    const std::size_t rowBytes_;
    const int rowsPerStrip_;
    libdeflate_compressor* compressor_;
    const RowConvertFn convert_;
    std::vector<std::uint8_t> converted_;
    std::vector<std::uint8_t> scratch_;
    std::unique_ptr<std::uint8_t[]> strip_;
    const std::size_t bound_;
    std::unique_ptr<std::uint8_t[]> deflated_;
    const std::uint8_t* previous_ = nullptr;
};

}  // namespace

Status writePng(const Image& image, const std::string& path, int level, WorkShare* share) {
    if (image.width <= 0 || image.height <= 0) return fail(ErrorCode::Unsupported, "image vide");
    Layout layout = layoutFor(image.format);
    // A colour image of few colours is written as a palette, or as gray at as
    // few bits as its grays need. A gray one stays gray (a palette would make
    // readers see colour), at 8 bits.
    std::optional<PngColours> colours;
    if (image.format != PixelFormat::Gray8 && image.format != PixelFormat::GrayAlpha8)
        colours = PngColours::of(image);
    if (colours) {
        layout.colorType = colours->gray() ? 0 : 3;
        layout.bitDepth = static_cast<std::uint8_t>(colours->bitDepth());
    }
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return fail(ErrorCode::OutOfMemory, "compresseur PNG");

    std::vector<std::uint8_t> profile;
    if (!image.icc.empty()) {
        static constexpr char kName[] = "ICC Profile";  // with its terminating zero
        profile.assign(kName, kName + sizeof kName);
        profile.push_back(0);  // compression method: deflate
        const std::size_t start = profile.size();
        profile.resize(start + libdeflate_zlib_compress_bound(compressor.get(), image.icc.size()));
        const std::size_t n =
            libdeflate_zlib_compress(compressor.get(), image.icc.data(), image.icc.size(),
                                     profile.data() + start, profile.size() - start);
        if (n == 0) return fail(ErrorCode::WriteFailed, "compression du profil ICC impossible");
        profile.resize(start + n);
    }

    FileWriter out(path);
    out.bytes(kSignature.data(), kSignature.size());
    std::uint8_t ihdr[13] = {};
    putBigEndian(ihdr, static_cast<std::uint32_t>(image.width));
    putBigEndian(ihdr + 4, static_cast<std::uint32_t>(image.height));
    ihdr[8] = layout.bitDepth;  // compression, filter and interlace methods stay 0
    ihdr[9] = layout.colorType;
    writeChunk(out, "IHDR", ihdr, sizeof ihdr);
    if (!profile.empty()) writeChunk(out, "iCCP", profile.data(), profile.size());
    if (colours && !colours->gray()) {
        writeChunk(out, "PLTE", colours->plte().data(), colours->plte().size());
        if (!colours->trns().empty())
            writeChunk(out, "tRNS", colours->trns().data(), colours->trns().size());
    }
    const PngColours* samples = colours ? &*colours : nullptr;
    // Pieces are deflated in order by this thread and by any of the batch's
    // workers that run out of files meanwhile; each is written as soon as all
    // before it are, so only pieces finished ahead of their turn wait here.
    // Each thread takes a compressor and its buffers from `helpers`; this
    // thread's own are the first.
    struct Helper {
        Compressor compressor;
        std::unique_ptr<StripDeflater> deflater;
    };
    std::vector<std::unique_ptr<Helper>> helpers;  // free for the next piece
    helpers.push_back(std::make_unique<Helper>());
    helpers.back()->deflater =
        std::make_unique<StripDeflater>(image, layout.rowFormat, samples, compressor.get());
    helpers.back()->compressor = std::move(compressor);
    const int pieces = helpers.back()->deflater->pieces();
    std::vector<std::size_t> pieceBytes(static_cast<std::size_t>(pieces));
    for (int k = 0; k < pieces; ++k)
        pieceBytes[static_cast<std::size_t>(k)] = helpers.back()->deflater->pieceBytes(k);
    std::uint32_t adler = 1;
    const auto writePiece = [&](int k, std::vector<std::uint8_t>& piece, std::uint32_t pieceAdler) {
        adler = adler32Combine(adler, pieceAdler, pieceBytes[static_cast<std::size_t>(k)]);
        if (k + 1 == pieces) {
            std::uint8_t checksum[4];
            putBigEndian(checksum, adler);
            piece.insert(piece.end(), checksum, checksum + 4);
        }
        for (std::size_t at = 0; at < piece.size(); at += kIdatBytes)
            writeChunk(out, "IDAT", piece.data() + at, std::min(kIdatBytes, piece.size() - at));
    };
    const auto failed = [&] {
        out.finish();
        return discardOutput(path, fail(ErrorCode::WriteFailed, "compression PNG impossible"));
    };
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> deflated(static_cast<std::size_t>(pieces));
    std::vector<std::uint32_t> adlers(static_cast<std::size_t>(pieces));
    std::vector<bool> ready(static_cast<std::size_t>(pieces));
    int written = 0;
    bool ok = true;
    const auto deflatePiece = [&](std::size_t k) {
        try {  // maybe on a helper's thread, where nothing may escape
            std::unique_ptr<Helper> helper;
            {
                std::lock_guard lock(mutex);
                if (!ok) return;
                if (!helpers.empty()) {
                    helper = std::move(helpers.back());
                    helpers.pop_back();
                }
            }
            if (!helper) {
                helper = std::make_unique<Helper>();
                helper->compressor.reset(libdeflate_alloc_compressor(level));
                if (helper->compressor)
                    helper->deflater = std::make_unique<StripDeflater>(
                        image, layout.rowFormat, samples, helper->compressor.get());
            }
            std::vector<std::uint8_t> piece;
            std::uint32_t pieceAdler = 1;
            const bool done =
                helper->deflater && helper->deflater->piece(static_cast<int>(k), piece, pieceAdler);
            std::lock_guard lock(mutex);
            helpers.push_back(std::move(helper));
            if (!done) ok = false;
            if (!ok) return;
            deflated[k] = std::move(piece);
            adlers[k] = pieceAdler;
            ready[k] = true;
            for (; written < pieces && ready[static_cast<std::size_t>(written)]; ++written) {
                const auto at = static_cast<std::size_t>(written);
                writePiece(written, deflated[at], adlers[at]);
                std::vector<std::uint8_t>().swap(deflated[at]);
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex);
            ok = false;
        }
    };
    if (share && pieces >= kSharedFromPieces) {
        share->run(static_cast<std::size_t>(pieces), deflatePiece);
    } else {
        for (int k = 0; k < pieces && ok; ++k) deflatePiece(static_cast<std::size_t>(k));
    }
    if (!ok) return failed();
    writeChunk(out, "IEND", nullptr, 0);
    if (auto done = out.finish(); !done) return discardOutput(path, done.error());
    return Ok{};
}

}  // namespace convertimg::detail

namespace convertimg {

// libdeflate's levels against GraphicsMagick's default (zlib level 7, adaptive
// filters) on five photographs of 8 to 11 megapixels: level 4 wrote 5.4 % more
// bytes in about 0.4 s a photograph, level 5 3.7 % more in 0.6 s, level 6 2.2 %
// more in 0.8 s; GraphicsMagick took 2 s. On 24 photographs (JPEG sources)
// level 3 wrote 1.0 % more than level 4 for 16 % less CPU time, 6.5 % more than
// GraphicsMagick; level 2 saved another 6 % for 2 % more bytes, and level 1
// went past a tenth more than GraphicsMagick. Palette images came out the same
// at 3 and 4.
constexpr int kPngLevel = 3;

Status encodePng(const Image& image, const EncodeOptions& options, const std::string& path) {
    return detail::writePng(image, path, kPngLevel, options.share);
}

}  // namespace convertimg
