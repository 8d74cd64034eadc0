// giflib writes what surrounds the pixels, and takes their LZW code as it
// comes: a file-wide index buffer (1 byte a pixel) and the copy of it an
// encoder of whole frames keeps are never held.
#include "convertimg/codecs/gif/GifWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "convertimg/codecs/LibraryReasons.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {
namespace {

// Bits per index: the palette is padded to a power of two, at least 2 entries.
int bitsFor(std::size_t entries) {
    int bits = 1;
    while ((std::size_t{1} << bits) < entries) {
        ++bits;
    }
    return bits;
}

// GIF's LZW codes take at least 2 bits an index.
constexpr int kMinCodeSize = 2;

}  // namespace

GifWriter::GifWriter(GifWriter&& other) noexcept
    : file_(std::move(other.file_)),
      gif_(std::move(other.gif_)),
      codeSize_(other.codeSize_),
      stream_(std::move(other.stream_)) {
    if (gif_) {
        gif_->UserData = this;
    }
}

Result<GifWriter> GifWriter::open(const std::string& path, int width, int height,
                                  std::span<const std::uint8_t> palette,
                                  std::optional<std::uint8_t> transparent) {
    GifWriter writer;
    writer.file_ = std::make_unique<FileWriter>(path);
    if (Status opened = writer.file_->status(); !opened) {
        return opened.error();
    }
    if (Status started = writer.start(width, height, palette, transparent); !started) {
        return started.error();
    }
    return writer;
}

Status GifWriter::start(int width, int height, std::span<const std::uint8_t> palette,
                        std::optional<std::uint8_t> transparent) {
    int code = 0;
    gif_.reset(EGifOpen(this, &GifWriter::writeOut, &code));
    if (!gif_) {
        return failure(code);
    }
    EGifSetGifVersion(gif_.get(), true);

    const std::size_t entries = palette.size() / 3;
    const int bits = bitsFor(entries);
    std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < entries; ++i) {
        colours[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    // giflib keeps its own copy.
    const GifMapPtr map(GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
    if (!map) {
        return failure(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    if (EGifPutScreenDesc(gif_.get(), width, height, bits, 0, map.get()) == GIF_ERROR) {
        return failure(gif_->Error);
    }

    if (transparent) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = *transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) ==
            GIF_ERROR) {
            return failure(gif_->Error);
        }
    }
    // Writes the code size; the codes then go through giflib's raw blocks.
    if (EGifPutImageDesc(gif_.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
        return failure(gif_->Error);
    }
    codeSize_ = std::max(bits, kMinCodeSize);
    stream_ = std::make_unique<LzwStream>(codeSize_, [gif = gif_.get()](const std::uint8_t* block) {
        return EGifPutCodeNext(gif, block) != GIF_ERROR;
    });
    return Ok{};
}

Status GifWriter::putPiece(const LzwPiece& piece) {
    if (stopRequested()) {
        return stoppedError();
    }
    // A full disk ends the coding at once, not at the end.
    if (Status written = file_->status(); !written) {
        return written;
    }
    if (!stream_->append(piece)) {
        return failure(gif_->Error);
    }
    return Ok{};
}

Status GifWriter::finish() {
    if (!stream_->finish() || EGifPutCodeNext(gif_.get(), nullptr) == GIF_ERROR) {
        return failure(gif_->Error);
    }
    // A failed write of the trailer shows at the file's finish.
    if (const int code = closeGifWrite(std::move(gif_)); code != 0) {
        return failure(code);
    }
    return file_->finish();
}

Error GifWriter::failure(int code) {
    Status written = file_->status();
    // giflib's words for the code, in French; its number when we have none.
    const std::string reason = gifReason(code);
    Error error = !written ? written.error()
                  : code == E_GIF_ERR_NOT_ENOUGH_MEM
                      ? fail(ErrorCode::OutOfMemory)
                      : fail(ErrorCode::WriteFailed,
                             withReason("codage GIF impossible",
                                        reason.empty() ? "code " + std::to_string(code) : reason));
    gif_.reset();
    file_.reset();
    return error;
}

// The file keeps its first error for finish(): giflib is never told of one.
int GifWriter::writeOut(GifFileType* gif, const std::uint8_t* data, int size) {
    static_cast<GifWriter*>(gif->UserData)->file_->bytes(data, static_cast<std::size_t>(size));
    return size;
}

}  // namespace convertimg::detail
