#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace convertimg::detail {

// The colours of an image that has at most 256 of them, in the order met, and
// the index of each: a small open-addressed table of RGBA keys.
class ExactColours {
  public:
    // Adds the colour if new; false once a 257th colour comes.
    bool add(const std::uint8_t* rgba) {
        const std::uint32_t key = keyOf(rgba);
        if (key == lastKey_) {
            return true;
        }
        std::size_t slot = slotOf(key);
        while (keys_[slot] != kEmpty && keys_[slot] != key) {
            slot = (slot + 1) & (kSlots - 1);
        }
        if (keys_[slot] == kEmpty) {
            if (palette_.size() == 3 * 256) {
                return false;
            }
            keys_[slot] = key;
            indices_[slot] = static_cast<std::uint8_t>(palette_.size() / 3);
            palette_.insert(palette_.end(), {rgba[0], rgba[1], rgba[2]});
            if (rgba[3] == 0) {
                transparent_ = indices_[slot];
            }
        }
        lastKey_ = key, lastIndex_ = indices_[slot];
        return true;
    }

    // The index of a colour that was added.
    std::uint8_t indexOf(const std::uint8_t* rgba) {
        const std::uint32_t key = keyOf(rgba);
        if (key == lastKey_) {
            return lastIndex_;
        }
        std::size_t slot = slotOf(key);
        while (keys_[slot] != key) {
            slot = (slot + 1) & (kSlots - 1);
        }
        lastKey_ = key, lastIndex_ = indices_[slot];
        return lastIndex_;
    }

    const std::vector<std::uint8_t>& palette() const { return palette_; }  // RGB triples
    // The entry of the fully transparent pixels, if any.
    std::optional<std::uint8_t> transparent() const { return transparent_; }

  private:
    static constexpr std::size_t kSlots = 1024;  // at most a quarter used
    // Alpha is 0 or 255 in the rows given, so alpha 1 marks an empty slot.
    static constexpr std::uint32_t kEmpty = 1;

    static std::uint32_t keyOf(const std::uint8_t* p) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    static std::size_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> 22; }

    std::array<std::uint32_t, kSlots> keys_ = filled();
    std::array<std::uint8_t, kSlots> indices_{};
    std::vector<std::uint8_t> palette_;
    std::optional<std::uint8_t> transparent_;
    std::uint32_t lastKey_ = kEmpty;
    std::uint8_t lastIndex_ = 0;

    static std::array<std::uint32_t, kSlots> filled() {
        std::array<std::uint32_t, kSlots> keys;
        keys.fill(kEmpty);
        return keys;
    }
};

}  // namespace convertimg::detail
