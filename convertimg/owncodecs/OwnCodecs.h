/*
 * Entry points of the BMP, PCX and TGA codecs: decoders return an image or an error, encoders take
 * a path and return a status.
 */
#pragma once

#include "convertimg/core/Codec.h"

namespace convertimg {

Result<Image> decodeBmp(const InputFile& file, const DecodeLimits& limits);
// Checks the header against `limits` before allocating the image.
Result<Image> decodePcx(const InputFile& file, const DecodeLimits& limits);
Result<Image> decodeTga(const InputFile& file, const DecodeLimits& limits);

Status encodeBmp(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodePcx(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTga(const Image& image, const EncodeOptions& options, const std::string& path);
Status encodeTgaRle(const Image& image, const EncodeOptions& options, const std::string& path);

}  // namespace convertimg
