#pragma once

#include "core/Error.h"
#include "core/PieceScheduler.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace convertimg {

// Makes the pieces 0 ... count - 1 of one output, with `scheduler`'s workers
// when it is given, and hands each to `write` in order as soon as all before
// it are written: only pieces made ahead of their turn wait in memory. `make`
// runs on any thread, for any piece, several at once; `write` runs for one
// piece at a time, in order. The first error (of either, or a stop) ends the
// run: no piece after it is written, and it is returned.
template <typename Piece>
Status makeInOrder(PieceScheduler* scheduler, std::size_t count,
                   const std::function<Status(std::size_t, Piece&)>& make,
                   const std::function<Status(std::size_t, Piece&)>& write) {
    if (!scheduler) {
        for (std::size_t k = 0; k < count; ++k) {
            Piece piece{};
            if (Status made = make(k, piece); !made) return made;
            if (Status put = write(k, piece); !put) return put;
        }
        return Ok{};
    }
    std::mutex mutex;
    std::vector<std::optional<Piece>> ready(count);
    std::size_t written = 0;
    std::optional<Error> error;
    const auto task = [&](std::size_t k) {
        try {  // on any worker's thread, where nothing may escape
            {
                std::lock_guard lock(mutex);
                if (error) return;
            }
            Piece piece{};
            Status made = make(k, piece);
            std::lock_guard lock(mutex);
            if (error) return;
            if (!made) {
                error = made.error();
                return;
            }
            ready[k].emplace(std::move(piece));
            for (; written < count && ready[written]; ++written) {
                Status put = write(written, *ready[written]);
                ready[written].reset();
                if (!put) {
                    error = put.error();
                    return;
                }
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex);
            if (!error) error = fail(ErrorCode::OutOfMemory);
        }
    };
    const bool complete = scheduler->run(count, task);
    if (error) return *error;
    if (!complete) return fail(ErrorCode::Cancelled);
    return Ok{};
}

}  // namespace convertimg
