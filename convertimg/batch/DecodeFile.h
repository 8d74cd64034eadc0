#pragma once

#include <string>

#include "convertimg/core/Codec.h"

namespace convertimg {

// Opens the file at path, recognises its format and decodes it. A read error
// is reported as such, not as the damage the decoder saw.
Result<Image> decodeFileAt(const std::string& path, const DecodeLimits& limits,
                           RunContext& context);
// The same for a file already opened from path.
Result<Image> decodeOpenedFile(const InputFile& file, const std::string& path,
                               const DecodeLimits& limits, RunContext& context);

}  // namespace convertimg
