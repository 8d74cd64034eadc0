/*
 * Carries an XMP packet too large for one JPEG segment, in both directions. On reading, add()
 * files the pieces under their GUID, and joined() looks up the GUID that the main packet names,
 * reassembles the extension and inserts its descriptions; pieces added after that call are not in
 * its result. On writing, jpegXmpPayloads() moves descriptions into an extension, names it by its
 * MD5 and cuts it into pieces with the same head that add() reads. A failed join costs only the
 * extension, while a packet that cannot be split gives no payloads.
 */
#include "convertimg/metadata/ExtendedXmp.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <nettle/md5.h>

#include "convertimg/core/ByteOrder.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/XmpText.h"

namespace convertimg::metadata {
namespace {

constexpr std::size_t kGuidChars = 32;
// GUID, full length, offset.
constexpr std::size_t kPieceHead = kGuidChars + 8;

void appendBigEndian32(std::vector<std::uint8_t>& out, std::size_t v) {
    std::uint8_t field[4];
    storeBig32(field, static_cast<std::uint32_t>(v));
    out.insert(out.end(), field, field + sizeof field);
}

// The 16 digest bytes become 32 digits, high half first, so the result fills kGuidChars exactly: a
// byte 0xAF gives "AF". joined() looks GUIDs up as plain text, so the case of the digits matters.
std::string md5Guid(std::string_view text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : digest) {
        (out += kHex[b >> 4]) += kHex[b & 15];
    }
    return out;
}

// `into` with the descriptions of `extension` added before its rdf:RDF closes.
std::optional<std::string> merged(std::string into, std::string_view extension) {
    const std::size_t at = rdfEnd(into);
    const auto descriptions = topDescriptions(extension);
    // With no place to insert or nothing to add, nullopt makes joined() fall back to the main
    // packet alone.
    if (at == std::string::npos || descriptions.empty()) {
        return std::nullopt;
    }
    std::string added;
    for (const TextSpan& d : descriptions) {
        added += movableDescription(extension, d);
    }
    into.insert(at, added);
    return into;
}

std::vector<std::uint8_t> payload(std::string_view prefix, std::string_view text) {
    std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace

void XmpExtensionPieces::add(std::span<const std::uint8_t> piece) {
    // The head is checked first so that the subtraction cannot wrap. Only bytes after the head
    // count, and a refused piece leaves the budget as it was: with 100 left, a piece of 80 leaves
    // 20, one of 30 is ignored, and one of 20 still fits.
    if (piece.size() < kPieceHead || piece.size() - kPieceHead > budget_) {
        return;
    }
    budget_ -= piece.size() - kPieceHead;
    const std::string guid(piece.begin(), piece.begin() + kGuidChars);
    pieces_[guid].push_back({loadBig32(&piece[kGuidChars]),
                             loadBig32(&piece[kGuidChars + 4]),
                             {piece.begin() + kPieceHead, piece.end()}});
}

std::vector<std::uint8_t> XmpExtensionPieces::joined(std::vector<std::uint8_t> main,
                                                     std::size_t maxBytes) const {
    std::string text(main.begin(), main.end());
    const auto ref = extensionReference(text);
    if (!ref) {
        return main;
    }
    // Cut before the steps that can fail, so that each fallback below returns a packet that no
    // longer names an extension.
    text.erase(ref->property.begin, ref->property.size());
    const auto found = pieces_.find(ref->guid);
    const auto withoutReference = [&] {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    if (found == pieces_.end()) {
        return withoutReference();
    }

    // In any order, but together exactly the whole, each piece once.
    std::vector<const Piece*> pieces;
    for (const Piece& p : found->second) {
        pieces.push_back(&p);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece* a, const Piece* b) { return a->offset < b->offset; });
    // There is a first piece, because add() creates a map entry only together with one. Testing
    // length alone first keeps maxBytes - length from wrapping.
    const std::uint32_t length = pieces.front()->fullLength;
    if (length > maxBytes || text.size() > maxBytes - length) {
        return withoutReference();
    }
    std::string extension;
    for (const Piece* p : pieces) {
        // Each piece must start where the one before it ended: for a length of 250, pieces of 100,
        // 100 and 50 bytes need offsets 0, 100 and 200. The last test keeps the extension within
        // length, so its own subtraction cannot wrap.
        if (p->fullLength != length || p->offset != extension.size() ||
            p->bytes.size() > length - extension.size()) {
            return withoutReference();
        }
        extension.append(p->bytes.begin(), p->bytes.end());
    }
    // A missing last piece leaves no gap for the loop to notice, only a total that is too short.
    if (extension.size() != length) {
        return withoutReference();
    }
    // merged() works on a copy, so text is still the plain main packet if the result is refused.
    const auto whole = merged(text, extension);
    if (!whole || whole->size() > maxBytes) {
        return withoutReference();
    }
    return {whole->begin(), whole->end()};
}

std::vector<std::vector<std::uint8_t>> jpegXmpPayloads(std::span<const std::uint8_t> packet) {
    if (packet.empty()) {
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(packet.data()), packet.size());
    if (packet.size() <= kMaxMainXmpBytes) {
        return {payload(kJpegXmpPrefix, text)};
    }

    const auto descriptions = topDescriptions(text);
    const std::size_t close = rdfEnd(text);
    if (descriptions.empty() || close == std::string_view::npos) {
        return {};
    }
    const auto reference = [](std::string_view guid) {
        return "<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
               "xmpNote:HasExtendedXMP='" +
               std::string(guid) + "'/>";
    };
    // The largest descriptions go to the extension until the rest fits.
    std::vector<std::size_t> bySize(descriptions.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
        return descriptions[a].size() > descriptions[b].size();
    });
    std::vector<bool> moved(descriptions.size(), false);
    // The reference is equally long for any GUID, so 32 zeros serve to measure it before the
    // extension, and with it the MD5, exists.
    std::size_t mainBytes = text.size() + reference(std::string(kGuidChars, '0')).size();
    for (const std::size_t i : bySize) {
        if (mainBytes <= kMaxMainXmpBytes) {
            break;
        }
        moved[i] = true;
        mainBytes -= descriptions[i].size();
    }
    if (mainBytes > kMaxMainXmpBytes) {
        return {};
    }

    std::string extension =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
    std::string main;
    std::size_t from = 0;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        if (!moved[i]) {
            continue;
        }
        extension += movableDescription(text, descriptions[i]);
        // Copies the text between moved descriptions, which needs them in document order; that is
        // why the choice by size is kept as flags and not followed here.
        main += text.substr(from, descriptions[i].begin - from);
        from = descriptions[i].end;
    }
    extension += "</rdf:RDF></x:xmpmeta>";
    // Taken only now that the closing tags are in: the digest covers the whole extension, and a
    // later change to it would break the name.
    const std::string guid = md5Guid(extension);
    main += text.substr(from, close - from);
    main += reference(guid);
    main += text.substr(close);

    std::vector<std::vector<std::uint8_t>> out = {payload(kJpegXmpPrefix, main)};
    constexpr std::size_t kPieceBytes =
        kMaxJpegSegmentBytes - kJpegXmpExtensionPrefix.size() - kPieceHead;
    // A piece holds 65533 - 35 - 40 = 65458 bytes, so an extension of 100000 becomes one piece at
    // offset 0 and one of 34542 bytes at offset 65458.
    for (std::size_t at = 0; at < extension.size(); at += kPieceBytes) {
        std::vector<std::uint8_t>& piece = out.emplace_back(payload(kJpegXmpExtensionPrefix, guid));
        appendBigEndian32(piece, extension.size());
        appendBigEndian32(piece, at);
        const std::string_view bytes = std::string_view(extension).substr(at, kPieceBytes);
        piece.insert(piece.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace convertimg::metadata
