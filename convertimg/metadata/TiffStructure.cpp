/*
 * Reads the directories of a TIFF structure into memory and lays them out again elsewhere, in
 * either byte order. TiffView::open() checks the header, then directory() copies entries with
 * their values still in the source order, charging them to a budget that the caller carries from
 * one call to the next. TiffWriter appends each directory and its larger values to one buffer and
 * turns values only when the two orders differ. Because add() returns the offset it used, a
 * directory that another links to has to be added before it.
 */
#include "convertimg/metadata/TiffStructure.h"

#include <algorithm>
#include <array>
#include <limits>

#include "convertimg/metadata/MakerNote.h"

namespace convertimg::metadata {
namespace {

constexpr std::size_t kEntryBytes = 12;

// Byte-swapping unit of a type: a rational is two LONGs.
std::size_t swapUnit(std::uint16_t type) {
    // Reversing all 8 bytes of a rational would swap its numerator and denominator, so types 5 and
    // 10 turn in units of 4, while a DOUBLE turns as 8.
    return type == 5 || type == 10 ? 4 : typeSize(type);
}

void reorder(std::vector<std::uint8_t>& value, std::uint16_t type) {
    const std::size_t unit = swapUnit(type);
    // Single bytes have no order, and the 0 of an unknown type has to stop here too, or the loop
    // below would never advance.
    if (unit < 2) {
        return;
    }
    for (std::size_t i = 0; i + unit <= value.size(); i += unit) {
        std::reverse(value.begin() + static_cast<std::ptrdiff_t>(i),
                     value.begin() + static_cast<std::ptrdiff_t>(i + unit));
    }
}

}  // namespace

std::size_t typeSize(std::uint16_t type) {
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL FLOAT DOUBLE IFD
    static constexpr std::array<std::uint8_t, 19> kSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4,
                                                            8, 4, 8, 4, 0, 0, 8, 8, 8};
    // Types 14 and 15 give 0 just like those past the table, so callers need only one test.
    return type < kSizes.size() ? kSizes[type] : 0;
}

const TiffEntry* TiffDirectory::find(std::uint16_t tag) const {
    for (const TiffEntry& e : entries) {
        if (e.tag == tag) {
            return &e;
        }
    }
    return nullptr;
}

std::optional<std::uint32_t> TiffDirectory::number(std::uint16_t tag, ByteOrder order) const {
    const TiffEntry* e = find(tag);
    // For an entry that directory() read, a count of 1 guarantees the 2 or 4 bytes loaded below.
    if (!e || e->count != 1) {
        return std::nullopt;
    }
    if (e->type == kTypeShort) {
        return load16(e->value.data(), order);
    }
    if (e->type == kTypeLong) {
        return load32(e->value.data(), order);
    }
    return std::nullopt;
}

// Needs base <= file.size(), or the unsigned subtraction wraps; open() tests that before it builds
// a view.
TiffView::TiffView(const InputFile& file, std::uint64_t base, ByteOrder order)
    : file_(&file), base_(base), size_(file.size() - base), order_(order) {}

std::optional<TiffView> TiffView::open(const InputFile& file, std::uint64_t base) {
    std::uint8_t head[8] = {};
    if (base > file.size() || !file.readExactly(base, head)) {
        return std::nullopt;
    }
    ByteOrder order = ByteOrder::Little;
    if (head[0] == 'M' && head[1] == 'M') {
        order = ByteOrder::Big;
    } else if (!(head[0] == 'I' && head[1] == 'I')) {
        return std::nullopt;
    }
    if (load16(head + 2, order) != 42) {
        return std::nullopt;
    }
    TiffView view(file, base, order);
    view.first_ = load32(head + 4, order);
    return view;
}

bool TiffView::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Subtracting only after offset <= size_ is known avoids a sum that could wrap.
    return offset <= size_ && into.size() <= size_ - offset &&
           file_->readExactly(base_ + offset, into);
}

std::optional<TiffDirectory> TiffView::directory(std::uint32_t offset, std::size_t& budget,
                                                 bool (*keep)(std::uint16_t)) const {
    std::uint8_t countField[2];
    // An offset below 8 would point into the header; this also turns down 0, which means no
    // directory.
    if (offset < 8 || !read(offset, countField)) {
        return std::nullopt;
    }
    const std::size_t count = load16(countField, order_);
    // The count has 16 bits, so this buffer is at most 65535 * 12 + 4 = 786424 bytes.
    std::vector<std::uint8_t> raw(count * kEntryBytes + 4);
    if (!read(std::uint64_t{offset} + 2, raw)) {
        return std::nullopt;
    }
    TiffDirectory dir;
    dir.at = offset;
    dir.next = load32(raw.data() + count * kEntryBytes, order_);
    dir.end = static_cast<std::uint32_t>(offset + 2 + raw.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * kEntryBytes;
        TiffEntry e;
        e.tag = load16(p, order_);
        e.type = load16(p + 2, order_);
        e.count = load32(p + 4, order_);
        e.at = static_cast<std::uint32_t>(offset + 2 + i * kEntryBytes);
        const std::size_t size = typeSize(e.type);
        // Tested before keep, so an unknown type clears fullyKnown even on a tag the caller would
        // have skipped.
        if (size == 0) {
            dir.fullyKnown = false;
            continue;
        }
        if (keep && !keep(e.tag)) {
            continue;
        }
        // Needs 64 bits: 0x80000000 rationals take 0x400000000 bytes, which would be 0 in 32 bits
        // and pass the checks below.
        const std::uint64_t bytes = std::uint64_t{e.count} * size;
        if (bytes > budget) {
            return std::nullopt;
        }
        if (bytes <= 4) {
            e.value.assign(p + 8, p + 8 + bytes);
        } else {
            const std::uint32_t at = load32(p + 8, order_);
            // Comes before resize(), so a false count cannot ask for more memory than the
            // structure has bytes.
            if (at > size_ || bytes > size_ - at) {
                return std::nullopt;
            }
            e.value.resize(static_cast<std::size_t>(bytes));
            if (!read(at, e.value)) {
                return std::nullopt;
            }
            e.valueAt = at;
            // Values may lie before or after the directory, so the end is the furthest byte
            // reached, not that of the last entry.
            dir.end = std::max<std::uint32_t>(dir.end, static_cast<std::uint32_t>(at + bytes));
        }
        // Values held inside the entry are charged too, and what earlier entries took stays taken
        // if a later one fails.
        budget -= static_cast<std::size_t>(bytes);
        dir.entries.push_back(std::move(e));
    }
    return dir;
}

void TiffWriter::align() {
    // Evenness is that of the offset in the file, so an odd base_ makes an odd buffer length the
    // aligned one.
    if ((base_ + bytes_.size()) % 2 != 0) {
        bytes_.push_back(0);
    }
}

void TiffWriter::header() {
    const std::uint8_t mark = order_ == ByteOrder::Big ? 'M' : 'I';
    bytes_.insert(bytes_.end(), {mark, mark, 0, 0, 0, 0, 0, 0});
    store16(bytes_.data() + bytes_.size() - 6, 42, order_);
}

void TiffWriter::setFirst(std::uint32_t offset) {
    // Index 4 is right only when header() was the first thing written to the buffer.
    store32(bytes_.data() + 4, offset, order_);
}

std::optional<std::uint32_t> TiffWriter::add(const TiffDirectory& dir, ByteOrder valueOrder,
                                             std::uint32_t next) {
    align();
    std::vector<const TiffEntry*> sorted;
    for (const TiffEntry& e : dir.entries) {
        sorted.push_back(&e);
    }
    // Stable, so entries with the same tag keep the order they had in dir.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TiffEntry* a, const TiffEntry* b) { return a->tag < b->tag; });
    const std::size_t start = bytes_.size();
    const std::size_t tableBytes = 2 + sorted.size() * kEntryBytes + 4;
    std::uint64_t total = std::uint64_t{base_} + start + tableBytes;
    for (const TiffEntry* e : sorted) {
        if (e->value.size() > 4) {
            total += e->value.size() + 1;
        }
    }
    // The total is an upper bound, with one possible padding byte for each outlying value. Testing
    // it before the table is reserved means a refusal leaves at most the alignment byte behind.
    if (sorted.size() > 0xFFFF || total > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }

    // Reserves the whole table, zero filled, so that values land after it and a short value leaves
    // zeros in the rest of its 4 bytes.
    bytes_.resize(start + tableBytes);
    store16(bytes_.data() + start, static_cast<std::uint16_t>(sorted.size()), order_);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const TiffEntry& e = *sorted[i];
        std::vector<std::uint8_t> value = e.value;
        if (valueOrder != order_) {
            reorder(value, e.type);
        }
        const std::size_t at = start + 2 + i * kEntryBytes;
        store16(bytes_.data() + at, e.tag, order_);
        store16(bytes_.data() + at + 2, e.type, order_);
        store32(bytes_.data() + at + 4, e.count, order_);
        if (value.size() <= 4) {
            std::copy(value.begin(), value.end(),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at + 8));
        } else {
            align();
            // Appending can reallocate the buffer, so positions are kept as indices and data() is
            // taken anew for each store.
            const std::size_t placed = bytes_.size();
            const auto to = static_cast<std::uint32_t>(base_ + placed);
            store32(bytes_.data() + at + 8, to, order_);
            bytes_.insert(bytes_.end(), value.begin(), value.end());
            // Runs once the bytes are in place, and only for a note that was read from a known
            // offset; an entry made by bytesEntry() has valueAt 0 and is copied as it is.
            if (e.tag == kTagMakerNote && e.valueAt != 0) {
                moveMakerNote({bytes_.data() + placed, value.size()}, e.valueAt, to, valueOrder);
            }
        }
    }
    store32(bytes_.data() + start + 2 + sorted.size() * kEntryBytes, next, order_);
    return static_cast<std::uint32_t>(base_ + start);
}

TiffEntry bytesEntry(std::uint16_t tag, std::uint16_t type, std::span<const std::uint8_t> bytes) {
    TiffEntry e;
    e.tag = tag;
    e.type = type;
    // The type must be one that typeSize() knows, since its size is the divisor.
    e.count = static_cast<std::uint32_t>(bytes.size() / typeSize(type));
    e.value.assign(bytes.begin(), bytes.end());
    return e;
}

TiffEntry linkEntry(std::uint16_t tag, std::uint32_t offset, ByteOrder order) {
    TiffEntry e;
    e.tag = tag;
    e.type = kTypeLong;
    e.count = 1;
    e.value.resize(4);
    store32(e.value.data(), offset, order);
    return e;
}

TiffEntry inOrder(TiffEntry entry, ByteOrder from, ByteOrder to) {
    if (from != to) {
        reorder(entry.value, entry.type);
    }
    return entry;
}

}  // namespace convertimg::metadata
