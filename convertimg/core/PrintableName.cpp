/*
 * Copies a name sequence by sequence, putting one question mark for each undecodable byte and one
 * for each control character. The decoder reports a length and a code point, and the loop advances
 * by that length, or by one byte when it is 0. The output is never longer than the input, so the
 * one reservation is enough.
 */
#include "convertimg/core/PrintableName.h"

#include <cstdint>

namespace convertimg {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        // Includes ASCII controls: they are well formed here and are turned away by isControl in
        // the caller.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // The caller keeps i below text.size(), so the subtraction cannot wrap; a sequence cut off by
    // the end is refused before its missing bytes are read.
    if (text.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(c)) {
            return 0;
        }
        codePoint = codePoint << 6 | (c & 0x3F);
    }
    // The lead byte alone does not settle the range: E0 80 80 decodes to 0, below 0x800, and F4 90
    // 80 80 to 0x110000, above the limit.
    if (codePoint < lowest || codePoint > 0x10FFFF) {
        return 0;
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        return 0;
    }
    return length;
}

bool isControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

std::string printableName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = sequenceLength(text, i, codePoint);
        if (length == 0 || isControl(codePoint)) {
            out += '?';
            i += length == 0 ? 1 : length;  // a bad byte alone: the next may start a character
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace convertimg
