#pragma once

#include "convertimg/core/Codec.h"

namespace convertimg {

Result<Image> decodeJpeg(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodePng(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeTiff(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits);

Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePng(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiff(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiffPackBits(const Image& image, const EncodeOptions& options,
                          const std::string& path);
Status encodeTiffLzw(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path);

}  // namespace convertimg
