#pragma once

#include "convertimg/core/Image.h"
#include "convertimg/core/RowsReady.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace convertimg {

// An image handed by its decoder to an encoder before its rows are decoded,
// so that encoding runs beside decoding. The decoder gives it once its size,
// layout, ICC profile and metadata are final, then publishes its rows top to
// bottom; the encoder reads them through Image::row, which waits for each.
//
// Only a decoder that makes its rows in order and hands no piece of its work
// to the scheduler may give its image: a worker waiting for rows inside a
// piece could otherwise be the one that has to make them.
class EarlyImage {
  public:
    // The decoding thread calls this first: it never waits for its own image.
    void startDecoding();

    // Decoder: takes `image` over, leaving it empty (what the decoder then
    // returns), and gives back the image to fill.
    Image& give(Image& image);
    // Decoder: this image's rows are final only at the end; no encoder waits.
    void decline();
    // Decoder, after give: rows 0 ... rows - 1 are final.
    void publish(int rows) { rows_.publish(rows); }

    // Whoever started the decoder, once it returned, well or not: releases
    // every row and every waiter. Rows never decoded stay undefined.
    void end();

    // Encoder: the image once it is given; null once the decoder declined or
    // ended without giving it, and at once on the decoding thread.
    const Image* take();
    // After end(): the image given, or null.
    Image* given();

  private:
    std::mutex mutex_;
    std::condition_variable settled_;  // given, declined or ended
    Image image_;
    RowsReady rows_;
    std::thread::id decoder_;
    bool given_ = false;
    bool decided_ = false;
    bool ended_ = false;
};

// The image a decoder fills: given to `early` when there is one and the rows
// will come top to bottom, otherwise `image` itself (`early` declined).
Image& fillEarly(EarlyImage* early, Image& image, bool rowsInOrder);

}  // namespace convertimg
