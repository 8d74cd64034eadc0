#include "convertimg/codecs/BandEncoder.h"

#include <memory>

#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/ScratchPool.h"

namespace convertimg::detail {

namespace {

// Fewer bands than this are not worth handing out.
constexpr std::size_t kSharedFromBands = 8;

// A band's encoded bytes, in a buffer left unzeroed: it takes the band's bound
// and only the `size` bytes filled are written.
struct EncodedBand {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

}  // namespace

Status encodeBands(const Image& image, BandRows rows, PieceScheduler* scheduler, FileWriter& out,
                   const std::function<std::unique_ptr<RowCoder>()>& makeCoder) {
    const RowBands bands(image.height, rows.rowBytes);
    if (!scheduler || bands.count() < kSharedFromBands) {
        const std::unique_ptr<RowCoder> coder = makeCoder();
        // A band at a time into the writer's buffer: one write a band, as
        // when the bands are shared, not one each time a small buffer fills.
        for (std::size_t k = 0; k < bands.count(); ++k) {
            const int first = bands.first(k);
            const int last = bands.last(k);
            std::uint8_t* start =
                out.reserve(rows.rowBound * static_cast<std::size_t>(last - first));
            std::uint8_t* end = start;
            for (int i = first; i < last; ++i) {
                // A failed decode drops the result: no row of it is worth making.
                if (image.abandoned()) {
                    return stoppedError();
                }
                end = coder->encode(i, end);
            }
            out.commit(static_cast<std::size_t>(end - start));
        }
        return Ok{};
    }
    ScratchPool<RowCoder> coders(makeCoder);
    const auto encode = [&](std::size_t k, EncodedBand& band) -> Status {
        if (image.abandoned()) {
            return stoppedError();
        }
        const int first = bands.first(k);
        const int last = bands.last(k);
        const auto coder = coders.take();
        band.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(
            rows.rowBound * static_cast<std::size_t>(last - first));
        std::uint8_t* end = band.bytes.get();
        for (int i = first; i < last; ++i) {
            end = coder->encode(i, end);
        }
        band.size = static_cast<std::size_t>(end - band.bytes.get());
        return Ok{};
    };
    const auto write = [&](std::size_t, EncodedBand& band) -> Status {
        out.bytes(band.bytes.get(), band.size);
        return Ok{};
    };
    return makeInOrder<EncodedBand>(scheduler, bands.count(), encode, write);
}

}  // namespace convertimg::detail
