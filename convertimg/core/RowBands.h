#pragma once

#include <cstddef>
#include <functional>

#include "convertimg/core/Error.h"

namespace convertimg {

class PieceScheduler;

// Rows of about this many bytes make one band of a decoder's or converter's work.
constexpr std::size_t kRowBandBytes = std::size_t{256} << 10;

// The rows 0 ... rows - 1 cut into bands of equal height, the last one shorter.
class RowBands {
  public:
    // Bands of about bandBytes when each row holds rowBytes (at least one row a band).
    RowBands(int rows, std::size_t rowBytes, std::size_t bandBytes = kRowBandBytes);

    std::size_t count() const { return count_; }
    int rowsPerBand() const { return bandRows_; }
    int first(std::size_t band) const { return static_cast<int>(band) * bandRows_; }
    int last(std::size_t band) const;  // one past the band's last row

  private:
    int rows_;
    int bandRows_;
    std::size_t count_;
};

// Runs band(k, first, last) for every band, on the scheduler's workers when
// one is given, on the calling thread otherwise. The error returned is that of
// the first band, in row order, that failed, as when the rows are read one
// after another; bands after it may be left undone. A band that runs out of
// memory fails with OutOfMemory; a stop ends the bands with stoppedError().
Status forEachBand(PieceScheduler* scheduler, const RowBands& bands,
                   const std::function<Status(std::size_t band, int first, int last)>& band);

}  // namespace convertimg
