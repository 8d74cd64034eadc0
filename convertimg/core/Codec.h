#pragma once

#include "Error.h"
#include "Image.h"
#include "InputFile.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace convertimg {

// Checked by every decoder against the header before it allocates pixels.
struct DecodeLimits {
    std::uint64_t maxPixels = std::uint64_t{1} << 28;
    // Time one decode may take, so that no file can hold a whole run: a crafted
    // progressive JPEG can make the decoder redo the image a thousand times.
    std::chrono::milliseconds timeBudget{60'000};
};

// Started on a decoder's entry and read between rows and scans.
class DecodeClock {
  public:
    explicit DecodeClock(const DecodeLimits& limits)
        : budget_(limits.timeBudget), deadline_(std::chrono::steady_clock::now() + budget_) {}
    bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }
    Error error() const {
        const auto ms = budget_.count();
        return fail(ErrorCode::TooLarge,
                    "lecture arrêtée après " + (ms >= 1000 ? std::to_string(ms / 1000) + " s"
                                                           : std::to_string(ms) + " ms"));
    }

  private:
    std::chrono::milliseconds budget_;
    std::chrono::steady_clock::time_point deadline_;
};

class PieceScheduler;

struct EncodeOptions {
    int jpegQuality = 75;  // 0..100, read by the JPEG encoder only
    bool dither = false;   // Floyd-Steinberg when colours go to a palette
    // The run's workers, which an encoder may hand pieces of its work.
    PieceScheduler* pieces = nullptr;
};

// Decoders read the file as they go; a read error shows to them as the file's end.
using DecodeFn = Result<Image> (*)(const InputFile& file, const DecodeLimits& limits);
// Encoders write a complete file at path (a temporary name the caller renames).
using EncodeFn = Status (*)(const Image& image, const EncodeOptions& options,
                            const std::string& path);

}  // namespace convertimg
