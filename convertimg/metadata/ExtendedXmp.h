#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// XMP too large for one JPEG segment, as the XMP standard splits it: a main
// packet whose xmpNote:HasExtendedXMP names, by the MD5 of its bytes (32
// upper-case hex digits), an extension packet carried in pieces in APP1
// segments of their own. Other files hold the two as one packet.
namespace convertimg::metadata {

inline constexpr std::string_view kJpegXmpExtensionPrefix{"http://ns.adobe.com/xmp/extension/\0",
                                                          35};
// Payload bytes of a JPEG APP1 segment, and of the main packet after its prefix.
inline constexpr std::size_t kMaxJpegSegmentBytes = 65533;
inline constexpr std::size_t kMaxMainXmpBytes = 65502;

// The pieces of extensions found in a JPEG's segments, each after its prefix:
// GUID, full length and offset (big-endian), then its bytes.
class XmpExtensionPieces {
  public:
    // Pieces past `budget` bytes in all are ignored.
    explicit XmpExtensionPieces(std::size_t budget) : budget_(budget) {}
    void add(std::span<const std::uint8_t> payload);

    // The main packet with the extension it names merged in, as one packet:
    // the extension's descriptions added to its own, the reference removed.
    // An extension that is missing, whose pieces disagree on its length, leave
    // a gap or overlap, or that would make the packet larger than `maxBytes`,
    // is dropped, and the reference with it; the main packet is kept.
    std::vector<std::uint8_t> joined(std::vector<std::uint8_t> main, std::size_t maxBytes) const;

  private:
    struct Piece {
        std::uint32_t fullLength;
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
    };
    std::size_t budget_;
    std::map<std::string, std::vector<Piece>> pieces_;  // by GUID
};

// The APP1 payloads (prefixes included) that carry `packet` in a JPEG: itself
// when it is at most kMaxMainXmpBytes, or else a main packet within that and
// its extension in pieces, the packet's largest descriptions moved to the
// extension. Empty when the packet cannot be split so.
std::vector<std::vector<std::uint8_t>> jpegXmpPayloads(std::span<const std::uint8_t> packet);

}  // namespace convertimg::metadata
