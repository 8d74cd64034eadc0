/*
 * Takes over the decoder's image, attaches its row tracker before announcing it to an encoder, and
 * finally releases every row still awaited.
 */
#include "convertimg/core/EarlyImage.h"

#include <utility>

namespace convertimg {

Image& EarlyImage::give(Image& image) {
    image_ = std::exchange(image, Image{});
    image_.rowsReady = &rows_;
    given_ = true;
    if (whenGiven_) {
        whenGiven_();
    }
    return image_;
}

void EarlyImage::end(bool decodedWell) {
    if (decodedWell) {
        rows_.publish(RowsReady::kAll);
    } else {
        rows_.abandon();
    }
}

}  // namespace convertimg
