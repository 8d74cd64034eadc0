#include "convertimg/codecs/jpeg/JpegHuffman.h"

#include <algorithm>
#include <limits>

namespace convertimg::detail {
namespace {

// Rows of the image in a sample: whole MCU rows of 4:2:0.
constexpr int kSampleBandRows = 16;

// Pixels the sample holds: an eighth of the image, from 64 K pixels to a
// megapixel. Tables from a megapixel of a photograph came within 0.5 % of the
// best for the whole; the smaller samples of small images lose 1 % of their
// size (bench/results.md).
constexpr std::uint64_t kSampleShare = 8;
constexpr std::uint64_t kLeastSamplePixels = std::uint64_t{1} << 16;
constexpr std::uint64_t kMostSamplePixels = std::uint64_t{1} << 20;

// A symbol the sample used, of a code `length` bits long, counts as this
// many over the length; one it never used counts once, below them all.
constexpr int kSeenWeightBits = 24;

}  // namespace

std::vector<RowSpan> huffmanSample(int width, int height) {
    const auto bands = static_cast<std::uint64_t>((height + kSampleBandRows - 1) / kSampleBandRows);
    const std::uint64_t bandPixels =
        std::uint64_t{kSampleBandRows} * static_cast<std::uint64_t>(width);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t target =
        std::clamp(pixels / kSampleShare, kLeastSamplePixels, kMostSamplePixels);
    const std::uint64_t wanted =
        std::min(bands, std::max<std::uint64_t>(1, (target + bandPixels - 1) / bandPixels));
    std::vector<RowSpan> sample;
    sample.reserve(wanted);
    for (std::uint64_t i = 0; i < wanted; ++i) {
        // The middle band of each of `wanted` equal stretches of the image.
        const auto band = static_cast<int>((2 * i + 1) * bands / (2 * wanted));
        const int first = band * kSampleBandRows;
        sample.push_back({first, std::min(kSampleBandRows, height - first)});
    }
    return sample;
}

int rowsOf(const std::vector<RowSpan>& sample) {
    int rows = 0;
    for (const RowSpan& span : sample) {
        rows += span.count;
    }
    return rows;
}

const std::vector<std::uint8_t>& symbolsOf(bool dc) {
    static const std::vector<std::uint8_t> dcSymbols = [] {
        std::vector<std::uint8_t> symbols;
        for (int category = 0; category <= 11; ++category) {
            symbols.push_back(static_cast<std::uint8_t>(category));
        }
        return symbols;
    }();
    static const std::vector<std::uint8_t> acSymbols = [] {
        std::vector<std::uint8_t> symbols{0x00, 0xF0};  // end of block, sixteen zeros
        for (int run = 0; run < 16; ++run) {
            for (int size = 1; size <= 10; ++size) {
                symbols.push_back(static_cast<std::uint8_t>(run << 4 | size));
            }
        }
        return symbols;
    }();
    return dc ? dcSymbols : acSymbols;
}

HuffmanTable coveringTable(const JHUFF_TBL& sampled, const std::vector<std::uint8_t>& symbols) {
    std::array<int, 256> length{};
    int k = 0;
    for (int bits = 1; bits <= 16; ++bits) {
        for (int n = 0; n < sampled.bits[bits]; ++n) {
            length[sampled.huffval[k++]] = bits;
        }
    }
    std::array<std::uint64_t, 256> frequencies{};
    for (const std::uint8_t s : symbols) {
        frequencies[s] = length[s] ? std::uint64_t{1} << (kSeenWeightBits - length[s]) : 1;
    }
    return optimalTable(frequencies);
}

HuffmanTable optimalTable(const std::array<std::uint64_t, 256>& frequencies) {
    // Symbol 256 is reserved, the least frequent, so that it takes the code
    // of all ones, which is then dropped.
    constexpr int kSymbols = 257;
    // Symbols with a frequency, least frequent first, the highest first among
    // equals: the reserved one is merged first, so its code is one of the longest.
    std::vector<int> leaves;
    for (int i = 0; i < 256; ++i) {
        if (frequencies[i]) {
            leaves.push_back(i);
        }
    }
    leaves.push_back(256);
    const auto freqOf = [&](int symbol) { return symbol == 256 ? 1 : frequencies[symbol]; };
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) {
        return freqOf(a) != freqOf(b) ? freqOf(a) < freqOf(b) : a > b;
    });
    // Huffman's merges with two queues, the leaves in order and the merged
    // nodes as they are made, which come in order too: nodes [0, n) are the
    // leaves, [n, 2n - 1) the merged ones, each after the two it joins.
    const std::size_t n = leaves.size();
    std::vector<std::uint64_t> weight(2 * n - 1);
    std::vector<std::size_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = freqOf(leaves[i]);
    }
    std::size_t leaf = 0, merged = n, made = n;
    const auto least = [&] {
        if (leaf < n && (merged == made || weight[leaf] <= weight[merged])) {
            return leaf++;
        }
        return merged++;
    };
    for (; made < 2 * n - 1; ++made) {
        const std::size_t a = least(), b = least();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::array<int, kSymbols> size{};
    std::vector<int> depth(2 * n - 1, 0);
    for (std::size_t i = 2 * n - 1; i-- > 0;) {
        if (i + 1 < 2 * n - 1) {
            depth[i] = depth[parent[i]] + 1;
        }
        if (i < n) {
            size[leaves[i]] = std::max(depth[i], 1);
        }
    }
    std::array<int, kSymbols + 1> count{};  // codes of each length
    for (int i = 0; i < kSymbols; ++i) {
        if (size[i]) {
            ++count[size[i]];
        }
    }
    // Codes longer than 16 bits: two of them become one a bit shorter, and a
    // shorter code makes room by growing a bit (K.3).
    for (int i = kSymbols; i > 16; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) {
                --j;
            }
            count[i] -= 2;
            ++count[i - 1];
            count[j + 1] += 2;
            --count[j];
        }
    }
    int longest = 16;
    while (count[longest] == 0) {
        --longest;
    }
    --count[longest];  // the reserved code

    HuffmanTable table;
    for (int i = 1; i <= 16; ++i) {
        table.bits[i] = static_cast<std::uint8_t>(count[i]);
    }
    // Symbols by the length Huffman gave them, shortest first, the most
    // frequent first among equals: the codes that the limit above left go
    // out in that order, so no symbol gets a longer code than a rarer one.
    for (int s = 0; s < 256; ++s) {
        if (size[s]) {
            table.values.push_back(static_cast<std::uint8_t>(s));
        }
    }
    std::stable_sort(table.values.begin(), table.values.end(), [&](std::uint8_t a, std::uint8_t b) {
        return size[a] != size[b] ? size[a] < size[b] : frequencies[a] > frequencies[b];
    });
    return table;
}

}  // namespace convertimg::detail
