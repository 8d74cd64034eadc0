#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "convertimg/codecs/gif/GifHandle.h"
#include "convertimg/codecs/gif/GifLzwEncode.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/FileWriter.h"

namespace convertimg::detail {

// Writes a one-frame GIF89a at `path`: giflib writes the screen, the palette
// and the image's descriptor, and the pixels come as pieces of LZW code, in
// order from the top, so that no index buffer of the whole image is needed:
// open, putPiece for each, then finish. A failure is returned, with the file
// left to its owner (the caller's pending result), which removes it.
class GifWriter {
  public:
    // `palette`: RGB triples, 1 to 256 of them; `transparent` is marked in a
    // graphic control extension.
    static Result<GifWriter> open(const std::string& path, int width, int height,
                                  std::span<const std::uint8_t> palette,
                                  std::optional<std::uint8_t> transparent);
    GifWriter(GifWriter&& other) noexcept;
    GifWriter& operator=(GifWriter&&) = delete;

    // The bits of an index, which the pieces are coded with.
    int codeSize() const { return codeSize_; }
    Status putPiece(const LzwPiece& piece);
    Status finish();

  private:
    GifWriter() = default;
    // The error of a giflib call that returned `code`, or of the file's
    // writes before it; the file is closed.
    Error failure(int code);
    Status start(int width, int height, std::span<const std::uint8_t> palette,
                 std::optional<std::uint8_t> transparent);
    static int writeOut(GifFileType* gif, const std::uint8_t* data, int size);

    std::unique_ptr<FileWriter> file_;
    GifWritePtr gif_;
    int codeSize_ = 2;
    std::unique_ptr<LzwStream> stream_;
};

}  // namespace convertimg::detail
