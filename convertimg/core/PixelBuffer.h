#pragma once

#include <cstddef>
#include <cstdint>

namespace convertimg {

class PieceScheduler;

// The bytes of a decoded image. Not zeroed when allocated: decoders write every
// byte they hand on. Large blocks freed by a thread are kept for that thread's
// next image, so that a worker converting a folder has its pages mapped once
// instead of once a file (page faults and the kernel's zeroing were a third of
// the time of an uncompressed-to-JPEG run).
class PixelBuffer {
  public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size) { resize(size); }
    PixelBuffer(const PixelBuffer& other);
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept { swap(other); }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }
    ~PixelBuffer() { release(); }

    // Frees the block this thread keeps for its next image, for a thread that
    // will decode no more. With a scheduler, the free workers first give the
    // block's pages back in pieces: one thread took 0.05 s to free 300 MB.
    static void releaseThreadSpare(PieceScheduler* scheduler = nullptr);

    // Blocks from this size on are those a run's memory budget counts
    // (core/RunContext.h takes them).
    static bool isLarge(std::size_t size);
    // True when this thread's spare block would serve `size` bytes.
    static bool threadSpareFits(std::size_t size);
    // True when resize(size) would keep the block it has.
    bool fits(std::size_t size) const { return data_ && size <= capacity_; }

    // Gives `size` bytes whose contents are undefined.
    void resize(std::size_t size);
    // Gives `size` bytes of `value`.
    void assign(std::size_t size, std::uint8_t value);

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
    std::uint8_t* begin() { return data_; }
    std::uint8_t* end() { return data_ + size_; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }

  private:
    void release();
    void swap(PixelBuffer& other) noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace convertimg
