#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace convertimg::detail {

// The nearest entry of an RGB palette to any colour, by squared distance, the
// same entry a comparison with every entry gives (the lowest index on a tie).
// Entries marked in `seeThrough` are never picked; with no other entry the
// answer is 0.
//
// Each 4 x 4 x 4 cell of colours keeps the few entries that can be nearest to
// some colour in it, found once, when a colour first falls in it: a pixel then
// compares itself with a handful of entries instead of all 256. The palette
// and `seeThrough` must outlive this.
class NearestColour {
  public:
    NearestColour(std::span<const std::uint8_t> palette, const std::array<bool, 256>& seeThrough);

    std::uint8_t operator()(int r, int g, int b) {
        // Colours met before are answered from a small table: dithered photos
        // repeat them enough to save an eighth of the GIF writer's time.
        const std::uint32_t key = static_cast<std::uint32_t>(r) << 16 |
                                  static_cast<std::uint32_t>(g) << 8 |
                                  static_cast<std::uint32_t>(b);
        std::uint64_t& seen = seen_[(key * 2654435761u) >> (32 - kSeenBits)];
        if ((seen >> 8) == key + 1u) return static_cast<std::uint8_t>(seen);
        const std::uint8_t index = search(r, g, b);
        seen = (std::uint64_t{key} + 1) << 8 | index;
        return index;
    }

    const std::uint8_t* colour(std::uint8_t index) const { return palette_.data() + 3 * index; }

  private:
    std::uint8_t search(int r, int g, int b) {
        const std::uint32_t cell = static_cast<std::uint32_t>(r >> kFineShift) << (2 * kFineBits) |
                                   static_cast<std::uint32_t>(g >> kFineShift) << kFineBits |
                                   static_cast<std::uint32_t>(b >> kFineShift);
        std::uint32_t at = fine_[cell];
        if (at == kUnknown) at = fine_[cell] = fillFine(cell);
        const std::uint32_t* list = pool_.data() + at;
        if (list[0] == 1) return static_cast<std::uint8_t>(list[1] >> 24);
        return closest(list + 1, list[0], r, g, b);
    }

    static constexpr int kFineBits = 6;  // 4 values a side
    static constexpr int kFineShift = 8 - kFineBits;
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
    // Entries of colour + 1 (0: empty) << 8 | index, found by a hash of the colour.
    static constexpr int kSeenBits = 12;
    // Cells of 16, 8 and 4 values a side: each list is made from its
    // parent's, far shorter than the palette.
    static constexpr std::array<int, 3> kLevelBits = {4, 5, kFineBits};

    // A candidate is packed as red | green << 8 | blue << 16 | index << 24.
    static std::uint8_t closest(const std::uint32_t* list, std::uint32_t count, int r, int g,
                                int b);
    std::uint32_t fillFine(std::uint32_t cell) { return fill(kLevelBits.size() - 1, cell); }
    // The list of a cell of level `level`, made from its parent's.
    std::uint32_t fill(std::size_t level, std::uint32_t cell);
    // Appends, as a list (the count, then the candidates), the entries among
    // `from` that can be nearest to a colour of the box [lo, lo + side).
    std::uint32_t keepCandidates(const std::uint32_t* from, std::uint32_t count,
                                 const std::array<int, 3>& lo, int side);

    std::span<const std::uint8_t> palette_;
    std::vector<std::uint32_t> opaque_;  // the entries that may be picked, packed
    std::array<std::vector<std::uint32_t>, kLevelBits.size() - 1> coarser_;  // lists of levels 0, 1
    std::vector<std::uint32_t> fine_;
    std::vector<std::uint32_t> pool_;  // the lists, one after another
    std::vector<std::uint64_t> seen_ = std::vector<std::uint64_t>(std::size_t{1} << kSeenBits, 0);
};

}  // namespace convertimg::detail
