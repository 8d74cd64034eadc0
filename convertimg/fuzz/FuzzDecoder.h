#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "convertimg/core/Codec.h"
#include "convertimg/core/PieceScheduler.h"

// One libFuzzer entry per decoder: decode under a small pixel limit, so that the
// fuzzer explores the parsers rather than the allocator.
namespace convertimg::fuzz {

inline DecodeLimits fuzzLimits() {
    DecodeLimits limits;
    limits.maxPixels = std::uint64_t{1} << 22;
    return limits;
}

// Touches the last row, so that a short buffer shows up under AddressSanitizer.
inline void touchLastRow(const Result<Image>& image) {
    if (!image) {
        return;
    }
    const Image& img = image.value();
    if (img.height > 0 && img.width > 0) {
        volatile std::uint8_t last = img.row(img.height - 1)[img.width * img.channels() - 1];
        (void)last;
    }
}

inline int decodeOnce(DecodeFn decode, const std::uint8_t* data, std::size_t size) {
    const MemoryFile file({data, size});
    touchLastRow(decode(file, fuzzLimits(), RunContext::inlineOnly()));
    return 0;
}

// Workers that wait for pieces for the whole fuzzing run, as a run's workers
// with no file left do.
inline PieceScheduler& helpers() {
    struct Pool {
        PieceScheduler scheduler;
        std::vector<std::thread> threads;
        Pool() {
            for (int i = 0; i < 3; ++i) {
                threads.emplace_back([this] { scheduler.help(); });
            }
        }
        ~Pool() {
            scheduler.close();
            for (std::thread& t : threads) {
                t.join();
            }
        }
    };
    static Pool pool;
    return pool.scheduler;
}

inline bool sameOutcome(const Result<Image>& a, const Result<Image>& b) {
    if (a.ok() != b.ok()) {
        return false;
    }
    if (!a) {
        return message(a.error()) == message(b.error());
    }
    const Image& x = a.value();
    const Image& y = b.value();
    if (x.width != y.width || x.height != y.height || x.format != y.format) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(x.width) * x.channels();
    for (int row = 0; row < x.height; ++row) {
        if (std::memcmp(x.row(row), y.row(row), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// For decoders that share bands of rows with the run's workers: decoded
// alone, then in bands of a few rows with helpers, the same image or the same
// message.
inline bool sameAloneAndShared(DecodeFn decode, const std::uint8_t* data, std::size_t size,
                               const DecodeLimits& aloneLimits = fuzzLimits()) {
    const MemoryFile file({data, size});
    const auto alone = decode(file, aloneLimits, RunContext::inlineOnly());
    touchLastRow(alone);
    DecodeLimits limits = aloneLimits;
    limits.bandBytes = 64;
    RunContext sharing(&helpers());
    const auto shared = decode(file, limits, sharing);
    touchLastRow(shared);
    return sameOutcome(alone, shared);
}

// A difference stops the fuzzer as a crash would.
inline int decodeAloneAndShared(DecodeFn decode, const std::uint8_t* data, std::size_t size,
                                const DecodeLimits& limits = fuzzLimits()) {
    if (!sameAloneAndShared(decode, data, size, limits)) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace convertimg::fuzz
