/*
 * Cuts an image's rows into bands and runs a callback over them, in order on the calling thread or
 * as scheduler pieces. In the parallel case each band records its error in its own slot, and an
 * atomic holds the lowest failed band so that later ones can be skipped. The slots are read in row
 * order once the scheduler is done.
 */
#include "convertimg/core/RowBands.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <vector>

#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

RowBands::RowBands(int rows, std::size_t rowBytes, std::size_t bandBytes)
    : rows_(std::max(rows, 0)) {
    // With 1000 rows of 3000 bytes and 262144-byte bands, 87 rows fit a band, making 12 bands, the
    // last of 43 rows. Both inner limits keep the divisors above zero; with no rows the band
    // height is 1 and the count 0.
    const std::size_t perBand =
        std::max<std::size_t>(1, bandBytes / std::max<std::size_t>(1, rowBytes));
    bandRows_ = static_cast<int>(
        std::min<std::size_t>(perBand, static_cast<std::size_t>(std::max(rows_, 1))));
    count_ = static_cast<std::size_t>((rows_ + bandRows_ - 1) / bandRows_);
}

int RowBands::last(std::size_t band) const {
    return std::min(rows_, first(band) + bandRows_);
}

Status forEachBand(PieceScheduler* scheduler, const RowBands& bands,
                   const std::function<Status(std::size_t band, int first, int last)>& band) {
    if (!scheduler || bands.count() < 2) {
        for (std::size_t k = 0; k < bands.count(); ++k) {
            if (stopRequested()) {
                return stoppedError();
            }
            if (Status done = band(k, bands.first(k), bands.last(k)); !done) {
                return done;
            }
        }
        return Ok{};
    }
    std::vector<std::optional<Error>> errors(bands.count());
    std::atomic<std::size_t> firstFailed = bands.count();
    const auto task = [&](std::size_t k) {
        // The value only falls, so a stale read can at most run a band needlessly, never skip one
        // whose error matters.
        if (k > firstFailed.load(std::memory_order_relaxed)) {
            return;  // its error would not count
        }
        try {  // on any worker's thread, where nothing may escape
            Status done = band(k, bands.first(k), bands.last(k));
            if (done) {
                return;
            }
            errors[k] = done.error();
        } catch (const std::bad_alloc&) {
            errors[k] = fail(ErrorCode::OutOfMemory);
        }
        std::size_t seen = firstFailed.load();
        // Lowers the mark to k unless an earlier band already holds it; a failed exchange reloads
        // seen.
        while (k < seen && !firstFailed.compare_exchange_weak(seen, k)) {
        }
    };
    const bool complete = scheduler->run(bands.count(), task);
    // A run cut short reports the stop even if some band had recorded an error.
    if (!complete) {
        return stoppedError();
    }
    for (const std::optional<Error>& error : errors) {
        if (error) {
            return *error;
        }
    }
    return Ok{};
}

}  // namespace convertimg
