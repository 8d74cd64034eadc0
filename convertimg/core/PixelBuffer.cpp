#include "convertimg/core/PixelBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <pthread.h>
#include <sys/mman.h>

#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/WholePages.h"

namespace convertimg {

namespace {

// Blocks a run's memory budget counts (isLarge). (Huge pages were tried for the large
// blocks: after other programs had freed much memory, the kernel took up to a
// second to clear them for 24 photographs.)
constexpr std::size_t kGatedBytes = std::size_t{1} << 20;
// Blocks kept as the thread's spare: malloc maps blocks this large afresh or
// takes them from an arena shared with other workers, and the kernel maps and
// zeroes their pages again (300 images of 0.3 megapixel: a fifth less system
// time, the workers' faults no longer queued on the process's memory lock).
constexpr std::size_t kSpareBytes = std::size_t{128} << 10;
// Blocks given back by several workers, in pieces of this size.
constexpr std::size_t kDroppedInPiecesBytes = std::size_t{16} << 20;
// A multiple of every host's page size (4 to 64 KiB): each piece starts on a
// page, and the last ends where the block's whole pages do.
constexpr std::size_t kDropPieceBytes = std::size_t{4} << 20;

struct Block {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
};

void freeBlock(Block& block) {
    std::free(block.data);
    block = {};
}

// One spare block a thread: the largest it freed and has not reused. Freed
// at the thread's end through a key: glibc registers a thread_local's
// destructor with an allocation that ends the program when it fails.
thread_local Block spare;
const pthread_key_t spareKey = [] {
    pthread_key_t key{};
    return ::pthread_key_create(&key, [](void*) { freeBlock(spare); }) == 0 ? key : ~key;
}();

Block allocateBlock(std::size_t size) {
    if (size >= kSpareBytes) {
        if (spare.capacity >= size) {
            return std::exchange(spare, {});
        }
        freeBlock(spare);  // too small: not kept beside the new block
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) {
        throw std::bad_alloc();
    }
    return {static_cast<std::uint8_t*>(p), size};
}

void keepOrFree(Block block) {
    if (block.capacity < kSpareBytes) {
        freeBlock(block);
        return;
    }
    if (block.capacity > spare.capacity) {
        std::swap(block, spare);
        ::pthread_setspecific(spareKey, &spare);  // a key of the first few: no allocation
    }
    freeBlock(block);
}

}  // namespace

PixelBuffer::PixelBuffer(const PixelBuffer& other) {
    resize(other.size_);
    if (size_ != 0) {
        std::memcpy(data_, other.data_, size_);
    }
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this != &other) {
        // Copying first means a failed allocation leaves this buffer as it was.
        PixelBuffer copy(other);
        release();
        swap(copy);
    }
    return *this;
}

void PixelBuffer::resize(std::size_t size) {
    if (size <= capacity_ && data_) {
        size_ = size;
        return;
    }
    release();
    const Block block = allocateBlock(size);
    data_ = block.data;
    capacity_ = block.capacity;
    size_ = size;
}

void PixelBuffer::assign(std::size_t size, std::uint8_t value) {
    resize(size);
    if (size != 0) {
        std::memset(data_, value, size);
    }
}

void PixelBuffer::releaseThreadSpare(PieceScheduler* scheduler) {
    Block& block = spare;
    const WholePages pages = wholePagesOf(block.data, block.capacity);
    if (scheduler && pages.bytes() >= kDroppedInPiecesBytes) {
        runPieces(
            scheduler, (pages.bytes() + kDropPieceBytes - 1) / kDropPieceBytes, [&](std::size_t k) {
                std::uint8_t* at = pages.first + k * kDropPieceBytes;
                ::madvise(at, std::min(kDropPieceBytes, static_cast<std::size_t>(pages.end - at)),
                          MADV_DONTNEED);
            });
    }
    freeBlock(block);
}

bool PixelBuffer::isLarge(std::size_t size) {
    return size >= kGatedBytes;
}

bool PixelBuffer::threadSpareFits(std::size_t size) {
    return spare.capacity >= size;
}

void PixelBuffer::release() {
    if (data_) {
        keepOrFree(Block{data_, capacity_});
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void PixelBuffer::swap(PixelBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

}  // namespace convertimg
