#pragma once

#include "core/Codec.h"

namespace convertimg {

Result<Image> decodeBmp(std::span<const std::uint8_t> file, const DecodeLimits& limits);
Result<Image> decodePcx(std::span<const std::uint8_t> file, const DecodeLimits& limits);
Result<Image> decodeTga(std::span<const std::uint8_t> file, const DecodeLimits& limits);

Status encodeBmp(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePcx(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTga(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTgaRle(const Image& image, const EncodeOptions& options, const std::string& path);

}  // namespace convertimg
