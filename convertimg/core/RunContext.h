#pragma once

#include <cstddef>
#include <cstdint>

#include "convertimg/core/Image.h"
#include "convertimg/core/PixelBuffer.h"

namespace convertimg {

class EarlyImage;
class PieceScheduler;

// What a conversion runs in: the workers it may hand pieces of its work to,
// the memory budget its image's pixels are taken under, and where a decoder
// may give its image early to an encoder. Every decoder and encoder is given
// one (core/Codec.h); the settings of the conversion are beside it.
//
// Who may wait, and what it does meanwhile:
// - Only the worker that converts a file waits for memory, in allocatePixels()
//   on the context it was given, at its image's first large block (the header
//   checked, no pixel read yet). While it waits it runs other images' pieces.
// - Whoever hands pieces to the scheduler (runPieces, forEachBand,
//   makeInOrder) waits for the last of them, running others' pieces meanwhile.
// - A piece runs on whichever worker claims it: it must not throw, never
//   allocates through a context that may wait, and waits for nothing but the
//   rows and pieces of its own image.
// - An encoder on another worker's thread (the early encoder) gets
//   forOtherThread(): it shares pieces but never waits for memory, which could
//   wait for the very image it encodes, or for its own worker's file.
// - A decoder that gives its image early takes its pixels first; after
//   give() it waits for nothing but its own rows' pieces (no memory, no other
//   file), since a worker waiting for its rows may be one it needs
//   (core/EarlyImage.h).
// A stop of the run (core/StopRequest.h) is seen by everyone at their next
// row, strip, scan or piece.
class RunContext {
  public:
    // Told of each large block taken through a context that may wait, before
    // it is taken, so that the run can hold the worker until memory allows.
    class PixelGate {
      public:
        virtual void beforeLargeBlock(std::size_t bytes) = 0;
        // Then told of the block when it is a fresh one, not the thread's
        // spare, and one thread writes it.
        virtual void freshLargeBlock(std::uint8_t* data, std::size_t bytes) = 0;

      protected:
        ~PixelGate() = default;
    };

    // Everything on the calling thread, no memory budget, no early encoder:
    // for tests, fuzzing and a one-off conversion. Holds nothing, so one
    // serves every thread.
    static RunContext& inlineOnly();

    // Pieces shared with `pieces`' workers (on this thread alone when null);
    // with `gate`, the pixels are taken under it and may wait.
    explicit RunContext(PieceScheduler* pieces, PixelGate* gate = nullptr)
        : pieces_(pieces), gate_(gate) {}
    RunContext(const RunContext&) = default;
    // Never reassigned, so that the shared inline context stays inline.
    RunContext& operator=(const RunContext&) = delete;

    // The same, with a decoder's image given early to `early`'s encoder.
    RunContext handingOffTo(EarlyImage& early) const;
    // The same pieces for an encoder on another worker's thread: nothing
    // taken under this thread's gate, nothing handed off.
    RunContext forOtherThread() const { return RunContext(pieces_); }

    // For runPieces, forEachBand and makeInOrder; null runs them inline.
    PieceScheduler* pieces() const { return pieces_; }
    // True while some worker waits for work: only then does splitting pay.
    bool helpersIdle() const;

    // The image a decoder fills: given to the early encoder when there is one
    // and the rows will come top to bottom, otherwise `image` itself.
    Image& fillEarly(Image& image, bool rowsInOrder);
    // Where such a decoder publishes its rows; null when none was given.
    EarlyImage* early() const { return early_; }

    // Whether several workers write a block's rows at once, each mapping its
    // own pages: then no worker maps it ahead.
    enum class Writers { One, Bands };
    // Gives `pixels` `bytes` whose contents are undefined. A large block may
    // wait for memory here, running other images' pieces (see above).
    void allocatePixels(PixelBuffer& pixels, std::size_t bytes, Writers writers = Writers::One);
    // A top-down, tightly packed image, pixels undefined, for a decoder that
    // writes every one.
    Image uninitialisedImage(int width, int height, PixelFormat format,
                             Writers writers = Writers::One);
    // The same with its pixels zeroed.
    Image blankImage(int width, int height, PixelFormat format);
    // The same for a decoder that writes its rows in bands on the workers:
    // when one waits for work, the bands are shared from the start.
    Image imageForBands(int width, int height, PixelFormat format);
    // Writers::Bands when a decoder that splits its rows will share them.
    Writers bandWriters() const { return helpersIdle() ? Writers::Bands : Writers::One; }

  private:
    PieceScheduler* pieces_ = nullptr;
    PixelGate* gate_ = nullptr;
    EarlyImage* early_ = nullptr;
};

}  // namespace convertimg
