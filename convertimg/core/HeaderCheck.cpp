/*
 * Vets the size a decoder read from a header, so that a hostile or damaged one is refused before
 * memory is taken for it. Sign and int range come first, then the pixel limit, the decoded size in
 * memory, and last what the file's bytes can hold. Each step relies on those before it, and the
 * first that fails gives the returned error. The compressed variant fills in the facts and goes
 * through the same steps.
 */
#include "convertimg/core/HeaderCheck.h"

#include <climits>
#include <limits>
#include <string>

namespace convertimg {

std::uint64_t multiplySaturated(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return product;
}

Status checkHeader(const HeaderFacts& facts, const DecodeLimits& limits) {
    // Must come before the casts to unsigned below: a width of -1 would turn into 2^64 - 1.
    if (facts.width <= 0 || facts.height <= 0) {
        return fail(ErrorCode::Corrupt, "dimensions nulles ou négatives (" +
                                            std::to_string(facts.width) + " x " +
                                            std::to_string(facts.height) + ")");
    }
    if (facts.width > INT_MAX || facts.height > INT_MAX) {
        return fail(ErrorCode::TooLarge, "dimensions hors limites (" + std::to_string(facts.width) +
                                             " x " + std::to_string(facts.height) + ")");
    }
    const std::uint64_t pixels = multiplySaturated(static_cast<std::uint64_t>(facts.width),
                                                   static_cast<std::uint64_t>(facts.height));
    if (pixels > limits.maxPixels) {
        return fail(ErrorCode::TooLarge,
                    std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                        " pixels, au-delà de la limite de " + std::to_string(limits.maxPixels));
    }
    // The decoded buffer must also fit in memory sizes (size_t on 32-bit hosts).
    if (multiplySaturated(pixels, static_cast<std::uint64_t>(facts.channels)) >
        std::numeric_limits<std::size_t>::max() / 2) {
        return fail(ErrorCode::TooLarge, "image trop grande pour la mémoire");
    }
    // The division rounds down, so a partly used last byte passes: with 1000 pixels per byte and
    // 10 bytes, 10999 pixels are accepted and 11000 refused.
    if (facts.maxPixelsPerByte != 0 && pixels / facts.maxPixelsPerByte > facts.availableBytes) {
        return fail(ErrorCode::TooLarge, std::to_string(facts.width) + " x " +
                                             std::to_string(facts.height) +
                                             " pixels annoncés pour un fichier de " +
                                             std::to_string(facts.availableBytes) + " octets");
    }
    if (facts.minDataBytes > facts.availableBytes) {
        return fail(ErrorCode::Truncated, "données de " + std::to_string(facts.minDataBytes) +
                                              " octets attendues, " +
                                              std::to_string(facts.availableBytes) + " présentes");
    }
    return Ok{};
}

Status checkCompressedSize(std::int64_t width, std::int64_t height, std::uint64_t fileBytes,
                           std::uint64_t maxPixelsPerByte, const DecodeLimits& limits) {
    // minDataBytes stays 0, so the truncation test cannot fail here; four channels is the largest
    // case for the memory test.
    return checkHeader(HeaderFacts{.width = width,
                                   .height = height,
                                   .channels = 4,
                                   .availableBytes = fileBytes,
                                   .maxPixelsPerByte = maxPixelsPerByte},
                       limits);
}

}  // namespace convertimg
