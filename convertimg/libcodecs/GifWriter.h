#pragma once

#include "convertimg/core/Error.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

struct GifFileType;

namespace convertimg::detail {

// Writes a one-frame GIF89a at `path` row by row through giflib, so that no
// index buffer of the whole image is needed: open, one putRow per row from the
// top, then finish. A failure is returned, with the file left to its owner
// (the caller's pending result), which removes it.
class GifWriter {
  public:
    // `palette`: RGB triples, 1 to 256 of them; `transparent` is marked in a
    // graphic control extension.
    static Result<GifWriter> open(const std::string& path, int width, int height,
                                  std::span<const std::uint8_t> palette,
                                  std::optional<std::uint8_t> transparent);
    GifWriter(GifWriter&& other) noexcept;
    GifWriter& operator=(GifWriter&&) = delete;
    ~GifWriter();

    // `width` indices; giflib may mask them in place to the palette's bits.
    Status putRow(std::uint8_t* indices);
    Status finish();

  private:
    GifWriter() = default;
    // The error of a giflib call that returned `code`; the file is closed.
    Error failure(int code);
    Status start(int width, int height, std::span<const std::uint8_t> palette,
                 std::optional<std::uint8_t> transparent);
    static int writeOut(GifFileType* gif, const std::uint8_t* data, int size);

    std::FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int width_ = 0;
    int writeErrno_ = 0;  // errno of the first failed write
};

}  // namespace convertimg::detail
