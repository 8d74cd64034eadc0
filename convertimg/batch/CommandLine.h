#pragma once

#include "batch/FormatRegistry.h"
#include "core/Codec.h"

#include <span>
#include <string>
#include <string_view>

namespace convertimg {

// ConvertImg /FORMAT [/S] [/R] [/Dither] [/Fact=N] SOURCE RESULTFOLDER
struct CommandLine {
    const WriteFormat* format = nullptr;
    bool unattended = false;  // /S: we never ask anyway
    bool replace = false;     // /R
    EncodeOptions encode;     // /Dither, /Fact=N
    std::string source;
    std::string resultFolder;
};

// The arguments after the program's name. The last two are always SOURCE and
// RESULTFOLDER (host paths may begin with a slash); every one before them must
// be an option. The error's detail names the argument at fault.
Result<CommandLine> parseCommandLine(std::span<const std::string_view> arguments);

// A command line of one argument that asks about the program instead of a
// conversion: "--help" or "/?" for the usage, "--version" for the version.
enum class InfoRequest { None, Usage, Version };
InfoRequest infoRequest(std::span<const std::string_view> arguments);

// The French usage text, several lines ending in a newline.
const std::string& usageText();

}  // namespace convertimg
