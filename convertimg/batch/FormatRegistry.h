#pragma once

#include <span>
#include <string_view>

#include "convertimg/core/Codec.h"

namespace convertimg {

// One write variant of the command line: /token gives files with extension.
struct WriteFormat {
    std::string_view token;      // as written after the slash (read in any capitals)
    std::string_view extension;  // with its dot
    EncodeFn encode;
};

// One read format: how a file is recognised and who decodes it.
struct ReadFormat {
    std::string_view name;
    // True when the file is this format: by its signature, or by its extension
    // (lower case, with its dot) for a format that has none.
    bool (*recognises)(std::span<const std::uint8_t> file, std::string_view extension);
    DecodeFn decode;
};

std::span<const WriteFormat> writeFormats();
std::span<const ReadFormat> readFormats();

// The write variant of a token in any capitals ("PNG", "tiflzw"), or nullptr.
const WriteFormat* findWriteFormat(std::string_view token);
// The first read format that recognises the file, or nullptr.
const ReadFormat* findReadFormat(std::span<const std::uint8_t> file, std::string_view path);

}  // namespace convertimg
