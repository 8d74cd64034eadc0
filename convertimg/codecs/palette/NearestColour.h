#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace convertimg::detail {

// For each 4 x 4 x 4 cell of colours, the few entries of an RGB palette that
// can be nearest to some colour in it, found when a colour first falls in the
// cell. The threads mapping one image share these: the cells a band's colours
// fill are then found once, not once a worker (a worker's first band spent
// half its time on them). Whichever thread first needs a cell's list makes it
// and publishes it whole; the others read it, or make it too and drop theirs
// when they lose the race. Entries marked in `seeThrough` are never kept;
// with no other entry every list holds entry 0. The palette and `seeThrough`
// must outlive this.
class PaletteCells {
  public:
    PaletteCells(std::span<const std::uint8_t> palette, const std::array<bool, 256>& seeThrough);
    PaletteCells(const PaletteCells&) = delete;
    PaletteCells& operator=(const PaletteCells&) = delete;

    static constexpr int kFineBits = 6;  // 4 values a side
    static constexpr int kFineShift = 8 - kFineBits;

    // Where one thread writes the lists it makes: a run of a block that this
    // owns, so that no list ever moves.
    struct Space {
        std::uint32_t* next = nullptr;
        std::size_t left = 0;
    };

    // The list of fine cell `cell` (r >> kFineShift, g, b, each kFineBits):
    // its length, then the candidates, each packed as red | green << 8 |
    // blue << 16 | index << 24.
    const std::uint32_t* fine(std::uint32_t cell, Space& space) {
        const std::uint32_t* list = cells_.back()[cell].load(std::memory_order_acquire);
        return list ? list : fill(kLevelBits.size() - 1, cell, space);
    }

    const std::uint8_t* colour(std::uint8_t index) const { return palette_.data() + 3 * index; }

  private:
    // Cells of 16, 8 and 4 values a side: each list is made from its
    // parent's, far shorter than the palette.
    static constexpr std::array<int, 3> kLevelBits = {4, 5, kFineBits};
    using Published = std::atomic<const std::uint32_t*>;

    const std::uint32_t* fill(std::size_t level, std::uint32_t cell, Space& space);
    // Writes, as a list, the entries among `from` that can be nearest to a
    // colour of the box [lo, lo + side).
    const std::uint32_t* keepCandidates(const std::uint32_t* from, std::uint32_t count,
                                        const std::array<int, 3>& lo, int side, Space& space);
    std::uint32_t* room(std::size_t words, Space& space);

    std::span<const std::uint8_t> palette_;
    std::vector<std::uint32_t> opaque_;  // the entries that may be picked, packed
    std::array<std::unique_ptr<Published[]>, kLevelBits.size()> cells_;
    std::mutex blocksMutex_;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
};

// The nearest entry of an RGB palette to any colour, by squared distance, the
// same entry a comparison with every entry gives (the lowest index on a tie),
// from the candidates of the colour's cell. One thread's: `cells`, which any
// number of them may share, must outlive it.
class NearestColour {
  public:
    explicit NearestColour(PaletteCells& cells) : cells_(cells) {}

    std::uint8_t operator()(int r, int g, int b) {
        // Colours met before are answered from a small table: dithered photos
        // repeat them enough to save an eighth of the GIF writer's time.
        const std::uint32_t key = static_cast<std::uint32_t>(r) << 16 |
                                  static_cast<std::uint32_t>(g) << 8 |
                                  static_cast<std::uint32_t>(b);
        std::uint64_t& seen = seen_[(key * 2654435761u) >> (32 - kSeenBits)];
        if ((seen >> 8) == key + 1u) {
            return static_cast<std::uint8_t>(seen);
        }
        const std::uint8_t index = search(r, g, b);
        seen = (std::uint64_t{key} + 1) << 8 | index;
        return index;
    }

    const std::uint8_t* colour(std::uint8_t index) const { return cells_.colour(index); }

  private:
    std::uint8_t search(int r, int g, int b) {
        constexpr int kBits = PaletteCells::kFineBits, kShift = PaletteCells::kFineShift;
        const std::uint32_t cell = static_cast<std::uint32_t>(r >> kShift) << (2 * kBits) |
                                   static_cast<std::uint32_t>(g >> kShift) << kBits |
                                   static_cast<std::uint32_t>(b >> kShift);
        const std::uint32_t* list = cells_.fine(cell, space_);
        if (list[0] == 1) {
            return static_cast<std::uint8_t>(list[1] >> 24);
        }
        return closest(list + 1, list[0], r, g, b);
    }

    static std::uint8_t closest(const std::uint32_t* list, std::uint32_t count, int r, int g,
                                int b);

    // Entries of colour + 1 (0: empty) << 8 | index, found by a hash of the colour.
    static constexpr int kSeenBits = 12;

    PaletteCells& cells_;
    PaletteCells::Space space_;
    std::vector<std::uint64_t> seen_ = std::vector<std::uint64_t>(std::size_t{1} << kSeenBits, 0);
};

}  // namespace convertimg::detail
