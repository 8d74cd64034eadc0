#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "convertimg/core/PieceScheduler.h"

namespace convertimg {

// Maps the pages of a fresh image block on the free workers while its first
// rows are decoded. The kernel maps and zeroes a page at the first write to
// it: for 300 MB that took 0.19 s on the thread of a serial decoder (JPEG,
// PNG, GIF), about half its time. Pages a worker has mapped cost the decoder
// nothing; pages it reaches first it maps itself, as before.
class PagesAhead {
  public:
    explicit PagesAhead(PieceScheduler& scheduler) : scheduler_(scheduler) {}
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() { finish(); }

    // Starts mapping [data, data + bytes) unless a block is being mapped
    // already, the block is small or no worker is free to do it.
    void start(std::uint8_t* data, std::size_t bytes);
    // Ends the mapping, whatever is left of it undone; before the block is
    // handed to another file.
    void finish();

  private:
    PieceScheduler& scheduler_;
    std::function<void(std::size_t)> task_;
    PieceScheduler::Started started_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace convertimg
