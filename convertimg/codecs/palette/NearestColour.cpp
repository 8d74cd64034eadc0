/*
 * Finds the palette entry nearest to a colour by searching only a short list of candidates for the
 * box of RGB space around it. The boxes form levels of finer cells, and a cell's list is made on
 * first need by thinning out its parent's list, or all opaque entries at the first level. Finished
 * lists are published through atomic pointers, so threads can share them without a lock; the mutex
 * guards only the ownership of the memory blocks. A list is a count followed by packed entries,
 * each holding a colour and its palette index.
 */
#include "convertimg/codecs/palette/NearestColour.h"

#include <algorithm>
#include <limits>

namespace convertimg::detail {
namespace {

// Red is in the lowest byte and the index in the highest: colour (1, 2, 3) at index 4 becomes
// 0x04030201. The index must fit 8 bits.
std::uint32_t packed(const std::uint8_t* rgb, std::size_t index) {
    return std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16 |
           static_cast<std::uint32_t>(index) << 24;
}

// Lists are written in blocks of this many words; one holds a list of every
// entry (257 words) many times over.
constexpr std::size_t kBlockWords = std::size_t{16} << 10;

}  // namespace

PaletteCells::PaletteCells(std::span<const std::uint8_t> palette,
                           const std::array<bool, 256>& seeThrough)
    : palette_(palette) {
    for (std::size_t level = 0; level < cells_.size(); ++level) {
        // One cell for each combination of the top bits of the three channels. The array starts
        // out as null pointers, which fill takes to mean that no list is made yet.
        cells_[level] = std::make_unique<Published[]>(std::size_t{1} << (3 * kLevelBits[level]));
    }
    const std::size_t count = std::min<std::size_t>(palette.size() / 3, 256);
    for (std::size_t i = 0; i < count; ++i) {
        if (!seeThrough[i]) {
            opaque_.push_back(packed(palette.data() + 3 * i, i));
        }
    }
    // When every entry is see-through, entry 0 stands in, so a search still has a candidate.
    if (opaque_.empty()) {
        opaque_.push_back(packed(palette.data(), 0));
    }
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
        const auto d = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        // The distance is at most 195075, so shifted by 8 it still fits 32 bits. Distance 5 at
        // index 9 gives 1289 and beats distance 5 at index 12, which gives 1292.
        best = std::min(best, d << 8 | c >> 24);
    }
    return static_cast<std::uint8_t>(best & 0xFF);
}

// Returns space for `words` without claiming it; the caller advances `space` by what it used.
// `space` changes without a lock, so threads must not share one. A request may not exceed
// kBlockWords.
std::uint32_t* PaletteCells::room(std::size_t words, Space& space) {
    // The tail of the old block is given up, but the block stays in blocks_, so lists already in
    // it remain valid.
    if (space.left < words) {
        auto block = std::make_unique_for_overwrite<std::uint32_t[]>(kBlockWords);
        space = {block.get(), kBlockWords};
        const std::lock_guard lock(blocksMutex_);
        blocks_.push_back(std::move(block));
    }
    return space.next;
}

const std::uint32_t* PaletteCells::keepCandidates(const std::uint32_t* from, std::uint32_t count,
                                                  const std::array<int, 3>& lo, int side,
                                                  Space& space) {
    // Every colour of the box is within `bound` of the entry whose farthest
    // corner is nearest, so an entry whose nearest point is farther than that
    // is never the answer.
    const std::array<int, 3> hi = {lo[0] + side - 1, lo[1] + side - 1, lo[2] + side - 1};
    // Take a box from 0 to 63 in each channel and greys 10, 100 and 200. Grey 10 sets the bound, 3
    // * 53 * 53 = 8427; grey 100 is at nearest 3 * 37 * 37 = 4107 away and stays, while grey 200
    // at 3 * 137 * 137 = 56307 goes.
    int bound = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        int farthest = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const int c = static_cast<int>((from[i] >> (8 * k)) & 0xFF);
            const int across = std::max(c - lo[k], hi[k] - c);
            farthest += across * across;
        }
        bound = std::min(bound, farthest);
    }
    // Room for all of them, since the number kept isn't known yet and the loop may write up to the
    // last slot.
    std::uint32_t* list = room(1 + std::size_t{count}, space);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        int nearest = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const int c = static_cast<int>((from[i] >> (8 * k)) & 0xFF);
            const int outside = std::max(std::max(lo[k] - c, c - hi[k]), 0);
            nearest += outside * outside;
        }
        list[1 + kept] = from[i];  // written always, kept or not: no branch to mispredict
        // Equality keeps an entry, so ties still go to the lowest index. The entry that set the
        // bound always passes, so a list made from a non-empty one is never empty.
        kept += nearest <= bound ? 1 : 0;
    }
    list[0] = kept;
    // Claims only the words kept; the rest of the room serves the next list.
    space.next += 1 + kept;
    space.left -= 1 + kept;
    return list;
}

const std::uint32_t* PaletteCells::fill(std::size_t level, std::uint32_t cell, Space& space) {
    const int bits = kLevelBits[level];
    const int shift = 8 - bits;
    const std::uint32_t mask = (1u << bits) - 1;
    // The cell number holds red, green and blue from high bits to low. With 2 bits each, cell 27
    // is 01 10 11, so its box starts at (64, 128, 192) and has side 64.
    const std::array<int, 3> lo = {static_cast<int>((cell >> (2 * bits)) & mask) << shift,
                                   static_cast<int>((cell >> bits) & mask) << shift,
                                   static_cast<int>(cell & mask) << shift};
    const std::uint32_t* from = opaque_.data();
    auto count = static_cast<std::uint32_t>(opaque_.size());
    // The parent's box contains this one, so an entry dropped there can't be nearest here either,
    // and its shorter list is enough to start from.
    if (level > 0) {
        const int parentBits = kLevelBits[level - 1];
        const int parentShift = 8 - parentBits;
        const std::uint32_t parent =
            static_cast<std::uint32_t>(lo[0] >> parentShift) << (2 * parentBits) |
            static_cast<std::uint32_t>(lo[1] >> parentShift) << parentBits |
            static_cast<std::uint32_t>(lo[2] >> parentShift);
        // Acquire pairs with the release in the exchange below, so a non-null pointer comes with
        // the list's contents visible.
        const std::uint32_t* parentList = cells_[level - 1][parent].load(std::memory_order_acquire);
        if (!parentList) {
            // Missing ancestors are made first, going back at most to level 0, which reads opaque_
            // directly.
            parentList = fill(level - 1, parent, space);
        }
        from = parentList + 1;
        count = parentList[0];
    }
    const std::uint32_t* made = keepCandidates(from, count, lo, 1 << shift, space);
    // A thread that made the same list first wins; ours stays unused.
    const std::uint32_t* first = nullptr;
    // The exchange succeeds only on a null cell, so a published list is never replaced and readers
    // may keep its pointer. On failure `first` receives the list already there.
    if (cells_[level][cell].compare_exchange_strong(first, made, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
        return made;
    }
    return first;
}

}  // namespace convertimg::detail
