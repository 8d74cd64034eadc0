#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "convertimg/core/Image.h"
#include "convertimg/core/PieceScheduler.h"

namespace convertimg::detail {

// How the PNG writer stores an image of at most 256 colours: as gray samples
// when every colour is an opaque gray, otherwise as indices into a palette,
// each at the fewest bits per pixel (1, 2, 4 or 8) that hold them.
class PngColours {
  public:
    // Scans the image, in bands on the scheduler's workers when given; empty
    // when it has more than 256 colours. Stops at the 257th colour, so a
    // photograph costs a few rows. The same answer whatever the workers.
    static std::optional<PngColours> of(const Image& image, PieceScheduler* scheduler = nullptr);

    bool gray() const { return gray_; }
    int bitDepth() const { return bitDepth_; }
    // PLTE's entries (RGB) and tRNS's (alpha of the first entries, the ones not
    // opaque, which the palette puts first); both empty for gray.
    const std::vector<std::uint8_t>& plte() const { return plte_; }
    const std::vector<std::uint8_t>& trns() const { return trns_; }

    // Row y of the image as PNG samples, packed at bitDepth(), first pixel in
    // the high bits: (width * bitDepth() + 7) / 8 bytes to `out`.
    void packRow(const Image& image, int y, std::uint8_t* out) const;

  private:
    static constexpr int kSlots = 1024;  // four times the colours kept: short probes
    // Packed colour (R | G << 8 | B << 16 | A << 24) in the low half, sample + 1
    // in the high half; 0 is an empty slot.
    std::array<std::uint64_t, kSlots> slots_{};
    bool gray_ = false;
    int bitDepth_ = 8;
    std::vector<std::uint8_t> plte_;
    std::vector<std::uint8_t> trns_;

    int slotOf(std::uint32_t colour) const;
    // Keeps `colour` and lists it in `colours` unless it is kept already; false
    // when it is new and 256 are listed.
    bool add(std::uint32_t colour, std::vector<std::uint32_t>& colours);
    std::uint8_t sampleOf(std::uint32_t colour) const {
        return static_cast<std::uint8_t>((slots_[static_cast<std::size_t>(slotOf(colour))] >> 32) -
                                         1);
    }
};

}  // namespace convertimg::detail
