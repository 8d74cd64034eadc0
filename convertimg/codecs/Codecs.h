#pragma once

#include "convertimg/core/Codec.h"

// The decoders and encoders of every format; the format registry names them.
namespace convertimg {

Result<Image> decodeBmp(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodePcx(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeTga(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeJpeg(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodePng(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeTiff(const InputFile& file, const DecodeLimits& limits);

Status encodeBmp(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePcx(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTga(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTgaRle(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePng(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiff(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTiffPackBits(const Image& image, const EncodeOptions& options,
                          const std::string& path);
Status encodeTiffLzw(const Image& image, const EncodeOptions& options, const std::string& path);

}  // namespace convertimg
