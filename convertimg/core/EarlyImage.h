#pragma once

#include <functional>
#include <utility>

#include "convertimg/core/Image.h"
#include "convertimg/core/RowsReady.h"

namespace convertimg {

// An image handed by its decoder to an encoder before its rows are decoded,
// so that encoding runs beside decoding. The decoder gives it once its size,
// layout, ICC profile and metadata are final, then publishes its rows top to
// bottom; the encoder reads them through Image::row, which waits for each.
//
// Only a decoder that makes its rows in order may give its image; what it and
// the encoder may then wait for is said in core/RunContext.h.
class EarlyImage {
  public:
    // `whenGiven` runs on the decoder's thread as the image is given, and
    // must not wait: it hands the encoder to a free worker.
    explicit EarlyImage(std::function<void()> whenGiven = {}) : whenGiven_(std::move(whenGiven)) {}

    // Decoder: takes `image` over, leaving it empty (what the decoder then
    // returns), and gives back the image to fill.
    Image& give(Image& image);
    // Decoder, after give(): rows 0 ... rows - 1 are final.
    void publish(int rows) { rows_.publish(rows); }
    // Decoder, after give(): no more rows will come. Told at once, not when
    // the decoder returns: while it waits for its last pieces it may run the
    // encoder's, which wait for rows it will never make.
    void abandon() { rows_.abandon(); }

    // Whoever started the decoder, once it returned: releases every row,
    // those never decoded undefined when the decode failed.
    void end(bool decodedWell);
    bool failed() const { return rows_.abandoned(); }

    // The image given, or null; once end() is called, or on the encoder's side.
    Image* given() { return given_ ? &image_ : nullptr; }

  private:
    std::function<void()> whenGiven_;
    Image image_;
    RowsReady rows_;
    bool given_ = false;  // written before whenGiven_ runs, read after
};

}  // namespace convertimg
