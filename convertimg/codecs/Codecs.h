/*
 * Declares the functions that read and write each image format. All decoders share one signature
 * and all encoders another, so a table can hold either kind through a single pointer type and call
 * it without knowing the format. A decoder turns an InputFile into an Image, which an encoder then
 * writes to a path. TGA and TIFF have several encoders but one decoder each. Changing a parameter
 * means changing every function of that kind.
 */
#pragma once

#include "convertimg/core/Codec.h"

// The decoders and encoders of every format; the format registry names them.
namespace convertimg {

// The result holds either the image or the error, so a caller must check it before using the
// image.
Result<Image> decodeBmp(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodePcx(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodeTga(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodeJpeg(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodePng(const InputFile& file, const DecodeLimits& limits, RunContext& context);
Result<Image> decodeTiff(const InputFile& file, const DecodeLimits& limits, RunContext& context);

// Encoders receive the image as const and a path, not an open file; success or failure comes back
// only in the Status.
Status encodeBmp(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context);
Status encodePcx(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context);
Status encodeTga(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context);
Status encodeTgaRle(const Image& image, const EncodeOptions& options, const std::string& path,
                    RunContext& context);
Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context);
Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path,
                  RunContext& context);
Status encodePng(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context);
Status encodeTiff(const Image& image, const EncodeOptions& options, const std::string& path,
                  RunContext& context);
Status encodeTiffPackBits(const Image& image, const EncodeOptions& options, const std::string& path,
                          RunContext& context);
Status encodeTiffLzw(const Image& image, const EncodeOptions& options, const std::string& path,
                     RunContext& context);

}  // namespace convertimg
