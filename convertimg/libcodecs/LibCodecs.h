/*
 * Declares one decoder per format and the matching encoders, TIFF having three. Decoders return
 * either an image or an error and work within the caller's limits; encoders write to the given
 * path themselves, so that failures to write come back in the Status together with failures to
 * encode.
 */
#pragma once

#include "core/Codec.h"

namespace convertimg {

Result<Image> decodeJpeg(std::span<const std::uint8_t> file, const DecodeLimits& limits);
Result<Image> decodePng(std::span<const std::uint8_t> file, const DecodeLimits& limits);
Result<Image> decodeTiff(std::span<const std::uint8_t> file, const DecodeLimits& limits);
Result<Image> decodeGif(std::span<const std::uint8_t> file, const DecodeLimits& limits);

Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePng(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiff(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiffPackBits(const Image& image, const EncodeOptions& options,
                          const std::string& path);
Status encodeTiffLzw(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path);

}  // namespace convertimg
