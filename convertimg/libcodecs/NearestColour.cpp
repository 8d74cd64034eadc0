/*
 * Finds the palette entry nearest to an RGB colour by comparing it only with the entries that can
 * win somewhere in its box of the colour cube. Boxes come in levels, from coarse to fine, and each
 * box's list is sifted from that of the larger box around it. The lists share one pool, each
 * stored as a count followed by its entries, and a cell holds the offset of its list or kUnknown
 * until it is made.
 */
#include "convertimg/libcodecs/NearestColour.h"

#include <algorithm>
#include <limits>

namespace convertimg::detail {
namespace {

// Red sits in the low byte and the index in the top one: colour (10, 20, 30) at index 5 gives
// 0x051E140A. The index must be below 256.
std::uint32_t packed(const std::uint8_t* rgb, std::size_t index) {
    return std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16 |
           static_cast<std::uint32_t>(index) << 24;
}

// Squared distances from an entry to the nearest and the farthest colour of a box.
struct Reach {
    int nearest = 0;
    int farthest = 0;
};

// Works axis by axis and sums the squares. For an axis spanning 32 to 63, a value of 20 is 12
// outside and 43 from the far side, adding 144 and 1849; a value of 40 is inside, adding 0 and 23
// squared.
Reach reachOf(std::uint32_t entry, const std::array<int, 3>& lo, int side) {
    Reach reach;
    for (std::size_t k = 0; k < 3; ++k) {
        const int c = static_cast<int>((entry >> (8 * k)) & 0xFF);
        const int below = lo[k] - c;
        const int above = c - (lo[k] + side - 1);
        const int outside = std::max(std::max(below, above), 0);
        const int across = std::max(-below, -above);
        reach.nearest += outside * outside;
        reach.farthest += across * across;
    }
    return reach;
}

}  // namespace

NearestColour::NearestColour(std::span<const std::uint8_t> palette,
                             const std::array<bool, 256>& seeThrough)
    : palette_(palette), fine_(std::size_t{1} << (3 * kFineBits), kUnknown) {
    for (std::size_t level = 0; level < coarser_.size(); ++level) {
        coarser_[level].assign(std::size_t{1} << (3 * kLevelBits[level]), kUnknown);
    }
    // Capped at 256 because the packed index has eight bits and the candidate arrays have 256
    // places.
    const std::size_t count = std::min<std::size_t>(palette.size() / 3, 256);
    for (std::size_t i = 0; i < count; ++i) {
        if (!seeThrough[i]) opaque_.push_back(packed(palette.data() + 3 * i, i));
    }
    // With no opaque entry, entry 0 stands in: an empty list would make `closest` return 255.
    if (opaque_.empty()) opaque_.push_back(packed(palette.data(), 0));
    pool_.reserve(std::size_t{1} << 16);
}

std::uint8_t NearestColour::closest(const std::uint32_t* list, std::uint32_t count, int r, int g,
                                    int b) {
    // The distance and the index in one number: the smallest is the nearest
    // entry, the lowest index among equals, with no branch to mispredict.
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t c = list[i];
        const int dr = r - static_cast<int>(c & 0xFF);
        const int dg = g - static_cast<int>((c >> 8) & 0xFF);
        const int db = b - static_cast<int>((c >> 16) & 0xFF);
        // At most 3 * 255 * 255 = 195075, so shifting it left by 8 still fits in 32 bits. At
        // distance 9, indexes 4 and 7 give 2308 and 2311, and the smaller one wins.
        const auto d = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        best = std::min(best, d << 8 | c >> 24);
    }
    return static_cast<std::uint8_t>(best & 0xFF);
}

// Appends the list for one box to the pool and returns its offset. `from` must not point into the
// pool, which may move as it grows.
std::uint32_t NearestColour::keepCandidates(const std::uint32_t* from, std::uint32_t count,
                                            const std::array<int, 3>& lo, int side) {
    // Every colour of the box is within `bound` of the entry whose farthest
    // corner is nearest, so an entry whose nearest point is farther than that
    // is never the answer.
    std::array<Reach, 256> reach;
    int bound = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        reach[i] = reachOf(from[i], lo, side);
        bound = std::min(bound, reach[i].farthest);
    }
    const auto at = static_cast<std::uint32_t>(pool_.size());
    pool_.push_back(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Equality is kept so that ties still go to the lowest index. The entry that set `bound`
        // passes too, so a non-empty input never gives an empty list.
        if (reach[i].nearest <= bound) pool_.push_back(from[i]);
    }
    // Replaces the placeholder count: a list begun at 7 in a pool now 10 long has 2 entries.
    pool_[at] = static_cast<std::uint32_t>(pool_.size() - at - 1);
    return at;
}

// Returns the list's offset without recording it in the cell, which is left to the caller.
std::uint32_t NearestColour::fill(std::size_t level, std::uint32_t cell) {
    const int bits = kLevelBits[level];
    const int shift = 8 - bits;
    const std::uint32_t mask = (1u << bits) - 1;
    // The cell number holds red, green and blue from high bits to low. With 3 bits each, cell 337
    // is (5, 2, 1), whose box starts at (160, 64, 32) with side 32.
    const std::array<int, 3> lo = {static_cast<int>((cell >> (2 * bits)) & mask) << shift,
                                   static_cast<int>((cell >> bits) & mask) << shift,
                                   static_cast<int>(cell & mask) << shift};
    if (level == 0) {
        return keepCandidates(opaque_.data(), static_cast<std::uint32_t>(opaque_.size()), lo,
                              1 << shift);
    }
    const int parentBits = kLevelBits[level - 1];
    const int parentShift = 8 - parentBits;
    const std::uint32_t parent = static_cast<std::uint32_t>(lo[0] >> parentShift)
                                     << (2 * parentBits) |
                                 static_cast<std::uint32_t>(lo[1] >> parentShift) << parentBits |
                                 static_cast<std::uint32_t>(lo[2] >> parentShift);
    std::uint32_t& parentList = coarser_[level - 1][parent];
    // An entry ruled out for the parent box cannot win in a box inside it, so sifting the parent's
    // list loses nothing. The reference survives the recursion, which never resizes the cell
    // tables.
    if (parentList == kUnknown) parentList = fill(level - 1, parent);
    // Copied first: the pool may move while the new list is appended.
    std::array<std::uint32_t, 256> from;
    const std::uint32_t count = pool_[parentList];
    std::copy_n(pool_.begin() + parentList + 1, count, from.begin());
    return keepCandidates(from.data(), count, lo, 1 << shift);
}

}  // namespace convertimg::detail
