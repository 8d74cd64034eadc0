#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/InputFile.h"

// The directories of a TIFF structure: the EXIF block of a JPEG or PNG, or a
// TIFF file's own. Read with every offset and count checked against the
// structure's size and a byte budget before anything is allocated; written
// again at any offset of a file, in either byte order.
namespace convertimg::metadata {

// Bytes per value of a field type (rationals count as one value); 0 for a
// type this reader does not know, whose values cannot be found or turned.
std::size_t typeSize(std::uint16_t type);

constexpr std::uint16_t kTypeByte = 1;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeUndefined = 7;

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> value;  // count values, in the structure's byte order
    std::uint32_t at = 0;             // where its 12 bytes were read
    std::uint32_t valueAt = 0;        // where its values were read, 0 when in the entry
};

struct TiffDirectory {
    std::vector<TiffEntry> entries;
    std::uint32_t at = 0;    // offset of its entry count
    std::uint32_t next = 0;  // the next directory's offset, 0 for none
    std::uint32_t end = 0;   // one past the last byte it or its values use
    bool fullyKnown = true;  // false when an entry had a type of unknown size

    const TiffEntry* find(std::uint16_t tag) const;
    // The entry's single SHORT or LONG value.
    std::optional<std::uint32_t> number(std::uint16_t tag, ByteOrder order) const;
};

// Bounded reads of a TIFF structure that starts at `base` in `file`.
class TiffView {
  public:
    // Nullopt without a valid byte-order mark and 42.
    static std::optional<TiffView> open(const InputFile& file, std::uint64_t base = 0);

    ByteOrder order() const { return order_; }
    std::uint32_t firstDirectory() const { return first_; }
    std::uint64_t size() const { return size_; }

    // The directory at `offset`, reading the values of the entries that `keep`
    // accepts (all when null) and skipping the others. Nullopt when the
    // directory or a kept value lies outside the structure, or when the values
    // would take more than `budget` bytes, which is lowered by what they take.
    std::optional<TiffDirectory> directory(std::uint32_t offset, std::size_t& budget,
                                           bool (*keep)(std::uint16_t tag) = nullptr) const;

  private:
    TiffView(const InputFile& file, std::uint64_t base, ByteOrder order);
    bool read(std::uint64_t offset, std::span<std::uint8_t> into) const;

    const InputFile* file_;
    std::uint64_t base_;
    std::uint64_t size_;
    ByteOrder order_;
    std::uint32_t first_ = 0;
};

// Lays out directories one after another, each followed by the values that do
// not fit in its entries, as bytes meant for offset `base` of a file in `order`.
class TiffWriter {
  public:
    TiffWriter(ByteOrder order, std::uint32_t base) : order_(order), base_(base) {}

    // A structure of its own: the header, whose first-directory offset
    // setFirst() fills in.
    void header();
    void setFirst(std::uint32_t offset);
    // Writes `dir` (entries sorted by tag, values turned from `valueOrder`)
    // and returns its offset; `next` goes in its link. Nullopt past 4 GiB.
    std::optional<std::uint32_t> add(const TiffDirectory& dir, ByteOrder valueOrder,
                                     std::uint32_t next = 0);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    void align();

    ByteOrder order_;
    std::uint32_t base_;
    std::vector<std::uint8_t> bytes_;
};

// An entry of raw bytes.
TiffEntry bytesEntry(std::uint16_t tag, std::uint16_t type, std::span<const std::uint8_t> bytes);
// A LONG entry holding the offset of the directory that `tag` links to.
TiffEntry linkEntry(std::uint16_t tag, std::uint32_t offset, ByteOrder order);
// The entry with its values turned from one byte order to the other.
TiffEntry inOrder(TiffEntry entry, ByteOrder from, ByteOrder to);

}  // namespace convertimg::metadata
