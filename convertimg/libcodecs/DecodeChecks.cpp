/*
 * Tests a header's dimensions in an order that matters: zero first, then the limits, then the file
 * size, since the later arithmetic relies on the earlier tests.
 */
#include "DecodeChecks.h"

#include <limits>
#include <string>

namespace convertimg::detail {

Status checkDimensions(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits,
                       std::size_t fileSize, std::uint64_t maxPixelsPerByte) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0)
        return fail(ErrorCode::Corrupt, "dimensions nulles (" + size + ")");
    constexpr auto intMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // Dividing avoids a product that could wrap around 64 bits; height is nonzero by now.
    if (width > intMax || height > intMax || width > limits.maxPixels / height) {
        return fail(ErrorCode::TooLarge, size + " pixels dépassent la limite de " +
                                             std::to_string(limits.maxPixels) + " pixels");
    }
    const std::uint64_t bytes = fileSize;
    // The product now fits, being at most maxPixels. The quotient rounds down: 20 pixels at 8 per
    // byte need 2 bytes, not 3.
    if (width * height / maxPixelsPerByte > bytes) {
        return fail(ErrorCode::TooLarge, size + " pixels annoncés pour un fichier de " +
                                             std::to_string(bytes) + " octets");
    }
    return Ok{};
}

}  // namespace convertimg::detail
