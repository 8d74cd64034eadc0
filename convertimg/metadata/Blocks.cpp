/*
 * Unwraps and rewraps metadata blocks as plain functions over byte spans and strings, with no
 * state kept between calls. The Photoshop pair are inverses for whole IPTC records: one walks the
 * resources to the IPTC one and trims it with the dataset walker, the other builds a payload the
 * first can read. The raw profile pair does the same for hexadecimal text. The XMP function
 * instead edits its packet in place, as text and without an XML parser. Malformed input gives an
 * empty or null result, never a partly decoded block.
 */
#include "convertimg/metadata/Blocks.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "convertimg/core/ByteOrder.h"

namespace convertimg::metadata {
namespace {

constexpr std::uint16_t kIptcResource = 0x0404;

// Takes both letter cases, though rawProfileText writes lower case only; -1 marks anything else,
// blanks included, so callers skip those first.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// The size test comes first, so memcmp never reads past a short span. The prefix may hold NUL
// bytes, as its length comes from the view.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Walks datasets of 0x1C, two bytes, a big-endian 16-bit length, then the data. `at` never passes
// the end, so the subtractions cannot wrap. Example: 1C 02 05 00 03 and three data bytes followed
// by one zero give 8, as the single byte left is no dataset.
std::size_t iptcLength(std::span<const std::uint8_t> iptc) {
    std::size_t at = 0;
    while (iptc.size() - at >= 5 && iptc[at] == 0x1C) {
        std::uint64_t length = loadBig16(&iptc[at + 3]);
        std::size_t head = 5;
        if (length & 0x8000) {  // extended: the next (length & 0x7FFF) bytes give the length
            const auto fieldBytes = static_cast<std::size_t>(length & 0x7FFF);
            // Also guarantees that the whole head lies in the span, which the subtraction after
            // this block relies on. A length of 0x8004 means a four-byte field and a head of 9.
            if (fieldBytes == 0 || fieldBytes > 4 || iptc.size() - at - 5 < fieldBytes) {
                break;
            }
            length = loadBig(&iptc[at + 5], fieldBytes);
            head += fieldBytes;
        }
        // A dataset cut short is not counted: `at` stays at its start and the earlier ones are
        // kept.
        if (length > iptc.size() - at - head) {
            break;
        }
        at += head + static_cast<std::size_t>(length);
    }
    return at;
}

std::vector<std::uint8_t> iptcFromPhotoshop(std::span<const std::uint8_t> resources) {
    if (startsWith(resources, kPhotoshopPrefix)) {
        resources = resources.subspan(kPhotoshopPrefix.size());
    }
    std::size_t at = 0;
    // "8BIM", id, a Pascal name padded to even length, size, data padded to even.
    while (resources.size() - at >= 12 && startsWith(resources.subspan(at), "8BIM")) {
        const std::uint16_t id = loadBig16(&resources[at + 4]);
        // Length byte plus name, rounded up to even: an empty name takes 2 bytes, one of 3 letters
        // 4, one of 4 letters 6.
        const std::size_t nameBytes = (std::size_t{resources[at + 6]} + 2) & ~std::size_t{1};
        const std::size_t sizeAt = at + 6 + nameBytes;
        // The loop's 12 bytes cover only an empty name, so a longer one needs its size field
        // checked again.
        if (resources.size() < sizeAt + 4) {
            return {};
        }
        const std::size_t size = loadBig32(&resources[sizeAt]);
        const std::size_t dataAt = sizeAt + 4;
        if (size > resources.size() - dataAt) {
            return {};
        }
        // The first IPTC resource wins and later ones are not looked at.
        if (id == kIptcResource) {
            const auto data = resources.subspan(dataAt, size);
            return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(iptcLength(data))};
        }
        at = dataAt + size + (size & 1);
        // An odd-sized last resource without its pad byte puts `at` one past the end, where the
        // loop's subtraction would wrap.
        if (at > resources.size()) {
            return {};
        }
    }
    return {};
}

std::vector<std::uint8_t> photoshopWithIptc(std::span<const std::uint8_t> iptc) {
    const auto size = static_cast<std::uint32_t>(iptc.size());
    std::uint8_t head[12] = {'8', 'B', 'I', 'M'};
    storeBig16(head + 4, kIptcResource);  // then an empty name, padded to even
    storeBig32(head + 8, size);
    const std::size_t at = kPhotoshopPrefix.size() + sizeof head;
    // The size field holds the unpadded size. Five bytes of IPTC give 14 + 12 + 5 + 1 = 32 bytes,
    // the last one zero.
    std::vector<std::uint8_t> out(at + iptc.size() + (size & 1), 0);  // data padded to even
    std::memcpy(out.data(), kPhotoshopPrefix.data(), kPhotoshopPrefix.size());
    std::memcpy(out.data() + kPhotoshopPrefix.size(), head, sizeof head);
    // An empty span may have a null pointer, which memcpy must not be given.
    if (!iptc.empty()) {
        std::memcpy(out.data() + at, iptc.data(), iptc.size());
    }
    return out;
}

void xmpForPixels(std::vector<std::uint8_t>& xmp, int width, int height) {
    struct Field {
        std::string_view name;
        std::string value;
        bool orientation;  // replaced only where it holds one (1 to 8)
    };
    const Field fields[] = {
        {"tiff:Orientation", "1", true},
        {"exif:PixelXDimension", std::to_string(width), false},
        {"exif:PixelYDimension", std::to_string(height), false},
        {"tiff:ImageWidth", std::to_string(width), false},
        {"tiff:ImageLength", std::to_string(height), false},
    };
    std::string text(xmp.begin(), xmp.end());
    bool changed = false;
    for (const Field& f : fields) {
        // The search resumes just after the name, a spot that stays valid when the replacement
        // changes the length of the text behind it.
        for (std::size_t at = text.find(f.name); at != std::string::npos;
             at = text.find(f.name, at + f.name.size())) {
            // `="6"`, `='6'` or `>6<`, with blanks around the equals sign.
            std::size_t p = at + f.name.size();
            while (p < text.size() && (text[p] == ' ' || text[p] == '=' || text[p] == '"' ||
                                       text[p] == '\'' || text[p] == '>')) {
                ++p;
            }
            std::size_t end = p;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            // Only a whole number closed by a quote or a tag is replaced, so "12.5" is left alone,
            // and so is a closing tag, which has no digits after it.
            if (end == p || end == text.size() ||
                (text[end] != '"' && text[end] != '\'' && text[end] != '<')) {
                continue;
            }
            // Exactly one digit from 1 to 8: "0" and "12" stay as they are.
            if (f.orientation && !(end == p + 1 && text[p] >= '1' && text[p] <= '8')) {
                continue;
            }
            text.replace(p, end - p, f.value);
            changed = true;
        }
    }
    if (changed) {
        xmp.assign(text.begin(), text.end());
    }
}

std::optional<std::vector<std::uint8_t>> rawProfileBytes(std::string_view text,
                                                         std::size_t maxBytes) {
    // "\nname\n   count\nhex..." (blanks and line ends anywhere in the hex).
    const std::size_t nameStart = text.find_first_not_of('\n');
    if (nameStart == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t nameEnd = text.find('\n', nameStart);
    if (nameEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t countStart = text.find_first_not_of(' ', nameEnd + 1);
    if (countStart == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t count = 0;
    const char* end = text.data() + text.size();
    const auto [after, ec] = std::from_chars(text.data() + countStart, end, count);
    // Each byte needs two characters, so a count of 20 with 30 characters left is refused before
    // the reserve. Dividing the rest, rather than doubling the count, avoids overflow.
    if (ec != std::errc{} || count == 0 || count > maxBytes ||
        count > (text.size() - static_cast<std::size_t>(after - text.data())) / 2) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    // First digit of a pair, or -1 when none is pending; it outlives blanks, so a line end may
    // split a pair.
    int high = -1;
    // Stops at the announced count, so text after the last byte is not examined.
    for (const char* p = after; p != end && bytes.size() < count; ++p) {
        if (*p == '\n' || *p == ' ' || *p == '\r' || *p == '\t') {
            continue;
        }
        const int d = hexDigit(*p);
        if (d < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // Blanks counted as room in the earlier check, so the digits can still run out here.
    if (bytes.size() != count) {
        return std::nullopt;
    }
    return bytes;
}

std::string rawProfileText(std::string_view name, std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr std::size_t kBytesPerLine = 36;
    const std::string count = std::to_string(bytes.size());
    std::string out;
    out.reserve(name.size() + 12 + bytes.size() * 2 + bytes.size() / kBytesPerLine + 2);
    out += '\n';
    out += name;
    out += '\n';
    // The count is right-aligned in 8 columns; the test keeps the unsigned subtraction from
    // wrapping for longer counts.
    out.append(count.size() < 8 ? 8 - count.size() : 0, ' ');
    out += count;
    out += '\n';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
        // A line end follows every 36 bytes (72 digits) and the last byte. With exactly 36 bytes
        // both conditions hold at once, and still one line end is written.
        if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size()) {
            out += '\n';
        }
    }
    return out;
}

}  // namespace convertimg::metadata
