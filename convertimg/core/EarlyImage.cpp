#include "convertimg/core/EarlyImage.h"

#include <utility>

namespace convertimg {

void EarlyImage::startDecoding() {
    std::lock_guard lock(mutex_);
    decoder_ = std::this_thread::get_id();
}

Image& EarlyImage::give(Image& image) {
    std::lock_guard lock(mutex_);
    image_ = std::exchange(image, Image{});
    image_.rowsReady = &rows_;
    given_ = decided_ = true;
    settled_.notify_all();
    return image_;
}

void EarlyImage::decline() {
    std::lock_guard lock(mutex_);
    decided_ = true;
    settled_.notify_all();
}

void EarlyImage::end() {
    rows_.publish(RowsReady::kAll);
    std::lock_guard lock(mutex_);
    decided_ = ended_ = true;
    settled_.notify_all();
}

const Image* EarlyImage::take() {
    std::unique_lock lock(mutex_);
    if (!ended_ && decoder_ == std::this_thread::get_id()) return nullptr;
    settled_.wait(lock, [&] { return decided_; });
    return given_ ? &image_ : nullptr;
}

Image* EarlyImage::given() {
    std::lock_guard lock(mutex_);
    return given_ ? &image_ : nullptr;
}

Image& fillEarly(EarlyImage* early, Image& image, bool rowsInOrder) {
    if (!early) return image;
    if (!rowsInOrder) {
        early->decline();
        return image;
    }
    return early->give(image);
}

}  // namespace convertimg
