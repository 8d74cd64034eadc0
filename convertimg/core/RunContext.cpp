/*
 * Takes image memory for a conversion and passes a decoder's image to an early encoder when there
 * is one. The image makers set the geometry and then call allocatePixels, which consults the gate
 * only for a large block that the buffer does not already hold. Without a gate, as in the shared
 * inline context, nothing waits here.
 */
#include "convertimg/core/RunContext.h"

#include <algorithm>

#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"

namespace convertimg {

RunContext& RunContext::inlineOnly() {
    static RunContext context(nullptr);
    return context;
}

// Works on a copy, so this context stays without an early encoder.
RunContext RunContext::handingOffTo(EarlyImage& early) const {
    RunContext context = *this;
    context.early_ = &early;
    return context;
}

bool RunContext::helpersIdle() const {
    return pieces_ && pieces_->helpersIdle();
}

Image& RunContext::fillEarly(Image& image, bool rowsInOrder) {
    // Rows that come out of order stay in the caller's image, since an early encoder reads from
    // the top down.
    return early_ && rowsInOrder ? early_->give(image) : image;
}

void RunContext::allocatePixels(PixelBuffer& pixels, std::size_t bytes, Writers writers) {
    if (!gate_ || !PixelBuffer::isLarge(bytes) || pixels.fits(bytes)) {
        pixels.resize(bytes);
        return;
    }
    pixels = PixelBuffer();  // its block may be the spare that serves
    gate_->beforeLargeBlock(bytes);
    // Asked after the gate, as pieces run while waiting may change this thread's spare, and before
    // resize, which takes the spare away.
    const bool fresh = !PixelBuffer::threadSpareFits(bytes);
    pixels.resize(bytes);
    if (fresh && writers == Writers::One) {
        gate_->freshLargeBlock(pixels.data(), bytes);
    }
}

Image RunContext::uninitialisedImage(int width, int height, PixelFormat format, Writers writers) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channelsOf(format));
    allocatePixels(image.pixels, image.stride * static_cast<std::size_t>(height), writers);
    return image;
}

Image RunContext::blankImage(int width, int height, PixelFormat format) {
    Image image = uninitialisedImage(width, height, format);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{0});
    return image;
}

Image RunContext::imageForBands(int width, int height, PixelFormat format) {
    return uninitialisedImage(width, height, format, bandWriters());
}

}  // namespace convertimg
