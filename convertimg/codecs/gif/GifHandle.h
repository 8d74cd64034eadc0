#pragma once

#include <memory>

#include <gif_lib.h>

// giflib's handles, each held one way: a file being read, a file being
// written, and a colour map.
namespace convertimg::detail {

struct GifReadCloser {
    void operator()(GifFileType* gif) const;
};
// Without its trailer's outcome: for a write given up. A write that ends well
// goes through closeGifWrite.
struct GifWriteCloser {
    void operator()(GifFileType* gif) const;
};
struct GifMapFree {
    void operator()(ColorMapObject* map) const;
};
using GifReadPtr = std::unique_ptr<GifFileType, GifReadCloser>;
using GifWritePtr = std::unique_ptr<GifFileType, GifWriteCloser>;
using GifMapPtr = std::unique_ptr<ColorMapObject, GifMapFree>;

// Writes the trailer and frees the handle either way: giflib's error code,
// or 0 when all went well.
int closeGifWrite(GifWritePtr gif);

}  // namespace convertimg::detail
