#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/core/Codec.h"

namespace convertimg {

// ConvertImg /FORMAT [/S] [/R] [/Dither] [/Fact=N] SOURCE RESULTFOLDER, the
// switches and formats in any capitals
struct CommandLine {
    const WriteFormat* format = nullptr;
    bool replace = false;  // /R (/S is accepted: we never ask anyway)
    EncodeOptions encode;  // /Dither, /Fact=N
    std::string source;
    std::string resultFolder;
};

// The arguments after the program's name: options first, then SOURCE and
// RESULTFOLDER. The options are the leading arguments that are one of ours, so
// that "/S" is never taken for a source; a host path, which may begin with a
// slash too, ends them. The error's detail names the argument at fault.
Result<CommandLine> parseCommandLine(std::span<const std::string_view> arguments);

// A command line of one argument that asks about the program instead of a
// conversion: "-h", "--help" or "/?" for the usage, "--version" for the version.
enum class InfoRequest { None, Usage, Version };
InfoRequest infoRequest(std::span<const std::string_view> arguments);

// The French usage text, several lines ending in a newline.
const std::string& usageText();

}  // namespace convertimg
