#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "convertimg/core/Error.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

// Pieces made ahead of the next one to write, at the most: a worker that
// would go further waits, so that a slow piece (its thread preempted on a
// busy machine) cannot leave the others to fill memory with the rest.
constexpr std::size_t kPiecesAhead = 32;

// Makes the pieces 0 ... count - 1 of one output, with `scheduler`'s workers
// when it is given, and hands each to `write` in order as soon as all before
// it are written: only pieces made ahead of their turn wait in memory, at
// most kPiecesAhead of them. `make` runs on any thread, for any piece, several
// at once; `write` runs for one piece at a time, in order. The first error
// (of either, or a stop) ends the run: no piece after it is written, and it
// is returned.
template <typename Piece>
Status makeInOrder(PieceScheduler* scheduler, std::size_t count,
                   const std::function<Status(std::size_t, Piece&)>& make,
                   const std::function<Status(std::size_t, Piece&)>& write) {
    if (!scheduler) {
        for (std::size_t k = 0; k < count; ++k) {
            Piece piece{};
            if (Status made = make(k, piece); !made) {
                return made;
            }
            if (Status put = write(k, piece); !put) {
                return put;
            }
        }
        return Ok{};
    }
    std::mutex mutex;
    std::condition_variable progressed;  // a piece was written, or an error met
    std::vector<std::optional<Piece>> ready(count);
    std::size_t written = 0;
    bool writing = false;  // a thread writes the ready pieces, outside the lock
    std::optional<Error> error;
    const auto task = [&](std::size_t k) {
        try {  // on any worker's thread, where nothing may escape
            std::unique_lock lock(mutex);
            // Pieces are claimed in order: the one to write next is being made.
            progressed.wait(lock, [&] { return error || k < written + kPiecesAhead; });
            if (error) {
                return;
            }
            lock.unlock();
            Piece piece{};
            Status made = make(k, piece);
            lock.lock();
            if (error) {
                return;
            }
            if (!made) {
                error = made.error();
                progressed.notify_all();
                return;
            }
            ready[k].emplace(std::move(piece));
            // The thread writing goes on to this piece in its turn; meanwhile the
            // others make theirs instead of waiting for the lock.
            if (writing) {
                return;
            }
            writing = true;
            const std::size_t before = written;
            while (!error && written < count && ready[written]) {
                Piece next = std::move(*ready[written]);
                ready[written].reset();
                lock.unlock();
                Status put = write(written, next);
                lock.lock();
                if (!put) {
                    if (!error) {
                        error = put.error();
                    }
                    break;
                }
                // Makers waiting for room are woken a few at a time, not at
                // every piece: a wake-up of them all costs the writer more
                // than writing a piece.
                if (++written % (kPiecesAhead / 4) == 0) {
                    progressed.notify_all();
                }
            }
            writing = false;
            if (written != before || error) {
                progressed.notify_all();
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex);
            if (!error) {
                error = fail(ErrorCode::OutOfMemory);
            }
            progressed.notify_all();
        }
    };
    const bool complete = scheduler->run(count, task);
    if (error) {
        return *error;
    }
    if (!complete) {
        return stoppedError();
    }
    return Ok{};
}

}  // namespace convertimg
