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

    // Told of each large block this thread is about to take, before it is
    // taken, so that a run can hold the thread until memory allows. Not told
    // again for blocks taken while it is being told.
    class Gate {
      public:
        virtual void beforeLargeBlock(std::size_t bytes) = 0;
        // Then told of the block when it is a fresh one, not this thread's spare.
        virtual void freshLargeBlock(std::uint8_t* data, std::size_t bytes) = 0;

      protected:
        ~Gate() = default;
    };
    // The gate of this thread, or none; returns the previous one.
    static Gate* setThreadGate(Gate* gate);

    // While one that is told so lives, the large blocks this thread takes are
    // written by several workers at once, each mapping its own pages: the gate
    // is not told of them as fresh, so that no worker maps them ahead.
    class WrittenInBands {
      public:
        explicit WrittenInBands(bool inBands);
        WrittenInBands(const WrittenInBands&) = delete;
        WrittenInBands& operator=(const WrittenInBands&) = delete;
        ~WrittenInBands();

      private:
        bool previous_;
    };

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
