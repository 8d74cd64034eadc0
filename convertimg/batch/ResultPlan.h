#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace convertimg {

struct PlannedFile {
    std::string source;
    std::string result;
    std::string refusal;     // French reason not to convert, empty when it may go ahead
    std::uint64_t size = 0;  // of the source as planned; 0 when it is no file or unreadable
};

// The result of each source: folder / base name + extension. Refused before any
// work: a second source whose result name is taken already (names compared
// without regard to case), and, with replace, a result that is one of the
// sources themselves, so that no original is ever written.
std::vector<PlannedFile> planResults(const std::vector<std::string>& sources,
                                     const std::string& resultFolder, std::string_view extension,
                                     bool replace);

}  // namespace convertimg
