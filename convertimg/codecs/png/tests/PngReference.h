#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace convertimg::test {

struct ReferencePng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes with libpng (independent of libspng) to 8-bit straight RGBA: palette
// and low depths expanded, tRNS as alpha, 16-bit samples cut to their high
// byte, no gamma. Empty when libpng refuses the file.
std::optional<ReferencePng> decodeWithLibpng(std::span<const std::uint8_t> file);

}  // namespace convertimg::test
