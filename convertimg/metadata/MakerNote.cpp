#include "convertimg/metadata/MakerNote.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace convertimg::metadata {
namespace {

// Where the directory starts in notes addressed from the TIFF header: right
// away for a plain directory, or after the maker's signature.
struct HeaderAddressed {
    std::string_view signature;
    std::size_t directory;
};
constexpr HeaderAddressed kHeaderAddressed[] = {
    {{}, 0},
    {{"Panasonic\0\0\0", 12}, 12},
    {{"SONY DSC \0\0\0", 12}, 12},
    {{"SONY CAM \0\0\0", 12}, 12},
};

constexpr std::size_t kEntryBytes = 12;

// Positions in `note` of the value offsets of its directory at `start`, when
// every entry's values lie inside the note as placed at `from`; nullopt when
// one does not (the offsets count from elsewhere) or none are out of line.
std::optional<std::vector<std::size_t>> offsetFields(std::span<const std::uint8_t> note,
                                                     std::size_t start, std::uint32_t from,
                                                     ByteOrder order) {
    if (note.size() < start + 2) {
        return std::nullopt;
    }
    const std::size_t count = load16(&note[start], order);
    if (count == 0 || (note.size() - start - 2) / kEntryBytes < count) {
        return std::nullopt;
    }
    std::vector<std::size_t> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &note[start + 2 + i * kEntryBytes];
        const std::size_t size = typeSize(load16(p + 2, order));
        if (size == 0) {
            return std::nullopt;
        }
        const std::uint64_t bytes = std::uint64_t{load32(p + 4, order)} * size;
        if (bytes <= 4) {
            continue;
        }
        const std::uint32_t at = load32(p + 8, order);
        if (at < from || at - from > note.size() || bytes > note.size() - (at - from)) {
            return std::nullopt;
        }
        fields.push_back(start + 2 + i * kEntryBytes + 8);
    }
    if (fields.empty()) {
        return std::nullopt;
    }
    return fields;
}

// Canon's footer: a TIFF byte-order mark and the note's own offset.
void moveFooter(std::span<std::uint8_t> note, std::uint32_t from, std::uint32_t to) {
    if (note.size() < 8) {
        return;
    }
    std::uint8_t* footer = note.data() + note.size() - 8;
    const bool little = std::memcmp(footer, "II\x2a\0", 4) == 0;
    if (!little && std::memcmp(footer, "MM\0\x2a", 4) != 0) {
        return;
    }
    const ByteOrder order = little ? ByteOrder::Little : ByteOrder::Big;
    if (load32(footer + 4, order) == from) {
        store32(footer + 4, to, order);
    }
}

}  // namespace

void moveMakerNote(std::span<std::uint8_t> note, std::uint32_t from, std::uint32_t to,
                   ByteOrder order) {
    if (from == to) {
        return;
    }
    const ByteOrder other = order == ByteOrder::Little ? ByteOrder::Big : ByteOrder::Little;
    for (const HeaderAddressed& kind : kHeaderAddressed) {
        const std::string_view start(reinterpret_cast<const char*>(note.data()),
                                     std::min(note.size(), kind.signature.size()));
        if (start != kind.signature) {
            continue;
        }
        // Nearly always in the EXIF block's order, but some cameras write their own.
        for (const ByteOrder noteOrder : {order, other}) {
            const auto fields = offsetFields(note, kind.directory, from, noteOrder);
            if (!fields) {
                continue;
            }
            for (const std::size_t f : *fields) {
                store32(&note[f], load32(&note[f], noteOrder) - from + to, noteOrder);
            }
            moveFooter(note, from, to);
            return;
        }
    }
}

}  // namespace convertimg::metadata
